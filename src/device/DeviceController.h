#pragma once

// The shell both device kinds' controllers share (KeyboardController, MouseController): the
// links the main window gives them, the page and the window they report to, the device writer,
// the apply lifecycle (busy flag, kept requests, worker) and the calls that reach it. A kind
// gives only what it writes and loads: its model, its requests, the worker's body and the
// end of its runs.
//
// `K` names the kind's types (a ControllerKind):
//   PageHooks  the page side (ShowApplyProgress, ShowApplyStep, SetStatusTimer, ApplyFinished)
//   Change, Flags, kSlots  its ApplyLifecycle's partial change, full-run flags and slot count
//   Writer     its device writer (SetMacroStore, Steps, SetRepeatCount, ClearReport, LastReport)
//   Snapshot   what a run takes of its model when it starts
//   kKind      its DeviceKind; kName its name in the log ("keyboard", "mouse")
//
// Destruction: the worker runs the kind's code on the kind's members, which go before this
// shell's. Every kind's destructor calls StopWorker first; the lifecycle, which this shell
// owns, joins again (then finding nothing) when it goes.
//
// Threads: the UI thread, apart from the worker (ApplyLifecycle.h).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/ApplyLifecycle.h"
#include "device/ApplyRequest.h"
#include "device/DeviceKind.h"
#include "device/DeviceLink.h"
#include "device/StatusRead.h"
#include "platform/BusyFlag.h"
#include "platform/ThreadName.h"
#include "platform/UiDispatch.h"

namespace zorv {

class CMacroStore;

template <class PageHooksType, class ChangeType, class FlagsType, class WriterType, class SnapshotType, size_t Slots,
          DeviceKind Kind>
struct ControllerKind {
  using PageHooks = PageHooksType;
  using Change = ChangeType;
  using Flags = FlagsType;
  using Writer = WriterType;
  using Snapshot = SnapshotType;
  static constexpr size_t kSlots = Slots;
  static constexpr DeviceKind kKind = Kind;
  static constexpr std::string_view kName = Kind == DeviceKind::Keyboard ? "keyboard" : "mouse";
};

template <class K>
class DeviceController : protected ApplyLifecycle<typename K::Change, typename K::Flags, K::kSlots>::Kind {
 public:
  using Lifecycle = ApplyLifecycle<typename K::Change, typename K::Flags, K::kSlots>;
  using PageHooks = typename K::PageHooks;
  using Stamps = typename Lifecycle::Stamps;

  // What the main window gives a controller at "windowinit" (a kind may add its own).
  struct Links {
    DeviceLink* device = nullptr;
    UiDispatcher* ui = nullptr;
    PageHooks* page = nullptr;       // null: the page SetPage gave, or none
    DeviceKindHost* host = nullptr;  // the window's status timer and run ends (null: none)
    CMacroStore* macroStore = nullptr;
    std::filesystem::path programFolder;  // holds res/Set.ini
    // The shipped tree, where the files the user never changes are read (ProgramFolder.h,
    // ShippedFileOf); empty: from the device's data folder.
    std::filesystem::path shippedTree;
    std::function<int()> currentDeviceSlot;  // 1: the current device is wired (or none is); 2: on a receiver
    std::function<void(int)> setLinkState;   // the kind's link state, from the status read
    std::function<bool()> devicePresent;     // the device is there to be written (null: always)
  };

  DeviceController() = default;
  DeviceController(const DeviceController&) = delete;
  DeviceController& operator=(const DeviceController&) = delete;

  // The page the controller reports to (none: the calls go nowhere). UI thread.
  void SetPage(PageHooks* page) { page_ = page; }
  PageHooks& Page() { return page_ != nullptr ? *page_ : noPage_; }
  // The kind's status poll timer armed or stopped: the device session's timer and the page.
  void SetStatusTimer(bool armed) override {
    Host().SetStatusTimer(armed);
    Page().SetStatusTimer(armed);
  }

  // ---- applying

  // The apply request, at once (ApplyRequest.h); the kind says what it keeps.
  virtual void RequestApply(const ApplyRequest& request) = 0;
  // The same request posted: RequestApply from the event loop, after what the caller is doing.
  void PostApply(const ApplyRequest& request) {
    Post([this, request] { RequestApply(request); });
  }

  // The device is reached over the wireless link.
  bool Wireless() const { return link_ != nullptr && link_->transport().WirelessMode(K::kKind); }
  bool IsBusy() const { return apply_.IsBusy(); }  // an apply, a status poll or a load holds the busy flag
  bool ApplyRunning() const { return apply_.ApplyRunning(); }  // an apply run holds it
  // The device's handle reaches another device now: what was known of it is forgotten.
  void ForgetDevice() { apply_.ForgetDevice(); }
  // Changes wait for the next run (kept for a device that is away, or while busy).
  bool KeepsRequests() const { return apply_.HasKept(); }
  // The status poll takes the busy flag for its read: false (the poll is dropped) while
  // anything else holds it. EndStatusPoll lets go and starts what was kept meanwhile.
  [[nodiscard]] bool BeginStatusPoll() { return apply_.TakeBusy(BusyFlag::Owner::StatusPoll); }
  void EndStatusPoll() { apply_.ReleaseBusy(BusyFlag::Owner::StatusPoll); }
  // The status read of the poll that holds the flag, made on the kind's worker thread; `done`
  // gets the device's answer on the UI thread (and ends the poll).
  void ReadPollStatus(std::function<void(const StatusReply&)> done) {
    ReadStatusOnWorker(apply_, link_, K::kKind, std::move(done));
  }
  // A status poll holds the flag (its read or its answer is under way).
  bool StatusPollRunning() const { return apply_.StatusPollRunning(); }
  // A load holds the flag (its status read is under way).
  bool LoadRunning() const { return apply_.LoadRunning(); }
  // Runs `task` at once on the UI thread when nothing holds the busy flag, else when the
  // holder lets go (before the apply kept meanwhile starts).
  void RunWhenIdle(std::function<void()> task) { apply_.RunWhenIdle(std::move(task)); }
  // A job on files on the kind's worker with the progress shown (ApplyLifecycle::RunFileJob).
  void RunFileJob(FileJob job) { apply_.RunFileJob(std::move(job)); }

  // What is known of the device: its stamps (last read by a full apply, or received) and
  // its slot or profile (-1 when not known).
  Stamps DeviceStamps() const { return apply_.Device().stamps; }
  void SetDeviceStamps(const Stamps& stamps) { apply_.SetDeviceStamps(stamps); }
  int DeviceSlot() const { return apply_.Device().slot; }
  void SetDeviceSlot(int slot) { apply_.SetDeviceSlot(slot); }
  // The status poll timer's armed flag (the device session arms it when a device opens).
  bool TimerArmed() const { return apply_.TimerArmed(); }
  void SetTimerArmed(bool armed) { apply_.SetTimerArmed(armed); }

  // For tests and the benchmark: waits until no worker thread runs (the end of the run may
  // still wait on the UI thread).
  void JoinWorkerForTesting() { apply_.Join(); }

 protected:
  using BusyOwner = BusyFlag::Owner;
  using Job = typename Lifecycle::Job;

  ~DeviceController() override { apply_.Join(); }

  // What a run is to do: what it took, its slot, what was known of the device (Job), then
  // how often each frame goes out, whether over the wireless link, and the model's snapshot.
  struct ApplyJob : Job {
    int repeat = 1;
    bool wireless = false;
    typename K::Snapshot model;
  };
  // What every run did, handed to the UI thread at its end; the kind's outcome adds its own.
  struct RunOutcome {
    bool full = false;
    bool silent = false;
    int slot = 0;              // the slot or profile written
    bool wrote = false;        // something was written (so the stamps are renewed)
    bool arrived = true;       // every setting reached the device
    bool stamped = false;      // the device took the slot's new stamp
    bool readDevice = false;   // the device's slot and stamps were read
    Stamps deviceStamps{};
    int deviceSlot = -1;
    std::vector<RenewedStamp> newStamps;
    std::vector<int> macrosNotSent;
    std::vector<std::pair<std::string, std::string>> macrosNotTaken;
  };

  // The worker thread's body around what the kind writes: the outcome begun from the job, the
  // writer set for the run, `write(out)` (the kind's branches), `renew(out)` when it wrote (new
  // stamps, the device's last), the writer's report, then `finish(out)` posted to the UI thread.
  template <class Outcome, class Write, class Renew, class Finish>
  void RunWorkerBody(const ApplyJob& job, Write&& write, Renew&& renew, Finish finish) {
    NameThisThread(K::kKind == DeviceKind::Keyboard ? "apply keyboard" : "apply mouse");
    Outcome out;
    out.full = job.full;
    out.silent = job.silent;
    out.slot = job.slot;
    out.deviceStamps = job.deviceStamps;
    out.deviceSlot = job.deviceSlot;
    writer_->SetRepeatCount(job.repeat);
    writer_->ClearReport();
    write(out);
    if (out.wrote) renew(out);
    out.macrosNotSent = writer_->LastReport().macrosNotSent;
    out.macrosNotTaken = writer_->LastReport().macrosNotTaken;
    Post([finish = std::move(finish), out = std::move(out)] { finish(out); });
  }

  // The last step of a run's end on the UI thread, after the kind took what the run brought:
  // the result's status (Incomplete when a setting did not arrive or the device did not take a
  // macro, named by `macroNames`; else Written or UpToDate), the result told to the page, the
  // flag let go. `Result` is the kind's ApplyResult.
  template <class Result, class Tell>
  void FinishRun(Result& result, const RunOutcome& out, const std::function<std::string()>& macroNames, Tell&& tell) {
    if (!out.arrived) {
      result.status = Result::Status::Incomplete;
      result.shortfall.notArrived = true;
    } else {
      result.status = out.wrote ? Result::Status::Written : Result::Status::UpToDate;
    }
    if (!out.macrosNotTaken.empty()) {
      // Their keys went without a function: the run did not do all it was asked.
      result.shortfall.macrosNotTaken = true;
      result.shortfall.macroNames = macroNames();
      result.status = Result::Status::Incomplete;
    }
    tell(result);
    apply_.EndRun(out.wrote);
  }

  // The kind's destructor's first step: no worker runs on its members any more.
  void StopWorker() { apply_.Join(); }

  // The links every kind takes; the writer made on the device link, reporting its steps to
  // the page.
  void InitShell(Links& links) {
    link_ = links.device;
    apply_.SetUi(links.ui);
    if (links.page != nullptr) page_ = links.page;
    host_ = links.host;
    macroStore_ = links.macroStore;
    programFolder_ = std::move(links.programFolder);
    shippedTree_ = std::move(links.shippedTree);
    currentDeviceSlot_ = std::move(links.currentDeviceSlot);
    setLinkState_ = std::move(links.setLinkState);
    apply_.SetDevicePresent(std::move(links.devicePresent));
    if (link_ != nullptr) {
      writer_ = std::make_unique<typename K::Writer>(*link_);
      writer_->SetMacroStore(macroStore_);
      writer_->Steps().SetObserver(
          [this](int done, int total) { Post([this, done, total] { Page().ShowApplyStep(done, total); }); });
    }
  }

  DeviceKindHost& Host() { return host_ != nullptr ? *host_ : noHost_; }
  // Runs `task` on the UI thread, unless the controller is gone by then. Any thread.
  void Post(std::function<void()> task) { apply_.Post(std::move(task)); }
  // Keeps a request and starts it when nobody holds the busy flag and the device is there.
  void KeepRequest(bool full, std::optional<typename K::Change> change, const typename K::Flags& flags = {}) {
    apply_.Keep(full, std::move(change), flags);
  }
  // The end of a run for the page: without a box of its own when the window says so; what
  // fell short goes to the log.
  template <class Result>
  void TellRunEnd(const Result& result) {
    Page().ApplyFinished(ToldRunEnd(Host(), result, K::kName));
  }
  void ShowApplyProgress(bool full, bool show) override { Page().ShowApplyProgress(full, show); }

  DeviceLink* link_ = nullptr;
  PageHooks* page_ = nullptr;
  PageHooks noPage_;
  DeviceKindHost* host_ = nullptr;
  DeviceKindHost noHost_;
  CMacroStore* macroStore_ = nullptr;
  std::filesystem::path programFolder_;
  std::filesystem::path shippedTree_;
  std::function<int()> currentDeviceSlot_;
  std::function<void(int)> setLinkState_;
  std::unique_ptr<typename K::Writer> writer_;
  // The busy flag, the kept requests, what is known of the device and the worker; declared
  // last, so that it goes (joining) before what the worker uses of this shell.
  Lifecycle apply_{*this};
};

}  // namespace zorv
