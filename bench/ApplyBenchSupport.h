#pragma once

// Pieces of the apply benchmarks: a pause clock that takes the protocol's pauses out and adds
// them up, and a UI thread that is the benchmark's own.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "device/PauseClock.h"
#include "platform/UiDispatch.h"

namespace zorv::bench {

// Takes the pauses out and adds them up.
class SummingClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mutex_);
    total_ += duration.count();
  }
  int64_t TakeTotal() {
    std::lock_guard lock(mutex_);
    const int64_t total = total_;
    total_ = 0;
    return total;
  }

 private:
  std::mutex mutex_;
  int64_t total_ = 0;
};

// The UI thread is the benchmark's own: it runs what the worker posts.
class InlineUi : public UiDispatcher {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void RunPosted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace zorv::bench
