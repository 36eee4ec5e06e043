#pragma once

// Pieces of the apply tests of both device kinds, beside the UI thread's stand-in: a pause
// clock that can hold a worker in the middle of its traffic, the shape of a frame as the
// simulated device received it, and a page that records what it was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "QueuedUi.h"
#include "device/PauseClock.h"
#include "device/hid/SimulatedFirmware.h"
#include "platform/UiDispatch.h"

namespace zorv::test {

// A pause clock that returns at once and can hold the worker at its n-th pause until the test
// lets it go, so that the test can act while a run is in the middle of its traffic.
class GateClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    ++pauses_;
    if (gateAt_ > 0 && pauses_ == gateAt_) {
      parked_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      parked_ = false;
    }
  }
  // Holds the pause that comes `n` pauses from now.
  void GateAfter(int n) {
    std::lock_guard lock(mutex_);
    gateAt_ = pauses_ + n;
    released_ = false;
  }
  bool WaitParked(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return parked_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      gateAt_ = 0;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int pauses_ = 0;
  int gateAt_ = 0;
  bool parked_ = false;
  bool released_ = false;
};

// One frame without its sequence number and data: command, sub-command, address, length.
struct FrameShape {
  uint8_t command = 0;
  uint8_t sub = 0;
  uint16_t address = 0;
  uint8_t length = 0;
  bool operator==(const FrameShape&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FrameShape& f) {
  return out << "{" << std::hex << int(f.command) << "/" << int(f.sub) << " @" << std::dec << f.address
             << " #" << int(f.length) << "}";
}

// What a controller asked of a recording page, and the results of its runs; safe from any
// thread.
template <class Result>
class PageRecorder {
 public:
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool Saw(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }
  std::vector<Result> Results() const {
    std::lock_guard lock(mutex_);
    return results_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    results_.clear();
  }

 protected:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  void AddResult(const Result& result) {
    std::lock_guard lock(mutex_);
    results_.push_back(result);
    events_.push_back("ApplyFinished");
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<Result> results_;
};

inline std::vector<FrameShape> Shapes(const std::vector<ReceivedFrame>& frames) {
  std::vector<FrameShape> out;
  for (const auto& f : frames) out.push_back({f.command(), f.subCommand(), f.address(), f.length()});
  return out;
}

// The settings a device was written, one entry per write, by the command that wrote it: the
// frames of one setting (its parts, its repeats) count once, reads and the stamps and slot
// choices (command 2) are left out. A partial apply of kind k writes command k.
inline std::vector<int> WrittenSettings(const std::vector<ReceivedFrame>& frames) {
  std::vector<int> out;
  int last = -1;
  for (const auto& f : frames) {
    if (f.isReadRequest()) continue;
    const int command = f.command();
    if (command != last && command != 2) out.push_back(command);
    last = command;
  }
  return out;
}

}  // namespace zorv::test
