// SPDX-License-Identifier: BSD-3-Clause
#include "runtime/property_catalogue.hpp"

#include <cctype>
#include <cmath>
#include <set>
#include <string_view>


namespace rgbd {

namespace {

// Keeps a fixed table of property names and answers questions about it through a map built from
// that table. ensure_catalogue_built must run before the lookup and the warning, which consult the
// map and not the table: until then it is empty and every name counts as unknown. The map, its
// built flag and the set of names already warned about are shared by these functions without a
// lock. The double conversion at the end uses none of that state.
struct Row {
  const char* name;
  PropertyInfo info;
};

// Every property the toolbox knows lives on the depth node, colour-related ones included.
constexpr PropertyInfo kDepthInteger{kDepthNode, kIntegerValue};
constexpr PropertyInfo kDepthReal{kDepthNode, kRealValue};
constexpr PropertyInfo kDepthGeneral{kDepthNode, kGeneralValue};

constexpr Row kRows[] = {
    {"Gain", kDepthInteger},           {"HoleFilter", kDepthInteger},
    {"MinDepthValue", kDepthInteger},  {"MaxDepthValue", kDepthInteger},
    {"ShadowValue", kDepthInteger},    {"NoSampleValue", kDepthInteger},
    {"Registration", kDepthInteger},   {"RegistrationType", kDepthInteger},
    {"WhiteBalancedEnabled", kDepthInteger},
    {"ConstShift", kDepthInteger},     {"PixelSizeFactor", kDepthInteger},
    {"MaxShift", kDepthInteger},       {"ParamCoeff", kDepthInteger},
    {"ShiftScale", kDepthInteger},     {"DeviceMaxDepth", kDepthInteger},
    {"ZPD", kDepthInteger},            {"ZPPS", kDepthReal},
    {"LDDIS", kDepthReal},             {"GmcMode", kDepthInteger},
    {"S2D", kDepthGeneral},            {"OutputFormat", kDepthInteger},
};

PropertyCatalogue catalogue;
bool catalogue_built = false;

std::set<std::string, std::less<>> unknown_names_warned;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative arguments, which a plain char above 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string unknown_property_warning(const std::string& name) {
  // The order matters: a listed name returns before the insert, so only unknown names are
  // remembered. The insert fails on a repeat, which silences it.
  if (catalogue.count(name) != 0 || !unknown_names_warned.insert(name).second) return "";
  std::string message = "'" + name + "' is not one of the " + std::to_string(std::size(kRows)) +
                        " property names the toolbox knows";
  for (const Row& row : kRows) {
    // 'gain' matches the row 'Gain' here and gets the hint; no two rows differ only in case, so at
    // most one is added.
    if (equal_ignoring_case(row.name, name)) message += std::string(" (names are case-sensitive: '") + row.name + "'?)";
  }
  return message + ", and is ignored; 'help rgbdReadParam' lists the names. This warning is shown once per name.";
}

void ensure_catalogue_built() {
  if (catalogue_built) return;
  // insert_or_assign: a build cut short by an allocation failure is redone without duplicates.
  for (const Row& row : kRows) catalogue.insert_or_assign(row.name, row.info);
  // Set last, so that an exception in the loop leaves it false and the next call fills the map
  // again.
  catalogue_built = true;
}

PropertyInfo lookup_property(const char* name) {
  // The name must not be null; the map's transparent comparison finds it without building a
  // std::string.
  const auto it = catalogue.find(std::string_view(name));
  return it != catalogue.end() ? it->second : PropertyInfo{};
}

const PropertyCatalogue& property_catalogue() { return catalogue; }

std::uint64_t property_integer_from_double(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // Not a distinct error mark: 2^63 and -2^63 are in range and give this same result.
  constexpr std::uint64_t kOutOfRange = std::uint64_t{1} << 63;
  // Range first: converting a NaN or out-of-range double to an integer is undefined.
  if (!(value >= -kTwoTo63 && value < kTwoTo64)) return kOutOfRange;
  const double whole = std::trunc(value);
  // -0.5 truncates to -0.0, which passes this test and gives 0.
  if (whole >= 0.0) return static_cast<std::uint64_t>(whole);
  // Goes through the signed type because converting a negative double straight to unsigned is
  // undefined: -1.0 becomes -1, then 2^64 - 1.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));  // modulo 2^64
}

}  // namespace rgbd
