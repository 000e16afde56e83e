// SPDX-License-Identifier: BSD-3-Clause
// Latching frames: rgbdSync's waits on the host thread, or background acquisition, where a thread
// of the set waits for every frame set and copies it into a ring that rgbdSync then latches from.
//
// The context's lock (ContextSet::lock) serialises every OpenNI call on a set while it acquires.
// The thread does not hold it while it waits for frames: the nodes' new-data events wake it, and
// it takes the lock only once every stream has a new frame (or the streams without one have
// stalled), so that its update returns at once, and holds it for the update and the copy into its
// slot. Nodes that raise no events are polled without a pause while they have frames. A recording's
// player reads the file inside the update itself, so a playback set is updated with the lock held
// for as long as the player paces the frame (a frame period at most).
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/available_memory.hpp"
#include "runtime/frame_ring.hpp"
#include "runtime/sensor_acquisition.hpp"
#include "recording/sensor_recording.hpp"

namespace rgbd {
namespace {

using Clock = std::chrono::steady_clock;

// OpenNI's own wait timeout: a wait for frames that do not come gives up after it.
constexpr auto kWaitTimeout = std::chrono::seconds(2);
// How often the thread looks for new data when no new-data event woke it.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// A latch from the ring waits this much longer than the timeout after which the thread goes on
// without a stalled stream, so that the first set without it comes within that latch's wait.
constexpr auto kStallMargin = std::chrono::milliseconds(100);
// Events that have not come for this long are not waited for any more: the nodes are polled.
constexpr auto kEventSilence = std::chrono::milliseconds(250);

const char* const kStreamNames[] = {"depth", "image", "IR"};

// Opens of one set that are latched together; a set of more holds them in OpenNI but latches
// only these (far beyond the eight sensors the simulated sensor offers).
constexpr std::size_t kMaxOpensPerSet = 32;

// A map stream of a set: one node, whichever opens of the set hold it.
struct SetStream {
  XnNodeHandle node = nullptr;
  StreamKind kind = kDepthStream;
  std::size_t sensor = 0;  // the open that holds it, in order of opening: its clock
};

// Frames lost between a frame a set held and the next one: a recording that starts again counts
// from its first frame.
std::uint32_t frames_between(std::uint32_t previous, std::uint32_t next) {
  if (next > previous) return next - previous - 1;
  return next > 0 ? next - 1 : 0;
}

xn::MapGenerator* generator_of(OpenRecord* record, StreamKind kind) {
  switch (kind) {
    case kDepthStream: return &record->depth;
    case kImageStream: return &record->image;
    case kIrStream: return &record->ir;
  }
  return nullptr;
}

// The depth, image and IR nodes of every open of the set, each once, in a stable order.
template <class Visit>
void for_each_stream(const ContextSet* set, Visit&& visit) {
  XnNodeHandle seen[3 * kMaxOpensPerSet];
  std::size_t count = 0;
  OpenRecord* ordered[kMaxOpensPerSet];
  std::size_t opens = 0;
  for (OpenRecord* record : live_opens()) {
    if (record->set == set && opens < kMaxOpensPerSet) ordered[opens++] = record;
  }
  std::sort(ordered, ordered + opens);  // arena addresses grow in order of opening
  for (std::size_t o = 0; o < opens; ++o) {
    OpenRecord* record = ordered[o];
    for (StreamKind kind : {kDepthStream, kImageStream, kIrStream}) {
      const xn::MapGenerator* generator = generator_of(record, kind);
      const XnNodeHandle node = generator->GetHandle();
      if (node == nullptr) continue;
      if (std::find(seen, seen + count, node) != seen + count) continue;
      if (count < sizeof seen / sizeof seen[0]) seen[count++] = node;
      visit(SetStream{node, kind, o});
    }
  }
}

std::size_t bytes_per_pixel(StreamKind kind, XnNodeHandle node) {
  if (kind != kImageStream) return sizeof(XnUInt16);
  switch (xnGetPixelFormat(node)) {
    case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: return 1;
    case XN_PIXEL_FORMAT_YUV422:
    case XN_PIXEL_FORMAT_GRAYSCALE_16_BIT: return 2;
    default: return 3;
  }
}

// Changes the depth node's view point only when it differs from what is asked.
void follow_view_point(XnNodeHandle depth, XnNodeHandle image, bool aligned) {
  const bool is_aligned = xnIsViewPointAs(depth, image) != FALSE;
  if (is_aligned == aligned) return;
  if (aligned) {
    xnSetViewPoint(depth, image);
  } else {
    xnResetViewPoint(depth);
  }
}

CallOutcome refusal(const char* error_id, const std::string& message) {
  CallOutcome outcome;
  outcome.ok = false;
  copy_text(outcome.error_id, error_id);
  copy_text(outcome.message, message.c_str());
  return outcome;
}

std::string mebibytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

// One set's background acquisition: its streams, its ring and its thread.
class Acquisition {
 public:
  struct Stream {
    SetStream id;
    std::size_t bytes = 0;  // what a slot holds of it
    XnCallbackHandle callback = nullptr;
    std::uint32_t last_frame_id = 0;  // of the host's latched set
    std::uint64_t last_timestamp = 0;
    std::uint64_t period_us = 33333;  // of the stream's mode
    // The thread's own: the frame of the last set it took, and when it took a new one.
    std::uint32_t taken_frame_id = 0;
    std::uint64_t taken_timestamp = 0;
    std::atomic<std::int64_t> new_frame_ns{0};
    Stream() = default;
    explicit Stream(const SetStream& stream) : id(stream) {}
    Stream(Stream&& other) noexcept
        : id(other.id), bytes(other.bytes), callback(other.callback), last_frame_id(other.last_frame_id),
          last_timestamp(other.last_timestamp), period_us(other.period_us), taken_frame_id(other.taken_frame_id),
          taken_timestamp(other.taken_timestamp), new_frame_ns(other.new_frame_ns.load()) {}
  };

  explicit Acquisition(ContextSet* set) : set_(set) {}

  ContextSet* set_;
  std::vector<Stream> streams_;
  FrameRing ring_;
  bool playback_ = false;
  xn::Player player_;
  bool keep_oldest_ = true;
  std::vector<SlotFrame> lost_frames_;  // what the thread knows of a set it does not keep

  // Runs the thread; the set's lock is not held.
  void launch() {
    for (Stream& stream : streams_) stream.new_frame_ns.store(now_ns());
    {
      std::lock_guard<std::mutex> guard(signal_mutex_);
      // Until a first event comes the nodes are polled: a sensor without events is never waited
      // for, and one with them gives its first set (the frames made since the last latch) at once.
      last_event_ = Clock::now() - kEventSilence;
    }
    thread_ = std::thread([this] { run(); });
  }

  // Stops and joins the thread; idempotent. Leaves the ring and the callbacks in place.
  void halt() {
    {
      std::lock_guard<std::mutex> guard(signal_mutex_);
      stopping_ = true;
    }
    signal_.notify_all();
    ring_.close();
    if (thread_.joinable()) thread_.join();
  }

  // Frees what the acquisition registered with OpenNI; the set's lock is held.
  void unregister() {
    for (Stream& stream : streams_) {
      if (stream.callback != nullptr) xnUnregisterFromNewDataAvailable(stream.id.node, stream.callback);
      stream.callback = nullptr;
    }
  }

  bool register_callbacks() {
    signalled_.assign(streams_.size(), false);
    fresh_.assign(streams_.size(), false);
    behind_.assign(streams_.size(), false);
    std::size_t sensors = 0;
    for (const Stream& stream : streams_) sensors = std::max(sensors, stream.id.sensor + 1);
    clock_offset_us_.assign(sensors, kUnknownOffset);
    for (Stream& stream : streams_) {
      XnCallbackHandle callback = nullptr;
      const bool registered =
          xnRegisterToNewDataAvailable(stream.id.node, &Acquisition::on_new_data, this, &callback) == XN_STATUS_OK;
      std::lock_guard<std::mutex> guard(signal_mutex_);
      stream.callback = registered ? callback : nullptr;  // without events, the poll finds its frames

    }
    return true;
  }

  // The error the thread recorded, if any.
  bool failed(CallOutcome& outcome) {
    std::lock_guard<std::mutex> guard(error_mutex_);
    if (!failed_) return false;
    outcome = error_;
    return true;
  }

  // A stream stalls when the thread took no new frame of it for OpenNI's wait timeout.
  bool stalled(std::size_t stream) const {
    return now_ns() - streams_[stream].new_frame_ns.load() > std::chrono::nanoseconds(kWaitTimeout).count();
  }
  bool any_stalled() const {
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      if (stalled(i)) return true;
    }
    return false;
  }

  // Copies the nodes' current frames into slot. False, with the error recorded, when a frame does
  // not fit. The set's lock is held.
  bool copy_current(Slot& slot) {
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      const Stream& stream = streams_[i];
      const XnNodeHandle node = stream.id.node;
      SlotFrame& frame = slot.frames[i];
      XnMapOutputMode mode = {};
      xnGetMapOutputMode(node, &mode);
      const void* data = xnGetData(node);
      const XnUInt32 size = data != nullptr ? xnGetDataSize(node) : 0;
      if (size > stream.bytes) {
        fail("rgbd:acquisitionFailed",
             std::string("a ") + kStreamNames[stream.id.kind] + " frame of " + std::to_string(size) +
                 " bytes does not fit the " + std::to_string(stream.bytes) +
                 " bytes of the buffer's slots: its mode changed while acquiring. Acquisition stopped.");
        return false;
      }
      frame.frame_id = xnGetFrameID(node);
      frame.timestamp = xnGetTimestamp(node);
      frame.width = static_cast<std::int32_t>(mode.nXRes);
      frame.height = static_cast<std::int32_t>(mode.nYRes);
      frame.fps = static_cast<std::int32_t>(mode.nFPS);
      frame.pixel_format = stream.id.kind == kImageStream ? xnGetPixelFormat(node) : 0;
      frame.data_size = size;
      if (size > 0) std::memcpy(frame.data, data, size);
    }
    return true;
  }

  // What each stream's present frame is to the last set the thread took: new or not, and the
  // frames it made in between. Takes the frames as the last set's; the set's lock is held.
  void take_frames(std::vector<SlotFrame>& frames) {
    const std::int64_t now = now_ns();
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      Stream& stream = streams_[i];
      SlotFrame& frame = frames[i];
      frame.frame_id = xnGetFrameID(stream.id.node);
      frame.timestamp = xnGetTimestamp(stream.id.node);
      frame.is_new = frame.frame_id != stream.taken_frame_id || frame.timestamp != stream.taken_timestamp;
      frame.missed = frame.is_new ? frames_between(stream.taken_frame_id, frame.frame_id) : 0;
      if (frame.is_new) stream.new_frame_ns.store(now);
      stream.taken_frame_id = frame.frame_id;
      stream.taken_timestamp = frame.timestamp;
    }
  }

 private:
  static std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  }

  // A stream's new-data event: the frame was taken just now. Once every stream has had one since
  // the last update, the update takes frames that are all fresh, away from the instants at which
  // the next ones are taken, so that no stream skips a frame by being updated just after its next
  // one came.
  static void XN_CALLBACK_TYPE on_new_data(XnNodeHandle node, void* cookie) {
    auto* self = static_cast<Acquisition*>(cookie);
    {
      std::lock_guard<std::mutex> guard(self->signal_mutex_);
      self->last_event_ = Clock::now();
      for (std::size_t i = 0; i < self->streams_.size(); ++i) {
        if (self->streams_[i].id.node == node) self->signalled_[i] = true;
      }
    }
    self->signal_.notify_one();
  }

  bool all_signalled() const {
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      if (!signalled_[i] && streams_[i].callback != nullptr) return false;
    }
    return true;
  }

  bool stopping() {
    std::lock_guard<std::mutex> guard(signal_mutex_);
    return stopping_;
  }

  // Waits until every stream has had a new-data event, for the poll interval (to see stalled
  // streams) or for the stop; false on the stop. While no events come, it does not wait: the
  // nodes are polled.
  bool wait_for_data(bool& events) {
    std::unique_lock<std::mutex> guard(signal_mutex_);
    events = Clock::now() - last_event_ < kEventSilence;
    if (events) signal_.wait_for(guard, kPollInterval, [&] { return stopping_ || all_signalled(); });
    return !stopping_;
  }

  void forget_signals() {
    std::lock_guard<std::mutex> guard(signal_mutex_);
    std::fill(signalled_.begin(), signalled_.end(), false);
  }

  void fail(const char* id, const std::string& message) {
    {
      std::lock_guard<std::mutex> guard(error_mutex_);
      if (!failed_) {
        failed_ = true;
        error_ = refusal(id, message);
      }
    }
    ring_.end();
  }

  // A set is due when every stream has a new frame, or the streams without one have stalled (the
  // others then go on without them). The set's lock is held.
  // A stream found without a new frame loses its event: it came for a frame an update took
  // already, and would otherwise wake the thread at once again and again.
  bool set_is_due() {
    bool any = false, all = true;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      fresh_[i] = xnIsNewDataAvailable(streams_[i].id.node, nullptr) != FALSE;
      any = any || fresh_[i];
      if (!fresh_[i] && !stalled(i)) all = false;
    }
    std::lock_guard<std::mutex> guard(signal_mutex_);  // not held in OpenNI's calls
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      if (!fresh_[i]) signalled_[i] = false;
    }
    return any && all;
  }

  bool has_depth_or_ir(std::size_t sensor) const {
    for (const Stream& stream : streams_) {
      if (stream.id.sensor == sensor && stream.id.kind != kImageStream) return true;
    }
    return false;
  }

  // Each sensor stamps its frames on a clock of its own: the difference between the host's clock
  // and a sensor's, estimated as the smallest seen just after an update (the frame of least
  // latency). The set's lock is held.
  void observe_clocks() {
    const std::int64_t now_us = now_ns() / 1000;
    for (const Stream& stream : streams_) {
      if (stream.id.kind == kImageStream && has_depth_or_ir(stream.id.sensor)) continue;
      std::int64_t& offset = clock_offset_us_[stream.id.sensor];
      offset = std::min(offset, now_us - std::int64_t(xnGetTimestamp(stream.id.node)));
    }
  }

  // A stream's timestamp on the clock of the set's first sensor: as it is for sensors whose clocks
  // agree with that one to within ten frame periods (one clock, or sensors started together),
  // shifted by the clocks' difference for the others.
  std::int64_t common_time(std::size_t stream) const {
    const std::int64_t at = std::int64_t(xnGetTimestamp(streams_[stream].id.node));
    const std::int64_t own = clock_offset_us_[streams_[stream].id.sensor], first = clock_offset_us_.front();
    if (own == kUnknownOffset || first == kUnknownOffset) return at;
    const std::int64_t shift = own - first;
    return std::abs(shift) <= 10 * std::int64_t(streams_[stream].period_us) ? at : at + shift;
  }

  // Marks in behind_ the streams whose frames are not of the set's instant, as a wait for all of
  // them latches them: depth and IR of every sensor within half a period of the newest of them,
  // colour at most a period before that; true when none is behind. The set's lock is held.
  bool one_instant() {
    std::int64_t newest = std::numeric_limits<std::int64_t>::min(), half_period = 0;
    bool has_depth = false;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      half_period = std::max<std::int64_t>(half_period, streams_[i].period_us / 2);
      if (streams_[i].id.kind == kImageStream || stalled(i)) continue;
      newest = std::max(newest, common_time(i));
      has_depth = true;
    }
    bool all = true;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      behind_[i] = false;
      if (stalled(i)) continue;
      const std::int64_t at = common_time(i);
      const bool colour = streams_[i].id.kind == kImageStream;
      if (!has_depth) {
        if (colour) newest = std::max(newest, at);
        continue;
      }
      const std::int64_t reach = colour ? 3 * half_period : half_period;
      behind_[i] = at + reach <= newest;
      all = all && !behind_[i];
    }
    return all;
  }

  // One update of a live set, then, while some of its frames are not of one instant (a stream
  // whose frame came late, or an update that spanned the instant at which the next frames came),
  // updates of the streams behind, each alone: an update of every node of several sensors can
  // take as long as a frame period on a busy machine, and would span the next instant again.
  // It gives up after two frame periods, and four tries, whichever comes later; the set's lock is
  // held.
  XnStatus update_live(std::unique_lock<std::recursive_mutex>& lock) {
    XnContext* context = set_->context.GetUnderlyingObject();
    XnStatus status = xnWaitNoneUpdateAll(context);
    observe_clocks();
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(2 * streams_.front().period_us);
    for (int tries = 0; status == XN_STATUS_OK && !one_instant() && (tries < 4 || Clock::now() < until); ++tries) {
      bool updated = false;
      for (std::size_t i = 0; i < streams_.size() && status == XN_STATUS_OK; ++i) {
        if (!behind_[i] || xnIsNewDataAvailable(streams_[i].id.node, nullptr) == FALSE) continue;
        status = xnWaitAndUpdateData(streams_[i].id.node);
        updated = true;
      }
      if (updated) {
        recording::record_frames(set_->context);  // a recording holds every frame a set may carry
        observe_clocks();
        continue;
      }
      lock.unlock();  // the streams behind have no newer frame yet
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      lock.lock();
    }
    return status;
  }

  // Copies the frames the update latched into a slot, or counts them lost when the ring keeps its
  // oldest sets and is full. False when the thread must end; the set's lock is held.
  bool keep_set() {
    recording::after_update(set_->context);
    Slot* slot = ring_.begin_write();
    if (slot == nullptr) {
      take_frames(lost_frames_);
      ring_.drop(lost_frames_);
      return true;
    }
    if (!copy_current(*slot)) return false;
    take_frames(slot->frames);
    ring_.commit();
    return true;
  }

  // Ends the thread's sets after an update that failed: false, for the thread to end.
  bool end_after(XnStatus status) {
    if (playback_ && player_.IsEOF()) {  // the end of a recording that does not repeat
      ring_.end();
      return false;
    }
    fail("rgbd:acquisitionFailed", std::string("OpenNI could not update the sensor: ") + xnGetStatusString(status) +
                                       ". Acquisition stopped.");
    return false;
  }

  // A recording's player reads the next frames inside the update: it is waited on.
  bool play_one() {
    std::lock_guard<std::recursive_mutex> guard(set_->lock);
    const XnStatus status = xnWaitAndUpdateAll(set_->context.GetUnderlyingObject());
    if (status == XN_STATUS_WAIT_DATA_TIMEOUT) return true;  // a stall: keep waiting
    if (status != XN_STATUS_OK) return end_after(status);
    return keep_set();
  }

  bool acquire_one() {
    bool events = false;
    if (!wait_for_data(events)) return false;
    // A sensor without events makes a frame when asked for one: a full ring that keeps its oldest
    // sets is waited on, as a recording's is, instead of making frames only to lose them.
    if (!events && keep_oldest_ && !ring_.wait_for_room(kPollInterval)) return !stopping();
    std::unique_lock<std::recursive_mutex> lock(set_->lock);
    if (!set_is_due()) {
      lock.unlock();
      if (!events) std::this_thread::sleep_for(std::chrono::microseconds(200));
      return true;
    }
    forget_signals();
    const XnStatus status = update_live(lock);
    if (status != XN_STATUS_OK) return end_after(status);
    return keep_set();
  }

  void loop() {
    while (!stopping()) {
      if (playback_) {
        // A file loses nothing by waiting: with keep_oldest the player waits for room.
        if (keep_oldest_ && !ring_.wait_for_room()) return;
        if (!play_one()) return;
        continue;
      }
      if (!acquire_one()) return;
    }
  }

  // The thread only waits and copies: where the process may, it runs before ordinary work
  // (round-robin real-time, the lowest priority), else at a raised nice value, else as it is.
  static void raise_priority() {
    sched_param param = {};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
  }

  void run() {
    raise_priority();
    try {
      loop();
    } catch (const std::exception& e) {
      fail("rgbd:acquisitionFailed", std::string("the acquisition thread failed: ") + e.what() + ". Acquisition stopped.");
    } catch (...) {
      fail("rgbd:acquisitionFailed", "the acquisition thread failed. Acquisition stopped.");
    }
  }

  std::thread thread_;
  std::mutex signal_mutex_;
  std::condition_variable signal_;
  std::vector<bool> signalled_;  // by stream: a new-data event since the last update
  std::vector<bool> fresh_;      // by stream: a new frame there at the last look (the thread's own)
  std::vector<bool> behind_;     // by stream: not of the set's instant at the last look (the thread's own)
  static constexpr std::int64_t kUnknownOffset = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> clock_offset_us_;  // by sensor: the host's clock less its clock (the thread's own)
  Clock::time_point last_event_ = Clock::now();
  bool stopping_ = false;
  std::mutex error_mutex_;
  bool failed_ = false;
  CallOutcome error_;
};

namespace {

std::atomic<int> running_threads{0};

// At process exit every thread is joined before OpenNI's own exit handlers run (they were
// registered when OpenNI was loaded, before this one, so they run after it).
void halt_every_acquisition() {
  for (OpenRecord* record : live_opens()) {
    if (record->set->acquisition != nullptr) record->set->acquisition->halt();
  }
}

void register_exit_handler() {
  static const bool registered = std::atexit(halt_every_acquisition) == 0;
  (void)registered;
}

bool is_new_in(const ContextSet& set, XnNodeHandle node) {
  for (const StreamLatch& latch : set.latches) {
    if (latch.node == node) return latch.is_new;
  }
  return false;
}

void mark_all_old(ContextSet& set) {
  for (StreamLatch& latch : set.latches) latch.is_new = false;
}

// Ends the set's acquisition when its thread failed; outcome then holds the error to raise.
bool end_if_failed(ContextSet* set, CallOutcome& outcome) {
  if (set->acquisition == nullptr || !set->acquisition->failed(outcome)) return false;
  acquisition::stop_for(set);
  return true;
}

// The host thread's latch: the waits, with the set's lock held.
LatchOutcome latch_by_waiting(OpenRecord* record, const LatchRequest& request) {
  ContextSet& set = *record->set;
  std::lock_guard<std::recursive_mutex> guard(set.lock);
  const XnNodeHandle depth = record->depth.GetHandle();
  const XnNodeHandle image = record->image.GetHandle();
  if (request.view_point_given && request.context_initialised && request.nodes.depth && request.nodes.image &&
      depth != nullptr && image != nullptr) {
    follow_view_point(depth, image, request.adjust_view_point);
  }
  LatchOutcome outcome;
  XnContext* context = set.context.GetUnderlyingObject();
  if (!request.context_initialised || context == nullptr) return outcome;

  // Each stream's frame before the waits, to tell afterwards which frames changed.
  struct Before {
    XnNodeHandle node;
    XnUInt32 frame_id;
    XnUInt64 timestamp;
  };
  Before before[3 * kMaxOpensPerSet];
  std::size_t streams = 0;
  for_each_stream(&set, [&](const SetStream& stream) {
    if (streams < sizeof before / sizeof before[0]) {
      before[streams++] = {stream.node, xnGetFrameID(stream.node), xnGetTimestamp(stream.node)};
    }
  });

  // Without a map stream no wait can latch a frame (and OpenNI's any-wait would sit out its
  // timeout on a context without generators).
  if (streams == 0) {
    set.latches.clear();
    return outcome;
  }
  bool waited = false, updated = false;
  switch (request.wait) {
    case kWaitAll: waited = updated = xnWaitAndUpdateAll(context) == XN_STATUS_OK; break;
    case kWaitAny: waited = updated = xnWaitAnyUpdateAll(context) == XN_STATUS_OK; break;
    case kWaitBoth: {
      // When no stream delivered within the first wait, the second would only time out too: a
      // stalled sensor is reported after one wait (2 s), not two.
      const bool any = xnWaitAnyUpdateAll(context) == XN_STATUS_OK;
      const bool all = any && xnWaitAndUpdateAll(context) == XN_STATUS_OK;
      waited = any && all;
      updated = any;
      break;
    }
  }
  set.waited_on = true;
  if (updated) recording::after_update(set.context);

  bool changed = false;
  set.latches.clear();  // keeps its capacity: no allocation after the first latch
  for (std::size_t i = 0; i < streams; ++i) {
    const bool is_new = xnGetFrameID(before[i].node) != before[i].frame_id ||
                        xnGetTimestamp(before[i].node) != before[i].timestamp;
    set.latches.push_back({before[i].node, is_new});
    changed = changed || is_new;
  }
  outcome.latched = waited && changed;
  return outcome;
}

// A copy of the newest unread set as the latched one; the ring, its counts and the order of the
// sets that the next latches give stay as they are.
LatchOutcome latch_newest(Acquisition& acquisition) {
  ContextSet* set = acquisition.set_;
  LatchOutcome outcome;
  const Slot& latched = acquisition.ring_.latched();
  struct Before {
    std::uint32_t frame_id;
    std::uint64_t timestamp;
  };
  Before before[3 * kMaxOpensPerSet];
  const std::size_t streams = std::min(acquisition.streams_.size(), sizeof before / sizeof before[0]);
  for (std::size_t i = 0; i < streams; ++i) before[i] = {latched.frames[i].frame_id, latched.frames[i].timestamp};
  if (!acquisition.ring_.copy_newest()) {
    mark_all_old(*set);
    return outcome;
  }
  set->latches.clear();
  for (std::size_t i = 0; i < streams; ++i) {
    const SlotFrame& frame = latched.frames[i];
    const bool is_new = frame.frame_id != before[i].frame_id || frame.timestamp != before[i].timestamp;
    set->latches.push_back({acquisition.streams_[i].id.node, is_new});
    outcome.latched = outcome.latched || is_new;
  }
  return outcome;
}

// The latch from the ring: the oldest unread set, waiting for one as long as the waits would.
LatchOutcome latch_from_ring(OpenRecord* record, const LatchRequest& request) {
  ContextSet* set = record->set;
  Acquisition& acquisition = *set->acquisition;
  LatchOutcome outcome;
  if (request.view_point_given && request.nodes.depth && request.nodes.image) {
    std::lock_guard<std::recursive_mutex> guard(set->lock);
    const XnNodeHandle depth = record->depth.GetHandle();
    const XnNodeHandle image = record->image.GetHandle();
    if (depth != nullptr && image != nullptr &&
        (xnIsViewPointAs(depth, image) != FALSE) != request.adjust_view_point) {
      outcome.call = refusal("rgbd:acquiring",
                             "the view point cannot change while the sensor acquires in the background; pass "
                             "adjust_view_point to rgbdStart, or call rgbdStop first.");
      return outcome;
    }
  }
  if (end_if_failed(set, outcome.call)) return outcome;
  if (request.newest) return latch_newest(acquisition);

  set->waited_on = true;
  const FrameRing::PopResult result = acquisition.ring_.pop(kWaitTimeout + kStallMargin);
  if (result != FrameRing::PopResult::kLatched) {
    mark_all_old(*set);
    end_if_failed(set, outcome.call);
    return outcome;
  }
  Slot& slot = acquisition.ring_.latched();
  bool changed = false;
  set->latches.clear();
  for (std::size_t i = 0; i < acquisition.streams_.size(); ++i) {
    Acquisition::Stream& stream = acquisition.streams_[i];
    const SlotFrame& frame = slot.frames[i];
    const bool is_new = frame.frame_id != stream.last_frame_id || frame.timestamp != stream.last_timestamp;
    stream.last_frame_id = frame.frame_id;
    stream.last_timestamp = frame.timestamp;
    set->latches.push_back({stream.id.node, is_new});
    changed = changed || is_new;
  }
  outcome.latched = changed;
  return outcome;
}

void fill_status(const Acquisition* acquisition, AcquisitionStatus& status) {
  status = AcquisitionStatus{};
  if (acquisition == nullptr) return;
  const FrameRing::Counts counts = acquisition->ring_.counts();
  status.acquiring = true;
  status.stalled = acquisition->any_stalled();
  status.buffered = static_cast<std::int64_t>(counts.buffered);
  status.dropped = static_cast<std::int64_t>(counts.dropped);
  status.overflowed = static_cast<std::int64_t>(counts.overflowed);
  status.capacity = static_cast<std::int64_t>(acquisition->ring_.capacity());
  status.bytes = static_cast<std::int64_t>(acquisition->ring_.bytes());
}

CallOutcome start(OpenRecord* record, const AcquisitionSettings& settings, AcquisitionStatus* status) {
  ContextSet* set = record->set;
  if (set->acquisition != nullptr) {
    return refusal("rgbd:alreadyAcquiring",
                   "this sensor's set already acquires in the background; call rgbdStop first.");
  }
  if (settings.buffer < 0) {
    return refusal("rgbd:invalidOptions", "buffer must be a whole number of frame sets, 1 or more.");
  }
  std::unique_ptr<Acquisition> acquisition(new Acquisition(set));
  for_each_stream(set, [&](const SetStream& stream) { acquisition->streams_.emplace_back(stream); });
  if (acquisition->streams_.empty() || set->context.GetUnderlyingObject() == nullptr) {
    return refusal("rgbd:noMapNode", "this sensor (and its set) has no depth, image or IR stream to acquire.");
  }

  std::lock_guard<std::recursive_mutex> guard(set->lock);
  const XnNodeHandle depth = record->depth.GetHandle();
  const XnNodeHandle image = record->image.GetHandle();
  if (settings.view_point_given && depth != nullptr && image != nullptr) {
    follow_view_point(depth, image, settings.adjust_view_point);
  }

  // Each slot holds a whole map of every stream at its present mode.
  std::vector<std::size_t> stream_bytes;
  XnUInt32 slowest_fps = 0;
  for (Acquisition::Stream& stream : acquisition->streams_) {
    XnMapOutputMode mode = {};
    xnGetMapOutputMode(stream.id.node, &mode);
    const std::size_t whole_map = std::size_t(mode.nXRes) * mode.nYRes * bytes_per_pixel(stream.id.kind, stream.id.node);
    stream.bytes = std::max<std::size_t>(whole_map, xnGetData(stream.id.node) != nullptr ? xnGetDataSize(stream.id.node) : 0);
    stream_bytes.push_back(stream.bytes);
    stream.period_us = 1000000 / (mode.nFPS > 0 ? mode.nFPS : 30);
    if (mode.nFPS > 0 && (slowest_fps == 0 || mode.nFPS < slowest_fps)) slowest_fps = mode.nFPS;
  }
  const std::size_t capacity =
      settings.buffer > 0 ? std::size_t(settings.buffer) : std::size_t(2 * (slowest_fps > 0 ? slowest_fps : 30));
  const std::size_t bytes = FrameRing::bytes_for(capacity, stream_bytes);
  const FrameRing::Overflow overflow =
      settings.keep_newest ? FrameRing::Overflow::kKeepNewest : FrameRing::Overflow::kKeepOldest;
  if (bytes > runtime::available_memory() || !acquisition->ring_.allocate(capacity, stream_bytes, overflow)) {
    const std::string asked = bytes == SIZE_MAX ? std::string("more bytes than an address space holds")
                                                : std::to_string(bytes) + " bytes (" + mebibytes(bytes) + ")";
    return refusal("rgbd:outOfMemory", "a buffer of " + std::to_string(capacity) + " frame sets takes " + asked +
                                           ", more than the system has available (" +
                                           mebibytes(runtime::available_memory()) + "); ask for a smaller buffer.");
  }
  acquisition->lost_frames_.resize(acquisition->streams_.size());
  acquisition->keep_oldest_ = !settings.keep_newest;
  acquisition->playback_ = set->context.FindExistingNode(XN_NODE_TYPE_PLAYER, acquisition->player_) == XN_STATUS_OK;

  // The latched set starts as the frames the nodes hold now, none of them new.
  if (!acquisition->copy_current(acquisition->ring_.latched())) {
    CallOutcome failed;
    acquisition->failed(failed);
    return failed;
  }
  // Frames are counted from these on: the last latch before the start.
  for (std::size_t i = 0; i < acquisition->streams_.size(); ++i) {
    Acquisition::Stream& stream = acquisition->streams_[i];
    stream.last_frame_id = stream.taken_frame_id = acquisition->ring_.latched().frames[i].frame_id;
    stream.last_timestamp = stream.taken_timestamp = acquisition->ring_.latched().frames[i].timestamp;
  }
  mark_all_old(*set);

  register_exit_handler();
  acquisition->register_callbacks();
  try {
    acquisition->launch();
  } catch (const std::system_error& e) {
    acquisition->unregister();
    return refusal("rgbd:acquisitionFailed", std::string("the acquisition thread could not start: ") + e.what() + ".");
  }
  running_threads += 1;
  set->acquisition = acquisition.release();
  if (status != nullptr) fill_status(set->acquisition, *status);
  return {};
}

}  // namespace

namespace acquisition {

void stop_for(ContextSet* set) {
  Acquisition* acquisition = set->acquisition;
  if (acquisition == nullptr) return;
  acquisition->halt();  // the set's lock is not held: the thread may be waiting for it
  running_threads -= 1;
  {
    std::lock_guard<std::recursive_mutex> guard(set->lock);
    acquisition->unregister();
    set->acquisition = nullptr;
    mark_all_old(*set);  // readers now see the nodes' own latest frames
  }
  delete acquisition;
}

bool is_acquiring(const ContextSet* set) { return set->acquisition != nullptr; }

bool reads_from(const ContextSet* set, const OpenRecord* record) {
  if (set->acquisition == nullptr) return false;
  const XnNodeHandle nodes[] = {record->depth.GetHandle(), record->image.GetHandle(), record->ir.GetHandle()};
  for (const Acquisition::Stream& stream : set->acquisition->streams_) {
    for (XnNodeHandle node : nodes) {
      if (node != nullptr && node == stream.id.node) return true;
    }
  }
  return false;
}

}  // namespace acquisition

namespace runtime {

LatchOutcome latch(const SensorObjects& objects, const LatchRequest& request) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return {};
  if (request.newest && record->set->acquisition == nullptr) {
    LatchOutcome outcome;
    outcome.call = refusal("rgbd:notAcquiring",
                           "the newest set is latched only while the sensor acquires in the background (rgbdStart).");
    return outcome;
  }
  try {
    return record->set->acquisition != nullptr ? latch_from_ring(record, request) : latch_by_waiting(record, request);
  } catch (...) {
    LatchOutcome outcome;
    outcome.call = refusal("rgbd:outOfMemory", "Out of memory while latching frames.");
    return outcome;
  }
}

LatchedFrame latched_frame(const SensorObjects& objects, StreamKind kind) {
  LatchedFrame frame;
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return frame;
  xn::MapGenerator* generator = generator_of(record, kind);
  const XnNodeHandle node = generator != nullptr ? generator->GetHandle() : nullptr;
  if (node == nullptr) return frame;
  ContextSet& set = *record->set;
  frame.present = true;
  frame.is_new = is_new_in(set, node);

  if (Acquisition* acquisition = set.acquisition) {
    for (std::size_t i = 0; i < acquisition->streams_.size(); ++i) {
      if (acquisition->streams_[i].id.node != node) continue;
      const SlotFrame& slot = acquisition->ring_.latched().frames[i];
      frame.data = slot.data_size > 0 ? slot.data : nullptr;
      frame.data_size = slot.data_size;
      frame.width = slot.width;
      frame.height = slot.height;
      frame.fps = slot.fps;
      frame.pixel_format = slot.pixel_format;
      frame.frame_id = slot.frame_id;
      frame.timestamp = slot.timestamp;
      frame.dropped = static_cast<std::int64_t>(acquisition->ring_.stream_lost(i));
      frame.stalled = acquisition->stalled(i);
      return frame;
    }
  }

  std::lock_guard<std::recursive_mutex> guard(set.lock);
  const xn::MapMetaData* map = nullptr;
  switch (kind) {
    case kDepthStream:
      xnGetDepthMetaData(node, record->depth_md.GetUnderlying());
      map = &record->depth_md;
      break;
    case kImageStream:
      xnGetImageMetaData(node, record->image_md.GetUnderlying());
      map = &record->image_md;
      frame.pixel_format = record->image_md.PixelFormat();
      break;
    case kIrStream:
      xnGetIRMetaData(node, record->ir_md.GetUnderlying());
      map = &record->ir_md;
      break;
  }
  frame.data = map->Data();
  frame.data_size = frame.data != nullptr ? map->DataSize() : 0;
  frame.width = static_cast<std::int32_t>(map->XRes());
  frame.height = static_cast<std::int32_t>(map->YRes());
  frame.fps = static_cast<std::int32_t>(map->FPS());
  frame.frame_id = map->FrameID();
  frame.timestamp = map->Timestamp();
  return frame;
}

CallOutcome start_acquisition(const SensorObjects& objects, const AcquisitionSettings& settings,
                              AcquisitionStatus* status) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return refusal("rgbd:closedHandle", "this sensor handle is not live.");
  try {
    return start(record, settings, status);
  } catch (...) {
    return refusal("rgbd:outOfMemory", "Out of memory while starting acquisition; nothing was started.");
  }
}

bool flush_acquisition(const SensorObjects& objects, std::int64_t* flushed) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr || record->set->acquisition == nullptr) return false;
  // With the set's lock held no set is being taken: every set left in the ring was taken before.
  std::lock_guard<std::recursive_mutex> guard(record->set->lock);
  const std::size_t count = record->set->acquisition->ring_.flush();
  if (flushed != nullptr) *flushed = static_cast<std::int64_t>(count);
  return true;
}

bool stop_acquisition(const SensorObjects& objects, CallOutcome* pending) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr || record->set->acquisition == nullptr) return false;
  CallOutcome error;
  if (record->set->acquisition->failed(error) && pending != nullptr) *pending = error;
  acquisition::stop_for(record->set);
  return true;
}

CallOutcome acquisition_status(const SensorObjects& objects, AcquisitionStatus* status) {
  AcquisitionStatus ignored;
  AcquisitionStatus& out = status != nullptr ? *status : ignored;
  out = AcquisitionStatus{};
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return {};
  CallOutcome outcome;
  if (end_if_failed(record->set, outcome)) return outcome;
  fill_status(record->set->acquisition, out);
  return outcome;
}

void* lock_context(const SensorObjects& objects) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return nullptr;
  record->set->lock.lock();
  return &record->set->lock;
}

void unlock_context(void* token) {
  if (token != nullptr) static_cast<std::recursive_mutex*>(token)->unlock();
}

int acquisition_threads() { return running_threads.load(); }

}  // namespace runtime
}  // namespace rgbd
