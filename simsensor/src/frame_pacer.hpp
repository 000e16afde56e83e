// SPDX-License-Identifier: BSD-3-Clause
// Paces a generator at its mode's frame rate on the sensor's clock. A run of frames has an epoch
// and a first number: frame n is taken at epoch + (n - first) * period, and from then on it is
// the newest frame due. A worker thread tells OpenNI through the node's new-data handlers when a
// frame falls due. In fast pacing there is no thread: a frame is due whenever one is asked for.
#pragma once

#include "callback_list.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace rgbd_sim {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // When a run's frames are taken; two pacers with equal timings take their frames at the same
  // instants under the same numbers.
  struct Timing {
    Clock::time_point epoch;
    Clock::duration period;
    std::uint32_t first = 0;  // the number of the frame taken at the epoch itself
  };

  // Called on the worker thread with the number of each frame that falls due, before the
  // new-data handlers hear of it: the frame is there when OpenNI is told. Called with 0 as the
  // run starts, to get ready for the first frame.
  using Prepare = std::function<void(std::uint32_t frame)>;

  FramePacer(bool paced, CallbackList& newDataHandlers, Prepare prepare = nullptr)
      : paced_(paced), handlers_(newDataHandlers), prepare_(std::move(prepare)) {}
  ~FramePacer() { stop(); }
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // A timing on the module's clock that takes its frames at origin + (k + phase) * period, from
  // the next such instant after the newest tick origin + k * period on, numbered on from
  // `lastFrame`. Pacers of one rate and phase take their frames at the same instants.
  static Timing startingNow(unsigned fps, double phase, std::uint32_t lastFrame);

  // (Re)starts the run with this timing.
  void start(const Timing& timing);
  // Joins the worker; must run before the node that owns the handlers goes away.
  void stop();
  bool running() const { return running_; }
  bool paced() const { return paced_; }
  const Timing& timing() const { return timing_; }
  // The newest frame due now (paced pacing only): timing().first before the first one.
  std::uint32_t newestFrame() const;
  // Microseconds from `since` (the start of the node's context) to the instant frame n is taken;
  // 0 for an instant before it.
  std::uint64_t timestampOf(std::uint32_t frame, Clock::time_point since) const;

 private:
  void run();

  const bool paced_;
  CallbackList& handlers_;
  const Prepare prepare_;
  bool running_ = false;
  Timing timing_{Clock::now(), std::chrono::milliseconds(33), 0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace rgbd_sim
