// SPDX-License-Identifier: BSD-3-Clause
// OpenNI copies a file's name into buffers of XN_FILE_MAX_PATH (256) bytes and refuses a longer
// one ("Internal buffer is too small!"). A file with a longer path is named to OpenNI through a
// descriptor the toolbox holds open on it, /proc/self/fd/N, which is short whatever the path.
#pragma once

#include <XnPlatform.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace rgbd {

// The name OpenNI opens the file at path by, while fd (open on that file) stays open.
inline std::string openni_file_name(const char* path, int fd) {
  if (std::strlen(path) < XN_FILE_MAX_PATH || fd < 0) return path;
  return "/proc/self/fd/" + std::to_string(fd);
}

// The same for a file OpenNI's player opens by name, which must keep its extension (.oni): a long
// path is named through a descriptor held on its folder, /proc/self/fd/N/<file name>.
class OpenniReadName {
 public:
  explicit OpenniReadName(const char* path) : name_(path) {
    if (name_.size() < XN_FILE_MAX_PATH) return;
    const std::size_t slash = name_.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : name_.substr(0, slash);
    if (slash == std::string::npos) return;
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ >= 0) name_ = "/proc/self/fd/" + std::to_string(folder_) + name_.substr(slash);
  }
  ~OpenniReadName() {
    if (folder_ >= 0) ::close(folder_);
  }
  OpenniReadName(const OpenniReadName&) = delete;
  OpenniReadName& operator=(const OpenniReadName&) = delete;
  const char* c_str() const { return name_.c_str(); }

 private:
  int folder_ = -1;
  std::string name_;
};

}  // namespace rgbd
