#pragma once

// The pauses of the device protocol (50 ms after every send, 20 ms after a missed reply)
// go through a clock object, so that tests and benchmarks run at full speed and can check
// which pauses were asked for.

#include <chrono>
#include <mutex>
#include <vector>

namespace zorv {

class PauseClock {
 public:
  virtual ~PauseClock() = default;
  virtual void Pause(std::chrono::milliseconds duration) = 0;
};

// The program's clock: the calling thread sleeps.
class SleepingPauseClock final : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds duration) override;
};

// Returns at once and remembers every pause asked for, in order. Thread-safe.
class RecordingPauseClock final : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds duration) override;
  // The pauses in milliseconds, in the order they were asked for.
  std::vector<int> Pauses() const;
  int TotalMs() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<int> pauses_;
};

}  // namespace zorv
