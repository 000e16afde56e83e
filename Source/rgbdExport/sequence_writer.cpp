// SPDX-License-Identifier: BSD-3-Clause
// The export's folder layout and its pool of PNG writers. Every file is made inside directories
// held open by descriptor, so that the folder's path is resolved once, and is created exclusively
// and renamed into place: a name in the layout only ever names a complete file.
#include "sequence_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rgbd {
namespace exporting {
namespace {

// Both tables are indexed by stream number. The extra entry of kListNames, at kStreamCount, is the
// association list, which is why the loops over lists run to i <= kStreamCount.
const char* const kFolderNames[kStreamCount] = {"rgb", "depth", "ir"};
const char* const kListNames[kStreamCount + 1] = {"rgb.txt", "depth.txt", "ir.txt", "associations.txt"};
constexpr const char* kIntrinsicName = "camera_intrinsic.json";
// Longest line of a list: a timestamp of up to 17 characters, a space and a file name; twice that
// for an association.
constexpr std::size_t kListLine = 48;
// Room for the comment lines at the top of a list.
constexpr std::size_t kListHeader = 256;

Failure failure(const char* id, const std::string& message, int error = 0) {
  Failure f;
  f.failed = true;
  f.id = id;
  f.message = message;
  f.error = error;
  return f;
}

// A full disk and an exhausted quota share one id, so a caller can tell them from other write
// errors.
Failure write_failure(const std::string& what, int error) {
  return failure(error == ENOSPC || error == EDQUOT ? "rgbd:diskFull" : "rgbd:cannotWrite",
                 "cannot write " + what + ": " + std::strerror(error) + ".", error);
}

// A file name of the layout: digits and ".png".
bool is_frame_file(const char* name) {
  // The first dot must begin exactly ".png" and have digits before it: 000001.png passes, while
  // .png, a1.png and 1.old.png do not.
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr || dot == name || std::strcmp(dot, ".png") != 0) return false;
  for (const char* c = name; c != dot; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

bool folder_is_empty(int fd) {
  // closedir closes the descriptor it was given, so the listing works on a duplicate and the
  // caller's fd stays open.
  const int copy = dup(fd);
  // A folder that cannot be listed counts as not empty, so it is not written to unless overwrite
  // is set.
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(dir);
  return empty;
}

// Removes the frame files an earlier export left in a stream folder (regular files only).
void remove_frame_files(int fd) {
  const int copy = dup(fd);
  if (copy < 0) return;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return;
  }
  // The names are collected first and removed after closedir, so the folder does not change while
  // it is being read.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    struct stat st;
    if (is_frame_file(entry->d_name) && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
}

// A link or a folder of this name is left alone: the stat does not follow links, and only a
// regular file is removed.
void remove_regular(int fd, const char* name) {
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) unlinkat(fd, name, 0);
}

std::string part_name(const char* name) { return std::string(".") + name + ".part"; }

}  // namespace

// Without a finish before it, this drops the queued jobs and waits only for files already being
// written. After finish there are no threads left to join.
SequenceWriter::~SequenceWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (int i = 0; i <= kStreamCount; ++i) {
    // A list descriptor still open means that the list was never renamed into place, so its part
    // file is removed.
    if (list_fd_[i] >= 0) {
      close(list_fd_[i]);
      unlinkat(folder_fd_, part_name(kListNames[i]).c_str(), 0);
    }
  }
  for (int fd : stream_fd_) {
    if (fd >= 0) close(fd);
  }
  if (folder_fd_ >= 0) close(folder_fd_);
}

// Failures are returned, not thrown, and what was opened up to then is left to the destructor. The
// threads start last, once all they read is in place.
Failure SequenceWriter::open(const std::string& folder, const LayoutSettings& settings) {
  settings_ = settings;
  folder_ = folder;
  struct stat st;
  // lstat does not follow a link, so a link to a folder is refused as not being a folder. mkdir
  // makes only the last part of the path; its parent must exist.
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || mkdir(folder.c_str(), 0755) != 0) {
      return failure("rgbd:cannotWrite", "cannot make the folder '" + folder + "': " + std::strerror(errno) + ".");
    }
  } else if (!S_ISDIR(st.st_mode)) {
    return failure("rgbd:cannotWrite", "'" + folder + "' exists and is not a folder.");
  }
  // The leading :: is needed because the member function open hides the system call of the same
  // name.
  folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (folder_fd_ < 0) {
    return failure("rgbd:cannotWrite", "cannot open the folder '" + folder + "': " + std::strerror(errno) + ".");
  }
  if (!folder_is_empty(folder_fd_)) {
    if (!settings.overwrite) {
      return failure("rgbd:fileExists", "the folder '" + folder +
                                            "' is not empty; give struct('overwrite', true) to replace an export "
                                            "in it, or name a new folder.");
    }
    // What an earlier export left of the layout goes; anything else in the folder stays.
    for (int s = 0; s < kStreamCount; ++s) {
      const int fd = openat(folder_fd_, kFolderNames[s], O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) {
        remove_frame_files(fd);
        close(fd);
        // rmdir works only on an empty folder. If other files are left in a stream folder that is
        // no longer wanted, this fails without effect and the folder stays.
        if (!settings.streams[s]) unlinkat(folder_fd_, kFolderNames[s], AT_REMOVEDIR);
      }
    }
    for (const char* name : kListNames) remove_regular(folder_fd_, name);
    remove_regular(folder_fd_, kIntrinsicName);
  }

  for (int s = 0; s < kStreamCount; ++s) {
    if (!settings.streams[s]) continue;
    // The folder may remain from an earlier export, so EEXIST is accepted. The openat below still
    // fails if the name belongs to a file or a link.
    if (mkdirat(folder_fd_, kFolderNames[s], 0755) != 0 && errno != EEXIST) {
      return write_failure(std::string("the folder ") + kFolderNames[s] + "/ in '" + folder + "'", errno);
    }
    stream_fd_[s] = openat(folder_fd_, kFolderNames[s], O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (stream_fd_[s] < 0) return write_failure(std::string("the folder ") + kFolderNames[s] + "/", errno);
  }
  // The lists' space is taken now, so that a disk that fills during the export still has room
  // for the lists of the frames written before.
  const bool pairs = settings.streams[kRgb] && settings.streams[kDepth];
  for (int i = 0; i <= kStreamCount; ++i) {
    // The association list is made only when both colour and depth are exported.
    if (i < kStreamCount ? !settings.streams[i] : !pairs) continue;
    const std::string part = part_name(kListNames[i]);
    list_fd_[i] = openat(folder_fd_, part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (list_fd_[i] < 0) return write_failure(std::string(kListNames[i]) + " in '" + folder + "'", errno);
    const std::size_t line = i < kStreamCount ? kListLine : 2 * kListLine;
    // For 30 sets a stream's list reserves 256 + 30 * 48 = 1696 bytes and the associations 256 +
    // 30 * 96 = 3136. write_lists cuts the file to its real length.
    const int error = posix_fallocate(list_fd_[i], 0, static_cast<off_t>(kListHeader + settings.sets * line));
    // Some file systems cannot reserve space; the export then goes on without the reservation.
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
      return write_failure(std::string(kListNames[i]) + " in '" + folder + "'", error);
    }
  }
  if (!settings.intrinsic_json.empty()) {
    const int error = write_file_atomically(folder_fd_, kIntrinsicName, settings.intrinsic_json.data(),
                                            settings.intrinsic_json.size());
    if (error != 0) return write_failure(std::string(kIntrinsicName) + " in '" + folder + "'", error);
  }

  // One entry per set, with set number n at index n - 1.
  progress_.assign(static_cast<std::size_t>(settings.sets), Progress{});
  const int threads = std::max(1, settings.threads);
  // Twice as many sets as threads lets the caller fill some while the workers encode others: 8
  // threads share 16 sets. owned_ keeps them alive, and free_ holds plain pointers to those not in
  // use.
  for (int i = 0; i < 2 * threads; ++i) {
    owned_.push_back(std::make_unique<FrameSet>());
    free_.push_back(owned_.back().get());
  }
  for (int i = 0; i < threads; ++i) threads_.emplace_back(&SequenceWriter::work, this);
  return Failure{};
}

// The caller must pass the set on to submit or give_back, or it is lost to the pool. The wait ends
// because the workers return a set after its last job even when writing failed.
FrameSet* SequenceWriter::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty(); });
  FrameSet* set = free_.back();
  free_.pop_back();
  return set;
}

// The set belongs to the workers from here on. Its timestamps are copied into progress_ because
// the set is refilled with another frame long before the lists are written.
void SequenceWriter::submit(FrameSet* set) {
  std::lock_guard<std::mutex> lock(mutex_);
  submitted_ = std::max(submitted_, set->number);
  // at throws if the number lies outside 1 to settings.sets.
  Progress& p = progress_.at(static_cast<std::size_t>(set->number - 1));
  for (int s = 0; s < kStreamCount; ++s) {
    if (!settings_.streams[s]) continue;
    p.timestamp[s] = set->frames[s].timestamp;
    // One job per exported stream: with colour and depth pending becomes 2, and the worker that
    // brings it back to 0 frees the set. The lock is held throughout, so no worker can count down
    // before all jobs are queued.
    ++p.pending;
    jobs_.push_back({set, static_cast<Stream>(s)});
  }
  if (p.pending == 0) free_.push_back(set);
  // Workers waiting for jobs and a caller waiting for a free set share this condition variable, so
  // all are woken; waking a single one could pick the wrong kind.
  changed_.notify_all();
}

void SequenceWriter::give_back(FrameSet* set) {
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(set);
  changed_.notify_all();
}

bool SequenceWriter::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set numbers start at 1, so 0 stands for no failure.
  return failed_number_ != 0;
}

std::string SequenceWriter::file_name(std::int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(number));
  return name;
}

void SequenceWriter::work() {
  // The buffers belong to the thread and are reused from job to job, which saves allocating them
  // for each image.
  std::vector<unsigned char> encoded;
  std::vector<std::uint16_t> scratch;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // The thread ends only when the queue is empty, even after stopping_ is set. That is how
      // finish gets all submitted sets written, while the destructor empties the queue first.
      if (jobs_.empty()) return;
      job = jobs_.front();
      jobs_.pop_front();
    }
    write_one(job, encoded, scratch);
  }
}

// Encoding and writing run without the lock, so the threads work in parallel. The lock is held
// only to look at the failure state and to record the result.
void SequenceWriter::write_one(const Job& job, std::vector<unsigned char>& encoded,
                               std::vector<std::uint16_t>& scratch) {
  const StreamFrame& frame = job.set->frames[job.stream];
  const std::int64_t number = job.set->number;
  bool skip = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sets before the failed one are still written, because they can yet be complete.
    skip = failed_number_ != 0 && number > failed_number_;  // would be removed anyway
  }
  int error = 0;
  if (!skip) {
    const void* pixels = frame.pixels.data();
    if (job.stream == kDepth && settings_.depth_scale != 1000) {
      const std::size_t count = frame.pixels.size() / 2;
      scratch.resize(count);
      const auto* mm = reinterpret_cast<const std::uint16_t*>(frame.pixels.data());
      // Depth comes in millimetres. At a scale of 5000 the factor is 5, so 1234 becomes 6170.
      const double factor = settings_.depth_scale / 1000;
      for (std::size_t i = 0; i < count; ++i) {
        const double v = std::nearbyint(mm[i] * factor);
        // Clamping comes before the conversion, as a double too large for 16 bits has no defined
        // result: 20000 mm at a factor of 5 would be 100000 and is stored as 65535.
        scratch[i] = v >= 65535 ? 65535 : static_cast<std::uint16_t>(v);
      }
      pixels = scratch.data();
    }
    const PngPixels kind = job.stream == kRgb ? PngPixels::kRgb8 : PngPixels::kGray16;
    if (!encode_png(pixels, frame.width, frame.height, kind, encoded)) {
      // encode_png gives no reason for a failure, so it is reported as lack of memory.
      error = ENOMEM;
    } else {
      error = write_file_atomically(stream_fd_[job.stream], file_name(number), encoded.data(), encoded.size());
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Progress& p = progress_[static_cast<std::size_t>(number - 1)];
  if (skip || error != 0) {
    p.failed = true;
    // The lowest failed number wins, whatever order the threads finish in: if 7 fails and then 5,
    // the number becomes 5 and so does the message. A skipped job has a higher number and changes
    // nothing.
    if (failed_number_ == 0 || number < failed_number_) {
      failed_number_ = number;
      if (error != 0) {
        first_failure_ = write_failure(std::string("the frame ") + kFolderNames[job.stream] + "/" + file_name(number) +
                                           " in '" + folder_ + "'",
                                       error);
      }
    }
  }
  // This runs for written, failed and skipped jobs alike; otherwise the set would never return to
  // free_ and take could wait forever.
  if (--p.pending == 0) {
    free_.push_back(job.set);
    changed_.notify_all();
  }
}

Failure SequenceWriter::finish(std::int64_t& complete) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Once the threads are joined nothing else touches the shared state, so the rest of finish and
  // write_lists work without the lock.
  for (std::thread& t : threads_) t.join();
  threads_.clear();

  // Sets are complete up to the first that failed.
  complete = submitted_;
  if (failed_number_ != 0) {
    // If set 5 of 9 submitted failed, complete is 4 and the files of 5 to 9 are removed from all
    // stream folders. Names that were never written are simply not found.
    complete = std::min<std::int64_t>(complete, failed_number_ - 1);
    // Frames of the sets from the failed one on are removed: the export ends with whole sets.
    for (std::int64_t number = complete + 1; number <= submitted_; ++number) {
      for (int s = 0; s < kStreamCount; ++s) {
        if (stream_fd_[s] >= 0) unlinkat(stream_fd_[s], file_name(number).c_str(), 0);
      }
    }
  }
  // The lists are written even after a frame failed, so the complete sets stay usable. The frame's
  // failure is the one returned, as it came first.
  const Failure lists = write_lists(complete);
  if (!first_failure_.failed) return lists;
  return first_failure_;
}

Failure SequenceWriter::write_lists(std::int64_t complete) {
  const char* const headers[kStreamCount] = {"# colour images (8-bit RGB PNG)\n",
                                             "# depth maps (16-bit PNG, %g samples per metre: depth in mm times %g / 1000)\n",
                                             "# infrared maps (16-bit PNG)\n"};
  for (int i = 0; i <= kStreamCount; ++i) {
    if (list_fd_[i] < 0) continue;
    std::string text;
    char line[160];
    if (i < kStreamCount) {
      // Only the depth header uses the two scale values; printf ignores arguments that a format
      // does not use.
      std::snprintf(line, sizeof line, headers[i], settings_.depth_scale, settings_.depth_scale);
      text += line;
      text += "# timestamp filename\n";
    }
    // Each list covers the same sets, 1 to complete, and a set's files share one number across
    // streams. The associations therefore pair colour and depth by number, not by comparing
    // timestamps.
    for (std::int64_t number = 1; number <= complete; ++number) {
      const Progress& p = progress_[static_cast<std::size_t>(number - 1)];
      const std::string name = file_name(number);
      if (i < kStreamCount) {
        std::snprintf(line, sizeof line, "%.6f %s/%s\n", p.timestamp[i], kFolderNames[i], name.c_str());
      } else {
        std::snprintf(line, sizeof line, "%.6f rgb/%s %.6f depth/%s\n", p.timestamp[kRgb], name.c_str(),
                      p.timestamp[kDepth], name.c_str());
      }
      text += line;
    }
    const std::string part = part_name(kListNames[i]);
    int error = 0;
    std::size_t done = 0;
    while (done < text.size() && error == 0) {
      // Writing starts at offset 0, over the space reserved in open.
      const ssize_t wrote = pwrite(list_fd_[i], text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) error = wrote < 0 ? errno : ENOSPC;
      else done += static_cast<std::size_t>(wrote);
    }
    // This cuts off the reserved space that was not used, which would otherwise stay as zero bytes
    // after the last line.
    if (error == 0 && ftruncate(list_fd_[i], static_cast<off_t>(text.size())) != 0) error = errno;
    if (close(list_fd_[i]) != 0 && error == 0) error = errno;
    // Clearing the descriptor keeps the destructor from closing it again and from removing the
    // part file a second time.
    list_fd_[i] = -1;
    if (error == 0 && renameat(folder_fd_, part.c_str(), folder_fd_, kListNames[i]) != 0) error = errno;
    if (error != 0) {
      unlinkat(folder_fd_, part.c_str(), 0);
      // The lists not yet reached stay open, and the destructor removes their part files.
      return write_failure(std::string(kListNames[i]) + " in '" + folder_ + "'", error);
    }
  }
  return Failure{};
}

}  // namespace exporting
}  // namespace rgbd
