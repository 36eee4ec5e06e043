#pragma once

// What a device controller keeps for its next apply run: start requests, full or partial,
// the partial changes (one setting of one slot or profile each) and the flags that came
// with them. A page, a window or a message handler hands every change to its controller;
// the controller keeps it here whether or not the device is busy or there, and one run takes
// everything kept so far when nobody holds the busy flag and the device is there. So no
// change is lost to a running apply, a status poll or a load (the holder starts the kept run
// when it lets go), nor to a device that is away: no run starts against it, and the full
// apply of its return takes what was kept, writing the slot whole.
//
// A setting of the whole device (a sleep time, a power setting) is kept with the slot
// kDeviceWide: it belongs to no slot or profile, so a slot or profile change before the run
// does not file it under another slot; any run sends it.
//
// The store lives under the busy flag's lock, so that "is the flag held?" and "keep this"
// are one step and two start requests at once never start two runs.
//
// `Change` is the device's partial change: it has `int slot` (the slot or profile it
// belongs to, or kDeviceWide), `bool silent` (a run of silent changes shows no progress) and operator==
// (the same setting asked for twice is sent once, with what the model holds when the run
// starts). `Flags` has operator|= and Rewrites() (what a full run with them writes whole);
// flags only go to a full run, a partial run leaves them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/BusyFlag.h"

namespace zorv {

// A configuration stamp, 1 to 65535, drawn at random.
uint16_t NewConfigStamp();
// A new stamp equal to none of `avoid`: a device that misses it must not match by chance.
uint16_t NewConfigStampOtherThan(std::initializer_list<uint16_t> avoid);

// The slot of a change that belongs to the whole device, not to one slot or profile.
inline constexpr int kDeviceWide = -1;

// What a full run writes whole because of its flags, though the device holds the slot.
enum class ApplyRewrite { None, Slot, EverySlot };

// A new stamp for slot or profile `slot`.
struct RenewedStamp {
  int slot = 0;
  uint16_t stamp = 0;
};

// The files a run's end writes, in the order that keeps the stored stamps true after a stop at
// any write (a stored stamp equal to the device's says the device holds what the files say):
// the new stamps the device did not take say it does not hold their slots, so they are stored
// first; the stamp of slot `taken` (-1: none), which the device took, only after
// `saveContent` kept what it describes, and not at all when that failed (the files then hold
// less than the device, and the next start puts the files' content back on it).
// `saveContent` returns whether everything was kept; `storeStamps` is given a part of `stamps`.
template <class SaveContent, class StoreStamps>
void SaveRunEnd(const std::vector<RenewedStamp>& stamps, int taken, SaveContent&& saveContent,
                StoreStamps&& storeStamps) {
  std::vector<RenewedStamp> notHeld;
  std::vector<RenewedStamp> held;
  for (const RenewedStamp& s : stamps) (s.slot == taken ? held : notHeld).push_back(s);
  if (!notHeld.empty()) storeStamps(notHeld);
  if (saveContent() && !held.empty()) storeStamps(held);
}

template <class Change, class Flags>
class ApplyRequests {
 public:
  explicit ApplyRequests(BusyFlag& busy) : busy_(busy) {}

  // Whether the device is there to be written (UI thread); none set: it always is.
  void SetDevicePresent(std::function<bool()> present) { present_ = std::move(present); }
  bool DevicePresent() const { return !present_ || present_(); }

  // Keeps a start request: a full one, or the partial `change`, with the flags that travel
  // with it. True when nobody holds the busy flag and the device is there, so that the
  // caller starts the run now (Take); otherwise the holder starts it when it lets go, or the
  // device's return does.
  bool Keep(bool full, std::optional<Change> change, const Flags& flags = {}) {
    if (!DevicePresent()) {
      Store(full, std::move(change), flags);
      return false;
    }
    std::lock_guard lock(busy_.Mutex());
    StoreLocked(full, std::move(change), flags);
    return busy_.HolderLocked() == BusyFlag::Owner::None;
  }
  // Keeps the partial `change` only while `owner` holds the busy flag (whose release starts
  // the run that takes it).
  void KeepWhileHeldBy(BusyFlag::Owner owner, Change change) {
    std::lock_guard lock(busy_.Mutex());
    if (busy_.HolderLocked() == owner) StoreLocked(false, std::move(change), Flags{});
  }
  // Flags for the next full run, without a request of their own (the request follows).
  void AddFlags(const Flags& flags) {
    std::lock_guard lock(busy_.Mutex());
    flags_ |= flags;
  }
  Flags PendingFlags() const {
    std::lock_guard lock(busy_.Mutex());
    return flags_;
  }
  // Whether a request waits for the next run.
  bool HasKept() const {
    std::lock_guard lock(busy_.Mutex());
    return kept_;
  }

  // What one run takes.
  struct Run {
    bool full = false;
    bool forceWrite = false;  // a full run that took changes of its slot: it writes the slot whole
    bool silent = false;      // a partial run whose changes are all silent
    Flags flags;              // a full run's flags
    std::vector<Change> partials;      // the changes of the run's slot (none for a full run)
    std::vector<RenewedStamp> stale;   // new stamps of the other slots that have changes
  };

  // Takes the busy flag for an apply and everything kept, when a request is kept, nobody
  // holds the flag and the device is there; `underLock` runs under the flag's lock (to copy
  // what is kept beside it). The run writes `slot`, and sends the device-wide changes; changes
  // of another slot (0 to stamps.size()-1) cannot be sent to the device, which is on this
  // one: their slot gets a new stamp (never its stamp in `stamps`), so that the device counts
  // as not holding it and gets it whole when that slot is applied.
  template <class UnderLock>
  std::optional<Run> Take(int slot, std::span<const uint16_t> stamps, UnderLock&& underLock) {
    if (!DevicePresent()) return std::nullopt;
    Run run;
    {
      std::lock_guard lock(busy_.Mutex());
      if (!kept_ || !busy_.TakeLocked(BusyFlag::Owner::Apply)) return std::nullopt;
      run.full = full_;
      if (run.full) {
        run.flags = flags_;
        flags_ = Flags{};
      }
      run.partials = std::move(partials_);
      partials_.clear();
      kept_ = false;
      full_ = false;
      underLock();
    }
    std::vector<Change> sendable;
    for (Change& change : run.partials) {
      if (change.slot == slot || change.slot == kDeviceWide) {
        sendable.push_back(std::move(change));
      } else if (change.slot >= 0 && static_cast<size_t>(change.slot) < stamps.size() &&
                 std::none_of(run.stale.begin(), run.stale.end(),
                              [&](const RenewedStamp& s) { return s.slot == change.slot; })) {
        run.stale.push_back({change.slot, NewConfigStampOtherThan({stamps[static_cast<size_t>(change.slot)]})});
      }
    }
    run.partials = std::move(sendable);
    if (run.full) {
      run.forceWrite = !run.partials.empty();
      run.partials.clear();
    } else {
      run.silent = std::all_of(run.partials.begin(), run.partials.end(),
                               [](const Change& c) { return c.silent; });
    }
    return run;
  }

 private:
  void Store(bool full, std::optional<Change> change, const Flags& flags) {
    std::lock_guard lock(busy_.Mutex());
    StoreLocked(full, std::move(change), flags);
  }
  void StoreLocked(bool full, std::optional<Change> change, const Flags& flags) {
    kept_ = true;
    full_ = full_ || full;
    flags_ |= flags;
    if (change && std::find(partials_.begin(), partials_.end(), *change) == partials_.end()) {
      partials_.push_back(std::move(*change));
    }
  }

  BusyFlag& busy_;
  std::function<bool()> present_;
  bool kept_ = false;
  bool full_ = false;
  Flags flags_{};
  std::vector<Change> partials_;
};

}  // namespace zorv
