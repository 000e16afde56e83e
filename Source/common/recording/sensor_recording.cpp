// SPDX-License-Identifier: BSD-3-Clause
// Recording a live open's depth, image and IR frames to an OpenNI recording file, through OpenNI's
// recorder node in the open's context.
//
// OpenNI's recorder writes each update's frames during the update and completes the file (end
// record, seek tables, header) when it is released; a write that fails leaves it in a state where
// its release crashes the process. So it never sees one: after every update the space the next
// frames and the completion need is reserved in the file itself (allocated past its end), and when
// that reservation cannot be had the recording is completed at once, into what is reserved. A write
// that fails all the same (a file-size limit, a file system without fallocate that another program
// fills) is taken from the recorder by the write guard; the recording then stops at the next
// update, and the file is cut where that write began and completed by the runtime.
#include "recording/sensor_recording.hpp"

#include "recording/openni_file_name.hpp"

#include <XnCodecIDs.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "recording/recording_check.hpp"
#include "recording/recording_finish.hpp"
#include "recording/recording_space.hpp"
#include "recording/write_guard.hpp"
#include "runtime/sensor_runtime.hpp"
#include "runtime/set_lock.hpp"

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

// Updates between two calls of after_update: rgbdSync's default waits twice.
constexpr std::uint64_t kUpdatesPerCheck = 2;
// Room for what an update writes besides frames (property changes) and for rounding.
constexpr std::uint64_t kSlack = 64 * 1024;

struct Recording {
  xn::Recorder recorder;
  std::string path;      // as given, for messages
  std::string absolute;  // for what is done to the file later, whatever the current folder then
  FileIdentity file;
  xn::Context* context = nullptr;
  int fd = -1;                       // holds the advisory lock; reserves space past the file's end
  int recorder_fd = -1;              // the recorder's own descriptor of the file, while guarded
  FileReserve reserve{-1};
  std::uint64_t size = 0;            // the file's size after the last update
  std::uint64_t frame_set_bound = 0; // the most one update can write
  std::uint64_t updates = 0;         // updates seen, an upper bound of the frames per node
  unsigned nodes = 0;
  bool wrote_frames = false;

  // The recorder is released (and the file completed) before this, by complete().
  ~Recording() {
    if (fd >= 0) ::close(fd);
  }
};

// Guards the tables below: the updates of a set may run on its acquisition thread while the host
// thread starts or stops recordings of other sets. Recursive: the entry points call each other.
std::recursive_mutex& guard() {
  static auto* instance = new std::recursive_mutex;
  return *instance;
}

// The recordings of live opens, by the open's depth generator object (unique per open, never
// reused). Never destroyed, like the runtime's registry: nothing may call into OpenNI at exit.
std::map<const xn::DepthGenerator*, Recording*>& recordings() {
  static auto* instance = new std::map<const xn::DepthGenerator*, Recording*>;
  return *instance;
}

// Failures that ended a recording, per context, until a sync of the set reports them.
std::map<const xn::Context*, std::string>& failures() {
  static auto* instance = new std::map<const xn::Context*, std::string>;
  return *instance;
}

// The files each playback context plays, with the shared lock held on each.
struct PlayedFile {
  FileIdentity file;
  int fd;
};
std::multimap<const xn::Context*, PlayedFile>& played_files() {
  static auto* instance = new std::multimap<const xn::Context*, PlayedFile>;
  return *instance;
}

RecordingOutcome refuse(const char* error_id, const std::string& message) {
  RecordingOutcome outcome;
  outcome.ok = false;
  copy_text(outcome.error_id, error_id);
  copy_text(outcome.message, message.c_str());
  return outcome;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Makes sure the file can take the next updates' frames and its completion without a failed write.
bool reserve_ahead(Recording& r) {
  const std::uint64_t ahead = kUpdatesPerCheck * r.frame_set_bound +
                              recording_completion_bytes(r.nodes, r.updates + kUpdatesPerCheck) + kSlack;
  return r.reserve.ensure(r.size + ahead, 4 * r.frame_set_bound, r.size);
}

// Releases OpenNI's recorder (which completes the file) and then the lock and the reservation.
// True when the file holds frames; a file without any cannot be played and is removed.
bool complete(Recording* r) {
  r->recorder.Release();
  const write_guard::Failure failure = write_guard::failure_of(r->recorder_fd);
  write_guard::forget(r->recorder_fd);
  bool kept = r->wrote_frames;
  if (failure.failed) {
    // What the recorder wrote from its first failed write on is not in the file as it meant it.
    std::string reason;
    kept = ftruncate(r->fd, static_cast<off_t>(failure.offset)) == 0 &&
           files::finish_in_place(r->fd, r->path.c_str(), reason);
  }
  r->reserve.trim();
  FileIdentity now;
  if (!kept && identify(r->absolute.c_str(), now) && now == r->file) unlink(r->absolute.c_str());
  delete r;  // closes the descriptor, and so releases the lock
  return kept;
}

std::string frames_held(const char* path) {
  const files::RecordingFrames counted = files::count_frames(path);
  if (!counted.ok || counted.stream_count == 0) return "";
  std::string text;
  for (std::uint32_t i = 0; i < counted.stream_count; ++i) {
    const std::uint32_t type = counted.streams[i].node_type;
    const char* stream = type == XN_NODE_TYPE_DEPTH ? "depth" : type == XN_NODE_TYPE_IMAGE ? "image" : type == XN_NODE_TYPE_IR ? "IR" : counted.streams[i].name;
    text += (i == 0 ? "" : i + 1 == counted.stream_count ? " and " : ", ") + std::to_string(counted.streams[i].frames) +
            " " + stream;
  }
  return text + " frames";
}

// True when a live context plays the file back: replacing it would pull the data from under
// OpenNI's player.
bool is_played(const FileIdentity& file) {
  for (xn::Context* context : runtime::live_contexts()) {
    const auto range = played_files().equal_range(context);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.file == file) return true;
    }
  }
  return false;
}

// True when some recording (of any process) holds its lock on the file at path.
bool locked_by_a_recording(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

// Refuses a path that names something other than a file this call may write.
RecordingOutcome check_destination(const char* path, bool overwrite, bool& exists) {
  struct stat status;
  exists = stat(path, &status) == 0;
  if (!exists) {
    struct stat link_status;
    char target[4096] = {};
    if (lstat(path, &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
      const ssize_t n = readlink(path, target, sizeof target - 1);
      return refuse("rgbd:cannotWrite", quoted(path) + " is a symbolic link to " +
                                            quoted(n > 0 ? std::string(target, n) : std::string("?")) +
                                            ", which does not exist; give the path of the file to write instead.");
    }
    return {};
  }
  if (S_ISDIR(status.st_mode)) return refuse("rgbd:cannotWrite", quoted(path) + " is a folder, not a file.");
  const FileIdentity file{status.st_dev, status.st_ino};
  if (recording::is_being_written(path) || is_played(file) || (S_ISREG(status.st_mode) && locked_by_a_recording(path))) {
    return refuse("rgbd:fileInUse", quoted(path) + " is being recorded or played back by an open sensor; close "
                                                   "that sensor or stop its recording first.");
  }
  if (!overwrite) {
    return refuse("rgbd:fileExists", quoted(path) + " already exists and was left as it is. Pass "
                                                    "struct('overwrite', true) to replace it.");
  }
  if (!S_ISREG(status.st_mode)) return refuse("rgbd:cannotWrite", quoted(path) + " is not a regular file.");
  return {};
}

std::uint64_t frame_bound(xn::MapGenerator& generator, XnCodecID codec) {
  XnMapOutputMode mode;
  if (generator.GetMapOutputMode(mode) != XN_STATUS_OK) mode = {1600, 1200, 30};
  const XnUInt32 bytes_per_pixel = generator.GetBytesPerPixel();
  const std::uint64_t raw = std::uint64_t(mode.nXRes) * mode.nYRes * (bytes_per_pixel > 0 ? bytes_per_pixel : 4);
  // 16z codes a pixel in at most three bytes where the raw map takes two.
  const std::uint64_t coded = codec == XN_CODEC_16Z ? raw * 3 / 2 : raw;
  return coded + 4096;
}

// Makes a recording of the open's map nodes to path, or says why not. Nothing is left behind on
// failure. exists: whether the path named a file before.
RecordingOutcome make_recording(const SensorObjects& objects, const char* path, bool exists,
                                std::unique_ptr<Recording>& made) {
  struct MapNode {
    xn::MapGenerator* generator;
    // Lossless for every stream: 16z for the 16-bit maps; colour is stored as it is, because JPEG
    // (OpenNI's default for it) is lossy and 8z, a delta code for one channel, makes interleaved
    // RGB about a fifth larger and costs about 1 ms a frame at 640x480.
    XnCodecID codec;
  };
  const MapNode nodes[] = {{objects.depth, XN_CODEC_16Z}, {objects.image, XN_CODEC_UNCOMPRESSED}, {objects.ir, XN_CODEC_16Z}};
  std::unique_ptr<Recording> recording(new Recording);
  recording->path = path;
  recording->context = objects.context;
  for (const MapNode& node : nodes) {
    if (!node.generator->IsValid()) continue;
    recording->nodes += 1;
    recording->frame_set_bound += frame_bound(*node.generator, node.codec);
  }

  // The file is made here rather than by OpenNI, whose status would not say why a path cannot be
  // written; without overwrite it must not exist yet (O_EXCL), so no earlier file is touched. This
  // descriptor holds the lock for as long as the file is recorded: another process that records
  // or plays the file meets it.
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | (exists ? 0 : O_EXCL), 0666);
  if (fd < 0) return refuse("rgbd:cannotWrite", "cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
  recording->fd = fd;
  recording->reserve = FileReserve(fd);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    recording.reset();
    if (!exists) unlink(path);
    return refuse("rgbd:fileInUse", quoted(path) + " is being recorded or played back by another process; "
                                                   "stop that first or choose another file.");
  }
  const std::uint64_t start_needs = kUpdatesPerCheck * recording->frame_set_bound + kSlack * 2;
  // An existing file gives its space back when OpenNI truncates it.
  struct stat before;
  const std::uint64_t replaced = fstat(fd, &before) == 0 ? std::uint64_t(before.st_blocks) * 512 : 0;
  if (recording->reserve.free_space() + replaced < start_needs) {
    recording.reset();
    if (!exists) unlink(path);
    return refuse("rgbd:recordingFailed", "the disk of " + quoted(path) + " has less free space than recording needs to "
                                   "start (" + std::to_string(start_needs / 1024 / 1024 + 1) + " MiB).");
  }

  XnStatus status = recording->recorder.Create(*objects.context);
  if (status == XN_STATUS_OK) status = recording->recorder.SetDestination(XN_RECORD_MEDIUM_FILE, openni_file_name(path, fd).c_str());
  if (status == XN_STATUS_OK && write_guard::install()) {
    const int recorder_fd = write_guard::find_other_descriptor(fd);
    if (recorder_fd >= 0 && write_guard::watch(recorder_fd)) recording->recorder_fd = recorder_fd;
  }
  for (const MapNode& node : nodes) {
    if (status == XN_STATUS_OK && node.generator->IsValid()) {
      status = recording->recorder.AddNodeToRecording(*node.generator, node.codec);
    }
  }
  struct stat written;
  if (status == XN_STATUS_OK && fstat(fd, &written) == 0) {
    recording->size = static_cast<std::uint64_t>(written.st_size);
    if (!reserve_ahead(*recording)) status = XN_STATUS_OS_FILE_WRITE_FAILED;
  }
  if (status == XN_STATUS_OK) {
    identify(path, recording->file);
    char absolute[PATH_MAX];
    recording->absolute = realpath(path, absolute) != nullptr ? absolute : path;
    made = std::move(recording);
    return {};
  }
  recording->recorder.Release();  // the recorder goes before its file
  write_guard::forget(recording->recorder_fd);
  recording.reset();
  if (!exists) unlink(path);
  if (status == XN_STATUS_OS_FILE_WRITE_FAILED) {
    return refuse("rgbd:recordingFailed", "the disk of " + quoted(path) + " has too little free space to record.");
  }
  return refuse("rgbd:recordingFailed", "OpenNI could not record to " + quoted(path) + ": " +
                                            xnGetStatusString(status) + ".");
}

void warn_empty(RecordingOutcome& outcome, const std::string& path) {
  copy_text(outcome.warning_id, "rgbd:emptyRecording");
  copy_text(outcome.warning, (quoted(path) + " held no frame (no rgbdSync since the recording started), so it "
                                             "was removed: OpenNI cannot play a recording without frames.").c_str());
}

RecordingOutcome start(const SensorObjects& objects, const char* path, bool overwrite) {
  if (!runtime::is_live(objects)) return refuse("rgbd:closedHandle", "this sensor handle is not live.");
  if (!objects.depth->IsValid() && !objects.image->IsValid() && !objects.ir->IsValid()) {
    return refuse("rgbd:noMapNode", "this sensor has no depth, image or IR node to record.");
  }
  bool exists = false;
  RecordingOutcome refused = check_destination(path, overwrite, exists);
  if (!refused.ok) return refused;

  auto& all = recordings();
  Recording*& slot = all[objects.depth];  // made before the file, so that running out of memory leaves none
  Recording* previous = slot;
  std::unique_ptr<Recording> made;
  RecordingOutcome outcome = make_recording(objects, path, exists, made);
  if (!outcome.ok) {
    if (previous == nullptr) all.erase(objects.depth);
    return outcome;
  }
  // The switch happens between two updates: the frames of the next one go to the new file.
  slot = made.release();
  if (previous != nullptr) {
    const std::string previous_path = previous->path;
    if (!complete(previous)) warn_empty(outcome, previous_path);
  }
  return outcome;
}

// Empty while the recording can go on; otherwise what stops it.
std::string why_stop(Recording& r) {
  struct stat status;
  FileIdentity now;
  if (fstat(r.fd, &status) == 0 && status.st_nlink == 0) return quoted(r.path) + " was deleted while it was recorded";
  if (!identify(r.absolute.c_str(), now) || !(now == r.file)) {
    return quoted(r.path) + " was moved or replaced while it was recorded (the recorded frames are in the file "
                            "that was moved away, if any)";
  }
  const write_guard::Failure failure = write_guard::failure_of(r.recorder_fd);
  if (failure.failed) return "writing " + quoted(r.path) + " failed (" + std::strerror(failure.error) + ")";
  if (!reserve_ahead(r)) return "the disk of " + quoted(r.path) + " is full";
  return "";
}

}  // namespace

namespace recording {

void stop_for(const xn::DepthGenerator* open_key) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  auto& all = recordings();
  const auto found = all.find(open_key);
  if (found == all.end()) return;
  Recording* recording = found->second;
  all.erase(found);
  complete(recording);
}

bool is_being_written(const char* path) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  FileIdentity file;
  if (!identify(path, file)) return false;
  for (const auto& entry : recordings()) {
    if (entry.second != nullptr && entry.second->file == file) return true;
  }
  return false;
}

void after_update(xn::Context& context) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  auto& all = recordings();
  for (auto it = all.begin(); it != all.end();) {
    Recording* r = it->second;
    if (r == nullptr || r->context != &context) {
      ++it;
      continue;
    }
    struct stat status;
    if (fstat(r->fd, &status) == 0) {
      const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
      if (size > r->size) {
        r->frame_set_bound = std::max(r->frame_set_bound, size - r->size + 4096);
        r->wrote_frames = true;
      }
      r->size = std::max(r->size, size);
    }
    r->updates += kUpdatesPerCheck;
    const std::string stopped = why_stop(*r);
    if (stopped.empty()) {
      ++it;
      continue;
    }
    // The file is completed now: into the space still reserved for it when the disk is full.
    it = all.erase(it);
    const std::string absolute = r->absolute;
    FileIdentity now;
    const bool still_there = identify(absolute.c_str(), now) && now == r->file;
    const bool kept = complete(r);
    std::string& failure = failures()[&context];
    if (!failure.empty()) continue;
    const std::string held = kept && still_there ? frames_held(absolute.c_str()) : "";
    const std::string file_now = !still_there ? ""
                                 : kept ? ", and the file is complete and playable with " + (held.empty() ? "its frames" : held)
                                        : " before it held any frame, and the file was removed";
    failure = stopped + ": the recording stopped there" + file_now + ". The sensor keeps running.";
  }
}

void record_frames(xn::Context& context) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  for (const auto& entry : recordings()) {
    Recording* r = entry.second;
    if (r != nullptr && r->context == &context) r->recorder.Record();
  }
}

void note_playback(xn::Context& context) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  xn::NodeInfoList players;
  if (context.EnumerateExistingNodes(players, XN_NODE_TYPE_PLAYER) != XN_STATUS_OK) return;
  for (xn::NodeInfoList::Iterator it = players.Begin(); it != players.End(); ++it) {
    xn::Player player;
    if ((*it).GetInstance(player) != XN_STATUS_OK) continue;
    XnRecordMedium medium = XN_RECORD_MEDIUM_FILE;
    char source[4096] = {};
    if (player.GetSource(medium, source, sizeof source) != XN_STATUS_OK) continue;
    const int fd = open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd < 0) continue;
    if (fstat(fd, &status) != 0) {
      close(fd);
      continue;
    }
    flock(fd, LOCK_SH | LOCK_NB);
    played_files().insert({&context, {{status.st_dev, status.st_ino}, fd}});
  }
}

void forget_playback(const xn::Context* context) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  auto range = played_files().equal_range(context);
  for (auto it = range.first; it != range.second; ++it) close(it->second.fd);
  played_files().erase(range.first, range.second);
  failures().erase(context);
}

}  // namespace recording

namespace runtime {

RecordingOutcome start_recording(const SensorObjects& objects, const char* path, bool overwrite) {
  const auto set_lock = lock_set_of(objects);  // the set's lock first, as the acquisition thread takes them
  const std::lock_guard<std::recursive_mutex> lock(guard());
  try {
    return start(objects, path, overwrite);
  } catch (...) {
    return refuse("rgbd:outOfMemory", "Out of memory while starting the recording.");
  }
}

RecordingOutcome stop_recording(const SensorObjects& objects) {
  const auto set_lock = lock_set_of(objects);  // the set's lock first, as the acquisition thread takes them
  const std::lock_guard<std::recursive_mutex> lock(guard());
  RecordingOutcome outcome;
  auto& all = recordings();
  const auto found = is_live(objects) ? all.find(objects.depth) : all.end();
  if (found == all.end() || found->second == nullptr) {
    copy_text(outcome.warning_id, "rgbd:notRecording");
    copy_text(outcome.warning, "this sensor is not recording; nothing was stopped.");
    return outcome;
  }
  Recording* recording = found->second;
  const std::string path = recording->path;
  all.erase(found);
  if (!complete(recording)) warn_empty(outcome, path);
  return outcome;
}

RecordingOutcome after_latch(const SensorObjects& objects) {
  const std::lock_guard<std::recursive_mutex> lock(guard());
  RecordingOutcome outcome;
  if (!is_live(objects)) return outcome;
  const auto failure = failures().find(objects.context);
  if (failure == failures().end()) return outcome;
  outcome = refuse("rgbd:recordingFailed", failure->second);
  failures().erase(failure);
  return outcome;
}

}  // namespace runtime
}  // namespace rgbd
