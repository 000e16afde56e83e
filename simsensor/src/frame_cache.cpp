#include "frame_cache.hpp"

#include <cstring>

namespace rgbd_sim {
namespace {

// Frames that put the sphere at the two ends of its track, far apart on screen.
constexpr std::uint32_t kSphereLeftFrame = 0;
constexpr std::uint32_t kSphereRightFrame = 31;
// Span renderers may round a span out to whole pixel pairs.
constexpr int kSpanSlack = 2;

bool overlap(ColumnSpan a, ColumnSpan b) {
  return !a.empty() && !b.empty() && a.begin < b.end + kSpanSlack && b.begin < a.end + kSpanSlack;
}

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
  background_.assign(frameBytes, 0);
  View left = view, right = view;
  left.frame = kSphereLeftFrame;
  right.frame = kSphereRightFrame;
  for (int v = 0; v < view.height; ++v) renderSpan(left, v, 0, view.width, background_.data());
  sphereFootprint(left, footprint_);
  sphereFootprint(right, otherFootprint_);
  usable_ = true;
  for (int v = 0; v < view.height; ++v) usable_ = usable_ && !overlap(footprint_[v], otherFootprint_[v]);
  for (int v = 0; v < view.height; ++v)
    if (!footprint_[v].empty()) renderSpan(right, v, footprint_[v].begin, footprint_[v].end, background_.data());
}

void FrameCache::render(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan, std::uint8_t* frame) {
  if (!holds(view, frameBytes)) build(view, frameBytes, renderSpan);
  if (!usable_) {
    for (int v = 0; v < view.height; ++v) renderSpan(view, v, 0, view.width, frame);
    return;
  }
  std::memcpy(frame, background_.data(), frameBytes);
  sphereFootprint(view, footprint_);
  for (int v = 0; v < view.height; ++v)
    if (!footprint_[v].empty()) renderSpan(view, v, footprint_[v].begin, footprint_[v].end, frame);
}

}  // namespace rgbd_sim
