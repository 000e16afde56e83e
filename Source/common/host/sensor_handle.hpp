// SPDX-License-Identifier: BSD-3-Clause
// The sensor handle: the 1-by-1 host struct that carries an open sensor from call to call.
//
// Ten fields hold object addresses as 1-by-8 uint8 arrays (the address's bytes in machine order),
// seven hold 0-or-1 flags and two hold whole numbers, all as double scalars.
#pragma once

#include <cstdint>

#include "host/host.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {

constexpr int kHandleFieldCount = 19;
constexpr int kAddressBytes = sizeof(void*);
extern const char* const kHandleFields[kHandleFieldCount];

// The handle struct with the 19 fields in order: the objects' addresses, the flags and counts.
host::Value make_handle(const SensorObjects& objects, bool context_initialised, const NodeFlags& nodes,
                        std::int32_t sensor_index, std::int32_t num_sensors);

// Everything a handle says, decoded.
struct DecodedHandle {
  SensorObjects objects;
  bool context_initialised = false;
  NodeFlags nodes;  // has_*_node; user is has_user_node
  std::int32_t sensor_index = 0;
  std::int32_t num_sensors = 0;
};

// Decodes a handle after checking its shape: a 1-by-1 struct with the 19 fields, 8-byte uint8
// address fields and real scalar numbers. Throws rgbd:invalidHandle otherwise.
DecodedHandle decode_handle(const host::Arg& handle);

// decode_handle, and the addresses must name a live sensor: throws rgbd:closedHandle otherwise.
DecodedHandle decode_live_handle(const host::Arg& handle);

// The node of a generator object, or none when it holds no node.
inline XnNodeHandle node_of(const xn::ProductionNode* generator) {
  return generator != nullptr ? generator->GetHandle() : nullptr;
}

}  // namespace rgbd
