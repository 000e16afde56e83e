// SPDX-License-Identifier: BSD-3-Clause
// Counting the complete frames of a recording, and repairing one: a finished copy of every
// complete frame, written beside the destination and linked into place once it passes the check.
#include "recording/recording_check.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "recording/byte_source.hpp"
#include "recording/frame_collector.hpp"
#include "recording/recording_walker.hpp"
#include "recording/repair_writer.hpp"

namespace rgbd {
namespace files {
namespace {

// Both strings are cut to the size of the outcome's buffers by snprintf, so a long path can
// shorten the message but not overrun it. The outcome starts fresh, so counts gathered before the
// failure don't reach the caller.
RecordingFrames failed(const char* error_id, const std::string& message) {
  RecordingFrames outcome;
  outcome.ok = false;
  std::snprintf(outcome.error_id, sizeof outcome.error_id, "%s", error_id);
  std::snprintf(outcome.message, sizeof outcome.message, "%s", message.c_str());
  return outcome;
}

// An open recording file to read, refused when it is not a regular file or is being recorded.
struct InputFile {
  // The destructor closes this descriptor, so pass an InputFile by reference: a copy would close
  // it a second time. -1 means nothing was opened.
  int fd = -1;
  std::uint64_t size = 0;
  ~InputFile() {
    if (fd >= 0) ::close(fd);
  }
};

// On false, refusal holds the finished answer for the caller to return. On true, input owns an
// open descriptor and the file size.
bool open_input(const char* path, InputFile& input, RecordingFrames& refusal) {
  const FileCheck path_check = check_input_file(path, "recording");
  if (!path_check.ok || !path_check.exists) {
    refusal = path_check.ok ? failed("rgbd:badFile", std::string("The recording '") + path + "' does not exist.")
                            : failed(path_check.error_id, path_check.message);
    return false;
  }
  // O_NONBLOCK keeps the open from waiting when the path names a FIFO with no writer. The fstat
  // below then judges the opened descriptor itself, as the path could have come to name something
  // else since it was checked.
  input.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (input.fd < 0 || ::fstat(input.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = failed("rgbd:badFile", std::string("The recording '") + path + "' cannot be read.");
    return false;
  }
  // A shared lock is refused while another open of the file holds an exclusive one, and LOCK_NB
  // reports that at once instead of waiting. A lock that is granted lasts until the descriptor is
  // closed, so the input stays locked for the whole count or repair. Only EWOULDBLOCK counts as in
  // use.
  if (::flock(input.fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    refusal = failed("rgbd:fileInUse", std::string("The recording '") + path +
                                           "' is still being recorded (by this or another process); stop that "
                                           "recording first.");
    return false;
  }
  input.size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Walks the file leniently and collects its nodes and frames. False (with the refusal) when the
// file is not a recording at all.
bool collect(const char* path, const InputFile& input, FrameCollector& collector, std::uint64_t& kept_end,
             bool& finished, RecordingFrames& refusal) {
  FileSource source(input.fd);
  source.size = input.size;
  Walker walker(source, path, true, &collector);
  const FileCheck check = walker.run();
  // Only a bad file header refuses the file here. Damage further on merely ends the walk, and the
  // records before it are still used.
  if (!walker.header_is_sound()) {
    refusal = failed(check.error_id, check.message);
    return false;
  }
  // An unfinished header makes this false, and so does damage anywhere in the walked records.
  finished = check.ok && !walker.unfinished();
  // The copy stops where the end record starts, because the writer puts its own there. With no end
  // record (end_at is 0), it stops after the last sound record.
  kept_end = collector.end_at != 0 ? collector.end_at : walker.good_end();
  // A node that was added but never became ready has no frame: the copy ends before it.
  for (const FrameCollector::Node& node : collector.nodes) {
    // The loop leaves the lowest such position: with kept_end at 5000 and waiting nodes added at
    // 4600 and 4200, the copy ends at 4200.
    if (!node.ready && node.added_at < kept_end) kept_end = node.added_at;
  }
  return true;
}

// Counts only what lies before kept_end. With kept_end at 1000 and frames at 400, 900 and 1300, a
// stream has 2 frames.
void fill_counts(const FrameCollector& collector, std::uint64_t kept_end, RecordingFrames& outcome) {
  outcome.stream_count = 0;
  for (const FrameCollector::Node& node : collector.nodes) {
    // Nodes beyond the capacity of the streams array are left out of the counts.
    if (node.added_at >= kept_end || outcome.stream_count == sizeof outcome.streams / sizeof outcome.streams[0]) continue;
    StreamFrames& stream = outcome.streams[outcome.stream_count++];
    stream.node_id = node.id;
    stream.node_type = node.type;
    std::snprintf(stream.name, sizeof stream.name, "%s", node.name.c_str());
    stream.frames = 0;
    for (const FrameCollector::Frame& frame : node.frames) {
      if (frame.offset < kept_end) ++stream.frames;
    }
  }
}

// Names the first record, in file order, that the copy did not play: the next frame of the
// stream that stopped earliest in the file.
std::string unplayed_record(const char* path, const FrameCollector& collector, const RecordingFrames& kept,
                            const CopyVerdict& verdict) {
  // Means something only once stream is non-empty, which is how the loop tells that it has a
  // candidate.
  std::uint64_t first = 0;
  std::string stream;
  std::uint32_t frame = 0;
  // Entry i of verdict.played belongs to entry i of kept.streams, so the stream order must not
  // change between counting and playing. Without at_frame the player gave no frame counts to go
  // by, and the message then names no byte or frame.
  for (std::uint32_t i = 0; verdict.at_frame && i < kept.stream_count; ++i) {
    for (const FrameCollector::Node& node : collector.nodes) {
      // By now write_repaired has dropped the frames past the kept end from the collector, so a
      // stream that played frames.size() frames has played all it kept.
      if (node.id != kept.streams[i].node_id || node.removed || verdict.played[i] >= node.frames.size()) continue;
      // The count of played frames is also the zero-based index of the next one: after 3 played
      // frames this is frames[3], reported as frame 4.
      const std::uint64_t at = node.frames[verdict.played[i]].offset;
      if (stream.empty() || at < first) {
        first = at;
        stream = kept.streams[i].name;
        frame = verdict.played[i] + 1;
      }
    }
  }
  std::string text = std::string("The recording '") + path + "' is damaged";
  if (!stream.empty()) {
    text += " at byte " + std::to_string(first) + ": frame " + std::to_string(frame) + " of its stream '" + stream +
            "' does not play";
  }
  return text + " (" + verdict.problem + "); no copy was written.";
}

}  // namespace

// Reads the file without writing anything. A damaged or unfinished recording still gives its
// counts, with was_finished false.
RecordingFrames count_frames(const char* path) {
  try {
    RecordingFrames outcome;
    InputFile input;
    if (!open_input(path, input, outcome)) return outcome;
    FrameCollector collector;
    std::uint64_t kept_end = 0;
    // outcome takes both the finished flag and any refusal. collect sets the flag only once it can
    // no longer refuse, so the two don't mix.
    if (!collect(path, input, collector, kept_end, outcome.was_finished, outcome)) return outcome;
    fill_counts(collector, kept_end, outcome);
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed("rgbd:outOfMemory", std::string("Out of memory while reading the recording '") + path + "'.");
  }
}

// Each step can end the repair with its own error, and the destination name appears only through
// the link at the end. The input stays open and locked until the function returns.
RecordingFrames repair_recording(const char* path, const char* repaired_path, CopyPlayer play_copy) {
  try {
    RecordingFrames outcome;
    InputFile input;
    if (!open_input(path, input, outcome)) return outcome;
    struct stat out_st;
    // lstat doesn't follow links, so even a dangling symbolic link counts as existing. This check
    // saves the work of a copy that could not be placed; the link below settles the matter if the
    // name appears meanwhile.
    if (::lstat(repaired_path, &out_st) == 0) {
      return failed("rgbd:fileExists", std::string("'") + repaired_path + "' already exists and was left as it is.");
    }
    FrameCollector collector;
    std::uint64_t kept_end = 0;
    if (!collect(path, input, collector, kept_end, outcome.was_finished, outcome)) return outcome;
    // The writer emits 28-byte record headers with 64-bit undo positions, which can't follow
    // records that have the old 24-byte ones.
    if (collector.old_format) {
      return failed("rgbd:damagedRecording", std::string("The recording '") + path +
                                                 "' has an older format than this function repairs.");
    }
    fill_counts(collector, kept_end, outcome);
    std::uint32_t frames = 0;
    for (std::uint32_t i = 0; i < outcome.stream_count; ++i) frames += outcome.streams[i].frames;
    if (frames == 0) {
      return failed("rgbd:nothingToRepair", std::string("The recording '") + path +
                                                "' holds no complete frame; there is nothing to recover.");
    }
    // Written under a temporary name beside the destination and linked into place once checked,
    // so that no half-written or unplayable file ever carries the destination's name.
    // OpenNI's player knows a recording by its extension.
    std::string temporary = std::string(repaired_path) + ".XXXXXX.oni";
    // The 4 is the length of ".oni", which mkstemps leaves alone while it replaces the six X's
    // before it. Being in the destination's directory also keeps both names on one file system,
    // which a hard link needs.
    const int out_fd = ::mkstemps(&temporary[0], 4);
    if (out_fd < 0) {
      return failed("rgbd:cannotWrite", std::string("cannot write '") + repaired_path + "': " + std::strerror(errno) + ".");
    }
    // This also trims the collector's frame lists to the kept end, which unplayed_record relies
    // on.
    const bool written = write_repaired(input.fd, out_fd, collector, kept_end);
    // Saved at once, since fchmod and close may overwrite errno.
    const int write_error = errno;
    ::fchmod(out_fd, 0644);
    ::close(out_fd);
    if (!written) {
      ::unlink(temporary.c_str());
      return failed("rgbd:cannotWrite", std::string("cannot write '") + repaired_path + "': " + std::strerror(write_error) + ".");
    }
    const FileCheck check = check_recording(temporary.c_str());
    if (!check.ok) {
      ::unlink(temporary.c_str());
      return failed("rgbd:cannotRepair", std::string("the repaired copy of '") + path + "' did not pass the check: " +
                                             check.message);
    }
    // The player is optional: with a null play_copy, the structural check alone decides.
    if (play_copy != nullptr) {
      const CopyVerdict verdict = play_copy(temporary.c_str(), outcome);
      if (!verdict.ok) {
        ::unlink(temporary.c_str());
        return failed("rgbd:damagedRecording", unplayed_record(path, collector, outcome, verdict));
      }
    }
    // link fails with EEXIST when the name is taken, where rename would replace the file. That
    // closes the gap since the lstat above.
    if (::link(temporary.c_str(), repaired_path) != 0) {
      const int link_error = errno;
      ::unlink(temporary.c_str());
      if (link_error == EEXIST) {
        return failed("rgbd:fileExists", std::string("'") + repaired_path + "' already exists and was left as it is.");
      }
      return failed("rgbd:cannotWrite", std::string("cannot write '") + repaired_path + "': " + std::strerror(link_error) + ".");
    }
    ::unlink(temporary.c_str());
    // was_finished here tells of the input as it was found, not of the copy.
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed("rgbd:outOfMemory", std::string("Out of memory while repairing the recording '") + path + "'.");
  }
}

}  // namespace files
}  // namespace rgbd
