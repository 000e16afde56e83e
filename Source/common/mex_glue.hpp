// SPDX-License-Identifier: BSD-3-Clause
// Compatibility for MEX sources outside the plug-ins (the conversion benchmark's MEX file) that
// still speak the C MEX API directly: the former glue's names, on top of the host layer's C MEX
// back end. Plug-ins use host.hpp and RGBD_PLUGIN instead.
#pragma once

#include "host.hpp"
#include "sensor_handle.hpp"

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                  const mxArray* prhs[]);

namespace rgbd {

namespace glue_detail {
extern void (*pending_body)(void*);
extern void* pending_context;
void run_pending(host::Call&);
}  // namespace glue_detail

// Runs body under the host layer's error rule (see host::run).
template <class Body>
void run_plugin(Body&& body) {
  glue_detail::pending_body = [](void* b) { (*static_cast<Body*>(b))(); };
  glue_detail::pending_context = &body;
  host::Call call(mexFunctionName(), 0, nullptr, 0, nullptr);
  host::run(call, glue_detail::run_pending);
}

inline void require_arg_count(const char* function, int nrhs, int min_args, int max_args) {
  host::Call(function, 0, nullptr, nrhs, nullptr).require_args(min_args, max_args);
}
inline void require_output_count(const char* function, int nlhs, int max_outputs) {
  host::Call(function, nlhs, nullptr, 0, nullptr).require_outputs(max_outputs);
}
inline DecodedHandle decode_live_handle(const char*, const mxArray* handle) {
  return decode_live_handle(host::Arg(handle));
}
inline DecodedHandle decode_handle(const char*, const mxArray* handle) { return decode_handle(host::Arg(handle)); }

}  // namespace rgbd
