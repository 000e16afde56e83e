// SPDX-License-Identifier: BSD-3-Clause
// Anchors of the whole-call frame benchmark (bench_frames.m), measured in the same Octave session
// and the same rounds as the plug-ins. Built on the host layer like the plug-ins, twice: as
// rgbd_bench_frames.mex (Octave's MEX interface) and as rgbd_bench_frames_oct.oct (native), so
// that the floors below are the floors of each back end:
//   [a, b] = rgbd_bench_frames('floor', class_a, dims_a, class_b, dims_b)
//       returns uninitialised arrays of those classes and sizes, made as the plug-ins make their
//       outputs, and does nothing else (b is optional): the host's cost of returning them;
//   rgbd_bench_frames('nothing', h)   returns at once: the host's cost of calling a function;
//   seconds = rgbd_bench_frames('memcpy_warm', bytes, n)
//   seconds = rgbd_bench_frames('memcpy_cold', bytes, n)
//       n memcpy of that many bytes, between the same two buffers (warm) or between buffers taken
//       in turn from a pool several times the last-level cache (cold);
//   seconds = rgbd_bench_frames('wait_all', h, n)
//       n bare xnWaitAndUpdateAll on the sensor's context;
//   seconds = rgbd_bench_frames('cxx_colour', h, n, convert)
//   seconds = rgbd_bench_frames('cxx_infrared', h, n)
//       n rounds of what a plain C++ program on OpenNI does for the loops of bench_frames on the
//       same nodes, with none of the toolbox's code: xnWaitAndUpdateAll, the metadata of the
//       latched maps, a memcpy of each map into a buffer it keeps, and (convert true) the depth
//       map's conversion by xnConvertProjectiveToRealWorld (projective points filled from the
//       map, both point arrays kept);
//   faults = rgbd_bench_frames('minor_faults')   the process's minor page faults so far;
//   text = rgbd_bench_frames('allocator')   what the runtime library did to the C library allocator.
#include <XnCppWrapper.h>
#include <sys/mman.h>

#include "cache_size.hpp"
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_allocator.hpp"
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

using clock_type = std::chrono::steady_clock;
double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::size_t count_of(const host::Arg& a) {
  if (!a.is_real_scalar() || a.scalar() < 0) throw Error("rgbd:invalidArgument", "expected a count.");
  return static_cast<std::size_t>(a.scalar());
}

host::Value uninitialised(const host::Arg& class_name, const host::Arg& dims_array) {
  if (dims_array.type() != host::Type::kDouble) throw Error("rgbd:invalidArgument", "the sizes must be a double vector.");
  const double* given = static_cast<const double*>(dims_array.data());
  std::vector<std::size_t> dims(given, given + dims_array.numel());
  const std::string name = require_text(class_name, "the class");
  if (name == "uint8") return host::numeric<std::uint8_t>(dims, true).value;
  if (name == "uint16") return host::numeric<std::uint16_t>(dims, true).value;
  if (name == "single") return host::numeric<float>(dims, true).value;
  throw Error("rgbd:invalidArgument", "the class must be uint8, uint16 or single.");
}

// Pages mapped once straight from the system and kept, so that the anchors leave the C library's
// heap as the plug-ins find it.
struct Pool {
  std::uint8_t* base = nullptr;
  std::size_t bytes = 0;
  Pool() {
    bytes = std::max<std::size_t>(std::size_t(96) << 20, 4 * last_level_cache_bytes());
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw Error("rgbd:outOfMemory", "cannot map the benchmark's buffers.");
    base = static_cast<std::uint8_t*>(memory);
    std::memset(base, 1, bytes);
  }
};
Pool& pool() {
  static Pool p;
  return p;
}

double memcpy_seconds(std::size_t bytes, std::size_t n, bool cold) {
  const std::size_t span = (bytes + 4095) / 4096 * 4096;
  if (2 * span > pool().bytes) throw Error("rgbd:invalidArgument", "too many bytes for the pool.");
  const std::size_t pairs = cold ? pool().bytes / (2 * span) : 1;
  // The pairs are taken in turn across calls too, so that a call of one copy is as cold as the
  // copies of a batch.
  static std::size_t next = 0;
  next %= pairs;
  const auto start = clock_type::now();
  for (std::size_t k = 0; k < n; ++k) {
    std::uint8_t* src = pool().base + next * 2 * span;
    std::memcpy(src + span + 16, src, bytes);
    if (++next == pairs) next = 0;
  }
  return seconds_since(start);
}

XnContext* context_of(const DecodedHandle& handle) {
  XnContext* context = handle.objects.context != nullptr ? handle.objects.context->GetUnderlyingObject() : nullptr;
  if (!handle.context_initialised || context == nullptr) throw Error("rgbd:invalidArgument", "the sensor has no context.");
  return context;
}

XnNodeHandle required_node(const xn::ProductionNode* node, bool flag, const char* what) {
  const XnNodeHandle n = node_of(node);
  if (!flag || n == nullptr) throw Error("rgbd:invalidArgument", std::string("the sensor has no ") + what + " node.");
  return n;
}

// What a C++ program keeps between frames: copies of the maps and the conversion's point arrays.
struct KeptArrays {
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint16_t> first, depth;
  std::vector<XnPoint3D> projective, real_world;
};
KeptArrays& kept() {
  static KeptArrays k;
  return k;
}

template <class T>
T* sized(std::vector<T>& v, std::size_t n) {
  if (v.size() != n) v.assign(n, T{});
  return v.data();
}

double cxx_colour_seconds(const DecodedHandle& handle, std::size_t n, bool convert) {
  XnContext* context = context_of(handle);
  const SensorObjects& o = handle.objects;
  const XnNodeHandle image = required_node(o.image, handle.nodes.image, "image");
  const XnNodeHandle depth = required_node(o.depth, handle.nodes.depth, "depth");
  KeptArrays& k = kept();
  const auto start = clock_type::now();
  for (std::size_t i = 0; i < n; ++i) {
    xnWaitAndUpdateAll(context);
    xnGetImageMetaData(image, o.image_md->GetUnderlying());
    xnGetDepthMetaData(depth, o.depth_md->GetUnderlying());
    const std::size_t w = o.image_md->XRes(), h = o.image_md->YRes();
    const std::size_t dw = o.depth_md->XRes(), dh = o.depth_md->YRes();
    std::memcpy(sized(k.rgb, 3 * w * h), o.image_md->Data(), 3 * w * h);
    std::uint16_t* d = sized(k.depth, dw * dh);
    std::memcpy(d, o.depth_md->Data(), dw * dh * sizeof(std::uint16_t));
    if (convert) {
      XnPoint3D* projective = sized(k.projective, dw * dh);
      for (std::size_t y = 0, p = 0; y < dh; ++y) {
        for (std::size_t x = 0; x < dw; ++x, ++p) projective[p] = XnPoint3D{float(x), float(y), float(d[p])};
      }
      xnConvertProjectiveToRealWorld(depth, XnUInt32(dw * dh), projective, sized(k.real_world, dw * dh));
    }
  }
  return seconds_since(start);
}

double cxx_infrared_seconds(const DecodedHandle& handle, std::size_t n) {
  XnContext* context = context_of(handle);
  const SensorObjects& o = handle.objects;
  const XnNodeHandle ir = required_node(o.ir, handle.nodes.ir, "IR");
  const XnNodeHandle depth = required_node(o.depth, handle.nodes.depth, "depth");
  KeptArrays& k = kept();
  const auto start = clock_type::now();
  for (std::size_t i = 0; i < n; ++i) {
    xnWaitAndUpdateAll(context);
    xnGetIRMetaData(ir, o.ir_md->GetUnderlying());
    xnGetDepthMetaData(depth, o.depth_md->GetUnderlying());
    const std::size_t w = o.ir_md->XRes(), h = o.ir_md->YRes();
    const std::size_t dw = o.depth_md->XRes(), dh = o.depth_md->YRes();
    std::memcpy(sized(k.first, w * h), o.ir_md->Data(), w * h * sizeof(std::uint16_t));
    std::memcpy(sized(k.depth, dw * dh), o.depth_md->Data(), dw * dh * sizeof(std::uint16_t));
  }
  return seconds_since(start);
}

double wait_all_seconds(const DecodedHandle& handle, std::size_t n) {
  XnContext* context = context_of(handle);
  const auto start = clock_type::now();
  for (std::size_t i = 0; i < n; ++i) xnWaitAndUpdateAll(context);
  return seconds_since(start);
}

}  // namespace

// The function's name: rgbd_bench_frames, or the name the build gives the native one (expanded
// before RGBD_PLUGIN pastes it into names of its own).
#ifndef RGBD_BENCH_FRAMES_NAME
#define RGBD_BENCH_FRAMES_NAME rgbd_bench_frames
#endif
#define RGBD_BENCH_PLUGIN(name) RGBD_PLUGIN(name)

RGBD_BENCH_PLUGIN(RGBD_BENCH_FRAMES_NAME) {
  call.require_args(1, 5);
  const std::string mode = require_text(call.arg(0), "the mode");
  const int nrhs = call.nargin();
  if (mode == "nothing") {
    return;
  } else if (mode == "minor_faults") {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    call.set_output(0, host::scalar(static_cast<double>(usage.ru_minflt)));
  } else if (mode == "allocator") {
    const char* text = "unknown";
    switch (allocator_choice()) {
      case AllocatorChoice::kNotLoaded: text = "left alone (the runtime library does not set it)"; break;
      case AllocatorChoice::kTuned: text = "mmap and trim thresholds at 32 MiB"; break;
      case AllocatorChoice::kRefused: text = "left alone (the C library refused the thresholds)"; break;
      case AllocatorChoice::kKeptByRequest: text = "left alone (RGBD_KEEP_ALLOCATOR)"; break;
      case AllocatorChoice::kKeptUserSettings: text = "left alone (the user's own thresholds)"; break;
      case AllocatorChoice::kKeptNotOctave: text = "left alone (not Octave)"; break;
      case AllocatorChoice::kKeptNotGlibc: text = "left alone (not glibc)"; break;
    }
    call.set_output(0, host::text(text));
  } else if (mode == "floor" && (nrhs == 3 || nrhs == 5)) {
    call.set_output(0, uninitialised(call.arg(1), call.arg(2)));
    if (nrhs == 5 && call.nargout() >= 2) call.set_output(1, uninitialised(call.arg(3), call.arg(4)));
  } else if ((mode == "memcpy_warm" || mode == "memcpy_cold") && nrhs == 3) {
    call.set_output(0, host::scalar(memcpy_seconds(count_of(call.arg(1)), count_of(call.arg(2)), mode == "memcpy_cold")));
  } else if (mode == "wait_all" && nrhs == 3) {
    call.set_output(0, host::scalar(wait_all_seconds(decode_live_handle(call.arg(1)), count_of(call.arg(2)))));
  } else if (mode == "cxx_colour" && nrhs == 4) {
    call.set_output(0, host::scalar(cxx_colour_seconds(decode_live_handle(call.arg(1)), count_of(call.arg(2)),
                                                       call.arg(3).scalar() != 0)));
  } else if (mode == "cxx_infrared" && nrhs == 3) {
    call.set_output(0, host::scalar(cxx_infrared_seconds(decode_live_handle(call.arg(1)), count_of(call.arg(2)))));
  } else {
    throw Error("rgbd:invalidArgument", "unknown mode or wrong number of arguments.");
  }
}
