// SPDX-License-Identifier: BSD-3-Clause
// Behaviour shared by the simulated depth, image and IR generators: generation, pacing, frame
// sync, output modes, mirroring and the frame buffer. Derived nodes render one frame of the scene.
#pragma once

#include "callback_list.hpp"
#include "frame_cache.hpp"
#include "frame_pacer.hpp"
#include "frame_sync.hpp"
#include "recorded_state.hpp"
#include "settings.hpp"

#include <XnModuleCppInterface.h>

#include <cstdint>
#include <algorithm>
#include <mutex>
#include <cstring>
#include <vector>

namespace rgbd_sim {

template <class Interface>
class SimMapNode : public virtual Interface,
                   public virtual xn::ModuleMirrorInterface,
                   public virtual xn::ModuleFrameSyncInterface,
                   public virtual xn::ModuleExtendedSerializationInterface,
                   public FrameSyncPeer {
 public:
  SimMapNode(int sensor, NodeKind kind, const Settings& settings, std::vector<XnMapOutputMode> modes)
      : FrameSyncPeer(sensor, kind), settings_(settings), modes_(std::move(modes)), mode_(modes_.front()),
        pacer_(settings.paced, newData_, [this](std::uint32_t frame) { prepare(frame); }) {}
  // The worker thread stops before any member or base goes away. It renders through the derived
  // node, whose destructor therefore stops it first (stopPacing).
  ~SimMapNode() override { pacer_.stop(); }

  XnBool IsCapabilitySupported(const XnChar* name) override {
    if (std::strcmp(name, XN_CAPABILITY_FRAME_SYNC) == 0) {
      return !settings_.noFrameSync && (kind_ == NodeKind::Depth || kind_ == NodeKind::Image);
    }
    return std::strcmp(name, XN_CAPABILITY_MIRROR) == 0 || std::strcmp(name, XN_CAPABILITY_EXTENDED_SERIALIZATION) == 0;
  }

  // Extended serialization: a recording of the node holds the sensor's identity and the node's
  // own properties, as a real sensor's driver writes its properties into a file.
  xn::ModuleExtendedSerializationInterface* GetExtendedSerializationInterface() override { return this; }
  XnStatus NotifyExState(XnNodeNotifications* notifications, void* cookie) override {
    recorded_.begin(notifications, cookie, instanceName());
    const XnStatus status = notifyIdentity(recorded_, sensor_);
    return status == XN_STATUS_OK ? notifyOwnState() : status;
  }
  void UnregisterExNotifications() override { recorded_.end(); }

  // Generator
  XnStatus StartGenerating() override {
    if (settings_.failStart) return XN_STATUS_ERROR;
    if (!pacer_.running()) {
      startPacer();
      running_.raise();
    }
    return XN_STATUS_OK;
  }
  XnBool IsGenerating() override { return pacer_.running(); }
  void StopGenerating() override {
    if (pacer_.running()) {
      pacer_.stop();
      running_.raise();
    }
  }
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return running_.add(h, c, out); }
  void UnregisterFromGenerationRunningChange(XnCallbackHandle h) override { running_.remove(h); }
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return newData_.add(h, c, out); }
  void UnregisterFromNewDataAvailable(XnCallbackHandle h) override { newData_.remove(h); }

  XnBool IsNewDataAvailable(XnUInt64& timestamp) override {
    if (!pacer_.running()) { timestamp = timestamp_; return TRUE; }
    const XnUInt32 next = nextFrame();
    if (next == frameId_) return FALSE;
    timestamp = timestampOf(next);
    return TRUE;
  }
  // A latch takes the frame prepared for it, as a camera's driver hands over a buffer that is
  // already filled: the latch of every node of a context then takes microseconds, and no frame
  // falls due half way through it. Only a frame that was not prepared (a frame-synced partner's,
  // fast pacing, a worker that a loaded machine holds up) is rendered here.
  XnStatus UpdateData() override {
    const XnUInt32 next = nextFrame();
    if (next == frameId_) return XN_STATUS_OK;  // nothing new: the last frame stays
    std::lock_guard<std::mutex> lock(renderMutex_);
    if (readyFrame_ == next && ready_.size() == buffer_.size()) {
      buffer_.swap(ready_);
      rendered_ = true;
    } else {
      renderLocked(next);
    }
    readyFrame_ = 0;
    frameId_ = next;
    timestamp_ = timestampOf(frameId_);
    return XN_STATUS_OK;
  }
  const void* GetData() override { return hasData() ? buffer_.data() : nullptr; }
  XnUInt32 GetDataSize() override { return hasData() ? static_cast<XnUInt32>(buffer_.size()) : 0; }
  XnUInt64 GetTimestamp() override { return timestamp_; }
  XnUInt32 GetFrameID() override { return frameId_; }
  xn::ModuleMirrorInterface* GetMirrorInterface() override { return this; }
  xn::ModuleFrameSyncInterface* GetFrameSyncInterface() override { return this; }

  // Frame sync
  XnBool CanFrameSyncWith(xn::ProductionNode& other) override {
    const FrameSyncPeer* peer = FrameSyncPeer::find(other);
    return IsCapabilitySupported(XN_CAPABILITY_FRAME_SYNC) && peer != nullptr && canPairWith(*peer);
  }
  XnStatus FrameSyncWith(xn::ProductionNode& other) override {
    if (!CanFrameSyncWith(other)) return XN_STATUS_BAD_PARAM;
    linkWith(*FrameSyncPeer::find(other));
    return XN_STATUS_OK;
  }
  XnStatus StopFrameSyncWith(xn::ProductionNode& other) override {
    if (partner() != nullptr && partner() == FrameSyncPeer::find(other)) unlink();
    return XN_STATUS_OK;
  }
  XnBool IsFrameSyncedWith(xn::ProductionNode& other) override {
    return partner() != nullptr && partner() == FrameSyncPeer::find(other);
  }
  XnStatus RegisterToFrameSyncChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return frameSyncChange_.add(h, c, out); }
  void UnregisterFromFrameSyncChange(XnCallbackHandle h) override { frameSyncChange_.remove(h); }

  // What the frame-synced partner reads.
  XnUInt32 latchedFrame() const override { return frameId_; }
  bool generating() const override { return pacer_.running(); }
  unsigned framesPerSecond() const override { return mode_.nFPS; }
  const FramePacer& framePacer() const override { return pacer_; }
  void retime() override {
    if (pacer_.running()) startPacer();
  }

  // Mirror
  XnStatus SetMirror(XnBool mirror) override {
    changeView([&] { mirror_ = mirror != FALSE; });
    mirrorChange_.raise();
    return XN_STATUS_OK;
  }
  XnBool IsMirrored() override { return mirror_; }
  XnStatus RegisterToMirrorChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return mirrorChange_.add(h, c, out); }
  void UnregisterFromMirrorChange(XnCallbackHandle h) override { mirrorChange_.remove(h); }

  // Map generator
  XnUInt32 GetSupportedMapOutputModesCount() override { return static_cast<XnUInt32>(modes_.size()); }
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override {
    if (count < modes_.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    for (std::size_t i = 0; i < modes_.size(); ++i) modes[i] = modes_[i];
    count = static_cast<XnUInt32>(modes_.size());
    return XN_STATUS_OK;
  }
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override {
    bool known = false;
    for (const auto& m : modes_)
      known = known || (m.nXRes == mode.nXRes && m.nYRes == mode.nYRes && m.nFPS == mode.nFPS);
    if (!known) return XN_STATUS_BAD_PARAM;
    const bool changed = mode.nXRes != mode_.nXRes || mode.nYRes != mode_.nYRes || mode.nFPS != mode_.nFPS;
    if (!changed) return XN_STATUS_OK;
    changeView([&] {
      mode_ = mode;
      resizeBuffer();
    });
    if (pacer_.running()) startPacer();
    modeChange_.raise();
    return XN_STATUS_OK;
  }
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override {
    mode = mode_;
    return XN_STATUS_OK;
  }
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return modeChange_.add(h, c, out); }
  void UnregisterFromMapOutputModeChange(XnCallbackHandle h) override { modeChange_.remove(h); }
  XnUInt32 GetBytesPerPixel() override { return bytesPerPixel(); }

 protected:
  virtual unsigned bytesPerPixel() = 0;
  // The scene as this node sees it at `frame`.
  virtual View viewAt(XnUInt32 frame) const = 0;
  // Writes pixels [begin, end) of row `row` of `view` into `frame` (see FrameCache::SpanRenderer).
  virtual void renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) = 0;
  // Passes the node's own properties to a recorder that starts to record it.
  virtual XnStatus notifyOwnState() { return XN_STATUS_OK; }

  // Allocates the frame buffer; derived constructors call it once their format is known.
  void resizeBuffer() { buffer_.assign(std::size_t(mode_.nXRes) * mode_.nYRes * bytesPerPixel(), 0); }
  // Changes what the node's frames show (mirror, mode, view point) while the worker may be
  // preparing one: the prepared frame is dropped and the current one rendered anew.
  template <class Change>
  void changeView(Change change) {
    std::lock_guard<std::mutex> lock(renderMutex_);
    change();
    readyFrame_ = 0;
    if (frameId_ > 0) renderLocked(frameId_);
  }
  // Joins the worker; the derived nodes' destructors call it, as the worker renders through them.
  void stopPacing() { pacer_.stop(); }
  bool hasData() const { return !(settings_.noData && !rendered_); }

  // The frame an update would latch now; frameId_ when there is none. Paced, the newest frame
  // due on the sensor's clock, so that frames a slow reader misses show as gaps in the frame IDs,
  // and every node of one latch takes the frame of the same instant even when the worker of one
  // of them is late to prepare it; fast, the next one. A frame-synced node behind its partner takes the partner's frame, so
  // that one latch of both always gets the frames of one instant, whichever updates first.
  // Taking the frame due on the clock, rather than the one the worker has prepared, also keeps a
  // synced node from sitting out the latch that takes its partner's frame: OpenNI checks each node
  // for new data before it updates it, in the order the nodes were made.
  XnUInt32 nextFrame() const {
    if (!pacer_.running()) return frameId_;
    XnUInt32 next = pacer_.paced() ? std::max(frameId_, pacer_.newestFrame()) : frameId_ + 1;
    const FrameSyncPeer* peer = partner();
    if (peer != nullptr && peer->generating() && peer->latchedFrame() > frameId_) next = peer->latchedFrame();
    if (settings_.stallAfter > 0) next = std::min(next, std::max(frameId_, settings_.stallAfter));
    return next;
  }
  // Paced, the instant the frame was taken, from the start of the node's context; fast, frame * period.
  XnUInt64 timestampOf(XnUInt32 frame) const {
    if (pacer_.paced()) return pacer_.timestampOf(frame, clockStart());
    return XnUInt64(frame) * 1000000u / (mode_.nFPS ? mode_.nFPS : 30);
  }
  void frameSyncChanged() override { frameSyncChange_.raise(); }

  const Settings settings_;
  const std::vector<XnMapOutputMode> modes_;
  XnMapOutputMode mode_;
  bool mirror_ = false;
  XnUInt32 frameId_ = 0;
  XnUInt64 timestamp_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool rendered_ = false;
  RecordedState recorded_;

 private:
  // Renders `frame` into buffer_; renderMutex_ is held.
  void renderLocked(XnUInt32 frame) {
    if (buffer_.empty()) resizeBuffer();
    renderInto(frame, buffer_);
    rendered_ = true;
  }
  void renderInto(XnUInt32 frame, std::vector<std::uint8_t>& out) {
    cache_.render(viewAt(frame), out.size(),
                  [this](const View& view, int row, int begin, int end, std::uint8_t* pixels) {
                    renderSpan(view, row, begin, end, pixels);
                  },
                  out.data());
  }
  // On the worker, as a frame falls due (paced): renders it into ready_ for the next latch. Frame 0
  // comes first, as the run starts: the background is built then, while the first frame is still
  // to come, and not when it falls due, which would make it a background's rendering late.
  void prepare(std::uint32_t frame) {
    {
      std::lock_guard<std::mutex> lock(renderMutex_);
      if (frame == 0) {
        if (buffer_.empty()) resizeBuffer();
        if (!cache_.holds(viewAt(frameId_ + 1), buffer_.size())) {
          ready_.resize(buffer_.size());
          renderInto(frameId_ + 1, ready_);
        }
        return;
      }
      if (frame <= frameId_) return;
      ready_.resize(buffer_.size());
      renderInto(frame, ready_);
      readyFrame_ = frame;
    }
  }
  // (Re)starts the run; a frame prepared on an earlier timing is not this run's.
  void startPacer() {
    pacer_.stop();
    const FramePacer::Timing timing = runTiming(frameId_);
    readyFrame_ = 0;
    pacer_.start(timing);
  }

  std::mutex renderMutex_;               // the frame buffers, the cache and the view, shared with the worker
  std::vector<std::uint8_t> ready_;      // the frame the worker prepared, readyFrame_ (0: none)
  XnUInt32 readyFrame_ = 0;
  CallbackList running_, newData_, mirrorChange_, modeChange_, frameSyncChange_;
  FramePacer pacer_;
  FrameCache cache_;
};

// A depth_mode fault leaves the depth node with that one mode, as a driver whose only mode is
// not the toolbox's default.
inline std::vector<XnMapOutputMode> depthModes(const Settings& settings) {
  if (settings.depthOnlyMode.nXRes != 0) return {settings.depthOnlyMode};
  return {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {1280, 1024, 15}};
}
inline std::vector<XnMapOutputMode> irModes() { return {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}}; }
inline std::vector<XnMapOutputMode> imageModes() { return {{640, 480, 30}, {320, 240, 30}, {1280, 1024, 15}}; }

}  // namespace rgbd_sim
