// SPDX-License-Identifier: BSD-3-Clause
// Options structs of the plug-ins: shape, known fields and the class of each value.
#include "host/option_struct.hpp"

#include <string>

namespace rgbd {
namespace {

// Checks a caller's options argument and reads settings out of it, with one error id for
// everything it refuses. require_options compares the struct's field names with the known list,
// then option_flag and option_number each look up one field and check its value through
// real_scalar_field. The two readers do not check the argument's shape: given something that is no
// struct, the lookup finds no field and they return the fallback, so require_options has to come
// first.
[[noreturn]] void invalid_options(const char* function, const std::string& why) {
  throw Error("rgbd:invalidOptions", "the options " + why + ". See 'help " + function + "'.");
}

// A missing field passes through undefined, which the readers turn into the fallback. A field that
// is present but set to [] is defined with no elements, so it is refused, not treated as missing.
host::Arg real_scalar_field(const char* function, const host::Arg& options, const char* name) {
  const host::Arg value = options.field(name);
  if (value && !value.is_real_scalar()) {
    invalid_options(function, std::string("field ") + name + " must be a real numeric or logical scalar");
  }
  return value;
}

}  // namespace

// An empty string or cell is not numeric, so it does not count as no options.
bool is_no_options(const host::Arg& options) { return options.is_numeric() && options.empty(); }

void require_options(const char* function, const host::Arg& options, std::initializer_list<const char*> known) {
  std::string names;
  for (const char* name : known) names += std::string(names.empty() ? "" : ", ") + name;
  if (!options.is_struct() || options.numel() != 1) {
    invalid_options(function, std::string("must be a 1-by-1 struct with any of the fields ") + names);
  }
  for (int field = 0; field < options.field_count(); ++field) {
    const std::string name = options.field_name(field);
    bool is_known = false;
    // Compares the text exactly, so a different letter case makes a field unknown.
    for (const char* k : known) is_known = is_known || name == k;
    if (!is_known) invalid_options(function, "have an unknown field " + name + " (known: " + names + ")");
  }
}

bool option_flag(const char* function, const host::Arg& options, const char* name, bool fallback) {
  const host::Arg value = real_scalar_field(function, options, name);
  return value ? value.scalar() != 0.0 : fallback;
}

double option_number(const char* function, const host::Arg& options, const char* name, double fallback) {
  const host::Arg value = real_scalar_field(function, options, name);
  return value ? value.scalar() : fallback;
}

}  // namespace rgbd
