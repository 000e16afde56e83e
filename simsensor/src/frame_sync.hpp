// SPDX-License-Identifier: BSD-3-Clause
// Frame sync between one sensor's depth and image generators. Synced, the image generator takes
// its frames at the depth generator's instants and under its frame numbers, so that the two
// frames of one instant carry the same frame ID and timestamp; unsynced, the colour camera takes
// its frames half a period after the depth camera's, as two cameras without frame sync may.
#pragma once

#include "frame_pacer.hpp"
#include "settings.hpp"

#include <XnCppWrapper.h>

#include <string>

namespace rgbd_sim {

// What a simulated map generator shares with the generator it is frame-synced with.
class FrameSyncPeer {
 public:
  FrameSyncPeer(int sensor, NodeKind kind) : sensor_(sensor), kind_(kind) {}
  // Unlinks from the partner and leaves the registry.
  virtual ~FrameSyncPeer();
  FrameSyncPeer(const FrameSyncPeer&) = delete;
  FrameSyncPeer& operator=(const FrameSyncPeer&) = delete;

  // Makes the node findable from OpenNI's handle of it: by its context and instance name.
  void enrol(XnContext* context, const char* instanceName);
  // The simulated map generator behind an OpenNI node, or null for any other node.
  static FrameSyncPeer* find(xn::ProductionNode& node);

  // True for this sensor's depth and image generators at the same frame rate.
  bool canPairWith(const FrameSyncPeer& other) const;
  void linkWith(FrameSyncPeer& other);
  void unlink();
  FrameSyncPeer* partner() const { return partner_; }
  // When the node's context began to make map generators: its timestamps count from there, so
  // that a context started while another runs does not inherit the other's clock. With the
  // clock_skew fault, sensor i counts from i skews earlier, as devices started one after another
  // each stamp their frames on a clock of their own.
  FramePacer::Clock::time_point clockStart() const {
    return clockStart_ - std::chrono::milliseconds(std::int64_t(currentSettings().clockSkewMs) * sensor_);
  }

  virtual XnUInt32 latchedFrame() const = 0;
  virtual bool generating() const = 0;
  virtual unsigned framesPerSecond() const = 0;
  virtual const FramePacer& framePacer() const = 0;
  // The partner's frames changed instants: restart on the new timing, if running.
  virtual void retime() = 0;

 protected:
  // The timing a (re)started run takes: the running partner's when synced, else the node's own,
  // numbered as a running camera of the same sensor numbers its frames.
  FramePacer::Timing runTiming(XnUInt32 lastFrame) const;
  // The part of a period after the sensor's clock ticks at which the camera takes its frames.
  double phase() const;
  const FrameSyncPeer* runningSibling() const;
  // Raises the node's frame-sync-change handlers.
  virtual void frameSyncChanged() = 0;
  // OpenNI's instance name of the node, once enrolled.
  const std::string& instanceName() const { return name_; }

  const int sensor_;
  const NodeKind kind_;

 private:
  FrameSyncPeer* partner_ = nullptr;
  XnContext* context_ = nullptr;
  std::string name_;
  FramePacer::Clock::time_point clockStart_ = FramePacer::Clock::now();
};

}  // namespace rgbd_sim
