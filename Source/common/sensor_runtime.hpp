// SPDX-License-Identifier: BSD-3-Clause
// The toolbox's runtime library: owns every native object that a sensor handle names.
//
// All the plug-ins link this one shared library. It allocates the OpenNI wrapper objects, acquires
// and releases their nodes and keeps the registry of live handles, so that
//  - an object is freed once, by the library that allocated it, from one heap;
//  - the shutdown callbacks that OpenNI's wrapper classes register point into code that stays
//    loaded (the library is linked with -z nodelete);
//  - every plug-in can ask whether the addresses in a handle still name a live sensor before it
//    touches any of them.
// The library knows nothing of the host: the plug-ins translate host arrays to and from these types.
//
// Only C-layout types cross this interface: plain structs of numbers, flags, fixed-size character
// arrays and pointers to OpenNI's own objects, and no C++ exception leaves it. The plug-ins may be
// built by another compiler's settings than this library (MATLAB's mex with its own C++ run-time
// library, or another C++ library ABI); a std::string or std::optional passed between the two would
// then be read with a different layout and corrupt memory without any link error.
#pragma once

#include <XnCppWrapper.h>

#include <cstddef>
#include <cstdint>

#define RGBD_RUNTIME_API __attribute__((visibility("default")))

namespace rgbd {

// The ten objects a handle names, in the order of the handle's address fields.
struct SensorObjects {
  xn::Context* context = nullptr;
  xn::DepthGenerator* depth = nullptr;
  xn::ImageGenerator* image = nullptr;
  xn::IRGenerator* ir = nullptr;
  xn::UserGenerator* user = nullptr;
  xn::SceneAnalyzer* scene = nullptr;
  xn::HandsGenerator* hands = nullptr;
  xn::DepthMetaData* depth_md = nullptr;
  xn::ImageMetaData* image_md = nullptr;
  xn::IRMetaData* ir_md = nullptr;
};

// Which nodes an open set up.
struct NodeFlags {
  bool depth = false;
  bool image = false;
  bool ir = false;
  bool scene = false;
  bool hands = false;
  bool user = false;
};

// Map settings of one node asked for in a configuration struct.
struct NodeSettings {
  std::int32_t width = 640;
  std::int32_t height = 480;
  std::int32_t fps = 30;
  bool mode_given = false;    // the struct set width, height or fps: a node without that mode refuses
                              // the open; otherwise it keeps its own mode when it lacks the default
  bool mirror = true;
  bool mirror_given = false;  // the struct set mirror: a node that cannot mirror then refuses the open
};

// One node kind of a configuration struct: asked for or not, with its settings.
struct NodeRequest {
  bool requested = false;
  NodeSettings settings;
};

// The nodes a configuration struct asks for; a kind that is not requested is not opened.
struct SensorConfig {
  NodeRequest image, depth, ir, scene, hands, user;
  bool frame_sync = false;  // pair depth and image frames of one instant (when both are opened)
  char serial[128] = {};    // when not empty, the sensor with this serial number, whatever its index
};

// Outcome of one route of an open.
struct OpenOutcome {
  XnStatus status = XN_STATUS_OK;  // the initialisation's status; not OK fails the open
  bool refused = false;            // the request cannot be served: nothing should be kept
  char error_id[64] = {};          // the host error to raise when refused ("rgbd:...")
  char message[2048] = {};         // what to show the user when the open failed
  NodeFlags flags;                 // nodes the route set up
  std::int32_t sensor_index = -1;  // the index of the sensor an open by serial number found
};

// How an open of a recording file plays it back.
struct PlaybackSettings {
  bool repeat = true;   // start again from the first frame after the last
  double speed = 1.0;   // ratio of the recorded frame rate; 0 delivers frames as fast as they are asked for
  // Which of the two the caller set. An XML file's recordings keep the file's own playback
  // settings for the others; a recording file takes the defaults above.
  bool repeat_given = false;
  bool speed_given = false;
};

// Outcome of starting a recording: ok, or the host error to raise.
struct RecordingOutcome {
  bool ok = true;
  char error_id[64] = {};
  char message[2048] = {};
};

// What rgbdSensorInfo reports of an open (sensor_info.cpp says how each value is found).
constexpr int kMaxListedModes = 64;

struct StreamMode {
  std::int32_t width = 0, height = 0, fps = 0;
};

// Pinhole intrinsics in pixels that reproduce OpenNI's projective-to-real-world conversion of the
// depth node: X = (u - cx) Z / fx, Y = (cy - v) Z / fy.
struct Intrinsics {
  bool known = false;
  bool from_depth = false;  // taken from the depth node's field of view (the node has none of its own)
  double fx = 0, fy = 0, cx = 0, cy = 0;
  double hfov = 0, vfov = 0;  // the field of view they come from, in radians
};

struct StreamInfo {
  bool present = false;  // the open has this stream
  StreamMode mode;       // the node's current map output mode
  std::int32_t mode_count = 0;
  StreamMode modes[kMaxListedModes];  // the modes the node offers, in OpenNI's order, without repeats
  char pixel_format[32] = {};
  Intrinsics intrinsics;
  double frames = -1;  // frames of this stream in the recording, or -1 for a live sensor
};

struct SensorInfo {
  bool ok = false;  // false: error_id and message say why
  char error_id[64] = {};
  char message[512] = {};
  // Device identity; empty text where the driver gives none.
  char name[128] = {};
  char vendor[128] = {};
  char serial[128] = {};
  char module[160] = {};  // driver module name and version
  StreamInfo depth, image, ir;
  double max_depth = 0;  // mm
  bool has_zero_plane = false;
  double zero_plane_distance = 0;    // mm
  double zero_plane_pixel_size = 0;  // mm, of a pixel at the zero plane
  bool registration = false;  // depth is drawn from the image node's viewpoint
  bool from_recording = false;
  bool repeat = false;  // a recording starts again after its last frame
};

// One attached sensor, as rgbdSensorList reports it.
struct ListedSensor {
  std::int32_t index = 0;
  char name[128] = {};
  char vendor[128] = {};
  char serial[128] = {};
  bool depth = false, image = false, ir = false;
};

constexpr int kMaxListedSensors = 32;

struct SensorList {
  bool ok = false;  // false: OpenNI could not be initialised; message says why
  char message[512] = {};
  std::int32_t count = 0;
  ListedSensor sensors[kMaxListedSensors];
};

// Copies text into a fixed-size field, cut to fit and always terminated.
template <std::size_t N>
inline void copy_text(char (&field)[N], const char* text) {
  std::size_t i = 0;
  for (; text != nullptr && text[i] != '\0' && i + 1 < N; ++i) field[i] = text[i];
  field[i] = '\0';
}

namespace runtime {

// Allocates the nine per-open objects. With new_set, or when no set that the configuration route
// initialised has a live handle left, a new context object starts a new set; otherwise the open
// joins the most recent such set (sets of XML opens are never joined). The open is live (is_live)
// from here until close or discard. When memory runs out nothing is kept and every address of the
// result is null.
RGBD_RUNTIME_API SensorObjects allocate_open(bool new_set);

// The sensor count that handles report in num_sensors.
RGBD_RUNTIME_API std::int32_t sensor_count();

// The XML route: initialises the open's (new) context from the file and finds its nodes. The
// recordings the file plays take the playback settings that settings gives; settings given for a
// file that plays no recording refuse the open with "rgbd:invalidOptions".
RGBD_RUNTIME_API OpenOutcome open_from_xml(const SensorObjects& objects, const char* path,
                                           const PlaybackSettings& settings = PlaybackSettings{});

// The configuration route: initialises the set's context when index is 0, then creates the nodes
// that config asks for on the sensor at that index, with their modes and mirroring, and starts
// them. A mode or mirroring that a node refuses refuses the open with "rgbd:modeUnavailable"; a
// node that cannot be created or started refuses it with "rgbd:sensorUnavailable".
RGBD_RUNTIME_API OpenOutcome open_from_config(const SensorObjects& objects, const SensorConfig& config,
                                              std::int32_t index);

// The recording route: initialises the open's (new) context from an OpenNI recording file, with the
// file's nodes played back as settings say. Frames come with the first wait for them, so that every
// stream starts at the recording's first frame. A file that cannot be played refuses the open.
RGBD_RUNTIME_API OpenOutcome open_from_recording(const SensorObjects& objects, const char* path,
                                                 const PlaybackSettings& settings);

// Starts recording the depth, image and IR nodes of a live open to the OpenNI recording file at
// path (lossless codecs). Every later update of the open's context adds the frames those nodes
// latch. An existing file is replaced only with overwrite. On failure nothing is left behind: no
// recorder, and no file that the call created.
RGBD_RUNTIME_API RecordingOutcome start_recording(const SensorObjects& objects, const char* path, bool overwrite);

// Stops the open's recording and completes its file. False when the open was not recording.
RGBD_RUNTIME_API bool stop_recording(const SensorObjects& objects);

// What the open is: device identity, the streams' modes and intrinsics, depth range and
// registration, and for a recording its frame counts. flags are the nodes the open set up.
RGBD_RUNTIME_API SensorInfo sensor_info(const SensorObjects& objects, const NodeFlags& flags);

// The attached sensors, listed in a short-lived context of the library's own: each device's
// identity, read through its device node, and which streams it offers. No stream is started.
RGBD_RUNTIME_API SensorList list_sensors();

// True when objects are exactly the objects of one live open.
RGBD_RUNTIME_API bool is_live(const SensorObjects& objects);

// What the last latch of a live open's set delivered: rgbdSync notes it, so that a failed wait
// (a stalled sensor, the end of a recording) is not taken for new frames: OpenNI keeps the
// previous latch's new-data marks when a wait fails.
RGBD_RUNTIME_API void note_latch(const SensorObjects& objects, bool latched);
RGBD_RUNTIME_API bool last_latch_failed(const SensorObjects& objects);

// Number of live opens that share the context object of objects (0 when it is not live).
RGBD_RUNTIME_API int live_handles_sharing(const xn::Context* context);

// Closes a live open: completes its recording, stops its flagged generators, frees its objects
// and, when it is the last live open of its set, shuts the shared context down and frees it.
RGBD_RUNTIME_API void close(const SensorObjects& objects, const NodeFlags& flags, bool context_initialised);

// Closes every live open (used when the last plug-in is unloaded).
RGBD_RUNTIME_API void close_all();

// Number of live opens in the process.
RGBD_RUNTIME_API int live_count();

// Plug-ins announce their loading and unloading; when the last one goes, every sensor is closed so
// that no device stays claimed and no handle from before stays usable.
RGBD_RUNTIME_API void plugin_loaded();
RGBD_RUNTIME_API void plugin_unloaded();

}  // namespace runtime
}  // namespace rgbd
