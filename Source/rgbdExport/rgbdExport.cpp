// SPDX-License-Identifier: BSD-3-Clause
// rgbdExport: writes a recording's or a sensor's frame sets as an image sequence: rgb/, depth/
// and ir/ PNG files with timestamp lists, associations.txt and camera_intrinsic.json.
//   report = rgbdExport(source, folder)
//   report = rgbdExport(source, folder, options)
// source: a recording (.oni), an OpenNI XML file, or a handle (a playback from its position, or a
// live sensor for the next `frames` sets).
#include <strings.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "host/host.hpp"
#include "host/option_struct.hpp"
#include "host/sensor_handle.hpp"
#include "sequence_writer.hpp"

using namespace rgbd;
using exporting::kDepth;
using exporting::kIr;
using exporting::kRgb;
using exporting::kStreamCount;

namespace {

constexpr const char* kFunction = "rgbdExport";
constexpr double kLiveDefaultSets = 30;
// An export prints its progress once it has run this long, then once a second.
constexpr double kQuietSeconds = 2.0;

// This table and the next are indexed by the same stream number as Options::streams, so their
// orders must change together.
const char* const kStreamNames[kStreamCount] = {"rgb", "depth", "ir"};
const StreamKind kStreamKinds[kStreamCount] = {kImageStream, kDepthStream, kIrStream};

// last stays 0 unless a [first last] pair was given, because a valid pair has last >= first >= 1.
// The export uses that to tell a range from a count.
struct Options {
  bool frames_given = false;
  double first = 0, last = 0;  // a playback's frames
  double count = kLiveDefaultSets;  // a live sensor's sets
  bool streams_given = false;
  bool streams[kStreamCount] = {false, false, false};
  double depth_scale = 1000;
  bool registered_given = false;
  bool registered = false;
  bool overwrite = false;
  bool progress = true;
};

// The isfinite test is needed because infinity equals its own floor and would pass as a whole
// number.
bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

// A stream's name as the layout's folder, with the names the other functions use.
int stream_of(const std::string& name) {
  // The comparison is case-sensitive, and -1 tells the caller that the name is unknown.
  if (name == "rgb" || name == "image" || name == "colour" || name == "color") return kRgb;
  if (name == "depth") return kDepth;
  if (name == "ir") return kIr;
  return -1;
}

void read_streams(const host::Arg& arg, Options& o) {
  const char* const bad =
      "streams must name the streams to export: 'rgb' (or 'image'), 'depth', 'ir', as text or a cell array of them.";
  // Naming a stream twice does no harm: {'rgb', 'image'} sets the same flag two times and exports
  // one stream.
  auto add = [&](const host::Arg& item) {
    std::string name;
    if (!read_text(item, name) || stream_of(name) < 0) throw Error("rgbd:invalidOptions", bad);
    o.streams[stream_of(name)] = true;
  };
  if (arg.type() == host::Type::kCell) {
    // An empty cell would otherwise select nothing and only fail later, with a message about the
    // source instead of the option.
    if (arg.empty()) throw Error("rgbd:invalidOptions", bad);
    for (std::size_t i = 0; i < arg.numel(); ++i) add(arg.cell(i));
  } else {
    add(arg);
  }
  o.streams_given = true;
}

// Fields that are absent keep the defaults of Options. The checks here need only the values
// themselves; whether they suit a recording or a live sensor is checked in the plugin body, once
// the source is open.
Options read_options(const host::Arg& options) {
  Options o;
  if (is_no_options(options)) return o;
  require_options(kFunction, options, {"frames", "streams", "depth_scale", "registered", "overwrite", "progress"});
  if (const host::Arg frames = options.field("frames")) {
    const bool numeric = frames.is_numeric() && !frames.is_complex() && !frames.is_sparse();
    // v is set only for real, full double data, so that the cast matches what is in memory. A pair
    // of another numeric type is therefore refused below.
    const double* v = numeric && frames.type() == host::Type::kDouble ? static_cast<const double*>(frames.data()) : nullptr;
    // [3 7] gives first 3 and last 7, while a plain 50 takes the next branch and gives count 50
    // with last still 0.
    if (v != nullptr && frames.numel() == 2 && whole(v[0]) && whole(v[1]) && v[0] >= 1 && v[1] >= v[0]) {
      o.first = v[0];
      o.last = v[1];
    } else if (frames.is_real_scalar() && whole(frames.scalar()) && frames.scalar() >= 1) {
      o.count = frames.scalar();
    } else {
      throw Error("rgbd:invalidOptions", "frames must be [first last] (whole numbers, 1 <= first <= last) for a "
                                         "recording, or a count of frame sets (1 or more) for a live sensor.");
    }
    o.frames_given = true;
  }
  if (const host::Arg streams = options.field("streams")) read_streams(streams, o);
  o.depth_scale = option_number(kFunction, options, "depth_scale", o.depth_scale);
  // The finite test also catches NaN, which the comparison with 0 would let through.
  if (!std::isfinite(o.depth_scale) || o.depth_scale <= 0) {
    throw Error("rgbd:invalidOptions", "depth_scale must be a positive number: PNG samples per metre "
                                       "(1000: millimetres, 5000: the scale of the common benchmark data sets).");
  }
  // Whether the field was there is kept apart from its value: an absent field leaves the sensor's
  // registration as it is, while false asks for it to be off.
  o.registered_given = static_cast<bool>(options.field("registered"));
  o.registered = option_flag(kFunction, options, "registered", false);
  o.overwrite = option_flag(kFunction, options, "overwrite", false);
  o.progress = option_flag(kFunction, options, "progress", true);
  return o;
}

// The sensor an export reads: a handle of the caller's, or a playback opened for the export and
// closed after it, whatever happens.
class Source {
 public:
  // This also runs when open_file throws, since the object was fully constructed before the call.
  // A caller's handle never sets own_, so it stays open after the export.
  ~Source() {
    if (own_) runtime::close(objects, kEverything, true);
  }
  void open_file(const std::string& path) {
    // The ending is compared without regard to case, so scan.ONI is a recording. Any other path is
    // opened as XML.
    const bool oni = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".oni") == 0;
    PlaybackSettings once;  // every frame once, as fast as it is read
    once.repeat = false;
    once.speed = 0;
    once.repeat_given = once.speed_given = true;
    OpenOutcome outcome = open_with(path, oni, once);
    // Whether an XML file describes a recording or a live sensor is not known before it is opened.
    // Playback settings are tried first, and only a refusal of the options leads to a second try
    // without them. The id is compared only after a refusal.
    if (!oni && outcome.refused && std::strcmp(outcome.error_id, "rgbd:invalidOptions") == 0) {
      outcome = open_with(path, false, PlaybackSettings{});  // an XML file of a live sensor
    }
    // A refusal brings its own error id, while a bad OpenNI status is reported as rgbd:openFailed.
    // The fixed text stands in when the outcome has no message.
    if (outcome.refused || outcome.status != XN_STATUS_OK) {
      throw Error(outcome.refused ? outcome.error_id : "rgbd:openFailed",
                  outcome.message[0] != '\0' ? outcome.message : "the source could not be opened.");
    }
    nodes = outcome.flags;
  }
  void use_handle(const host::Arg& arg) {
    const DecodedHandle handle = decode_live_handle(arg);
    // A handle can be live although its open failed; nothing may be read from it then.
    if (!handle.context_initialised) {
      throw Error("rgbd:openFailed", "the open of this handle did not succeed, so there are no frames to export.");
    }
    objects = handle.objects;
    nodes = handle.nodes;
  }

  SensorObjects objects;
  NodeFlags nodes;

 private:
  // nodes is filled in only after a successful open, yet a close may be due before that. The
  // closes here pass these flags instead.
  static constexpr NodeFlags kEverything{true, true, true, true, true, true};
  OpenOutcome open_with(const std::string& path, bool oni, const PlaybackSettings& settings) {
    // On the second try for an XML file this releases the objects of the first one before new ones
    // are allocated.
    if (own_) runtime::close(objects, kEverything, true);
    // own_ must be cleared before the allocation: if that fails, the throw runs the destructor,
    // which would otherwise close the old objects a second time.
    own_ = false;
    objects = runtime::allocate_open(true);
    if (objects.context == nullptr) throw Error("rgbd:outOfMemory", "out of memory while opening the source.");
    // Ownership starts before the open is tried, so the objects of a failed open are released too.
    own_ = true;
    return oni ? runtime::open_from_recording(objects, path.c_str(), settings)
               : runtime::open_from_xml(objects, path.c_str(), settings);
  }
  bool own_ = false;
};

// Stops the acquisition that the export started, however it ends.
struct AcquisitionGuard {
  // The plugin declares its guard after the Source, so the guard is destroyed first and
  // acquisition stops before the sensor is closed. started is set only once the start has
  // succeeded, so an acquisition of the caller's is left running.
  SensorObjects objects;
  bool started = false;
  ~AcquisitionGuard() {
    if (started) runtime::stop_acquisition(objects, nullptr);
  }
};

// Open3D's PinholeCameraIntrinsic (column-major intrinsic_matrix), with what the depth maps are.
std::string intrinsic_json(const StreamInfo& depth, bool registered, double depth_scale) {
  // %.17g keeps enough digits for a double to be read back unchanged. The matrix goes column by
  // column: fx 525, fy 525, cx 319.5 and cy 239.5 are written as [525, 0, 0, 0, 525, 0, 319.5,
  // 239.5, 1].
  const Intrinsics& k = depth.intrinsics;
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\n  \"width\": %d,\n  \"height\": %d,\n  \"intrinsic_matrix\": [%.17g, 0, 0, 0, %.17g, 0, %.17g, "
                "%.17g, 1],\n  \"depth_scale\": %.17g,\n  \"registered\": %s\n}\n",
                depth.mode.width, depth.mode.height, k.fx, k.fy, k.cx, k.cy, depth_scale,
                registered ? "true" : "false");
  return text;
}

// Copies one stream's latched frame into the set; false when it has no frame of the expected size.
bool copy_frame(const SensorObjects& objects, int stream, exporting::StreamFrame& out, std::string& why) {
  const LatchedFrame frame = runtime::latched_frame(objects, kStreamKinds[stream]);
  // The cast comes first so that the product is computed as size_t. A 640x480 frame needs 921600
  // bytes as RGB and 614400 as depth or IR.
  const std::size_t bytes = static_cast<std::size_t>(frame.width) * frame.height * (stream == kRgb ? 3 : 2);
  if (stream == kRgb && frame.pixel_format != XN_PIXEL_FORMAT_RGB24) {
    why = "the colour stream is not 8-bit RGB; only RGB colour can be exported.";
    return false;
  }
  // A buffer shorter than the image is refused here, since the memcpy below reads the full size
  // computed from width and height.
  if (frame.data == nullptr || bytes == 0 || frame.data_size < bytes) {
    why = std::string("the ") + kStreamNames[stream] + " stream has no frame to export.";
    return false;
  }
  out.width = frame.width;
  out.height = frame.height;
  // OpenNI counts microseconds and the lists use seconds: 2500000 becomes 2.5.
  out.timestamp = static_cast<double>(frame.timestamp) / 1e6;
  out.pixels.resize(bytes);
  // The pixels are copied because the writer's threads encode them while the export loop already
  // latches the next set.
  std::memcpy(out.pixels.data(), frame.data, bytes);
  return true;
}

// first is 0 for a live sensor, and the field is then left unset.
host::Value report(const std::string& folder, std::int64_t written, const bool* streams, double first, double seconds) {
  host::Struct r({"folder", "frames", "first", "streams", "seconds"});
  r.set("folder", host::text(folder));
  r.set("frames", host::scalar(static_cast<double>(written)));
  if (first > 0) r.set("first", host::scalar(first));
  int count = 0;
  for (int s = 0; s < kStreamCount; ++s) count += streams[s] ? 1 : 0;
  host::Cell names(count);
  // s walks the streams and i the filled cells: with rgb and ir chosen, rgb goes to cell 0 and ir
  // to cell 1, without a gap for depth.
  for (int s = 0, i = 0; s < kStreamCount; ++s) {
    if (streams[s]) names.set(i++, host::text(kStreamNames[s]));
  }
  r.set("streams", names.release());
  r.set("seconds", host::scalar(seconds));
  return r.release();
}

}  // namespace

// The arguments are checked before anything is opened, and the frames and streams are settled
// before the writer touches the folder, so a bad request leaves the folder as it was. Locals clean
// up in reverse order on every exit: the writer joins its threads, then the guard stops
// acquisition, then the source closes.
RGBD_PLUGIN(rgbdExport) {
  call.require_args(2, 3);
  call.require_outputs(1);
  const host::Arg first_arg = call.arg(0);
  if (!first_arg.is_text() && !first_arg.is_struct()) {
    throw Error("rgbd:invalidArgument", "the source must be a recording (.oni), an OpenNI XML file or a sensor handle.");
  }
  const std::string folder = require_text(call.arg(1), "the folder");
  if (folder.empty()) throw Error("rgbd:invalidArgument", "the folder must be a path, not empty text.");
  const Options options = call.nargin() >= 3 ? read_options(call.arg(2)) : Options{};

  Source source;
  if (first_arg.is_text()) {
    source.open_file(require_text(first_arg, "the source"));
  } else {
    source.use_handle(first_arg);
  }
  const SensorInfo info = runtime::sensor_info(source.objects, source.nodes);
  if (!info.ok) throw Error(info.error_id, info.message);
  const bool present[kStreamCount] = {info.image.present, info.depth.present, info.ir.present};
  bool streams[kStreamCount];
  int chosen = 0;
  for (int s = 0; s < kStreamCount; ++s) {
    // Without a streams option the export takes every stream the source has. A stream that was
    // named but is absent is an error, not silently dropped.
    streams[s] = options.streams_given ? options.streams[s] : present[s];
    if (streams[s] && !present[s]) {
      throw Error("rgbd:invalidOptions", std::string("the source has no ") + kStreamNames[s] + " stream to export.");
    }
    chosen += streams[s] ? 1 : 0;
  }
  if (chosen == 0) throw Error("rgbd:noMapNode", "the source has no depth, colour or IR stream to export.");
  if (options.registered && !(info.depth.present && info.image.present)) {
    throw Error("rgbd:invalidOptions", "registered needs a source with depth and colour streams.");
  }

  // Which frames: a playback's range (from where it stands by default), or a live sensor's count.
  const runtime::PlaybackPosition at = runtime::playback_position(source.objects);
  double first = 0, sets = options.count;
  if (at.playback) {
    // frames was given but last is 0, so it was a count, which a recording does not take.
    if (options.frames_given && options.last == 0) {
      throw Error("rgbd:invalidOptions", "frames for a recording is [first last], frames of its depth stream.");
    }
    // With 300 frames and next at 120, the default range is 120 to 300, which is 181 sets. With
    // next at 301 a repeating playback starts again at 1, while one that does not repeat keeps 301
    // and fails the range check below.
    first = options.frames_given ? options.first : (at.next > at.frames && info.repeat ? 1 : at.next);
    const double last = options.frames_given ? options.last : at.frames;
    if (last > at.frames || first > at.frames) {
      char text[256];
      std::snprintf(text, sizeof text, "frames [%.0f %.0f] go past the end of the recording, which holds %.0f frames.",
                    first, last, at.frames);
      throw Error("rgbd:outOfRange", text);
    }
    // Both ends are included, so [3 7] is 5 sets.
    sets = last - first + 1;
    // A playback that already stands at the first frame is not moved.
    if (first != at.next) {
      const CallOutcome moved = runtime::seek(source.objects, first);
      if (!moved.ok) throw Error(moved.error_id, moved.message);
    }
  } else if (options.frames_given && options.last != 0) {
    throw Error("rgbd:invalidOptions", "frames for a live sensor is a count of frame sets.");
  }

  // A live sensor is read through background acquisition, so that no set is missed while the
  // host thread copies the previous one: the export's sets are consecutive frames.
  AcquisitionStatus acquisition;
  const CallOutcome state = runtime::acquisition_status(source.objects, &acquisition);
  if (!state.ok) throw Error(state.error_id, state.message);
  // This is checked before the export starts an acquisition of its own, so it concerns only one
  // that was already running.
  if (acquisition.acquiring && options.registered_given) {
    throw Error("rgbd:acquiring", "the sensor acquires in the background: registered is set by rgbdStart's "
                                  "adjust_view_point.");
  }
  AcquisitionGuard acquired{source.objects};
  // An acquisition that already runs is used as it is. A playback is never put into background
  // acquisition here; its sets come from latch calls in the loop.
  if (!at.playback && !acquisition.acquiring) {
    AcquisitionSettings settings;
    settings.view_point_given = options.registered_given;
    settings.adjust_view_point = options.registered;
    const CallOutcome started = runtime::start_acquisition(source.objects, settings, nullptr);
    if (!started.ok) throw Error(started.error_id, started.message);
    acquired.started = true;
  }

  exporting::LayoutSettings layout;
  for (int s = 0; s < kStreamCount; ++s) layout.streams[s] = streams[s];
  layout.sets = static_cast<std::int64_t>(sets);
  layout.overwrite = options.overwrite;
  layout.depth_scale = options.depth_scale;
  // Without the option, the file records the registration the sensor reported in info.
  const bool registered = options.registered_given ? options.registered : info.registration;
  // Without a depth stream to export or without known intrinsics the text stays empty, and the
  // writer then makes no camera_intrinsic.json.
  if (streams[kDepth] && info.depth.intrinsics.known) {
    layout.intrinsic_json = intrinsic_json(info.depth, registered, options.depth_scale);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown, and 4 threads are used then.
  // Otherwise 6 cores give 6 threads and 16 give 8.
  layout.threads = static_cast<int>(cores == 0 ? 4 : cores < 8 ? cores : 8);
  exporting::SequenceWriter writer;
  const exporting::Failure opened = writer.open(folder, layout);
  if (opened.failed) throw Error(opened.id, opened.message);

  LatchRequest request;
  request.wait = kWaitAll;
  // When the export started acquisition, the view point was already passed with its settings, so
  // the latch does not ask for it again.
  request.view_point_given = options.registered_given && !acquired.started;
  request.adjust_view_point = options.registered;
  request.context_initialised = true;
  request.nodes = source.nodes;
  const auto started = std::chrono::steady_clock::now();
  double next_report = kQuietSeconds;
  std::string stopped_id, stopped_why;
  std::int64_t number = 0;
  // Asking the writer each time ends the export soon after a write fails, instead of reading all
  // the remaining sets for nothing.
  while (number < layout.sets && !writer.failed()) {
    const LatchOutcome latched = runtime::latch(source.objects, request);
    if (!latched.call.ok) {
      stopped_id = latched.call.error_id;
      stopped_why = latched.call.message;
      break;
    }
    // The call worked but brought no new set. For a recording this means its end, for a live
    // sensor a stall.
    if (!latched.latched) {
      stopped_id = at.playback ? "rgbd:endOfRecording" : "rgbd:stalled";
      stopped_why = at.playback ? "the recording ended before the last frame asked for."
                                : "the sensor delivered no frame set within OpenNI's wait (2 s).";
      break;
    }
    // take waits while all sets are in use, which slows reading down to the pace of the writers
    // and bounds the memory used.
    exporting::FrameSet* set = writer.take();
    // Files are numbered from 1 whatever the range: frame 120 of a recording that is exported from
    // there becomes 000001.png.
    set->number = number + 1;
    bool copied = true;
    // The loop ends at the first stream that fails, so stopped_why keeps the reason that
    // copy_frame wrote for it.
    for (int s = 0; s < kStreamCount && copied; ++s) {
      if (streams[s]) copied = copy_frame(source.objects, s, set->frames[s], stopped_why);
    }
    if (!copied) {
      stopped_id = "rgbd:unsupportedFormat";
      // A set that is only partly copied goes back without being submitted, so no file is made of
      // it and it does not count.
      writer.give_back(set);
      break;
    }
    writer.submit(set);
    ++number;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // After 45 of 300 sets in 2.25 s the line shows 15% and 20 sets/s, and the next one is due at
    // 3.25 s.
    if (options.progress && elapsed >= next_report) {
      char line[160];
      std::snprintf(line, sizeof line, "rgbdExport: %3.0f%% (%lld of %lld frame sets), %.0f sets/s\n",
                    100.0 * number / layout.sets, static_cast<long long>(number),
                    static_cast<long long>(layout.sets), number / elapsed);
      host::print(line);
      next_report = elapsed + 1.0;
    }
  }
  std::int64_t written = 0;
  // finish is called even when the loop stopped early, so that the sets already submitted are
  // still written and listed before the error is thrown.
  const exporting::Failure finished = writer.finish(written);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char count_text[200];
  std::snprintf(count_text, sizeof count_text, " %lld of %lld frame sets were written, complete and listed.",
                static_cast<long long>(written), static_cast<long long>(layout.sets));
  // A failed write is reported ahead of the reason the loop stopped. Both messages end with the
  // number of sets that can be used.
  if (finished.failed) throw Error(finished.id, finished.message + count_text);
  if (!stopped_id.empty()) throw Error(stopped_id, stopped_why + count_text);
  // This is reached only when every set asked for was written.
  call.set_output(0, report(folder, written, streams, first, seconds));
}
