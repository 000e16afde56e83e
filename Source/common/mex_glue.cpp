// SPDX-License-Identifier: BSD-3-Clause
// The host layer's C MEX back end and shared part in one unit, with the compatibility names of
// mex_glue.hpp, for MEX sources built outside the plug-in targets.
#include "host_common.cpp"
#include "host_mex.cpp"
#include "mex_glue.hpp"

namespace rgbd {
namespace glue_detail {
void (*pending_body)(void*) = nullptr;
void* pending_context = nullptr;
void run_pending(host::Call&) { pending_body(pending_context); }
}  // namespace glue_detail
}  // namespace rgbd
