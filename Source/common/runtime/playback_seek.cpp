// SPDX-License-Identifier: BSD-3-Clause
// Random access into a playback: moving a recording's player to a frame, and the facts that
// positions are told by (frame IDs of a playback are the recorded frames' indexes, 1 to N).
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/sensor_registry.hpp"

namespace rgbd {
namespace {

// Records the player reads on at most after a seek to gather the other streams' frames of a set.
constexpr int kMostRecordsBetween = 12;

CallOutcome refusal(const char* error_id, const std::string& message) {
  CallOutcome outcome;
  outcome.ok = false;
  copy_text(outcome.error_id, error_id);
  copy_text(outcome.message, message.c_str());
  return outcome;
}

// The open's map streams in the order frames are counted in: depth, then image, then IR.
struct PlayedStream {
  const char* label;
  xn::MapGenerator* node;
};

std::size_t played_streams(OpenRecord& record, PlayedStream (&out)[3]) {
  std::size_t count = 0;
  if (record.depth.IsValid()) out[count++] = {"depth", &record.depth};
  if (record.image.IsValid()) out[count++] = {"image", &record.image};
  if (record.ir.IsValid()) out[count++] = {"IR", &record.ir};
  return count;
}

bool plays_file(ContextSet& set, xn::Player& player) {
  return set.context.GetUnderlyingObject() != nullptr &&
         set.context.FindExistingNode(XN_NODE_TYPE_PLAYER, player) == XN_STATUS_OK;
}

// Where a stream stands in the file.
XnUInt32 told(xn::Player& player, const PlayedStream& stream) {
  XnUInt32 at = 0;
  player.TellFrame(stream.node->GetName(), at);
  return at;
}

// Whether a stream's frame `at` waits in its node to be latched (a frame latched already would not
// come again).
bool waits(xn::Player& player, const PlayedStream& stream, XnUInt32 at) {
  return told(player, stream) == at && xnIsNewDataAvailable(stream.node->GetHandle(), nullptr) != FALSE;
}

// OpenNI's player moves every stream by the counted stream's frame, but leaves the others a set or
// two behind (a recorder writes a set's frames one after another, in any order), and a move back
// to the first frame leaves them where they were. So the player is moved to the frame before and
// reads on, record by record, until every stream holds its frame of the set asked for, as a
// sequential read gathers it; reading stops there, before any later record (so never past the
// end of a recording that plays once). OpenNI's own seek stands when the set cannot be gathered.
XnStatus move_to(xn::Player& player, const PlayedStream* streams, std::size_t count, XnUInt32 frame) {
  const char* counted = streams[0].node->GetName();
  bool untouched = true;  // before anything was read the next latch brings the first set already
  XnUInt32 target[3];
  XnUInt32 frames_counted = 0;
  player.GetNumFrames(counted, frames_counted);
  for (std::size_t i = 0; i < count; ++i) {
    untouched = untouched && told(player, streams[i]) == 0;
    XnUInt32 frames = 0;
    player.GetNumFrames(streams[i].node->GetName(), frames);
    target[i] = frame < frames ? frame : frames;
  }
  if (frame == 1 && untouched) return XN_STATUS_OK;
  // A seek does not read a stream again whose current frame is the one it moves to, and a frame
  // latched already does not come again: on the way back to the first frame the player goes to
  // the second first, so that every stream's first frame is read anew.
  XnStatus status = XN_STATUS_OK;
  if (frame == 1 && frames_counted > 1) status = move_to(player, streams, count, 2);
  if (status != XN_STATUS_OK) return status;
  status = player.SeekToFrame(counted, static_cast<XnInt32>(frame > 1 ? frame - 1 : 1), XN_PLAYER_SEEK_SET);
  if (status != XN_STATUS_OK) return status;
  // The other streams may tell a stale position until their next record: only the counted stream
  // going past its frame ends the reading.
  for (int read = 0; read <= kMostRecordsBetween; ++read) {
    bool gathered = true;
    for (std::size_t i = 0; i < count; ++i) gathered = gathered && waits(player, streams[i], target[i]);
    if (gathered) return XN_STATUS_OK;
    if (told(player, streams[0]) > target[0] || read == kMostRecordsBetween || player.IsEOF() ||
        player.ReadNext() != XN_STATUS_OK) {
      break;
    }
  }
  return player.SeekToFrame(counted, static_cast<XnInt32>(frame), XN_PLAYER_SEEK_SET);
}

}  // namespace

namespace runtime {

CallOutcome seek(const SensorObjects& objects, double frame) {
  try {
    OpenRecord* record = find_live(objects);
    if (record == nullptr) return refusal("rgbd:closedHandle", "the handle's sensor is closed.");
    ContextSet& set = *record->set;
    std::lock_guard<std::recursive_mutex> guard(set.lock);
    xn::Player player;
    if (!plays_file(set, player)) {
      return refusal("rgbd:notPlayback", "this handle is a live sensor; only a recording can be moved to a frame.");
    }
    if (set.acquisition != nullptr) {
      return refusal("rgbd:acquiring", "the recording is acquired in the background; rgbdStop it, move it, then "
                                       "rgbdStart again.");
    }
    PlayedStream streams[3];
    const std::size_t count = played_streams(*record, streams);
    if (count == 0) return refusal("rgbd:noMapNode", "this playback has no depth, image or IR stream to move.");

    XnUInt32 frames = 0;
    player.GetNumFrames(streams[0].node->GetName(), frames);
    if (!(frame >= 1) || frame > frames) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "frame %.0f is past the end of this recording, which holds %u frames (counted in its %s "
                    "stream).",
                    frame, frames, streams[0].label);
      return refusal("rgbd:outOfRange", text);
    }
    const XnStatus status = move_to(player, streams, count, static_cast<XnUInt32>(frame));
    if (status == XN_STATUS_NULL_INPUT_PTR) {
      return refusal("rgbd:endOfRecording", "this recording plays once and has reached its end, where OpenNI's "
                                            "player lets go of the file; open it again (or with repeat) to move in it.");
    }
    if (status != XN_STATUS_OK) {
      return refusal("rgbd:seekFailed", std::string("OpenNI's player could not move to the frame: ") +
                                            xnGetStatusString(status) + ".");
    }
    return CallOutcome{};
  } catch (...) {
    return refusal("rgbd:outOfMemory", "Out of memory while moving the recording.");
  }
}

bool is_playback(const SensorObjects& objects) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return false;
  std::lock_guard<std::recursive_mutex> guard(record->set->lock);
  xn::Player player;
  return plays_file(*record->set, player);
}

PlaybackPosition playback_position(const SensorObjects& objects) {
  PlaybackPosition position;
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return position;
  std::lock_guard<std::recursive_mutex> guard(record->set->lock);
  xn::Player player;
  PlayedStream streams[3];
  if (!plays_file(*record->set, player) || played_streams(*record, streams) == 0) return position;
  const char* counted = streams[0].node->GetName();
  XnUInt32 frames = 0, at = 0;
  player.GetNumFrames(counted, frames);
  player.TellFrame(counted, at);
  position.playback = true;
  position.frames = frames;
  // After a seek the frame told waits in the node to be latched; otherwise it was latched already.
  const bool waiting = xnIsNewDataAvailable(streams[0].node->GetHandle(), nullptr) != FALSE;
  position.next = waiting || at == 0 ? (at == 0 ? 1 : at) : at + 1;
  return position;
}

}  // namespace runtime
}  // namespace rgbd
