// SPDX-License-Identifier: BSD-3-Clause
// rgbdWritePointCloud: writes points, with colours, to a PLY or PCD file.
//   rgbdWritePointCloud(file, xyz)
//   rgbdWritePointCloud(file, xyz, rgb)
//   rgbdWritePointCloud(file, xyz, rgb, options)
//   rgbdWritePointCloud(file, xyz, options)
// The records are encoded straight from the host arrays into a fixed buffer and written to a new
// file created exclusively beside the destination, which is renamed over the destination only once
// complete. The name is used as it is: no shell, no pattern, no expansion reads it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/host.hpp"

using namespace rgbd;

namespace {

// ---- Arguments ----

struct Settings {
  bool pcd = false;
  bool ascii = false;
  bool metres = false;
  bool organized = false;
  bool overwrite = false;
};

[[noreturn]] void invalid_options(const std::string& why) {
  throw Error("rgbd:invalidOptions", why + ". See 'help rgbdWritePointCloud'.");
}

// A text option: one of two words.
bool choice(const host::Arg& value, const char* name, const char* first, const char* second) {
  std::string text;
  if (value.text(text) && (text == first || text == second)) return text == second;
  invalid_options(std::string(name) + " must be '" + first + "' or '" + second + "'");
}

// A flag option: a real, dense numeric or logical scalar that is not NaN.
bool flag(const host::Arg& value, const char* name) {
  if (!value.is_real_scalar() || std::isnan(value.scalar())) invalid_options(std::string(name) + " must be true or false");
  return value.scalar() != 0;
}

void read_options(const host::Arg& options, Settings& settings) {
  if (!options.is_struct() || options.numel() != 1) invalid_options("options must be a 1-by-1 struct");
  for (int k = 0; k < options.field_count(); ++k) {
    const std::string name = options.field_name(k);
    if (name != "format" && name != "units" && name != "organized" && name != "overwrite") {
      invalid_options("unknown option '" + name + "' (known: format, units, organized, overwrite)");
    }
  }
  if (const host::Arg v = options.field("format")) settings.ascii = choice(v, "format", "binary", "ascii");
  if (const host::Arg v = options.field("units")) settings.metres = choice(v, "units", "mm", "m");
  if (const host::Arg v = options.field("organized")) settings.organized = flag(v, "organized");
  if (const host::Arg v = options.field("overwrite")) settings.overwrite = flag(v, "overwrite");
}

// True for a .pcd file, false for a .ply file (any case).
bool names_pcd(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  const std::size_t slash = file.rfind('/');
  std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : file.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension != ".ply" && extension != ".pcd") {
    throw Error("rgbd:invalidArgument", "the file must end in .ply or .pcd, which names its format.");
  }
  return extension == ".pcd";
}

// The points: a map of rows x columns points (planes X, Y, Z of the host array) or a list of
// `columns` points (one per row of an N-by-3 array, then rows is 1); colours in the same layout.
struct Cloud {
  const void* xyz = nullptr;
  bool is_double = false;
  bool is_map = false;
  std::size_t rows = 0, columns = 0;  // of the map; a list has rows 1
  const std::uint8_t* rgb = nullptr;  // null without colours
  std::size_t count() const { return rows * columns; }
};

Cloud read_cloud(const host::Arg& xyz, const host::Arg* rgb, bool organized) {
  Cloud cloud;
  const bool real_float = (xyz.type() == host::Type::kSingle || xyz.type() == host::Type::kDouble) &&
                          !xyz.is_complex() && !xyz.is_sparse();
  if (!real_float) throw Error("rgbd:invalidPointMap", "xyz must be a real single or double array.");
  const std::vector<std::size_t> dims = xyz.dims();
  cloud.is_map = dims.size() == 3 && dims[2] == 3;
  if (!cloud.is_map && !(dims.size() == 2 && dims[1] == 3)) {
    throw Error("rgbd:invalidPointMap", "xyz must be an M-by-N-by-3 map of points or an N-by-3 array.");
  }
  if (organized && !cloud.is_map) invalid_options("organized needs an M-by-N-by-3 map of points");
  cloud.is_double = xyz.type() == host::Type::kDouble;
  cloud.rows = cloud.is_map ? dims[0] : 1;
  cloud.columns = cloud.is_map ? dims[1] : dims[0];
  cloud.xyz = cloud.count() > 0 ? xyz.data() : nullptr;
  if (rgb != nullptr && !(rgb->is_numeric() && rgb->empty())) {  // [] for no colours
    if (rgb->type() != host::Type::kUint8 || rgb->is_complex() || rgb->dims() != dims) {
      std::string shown;
      for (std::size_t d : dims) shown += (shown.empty() ? "" : "x") + std::to_string(d);
      throw Error("rgbd:invalidImage", "rgb must be a uint8 array of size " + shown + ", as xyz.");
    }
    cloud.rgb = cloud.count() > 0 ? static_cast<const std::uint8_t*>(rgb->data()) : nullptr;
  }
  return cloud;
}

// ---- Records ----

// Point i in file order (a map row by row, each row from left to right) has host index
// r + c * rows of each plane; a list's point i is row i.
struct Point {
  float x, y, z;
  std::uint8_t red, green, blue;
};

template <class T>
inline Point point_at(const Cloud& cloud, std::size_t host_index) {
  const T* planes = static_cast<const T*>(cloud.xyz);
  const std::size_t n = cloud.count();
  Point p;
  p.x = static_cast<float>(planes[host_index]);
  p.y = static_cast<float>(planes[host_index + n]);
  p.z = static_cast<float>(planes[host_index + 2 * n]);
  if (cloud.rgb != nullptr) {
    p.red = cloud.rgb[host_index];
    p.green = cloud.rgb[host_index + n];
    p.blue = cloud.rgb[host_index + 2 * n];
  } else {
    p.red = p.green = p.blue = 0;
  }
  return p;
}

// A point with a depth sample and finite coordinates, judged on its single values in millimetres.
inline bool usable(const Point& p) {
  return p.z != 0 && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Calls visit(point) for every point in file order.
template <class Visit>
void for_each_point(const Cloud& cloud, Visit&& visit) {
  const auto walk = [&](auto tag) {
    using T = decltype(tag);
    for (std::size_t r = 0; r < cloud.rows; ++r) {
      for (std::size_t c = 0; c < cloud.columns; ++c) visit(point_at<T>(cloud, r + c * cloud.rows));
    }
  };
  if (cloud.count() == 0) return;
  if (cloud.is_double) {
    walk(double{});
  } else {
    walk(float{});
  }
}

std::size_t usable_points(const Cloud& cloud) {
  std::size_t n = 0;
  for_each_point(cloud, [&](const Point& p) { n += usable(p); });
  return n;
}

std::string header_of(const Settings& s, const Cloud& cloud, std::size_t points) {
  const bool colours = cloud.rgb != nullptr;
  std::string h;
  if (!s.pcd) {
    h = std::string("ply\nformat ") + (s.ascii ? "ascii" : "binary_little_endian") +
        " 1.0\ncomment written by rgbdWritePointCloud\nelement vertex " + std::to_string(points) +
        "\nproperty float x\nproperty float y\nproperty float z\n";
    if (colours) h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    return h + "end_header\n";
  }
  const std::size_t width = s.organized ? cloud.columns : points;
  const std::size_t height = s.organized ? cloud.rows : 1;
  h = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n";
  h += colours ? "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n"
               : "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
  h += "WIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
       "\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(width * height) + "\nDATA " +
       (s.ascii ? "ascii" : "binary") + "\n";
  return h;
}

// Little-endian bytes of a float, whatever the machine's order.
inline char* put_float(char* out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bits = __builtin_bswap32(bits);
#endif
  std::memcpy(out, &bits, 4);
  return out + 4;
}

// One binary record: x, y, z, then red, green, blue (PLY) or the bytes of the little-endian
// uint32 0x00RRGGBB (PCD).
inline char* put_binary(char* out, const Point& p, bool colours, bool pcd) {
  out = put_float(put_float(put_float(out, p.x), p.y), p.z);
  if (!colours) return out;
  if (pcd) {
    const char packed[4] = {static_cast<char>(p.blue), static_cast<char>(p.green), static_cast<char>(p.red), 0};
    std::memcpy(out, packed, 4);
    return out + 4;
  }
  const char bytes[3] = {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue)};
  std::memcpy(out, bytes, 3);
  return out + 3;
}

// One text line: numbers as printf's %.9g writes them (9 significant digits give every float back
// exactly), NaN as "nan", colours as whole numbers.
inline char* put_text(char* out, const Point& p, bool colours, bool pcd) {
  const auto number = [&](float v, char after) {
    if (std::isnan(v)) {
      std::memcpy(out, "nan", 3);
      out += 3;
    } else {
      out = std::to_chars(out, out + 32, v, std::chars_format::general, 9).ptr;
    }
    *out++ = after;
  };
  const auto whole = [&](unsigned v, char after) {
    out = std::to_chars(out, out + 16, v).ptr;
    *out++ = after;
  };
  number(p.x, ' ');
  number(p.y, ' ');
  number(p.z, colours ? ' ' : '\n');
  if (colours && pcd) whole(unsigned{p.red} * 65536u + unsigned{p.green} * 256u + p.blue, '\n');
  if (colours && !pcd) {
    whole(p.red, ' ');
    whole(p.green, ' ');
    whole(p.blue, '\n');
  }
  return out;
}

// ---- The file ----

[[noreturn]] void cannot_write(const std::string& file, const std::string& why) {
  throw Error("rgbd:cannotWrite", "cannot write '" + file + "': " + why + ".");
}

// What the destination is now: nothing (it is created), a regular file (replaced only with
// overwrite; a symbolic link to one is followed, so the link stays), or something else, refused.
// Gives the path to rename onto and, for a file that is replaced, its permission bits.
std::string destination_of(const std::string& file, bool overwrite, mode_t& mode, bool& replaces) {
  replaces = false;
  struct stat seen {};
  if (lstat(file.c_str(), &seen) != 0) {
    if (errno == ENOENT) return file;
    cannot_write(file, std::strerror(errno));
  }
  std::string target = file;
  if (S_ISLNK(seen.st_mode)) {
    if (stat(file.c_str(), &seen) != 0) cannot_write(file, "it is a symbolic link to nothing");
    char* resolved = realpath(file.c_str(), nullptr);
    if (resolved == nullptr) cannot_write(file, std::strerror(errno));
    target = resolved;
    std::free(resolved);
  }
  if (S_ISDIR(seen.st_mode)) cannot_write(file, "it is a folder, not a file");
  if (!S_ISREG(seen.st_mode)) cannot_write(file, "it is not a regular file (a device, fifo or socket); only regular files are replaced");
  if (!overwrite) {
    throw Error("rgbd:fileExists", "'" + file + "' already exists and was left as it is. "
                                   "Pass struct('overwrite', true) to replace it.");
  }
  mode = seen.st_mode & 07777;
  replaces = true;
  return target;
}

// A new file beside path, created exclusively under a name of the process's own (process id,
// clock and a counter; not the user's random-number stream), with the default permissions.
int create_beside(const std::string& path, std::string& temporary) {
  static unsigned counter = 0;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[96];
    std::snprintf(name, sizeof name, ".rgbd-%ld-%lx-%u.part", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec ^ now.tv_sec), ++counter);
    temporary = folder + name;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Renames without replacing: atomic where the file system has RENAME_NOREPLACE, through a hard
// link (which never replaces) where it has not, and where it has no hard links either, by a
// rename after a last look (the only window in which another program's new file could be lost).
bool rename_no_replace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from, to) == 0) {
    unlink(from);
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  struct stat seen {};
  if (lstat(to, &seen) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from, to) == 0;
}

// The temporary file, removed unless it was renamed into place.
class Temporary {
 public:
  Temporary(const std::string& file, const std::string& beside) : file_(file) {
    fd_ = create_beside(beside, path_);
    if (fd_ < 0) cannot_write(file, std::strerror(errno));
  }
  ~Temporary() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  void write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t done = ::write(fd_, data, size);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) cannot_write(file_, done < 0 ? std::strerror(errno) : "nothing was written");
      data += done;
      size -= static_cast<std::size_t>(done);
    }
  }

  // Completes the file (on disk first when it replaces one, so that a crash never leaves an empty
  // file in place of the old one) and gives it the name destination.
  void commit(const std::string& destination, bool replaces, mode_t mode) {
    if (replaces && fchmod(fd_, mode) != 0) cannot_write(file_, std::strerror(errno));
    if (replaces && fsync(fd_) != 0) cannot_write(file_, std::strerror(errno));
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) cannot_write(file_, std::strerror(errno));
    const bool renamed = replaces ? rename(path_.c_str(), destination.c_str()) == 0
                                  : rename_no_replace(path_.c_str(), destination.c_str());
    if (!renamed && errno == EEXIST) {
      throw Error("rgbd:fileExists", "'" + file_ + "' was created by another program meanwhile and was left as it is.");
    }
    if (!renamed) cannot_write(file_, std::strerror(errno));
    path_.clear();
  }

 private:
  std::string file_;
  std::string path_;
  int fd_ = -1;
};

// Records go through a buffer of this many bytes (at most 128 bytes a record).
constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kMaxRecordBytes = 128;

void write_cloud(const std::string& file, const Settings& s, const Cloud& cloud) {
  const std::size_t points = s.organized ? cloud.count() : usable_points(cloud);
  const std::string header = header_of(s, cloud, points);
  mode_t mode = 0;
  bool replaces = false;
  const std::string destination = destination_of(file, s.overwrite, mode, replaces);
  std::vector<char> buffer(kBufferBytes);
  Temporary out(file, destination);
  out.write_all(header.data(), header.size());

  const bool colours = cloud.rgb != nullptr;
  char* const begin = buffer.data();
  char* end = begin;
  for_each_point(cloud, [&](Point p) {
    if (!usable(p)) {
      if (!s.organized) return;
      p.x = p.y = p.z = NAN;
    } else if (s.metres) {
      p.x /= 1000, p.y /= 1000, p.z /= 1000;  // a division, as the host's own would round
    }
    end = s.ascii ? put_text(end, p, colours, s.pcd) : put_binary(end, p, colours, s.pcd);
    if (end - begin > static_cast<std::ptrdiff_t>(kBufferBytes - kMaxRecordBytes)) {
      out.write_all(begin, static_cast<std::size_t>(end - begin));
      end = begin;
    }
  });
  out.write_all(begin, static_cast<std::size_t>(end - begin));
  out.commit(destination, replaces, mode);
}

}  // namespace

RGBD_PLUGIN(rgbdWritePointCloud) {
  call.require_args(2, 4);
  call.require_outputs(0);
  const std::string file = require_text(call.arg(0), "the file");
  host::Arg rgb, options;
  const bool options_third = call.nargin() == 3 && call.arg(2).is_struct();
  if (options_third) {
    options = call.arg(2);
  } else if (call.nargin() >= 3) {
    rgb = call.arg(2);
    if (call.nargin() == 4) options = call.arg(3);
  }
  Settings settings;
  if (call.nargin() == 4 || options_third) read_options(options, settings);
  settings.pcd = names_pcd(file);
  if (settings.organized && !settings.pcd) invalid_options("organized is for PCD files; PLY has no organized layout");
  const Cloud cloud = read_cloud(call.arg(1), call.nargin() >= 3 && !options_third ? &rgb : nullptr, settings.organized);
  write_cloud(file, settings, cloud);
}
