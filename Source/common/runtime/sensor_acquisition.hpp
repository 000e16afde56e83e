// SPDX-License-Identifier: BSD-3-Clause
// Background acquisition of a set of sensors, inside the runtime library: what the registry needs
// from it. The entry points (start, stop, latch, the latched frames) are in sensor_runtime.hpp.
#pragma once

#include "runtime/sensor_registry.hpp"

namespace rgbd {
namespace acquisition {

// Stops the set's acquisition, if it has one: the thread is joined and the ring freed.
void stop_for(ContextSet* set);

// True when the set's acquisition reads a node of the open.
bool reads_from(const ContextSet* set, const OpenRecord* record);

// True while the set acquires in the background.
bool is_acquiring(const ContextSet* set);

}  // namespace acquisition
}  // namespace rgbd
