// SPDX-License-Identifier: BSD-3-Clause
// Options structs of the plug-ins: shape, known fields and the class of each value.
#include "option_struct.hpp"

#include <string>

#include "mex_glue.hpp"

namespace rgbd {
namespace {

// Validates the options struct passed to a plug-in function and reads single values out of it.
// require_options has to run before the readers: it establishes that the argument is a struct with
// one element, which real_scalar_field relies on when it fetches from element 0. Every refusal
// goes through invalid_options, which throws and so never hands control back to the check that
// failed.
[[noreturn]] void invalid_options(const char* function, const std::string& why) {
  throw Error("rgbd:invalidOptions", "the options " + why + ". See 'help " + function + "'.");
}

// Null means the field is absent, which the two readers below turn into their fallback; a field
// that is present but unsuitable throws instead.
const mxArray* real_scalar_field(const char* function, const mxArray* options, const char* name) {
  const mxArray* value = mxGetField(options, 0, name);
  if (value != nullptr && !is_real_scalar(value)) {
    invalid_options(function, std::string("field ") + name + " must be a real numeric or logical scalar");
  }
  return value;
}

}  // namespace

// True for [] or zeros(0,3); an empty struct or '' is not numeric and gives false.
bool is_no_options(const mxArray* options) { return mxIsNumeric(options) && mxIsEmpty(options); }

void require_options(const char* function, const mxArray* options, std::initializer_list<const char*> known) {
  std::string names;
  for (const char* name : known) names += std::string(names.empty() ? "" : ", ") + name;
  if (!mxIsStruct(options) || mxGetNumberOfElements(options) != 1) {
    invalid_options(function, std::string("must be a 1-by-1 struct with any of the fields ") + names);
  }
  for (int field = 0; field < mxGetNumberOfFields(options); ++field) {
    const std::string name = mxGetFieldNameByNumber(options, field);
    bool is_known = false;
    for (const char* k : known) is_known = is_known || name == k;
    if (!is_known) invalid_options(function, "have an unknown field " + name + " (known: " + names + ")");
  }
}

bool option_flag(const char* function, const mxArray* options, const char* name, bool fallback) {
  const mxArray* value = real_scalar_field(function, options, name);
  // Any nonzero value switches the flag on, so 0.5 and -1 count as true.
  return value != nullptr ? mxGetScalar(value) != 0.0 : fallback;
}

double option_number(const char* function, const mxArray* options, const char* name, double fallback) {
  const mxArray* value = real_scalar_field(function, options, name);
  return value != nullptr ? mxGetScalar(value) : fallback;
}

}  // namespace rgbd
