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
  // The newest instant of the grid origin + offset + k * period that is not after now.
  const nanoseconds elapsed = std::chrono::duration_cast<nanoseconds>(Clock::now() - kClockOrigin) - offset;
  const long long k = elapsed.count() >= 0 ? elapsed.count() / period.count() : -1;
  const auto epoch = kClockOrigin + std::chrono::duration_cast<Clock::duration>(offset + period * k);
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
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (wake_.wait_until(lock, timing_.epoch + timing_.period * step, [this] { return quit_; })) break;
    ++step;
    lock.unlock();
    handlers_.raise();
    lock.lock();
  }
}

}  // namespace rgbd_sim
