// SPDX-License-Identifier: BSD-3-Clause
#include "frame_cache.hpp"

#include <cstring>

namespace rgbd_sim {
namespace {

// Frames that put the sphere at the two ends of its track, far apart on screen.
constexpr std::uint32_t kSphereLeftFrame = 0;
constexpr std::uint32_t kSphereRightFrame = 31;
// Bounds the patches kept, should the sphere's track ever stop repeating.
constexpr std::size_t kMaxPatches = 64;

bool overlap(ColumnSpan a, ColumnSpan b) { return !a.empty() && !b.empty() && a.begin < b.end && b.begin < a.end; }

}  // namespace

bool FrameCache::holds(const View& view, std::size_t frameBytes) const {
  return valid_ && background_.size() == frameBytes && key_.sensor == view.sensor && key_.width == view.width &&
         key_.height == view.height && key_.mirror == view.mirror && key_.originX == view.originX;
}

// The background is the frame with the sphere at the left end of its track, where the sphere's
// pixels are replaced by those of the frame with the sphere at the right end: there, those
// pixels see the floor or the wall.
void FrameCache::build(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan) {
  key_ = view;
  valid_ = true;
  pixelBytes_ = frameBytes / (std::size_t(view.width) * view.height);
  patches_.clear();
  background_.assign(frameBytes, 0);
  View left = view, right = view;
  left.frame = kSphereLeftFrame;
  right.frame = kSphereRightFrame;
  for (int v = 0; v < view.height; ++v) renderSpan(left, v, 0, view.width, background_.data());
  std::vector<ColumnSpan> leftSpans, rightSpans;
  sphereFootprint(left, leftSpans);
  sphereFootprint(right, rightSpans);
  usable_ = true;
  for (int v = 0; v < view.height; ++v) usable_ = usable_ && !overlap(leftSpans[v], rightSpans[v]);
  for (int v = 0; v < view.height; ++v)
    if (!leftSpans[v].empty()) renderSpan(right, v, leftSpans[v].begin, leftSpans[v].end, background_.data());
}

// The scene depends on the frame number only through the sphere's position.
const FrameCache::Patch* FrameCache::patchFor(const View& view) const {
  const double x = sphereX(view.frame);
  for (const Patch& patch : patches_)
    if (patch.sphereX == x) return &patch;
  return nullptr;
}

// Renders the sphere's footprint into the frame and keeps a copy of its bytes.
void FrameCache::renderPatch(const View& view, const SpanRenderer& renderSpan, std::uint8_t* frame) {
  Patch patch;
  patch.sphereX = sphereX(view.frame);
  sphereFootprint(view, patch.spans);
  for (int v = 0; v < view.height; ++v) {
    const ColumnSpan s = patch.spans[v];
    if (s.empty()) continue;
    renderSpan(view, v, s.begin, s.end, frame);
    const std::uint8_t* bytes = frame + (std::size_t(v) * view.width + s.begin) * pixelBytes_;
    patch.bytes.insert(patch.bytes.end(), bytes, bytes + std::size_t(s.end - s.begin) * pixelBytes_);
  }
  if (patches_.size() < kMaxPatches) patches_.push_back(std::move(patch));
}

void FrameCache::copyPatch(const Patch& patch, std::uint8_t* frame) const {
  const std::uint8_t* bytes = patch.bytes.data();
  for (int v = 0; v < key_.height; ++v) {
    const ColumnSpan s = patch.spans[v];
    if (s.empty()) continue;
    const std::size_t length = std::size_t(s.end - s.begin) * pixelBytes_;
    std::memcpy(frame + (std::size_t(v) * key_.width + s.begin) * pixelBytes_, bytes, length);
    bytes += length;
  }
}

void FrameCache::render(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan, std::uint8_t* frame) {
  if (!holds(view, frameBytes)) build(view, frameBytes, renderSpan);
  if (!usable_) {
    for (int v = 0; v < view.height; ++v) renderSpan(view, v, 0, view.width, frame);
    return;
  }
  std::memcpy(frame, background_.data(), frameBytes);
  if (const Patch* patch = patchFor(view))
    copyPatch(*patch, frame);
  else
    renderPatch(view, renderSpan, frame);
}

}  // namespace rgbd_sim
