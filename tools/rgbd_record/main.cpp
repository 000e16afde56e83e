// SPDX-License-Identifier: BSD-3-Clause
// rgbd_record: records frames of an attached OpenNI sensor to an .oni file.
//
// The sensor is opened and recorded through the toolbox's runtime library, as rgbdOpen and
// rgbdRecord do: the same lossless codecs (colour uncompressed, depth and IR 16z), the same lock on
// the file, and the same handling of a write that fails (a full disk, a file-size limit, a file
// deleted or replaced under the recording): the recording stops at its last complete frames, the
// file is completed so that it plays every frame it holds, and the reason is reported.
#include "options.hpp"
#include "playback_xml.hpp"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "runtime/sensor_runtime.hpp"

namespace {

using rgbd::NodeFlags;
using rgbd::SensorObjects;

const NodeFlags kEverything{true, true, true, true, true, true};

// The streams to ask the first sensor for: those asked on the command line that it offers.
rgbd::SensorConfig streams_to_open(const rgbd_record::Options& options, bool& ok) {
  const rgbd::SensorList sensors = rgbd::runtime::list_sensors();
  rgbd::SensorConfig config;
  ok = sensors.ok && sensors.count > 0 && sensors.sensors[0].depth;
  if (!ok) {
    std::fprintf(stderr, "rgbd_record: %s\n",
                 !sensors.ok ? sensors.message : sensors.count == 0 ? "no sensor is attached" : "the sensor has no depth stream");
    return config;
  }
  for (rgbd::NodeRequest* request : {&config.depth, &config.image, &config.ir}) {
    request->settings.width = static_cast<std::int32_t>(options.width);
    request->settings.height = static_cast<std::int32_t>(options.height);
    // The sensor's own orientation, as it delivers its frames.
    request->settings.mirror = false;
  }
  config.depth.requested = true;
  config.image.requested = options.image && sensors.sensors[0].image;
  config.ir.requested = options.ir && sensors.sensors[0].ir;
  if (options.image && !config.image.requested) std::fprintf(stderr, "rgbd_record: no colour node, recording without colour\n");
  if (options.ir && !config.ir.requested) std::fprintf(stderr, "rgbd_record: no IR node, recording without IR\n");
  return config;
}

// Opens the first sensor with the streams of config; many real devices cannot stream IR and
// colour at once, and then IR is left out. Null objects when the sensor cannot be opened.
SensorObjects open_sensor(rgbd::SensorConfig config, NodeFlags& flags) {
  for (;;) {
    const SensorObjects objects = rgbd::runtime::allocate_open(true);
    if (objects.context == nullptr) {
      std::fprintf(stderr, "rgbd_record: out of memory\n");
      return {};
    }
    const rgbd::OpenOutcome outcome = rgbd::runtime::open_from_config(objects, config, 0);
    if (!outcome.refused && outcome.status == XN_STATUS_OK) {
      flags = outcome.flags;
      return objects;
    }
    rgbd::runtime::close(objects, kEverything, true);
    // Depth and colour started, and then IR could not.
    if (outcome.refused && config.ir.requested && outcome.flags.depth && outcome.flags.image && !outcome.flags.ir) {
      std::fprintf(stderr, "rgbd_record: IR cannot stream together with colour here (%s), recording without IR\n",
                   outcome.message);
      config.ir.requested = false;
      continue;
    }
    std::fprintf(stderr, "rgbd_record: cannot open the sensor: %s\n", outcome.message);
    return {};
  }
}

void say_kept_modes(const SensorObjects& objects, const NodeFlags& flags, const rgbd_record::Options& options) {
  const rgbd::SensorInfo info = rgbd::runtime::sensor_info(objects, flags);
  const struct {
    const rgbd::StreamInfo& stream;
    const char* name;
  } streams[] = {{info.depth, "depth"}, {info.image, "colour"}, {info.ir, "IR"}};
  for (const auto& s : streams) {
    if (s.stream.present && (s.stream.mode.width != std::int32_t(options.width) || s.stream.mode.height != std::int32_t(options.height))) {
      std::fprintf(stderr, "rgbd_record: the %s node has no %ux%u mode at 30 fps, keeping its own (%dx%d)\n", s.name,
                   options.width, options.height, s.stream.mode.width, s.stream.mode.height);
    }
  }
}

// Registered: depth drawn as the colour camera sees it, pixel for pixel with the colour image.
struct ViewPointChange {
  const SensorObjects* objects;
  XnStatus status;
};

void register_depth_to_colour(void* data) {
  auto* change = static_cast<ViewPointChange*>(data);
  xn::DepthGenerator& depth = *change->objects->depth;
  change->status = XN_STATUS_NOT_IMPLEMENTED;
  if (depth.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT)) {
    change->status = depth.GetAlternativeViewPointCap().SetViewPoint(*change->objects->image);
  }
}

bool register_depth(const SensorObjects& objects, const NodeFlags& flags) {
  ViewPointChange change{&objects, XN_STATUS_ERROR};
  if (!flags.image || !rgbd::runtime::run_serialised(objects, register_depth_to_colour, &change) ||
      change.status != XN_STATUS_OK) {
    std::fprintf(stderr, "rgbd_record: depth cannot be registered to colour here\n");
    return false;
  }
  return true;
}

// The runtime's report of a stopped recording, without its note for a host session (this program
// ends with the recording).
std::string without_host_note(std::string message) {
  const std::string note = " The sensor keeps running.";
  if (message.size() >= note.size() && message.compare(message.size() - note.size(), note.size(), note) == 0) {
    message.resize(message.size() - note.size());
  }
  return message;
}

// Records frame sets until options.frames are recorded or the recording had to stop. The number
// recorded; failed tells whether something stopped the recording or the sensor (already said).
unsigned record_frames(const SensorObjects& objects, const NodeFlags& flags, unsigned frames, bool& failed) {
  rgbd::LatchRequest request;
  request.wait = rgbd::kWaitAll;  // one update per frame set: every stream's next frame
  request.context_initialised = true;
  request.nodes = flags;
  failed = false;
  unsigned recorded = 0;
  while (recorded < frames) {
    const rgbd::LatchOutcome latched = rgbd::runtime::latch(objects, request);
    if (!latched.call.ok) {
      std::fprintf(stderr, "rgbd_record: waiting for a frame failed: %s\n", latched.call.message);
      failed = true;
      return recorded;
    }
    // A failure that stopped the recording is known after the update that met it; the file has
    // been cut to its complete frames and completed by then.
    const rgbd::RecordingOutcome recording = rgbd::runtime::after_latch(objects);
    if (!recording.ok) {
      std::fprintf(stderr, "rgbd_record: %s\n", without_host_note(recording.message).c_str());
      failed = true;
      return recorded;
    }
    recorded += 1;
  }
  return recorded;
}

int record(const rgbd_record::Options& options) {
  // No earlier recording is replaced by mistake.
  struct stat existing;
  if (!options.overwrite && stat(options.out.c_str(), &existing) == 0) {
    std::fprintf(stderr, "rgbd_record: %s already exists; pass --overwrite to replace it\n", options.out.c_str());
    return 1;
  }
  bool ok = false;
  const rgbd::SensorConfig config = streams_to_open(options, ok);
  if (!ok) return 1;
  NodeFlags flags;
  const SensorObjects objects = open_sensor(config, flags);
  if (objects.context == nullptr) return 1;
  say_kept_modes(objects, flags, options);
  if (options.registered && !register_depth(objects, flags)) {
    rgbd::runtime::close(objects, flags, true);
    return 1;
  }

  const rgbd::RecordingOutcome started = rgbd::runtime::start_recording(objects, options.out.c_str(), options.overwrite);
  if (!started.ok) {
    std::fprintf(stderr, "rgbd_record: %s\n", started.message);
    rgbd::runtime::close(objects, flags, true);
    return 1;
  }
  struct stat recorded_file {};
  stat(options.out.c_str(), &recorded_file);
  bool failed = false;
  const unsigned recorded = record_frames(objects, flags, options.frames, failed);
  const rgbd::RecordingOutcome stopped = rgbd::runtime::stop_recording(objects);  // completes the file
  rgbd::runtime::close(objects, flags, true);
  if (!failed && stopped.warning_id[0] != '\0') {
    std::fprintf(stderr, "rgbd_record: %s\n", stopped.warning);
    return 1;
  }
  // After a failure the runtime has completed the file already, or removed it when it held no
  // frame; a file deleted or replaced under the recording gets no playback file.
  struct stat now;
  if (stat(options.out.c_str(), &now) != 0 || now.st_dev != recorded_file.st_dev || now.st_ino != recorded_file.st_ino) {
    return 1;
  }

  if (!rgbd_record::writePlaybackXml(options.xml, options.out, options.playback_speed, options.repeat)) {
    std::fprintf(stderr, "rgbd_record: cannot write %s\n", options.xml.c_str());
    return 1;
  }
  if (failed) {
    std::fprintf(stderr, "rgbd_record: the recording ended early; playback file %s\n", options.xml.c_str());
    return 1;
  }
  std::printf("recorded %u frames to %s, playback file %s; rgbdOpen('%s') plays it\n", recorded,
              options.out.c_str(), options.xml.c_str(), options.out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG, which the recording handles, instead of
  // killing the process before the file is completed.
  std::signal(SIGXFSZ, SIG_IGN);
  rgbd_record::Options options;
  if (!rgbd_record::parseOptions(argc, argv, options)) return 2;
  return record(options);
}
