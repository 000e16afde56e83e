// SPDX-License-Identifier: BSD-3-Clause
// Cached frame rendering against rendering the scene at every pixel.
#include "src/frame_cache.hpp"
#include "src/sphere_footprint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rgbd_sim;

namespace {

// Compares FrameCache and sphereFootprint with the scene evaluated at single pixels. The footprint
// test traces whole views and looks for sphere pixels that fall outside the row spans. The cache
// test sends one view sequence through a cache for each pixel format and compares every buffer
// with one whose rows were rendered in full. Both buffers come from the same span renderer, so a
// difference points to the pixels the cache reused or skipped, not to the pixel formulas.
std::string describe(const View& v) {
  return "sensor " + std::to_string(v.sensor) + ", frame " + std::to_string(v.frame) + ", " + std::to_string(v.width) +
         "x" + std::to_string(v.height) + (v.mirror ? ", mirrored" : "") + ", origin " + std::to_string(v.originX);
}

TEST(SphereFootprint, HoldsEverySpherePixelOnEvenColumns) {
  std::vector<ColumnSpan> spans;
  for (int sensor : {0, 3, 7})
    for (auto size : {std::pair<int, int>{320, 240}, {640, 480}, {1280, 1024}})
      for (bool mirror : {false, true})
        for (double originX : {0.0, kColorCameraOffsetMm})
          for (std::uint32_t frame : {0u, 9u, 16u, 31u}) {
            const View view{sensor, frame, size.first, size.second, mirror, originX};
            // The vector is reused across views, so the call must resize it both ways: from 240 up
            // to 480 rows, and from 1024 back to 240 when the next sensor starts.
            sphereFootprint(view, spans);
            ASSERT_EQ(spans.size(), std::size_t(view.height));
            int outside = 0, odd = 0;
            for (int v = 0; v < view.height; ++v) {
              // Both ends must be even because a renderer may write two columns at a time. Empty
              // spans are exempt, as their ends are not used.
              odd += !spans[v].empty() && (spans[v].begin % 2 != 0 || spans[v].end % 2 != 0);
              // Spans are half-open: [100, 140) holds column 139 but not 140. A span wider than
              // the sphere passes; only a missed sphere pixel counts.
              for (int u = 0; u < view.width; ++u)
                outside += trace(view, u, v).surface == Surface::Sphere && (u < spans[v].begin || u >= spans[v].end);
            }
            EXPECT_EQ(outside, 0) << describe(view);
            EXPECT_EQ(odd, 0) << describe(view);
          }
}

// Pixel formats of one, two and three bytes, the two-byte one packing pixel pairs across.
struct Format {
  const char* name;
  std::size_t pixelBytes;
  // Writes columns begin to end - 1 of one row. The pointer is the start of the whole frame, so
  // each renderer adds the row offset itself.
  FrameCache::SpanRenderer renderSpan;
};

const Format kFormats[] = {
    {"depth", 2,
     [](const View& view, int row, int begin, int end, std::uint8_t* frame) {
       // The offset counts 16-bit elements, not bytes: row 2 at width 320 starts at element 640,
       // which is byte 1280.
       auto* p = reinterpret_cast<std::uint16_t*>(frame) + std::size_t(row) * view.width;
       for (int u = begin; u < end; ++u) p[u] = depthAt(view, u, row);
     }},
    {"colour", 3,
     [](const View& view, int row, int begin, int end, std::uint8_t* frame) {
       std::uint8_t* p = frame + (std::size_t(row) * view.width + begin) * 3;
       for (int u = begin; u < end; ++u) {
         const Rgb c = colorAt(view, u, row);
         *p++ = c.r;
         *p++ = c.g;
         *p++ = c.b;
       }
     }},
    {"pairs", 2,
     [](const View& view, int row, int begin, int end, std::uint8_t* frame) {
       std::uint8_t* p = frame + (std::size_t(row) * view.width + begin) * 2;
       // Each step writes four bytes that mix pixels u and u + 1, so begin and end must be even.
       // An odd end would write two bytes beyond the span.
       for (int u = begin; u < end; u += 2) {
         *p++ = lumaOf(colorAt(view, u + 1, row));
         *p++ = static_cast<std::uint8_t>(irAt(view, u, row));
         *p++ = static_cast<std::uint8_t>(irAt(view, u + 1, row) >> 2);
         *p++ = colorAt(view, u, row).b;
       }
     }},
    {"luma", 1,
     [](const View& view, int row, int begin, int end, std::uint8_t* frame) {
       std::uint8_t* p = frame + std::size_t(row) * view.width;
       for (int u = begin; u < end; ++u) p[u] = lumaOf(colorAt(view, u, row));
     }},
};

void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

class FrameCacheFormats : public ::testing::TestWithParam<Format> {};

// A node's sequence of views: a sphere cycle and more (positions come back), then mirror, size,
// viewpoint and sensor changes, and back to the start.
std::vector<View> viewSequence() {
  std::vector<View> views;
  View view{1, 1, 640, 480, false, 0.0};
  // Leaves the frame number at 37, and the later blocks carry on from there, three frames each, up
  // to 48.
  for (; view.frame <= 36; ++view.frame) views.push_back(view);
  view.mirror = true;
  for (int i = 0; i < 3; ++i, ++view.frame) views.push_back(view);
  view.width = 320, view.height = 240;
  for (int i = 0; i < 3; ++i, ++view.frame) views.push_back(view);
  view.originX = kColorCameraOffsetMm;
  for (int i = 0; i < 3; ++i, ++view.frame) views.push_back(view);
  view.sensor = 6;
  for (int i = 0; i < 3; ++i, ++view.frame) views.push_back(view);
  // Jumps back from frame 48 to 3 with the first settings, so a cache that kept anything from
  // sensor 6 or the small size would show it.
  view = View{1, 3, 640, 480, false, 0.0};
  for (int i = 0; i < 3; ++i, ++view.frame) views.push_back(view);
  return views;
}

TEST_P(FrameCacheFormats, FramesEqualRenderingEveryPixel) {
  const Format format = GetParam();
  // One cache serves all 51 views; a new one per view could never show stale pixels.
  FrameCache cache;
  std::vector<std::uint8_t> frame, expected;
  for (const View& view : viewSequence()) {
    const std::size_t bytes = std::size_t(view.width) * view.height * format.pixelBytes;
    expected.assign(bytes, 0);
    for (int v = 0; v < view.height; ++v) format.renderSpan(view, v, 0, view.width, expected.data());
    frame.assign(bytes, 0xA5);  // whatever the buffer held before
    cache.render(view, bytes, format.renderSpan, frame.data());
    ASSERT_TRUE(frame == expected) << format.name << ", " << describe(view);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameCacheFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
