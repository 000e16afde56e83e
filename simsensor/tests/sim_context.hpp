// SPDX-License-Identifier: BSD-3-Clause
// An OpenNI context on the simulated sensor, with the module's settings chosen per test.
#pragma once

#include <scene.hpp>

#include <XnCppWrapper.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace rgbd_sim_test {

// Opens OpenNI contexts on a simulated sensor and counts where the delivered maps differ from the
// computed scene. Settings travel through the process environment, so they are written before the
// context is initialised. A test then creates nodes from the enumeration, builds a view from a
// frame's metadata, and passes both to the mismatch counter for that stream, where zero means an
// exact match.
struct SimSettings {
  SimSettings(int n = 1, std::string pace = "fast", std::string faultList = "")
      : sensors(n), pacing(std::move(pace)), faults(std::move(faultList)) {}
  int sensors;
  std::string pacing;
  std::string faults;
};

// The module reads its settings when OpenNI loads it, at context init.
inline void applySettings(const SimSettings& s) {
  // The last argument, 1, overwrites an existing value, so each context replaces the settings left
  // by an earlier one in the same process.
  setenv("RGBD_SIM_SENSORS", std::to_string(s.sensors).c_str(), 1);
  setenv("RGBD_SIM_PACING", s.pacing.c_str(), 1);
  setenv("RGBD_SIM_FAULTS", s.faults.c_str(), 1);
}

class SimContext {
 public:
  explicit SimContext(int sensors = 1, std::string pacing = "fast", std::string faults = "") {
    applySettings(SimSettings(sensors, std::move(pacing), std::move(faults)));
    // A constructor cannot return the result, so it is kept for the test to check before using the
    // context.
    status = context.Init();
  }
  ~SimContext() { context.Release(); }
  XnStatus status;
  xn::Context context;
};

// Creates entry `index` of the enumeration of `type`.
template <class Node>
XnStatus createEntry(xn::Context& context, XnProductionNodeType type, int index, Node& node) {
  xn::NodeInfoList list;
  XnStatus status = context.EnumerateProductionTrees(type, nullptr, list);
  if (status != XN_STATUS_OK) return status;
  int i = 0;
  for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it, ++i)
    if (i == index) {
      xn::NodeInfo info = *it;
      status = context.CreateProductionTree(info, node);
      return status;
    }
  // Reached when index is negative or not below the number of entries; node is then left
  // untouched.
  return XN_STATUS_NO_MATCH;
}

// Taking the size from the metadata keeps the counters' loops within the map that was delivered.
inline rgbd_sim::View viewOf(int sensor, XnUInt32 frame, const xn::MapMetaData& md, bool mirror, double originX) {
  rgbd_sim::View v;
  v.sensor = sensor;
  v.frame = frame;
  v.width = static_cast<int>(md.XRes());
  v.height = static_cast<int>(md.YRes());
  v.mirror = mirror;
  v.originX = originX;
  return v;
}

// Number of pixels of a depth map that differ from the scene.
inline int depthMismatches(const xn::DepthMetaData& md, const rgbd_sim::View& view) {
  int bad = 0;
  for (int v = 0; v < view.height; ++v)
    for (int u = 0; u < view.width; ++u) bad += md(u, v) != rgbd_sim::depthAt(view, u, v);
  return bad;
}

inline int colorMismatches(const xn::ImageMetaData& md, const rgbd_sim::View& view) {
  int bad = 0;
  // The pointer advances once per pixel, row by row, so the view's width must equal the map's.
  const XnRGB24Pixel* p = md.RGB24Data();
  for (int v = 0; v < view.height; ++v)
    for (int u = 0; u < view.width; ++u, ++p) {
      const rgbd_sim::Rgb c = rgbd_sim::colorAt(view, u, v);
      // The || chain yields 0 or 1, so a pixel wrong in both red and blue still adds one.
      bad += p->nRed != c.r || p->nGreen != c.g || p->nBlue != c.b;
    }
  return bad;
}

inline int irMismatches(const xn::IRMetaData& md, const rgbd_sim::View& view) {
  int bad = 0;
  for (int v = 0; v < view.height; ++v)
    for (int u = 0; u < view.width; ++u) bad += md(u, v) != rgbd_sim::irAt(view, u, v);
  return bad;
}

}  // namespace rgbd_sim_test
