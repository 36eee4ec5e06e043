/*
 * One mutex guards both the records and the stop flag, and pushing or stopping wakes waiters
 * through one condition variable.
 */
#include "device/DeviceEvent.h"

namespace zorv {

bool DeviceEventQueue::Push(const DeviceEvent& event) {
  {
    std::lock_guard lock(deviceEventMutex_);
    if (stopped_ || events_.size() >= kLimit) return false;
    events_.push_back(event);
  }
  ready_.notify_one();
  return true;
}

std::optional<DeviceEvent> DeviceEventQueue::WaitPop() {
  std::unique_lock lock(deviceEventMutex_);
  // The predicate also catches a record pushed before this wait began, whose notify reached
  // nobody.
  ready_.wait(lock, [&] { return stopped_ || !events_.empty(); });
  if (stopped_) return std::nullopt;
  const DeviceEvent front = events_.front();
  events_.pop_front();
  return front;
}

void DeviceEventQueue::Stop() {
  {
    std::lock_guard lock(deviceEventMutex_);
    stopped_ = true;
    // Records still queued are discarded, so none is delivered after a stop.
    events_.clear();
  }
  ready_.notify_all();
}

size_t DeviceEventQueue::Size() const {
  std::lock_guard lock(deviceEventMutex_);
  return events_.size();
}

}  // namespace zorv
