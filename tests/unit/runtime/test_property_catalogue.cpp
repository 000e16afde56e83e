// SPDX-License-Identifier: BSD-3-Clause
#include "runtime/property_catalogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using rgbd::PropertyInfo;

// Checks the property catalogue against tables of expected results. One test looks names up and
// compares the two kind codes that come back, another builds the catalogue twice and counts its
// rows, and the last converts doubles to 64-bit unsigned integers. A name that must not match
// expects 3 in both codes. The lookup and count tests call ensure_catalogue_built first; the
// conversion test needs no catalogue.
struct NameCase {
  const char* name;
  std::int32_t node_kind;
  std::int32_t value_kind;
};

// The 21 listed names, then names that must not match: other letter case, blanks, prefixes,
// extensions, the empty name and names longer than any listed one.
const NameCase kNameCases[] = {
    {"Gain", 0, 0},           {"HoleFilter", 0, 0},       {"MinDepthValue", 0, 0},
    {"MaxDepthValue", 0, 0},  {"ShadowValue", 0, 0},      {"NoSampleValue", 0, 0},
    {"Registration", 0, 0},   {"RegistrationType", 0, 0}, {"WhiteBalancedEnabled", 0, 0},
    {"ConstShift", 0, 0},     {"PixelSizeFactor", 0, 0},  {"MaxShift", 0, 0},
    {"ParamCoeff", 0, 0},     {"ShiftScale", 0, 0},       {"DeviceMaxDepth", 0, 0},
    {"ZPD", 0, 0},            {"ZPPS", 0, 1},             {"LDDIS", 0, 1},
    {"GmcMode", 0, 0},        {"S2D", 0, 2},              {"OutputFormat", 0, 0},
    {"gain", 3, 3},           {"GAIN", 3, 3},             {"Gain ", 3, 3},
    {" Gain", 3, 3},          {"Reg", 3, 3},              {"Registratio", 3, 3},
    {"RegistrationTypeX", 3, 3}, {"", 3, 3},              {"s2d", 3, 3},
    {"ZP", 3, 3},             {"ZPPSS", 3, 3},            {"WhiteBalancedEnabledX", 3, 3},
    {"MaxShiftMaxShiftMaxShift", 3, 3},                   {"G\xC3\xA4in", 3, 3},
};

TEST(PropertyCatalogue, LooksNamesUpExactlyAndCaseSensitively) {
  rgbd::ensure_catalogue_built();
  for (const NameCase& c : kNameCases) {
    const PropertyInfo info = rgbd::lookup_property(c.name);
    // The quotes keep a failure readable for the empty name and for names that differ only by a
    // blank.
    EXPECT_EQ(info.node_kind, c.node_kind) << '"' << c.name << '"';
    EXPECT_EQ(info.value_kind, c.value_kind) << '"' << c.name << '"';
  }
}

// The listed names are all the catalogue holds, however often it is built.
TEST(PropertyCatalogue, HoldsOnlyTheTwentyOneRows) {
  rgbd::ensure_catalogue_built();
  rgbd::ensure_catalogue_built();
  // Rows added again by the second build would make this 42.
  EXPECT_EQ(rgbd::property_catalogue().size(), 21u);
}

TEST(PropertyCatalogue, ConvertsValuesToUnsignedIntegersWithoutUndefinedCasts) {
  // Expected for NaN, infinities and values out of range, but also the true result for 2^63 and
  // -2^63, so those two rows cannot tell a conversion from the fallback.
  constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const double two_to_64 = std::ldexp(1.0, 64);
  const double two_to_63 = std::ldexp(1.0, 63);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::uint64_t expected;
  } cases[] = {
      {50.0, 50},
      {2.9, 2},
      {0.99, 0},
      {-0.5, 0},
      {-1.0, kMax},
      {-2.9, kMax - 1},
      {std::ldexp(1.0, 53) + 2, (std::uint64_t{1} << 53) + 2},
      {std::nextafter(two_to_64, 0.0), kMax - 2047},  // largest double below 2^64
      {two_to_63, kTwoTo63},
      {-two_to_63, kTwoTo63},                          // lowest value in range: -2^63 mod 2^64
      {-std::nextafter(two_to_63, 0.0), kTwoTo63 + 1024},  // -(2^63 - 1024)
      {two_to_64, kTwoTo63},
      {std::nextafter(-two_to_63, -inf), kTwoTo63},
      {1e300, kTwoTo63},
      {-1e300, kTwoTo63},
      {inf, kTwoTo63},
      {-inf, kTwoTo63},
      {std::numeric_limits<double>::quiet_NaN(), kTwoTo63},
  };
  for (const auto& c : cases) {
    // The fraction is dropped towards zero before a negative value wraps modulo 2^64: -2.9 becomes
    // -2 and then 2^64 - 2, which is kMax - 1, while -0.5 becomes 0.
    EXPECT_EQ(rgbd::property_integer_from_double(c.value), c.expected) << c.value;
  }
}

}  // namespace
