// SPDX-License-Identifier: BSD-3-Clause
// Trivial user, scene and hands generators. Like real middleware they take any depth node as
// input (the simulated one or a recording's) and advance whenever that depth node does; they
// never find users or hands, and their label maps are all zero.
#pragma once

#include "callback_list.hpp"

#include <XnModuleCppInterface.h>

#include <vector>

namespace rgbd_sim {

// Generator part common to the three: follows the input depth node's frames.
template <class Interface>
class DepthFollower : public virtual Interface {
 public:
  // Passes `this` as the cookie, so the node must stay at the same address until the destructor
  // has unregistered the handler.
  explicit DepthFollower(XnNodeHandle depth) : depth_(depth) {
    xnRegisterToNewDataAvailable(depth_, &DepthFollower::onDepthData, this, &depthCallback_);
  }
  ~DepthFollower() override { xnUnregisterFromNewDataAvailable(depth_, depthCallback_); }

  // The flag changes before running_ is raised, here and in StopGenerating, so a handler that asks
  // IsGenerating sees the new state. The event is raised even when the state was already the
  // requested one.
  XnStatus StartGenerating() override {
    generating_ = true;
    running_.raise();
    return XN_STATUS_OK;
  }
  XnBool IsGenerating() override { return generating_; }
  void StopGenerating() override {
    generating_ = false;
    running_.raise();
  }
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return running_.add(h, c, out); }
  void UnregisterFromGenerationRunningChange(XnCallbackHandle h) override { running_.remove(h); }
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return newData_.add(h, c, out); }
  void UnregisterFromNewDataAvailable(XnCallbackHandle h) override { newData_.remove(h); }
  // Compares the depth node with the last frame taken by UpdateData. With seenDepthFrame_ at 7 and
  // the depth node at frame 8 the answer is TRUE; once UpdateData has stored 8 it is FALSE until
  // the depth node has something newer. While stopped it answers TRUE and leaves timestamp
  // untouched.
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override {
    if (!generating_) return TRUE;
    XnUInt64 depthTimestamp = 0;
    // The depth node has a frame it has not moved to yet, so the timestamp reported is that of the
    // coming frame.
    if (xnIsNewDataAvailable(depth_, &depthTimestamp)) {
      timestamp = depthTimestamp;
      return TRUE;
    }
    // The depth node may already have been updated while this node was not, so its current frame
    // can still be new here.
    timestamp = xnGetTimestamp(depth_);
    return xnGetFrameID(depth_) != seenDepthFrame_;
  }
  // Takes over the depth node's current frame without updating that node, so the depth node has to
  // be updated first. A repeated call for the same depth frame changes nothing.
  XnStatus UpdateData() override {
    if (!generating_ || xnGetFrameID(depth_) == seenDepthFrame_) return XN_STATUS_OK;
    seenDepthFrame_ = xnGetFrameID(depth_);
    timestamp_ = xnGetTimestamp(depth_);
    // Counts the updates made here, not the depth node's frames: if the depth node goes from frame
    // 5 to 9 between two updates, this rises by one.
    ++frameId_;
    return XN_STATUS_OK;
  }
  XnUInt32 GetDataSize() override { return 0; }
  XnUInt64 GetTimestamp() override { return timestamp_; }
  XnUInt32 GetFrameID() override { return frameId_; }

 protected:
  XnMapOutputMode depthMode() const {
    // The status of the call below is not checked, so these values are what remains if it does not
    // fill in the mode.
    XnMapOutputMode mode{640, 480, 30};
    xnGetMapOutputMode(depth_, &mode);
    return mode;
  }
  // Sizes the map from the depth node's mode at each call, so a changed resolution is followed
  // without an event. At 640 x 480 that is 307200 labels. The reference is to a member that the
  // next call refills, and growth can move its storage, so pointers into it should not be kept
  // across calls.
  const std::vector<XnLabel>& zeroLabels() {
    const XnMapOutputMode mode = depthMode();
    labels_.assign(std::size_t(mode.nXRes) * mode.nYRes, 0);
    return labels_;
  }

  XnNodeHandle depth_;  // kept alive by OpenNI, which holds the needed nodes of ours
  std::vector<XnLabel> labels_;

 private:
  // Static because OpenNI takes a plain function pointer. The cookie was stored as a DepthFollower
  // pointer and must be cast back to exactly that type. Depth frames that arrive while this node
  // is stopped are not passed on.
  static void XN_CALLBACK_TYPE onDepthData(XnNodeHandle, void* self) {
    auto* node = static_cast<DepthFollower*>(self);
    if (node->generating_) node->newData_.raise();
  }

  XnCallbackHandle depthCallback_ = nullptr;
  CallbackList running_, newData_;
  bool generating_ = false;
  // Starts at 0, so a depth node still at frame ID 0 counts as having nothing new for UpdateData.
  XnUInt32 seenDepthFrame_ = 0;
  XnUInt32 frameId_ = 0;
  XnUInt64 timestamp_ = 0;
};

// Answers each query as for an empty scene: zero users, no centre of mass for any ID, and a zero
// pixel map. Handlers for user events are accepted but not stored, as there is no event to report.
class UserNode : public DepthFollower<xn::ModuleUserGenerator> {
 public:
  using DepthFollower::DepthFollower;
  XnUInt16 GetNumberOfUsers() override { return 0; }
  XnStatus GetUsers(XnUserID*, XnUInt16& count) override {
    count = 0;
    return XN_STATUS_OK;
  }
  XnStatus GetCoM(XnUserID, XnPoint3D&) override { return XN_STATUS_NO_MATCH; }
  XnStatus GetUserPixels(XnUserID user, XnSceneMetaData* scene) override;
  XnStatus RegisterUserCallbacks(XnModuleUserHandler, XnModuleUserHandler, void*, XnCallbackHandle& out) override { return dummyHandle(out); }
  void UnregisterUserCallbacks(XnCallbackHandle) override {}
  XnStatus RegisterToUserExit(XnModuleUserHandler, void*, XnCallbackHandle& out) override { return dummyHandle(out); }
  void UnregisterFromUserExit(XnCallbackHandle) override {}
  XnStatus RegisterToUserReEnter(XnModuleUserHandler, void*, XnCallbackHandle& out) override { return dummyHandle(out); }
  void UnregisterFromUserReEnter(XnCallbackHandle) override {}

 private:
  // Gives out the node's own address as a non-null handle. All registrations on one node get the
  // same value, which works because the unregister methods ignore their argument.
  XnStatus dummyHandle(XnCallbackHandle& out) {
    out = reinterpret_cast<XnCallbackHandle>(this);
    return XN_STATUS_OK;
  }
};

// Serves the zero label map as its data. The map's size and mode are derived from the depth node
// at each call, so this class keeps no mode of its own.
class SceneNode : public DepthFollower<xn::ModuleSceneAnalyzer> {
 public:
  using DepthFollower::DepthFollower;
  const XnLabel* GetLabelMap() override { return zeroLabels().data(); }
  const void* GetData() override { return GetLabelMap(); }
  // Must describe the same buffer as GetData, hence the override of the base's 0: 640 x 480 labels
  // of 2 bytes give 614400.
  XnUInt32 GetDataSize() override { return static_cast<XnUInt32>(zeroLabels().size() * sizeof(XnLabel)); }
  XnStatus GetFloor(XnPlane3D& plane) override;
  XnUInt32 GetSupportedMapOutputModesCount() override { return 1; }
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override {
    mode = depthMode();
    return XN_STATUS_OK;
  }
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return modeChange_.add(h, c, out); }
  void UnregisterFromMapOutputModeChange(XnCallbackHandle h) override { modeChange_.remove(h); }

 private:
  CallbackList modeChange_;
};

// Accepts tracking requests and reports success, but stores neither points nor handlers, so no
// hand is ever created, updated or destroyed.
class HandsNode : public DepthFollower<xn::ModuleHandsGenerator> {
 public:
  using DepthFollower::DepthFollower;
  XnStatus RegisterHandCallbacks(XnModuleHandCreate, XnModuleHandUpdate, XnModuleHandDestroy, void*, XnCallbackHandle& out) override {
    out = reinterpret_cast<XnCallbackHandle>(this);
    return XN_STATUS_OK;
  }
  void UnregisterHandCallbacks(XnCallbackHandle) override {}
  XnStatus StopTracking(XnUserID) override { return XN_STATUS_OK; }
  XnStatus StopTrackingAll() override { return XN_STATUS_OK; }
  XnStatus StartTracking(const XnPoint3D&) override { return XN_STATUS_OK; }
  XnStatus SetSmoothing(XnFloat) override { return XN_STATUS_OK; }
};

}  // namespace rgbd_sim
