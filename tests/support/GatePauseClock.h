#pragma once

// Protocol pauses of worker threads wait while the gate is closed; the UI thread never waits,
// and the status reads (made on the kind's worker, named "status ...") only while a test
// holds them (HoldStatusReads). Holds an apply in
// the middle of its run for as long as a test needs. The gate starts
// closed; Close holds the next run again; Pass lets a held run go on for a number of pauses
// and holds it again at the one after them.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "device/PauseClock.h"
#include "platform/ThreadName.h"
#include "skin/Skin.h"

namespace zorv::test {

class GatePauseClock final : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds /*duration*/) override {
    if (IsUiThread()) return;
    if (ThisThreadName().starts_with("status ")) {
      std::unique_lock lock(mutex_);
      statusWaiting_ = holdStatus_;
      open_.wait(lock, [&] { return !holdStatus_; });
      statusWaiting_ = false;
      return;
    }
    std::unique_lock lock(mutex_);
    if (opened_) return;
    if (passes_ > 0) {
      --passes_;
      return;
    }
    waiting_ = true;
    ++holds_;
    open_.wait(lock, [&] { return opened_ || passes_ > 0; });
    if (!opened_) --passes_;
  }
  // A worker reached a pause and waits there.
  bool Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // How many times a worker has been held so far: a test that lets a run go on waits for
  // this to grow, so that what the worker posted before its next pause has all been sent.
  int Holds() {
    std::lock_guard lock(mutex_);
    return holds_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    open_.notify_all();
  }
  void Pass(int pauses) {
    std::lock_guard lock(mutex_);
    passes_ += pauses;
    open_.notify_all();
  }
  // Status reads (held by no other call) wait at their pauses from HoldStatusReads to
  // ReleaseStatusReads; StatusReadWaiting: one waits now.
  void HoldStatusReads() {
    std::lock_guard lock(mutex_);
    holdStatus_ = true;
  }
  void ReleaseStatusReads() {
    std::lock_guard lock(mutex_);
    holdStatus_ = false;
    open_.notify_all();
  }
  bool StatusReadWaiting() {
    std::lock_guard lock(mutex_);
    return statusWaiting_;
  }
  void Close() {
    std::lock_guard lock(mutex_);
    opened_ = false;
    waiting_ = false;
    passes_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool waiting_ = false;
  bool opened_ = false;
  int passes_ = 0;
  int holds_ = 0;
  bool holdStatus_ = false;
  bool statusWaiting_ = false;
};

}  // namespace zorv::test
