// SPDX-License-Identifier: BSD-3-Clause
// Input path checks, and the recording format check over a file or bytes in memory.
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
#include "recording/recording_format.hpp"
#include "recording/recording_walker.hpp"

namespace rgbd {
namespace files {
namespace {

using format::text;

// Decides whether an input path or a recording may be used, and returns the verdict as a FileCheck
// instead of throwing. check_recording first judges the path, then opens it, judges the
// descriptor, tests for a recorder's lock and only then lets a Walker read the content.
// check_recording_bytes goes straight to the Walker, as memory has no path or lock to test.
FileCheck refuse_bad_file(const char* path, const char* role, const char* problem) {
  FileCheck check;
  check.ok = false;
  std::snprintf(check.error_id, sizeof check.error_id, "rgbd:badFile");
  text(check.message, sizeof check.message, "The %s '%s' %s.", role, path, problem);
  return check;
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory, not a file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

}  // namespace

FileCheck check_input_file(const char* path, const char* role) {
  struct stat st;
  if (::stat(path, &st) != 0) {
    // ENOTDIR arises when a folder part of the path is really a file, so nothing can exist there
    // either.
    if (errno == ENOENT || errno == ENOTDIR) {
      FileCheck missing;
      missing.exists = false;
      return missing;
    }
    return refuse_bad_file(path, role, (std::string("cannot be looked at: ") + std::strerror(errno)).c_str());
  }
  // stat follows symbolic links, so a link is judged by its target.
  if (!S_ISREG(st.st_mode)) return refuse_bad_file(path, role, kind_of(st.st_mode));
  // access goes by the real user id while open goes by the effective one, so passing here does not
  // guarantee that check_recording can open the file.
  if (::access(path, R_OK) != 0) {
    return refuse_bad_file(path, role, (std::string("cannot be read: ") + std::strerror(errno)).c_str());
  }
  return FileCheck{};
}

FileCheck check_recording(const char* path) {
  FileCheck check;
  try {
    check = check_input_file(path, "recording");
    if (!check.ok) return check;
    // check_input_file reports a missing file as ok with exists false, so it needs its own refusal
    // here.
    if (!check.exists) return refuse_bad_file(path, "recording", "does not exist");
    // O_NONBLOCK: should the path have been swapped for a pipe since it was looked at, opening it
    // must not wait for a writer. The descriptor is then checked again.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse_bad_file(path, "recording", (std::string("cannot be read: ") + std::strerror(errno)).c_str());
    struct stat st;
    // fstat describes the file actually opened, whatever the path names by now; its size is also
    // the one the walk uses.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return refuse_bad_file(path, "recording", "is not a regular file");
    }
    // A recorder holds an exclusive lock on its file until the file is complete, whichever
    // process records it.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      check = FileCheck{};
      check.ok = false;
      std::snprintf(check.error_id, sizeof check.error_id, "rgbd:fileInUse");
      text(check.message, sizeof check.message,
             "The recording '%s' is still being recorded (by this or another process); stop that recording "
             "with rgbdRecord(h) before playing the file.", path);
      return check;
    }
    // A flock failure other than EWOULDBLOCK also gets here, so a file system that cannot lock
    // does not prevent the check.
    FileSource source(fd);
    // The constructor takes only the descriptor and leaves size at 0, so it must be set before the
    // walk starts.
    source.size = static_cast<std::uint64_t>(st.st_size);
    check = Walker(source, path).run();
    ::close(fd);
  } catch (const std::bad_alloc&) {
    check = FileCheck{};
    check.ok = false;
    std::snprintf(check.error_id, sizeof check.error_id, "rgbd:outOfMemory");
    text(check.message, sizeof check.message, "Out of memory while checking the recording '%s'.", path);
  }
  return check;
}

FileCheck check_recording_bytes(const unsigned char* data, std::size_t size, const char* name) {
  try {
    // The source keeps a pointer to data and makes no copy, so the bytes must stay valid and
    // unchanged until the walk returns.
    MemorySource source(data, size);
    return Walker(source, name).run();
  } catch (const std::bad_alloc&) {
    FileCheck check;
    check.ok = false;
    std::snprintf(check.error_id, sizeof check.error_id, "rgbd:outOfMemory");
    text(check.message, sizeof check.message, "Out of memory while checking the recording '%s'.", name);
    return check;
  }
}

}  // namespace files
}  // namespace rgbd
