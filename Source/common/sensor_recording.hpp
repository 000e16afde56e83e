// SPDX-License-Identifier: BSD-3-Clause
// Recordings of live opens: what the runtime's open and close need from them, inside the library.
#pragma once

#include <XnCppWrapper.h>

#include <vector>

namespace rgbd {
namespace recording {

// Completes the recording of the open whose depth generator object is open_key, if it has one.
void stop_for(const xn::DepthGenerator* open_key);

// Called right after every successful update of a context (by the host thread or the acquisition
// thread), with the context's lock held: a recording may act at this frame boundary.
void after_update(xn::Context& context);

// True when path names the file that a recording of this process is still writing.
bool is_being_written(const char* path);

}  // namespace recording

namespace runtime {

// The contexts of every live set of sensors (defined with the registry).
std::vector<xn::Context*> live_contexts();

}  // namespace runtime
}  // namespace rgbd
