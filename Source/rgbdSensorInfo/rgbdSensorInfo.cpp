// SPDX-License-Identifier: BSD-3-Clause
// rgbdSensorInfo: what an open sensor is: device identity, each stream's mode, the modes it
// offers and its pinhole intrinsics, the depth range, registration, and for a recording its
// frame counts.
//   info = rgbdSensorInfo(handle)
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// fx, fy, cx, cy in pixels and the field of view in degrees, or [] when unknown.
host::Value intrinsics(const Intrinsics& k) {
  if (!k.known) return host::empty();
  host::Struct s({"fx", "fy", "cx", "cy", "hfov", "vfov"});
  s.set("fx", host::scalar(k.fx));
  s.set("fy", host::scalar(k.fy));
  s.set("cx", host::scalar(k.cx));
  s.set("cy", host::scalar(k.cy));
  s.set("hfov", host::scalar(k.hfov * kDegrees));
  s.set("vfov", host::scalar(k.vfov * kDegrees));
  return s.release();
}

// The modes as an N-by-3 array of width, height, fps.
host::Value modes(const StreamInfo& stream) {
  const std::size_t n = static_cast<std::size_t>(stream.mode_count);
  host::Numeric<double> a = host::numeric<double>({n, 3}, true);
  for (std::size_t i = 0; i < n; ++i) {
    a.data[i] = stream.modes[i].width;
    a.data[i + n] = stream.modes[i].height;
    a.data[i + 2 * n] = stream.modes[i].fps;
  }
  return a.value;
}

// One stream, or [] when the open lacks it; depth_extras adds the depth range and zero plane.
host::Value stream(const StreamInfo& s, const SensorInfo* depth_extras) {
  if (!s.present) return host::empty();
  // Every stream's fields, then the depth stream's own.
  static const char* const kFields[] = {"width",      "height",    "fps", "modes", "pixel_format", "intrinsics",
                                        "max_depth",  "zero_plane_distance", "zero_plane_pixel_size"};
  host::Struct out(kFields, depth_extras != nullptr ? 9 : 6);
  out.set("width", host::scalar(s.mode.width));
  out.set("height", host::scalar(s.mode.height));
  out.set("fps", host::scalar(s.mode.fps));
  out.set("modes", modes(s));
  out.set("pixel_format", host::text(s.pixel_format));
  out.set("intrinsics", intrinsics(s.intrinsics));
  if (depth_extras != nullptr) {
    const SensorInfo& d = *depth_extras;
    out.set("max_depth", host::scalar(d.max_depth));
    if (d.has_zero_plane) {
      out.set("zero_plane_distance", host::scalar(d.zero_plane_distance));
      out.set("zero_plane_pixel_size", host::scalar(d.zero_plane_pixel_size));
    }
  }
  return out.release();
}

host::Value device(const SensorInfo& info, std::int32_t index) {
  host::Struct s({"name", "vendor", "serial", "module", "index"});
  s.set("name", host::text(info.name));
  s.set("vendor", host::text(info.vendor));
  s.set("serial", host::text(info.serial));
  s.set("module", host::text(info.module));
  s.set("index", host::scalar(index));
  return s.release();
}

// What a recording holds: frames per stream ([] for a stream it lacks), whether it repeats and
// when it was recorded ('' where the file does not say).
host::Value recording(const SensorInfo& info) {
  if (!info.from_recording) return host::empty();
  host::Struct frames({"depth", "image", "ir"});
  const char* const names[] = {"depth", "image", "ir"};
  const StreamInfo* each[] = {&info.depth, &info.image, &info.ir};
  for (int i = 0; i < 3; ++i) {
    if (each[i]->present && each[i]->frames >= 0) frames.set(names[i], host::scalar(each[i]->frames));
  }
  host::Struct s({"repeat", "frames", "duration", "recorded_at"});
  s.set("repeat", host::logical(info.repeat));
  s.set("frames", frames.release());
  if (info.duration >= 0) s.set("duration", host::scalar(info.duration));
  s.set("recorded_at", host::text(info.recorded_at));
  return s.release();
}

}  // namespace

RGBD_PLUGIN(rgbdSensorInfo) {
  call.require_args(1, 1);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  if (!handle.context_initialised) {
    throw Error("rgbd:openFailed", "the open of this handle did not succeed, so there is no sensor to describe; "
                                   "close it with rgbdClose and open the sensor again.");
  }
  const SensorInfo info = runtime::sensor_info(handle.objects, handle.nodes);
  if (!info.ok) throw Error(info.error_id, info.message);

  host::Struct out({"device", "depth", "image", "ir", "registration", "recording"});
  out.set("device", device(info, handle.sensor_index));
  out.set("depth", stream(info.depth, &info));
  out.set("image", stream(info.image, nullptr));
  out.set("ir", stream(info.ir, nullptr));
  out.set("registration", host::logical(info.registration));
  out.set("recording", recording(info));
  call.set_output(0, out.release());
}
