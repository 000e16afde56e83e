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
char pending_message[1024];

// Tells the runtime that this plug-in is loaded, for as long as the host keeps it loaded.
struct PluginLifetime {
  PluginLifetime() { runtime::plugin_loaded(); }
  ~PluginLifetime() { runtime::plugin_unloaded(); }
} plugin_lifetime;

}  // namespace

bool store_error(const char* id, const char* message) {
  std::snprintf(pending_id, sizeof pending_id, "%s", id);
  std::snprintf(pending_message, sizeof pending_message, "%s", message);
  return true;
}

void raise_pending_error() { mexErrMsgIdAndTxt(pending_id, "%s", pending_message); }

void require_arg_count(const char* function, int nrhs, int min_args, int max_args) {
  if (nrhs >= min_args && nrhs <= max_args) return;
  std::string expected = min_args == max_args ? std::to_string(min_args)
                                              : std::to_string(min_args) + " to " + std::to_string(max_args);
  throw Error(nrhs < min_args ? "rgbd:notEnoughInputs" : "rgbd:tooManyInputs",
              "takes " + expected + " input argument(s), got " + std::to_string(nrhs) +
                  ". See 'help " + function + "'.");
}

void require_output_count(const char* function, int nlhs, int max_outputs) {
  if (nlhs <= max_outputs) return;
  throw Error("rgbd:tooManyOutputs", std::string(function) + " returns at most " + std::to_string(max_outputs) +
                                         " output(s), " + std::to_string(nlhs) + " were asked for.");
}

bool is_real_scalar(const mxArray* a) {
  return a != nullptr && (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) && !mxIsSparse(a) &&
         mxGetNumberOfElements(a) == 1;
}

double require_real_scalar(const char* function, const mxArray* a, const char* what) {
  if (!is_real_scalar(a)) {
    throw Error("rgbd:invalidArgument", std::string(what) + " must be a real numeric scalar. See 'help " + function + "'.");
  }
  return mxGetScalar(a);
}

std::string require_text(const char* function, const mxArray* a, const char* what) {
  if (a == nullptr || !mxIsChar(a) || (mxGetM(a) > 1 && mxGetNumberOfElements(a) > 0)) {
    throw Error("rgbd:invalidArgument", std::string(what) + " must be a character vector. See 'help " + function + "'.");
  }
  char* text = mxArrayToString(a);
  if (text == nullptr) throw std::bad_alloc();
  std::string result(text);
  mxFree(text);
  return result;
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
