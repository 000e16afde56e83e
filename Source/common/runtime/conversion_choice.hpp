// SPDX-License-Identifier: BSD-3-Clause
// Which conversion the plug-ins use for an open's depth node: the toolbox's own kernels, when a
// probe of the node found them identical to OpenNI's calls, or OpenNI's calls.
#pragma once

#include "kernels/depth_projection.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {

// What the last probe of an open's depth node found, for the projection it was made with.
struct ConversionChoice {
  bool probed = false;
  bool own = false;  // the own kernels gave every bit OpenNI's calls gave
  DepthProjection projection;
};

namespace runtime {

// True when the own kernels convert for the open's depth node as it is now, with projection set to
// the node's projection; false when OpenNI's calls must (no such node, no projection, or a probe
// that found a difference). The node is probed at its first question and again whenever its
// resolution or field of view has changed since. Call with the open's context lock held.
RGBD_RUNTIME_API bool own_conversion(const SensorObjects& objects, DepthProjection* projection);

}  // namespace runtime
}  // namespace rgbd
