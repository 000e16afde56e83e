// SPDX-License-Identifier: BSD-3-Clause
// rgbdSensorInfo: what an open sensor is: device identity, each stream's mode, the modes it
// offers and its pinhole intrinsics, the depth range, registration, and for a recording its
// frame counts.
//   info = rgbdSensorInfo(handle)
#include <cmath>
#include <new>

#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdSensorInfo";

mxArray* checked(mxArray* a) {
  if (a == nullptr) throw std::bad_alloc();
  return a;
}
mxArray* number(double value) { return checked(mxCreateDoubleScalar(value)); }
mxArray* flag(bool value) { return checked(mxCreateLogicalScalar(value)); }
mxArray* text(const char* value) { return checked(mxCreateString(value)); }
mxArray* empty() { return checked(mxCreateDoubleMatrix(0, 0, mxREAL)); }

template <std::size_t N>
mxArray* new_struct(const char* const (&fields)[N]) {
  return checked(mxCreateStructMatrix(1, 1, N, const_cast<const char**>(fields)));
}

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

mxArray* intrinsics(const Intrinsics& k) {
  if (!k.known) return empty();
  static const char* const fields[] = {"fx", "fy", "cx", "cy", "hfov", "vfov"};
  mxArray* s = new_struct(fields);
  mxSetField(s, 0, "fx", number(k.fx));
  mxSetField(s, 0, "fy", number(k.fy));
  mxSetField(s, 0, "cx", number(k.cx));
  mxSetField(s, 0, "cy", number(k.cy));
  mxSetField(s, 0, "hfov", number(k.hfov * kDegrees));
  mxSetField(s, 0, "vfov", number(k.vfov * kDegrees));
  return s;
}

// The modes as an N-by-3 array of width, height, fps.
mxArray* modes(const StreamInfo& stream) {
  mxArray* a = checked(mxCreateDoubleMatrix(stream.mode_count, 3, mxREAL));
  double* p = mxGetPr(a);
  for (int i = 0; i < stream.mode_count; ++i) {
    p[i] = stream.modes[i].width;
    p[i + stream.mode_count] = stream.modes[i].height;
    p[i + 2 * stream.mode_count] = stream.modes[i].fps;
  }
  return a;
}

mxArray* stream(const StreamInfo& s, const SensorInfo* depth_extras) {
  if (!s.present) return empty();
  static const char* const fields[] = {"width", "height", "fps", "modes", "pixel_format", "intrinsics"};
  static const char* const depth_fields[] = {"width",      "height",    "fps",
                                             "modes",      "pixel_format", "intrinsics",
                                             "max_depth",  "zero_plane_distance", "zero_plane_pixel_size"};
  mxArray* out = depth_extras != nullptr ? new_struct(depth_fields) : new_struct(fields);
  mxSetField(out, 0, "width", number(s.mode.width));
  mxSetField(out, 0, "height", number(s.mode.height));
  mxSetField(out, 0, "fps", number(s.mode.fps));
  mxSetField(out, 0, "modes", modes(s));
  mxSetField(out, 0, "pixel_format", text(s.pixel_format));
  mxSetField(out, 0, "intrinsics", intrinsics(s.intrinsics));
  if (depth_extras != nullptr) {
    const SensorInfo& d = *depth_extras;
    mxSetField(out, 0, "max_depth", number(d.max_depth));
    mxSetField(out, 0, "zero_plane_distance", d.has_zero_plane ? number(d.zero_plane_distance) : empty());
    mxSetField(out, 0, "zero_plane_pixel_size", d.has_zero_plane ? number(d.zero_plane_pixel_size) : empty());
  }
  return out;
}

mxArray* device(const SensorInfo& info, std::int32_t index) {
  static const char* const fields[] = {"name", "vendor", "serial", "module", "index"};
  mxArray* s = new_struct(fields);
  mxSetField(s, 0, "name", text(info.name));
  mxSetField(s, 0, "vendor", text(info.vendor));
  mxSetField(s, 0, "serial", text(info.serial));
  mxSetField(s, 0, "module", text(info.module));
  mxSetField(s, 0, "index", number(index));
  return s;
}

// What a recording holds: frames per stream ([] for a stream it lacks) and whether it repeats.
mxArray* recording(const SensorInfo& info) {
  if (!info.from_recording) return empty();
  static const char* const fields[] = {"repeat", "frames"};
  static const char* const streams[] = {"depth", "image", "ir"};
  mxArray* s = new_struct(fields);
  mxArray* frames = new_struct(streams);
  mxSetField(s, 0, "repeat", flag(info.repeat));
  mxSetField(s, 0, "frames", frames);
  const StreamInfo* each[] = {&info.depth, &info.image, &info.ir};
  for (int i = 0; i < 3; ++i) {
    mxSetField(frames, 0, streams[i], each[i]->present && each[i]->frames >= 0 ? number(each[i]->frames) : empty());
  }
  return s;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 1);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    if (!handle.context_initialised) {
      throw Error("rgbd:openFailed", "the open of this handle did not succeed, so there is no sensor to describe; "
                                     "close it with rgbdClose and open the sensor again.");
    }
    const SensorInfo info = runtime::sensor_info(handle.objects, handle.nodes);
    if (!info.ok) throw Error(info.error_id, info.message);

    static const char* const fields[] = {"device", "depth", "image", "ir", "registration", "recording"};
    mxArray* out = new_struct(fields);
    plhs[0] = out;  // freed by the host if a later allocation fails
    mxSetField(out, 0, "device", device(info, handle.sensor_index));
    mxSetField(out, 0, "depth", stream(info.depth, &info));
    mxSetField(out, 0, "image", stream(info.image, nullptr));
    mxSetField(out, 0, "ir", stream(info.ir, nullptr));
    mxSetField(out, 0, "registration", flag(info.registration));
    mxSetField(out, 0, "recording", recording(info));
  });
}
