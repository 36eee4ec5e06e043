#pragma once

// The keyboard's half of the main window: one object for the whole run that owns the keyboard
// configuration in memory (model and profiles), the device writer and the apply state, and
// loads, reloads and resets the configuration. The keyboard pages turn what it reports into
// controls through KeyboardPageHooks; it never touches a control itself.
//
// Applying. The keyboard pages ask for an apply (an ApplyRequest: a partial apply of one
// setting, or a full one) with PostApply, from the event loop, or RequestApply, at once; the sleep
// time comes through RequestSleepTime (sleep window); pages, the profile keys, a committed
// macro edit, import and reset and the connection refresh call StartApply(true, flags) with
// the flags that say why (slot switch, macros changed, import, slot content replaced); the
// start-up sets the adopt-device-slot flag for the first full apply (SetAdoptDeviceSlot).
// Every one of them ends in the same kept request (KeepRequest), which alone decides whether
// a run starts. The apply runs on a worker thread of its own, from a snapshot
// of the configuration taken when it starts:
//
//   full, wired   read the device's slot and stamps; write the whole slot when the device
//                 does not hold it or a flag forces it (after a macro edit only the keys and
//                 macros, when the device holds the slot otherwise); else select the slot on
//                 a slot switch and read the lighting back
//   partial       send the one setting, when the device is known to hold the slot (on that
//                 slot, with the model's stamp); otherwise the whole slot is written instead
//   afterwards    new stamp(s) for the model and [RANDOM]; the device gets the slot's new
//                 stamp only when everything before it reached the device. When something did
//                 not, the device keeps its old stamp, so the next full apply writes the slot
//                 again, and ApplyResult::shortfall says so (the page tells the user).
//
// The end of every run (stamps into the model and [RANDOM], the profile file, the page's
// lighting mode, the overlay, the status poll timer) happens on the UI thread: the worker hands it over
// through the UiDispatcher, as it does every page update on the way.
//
// Busy, away and the device's own keys. The run's lifecycle is the one both kinds share
// (ApplyLifecycle: the busy flag of an apply run, a status poll or a load, the kept requests,
// the worker, the end and the follow-up): every request is kept while the keyboard is busy or
// away, and nobody above the controller decides whether an apply may run. The sleep time is
// kept as a setting of the whole keyboard, not of a slot. What the keyboard changed by itself
// (DeviceChangedLighting, DeviceSwitchedSlot) is kept while a run writes. Loads, reloads and
// resets asked for during a run wait for its end (RunWhenIdle), so that the status read never
// falls into the worker's traffic and the model is not replaced under a running apply.
//
// Threads: the UI thread, apart from the worker. A start takes its snapshot and calls the page
// on the caller's thread, which is therefore the UI thread in the program. Links::ui is
// required: the end of every run comes through it. The destructor waits for a running worker.

#include <array>
#include <deque>
#include <filesystem>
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

#include "device/ApplyLifecycle.h"
#include "device/DeviceController.h"
#include "device/ApplyRequest.h"
#include "device/DeviceLink.h"
#include "device/StatusRead.h"
#include "keyboard/KeyboardConfigModel.h"
#include "keyboard/KeyboardDeviceWriter.h"
#include "keyboard/KeyboardProfiles.h"
#include "keys/KeyNames.h"
#include "platform/BusyFlag.h"
#include "platform/KeyboardLayout.h"
#include "platform/RefreshMute.h"
#include "platform/UiDispatch.h"

namespace zorv {

class CMacroStore;

// Why a full apply does more than compare stamps; they travel with the start request.
struct KeyboardApplyFlags {
  bool slotSwitch = false;           // the page switched slots: the device selects the slot
  bool adoptDeviceSlot = false;      // the model takes the slot the device is on
  bool macrosChanged = false;        // keys and macros are written (macros of slots 0 to 2)
  bool imported = false;             // the slot is written whole
  bool slotContentReplaced = false;  // the slot is written whole
  KeyboardApplyFlags& operator|=(const KeyboardApplyFlags& o) {
    slotSwitch = slotSwitch || o.slotSwitch;
    adoptDeviceSlot = adoptDeviceSlot || o.adoptDeviceSlot;
    macrosChanged = macrosChanged || o.macrosChanged;
    imported = imported || o.imported;
    slotContentReplaced = slotContentReplaced || o.slotContentReplaced;
    return *this;
  }
  ApplyRewrite Rewrites() const {
    if (macrosChanged) return ApplyRewrite::EverySlot;  // the macros of every slot
    return imported || slotContentReplaced ? ApplyRewrite::Slot : ApplyRewrite::None;
  }
};

// One setting asked for by a partial apply (slot kDeviceWide: the sleep time).
struct KeyboardPartialChange {
  ApplySetting setting = ApplySetting::Key;
  int slot = 0;
  std::string key;
  bool fnLayer = false;
  bool silent = false;
  bool operator==(const KeyboardPartialChange&) const = default;
};
using KeyboardApplyLifecycle = ApplyLifecycle<KeyboardPartialChange, KeyboardApplyFlags, kKeyMapSlots>;

// How an apply run ended, for the page (message box, marks).
struct ApplyResult {
  enum class Status {
    Written,     // the device got what it lacked and the slot's new stamp
    UpToDate,    // the device already held the slot; nothing was written
    Incomplete,  // something did not reach the device (shortfall says what): a setting that
                 // did not arrive (the device was not stamped), or a macro it does not take
    NotLoaded,   // the keyboard configuration was not loaded; nothing was sent
  };
  Status status = Status::UpToDate;
  bool full = false;
  int slot = 0;
  bool wholeSlot = false;  // the whole slot was written (also a keys-only write)
  bool keysOnly = false;
  bool deviceStamped = false;
  std::vector<int> macrosNotSent;     // memory ids of macros the device bytes cannot carry
  std::vector<std::string> problems;  // files that could not be written
  std::optional<WriteResult> notSaved;  // a file that could not be written: which, and why
  ApplyShortfall shortfall;           // what the run could not do; the page words it
};

// The page side of the keyboard. Every call comes on the UI thread; the default does nothing,
// so that the controller runs without pages.
class KeyboardPageHooks {
 public:
  virtual ~KeyboardPageHooks() = default;

  // Loading and reloading.
  virtual void GiveProfilesToPanel() {}  // the key-setting panel takes the profile list
  virtual void RefreshKeyTexts() {}
  virtual void RefreshMacroBindings() {}
  // The slot options show the current slot and the display names of the slots' profiles
  // (none for a slot whose ApplyProfile names no profile).
  virtual void ShowSlotProfileNames(int /*currentSlot*/,
                                    const std::array<std::optional<std::string>, kUsedSlots>& /*names*/) {}
  virtual void RefreshScrollKeyMarks() {}
  virtual void RefreshChangedKeyMarks() {}
  virtual void RefreshLedModeList() {}
  virtual void RefreshLedPage() {}
  virtual void RefreshFnLayerButtons() {}
  virtual void ResetKeyPageView() {}
  virtual void UpdateMacroUsage() {}
  // The keyboard changed macro bindings; the controller saves them
  // (the macro store's SaveBindings) right after.
  virtual void MacroChanged() {}
  // A keyboard load ended (also one that waited for an apply): what it found, for messages.
  virtual void KeyboardLoaded(const KeyboardLoadReport& /*report*/) {}

  // Applying.
  virtual void ShowApplyProgress(bool /*full*/, bool /*show*/) {}
  // A whole write has sent `done` of its `total` settings.
  virtual void ShowApplyStep(int /*done*/, int /*total*/) {}
  // The key names were built again (another keyboard layout): every shown name is renewed.
  virtual void KeyNamesChanged() {}
  // A configuration file was exported: the page confirms it.
  virtual void ShowExported(const std::filesystem::path& /*file*/) {}
  virtual void SelectSlotUi(int /*slot*/) {}
  virtual void SelectLedModeUi(int /*mode*/) {}
  // The lighting page's mode list selects `mode` (the controller's refreshing flag is set).
  virtual void SelectLedModeListItem(int /*mode*/) {}
  // The keyboard's status poll timer (the device session owns it): armed for 20,000 ms or killed.
  virtual void SetStatusTimer(bool /*armed*/) {}
  virtual void ApplyFinished(const ApplyResult& /*result*/) {}
};

// The keyboard's types for the controller shell both kinds share (DeviceController.h).
using KeyboardControllerKind = ControllerKind<KeyboardPageHooks, KeyboardPartialChange, KeyboardApplyFlags,
                                              KeyboardDeviceWriter, KeyboardApplySnapshot, kKeyMapSlots,
                                              DeviceKind::Keyboard>;

class KeyboardController : public DeviceController<KeyboardControllerKind> {
 public:
  // What the main window gives the controller at "windowinit": the shell's links and the
  // resource root.
  struct Links : DeviceController::Links {
    std::string resourceRoot;
  };

  KeyboardController();
  ~KeyboardController() override;
  KeyboardController(const KeyboardController&) = delete;
  KeyboardController& operator=(const KeyboardController&) = delete;

  // ---- start-up

  // The links, the key-name map (from `layout`, the current layout when null) and the model's
  // macro store. The adopt-device-slot flag is set later in the start-up (SetAdoptDeviceSlot).
  void Init(Links links, const KeyboardLayout* layout = nullptr);

  // The full apply of a committed macro edit runs (set before its request): the window holds
  // its buttons back until a full run ends.
  void SetMacroEditApply() { macroEditApply_ = true; }
  bool MacroEditApplyRunning() const { return macroEditApply_; }

  // ---- the configuration

  // "./res/KeyboardVesk/" + DevFolder of the keyboard's catalogue entry in the user's data
  // root; set when the page opens. The factory copy and the extended keys are read from the
  // same model folder of the shipped tree (Links::shippedTree). Its configuration documents
  // are read and parsed from then on, for the next load to take.
  void SetDataFolder(std::filesystem::path folder);
  const std::filesystem::path& DataFolder() const { return dataFolder_; }
  std::filesystem::path FeatureFile() const { return profiles_.FeatureFile(); }

  // The keyboard load: the device folder's files, the profiles and slots, the sleep time, new
  // stamps when there are none, and the page refreshed, then the status read (on the worker;
  // the load holds the busy flag until its answer is taken). Runs at once, or, while an apply
  // runs, when it has ended (the result is then empty); either way the page gets the report
  // through KeyboardLoaded.
  std::optional<KeyboardLoadReport> LoadProfiles();
  // The start-up's first load reads the device's status after the window is first painted:
  // held, the loads leave their status read for ReadHeldStatus (which the load's page content
  // does not need: it gives the link state only), which then makes it, once.
  void HoldStatusRead();
  void ReadHeldStatus();
  // The configuration files read again and the page refreshed (waits for a running apply).
  void ReloadKeyboardConfig();
  // The factory configuration: ResetKBConfig.json copied over KBConfig.json, reloaded, the
  // macro usage and document rebuilt and the macro file saved, the four stamps 255, the sleep
  // time from [Reset] SleepTime (waits for a running apply).
  void ResetKeyboardConfig();
  // The display names of the profiles in slots 0 and 1, shown through the page.
  void ShowSlotProfileNames();
  std::array<std::optional<std::string>, kUsedSlots> SlotProfileNames() const;

  KeyboardConfigModel& Model() { return model_; }
  const KeyboardConfigModel& Model() const { return model_; }
  KeyboardProfiles& Profiles() { return profiles_; }
  const KeyNameMap& KeyNames() const { return keyNames_; }
  // Names the keys again in the current keyboard layout and has the page show the new names.
  // The apply worker reads the names, so a running apply is waited for.
  void KeyboardLayoutChanged();
  KeyboardDeviceWriter& Writer() { return *writer_; }
  int CurrentSlot() const { return model_.currentSlot; }
  int CurrentLedMode() const { return currentLedMode_; }
  void SetCurrentLedMode(int mode) { currentLedMode_ = mode; }
  const std::string& LastEditedKey() const { return lastEditedKey_; }
  void SetLastEditedKey(std::string key) { lastEditedKey_ = std::move(key); }
  // The controller filling the page (a reload's slot names, an apply's mode list): the
  // selections that makes are no changes.
  bool Refreshing() const { return refreshing_.On(); }
  int StatusValue() const { return statusValue_; }
  void SetStatusValue(int value) { statusValue_ = value; }
  int RepeatCount() const { return repeatCount_; }

  // ---- applying

  // The apply request (ApplyRequest.h). Its slot becomes the current slot; a partial apply
  // sends the setting of the last edited key; a slot switch has the device select the slot.
  void RequestApply(const ApplyRequest& request) override;
  // The sleep-time window's value: minutes into the model, sent by a silent partial apply.
  // `notStored`: res/Set.ini could not keep it (the run's end tells the user).
  void RequestSleepTime(int minutes, const std::optional<WriteResult>& notStored = std::nullopt);
  // Starts an apply run, or keeps the request (with its flags) for the run after the current
  // busy holder.
  void StartApply(bool full, const KeyboardApplyFlags& flags = {});
  // Flags for the next full apply, whose request follows.
  void SetSlotSwitch();
  void SetAdoptDeviceSlot();
  void SetMacrosChanged();
  void SetImported();
  void SetSlotContentReplaced();

  bool SlotSwitchPending() const;
  // The adopt-device-slot flag is set and waits for the next full apply.
  bool AdoptDeviceSlotPending() const;
  // The keyboard changed its lighting by itself (a lighting key) and the model follows it;
  // sent again after a run that is writing. It switched to `slot` by itself (its slot key, a
  // status report): the model follows, and the lifecycle's device-switch rule keeps a full
  // apply (ApplyLifecycle::DeviceSwitched).
  void DeviceChangedLighting();
  void DeviceSwitchedSlot(int slot);

 private:
  using ApplyFlags = KeyboardApplyFlags;
  using PartialChange = KeyboardPartialChange;
  struct ApplyOutcome;

  // The end of a run for the page (DeviceController::TellRunEnd); a full one lets the macro
  // edit's buttons go.
  void ReportRunEnd(const ApplyResult& result);
  int RepeatCountForRun(const KeyboardApplySnapshot& snapshot) const;

  // What the shared lifecycle asks of the keyboard.
  int RunSlot() const override;
  std::span<const uint16_t> ModelStamps() const override;
  void RenewModelStamps(const std::vector<RenewedStamp>& stamps) override;
  bool OwnsStatusTimer() const override { return !Wireless(); }
  std::function<void()> PrepareRun(Job job) override;

  // The worker thread's body and its branches.
  void RunWorker(const ApplyJob& job);
  void WiredFull(const ApplyJob& job, ApplyOutcome& out, bool forceWrite);
  void WirelessFull(const ApplyJob& job, ApplyOutcome& out, bool forceWrite);
  void Partial(const ApplyJob& job, ApplyOutcome& out);
  void RenewStamps(const ApplyJob& job, ApplyOutcome& out);
  void ReadLightingBack(const ApplyJob& job, int slot);
  // The end of a run, on the UI thread.
  void FinishApply(const ApplyOutcome& out);
  void AdoptSlot(int slot);
  void TakeLightingReadBack(int slot, int mode, uint8_t colourMask);

  void DoLoadProfiles(KeyboardLoadReport& report);
  // The end of a load: its status read on the worker unless held, then the flag let go.
  void EndLoad();
  void DoReloadKeyboardConfig();
  void DoResetKeyboardConfig();

  KeyboardConfigModel model_;
  KeyboardProfiles profiles_{model_};
  KeyNameMap keyNames_;
  bool macroEditApply_ = false;
  std::string resourceRoot_;
  std::filesystem::path dataFolder_;
  // The data folder's documents parsed ahead of the next load (UI thread).
  std::unique_ptr<configjson::ConfigJsonAhead> readAhead_;

  // UI thread state.
  int currentLedMode_ = 0;
  std::string lastEditedKey_;
  RefreshMute refreshing_;
  bool statusReadHeld_ = false;     // HoldStatusRead: the loads leave their status read
  bool statusReadPending_ = false;  // a load's status read is to be made (held: by ReadHeldStatus)
  int statusValue_ = 0;
  int repeatCount_ = 4;
  ApplySetting applySetting_ = ApplySetting::Key;  // the setting a partial StartApply sends again
};

}  // namespace zorv
