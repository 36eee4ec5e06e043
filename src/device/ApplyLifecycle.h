#pragma once

// The apply lifecycle both device kinds share: the busy flag and what is kept for the next run
// (ApplyRequests), a run's start on the UI thread (what it takes, the status poll stopped, the
// worker thread), its end posted back to the UI thread, and the follow-up run that starts when
// the flag is let go and takes everything kept meanwhile. Each controller owns one and is its
// Kind: what differs between the keyboard and the mouse is what a run writes and what its end
// shows, not when a run may start.
//
// The rules it keeps, for every caller:
//   busy    a request while anybody holds the flag (a run, a status poll, a load) is kept;
//           the holder's release starts one run that takes all of it.
//   absent  a request while the device is away is kept, and no run starts against it; the
//           full apply of its return takes what was kept and writes the slot whole. The slots
//           it changes count as not held at once (new stamps in the model and its file), so
//           that the device gets them also when the program ends before it returns: the next
//           start's full apply finds the stamps unequal.
//   device  what the device changed by itself (a lighting key, a DPI key) is kept when a run
//           is writing, whose snapshot is older: the follow-up sends the model's value again.
//           Otherwise the device already holds it and nothing is sent.
//   switch  the device is on another slot by its own doing, whatever told the program (its
//           slot or profile key, a status report) and whichever page is in front: one call
//           (DeviceSwitched) records it and keeps a full apply. A slot the device switched to
//           during a run got part of what the run wrote: at the run's end the run's slot and
//           that slot count as not held (new stamps in the model), so each is written whole
//           when it is applied next (the switch's own full apply does it for the slot the
//           device is on).
//
// Threads: the UI thread, apart from the worker and what is guarded by the flag's lock (the
// kept requests, what is known of the device and since when, the timer's armed flag). The worker thread also
// makes the device reads of the flag's other holders (ReadOnWorker: status polls, loads). Ui is required for a
// run: its end comes through it. Join waits for a running worker; the kind's destructor calls
// it before its members go.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "device/ApplyRequests.h"
#include "device/ApplyShortfall.h"
#include "platform/AtomicFile.h"
#include "platform/BusyFlag.h"
#include "platform/FileJob.h"
#include "platform/Log.h"
#include "platform/UiDispatch.h"

namespace zorv {

// What a device kind's controller asks of the window that holds it, on the UI thread. The
// defaults do nothing, so that a controller also runs without a window.
class DeviceKindHost {
 public:
  virtual ~DeviceKindHost() = default;
  // The kind's status poll timer: armed (20,000 ms) or killed.
  virtual void SetStatusTimer(bool /*armed*/) {}
  // Whether the end of the apply run ending now tells the user nothing of its own (the
  // window exits, or the device went away during the run and the connection state says so).
  // Asked once at the end of every run.
  virtual bool QuietRunEnd() { return false; }
};

// A run's end as the page is to show it: what fell short goes to the log ("<kind> apply: ..."),
// and stays out of the page's result when the window says the end tells the user nothing.
template <class Result>
Result ToldRunEnd(DeviceKindHost& host, const Result& result, std::string_view kind) {
  const bool quiet = host.QuietRunEnd();
  if (result.shortfall.Any()) LogWarning(std::string(kind) + " apply: " + result.shortfall.LogText());
  Result told = result;
  if (quiet) told.shortfall = {};
  return told;
}

template <class Change, class Flags, size_t Slots>
class ApplyLifecycle {
 public:
  using Requests = ApplyRequests<Change, Flags>;
  using Run = typename Requests::Run;
  using Stamps = std::array<uint16_t, Slots>;
  using Owner = BusyFlag::Owner;

  // What is known of the device: its stamps and its slot (-1 when not known).
  struct DeviceState {
    Stamps stamps{};
    int slot = -1;
  };
  // What a run is to do, fixed on the UI thread when it starts: what it took of the kept
  // requests, the slot it writes and what was known of the device then. The kind's job adds
  // its snapshot of the model.
  struct Job : Run {
    int slot = 0;
    Stamps deviceStamps{};
    int deviceSlot = -1;
  };

  // What the lifecycle asks of its device kind, on the UI thread.
  class Kind {
   public:
    virtual ~Kind() = default;
    // The slot or profile a run starting now writes, and the model's stamps of the slots.
    virtual int RunSlot() const = 0;
    virtual std::span<const uint16_t> ModelStamps() const = 0;
    // New stamps for slots the device does not hold, into the model and its file.
    virtual void RenewModelStamps(const std::vector<RenewedStamp>& stamps) = 0;
    // The kind's status poll is stopped while a run writes (a wireless keyboard's is not).
    virtual bool OwnsStatusTimer() const = 0;
    virtual void SetStatusTimer(bool armed) = 0;
    virtual void ShowApplyProgress(bool full, bool show) = 0;
    // The worker's body for the run's job, or none when there is nothing to send (the kind
    // has told its page why); the body posts the run's end, which calls EndRun.
    virtual std::function<void()> PrepareRun(Job job) = 0;
  };

  explicit ApplyLifecycle(Kind& kind) : kind_(kind) {}
  ~ApplyLifecycle() { Join(); }
  ApplyLifecycle(const ApplyLifecycle&) = delete;
  ApplyLifecycle& operator=(const ApplyLifecycle&) = delete;

  void SetUi(UiDispatcher* ui) { poster_.SetUi(ui); }
  UiDispatcher* Ui() const { return poster_.Ui(); }
  // Whether the device is there to be written; none set: it always is.
  void SetDevicePresent(std::function<bool()> present) { requests_.SetDevicePresent(std::move(present)); }

  // Runs `task` on the UI thread, unless the lifecycle is gone by then. Any thread.
  void Post(std::function<void()> task) { poster_.Post(std::move(task)); }

  // ---- requests (UI thread)

  // Keeps a request, full or the partial `change`, with its flags; starts a run when nobody
  // holds the flag and the device is there.
  void Keep(bool full, std::optional<Change> change, const Flags& flags = {}) {
    if (!requests_.DevicePresent()) MarkNotHeldWhileAway(full, change, flags);
    if (requests_.Keep(full, std::move(change), flags)) LaunchKept();
  }
  // A setting of the device that its file could not keep (UI thread): the next run's end
  // tells it (AddNotSaved), so that the page never says it was saved.
  void KeepNotSaved(const WriteResult& failed) { notSaved_ = failed; }
  // Into a run end's result: a setting kept above, else the last write of the run's end that
  // failed, when it lists problems.
  template <class Result>
  void AddNotSaved(Result& result) {
    if (notSaved_) {
      result.problems.push_back(notSaved_->error);
      result.notSaved = std::exchange(notSaved_, std::nullopt);
    } else if (!result.problems.empty()) {
      result.notSaved = LastFailedWrite();
    }
  }
  // Flags for the next full run, whose request follows.
  void AddFlags(const Flags& flags) { requests_.AddFlags(flags); }
  Flags PendingFlags() const { return requests_.PendingFlags(); }
  // Whether a request waits for the next run (for a device that is away: for its return).
  bool HasKept() const { return requests_.HasKept(); }

  // The device changed `change`'s setting by itself and the model follows it: kept while a
  // run writes, so that its follow-up sends the model's value over the run's older one.
  void DeviceChanged(Change change) { requests_.KeepWhileHeldBy(Owner::Apply, std::move(change)); }
  // The device switched to `slot` by itself; the kind's model is on it already. A full apply
  // is kept for it, which writes the slot whole when the device does not hold it.
  void DeviceSwitched(int slot) {
    {
      std::lock_guard lock(busy_.Mutex());
      device_.slot = slot;
      if (busy_.HolderLocked() == Owner::Apply) switchedTo_ = slot;
    }
    Keep(true, std::nullopt);
  }

  // ---- the busy flag

  bool TakeBusy(Owner owner) { return busy_.Take(owner); }
  // Lets go of `owner`'s hold (nobody else's), runs the tasks waiting for it, then starts
  // the run kept meanwhile.
  void ReleaseBusy(Owner owner) {
    if (busy_.Release(owner)) LaunchKept();
  }
  bool IsBusy() const { return busy_.IsBusy(); }
  bool ApplyRunning() const { return busy_.Holds(Owner::Apply); }
  bool StatusPollRunning() const { return busy_.Holds(Owner::StatusPoll); }
  bool LoadRunning() const { return busy_.Holds(Owner::Load); }
  // Runs `task` at once when nobody holds the flag, else when the holder lets go.
  void RunWhenIdle(std::function<void()> task) { busy_.RunWhenIdle(std::move(task)); }
  // Runs `step` holding the flag as a load, now or when the holder lets go.
  void RunAsLoad(std::function<void()> step) {
    if (!TakeBusy(Owner::Load)) {
      RunWhenIdle([this, step = std::move(step)]() mutable { RunAsLoad(std::move(step)); });
      return;
    }
    step();
    ReleaseBusy(Owner::Load);
  }

  // ---- what is known of the device, and the status timer's flag (any thread)

  DeviceState Device() const {
    std::lock_guard lock(busy_.Mutex());
    return device_;
  }
  void SetDeviceStamps(const Stamps& stamps) {
    std::lock_guard lock(busy_.Mutex());
    device_.stamps = stamps;
  }
  void SetDeviceSlot(int slot) {
    std::lock_guard lock(busy_.Mutex());
    device_.slot = slot;
  }
  // The kind's handle reaches another device now (or the same one back, perhaps from another
  // computer): nothing known of the device holds any more, and a run that started before
  // learnt nothing of it. The next run reads the device, or writes the slot whole.
  void ForgetDevice() {
    std::lock_guard lock(busy_.Mutex());
    device_ = DeviceState{};
    ++deviceGeneration_;
  }
  // A run's end: what it read of the device or gave it (nothing, when the device was
  // forgotten since the run started).
  void TakeDeviceState(bool stampsKnown, const Stamps& stamps, bool slotKnown, int slot) {
    std::lock_guard lock(busy_.Mutex());
    if (busy_.HolderLocked() == Owner::Apply && runGeneration_ != deviceGeneration_) return;
    if (stampsKnown) device_.stamps = stamps;
    if (slotKnown) device_.slot = slot;
  }
  bool TimerArmed() const {
    std::lock_guard lock(busy_.Mutex());
    return timerArmed_;
  }
  void SetTimerArmed(bool armed) {
    std::lock_guard lock(busy_.Mutex());
    timerArmed_ = armed;
  }

  // ---- the end of a run (UI thread)

  // Lets go of the flag (the follow-up starts) and arms the status poll again, unless the
  // follow-up runs. `wrote`: the run sent settings. Called after the kind has taken what the
  // run learnt of the device.
  void EndRun(bool wrote) {
    std::optional<int> switched;
    {
      std::lock_guard lock(busy_.Mutex());
      switched.swap(switchedTo_);
      // The device's own switch came after what the run read or selected.
      if (switched) device_.slot = *switched;
    }
    if (switched && wrote && *switched != runSlot_) MarkNotHeld({runSlot_, *switched});
    ReleaseBusy(Owner::Apply);
    if (kind_.OwnsStatusTimer() && !ApplyRunning() && !TimerArmed()) {
      SetTimerArmed(true);
      kind_.SetStatusTimer(true);
    }
  }

  // Runs `read` on the kind's worker thread, then `done` with what it read on the UI thread,
  // so that the UI thread never waits for the device. The caller holds the flag (a status poll,
  // a load) until `done` lets go of it. Without a UI dispatcher both run at once, here.
  template <class Result>
  void ReadOnWorker(std::function<Result()> read, std::function<void(Result)> done) {
    if (Ui() == nullptr) {
      done(read());
      return;
    }
    Join();
    worker_ = std::thread([this, read = std::move(read), done = std::move(done)]() mutable {
      Post([done = std::move(done), result = read()]() mutable { done(std::move(result)); });
    });
  }

  // A job on files (an import, a large write) on the kind's worker thread, holding the flag as
  // a load, so that no run, status poll or other job of the kind starts meanwhile, with the
  // full apply's progress shown, which covers the page so that the user starts nothing that
  // the job's result would meet half-way. The job's step runs on the UI thread after the
  // progress went and before the flag is let go (a run it asks for starts then). A job its step
  // runs follows it at once, the flag still held, before anything that waits for the flag.
  // Waits for the flag's holder when busy. UI thread.
  void RunFileJob(FileJob job) {
    if (takingFileJob_) {
      nextFileJob_ = std::move(job);
      return;
    }
    if (!TakeBusy(Owner::Load)) {
      RunWhenIdle([this, job = std::move(job)]() mutable { RunFileJob(std::move(job)); });
      return;
    }
    StartFileJob(std::move(job));
  }

  // Waits until no worker thread runs (the end of its run may still wait on the UI thread).
  void Join() {
    if (worker_.joinable()) worker_.join();
  }

 private:
  // Starts a run with everything kept, when nobody holds the flag and the device is there.
  void LaunchKept() {
    Job job;
    job.slot = kind_.RunSlot();
    std::optional<Run> run = requests_.Take(job.slot, kind_.ModelStamps(), [&] {
      job.deviceStamps = device_.stamps;
      job.deviceSlot = device_.slot;
      runGeneration_ = deviceGeneration_;
      switchedTo_.reset();
    });
    if (!run) return;
    static_cast<Run&>(job) = std::move(*run);
    runSlot_ = job.slot;
    if (kind_.OwnsStatusTimer()) {
      // No status poll falls into the run; its end arms the poll again.
      SetTimerArmed(false);
      kind_.SetStatusTimer(false);
    }
    if (!job.stale.empty()) kind_.RenewModelStamps(job.stale);
    const bool full = job.full;
    const bool silent = job.silent;
    std::function<void()> body = kind_.PrepareRun(std::move(job));
    if (!body) {
      EndRun(false);
      return;
    }
    if (!silent) kind_.ShowApplyProgress(full, true);
    Join();
    worker_ = std::thread(std::move(body));
  }

  void StartFileJob(FileJob job) {
    kind_.ShowApplyProgress(true, true);
    ReadOnWorker<std::function<void()>>(std::move(job), [this](std::function<void()> take) {
      kind_.ShowApplyProgress(true, false);
      takingFileJob_ = true;
      take();
      takingFileJob_ = false;
      if (nextFileJob_) {
        StartFileJob(std::exchange(nextFileJob_, {}));
        return;
      }
      ReleaseBusy(Owner::Load);
    });
  }

  // The slots a request kept for the absent device changes on it: the change's slot; for a
  // setting of the whole device, the slot the return's full apply writes (the model's, or
  // the one the device was last on, which a start adopts); for flags that rewrite, the run's
  // slot or every slot. A slot whose model stamp is still the one given here while the device
  // was away is not held already: its stamp is not renewed again (nor its file written).
  void MarkNotHeldWhileAway(bool full, const std::optional<Change>& change, const Flags& flags) {
    std::vector<int> slots;
    if (change && change->slot != kDeviceWide) {
      slots.push_back(change->slot);
    } else if (change) {
      slots = {kind_.RunSlot(), Device().slot};
    }
    Flags all = requests_.PendingFlags();
    all |= flags;
    const ApplyRewrite rewrite = full ? all.Rewrites() : ApplyRewrite::None;
    if (rewrite == ApplyRewrite::Slot) slots.push_back(kind_.RunSlot());
    const std::span<const uint16_t> model = kind_.ModelStamps();
    if (rewrite == ApplyRewrite::EverySlot) {
      for (size_t s = 0; s < model.size(); ++s) slots.push_back(static_cast<int>(s));
    }
    std::erase_if(slots, [&](int s) {
      return s < 0 || static_cast<size_t>(s) >= model.size() || static_cast<size_t>(s) >= Slots ||
             (awayStamps_[static_cast<size_t>(s)] != 0 && awayStamps_[static_cast<size_t>(s)] == model[static_cast<size_t>(s)]);
    });
    const std::vector<RenewedStamp> renewed = MarkNotHeld(slots);
    for (const RenewedStamp& r : renewed) awayStamps_[static_cast<size_t>(r.slot)] = r.stamp;
  }

  std::vector<RenewedStamp> MarkNotHeld(const std::vector<int>& slots) {
    const std::span<const uint16_t> model = kind_.ModelStamps();
    const Stamps device = Device().stamps;
    std::vector<RenewedStamp> renewed;
    for (const int s : slots) {
      if (s < 0 || static_cast<size_t>(s) >= model.size() || static_cast<size_t>(s) >= Slots) continue;
      if (std::any_of(renewed.begin(), renewed.end(), [s](const RenewedStamp& r) { return r.slot == s; })) continue;
      const auto i = static_cast<size_t>(s);
      renewed.push_back({s, NewConfigStampOtherThan({model[i], device[i]})});
    }
    if (!renewed.empty()) kind_.RenewModelStamps(renewed);
    return renewed;
  }

  Kind& kind_;
  std::optional<WriteResult> notSaved_;  // UI thread
  BusyFlag busy_;
  Requests requests_{busy_};
  // Under the flag's lock.
  DeviceState device_;
  bool timerArmed_ = false;
  std::optional<int> switchedTo_;  // the slot the device switched to during the run
  unsigned deviceGeneration_ = 0;  // counts ForgetDevice
  unsigned runGeneration_ = 0;     // deviceGeneration_ when the run started
  // UI thread.
  int runSlot_ = 0;
  Stamps awayStamps_{};  // the stamps given to slots marked not held while the device was away
  bool takingFileJob_ = false;  // a file job's step runs
  FileJob nextFileJob_;          // the job that step ran, next
  std::thread worker_;
  // A task posted to the UI thread that runs after the lifecycle is gone does nothing.
  UiPoster poster_;
};

}  // namespace zorv
