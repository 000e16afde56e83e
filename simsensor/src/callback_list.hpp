// SPDX-License-Identifier: BSD-3-Clause
// Handlers OpenNI registers on a node (new data, mode change, ...), called from any thread.
//
// A handler runs with the list locked: OpenNI frees a handler's cookie as soon as it unregisters
// it, so once remove() has returned no call of that handler may still be running on the pacer's
// thread. OpenNI's handlers only signal events and take none of its locks, and the lock is
// recursive, so a handler that registers or unregisters on the same thread cannot deadlock.
#pragma once

#include <XnModuleInterface.h>

#include <mutex>
#include <utility>
#include <vector>

namespace rgbd_sim {

class CallbackList {
 public:
  XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = reinterpret_cast<XnCallbackHandle>(++lastId_);
    entries_.push_back({handle, {handler, cookie}});
    return XN_STATUS_OK;
  }
  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == handle) {
        entries_.erase(it);
        return;
      }
  }
  void raise() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A copy, so that a handler that changes the list does not invalidate the iteration.
    const std::vector<Entry> copy = entries_;
    for (const auto& e : copy) e.second.first(e.second.second);
  }

 private:
  using Entry = std::pair<XnCallbackHandle, std::pair<XnModuleStateChangedHandler, void*>>;
  std::recursive_mutex mutex_;
  std::vector<Entry> entries_;
  std::uintptr_t lastId_ = 0;
};

}  // namespace rgbd_sim
