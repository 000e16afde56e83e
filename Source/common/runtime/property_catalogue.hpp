// SPDX-License-Identifier: BSD-3-Clause
// The closed list of device property names that rgbdWriteParam and rgbdReadParam accept: for each
// name, the generator node that carries it and the kind of value it holds.
//
// Host-free on purpose: the catalogue and the value conversion are plain C++ and are tested alone.
// Each plug-in library that compiles this source holds its own catalogue, built on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace rgbd {

// Which generator node of a sensor carries a property.
enum NodeKind : std::int32_t { kDepthNode = 0, kImageNode = 1, kIrNode = 2, kNoNode = 3 };

// How a property's value travels through OpenNI.
enum ValueKind : std::int32_t { kIntegerValue = 0, kRealValue = 1, kGeneralValue = 2, kNoValue = 3 };

struct PropertyInfo {
  std::int32_t node_kind = kNoNode;
  std::int32_t value_kind = kNoValue;
};

// Ordered by std::string's comparison, which compares bytes as unsigned values and puts a prefix
// first: lookups are exact and case-sensitive.
using PropertyCatalogue = std::map<std::string, PropertyInfo, std::less<>>;

// Fills this library's catalogue on the first call; later calls return at once.
void ensure_catalogue_built();

// The record of a listed name, or {kNoNode, kNoValue}. The name ends at its first NUL.
PropertyInfo lookup_property(const char* name);

// The text of the warning rgbd:unknownProperty for a name that is not listed, the first time this
// library meets the name, and "" for a listed name and every later time: names that are not listed
// are ignored, but a misspelt one ('gain' for 'Gain') should not pass unseen.
std::string unknown_property_warning(const std::string& name);

// This library's catalogue as built so far (for listings and tests).
const PropertyCatalogue& property_catalogue();

// The integer a double value writes to an unsigned 64-bit property: truncated toward zero,
// negatives modulo 2^64, and NaN, infinities and values outside [-2^63, 2^64) give 2^63.
std::uint64_t property_integer_from_double(double value);

}  // namespace rgbd
