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

#include "mex_glue.hpp"
#include "per_call_conversion.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbd_bench_conversion";

XnNodeHandle depth_node_of(const mxArray* handle) {
  const DecodedHandle decoded = decode_live_handle(kFunction, handle);
  const XnNodeHandle node = node_of(decoded.objects.depth);
  if (node == nullptr) throw Error("rgbd:invalidArgument", "the handle has no depth node.");
  return node;
}

std::size_t rows_of(const mxArray* a) { return mxGetM(a); }
std::size_t points_of_depth(const mxArray* depth) { return mxGetM(depth) * mxGetN(depth); }
std::size_t points_of_planes(const mxArray* xyz) { return mxGetNumberOfElements(xyz) / 3; }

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

mxArray* planes_like(const mxArray* map, mxClassID type) {
  const mwSize dims[3] = {static_cast<mwSize>(mxGetM(map)), static_cast<mwSize>(mxGetN(map) / (type == mxSINGLE_CLASS ? 1 : 3)), 3};
  return mxCreateNumericArray(3, dims, type, mxREAL);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 4);
    (void)nlhs;
    char mode_text[32] = {0};
    if (!mxIsChar(prhs[0]) || mxGetString(prhs[0], mode_text, sizeof mode_text) != 0) {
      throw Error("rgbd:invalidArgument", "the first argument names the mode.");
    }
    const std::string mode = mode_text;
    if (mode == "minor_faults") {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      plhs[0] = mxCreateDoubleScalar(static_cast<double>(usage.ru_minflt));
    } else if (mode == "floor" && nrhs == 3) {
      char class_name[16] = {0};
      mxGetString(prhs[1], class_name, sizeof class_name);
      const mxClassID type = std::string(class_name) == "single" ? mxSINGLE_CLASS : mxUINT16_CLASS;
      std::vector<mwSize> dims(mxGetNumberOfElements(prhs[2]));
      for (std::size_t k = 0; k < dims.size(); ++k) dims[k] = static_cast<mwSize>(mxGetPr(prhs[2])[k]);
      plhs[0] = mxCreateNumericArray(dims.size(), dims.data(), type, mxREAL);
    } else if (mode == "openni_xyz" && nrhs == 4) {
      const XnNodeHandle node = depth_node_of(prhs[1]);
      const std::size_t n = points_of_depth(prhs[2]);
      size_bare_arrays(n);
      fill_projective_from_depth(static_cast<const std::uint16_t*>(mxGetData(prhs[2])), rows_of(prhs[2]), n / rows_of(prhs[2]),
                                 bare_input);
      plhs[0] = mxCreateDoubleScalar(fastest_seconds(static_cast<int>(mxGetScalar(prhs[3])), [&] {
        xnConvertProjectiveToRealWorld(node, static_cast<XnUInt32>(n), bare_input, bare_output);
      }));
    } else if (mode == "openni_uvz" && nrhs == 4) {
      const XnNodeHandle node = depth_node_of(prhs[1]);
      const std::size_t n = points_of_planes(prhs[2]);
      size_bare_arrays(n);
      fill_points_from_planes(static_cast<const float*>(mxGetData(prhs[2])), n, bare_input);
      plhs[0] = mxCreateDoubleScalar(fastest_seconds(static_cast<int>(mxGetScalar(prhs[3])), [&] {
        xnConvertRealWorldToProjective(node, static_cast<XnUInt32>(n), bare_input, bare_output);
      }));
    } else if (mode == "per_call_xyz" && nrhs == 3) {
      const XnNodeHandle node = depth_node_of(prhs[1]);
      plhs[0] = planes_like(prhs[2], mxSINGLE_CLASS);
      per_call::depth_to_real_world(node, static_cast<const std::uint16_t*>(mxGetData(prhs[2])), rows_of(prhs[2]),
                                    points_of_depth(prhs[2]), static_cast<float*>(mxGetData(plhs[0])));
    } else if (mode == "per_call_uvz" && nrhs == 3) {
      const XnNodeHandle node = depth_node_of(prhs[1]);
      plhs[0] = planes_like(prhs[2], mxUINT16_CLASS);
      per_call::real_world_to_projective(node, static_cast<const float*>(mxGetData(prhs[2])), points_of_planes(prhs[2]),
                                         static_cast<std::uint16_t*>(mxGetData(plhs[0])));
    } else {
      throw Error("rgbd:invalidArgument", "unknown mode or wrong number of arguments.");
    }
  });
}
