#include "frame_pacer.hpp"

namespace rgbd_sim {

void FramePacer::start(unsigned fps) {
  stop();
  running_ = true;
  if (!paced_) {
    handlers_.raise();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    due_ = false;
  }
  worker_ = std::thread([this, fps] { run(fps == 0 ? 30 : fps); });
}

void FramePacer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    due_ = false;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  running_ = false;
}

bool FramePacer::frameDue() {
  if (!running_) return false;
  if (!paced_) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return due_;
}

bool FramePacer::takeFrame() {
  if (!running_) return false;
  if (!paced_) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool was = due_;
  due_ = false;
  return was;
}

void FramePacer::run(unsigned fps) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / fps);
  auto next = Clock::now() + period;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
    due_ = true;
    next += period;
    lock.unlock();
    handlers_.raise();
    lock.lock();
  }
}

}  // namespace rgbd_sim
