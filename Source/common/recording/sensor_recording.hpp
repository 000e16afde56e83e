// SPDX-License-Identifier: BSD-3-Clause
// Recordings of live opens: what the runtime's open, close and update paths need from them, inside
// the library.
#pragma once

#include <XnCppWrapper.h>

#include <vector>

namespace rgbd {
namespace recording {

// Completes the recording of the open whose depth generator object is open_key, if it has one.
void stop_for(const xn::DepthGenerator* open_key);

// True when path names the file that a recording of this process is still writing.
bool is_being_written(const char* path);

// Must run right after every update of a context (whichever thread updates it, under the set's
// lock): OpenNI's recorders write the frames of an update during it. Keeps the space that the next
// frames and the completion of each file need reserved on its disk; when that space cannot be
// had, completes the file there and then, before OpenNI's recorder could write into a full disk
// (its writes would fail and it would crash when released), and keeps the reason for the next
// sync to report.
void after_update(xn::Context& context);

// Has the recorders of the context record the frames that updates of single nodes took: only an
// update of the whole context records by itself. A recorder writes a node's frame once.
void record_frames(xn::Context& context);

// Notes the files that the players of a newly opened context play, as they are named now (a
// relative name means the current folder of the open), and holds a shared lock on each, so that no
// recording of this or another process replaces them while they are played.
void note_playback(xn::Context& context);

// Releases what note_playback holds for a context that shuts down.
void forget_playback(const xn::Context* context);

}  // namespace recording

namespace runtime {

// The contexts of every live set of sensors (defined with the registry).
std::vector<xn::Context*> live_contexts();

}  // namespace runtime
}  // namespace rgbd
