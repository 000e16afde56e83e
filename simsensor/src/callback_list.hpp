// Handlers OpenNI registers on a node (new data, mode change, ...), called from any thread.
#pragma once

#include <XnModuleInterface.h>

#include <mutex>
#include <utility>
#include <vector>

namespace rgbd_sim {

class CallbackList {
 public:
  XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    handle = reinterpret_cast<XnCallbackHandle>(++lastId_);
    entries_.push_back({handle, {handler, cookie}});
    return XN_STATUS_OK;
  }
  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == handle) {
        entries_.erase(it);
        return;
      }
  }
  void raise() {
    std::vector<Entry> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = entries_;
    }
    for (const auto& e : copy) e.second.first(e.second.second);
  }

 private:
  using Entry = std::pair<XnCallbackHandle, std::pair<XnModuleStateChangedHandler, void*>>;
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uintptr_t lastId_ = 0;
};

}  // namespace rgbd_sim
