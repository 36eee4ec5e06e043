#pragma once

// A timer of the UI thread owned by the part that arms it: one pause (Start) or a period
// (StartEvery), on the event loop; it stops when its owner ends. The header stays plain C++.

#include <functional>
#include <memory>

#include "platform/OneShotTimer.h"

class QTimer;

namespace zorv {

class PartTimer final : public OneShotTimer {
 public:
  PartTimer();
  ~PartTimer() override;
  PartTimer(const PartTimer&) = delete;
  PartTimer& operator=(const PartTimer&) = delete;

  // Calls `done` once, `ms` milliseconds from now; replaces what was armed.
  void Start(int ms, std::function<void()> done) override;
  // Calls `tick` every `ms` milliseconds until stopped; replaces what was armed.
  void StartEvery(int ms, std::function<void()> tick);
  void Stop() override;
  bool Active() const;
  // The time comes now (tests): what Start or StartEvery armed runs as when its time comes;
  // nothing when nothing is armed.
  void ExpireForTesting() { Expired(); }

 private:
  void Expired();

  std::unique_ptr<QTimer> timer_;
  std::function<void()> call_;
  bool repeating_ = false;
};

}  // namespace zorv
