// SPDX-License-Identifier: BSD-3-Clause
#include "recorded_state.hpp"

#include "node_identity.hpp"

#include <ctime>

namespace rgbd_sim {

// Recorder, cookie and node name change under one lock, so a property change reported from another
// thread goes out with a matching set of the three.
void RecordedState::begin(XnNodeNotifications* notifications, void* cookie, const std::string& node) {
  std::lock_guard<std::mutex> lock(mutex_);
  notifications_ = notifications;
  cookie_ = cookie;
  node_ = node;
}

// Waits for a notification in progress, as the senders hold the same mutex during their call. Once
// this returns, the recorder is not called again until the next begin.
void RecordedState::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  notifications_ = nullptr;
  cookie_ = nullptr;
}

// The recorder is called with the mutex held, so its handler must not come back into this object
// on the same thread: std::mutex is not recursive. The recorder's own status is returned.
XnStatus RecordedState::intChanged(const char* property, XnUInt64 value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (notifications_ == nullptr) return XN_STATUS_OK;
  return notifications_->OnNodeIntPropChanged(cookie_, node_.c_str(), property, value);
}

XnStatus RecordedState::realChanged(const char* property, XnDouble value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (notifications_ == nullptr) return XN_STATUS_OK;
  return notifications_->OnNodeRealPropChanged(cookie_, node_.c_str(), property, value);
}

XnStatus RecordedState::stringChanged(const char* property, const char* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (notifications_ == nullptr) return XN_STATUS_OK;
  return notifications_->OnNodeStringPropChanged(cookie_, node_.c_str(), property, value);
}

XnStatus RecordedState::generalChanged(const char* property, XnUInt32 size, const void* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (notifications_ == nullptr) return XN_STATUS_OK;
  return notifications_->OnNodeGeneralPropChanged(cookie_, node_.c_str(), property, size, value);
}

XnStatus notifyIdentity(RecordedState& state, int sensor) {
  char name[64];
  deviceNameOf(sensor, name, sizeof name);
  // Starts out empty so that a failed time conversion still leaves a terminated string to send.
  char recordedAt[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(recordedAt, sizeof recordedAt, "%Y-%m-%dT%H:%M:%SZ", &utc);
  XnStatus status = state.stringChanged(kRecordedVendorProperty, kVendor);
  // The first failure skips the remaining properties and is returned; NotifyExState then leaves
  // out the node's own state too.
  if (status == XN_STATUS_OK) status = state.stringChanged(kRecordedNameProperty, name);
  if (status == XN_STATUS_OK) status = state.stringChanged(kRecordedSerialProperty, serialOf(sensor));
  if (status == XN_STATUS_OK) status = state.stringChanged(kRecordedAtProperty, recordedAt);
  return status;
}

}  // namespace rgbd_sim
