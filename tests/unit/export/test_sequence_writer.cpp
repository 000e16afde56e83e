// SPDX-License-Identifier: BSD-3-Clause
// The sequence writer with its threads: every set's files decode to the frames given, in order,
// with their lists; a write that fails in the middle leaves exactly the sets before it, complete
// and listed, and no later file.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sequence_writer.hpp"

namespace {

using rgbd::exporting::FrameSet;
using rgbd::exporting::kDepth;
using rgbd::exporting::kRgb;
using rgbd::exporting::LayoutSettings;
using rgbd::exporting::SequenceWriter;

constexpr int kWidth = 64, kHeight = 48;

std::string temporary_folder() {
  char pattern[] = "/tmp/rgbd_export_XXXXXX";
  const char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr);
  return std::string(made) + "/out";
}

// Set n's frames: flat (small files) or noisy (large ones), different for every n.
void fill(FrameSet& set, std::int64_t n, bool noisy) {
  std::mt19937 random(static_cast<unsigned>(n));
  set.number = n;
  auto& rgb = set.frames[kRgb];
  auto& depth = set.frames[kDepth];
  rgb.width = depth.width = kWidth;
  rgb.height = depth.height = kHeight;
  rgb.timestamp = n / 30.0;
  depth.timestamp = n / 30.0 + 0.001;
  rgb.pixels.resize(kWidth * kHeight * 3);
  depth.pixels.resize(kWidth * kHeight * 2);
  for (std::size_t i = 0; i < rgb.pixels.size(); ++i) {
    rgb.pixels[i] = static_cast<unsigned char>(noisy ? random() : n + i % 3);
  }
  auto* mm = reinterpret_cast<std::uint16_t*>(depth.pixels.data());
  for (int i = 0; i < kWidth * kHeight; ++i) mm[i] = static_cast<std::uint16_t>(noisy ? random() : 1000 + n);
}

// A PNG file's samples as written (16-bit samples in machine order again).
std::vector<unsigned char> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  image.format = gray ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Removes the temporary folder (the parent of the export's) at the end of a test.
struct Cleanup {
  std::string folder;
  ~Cleanup() { std::filesystem::remove_all(std::filesystem::path(folder).parent_path()); }
};

std::string frame(const std::string& folder, const char* stream, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "/%s/%06d.png", stream, n);
  return folder + name;
}

TEST(SequenceWriter, WritesEverySetInOrderWithItsLists) {
  const std::string folder = temporary_folder();
  const Cleanup cleanup{folder};
  LayoutSettings settings;
  settings.streams[kRgb] = settings.streams[kDepth] = true;
  settings.sets = 40;
  settings.threads = 4;
  settings.intrinsic_json = "{}\n";
  SequenceWriter writer;
  ASSERT_FALSE(writer.open(folder, settings).failed);
  for (int n = 1; n <= 40; ++n) {
    FrameSet* set = writer.take();
    fill(*set, n, n % 2 == 0);
    writer.submit(set);
  }
  std::int64_t complete = 0;
  ASSERT_FALSE(writer.finish(complete).failed);
  EXPECT_EQ(complete, 40);
  for (int n = 1; n <= 40; ++n) {
    FrameSet expected;
    fill(expected, n, n % 2 == 0);
    EXPECT_EQ(read_png(frame(folder, "rgb", n)), expected.frames[kRgb].pixels) << n;
    EXPECT_EQ(read_png(frame(folder, "depth", n)), expected.frames[kDepth].pixels) << n;
  }
  const auto pairs = lines_of(folder + "/associations.txt");
  ASSERT_EQ(pairs.size(), 40u);
  EXPECT_EQ(pairs[39], "1.333333 rgb/000040.png 1.334333 depth/000040.png");
  EXPECT_EQ(lines_of(folder + "/depth.txt")[0], "0.034333 depth/000001.png");
  EXPECT_FALSE(exists(folder + "/ir.txt") || exists(folder + "/ir"));
  EXPECT_TRUE(exists(folder + "/camera_intrinsic.json"));
}

TEST(SequenceWriter, AFailedWriteLeavesTheCompleteSetsBeforeIt) {
  // Files above the size limit fail to be written (EFBIG): the noisy sets from 6 on.
  const std::string folder = temporary_folder();
  const Cleanup cleanup{folder};
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  LayoutSettings settings;
  settings.streams[kRgb] = settings.streams[kDepth] = true;
  settings.sets = 30;
  settings.threads = 4;
  SequenceWriter writer;
  ASSERT_FALSE(writer.open(folder, settings).failed);  // the lists' space is reserved before the limit
  rlimit limit = before;
  limit.rlim_cur = 4000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int submitted = 0;
  for (int n = 1; n <= 30 && !writer.failed(); ++n, ++submitted) {
    FrameSet* set = writer.take();
    fill(*set, n, n >= 6);
    writer.submit(set);
  }
  std::int64_t complete = 0;
  const auto failure = writer.finish(complete);
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_TRUE(failure.failed);
  EXPECT_EQ(failure.id, "rgbd:cannotWrite");
  EXPECT_EQ(complete, 5);
  for (int n = 1; n <= 5; ++n) EXPECT_FALSE(read_png(frame(folder, "rgb", n)).empty()) << n;
  for (int n = 6; n <= submitted; ++n) {
    EXPECT_FALSE(exists(frame(folder, "rgb", n)) || exists(frame(folder, "depth", n))) << n;
  }
  EXPECT_EQ(lines_of(folder + "/rgb.txt").size(), 5u);
  EXPECT_EQ(lines_of(folder + "/associations.txt").size(), 5u);
}

}  // namespace
