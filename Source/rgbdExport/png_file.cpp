// SPDX-License-Identifier: BSD-3-Clause
// PNG encoding with libpng into memory, and the exclusive write and rename of a whole file.
#include "png_file.hpp"

#include <fcntl.h>
#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <cerrno>

namespace rgbd {
namespace exporting {
namespace {

// libpng calls this for each piece of output, in file order. The io pointer is the vector that
// encode_png handed to png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A real function is needed here, because given null libpng would fall back to its own flush,
// which treats the io pointer as a FILE.
void no_flush(png_structp) {}

}  // namespace

bool encode_png(const void* pixels, int width, int height, PngPixels kind, std::vector<unsigned char>& out,
                const PngCompression& compression) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in a later call jumps back here with a nonzero value, and both structs are
  // freed. png and info are assigned before setjmp and not changed after it, so they still hold
  // their values then.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  const bool rgb = kind == PngPixels::kRgb8;
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, rgb ? 8 : 16, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compression.level);
  if (compression.run_length) png_set_compression_strategy(png, Z_RLE);
  if (compression.one_filter) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  if (!rgb) png_set_swap(png);  // PNG's 16-bit samples are big-endian
  // Rows are packed without padding: 640 pixels take 1920 bytes as RGB and 1280 as 16-bit grey.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * (rgb ? 3 : 2);
  const auto* row = static_cast<const unsigned char*>(pixels);
  for (int y = 0; y < height; ++y, row += row_bytes) png_write_row(png, const_cast<png_bytep>(row));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

int write_file_atomically(int folder_fd, const std::string& name, const void* bytes, std::size_t size) {
  const std::string part = "." + name + ".part";
  const int fd = openat(folder_fd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  int error = 0;
  const auto* at = static_cast<const unsigned char*>(bytes);
  // write may take only part of the data, so the loop goes on from where it stopped. A result of 0
  // counts as a full disk, since retrying it could loop forever.
  while (size > 0 && error == 0) {
    const ssize_t wrote = write(fd, at, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = wrote < 0 ? errno : ENOSPC;
      break;
    }
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  // close can report a write error that was delayed until then. It must come before the rename,
  // and an earlier error is kept over this one.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(folder_fd, part.c_str(), folder_fd, name.c_str()) != 0) error = errno;
  if (error != 0) unlinkat(folder_fd, part.c_str(), 0);
  return error;
}

}  // namespace exporting
}  // namespace rgbd
