// SPDX-License-Identifier: BSD-3-Clause
// Recording a live open's depth, image and IR frames to an OpenNI recording file, through OpenNI's
// recorder node in the open's context.
#include "sensor_recording.hpp"

#include <XnCodecIDs.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "sensor_runtime.hpp"

namespace rgbd {
namespace {

// A file as the system knows it, whatever path names it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

bool identify(const char* path, FileIdentity& identity) {
  struct stat status;
  if (stat(path, &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

struct Recording {
  xn::Recorder recorder;
  std::string path;
  FileIdentity file;
};

// The recordings of live opens, by the open's depth generator object (unique per open, never
// reused). Never destroyed, like the runtime's registry: nothing may call into OpenNI at exit.
std::map<const xn::DepthGenerator*, Recording*>& recordings() {
  static auto* instance = new std::map<const xn::DepthGenerator*, Recording*>;
  return *instance;
}

RecordingOutcome refuse(const char* error_id, const std::string& message) {
  RecordingOutcome outcome;
  outcome.ok = false;
  copy_text(outcome.error_id, error_id);
  copy_text(outcome.message, message.c_str());
  return outcome;
}

std::string quoted(const char* path) { return std::string("'") + path + "'"; }

// True when a live context plays the file back: replacing it would pull the data from under
// OpenNI's player.
bool is_played(const FileIdentity& file) {
  for (xn::Context* context : runtime::live_contexts()) {
    xn::Player player;
    if (context->FindExistingNode(XN_NODE_TYPE_PLAYER, player) != XN_STATUS_OK) continue;
    XnRecordMedium medium = XN_RECORD_MEDIUM_FILE;
    char source[4096] = {};
    FileIdentity played;
    if (player.GetSource(medium, source, sizeof source) == XN_STATUS_OK && identify(source, played) &&
        played == file) {
      return true;
    }
  }
  return false;
}

// Refuses a path that names something other than a file this call may write.
RecordingOutcome check_destination(const char* path, bool overwrite, bool& exists) {
  struct stat status;
  exists = stat(path, &status) == 0;
  if (!exists) return {};
  if (S_ISDIR(status.st_mode)) return refuse("rgbd:cannotWrite", quoted(path) + " is a folder, not a file.");
  if (!overwrite) {
    return refuse("rgbd:fileExists", quoted(path) + " already exists and was left as it is. Pass "
                                                    "struct('overwrite', true) to replace it.");
  }
  if (!S_ISREG(status.st_mode)) return refuse("rgbd:cannotWrite", quoted(path) + " is not a regular file.");
  const FileIdentity file{status.st_dev, status.st_ino};
  if (recording::is_being_written(path) || is_played(file)) {
    return refuse("rgbd:fileInUse", quoted(path) + " is being recorded or played back by an open sensor; close "
                                                   "that sensor or stop its recording first.");
  }
  return {};
}

RecordingOutcome start(const SensorObjects& objects, const char* path, bool overwrite) {
  if (!runtime::is_live(objects)) return refuse("rgbd:closedHandle", "this sensor handle is not live.");
  auto& all = recordings();
  const auto existing = all.find(objects.depth);
  if (existing != all.end()) {
    return refuse("rgbd:alreadyRecording", "this sensor is already recording to " + quoted(existing->second->path.c_str()) +
                                               ". Stop that recording first with rgbdRecord(h).");
  }

  struct MapNode {
    xn::MapGenerator* generator;
    // Lossless for every stream: 16z for the 16-bit maps; colour is stored as it is, because JPEG
    // (OpenNI's default for it) is lossy and 8z, a delta code for one channel, makes interleaved
    // RGB about a fifth larger and costs about 1 ms a frame at 640x480.
    XnCodecID codec;
  };
  const MapNode nodes[] = {{objects.depth, XN_CODEC_16Z}, {objects.image, XN_CODEC_UNCOMPRESSED}, {objects.ir, XN_CODEC_16Z}};
  bool any_node = false;
  for (const MapNode& node : nodes) any_node = any_node || node.generator->IsValid();
  if (!any_node) return refuse("rgbd:noMapNode", "this sensor has no depth, image or IR node to record.");

  bool exists = false;
  RecordingOutcome refused = check_destination(path, overwrite, exists);
  if (!refused.ok) return refused;
  // Everything that can run out of memory comes before the file is made, so that a failure never
  // leaves a file behind.
  std::unique_ptr<Recording> recording(new Recording);
  recording->path = path;
  Recording*& slot = all[objects.depth];

  // The file is made here rather than by OpenNI, whose status would not say why a path cannot be
  // written; without overwrite it must not exist yet (O_EXCL), so no earlier file is touched.
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (exists ? 0 : O_EXCL), 0666);
  XnStatus status = fd >= 0 ? XnStatus(XN_STATUS_OK) : XnStatus(XN_STATUS_OS_FILE_OPEN_FAILED);
  const int open_error = errno;
  if (fd >= 0) close(fd);
  if (status == XN_STATUS_OK) status = recording->recorder.Create(*objects.context);
  if (status == XN_STATUS_OK) status = recording->recorder.SetDestination(XN_RECORD_MEDIUM_FILE, path);
  for (const MapNode& node : nodes) {
    if (status == XN_STATUS_OK && node.generator->IsValid()) {
      status = recording->recorder.AddNodeToRecording(*node.generator, node.codec);
    }
  }
  if (status == XN_STATUS_OK) {
    identify(path, recording->file);
    slot = recording.release();
    return {};
  }

  all.erase(objects.depth);
  recording.reset();  // releases the recorder node before its file goes
  if (fd < 0) return refuse("rgbd:cannotWrite", "cannot write " + quoted(path) + ": " + std::strerror(open_error) + ".");
  if (!exists) unlink(path);
  return refuse("rgbd:recordingFailed", "OpenNI could not record to " + quoted(path) + ": " +
                                            xnGetStatusString(status) + ".");
}

}  // namespace

namespace recording {

void stop_for(const xn::DepthGenerator* open_key) {
  auto& all = recordings();
  const auto found = all.find(open_key);
  if (found == all.end()) return;
  Recording* recording = found->second;
  all.erase(found);
  delete recording;  // the recorder node's last reference: OpenNI completes and closes the file
}

// Nothing to do yet: OpenNI's recorder adds each update's frames by itself. The place where a
// recording acts at a frame boundary (switching files, noticing a full disk).
void after_update(xn::Context&) {}

bool is_being_written(const char* path) {
  FileIdentity file;
  if (!identify(path, file)) return false;
  for (const auto& entry : recordings()) {
    if (entry.second != nullptr && entry.second->file == file) return true;
  }
  return false;
}

}  // namespace recording

namespace runtime {

RecordingOutcome start_recording(const SensorObjects& objects, const char* path, bool overwrite) {
  try {
    return start(objects, path, overwrite);
  } catch (...) {
    return refuse("rgbd:outOfMemory", "Out of memory while starting the recording.");
  }
}

bool stop_recording(const SensorObjects& objects) {
  if (!is_live(objects) || recordings().count(objects.depth) == 0) return false;
  recording::stop_for(objects.depth);
  return true;
}

}  // namespace runtime
}  // namespace rgbd
