#pragma once

// What a device controller keeps for its next apply run: start requests, full or partial,
// the partial changes (one setting of one slot or profile each) and the flags that came
// with them. A page, a window or a message handler hands every change to its controller;
// the controller keeps it here whether or not the device is busy, and one run takes
// everything kept so far when nobody holds the busy flag. So no change is lost to a
// running apply, a status poll or a load: the holder starts the kept run when it lets go.
//
// The store lives under the busy flag's lock, so that "is the flag held?" and "keep this"
// are one step and two start requests at once never start two runs.
//
// `Change` is the device's partial change: it has `int slot` (the slot or profile it
// belongs to), `bool silent` (a run of silent changes shows no progress) and operator==
// (the same setting asked for twice is sent once, with what the model holds when the run
// starts). `Flags` has operator|=; flags only go to a full run, a partial run leaves them.

#include <algorithm>
#include <cstdint>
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

// A new stamp for slot or profile `slot`.
struct RenewedStamp {
  int slot = 0;
  uint16_t stamp = 0;
};

template <class Change, class Flags>
class ApplyRequests {
 public:
  explicit ApplyRequests(BusyFlag& busy) : busy_(busy) {}

  // Keeps a start request: a full one, or the partial `change`, with the flags that travel
  // with it. True when nobody holds the busy flag, so that the caller starts the run now
  // (Take); otherwise the holder starts it when it lets go.
  bool Keep(bool full, std::optional<Change> change, const Flags& flags = {}) {
    std::lock_guard lock(busy_.Mutex());
    kept_ = true;
    full_ = full_ || full;
    flags_ |= flags;
    if (change && std::find(partials_.begin(), partials_.end(), *change) == partials_.end()) {
      partials_.push_back(std::move(*change));
    }
    return busy_.HolderLocked() == BusyFlag::Owner::None;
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

  // What one run takes.
  struct Run {
    bool full = false;
    bool forceWrite = false;  // a full run that took changes of its slot: it writes the slot whole
    bool silent = false;      // a partial run whose changes are all silent
    Flags flags;              // a full run's flags
    std::vector<Change> partials;      // the changes of the run's slot (none for a full run)
    std::vector<RenewedStamp> stale;   // new stamps of the other slots that have changes
  };

  // Takes the busy flag for an apply and everything kept, when a request is kept and nobody
  // holds the flag; `underLock` runs under the flag's lock (to copy what is kept beside it).
  // The run writes `slot`; changes of another slot (0 to stamps.size()-1) cannot be sent to
  // the device, which is on this one: their slot gets a new stamp (never its stamp in
  // `stamps`), so that the device counts as not holding it and gets it whole when that slot
  // is applied.
  template <class UnderLock>
  std::optional<Run> Take(int slot, std::span<const uint16_t> stamps, UnderLock&& underLock) {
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
      if (change.slot == slot) {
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
  BusyFlag& busy_;
  bool kept_ = false;
  bool full_ = false;
  Flags flags_{};
  std::vector<Change> partials_;
};

}  // namespace zorv
