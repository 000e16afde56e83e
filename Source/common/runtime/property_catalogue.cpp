// SPDX-License-Identifier: BSD-3-Clause
#include "runtime/property_catalogue.hpp"

#include <cmath>
#include <string_view>

namespace rgbd {

namespace {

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

}  // namespace

void ensure_catalogue_built() {
  if (catalogue_built) return;
  // insert_or_assign: a build cut short by an allocation failure is redone without duplicates.
  for (const Row& row : kRows) catalogue.insert_or_assign(row.name, row.info);
  catalogue_built = true;
}

PropertyInfo lookup_property(const char* name) {
  const auto it = catalogue.find(std::string_view(name));
  return it != catalogue.end() ? it->second : PropertyInfo{};
}

const PropertyCatalogue& property_catalogue() { return catalogue; }

std::uint64_t property_integer_from_double(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  constexpr std::uint64_t kOutOfRange = std::uint64_t{1} << 63;
  // Range first: converting a NaN or out-of-range double to an integer is undefined.
  if (!(value >= -kTwoTo63 && value < kTwoTo64)) return kOutOfRange;
  const double whole = std::trunc(value);
  if (whole >= 0.0) return static_cast<std::uint64_t>(whole);
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));  // modulo 2^64
}

}  // namespace rgbd
