// SPDX-License-Identifier: BSD-3-Clause
// rgbdGetFrames: the next n frame sets of a sensor, or of every sensor of a set, as stacks.
//   frames = rgbdGetFrames(handle, n)
//   frames = rgbdGetFrames({h1, h2, ...}, n)     handles of one set: a 1-by-S struct array
//   frames = rgbdGetFrames(..., options)          options.points: add xyz, the real-world points
// Each set is latched as rgbdSync(handle, struct('wait', 'all')) latches it (from the buffer while
// the set acquires in the background) and its maps are copied straight into their place in
// stacks that were allocated, whole, before the first set was taken.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_info_output.hpp"
#include "host/frame_output.hpp"
#include "host/host.hpp"
#include "host/huge_pages.hpp"
#include "host/option_struct.hpp"
#include "kernels/conversion_block.hpp"
#include "kernels/copy_kernels.hpp"
#include "runtime/available_memory.hpp"
#include "kernels/depth_projection.hpp"
#include "runtime/conversion_choice.hpp"
#include "host/sensor_handle.hpp"
#include "runtime/serialised.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdGetFrames";

// Kept between calls and released with the plug-in, as in rgbdUvzToXyz.
PointBlock working_points;

// One handle, or a non-empty cell array of handles that share one context.
std::vector<DecodedHandle> read_handles(const host::Arg& arg) {
  if (!arg.is_cell()) return {decode_live_handle(arg)};
  if (arg.empty()) throw Error("rgbd:invalidArgument", "the cell array of handles is empty. See 'help rgbdGetFrames'.");
  std::vector<DecodedHandle> handles;
  for (std::size_t i = 0; i < arg.numel(); ++i) {
    handles.push_back(decode_live_handle(arg.cell(i)));
    if (handles.back().objects.context != handles.front().objects.context) {
      throw Error("rgbd:invalidArgument",
                  "the handles must be of one set of sensors (opened from one configuration with indexes 0, 1, ...), "
                  "which one latch reads together. See 'help rgbdGetFrames'.");
    }
  }
  return handles;
}

std::size_t read_count(const host::Arg& arg) {
  const double n = arg.is_real_scalar() ? arg.scalar() : -1;
  if (!(n >= 0 && n <= 2147483647.0 && n == std::floor(n))) {
    throw Error("rgbd:invalidArgument", "n must be a whole number of frame sets, 0 or more. See 'help rgbdGetFrames'.");
  }
  return static_cast<std::size_t>(n);
}

bool read_points_option(const host::Call& call) {
  if (call.nargin() < 3 || is_no_options(call.arg(2))) return false;
  require_options(kFunction, call.arg(2), {"points"});
  return option_flag(kFunction, call.arg(2), "points", false);
}

// A second thread that copies one part of each set while the calling thread copies the rest.
// The stacks are written to memory that no cache holds yet, and one core's share of the memory
// bandwidth is what bounds such a copy; two cores copy a set in little more than half the time.
// The part it is given touches only the latched maps and the stacks, never the host or OpenNI.
class CopyHelper {
 public:
  CopyHelper() : thread_([this] { run(); }) {}
  ~CopyHelper() {
    finish();  // a part still copying writes into stacks that are about to be freed
    state_.store(kQuit, std::memory_order_release);
    wake();
    thread_.join();
  }
  CopyHelper(const CopyHelper&) = delete;
  CopyHelper& operator=(const CopyHelper&) = delete;

  void start(std::function<void()> part) {
    part_ = std::move(part);
    state_.store(kBusy, std::memory_order_release);
    wake();
  }
  // Returns once the part given to start is copied.
  void finish() {
    while (state_.load(std::memory_order_acquire) == kBusy) std::this_thread::yield();
  }

 private:
  // Between parts the helper yields for a while, because a wake-up through the scheduler takes
  // about as long as the part it would share; a longer pause (a paced sensor's next frame) it
  // sleeps through, so that it does not hold a core while the caller waits for frames.
  void run() {
    constexpr auto kYieldFor = std::chrono::microseconds(200);
    for (;;) {
      const auto until = std::chrono::steady_clock::now() + kYieldFor;
      while (state_.load(std::memory_order_acquire) == kIdle && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      if (state_.load(std::memory_order_acquire) == kIdle) {
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait(lock, [this] { return state_.load(std::memory_order_acquire) != kIdle; });
      }
      if (state_.load(std::memory_order_acquire) == kQuit) return;
      part_();
      state_.store(kIdle, std::memory_order_release);
    }
  }
  void wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }  // a helper between its test and its wait sees the new state
    woken_.notify_one();
  }

  static constexpr int kIdle = 0, kBusy = 1, kQuit = 2;
  std::atomic<int> state_{kIdle};
  std::function<void()> part_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::thread thread_;  // last: started once the members it uses are constructed
};

// A stack of one stream of one sensor: n maps of height x width x planes elements of T.
template <class T>
struct Stack {
  bool present = false;
  std::size_t width = 0, height = 0, planes = 1;
  host::Numeric<T> array;

  std::size_t map_elements() const { return width * height * planes; }
  double bytes(std::size_t n) const { return present ? double(map_elements()) * double(n) * sizeof(T) : 0.0; }
  void allocate(std::size_t n) {
    if (!present) return;
    std::vector<std::size_t> dims = {height, width};
    if (planes > 1) dims.push_back(planes);
    dims.push_back(n);
    array = host::numeric<T>(dims, true);  // every map is written, by a copy or with zeros
    advise_huge_pages(array.data, map_elements() * n * sizeof(T));
  }
  T* map(std::size_t k) { return array.data + k * map_elements(); }
  bool fits(const Frame& frame) const { return frame.data != nullptr && frame.width == width && frame.height == height; }
};

// What one sensor of the call gives: its stacks and its 1-by-n info.
struct SensorStacks {
  DecodedHandle handle;
  Stack<std::uint16_t> depth, ir;
  Stack<std::uint8_t> image;
  Stack<float> xyz;

  template <class T>
  void size_stack(Stack<T>& stack, bool opened, StreamKind kind, std::size_t planes) {
    if (!handle.context_initialised || !opened) return;
    const LatchedFrame frame = runtime::latched_frame(handle.objects, kind);
    if (!frame.present) return;
    const Frame sized = u16_frame(frame);
    stack.present = true;
    stack.width = sized.width;
    stack.height = sized.height;
    stack.planes = planes;
  }

  explicit SensorStacks(const DecodedHandle& decoded, bool points) : handle(decoded) {
    size_stack(depth, handle.nodes.depth, kDepthStream, 1);
    size_stack(image, handle.nodes.image, kImageStream, 3);
    size_stack(ir, handle.nodes.ir, kIrStream, 1);
    if (points && depth.present && node_of(handle.objects.depth) != nullptr) {
      xyz = {true, depth.width, depth.height, 3, {}};
    }
  }

  double bytes(std::size_t n) const { return depth.bytes(n) + image.bytes(n) + ir.bytes(n) + xyz.bytes(n); }
  void allocate(std::size_t n) {
    depth.allocate(n);
    image.allocate(n);
    ir.allocate(n);
    xyz.allocate(n);
  }

  // Copies the latched maps into their place k of the stacks; a map that cannot be copied safely
  // (no data, another size, a colour format other than RGB24) is zeros, as rgbdColor gives it.
  // With a helper, the helper copies the colour map meanwhile; the caller waits for it to finish
  // before the next latch.
  void take(std::size_t k, CopyHelper* helper) {
    if (image.present) {
      const Frame frame = colour_frame(runtime::latched_frame(handle.objects, kImageStream));
      std::uint8_t* const planes = image.map(k);
      const bool fits = image.fits(frame);
      const std::size_t bytes = image.map_elements();
      const auto copy_image = [frame, planes, fits, bytes] {
        if (fits) {
          copy_rgb24_to_planes(static_cast<const std::uint8_t*>(frame.data), frame.width, frame.height, planes);
        } else {
          std::memset(planes, 0, bytes);
        }
      };
      if (helper != nullptr) {
        helper->start(copy_image);
      } else {
        copy_image();
      }
    }
    if (depth.present) {
      const Frame frame = u16_frame(runtime::latched_frame(handle.objects, kDepthStream));
      if (depth.fits(frame)) {
        copy_u16_to_columns(static_cast<const std::uint16_t*>(frame.data), frame.width, frame.height, depth.map(k));
      } else {
        std::memset(depth.map(k), 0, depth.map_elements() * sizeof(std::uint16_t));
      }
    }
    if (ir.present) {
      const Frame frame = u16_frame(runtime::latched_frame(handle.objects, kIrStream));
      if (ir.fits(frame)) {
        copy_u16_to_columns(static_cast<const std::uint16_t*>(frame.data), frame.width, frame.height, ir.map(k));
      } else {
        std::memset(ir.map(k), 0, ir.map_elements() * sizeof(std::uint16_t));
      }
    }
    if (xyz.present) {
      // As rgbdUvzToXyz converts: the toolbox's kernel where it matches OpenNI, else OpenNI's
      // call, serialised with the acquisition thread.
      const std::size_t points_per_map = depth.width * depth.height;
      DepthProjection projection;
      if (runtime::own_conversion(handle.objects, &projection)) {
        depth_to_real_world_own(projection, depth.map(k), depth.height, points_per_map, xyz.map(k));
      } else {
        serialised(handle.objects, [&] {
          depth_to_real_world(node_of(handle.objects.depth), working_points, depth.map(k), depth.height,
                              points_per_map, xyz.map(k));
        });
      }
    }
  }
};

std::string mebibytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

}  // namespace

RGBD_PLUGIN(rgbdGetFrames) {
  call.require_args(2, 3);
  call.require_outputs(1);
  const std::vector<DecodedHandle> handles = read_handles(call.arg(0));
  const std::size_t n = read_count(call.arg(1));
  const bool points = read_points_option(call);
  // An error of the acquisition thread is raised before anything is allocated or taken.
  AcquisitionStatus acquisition;
  const CallOutcome status = runtime::acquisition_status(handles.front().objects, &acquisition);
  if (!status.ok) throw Error(status.error_id, status.message);

  // Every stack is allocated before the first set is taken, so that a call refused for memory
  // leaves the buffer and the sensors as they were.
  std::vector<SensorStacks> sensors;
  sensors.reserve(handles.size());
  double bytes = 0;
  for (const DecodedHandle& handle : handles) {
    sensors.emplace_back(handle, points);
    bytes += sensors.back().bytes(n);
  }
  const double available = double(runtime::available_memory());
  if (bytes > available) {
    throw Error("rgbd:outOfMemory", std::to_string(n) + " frame sets take " + mebibytes(bytes) +
                                        ", more than the system has available (" + mebibytes(available) +
                                        "); ask for fewer. No frame set was taken.");
  }
  for (SensorStacks& sensor : sensors) sensor.allocate(n);
  std::vector<host::Struct> infos;
  infos.reserve(sensors.size());
  for (std::size_t s = 0; s < sensors.size(); ++s) infos.emplace_back(kFrameInfoFields, kFrameInfoFieldCount, n);

  // A helper only where a set has a colour map and another map to copy beside it.
  std::unique_ptr<CopyHelper> helper;
  const bool shared_work = std::any_of(sensors.begin(), sensors.end(), [](const SensorStacks& sensor) {
    return sensor.image.present && (sensor.depth.present || sensor.ir.present);
  });
  if (n > 1 && shared_work) helper = std::make_unique<CopyHelper>();

  // One latch takes a set of every sensor of the set, as rgbdSync with wait 'all' does.
  const DecodedHandle& first = handles.front();
  LatchRequest request;
  request.wait = kWaitAll;
  request.context_initialised = first.context_initialised;
  request.nodes = first.nodes;
  std::vector<bool> playback(sensors.size());
  for (std::size_t s = 0; s < sensors.size(); ++s) playback[s] = plays_recording(sensors[s].handle);
  for (std::size_t k = 0; k < n; ++k) {
    const LatchOutcome outcome = runtime::latch(first.objects, request);
    if (!outcome.call.ok) throw Error(outcome.call.error_id, outcome.call.message);
    const RecordingOutcome recording = runtime::after_latch(first.objects);
    if (!recording.ok) host::warn(recording.error_id, recording.message);
    const CallOutcome state = runtime::acquisition_status(first.objects, &acquisition);
    if (!state.ok) throw Error(state.error_id, state.message);
    for (std::size_t s = 0; s < sensors.size(); ++s) {
      sensors[s].take(k, helper.get());
      put_frame_info(infos[s], k, sensors[s].handle, acquisition, playback[s]);
      if (helper) helper->finish();
    }
  }

  // Fields for the streams that some sensor of the call has; a sensor without one gives [].
  std::vector<const char*> fields;
  const auto any = [&](auto member) {
    for (const SensorStacks& sensor : sensors) {
      if ((sensor.*member).present) return true;
    }
    return false;
  };
  if (any(&SensorStacks::depth)) fields.push_back("depth");
  if (any(&SensorStacks::image)) fields.push_back("image");
  if (any(&SensorStacks::ir)) fields.push_back("ir");
  if (any(&SensorStacks::xyz)) fields.push_back("xyz");
  fields.push_back("info");
  host::Struct frames(fields.data(), static_cast<int>(fields.size()), sensors.size());
  for (std::size_t s = 0; s < sensors.size(); ++s) {
    SensorStacks& sensor = sensors[s];
    if (sensor.depth.present) frames.set("depth", sensor.depth.array.value, s);
    if (sensor.image.present) frames.set("image", sensor.image.array.value, s);
    if (sensor.ir.present) frames.set("ir", sensor.ir.array.value, s);
    if (sensor.xyz.present) frames.set("xyz", sensor.xyz.array.value, s);
    frames.set("info", infos[s].release(), s);
  }
  call.set_output(0, frames.release());
}
