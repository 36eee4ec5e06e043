#pragma once

// Protocol pauses of worker threads wait until the gate opens; the UI thread never waits.
// Holds an apply in the middle of its run for as long as a test needs.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "device/PauseClock.h"
#include "skin/Skin.h"

namespace zorv::test {

class GatePauseClock final : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds /*duration*/) override {
    if (IsUiThread()) return;
    std::unique_lock lock(mutex_);
    waiting_ = true;
    open_.wait(lock, [&] { return opened_; });
  }
  // A worker reached a pause and waits there.
  bool Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool waiting_ = false;
  bool opened_ = false;
};

}  // namespace zorv::test
