#pragma once

// The busy flag of a device controller: one owner at a time (an apply run, a status poll, a
// load), and nobody lets go of another owner's hold. Work asked for while the flag is held
// waits: tasks given to RunWhenIdle run, in order, as soon as the holder lets go.
//
// The flag's lock is also the lock of what its controller keeps beside it (requests kept for
// the next run), so that "is the flag held?" and "keep this" are one step: such code locks
// Mutex() and uses the ...Locked calls.

#include <deque>
#include <functional>
#include <mutex>

namespace zorv {

class BusyFlag {
 public:
  enum class Owner { None, Apply, StatusPoll, Load };

  std::mutex& Mutex() const { return mutex_; }

  // Takes the flag for `owner` when nobody holds it.
  bool Take(Owner owner);
  bool TakeLocked(Owner owner);
  Owner HolderLocked() const { return owner_; }
  // Lets go of `owner`'s hold (nobody else's), then runs the waiting tasks while nobody
  // takes the flag again. False when `owner` did not hold it.
  bool Release(Owner owner);

  bool IsBusy() const;
  bool Holds(Owner owner) const;
  // Runs `task` at once when nobody holds the flag, else when the holder lets go.
  void RunWhenIdle(std::function<void()> task);

 private:
  mutable std::mutex mutex_;
  Owner owner_ = Owner::None;
  std::deque<std::function<void()>> idleTasks_;
};

}  // namespace zorv
