// Paces a generator at its mode's frame rate: a worker thread marks a frame as due and tells
// OpenNI through the node's new-data handlers. In fast pacing there is no thread and a frame is
// always due while generating.
#pragma once

#include "callback_list.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rgbd_sim {

class FramePacer {
 public:
  FramePacer(bool paced, CallbackList& newDataHandlers) : paced_(paced), handlers_(newDataHandlers) {}
  ~FramePacer() { stop(); }
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  void start(unsigned fps);
  // Joins the worker; must run before the node that owns the handlers goes away.
  void stop();
  bool running() const { return running_; }
  bool frameDue();
  // Consumes the due frame, if any; returns whether there was one.
  bool takeFrame();

 private:
  void run(unsigned fps);

  const bool paced_;
  CallbackList& handlers_;
  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool due_ = false;
  std::thread worker_;
};

}  // namespace rgbd_sim
