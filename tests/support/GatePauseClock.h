#pragma once

// Protocol pauses of worker threads wait while the gate is closed; the UI thread never waits.
// Holds an apply in the middle of its run for as long as a test needs. The gate starts
// closed; Close holds the next run again.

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
    if (opened_) return;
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
  void Close() {
    std::lock_guard lock(mutex_);
    opened_ = false;
    waiting_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool waiting_ = false;
  bool opened_ = false;
};

}  // namespace zorv::test
