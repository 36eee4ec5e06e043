/*
 * Real pauses put the calling thread to sleep, while recorded ones return at once and join a list
 * under a mutex, which the readers copy or sum under the same mutex.
 */
#include "device/PauseClock.h"

#include <numeric>
#include <thread>

namespace zorv {

void SleepingPauseClock::Pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void RecordingPauseClock::Pause(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  pauses_.push_back(static_cast<int>(duration.count()));
}

std::vector<int> RecordingPauseClock::Pauses() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

int RecordingPauseClock::TotalMs() const {
  std::lock_guard lock(mutex_);
  return std::accumulate(pauses_.begin(), pauses_.end(), 0);
}

void RecordingPauseClock::Clear() {
  std::lock_guard lock(mutex_);
  pauses_.clear();
}

}  // namespace zorv
