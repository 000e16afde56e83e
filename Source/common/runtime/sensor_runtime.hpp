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

// Outcome of starting, switching or stopping a recording: ok, or the host error to raise; and a
// warning to show even when ok (warning_id empty when there is none).
struct RecordingOutcome {
  bool ok = true;
  char error_id[64] = {};
  char message[2048] = {};
  char warning_id[64] = {};
  char warning[1024] = {};
};

// Outcome of a call that can be refused: ok, or the host error to raise.
struct CallOutcome {
  bool ok = true;
  char error_id[64] = {};
  char message[2048] = {};
};

// How a latch waits when the set is not acquiring.
enum WaitMode : std::int32_t {
  kWaitBoth = 0,  // any-update, then all-update
  kWaitAll = 1,   // all-update: every generator has a new frame
  kWaitAny = 2,   // any-update: one generator has a new frame
};

// What one rgbdSync asks of the latch.
struct LatchRequest {
  WaitMode wait = kWaitBoth;
  bool view_point_given = false;   // adjust_view_point was given ...
  bool adjust_view_point = false;  // ... with this value
  bool context_initialised = false;
  NodeFlags nodes;                 // the handle's has_*_node flags
  bool newest = false;             // while acquiring: a copy of the newest set, none taken from the ring
};

// Outcome of a latch: whether frames were latched, or the host error to raise.
struct LatchOutcome {
  bool latched = false;
  CallOutcome call;
};

// The map streams a handle can read.
enum StreamKind : std::int32_t { kDepthStream = 0, kImageStream = 1, kIrStream = 2 };

// The frame of one stream that the set's last latch holds. data stays valid until the next latch
// (or rgbdStart/rgbdStop) of the set; without data the stream has no frame to copy.
struct LatchedFrame {
  bool present = false;        // the open has a node of this kind
  const void* data = nullptr;
  std::uint32_t data_size = 0;  // bytes at data
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t fps = 0;
  std::int32_t pixel_format = 0;  // XnPixelFormat of an image stream; 0 for depth and IR
  std::uint32_t frame_id = 0;
  std::uint64_t timestamp = 0;   // µs, the sensor's clock
  bool is_new = false;           // the set's last latch changed this stream's frame
  // While the set acquires in the background: the frames of this stream that the sensor made
  // since the last latch before the start and that no set carries (the gaps in its frame IDs),
  // and whether the thread got no new frame of it for OpenNI's wait timeout (2 s).
  std::int64_t dropped = 0;
  bool stalled = false;
};

// How rgbdStart acquires.
struct AcquisitionSettings {
  std::int64_t buffer = 0;     // frame sets the ring holds; 0: two seconds of the slowest stream
  bool keep_newest = false;    // a full ring overwrites its oldest unread set (else drops new ones)
  bool view_point_given = false;
  bool adjust_view_point = false;
};

// The state of a set's background acquisition.
struct AcquisitionStatus {
  bool acquiring = false;
  bool stalled = false;          // a stream of the set got no new frame for OpenNI's wait timeout (2 s)
  std::int64_t buffered = 0;     // sets waiting to be latched
  std::int64_t dropped = 0;      // sets lost since the start: at least every stream's and the overflowed
  std::int64_t overflowed = 0;   // sets lost to a full ring since the start
  std::int64_t capacity = 0;     // sets the ring holds
  std::int64_t bytes = 0;        // memory the ring and its slots take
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
  char recorded_at[32] = {};  // when the recording began (ISO 8601, UTC), where the file says
  double duration = -1;  // s: frames of the counted stream (depth, else the first) over its rate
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
// recorder, and no file that the call created. While the file is recorded, an advisory lock on it
// keeps every other recording (of any process) and every playback from it.
// When the open is recording already, switches to the new file between two updates: every frame
// goes to exactly one of the two files, and the previous file is completed (a warning says so
// when it held no frame and was removed).
RGBD_RUNTIME_API RecordingOutcome start_recording(const SensorObjects& objects, const char* path, bool overwrite);

// Stops the open's recording and completes its file. Warns rgbd:notRecording when the open was not
// recording, and rgbd:emptyRecording when the file held no frame (OpenNI cannot play such a
// file, so it is removed).
RGBD_RUNTIME_API RecordingOutcome stop_recording(const SensorObjects& objects);

// To be called after every latch of a live open's set: gives the first failure that ended one of
// the set's recordings since the last call (rgbd:recordingFailed, with the reason and the frames
// the file holds), or ok. The updates themselves (the host's waits, or the acquisition thread's)
// keep the recordings able to complete their files (see recording::after_update).
RGBD_RUNTIME_API RecordingOutcome after_latch(const SensorObjects& objects);

// What the open is: device identity, the streams' modes and intrinsics, depth range and
// registration, and for a recording its frame counts. flags are the nodes the open set up.
RGBD_RUNTIME_API SensorInfo sensor_info(const SensorObjects& objects, const NodeFlags& flags);

// Refuses (rgbd:viewPointUnavailable) a request for depth from the colour camera's view point
// (adjust_view_point true) or from the depth camera's own (false) that differs from the current
// one when the depth node cannot change it, as a recording's cannot; fine otherwise, and for a
// handle without both depth and image nodes, where the request has no effect.
RGBD_RUNTIME_API CallOutcome check_view_point(const SensorObjects& objects, const NodeFlags& flags,
                                              bool adjust_view_point);

// The attached sensors, listed in a short-lived context of the library's own: each device's
// identity, read through its device node, and which streams it offers. No stream is started.
RGBD_RUNTIME_API SensorList list_sensors();

// True when objects are exactly the objects of one live open.
RGBD_RUNTIME_API bool is_live(const SensorObjects& objects);

// rgbdSync's latch of the open's set. Not acquiring: first the view point (when asked and the
// open has depth and image), then the waits, on the host thread. Acquiring: the oldest unread set
// of the ring, waiting for one as long as the waits would; a view point change is refused with
// rgbd:acquiring. With request.newest, a copy of the newest unread set, leaving the ring as it is
// (latched false when it holds none); refused with rgbd:notAcquiring when not acquiring. latched is true only when a frame of some stream of the set changed; is_new of
// each stream says whether its frame changed, whatever latched says. An error of the acquisition
// thread is raised here (rgbd:acquisitionFailed), and acquisition then ends.
RGBD_RUNTIME_API LatchOutcome latch(const SensorObjects& objects, const LatchRequest& request);

// The frame of one stream of a live open, as the set's last latch left it: the acquisition ring's
// latched set while acquiring, OpenNI's current data otherwise. One path for every reader.
RGBD_RUNTIME_API LatchedFrame latched_frame(const SensorObjects& objects, StreamKind kind);

// Moves a playback's set so that its next latch holds frame `frame` (1 to N, counted in the depth
// stream, or in the first recorded stream without depth) on the counted stream, and on the others
// the frames of the same number (their last, when they hold fewer), as a sequential read latches. Refused with rgbd:notPlayback for a live sensor,
// rgbd:acquiring while the set acquires, rgbd:outOfRange outside 1 to N (the message names N), and
// rgbd:endOfRecording once a recording that plays once has gone past its end.
RGBD_RUNTIME_API CallOutcome seek(const SensorObjects& objects, double frame);

// True when the open plays a recording: its frame IDs are then the frames' indexes in the file.
RGBD_RUNTIME_API bool is_playback(const SensorObjects& objects);

// Where a playback stands: the frame (counted as seek counts) that the next latch brings, and
// the frames the counted stream holds; playback false for a live sensor.
struct PlaybackPosition {
  bool playback = false;
  double next = 0;
  double frames = 0;
};
RGBD_RUNTIME_API PlaybackPosition playback_position(const SensorObjects& objects);

// Starts background acquisition of the open's whole set: a thread waits for every stream of every
// sensor of the set and copies each frame set into a ring of settings.buffer preallocated slots.
// Refused with rgbd:alreadyAcquiring, rgbd:noMapNode, rgbd:outOfMemory (nothing starts) or
// rgbd:acquisitionFailed. status, when given, receives the new state.
RGBD_RUNTIME_API CallOutcome start_acquisition(const SensorObjects& objects, const AcquisitionSettings& settings,
                                               AcquisitionStatus* status);

// Discards the unread sets of the set's ring (their frames count as dropped), so that the next
// latch gives a set taken after this call; flushed gets their number. False when the set is not
// acquiring.
RGBD_RUNTIME_API bool flush_acquisition(const SensorObjects& objects, std::int64_t* flushed);

// Stops the set's acquisition, joins its thread and frees the ring; unread sets are discarded.
// False when the set was not acquiring. An error the thread recorded is put in pending.
RGBD_RUNTIME_API bool stop_acquisition(const SensorObjects& objects, CallOutcome* pending);

// The set's acquisition state; an error of the acquisition thread comes back as a failed
// outcome (and acquisition then ends), so that the next call raises it.
RGBD_RUNTIME_API CallOutcome acquisition_status(const SensorObjects& objects, AcquisitionStatus* status);

// Runs work(data) holding the lock that serialises every OpenNI call on the open's set with the
// set's acquisition thread: the plug-ins' own calls on the open's nodes (property reads and writes,
// conversions) go through it (runtime/serialised.hpp); the runtime's functions above take the
// lock themselves. False, without running work, when objects are not a live open. work must not
// throw (serialised() carries exceptions across).
RGBD_RUNTIME_API bool run_serialised(const SensorObjects& objects, void (*work)(void*), void* data);

// Takes the same lock for a caller's own scope (tests that hold it to stall the thread).
// Recursive; a call that is not live gives null and locks nothing. Give each token back to
// unlock_context.
RGBD_RUNTIME_API void* lock_context(const SensorObjects& objects);
RGBD_RUNTIME_API void unlock_context(void* token);

// Number of acquisition threads running in the process.
RGBD_RUNTIME_API int acquisition_threads();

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
