// SPDX-License-Identifier: BSD-3-Clause
#include "mex_glue.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "sensor_runtime.hpp"

namespace rgbd {

namespace {

// The error waiting to be raised; static so that raising it leaves nothing to destroy.
char pending_id[64];
char pending_message[2304];   // room for the runtime's longest message and the subject

// Tells the runtime that this plug-in is loaded, for as long as the host keeps it loaded.
struct PluginLifetime {
  PluginLifetime() { runtime::plugin_loaded(); }
  ~PluginLifetime() { runtime::plugin_unloaded(); }
} plugin_lifetime;

// Octave's mexErrMsgIdAndTxt and mexWarnMsgIdAndTxt put "<function>: " before the text; MATLAB
// shows the text as given, so there the plug-in writes the same subject itself.
#ifdef RGBD_HOST_MATLAB
constexpr bool kHostNamesFunction = false;
#else
constexpr bool kHostNamesFunction = true;
#endif

void format_message(char* out, std::size_t size, const char* message) {
  if (kHostNamesFunction) {
    std::snprintf(out, size, "%s", message);
  } else {
    std::snprintf(out, size, "%s: %s", mexFunctionName(), message);
  }
}

std::string plural(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

bool store_error(const char* id, const char* message) {
  std::snprintf(pending_id, sizeof pending_id, "%s", id);
  format_message(pending_message, sizeof pending_message, message);
  return true;
}

void raise_pending_error() { mexErrMsgIdAndTxt(pending_id, "%s", pending_message); }

void warn(const char* id, const char* message) {
  char text[2304];
  format_message(text, sizeof text, message);
  mexWarnMsgIdAndTxt(id, "%s", text);
}

void require_arg_count(const char*, int nrhs, int min_args, int max_args) {
  if (nrhs >= min_args && nrhs <= max_args) return;
  const char* between = max_args == min_args + 1 ? " or " : " to ";
  std::string expected = min_args == max_args ? plural(min_args, "input argument")
                                              : std::to_string(min_args) + between + plural(max_args, "input argument");
  throw Error(nrhs < min_args ? "rgbd:notEnoughInputs" : "rgbd:tooManyInputs",
              "takes " + expected + ", " + std::to_string(nrhs) + (nrhs == 1 ? " was" : " were") +
                  " given (see its help text).");
}

void require_output_count(const char*, int nlhs, int max_outputs) {
  if (nlhs <= max_outputs) return;
  throw Error("rgbd:tooManyOutputs", "returns at most " + plural(max_outputs, "output") + ", " +
                                         std::to_string(nlhs) + " were asked for.");
}

bool is_real_scalar(const mxArray* a) {
  return a != nullptr && (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) && !mxIsSparse(a) &&
         mxGetNumberOfElements(a) == 1;
}

double require_real_scalar(const char*, const mxArray* a, const char* what) {
  if (!is_real_scalar(a)) {
    throw Error("rgbd:invalidArgument", std::string(what) + " must be a real numeric scalar (see its help text).");
  }
  return mxGetScalar(a);
}

namespace {

bool is_string_scalar(const mxArray* a) {
  return a != nullptr && mxIsClass(a, "string") && mxGetNumberOfElements(a) == 1;
}

bool is_char_row(const mxArray* a) {
  return a != nullptr && mxIsChar(a) && (mxGetM(a) <= 1 || mxGetNumberOfElements(a) == 0);
}

// A NUL inside the text would end it early: the call would act on a shorter name or path than the
// one given, so such text is refused.
std::string text_of_char_row(const mxArray* a) {
  const mxChar* chars = mxGetChars(a);
  const std::size_t count = mxGetNumberOfElements(a);
  for (std::size_t i = 0; chars != nullptr && i < count; ++i) {
    if (chars[i] == 0) throw Error("rgbd:invalidArgument", "the text holds a NUL character.");
  }
  char* text = mxArrayToString(a);
  if (text == nullptr) throw std::bad_alloc();
  std::string result(text);
  mxFree(text);
  return result;
}

// The host's own char() of a string scalar; false when it fails (a missing string) or gives no row.
bool text_of_string_scalar(const mxArray* a, std::string& text) {
  mxArray* input = const_cast<mxArray*>(a);
  mxArray* converted = nullptr;
  if (mxArray* failure = mexCallMATLABWithTrap(1, &converted, 1, &input, "char")) {
    mxDestroyArray(failure);
    return false;
  }
  const bool row = is_char_row(converted);
  if (row) {
    try {
      text = text_of_char_row(converted);
    } catch (...) {
      mxDestroyArray(converted);
      throw;
    }
  }
  mxDestroyArray(converted);
  return row;
}

}  // namespace

bool is_text(const mxArray* a) { return a != nullptr && (mxIsChar(a) || mxIsClass(a, "string")); }

bool read_text(const mxArray* a, std::string& text) {
  if (is_char_row(a)) {
    text = text_of_char_row(a);
    return true;
  }
  return is_string_scalar(a) && text_of_string_scalar(a, text);
}

std::string require_text(const char*, const mxArray* a, const char* what) {
  std::string text;
  if (read_text(a, text)) return text;
  throw Error("rgbd:invalidArgument", std::string(what) + " must be a character vector or a string scalar.");
}

std::int32_t truncate_to_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // in range: truncates toward zero
}

mxArray* new_numeric_output(mwSize ndims, const mwSize* dims, mxClassID type, bool overwritten) {
  mxArray* a = overwritten ? mxCreateUninitNumericArray(ndims, const_cast<mwSize*>(dims), type, mxREAL)
                           : mxCreateNumericArray(ndims, dims, type, mxREAL);
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

}  // namespace rgbd
