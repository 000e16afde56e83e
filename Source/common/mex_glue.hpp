// SPDX-License-Identifier: BSD-3-Clause
// Host glue shared by every plug-in: errors, argument checks and the plug-in's lifetime.
#pragma once

#include <mex.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// The one symbol a plug-in exports; everything else is hidden so that plug-ins cannot bind to each
// other's copies of OpenNI's inline wrapper code.
extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                  const mxArray* prhs[]);

namespace rgbd {

// A failure to report to the host as an error with an identifier ("rgbd:...").
class Error : public std::runtime_error {
 public:
  Error(std::string id, const std::string& message) : std::runtime_error(message), id_(std::move(id)) {}
  const char* id() const { return id_.c_str(); }

 private:
  std::string id_;
};

// Runs a plug-in's body and turns what it throws into a host error. The host error is raised only
// after every local of the body is gone, so that nothing leaks whichever way the host unwinds.
// Messages are written without a subject: both hosts show them as "<function>: <message>".
void raise_pending_error();
bool store_error(const char* id, const char* message);

template <class Body>
void run_plugin(Body&& body) {
  bool failed = false;
  try {
    body();
  } catch (const Error& e) {
    failed = store_error(e.id(), e.what());
  } catch (const std::bad_alloc&) {
    failed = store_error("rgbd:outOfMemory", "Out of memory.");
  } catch (const std::exception& e) {
    failed = store_error("rgbd:internal", e.what());
  }
  if (failed) raise_pending_error();
}

// A warning with an identifier, shown as "<function>: <message>" in both hosts.
void warn(const char* id, const char* message);

// Argument checks; each throws Error with a message that names the argument.
void require_arg_count(const char* function, int nrhs, int min_args, int max_args);
void require_output_count(const char* function, int nlhs, int max_outputs);
bool is_real_scalar(const mxArray* a);                // numeric or logical, real, dense, one element
double require_real_scalar(const char* function, const mxArray* a, const char* what);
// Text is a character row or a string scalar (the class "string" of MATLAB R2017a on). is_text
// tells text from other classes; require_text also checks the shape and gives the text.
bool is_text(const mxArray* a);
std::string require_text(const char* function, const mxArray* a, const char* what);
// The text of a, or false when a is not text (for callers that raise their own error).
bool read_text(const mxArray* a, std::string& text);

// A real numeric output. One that the plug-in overwrites element by element is left uninitialised,
// saving the host's zero-fill; any other is zero-filled. Throws std::bad_alloc when it cannot be had.
mxArray* new_numeric_output(mwSize ndims, const mwSize* dims, mxClassID type, bool overwritten);

// Truncates toward zero to a 32-bit signed integer; NaN gives 0 and out-of-range values saturate.
std::int32_t truncate_to_int32(double value);

}  // namespace rgbd
