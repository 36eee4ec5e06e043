/*
 * Hands the flag to one owner at a time under a mutex, and queues tasks that arrive meanwhile for
 * Release to run.
 */
#include "platform/BusyFlag.h"

namespace zorv {

bool BusyFlag::Take(Owner owner) {
  std::lock_guard lock(mutex_);
  return TakeLocked(owner);
}

bool BusyFlag::TakeLocked(Owner owner) {
  if (owner_ != Owner::None) return false;
  owner_ = owner;
  return true;
}

bool BusyFlag::Release(Owner owner) {
  {
    std::lock_guard lock(mutex_);
    if (owner_ != owner) return false;
    owner_ = Owner::None;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (owner_ != Owner::None || idleTasks_.empty()) break;
      task = std::move(idleTasks_.front());
      idleTasks_.pop_front();
    }
    // Runs without the lock, so the task may take the flag itself; if it keeps it, the loop stops
    // and the remaining tasks wait for that owner's Release.
    task();
  }
  return true;
}

bool BusyFlag::IsBusy() const {
  std::lock_guard lock(mutex_);
  return owner_ != Owner::None;
}

bool BusyFlag::Holds(Owner owner) const {
  std::lock_guard lock(mutex_);
  return owner_ == owner;
}

void BusyFlag::RunWhenIdle(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (owner_ != Owner::None) {
      idleTasks_.push_back(std::move(task));
      return;
    }
  }
  task();
}

}  // namespace zorv
