// Behaviour shared by the simulated depth, image and IR generators: generation, pacing,
// output modes, mirroring and the frame buffer. Derived nodes render one frame of the scene.
#pragma once

#include "callback_list.hpp"
#include "frame_cache.hpp"
#include "frame_pacer.hpp"
#include "settings.hpp"

#include <XnModuleCppInterface.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace rgbd_sim {

template <class Interface>
class SimMapNode : public virtual Interface, public virtual xn::ModuleMirrorInterface {
 public:
  SimMapNode(int sensor, const Settings& settings, std::vector<XnMapOutputMode> modes)
      : sensor_(sensor), settings_(settings), modes_(std::move(modes)), mode_(modes_.front()),
        pacer_(settings.paced, newData_) {}
  // The worker thread stops before any member or base goes away.
  ~SimMapNode() override { pacer_.stop(); }

  XnBool IsCapabilitySupported(const XnChar* name) override { return std::strcmp(name, XN_CAPABILITY_MIRROR) == 0; }

  // Generator
  XnStatus StartGenerating() override {
    if (settings_.failStart) return XN_STATUS_ERROR;
    if (!pacer_.running()) {
      pacer_.start(mode_.nFPS);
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
    if (stalled() || !pacer_.frameDue()) return FALSE;
    timestamp = timestampOf(frameId_ + 1);
    return TRUE;
  }
  XnStatus UpdateData() override {
    if (stalled() || !pacer_.takeFrame()) return XN_STATUS_OK;  // nothing new: the last frame stays
    ++frameId_;
    timestamp_ = timestampOf(frameId_);
    renderCurrentFrame();
    return XN_STATUS_OK;
  }
  const void* GetData() override { return hasData() ? buffer_.data() : nullptr; }
  XnUInt32 GetDataSize() override { return hasData() ? static_cast<XnUInt32>(buffer_.size()) : 0; }
  XnUInt64 GetTimestamp() override { return timestamp_; }
  XnUInt32 GetFrameID() override { return frameId_; }
  xn::ModuleMirrorInterface* GetMirrorInterface() override { return this; }

  // Mirror
  XnStatus SetMirror(XnBool mirror) override {
    mirror_ = mirror != FALSE;
    if (frameId_ > 0) renderCurrentFrame();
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
    mode_ = mode;
    if (!changed) return XN_STATUS_OK;
    resizeBuffer();
    if (frameId_ > 0) renderCurrentFrame();
    if (pacer_.running()) pacer_.start(mode_.nFPS);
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

  // Allocates the frame buffer; derived constructors call it once their format is known.
  void resizeBuffer() { buffer_.assign(std::size_t(mode_.nXRes) * mode_.nYRes * bytesPerPixel(), 0); }
  void renderCurrentFrame() {
    if (buffer_.empty()) resizeBuffer();
    cache_.render(viewAt(frameId_), buffer_.size(),
                  [this](const View& view, int row, int begin, int end, std::uint8_t* frame) {
                    renderSpan(view, row, begin, end, frame);
                  },
                  buffer_.data());
    rendered_ = true;
  }
  bool stalled() const { return settings_.stallAfter > 0 && frameId_ >= settings_.stallAfter; }
  bool hasData() const { return !(settings_.noData && !rendered_); }
  XnUInt64 timestampOf(XnUInt32 frame) const { return XnUInt64(frame) * 1000000u / (mode_.nFPS ? mode_.nFPS : 30); }

  const int sensor_;
  const Settings settings_;
  const std::vector<XnMapOutputMode> modes_;
  XnMapOutputMode mode_;
  bool mirror_ = false;
  XnUInt32 frameId_ = 0;
  XnUInt64 timestamp_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool rendered_ = false;

 private:
  CallbackList running_, newData_, mirrorChange_, modeChange_;
  FramePacer pacer_;
  FrameCache cache_;
};

inline std::vector<XnMapOutputMode> depthModes() { return {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}}; }
inline std::vector<XnMapOutputMode> imageModes() { return {{640, 480, 30}, {320, 240, 30}, {1280, 1024, 15}}; }

}  // namespace rgbd_sim
