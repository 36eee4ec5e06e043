#pragma once

// A one-shot timer on a clock that moves only when the test moves it (Advance): the pause
// after a device change ends when the test says its time has passed, not after real seconds.
// UI thread only.

#include <functional>
#include <optional>

#include "device/catalogue/DeviceChangeHandler.h"

namespace zorv::test {

class ManualTimer : public OneShotTimer {
 public:
  void Start(int ms, std::function<void()> done) override {
    dueAt_ = now_ + ms;
    done_ = std::move(done);
  }
  void Stop() override {
    dueAt_.reset();
    done_ = nullptr;
  }
  // The time until the timer falls due; nothing while it does not run.
  std::optional<int> DueIn() const {
    if (!dueAt_) return std::nullopt;
    return *dueAt_ > now_ ? *dueAt_ - now_ : 0;
  }
  // Moves the clock on by `ms`: the timer fires when its time comes, and again when the call
  // started it anew and that time comes too.
  void Advance(int ms) {
    const long long until = now_ + ms;
    while (dueAt_ && *dueAt_ <= until) {
      now_ = *dueAt_;
      std::function<void()> done = std::move(done_);
      Stop();
      if (done) done();
    }
    now_ = until;
  }
  long long Now() const { return now_; }

 private:
  long long now_ = 0;
  std::optional<long long> dueAt_;
  std::function<void()> done_;
};

}  // namespace zorv::test
