// SPDX-License-Identifier: BSD-3-Clause
#include "frame_sync.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace rgbd_sim {
namespace {

using Key = std::pair<XnContext*, std::string>;

// A context's clock starts with its first map generator and lasts while it has any.
struct ContextClock {
  FramePacer::Clock::time_point start;
  // Raised by enrol and lowered by the destructor. At zero the entry is erased, so the next node
  // enrolled under that context pointer starts a fresh clock.
  int peers = 0;
};

// Never destroyed: the module keeps no global with a destructor (see module.cpp).
struct Registry {
  std::mutex mutex;
  std::map<Key, FrameSyncPeer*> peers;
  std::map<XnContext*, ContextClock> clocks;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

}  // namespace

FrameSyncPeer::~FrameSyncPeer() {
  // Out of the registry first: this node's own overrides are gone by now, so nothing may find it.
  if (context_ != nullptr) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.peers.erase(Key(context_, name_));
    if (--r.clocks[context_].peers == 0) r.clocks.erase(context_);
  }
  // Only the partner is told.
  if (FrameSyncPeer* other = partner_) {
    partner_ = nullptr;
    other->partner_ = nullptr;
    other->retime();
    other->frameSyncChanged();
  }
}

void FrameSyncPeer::enrol(XnContext* context, const char* instanceName) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  context_ = context;
  name_ = instanceName != nullptr ? instanceName : "";
  r.peers[Key(context_, name_)] = this;
  ContextClock& clock = r.clocks[context_];
  // operator[] has just made the entry with zero peers if this is the context's first node. Later
  // nodes read the same start, which keeps their timestamps comparable.
  if (clock.peers++ == 0) clock.start = FramePacer::Clock::now();
  clockStart_ = clock.start;
}

FrameSyncPeer* FrameSyncPeer::find(xn::ProductionNode& node) {
  if (!node.IsValid()) return nullptr;
  xn::Context context;
  node.GetContext(context);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Nodes of other modules were never enrolled, so the lookup yields null for them. The pointer
  // stays owned by OpenNI's node and is good only while that node exists.
  const auto it = r.peers.find(Key(context.GetUnderlyingObject(), node.GetName()));
  return it != r.peers.end() ? it->second : nullptr;
}

bool FrameSyncPeer::canPairWith(const FrameSyncPeer& other) const {
  const bool depthAndImage = (kind_ == NodeKind::Depth && other.kind_ == NodeKind::Image) ||
                             (kind_ == NodeKind::Image && other.kind_ == NodeKind::Depth);
  return depthAndImage && other.sensor_ == sensor_ && other.framesPerSecond() == framesPerSecond();
}

void FrameSyncPeer::linkWith(FrameSyncPeer& other) {
  if (partner_ == &other) return;
  // Each side first drops its former partner, which retimes and notifies that one too; links thus
  // stay mutual and one to one.
  unlink();
  other.unlink();
  partner_ = &other;
  other.partner_ = this;
  // The image generator moves onto the depth generator's instants.
  FrameSyncPeer& follower = kind_ == NodeKind::Image ? *this : other;
  // The link is already set, so the follower's runTiming can see the depth generator. The depth
  // generator keeps its own run.
  follower.retime();
  frameSyncChanged();
  other.frameSyncChanged();
}

void FrameSyncPeer::unlink() {
  FrameSyncPeer* other = partner_;
  if (other == nullptr) return;
  partner_ = nullptr;
  other->partner_ = nullptr;
  FrameSyncPeer& follower = kind_ == NodeKind::Image ? *this : *other;
  // With the link gone, a restarted image run gets phase 0.5 again: at 30 fps, about 16.7 ms after
  // the tick.
  follower.retime();
  frameSyncChanged();
  other->frameSyncChanged();
}

double FrameSyncPeer::phase() const { return kind_ == NodeKind::Image && partner_ == nullptr ? 0.5 : 0.0; }

// Another camera of this node's sensor and context that runs at its frame rate, if any.
const FrameSyncPeer* FrameSyncPeer::runningSibling() const {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const auto& entry : r.peers) {
    const FrameSyncPeer* other = entry.second;
    if (other != this && entry.first.first == context_ && other->sensor_ == sensor_ && other->generating() &&
        other->framePacer().running() && other->framesPerSecond() == framesPerSecond()) {
      return other;
    }
  }
  return nullptr;
}

FramePacer::Timing FrameSyncPeer::runTiming(XnUInt32 lastFrame) const {
  if (partner_ != nullptr && partner_->generating() && partner_->framePacer().running()) {
    return partner_->framePacer().timing();
  }
  FramePacer::Timing timing = FramePacer::startingNow(framesPerSecond(), phase(), lastFrame);
  // A camera started while another of its sensor runs numbers its frames as that one does, however
  // long after it starts (on a busy machine, periods later): frame n of each is of one instant.
  if (const FrameSyncPeer* sibling = runningSibling()) {
    const FramePacer::Timing& other = sibling->framePacer().timing();
    const double periods = std::chrono::duration<double>(timing.epoch - other.epoch).count() /
                               std::chrono::duration<double>(timing.period).count() -
                           (phase() - sibling->phase());
    const long long number = static_cast<long long>(other.first) + std::llround(periods);
    if (number > static_cast<long long>(timing.first)) timing.first = static_cast<std::uint32_t>(number);
  }
  return timing;
}

}  // namespace rgbd_sim
