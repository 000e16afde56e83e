// SPDX-License-Identifier: BSD-3-Clause
#include "frame_pacer.hpp"

namespace rgbd_sim {
namespace {

// Timestamps count from here: the module's load, for every node of every sensor.
const FramePacer::Clock::time_point kClockOrigin = FramePacer::Clock::now();

}  // namespace

FramePacer::Timing FramePacer::startingNow(unsigned fps, double phase, std::uint32_t lastFrame) {
  using std::chrono::nanoseconds;
  const nanoseconds period(1000000000LL / (fps == 0 ? 30 : fps));
  const nanoseconds offset(static_cast<long long>(period.count() * phase));
  // The sensor's clock ticks at origin + k * period; the newest tick not after now starts the run,
  // and a camera with a phase takes its frames that part of a period after each tick. Cameras of
  // one sensor started within one period so number their frames alike: frame n of a phase-0.5
  // camera is taken half a period after frame n of a phase-0 one, whenever in the period they start.
  const nanoseconds elapsed = std::chrono::duration_cast<nanoseconds>(Clock::now() - kClockOrigin);
  const long long k = elapsed.count() / period.count();
  const auto epoch = kClockOrigin + std::chrono::duration_cast<Clock::duration>(period * k + offset);
  return Timing{epoch, std::chrono::duration_cast<Clock::duration>(period), lastFrame};
}

void FramePacer::start(const Timing& timing) {
  stop();
  timing_ = timing;
  running_ = true;
  if (!paced_) {
    handlers_.raise();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
  }
  worker_ = std::thread([this] { run(); });
}

void FramePacer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  running_ = false;
}

std::uint32_t FramePacer::newestFrame() const {
  const auto elapsed = Clock::now() - timing_.epoch;
  if (elapsed < Clock::duration::zero()) return timing_.first;
  return timing_.first + static_cast<std::uint32_t>(elapsed / timing_.period);
}

std::uint64_t FramePacer::timestampOf(std::uint32_t frame, Clock::time_point since) const {
  const auto at = timing_.epoch + timing_.period * (static_cast<std::int64_t>(frame) - timing_.first);
  if (at <= since) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(at - since).count());
}

// The timing is set before the worker starts and not changed while it runs.
void FramePacer::run() {
  std::int64_t step = 1;
  while (timing_.epoch + timing_.period * step <= Clock::now()) ++step;  // a run restarted late
  if (prepare_) prepare_(0);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (wake_.wait_until(lock, timing_.epoch + timing_.period * step, [this] { return quit_; })) break;
    const std::uint32_t due = timing_.first + static_cast<std::uint32_t>(step);
    ++step;
    lock.unlock();
    if (prepare_) prepare_(due);
    handlers_.raise();
    lock.lock();
  }
}

}  // namespace rgbd_sim
