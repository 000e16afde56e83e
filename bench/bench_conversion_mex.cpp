// SPDX-License-Identifier: BSD-3-Clause
// Baselines for the whole-call benchmark of the conversion plug-ins (bench_conversion.m), measured in
// the same Octave session as the plug-ins themselves:
//   rgbd_bench_conversion('floor', class_name, dims)   returns a zero-filled array of that class and
//       size and does nothing else: the host's cost of returning such an output from a MEX file;
//   seconds = rgbd_bench_conversion('openni_xyz', h, depth, reps)
//   seconds = rgbd_bench_conversion('openni_uvz', h, xyz, reps)   the fastest of reps bare OpenNI
//       conversions of the map's points over arrays made ready beforehand;
//   xyz = rgbd_bench_conversion('per_call_xyz', h, depth)
//   uvz = rgbd_bench_conversion('per_call_uvz', h, xyz)   the conversion with working arrays allocated
//       for the call at the map's size, all points in one OpenNI call;
//   faults = rgbd_bench_conversion('minor_faults')   the process's minor page faults so far.
#include <XnCppWrapper.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "per_call_conversion.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

XnNodeHandle depth_node_of(const host::Arg& handle) {
  const DecodedHandle decoded = decode_live_handle(handle);
  const XnNodeHandle node = node_of(decoded.objects.depth);
  if (node == nullptr) throw Error("rgbd:invalidArgument", "the handle has no depth node.");
  return node;
}

// The maps are read in place: a depth map must be uint16 and a point map single, of any size.
const std::uint16_t* depth_data(const host::Arg& depth) {
  if (depth.type() != host::Type::kUint16 || depth.empty()) {
    throw Error("rgbd:invalidArgument", "the depth map must be a non-empty uint16 array.");
  }
  return static_cast<const std::uint16_t*>(depth.data());
}
const float* planes_data(const host::Arg& xyz) {
  if (xyz.type() != host::Type::kSingle || xyz.numel() < 3) {
    throw Error("rgbd:invalidArgument", "the points must be a single array of three planes.");
  }
  return static_cast<const float*>(xyz.data());
}

std::size_t points_of_depth(const host::Arg& depth) { return depth.numel(); }
std::size_t points_of_planes(const host::Arg& xyz) { return xyz.numel() / 3; }

int reps_of(const host::Arg& reps) { return truncate_to_int32(require_real_scalar(reps, "the repetitions")); }

template <class Convert>
double fastest_seconds(int reps, Convert&& convert) {
  double best = std::numeric_limits<double>::infinity();
  for (int k = 0; k < reps; ++k) {
    const auto start = std::chrono::steady_clock::now();
    convert();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

// The bare conversions' arrays, mapped once straight from the system and kept, so that timing them
// leaves the C library's heap as it was: memory taken from and given back to the heap would change
// what the calls measured in the same rounds get from the allocator.
constexpr std::size_t kBarePoints = 1280 * 1024;
XnPoint3D* bare_input = nullptr;
XnPoint3D* bare_output = nullptr;
void size_bare_arrays(std::size_t n) {
  if (n > kBarePoints) throw Error("rgbd:invalidArgument", "the map is larger than 1280x1024.");
  if (bare_input != nullptr) return;
  void* memory = mmap(nullptr, 2 * kBarePoints * sizeof(XnPoint3D), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  bare_input = static_cast<XnPoint3D*>(memory);
  bare_output = bare_input + kBarePoints;
}

// Three planes of the map's rows and columns (a point map's columns hold its three planes), zero-filled
// as the per-call conversion leaves them when OpenNI refuses it.
template <class T>
host::Numeric<T> planes_like(const host::Arg& map, bool map_is_planes) {
  return host::numeric<T>({map.rows(), map.columns() / (map_is_planes ? 3 : 1), 3}, false);
}

host::Value zero_filled(const host::Arg& class_name, const host::Arg& dims_array) {
  if (dims_array.type() != host::Type::kDouble) throw Error("rgbd:invalidArgument", "the sizes must be a double vector.");
  const double* given = static_cast<const double*>(dims_array.data());
  const std::vector<std::size_t> dims(given, given + dims_array.numel());
  std::string name;
  read_text(class_name, name);
  if (name == "single") return host::numeric<float>(dims, false).value;
  return host::numeric<std::uint16_t>(dims, false).value;
}

}  // namespace

RGBD_PLUGIN(rgbd_bench_conversion) {
  call.require_args(1, 4);
  const std::string mode = require_text(call.arg(0), "the mode");
  const int nargin = call.nargin();
  if (mode == "minor_faults") {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    call.set_output(0, host::scalar(static_cast<double>(usage.ru_minflt)));
  } else if (mode == "floor" && nargin == 3) {
    call.set_output(0, zero_filled(call.arg(1), call.arg(2)));
  } else if (mode == "openni_xyz" && nargin == 4) {
    const XnNodeHandle node = depth_node_of(call.arg(1));
    const host::Arg depth = call.arg(2);
    const std::uint16_t* data = depth_data(depth);
    const std::size_t n = points_of_depth(depth);
    size_bare_arrays(n);
    fill_projective_from_depth(data, depth.rows(), n / depth.rows(), bare_input);
    call.set_output(0, host::scalar(fastest_seconds(reps_of(call.arg(3)), [&] {
                      xnConvertProjectiveToRealWorld(node, static_cast<XnUInt32>(n), bare_input, bare_output);
                    })));
  } else if (mode == "openni_uvz" && nargin == 4) {
    const XnNodeHandle node = depth_node_of(call.arg(1));
    const host::Arg xyz = call.arg(2);
    const float* data = planes_data(xyz);
    const std::size_t n = points_of_planes(xyz);
    size_bare_arrays(n);
    fill_points_from_planes(data, n, bare_input);
    call.set_output(0, host::scalar(fastest_seconds(reps_of(call.arg(3)), [&] {
                      xnConvertRealWorldToProjective(node, static_cast<XnUInt32>(n), bare_input, bare_output);
                    })));
  } else if (mode == "per_call_xyz" && nargin == 3) {
    const XnNodeHandle node = depth_node_of(call.arg(1));
    const host::Arg depth = call.arg(2);
    const std::uint16_t* data = depth_data(depth);
    host::Numeric<float> xyz = planes_like<float>(depth, false);
    per_call::depth_to_real_world(node, data, depth.rows(), points_of_depth(depth), xyz.data);
    call.set_output(0, xyz.value);
  } else if (mode == "per_call_uvz" && nargin == 3) {
    const XnNodeHandle node = depth_node_of(call.arg(1));
    const host::Arg xyz = call.arg(2);
    const float* data = planes_data(xyz);
    host::Numeric<std::uint16_t> uvz = planes_like<std::uint16_t>(xyz, true);
    per_call::real_world_to_projective(node, data, points_of_planes(xyz), uvz.data);
    call.set_output(0, uvz.value);
  } else {
    throw Error("rgbd:invalidArgument", "unknown mode or wrong number of arguments.");
  }
}
