// SPDX-License-Identifier: BSD-3-Clause
// Checks of files from outside before OpenNI opens them: input paths and the recording format.
//
// OpenNI's player trusts a recording's sizes and strings; a damaged one makes it read past its own
// buffers. check_recording walks the file header and every record header and field block (never a
// payload) and refuses anything the player could not read safely, naming the offset and the fault.
// Only C-layout types cross this interface, as for the rest of the runtime library.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef RGBD_RUNTIME_API
#define RGBD_RUNTIME_API __attribute__((visibility("default")))
#endif

namespace rgbd {

// The verdict on one file: ok, or the host error to raise ("rgbd:badFile" or
// "rgbd:damagedRecording") and a message that names the path and what is wrong.
struct FileCheck {
  bool ok = true;
  bool exists = true;        // false when nothing is at the path (left to OpenNI to report)
  std::uint64_t offset = 0;  // for a damaged recording: where the fault is
  char error_id[64] = {};
  char message[1024] = {};
};

namespace files {

// A path from outside must name a regular, readable file. A directory, pipe, device or socket is
// refused with rgbd:badFile; a path where nothing exists is ok with exists = false. role says what
// the file is for ("XML file", "recording") in the message.
RGBD_RUNTIME_API FileCheck check_input_file(const char* path, const char* role);

// Checks the recording at path: the path as check_input_file does (a missing file is refused too),
// then the format. A damaged recording is refused with rgbd:damagedRecording.
RGBD_RUNTIME_API FileCheck check_recording(const char* path);

// The format check on a recording held in memory; name is used in the message.
RGBD_RUNTIME_API FileCheck check_recording_bytes(const unsigned char* data, std::size_t size, const char* name);

// How many complete frames each stream of a recording holds.
struct StreamFrames {
  std::uint32_t node_id = 0;
  std::uint32_t node_type = 0;  // OpenNI's node type: 2 depth, 3 image, 5 IR
  char name[80] = {};
  std::uint32_t frames = 0;
};

// The outcome of counting or repairing a recording: ok, or the host error to raise and its message.
struct RecordingFrames {
  bool ok = true;
  bool was_finished = false;  // the file was complete already
  char error_id[64] = {};
  char message[1024] = {};
  std::uint32_t stream_count = 0;
  StreamFrames streams[8];
};

// Counts the complete frames per stream of the recording at path, finished or not (an unfinished
// or cut file counts up to its first incomplete record).
RGBD_RUNTIME_API RecordingFrames count_frames(const char* path);

// What playing a repaired copy showed: ok when every stream played every frame it was counted;
// otherwise the frames each stream played before the fault, and what went wrong.
struct CopyVerdict {
  bool ok = true;
  bool at_frame = false;         // the fault is in a frame, not in opening the copy
  std::uint32_t played[8] = {};  // per stream, in the order of RecordingFrames::streams
  char problem[512] = {};
};
// Plays the copy at copy_path, whose streams hold the frames of kept.
typedef CopyVerdict (*CopyPlayer)(const char* copy_path, const RecordingFrames& kept);

// Writes to repaired_path (which must not exist) a finished recording holding every complete frame
// of the recording at path, which is never changed: the records up to the first one that is cut or
// damaged, then the end record, each stream's seek table and the completed header. Refuses
// (rgbd:fileInUse) a file that is still being recorded, and (rgbd:nothingToRepair) one that holds
// no complete frame. With play_copy, the copy takes its name only once it plays every frame it
// holds; otherwise rgbd:damagedRecording names the first record that did not play.
RGBD_RUNTIME_API RecordingFrames repair_recording(const char* path, const char* repaired_path,
                                                  CopyPlayer play_copy = nullptr);

// Plays a copy through OpenNI's player, frame by frame (in the runtime library, with OpenNI).
RGBD_RUNTIME_API CopyVerdict play_every_frame(const char* copy_path, const RecordingFrames& kept);

// The largest record the player can hold: its buffer size.
constexpr std::uint64_t kPlayerRecordMaxSize = 121 + 1600 * 1200 * 3;

}  // namespace files
}  // namespace rgbd
