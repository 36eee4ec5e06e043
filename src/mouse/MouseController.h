#pragma once

// The mouse's half of the main window: one object for the whole run that owns the mouse
// configuration in memory, the device writer and the apply state; it loads, saves, imports,
// exports and resets the configuration, keeps the macro bindings of the mouse keys in step
// with the macro store, and carries out what the device reports (DPI, profile, lighting and
// report-rate keys, the sensor chip). The mouse pages turn what it reports into controls
// through MousePageHooks; it never touches a control itself.
//
// Applying. The mouse pages ask for an apply (an ApplyRequest: a partial apply of one setting,
// or a full one) with PostApply, from the event loop, or RequestApply, at once; the
// power settings come through RequestSleepTime and its siblings; import, reset, a profile key
// on the device and the connection refresh call StartMouseApply(true). Every one of them ends
// in the same kept request (KeepRequest), which alone decides whether a run starts. The apply runs on a worker thread of its own, from a snapshot of the
// configuration taken when it starts, for the profile that was current then:
//
//   full      read the device's profile and stamps; write the whole profile when the device
//             does not hold it or a flag forces it; else switch the device to the profile
//             (on a profile switch, or when it is on another one) and read its lighting
//             mode, DPI stage and report rate back into the page
//   partial   read the device's profile; send the one setting when the device is on the
//             profile and holds it (the stamp last seen equals the model's); otherwise the
//             whole profile is written instead
//   afterwards a new stamp for the profile in the model and [RANDOM]; the device gets it
//             only when everything before it reached the device. When something did not,
//             the device keeps its old stamp, so that the next full apply writes the profile
//             again, and MouseApplyResult::shortfall says so (the page tells the user).
//
// The end of every run (stamps, files, the page's selections, the overlay, the status poll timer) happens
// on the UI thread: the worker hands it over through the UiDispatcher, as it does every page
// update on the way.
//
// Busy, away and the device's own keys. The run's lifecycle is the one both kinds share
// (ApplyLifecycle: the busy flag of an apply run, a status poll or a load, the kept requests,
// the worker, the end and the follow-up): every request is kept while the mouse is busy or
// away, and nobody above the controller decides whether an apply may run. The power settings
// are kept as settings of the whole mouse, not of a profile. What the mouse changed by itself
// (its DPI, lighting and report-rate keys, its profile key) is kept while a run writes.
// Loads, imports and resets asked for during a run wait for its end. While the controller
// fills the page (PageRefresh) the page's notifications are no changes of the user: the page
// asks for nothing then.
//
// Threads: the UI thread, apart from the worker. Links::ui is required: the end of every run
// comes through it. The destructor waits for a running worker.

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/ApplyLifecycle.h"
#include "device/DeviceController.h"
#include "device/ApplyRequest.h"
#include "device/DeviceLink.h"
#include "device/StatusRead.h"
#include "device/DeviceReportDecoder.h"
#include "mouse/MouseConfigModel.h"
#include "mouse/MouseDeviceWriter.h"
#include "platform/BusyFlag.h"
#include "platform/RefreshMute.h"
#include "platform/SettingsFile.h"
#include "platform/UiDispatch.h"

namespace zorv {

class CMacroStore;

// Why a full apply does more than compare stamps; they travel with the start request.
struct MouseApplyFlags {
  bool forced = false;         // the profile is written even when the device holds it
  bool profileSwitch = false;  // the page switched profiles: the device selects the profile
  MouseApplyFlags& operator|=(const MouseApplyFlags& o) {
    forced = forced || o.forced;
    profileSwitch = profileSwitch || o.profileSwitch;
    return *this;
  }
  ApplyRewrite Rewrites() const { return forced ? ApplyRewrite::Slot : ApplyRewrite::None; }
};

// One setting asked for by a partial apply (slot kDeviceWide: a power setting).
struct MousePartialChange {
  ApplySetting setting = ApplySetting::Key;
  int slot = 0;      // the profile
  int key = -1;      // Key: the page key
  SettingsItem power = SettingsItem::SleepTime;  // Power: which of the power settings
  bool silent = false;
  bool operator==(const MousePartialChange&) const = default;
};
using MouseApplyLifecycle = ApplyLifecycle<MousePartialChange, MouseApplyFlags, kMouseKeyMaps>;

// What one mouse load found.
struct MouseLoadReport {
  MouseFeatureRead feature;
  MouseConfigLoad config;
  std::vector<std::string> notes;  // settings and stamps that could not be written, ...
  bool newStamps = false;          // the four stamps were 0 and were made anew
  bool ok() const { return feature.ok() && config.ok() && notes.empty(); }
  std::vector<std::string> Messages() const;  // one line per problem; empty when ok()
};

// How an apply run ended, for the page.
struct MouseApplyResult {
  enum class Status {
    Written,     // the device got what it lacked and the profile's new stamp
    UpToDate,    // the device already held the profile; nothing was written
    Incomplete,  // something did not reach the device (shortfall says what): a setting that
                 // did not arrive (the device was not stamped), or a macro it does not take
    NotLoaded,   // no mouse configuration was loaded; nothing was sent
  };
  Status status = Status::UpToDate;
  bool full = false;
  int profile = 0;
  bool wholeProfile = false;  // the whole profile was written
  bool switched = false;      // the device was switched to the profile without a write
  bool deviceStamped = false;
  std::vector<int> macrosNotSent;     // device keys whose macro the device bytes cannot carry
  std::vector<std::string> problems;  // files that could not be written
  std::optional<WriteResult> notSaved;  // a file that could not be written: which, and why
  ApplyShortfall shortfall;           // what the run could not do; the page words it
};

// The page side of the mouse. Every call comes on the UI thread, inside a page refresh
// (requests for applies are dropped meanwhile); the default does nothing, so that the
// controller runs without pages.
class MousePageHooks {
 public:
  virtual ~MousePageHooks() = default;

  // Showing the model.
  virtual void SelectProfileListItem(int /*profile*/) {}  // "btn_Mouse_SelProfile"
  virtual void ShowMouseKeyTexts() {}                     // the current profile's key texts
  // The [LEDEN] rows were read again: the mode list's items are shown or hidden by them.
  virtual void RefreshMouseLedModeList(const LedEnableRows& /*rows*/) {}
  // The DPI page shows the current profile (gears are in range: the controller clamps first).
  virtual void RefreshDpiPage() {}
  virtual void RefreshMouseLedPage() {}                 // the current profile's record of the current mode
  virtual void SelectLedModeListItem(int /*mode*/) {}   // "btn_MouseLed_LedMode"
  virtual void SelectReportRateOption(int /*rate*/) {}  // "MouseUsbRate"
  virtual void SelectDpiStageOption(int /*stage*/) {}   // "MouseDPIOption" (unselected, then selected)
  virtual void ReopenKeyPopup() {}                      // the key popup, when open, again for its key
  virtual void MouseLoaded(const MouseLoadReport& /*report*/) {}
  // An import that waited for an apply ended (an immediate one returns its result).
  virtual void MouseConfigImported(const MouseExchangeResult& /*result*/) {}
  // A reset whose files could not be written was undone whole (nothing was sent): `failed`
  // says which file and why.
  virtual void MouseResetUndone(const WriteResult& /*failed*/) {}
  // The mouse changed macro bindings; the controller saves them
  // (the macro store's SaveBindings) right after.
  virtual void MacroChanged() {}

  // Applying.
  virtual void ShowApplyProgress(bool /*full*/, bool /*show*/) {}
  // A whole write has sent `done` of its `total` settings.
  virtual void ShowApplyStep(int /*done*/, int /*total*/) {}
  // The mouse's status poll timer (the device session owns it): armed for 20,000 ms or killed.
  virtual void SetStatusTimer(bool /*armed*/) {}
  virtual void ApplyFinished(const MouseApplyResult& /*result*/) {}
};

// The mouse's types for the controller shell both kinds share (DeviceController.h).
using MouseControllerKind = ControllerKind<MousePageHooks, MousePartialChange, MouseApplyFlags, MouseDeviceWriter,
                                           MouseApplySnapshot, kMouseKeyMaps, DeviceKind::Mouse>;

class MouseController : public MouseButtonModel, public DeviceController<MouseControllerKind> {
 public:
  // What the main window gives the controller at "windowinit" (DeviceController.h).
  using Links = DeviceController::Links;

  MouseController();
  ~MouseController() override;
  MouseController(const MouseController&) = delete;
  MouseController& operator=(const MouseController&) = delete;

  void Init(Links links);

  // ---- the configuration

  // The opened mouse: "./res/MouseVesk/" + DevFolder in the user's data root and the catalogue
  // entry's UITextName (the name in exchange files and macro usage records). Set when the page
  // opens. The factory copy is read from the same model folder of the shipped tree
  // (Links::shippedTree).
  void SetDevice(std::filesystem::path deviceFolder, std::string mouseName);
  const std::filesystem::path& DeviceFolder() const { return deviceFolder_; }
  const std::string& MouseName() const { return mouseName_; }
  std::filesystem::path FeatureFile() const;
  std::filesystem::path ConfigFile() const;

  // The mouse load (when the window loads the mouse's configuration): status read and sensor chip, the feature file,
  // the configuration, key texts and macro bindings, the power settings from res/Set.ini,
  // the page refreshed, stages beyond the page's count switched off, four new stamps when
  // there are none. The status read runs on the mouse's worker; the rest, which the chip
  // decides (its stage gears), follows on the UI thread when its answer is taken, the busy
  // flag held from the read to the load's end, so that an apply asked for meanwhile comes
  // after. Started at once, or, while the busy flag is held, when it is let go. The page gets
  // the report through MouseLoaded, then `loaded` runs; the result is the report when the
  // load ended before the call returned (no UI dispatcher), else empty.
  std::optional<MouseLoadReport> RefreshMouseFromDevice(std::function<void(const MouseLoadReport&)> loaded = {});
  // The mouse save: MouseConfig.json, the chip's stage gears, the macro usage (and the
  // macro file through MacroChanged) and the power settings in res/Set.ini. The lines of what
  // could not be written.
  std::vector<std::string> SaveMouseSettings();
  // "M:" + the macro's name, or "Macro_Null" when the store has no such macro.
  std::string MouseMacroBindingText(std::string_view grpGuid, std::string_view macGuid) const;
  // Keys bound to macros show "M:" + the name; a key whose macro is gone takes its default.
  void RefreshMouseMacroBindings();
  // Every macro's bindings under this mouse's name: ("MouseProfile<i+1>", default key text).
  void UpdateMouseMacroUsage();
  // [LEDEN] read again; the page's mode list follows it.
  void RefreshMouseLedModeList();
  const LedEnableRows& LedEnable() const { return ledEnable_; }

  MouseConfigModel& Model() { return model_; }
  const MouseConfigModel& Model() const { return model_; }
  MouseDeviceWriter* Writer() { return writer_.get(); }
  bool Loaded() const { return loaded_; }
  // The model holds this mouse's configuration, or a load asked for (its status read under
  // way, or waiting for the busy flag) fills it before anything asked for now runs: an apply
  // or a setting asked for meanwhile is kept and follows the load.
  bool LoadedOrLoading() const { return loaded_ || loadsAsked_ > 0; }
  int CurrentProfile() const { return model_.currentProfile; }
  int CurrentLedMode() const { return currentLedMode_; }
  void SetCurrentLedMode(int mode) { currentLedMode_ = mode; }

  // ---- page refreshers (model and page; the page's own notifications are dropped meanwhile)

  void SelectMouseProfileUi(int profile);
  void SelectMouseLedModeUi(int mode);
  void SelectReportRateUi(int rate);
  void SelectDpiStageUi(int stage);
  // The page shows the model as it is: the profile, its keys, lighting and DPI stage (a page
  // that comes to the front, or is built for a configuration already loaded). Nothing before
  // the first load.
  void ShowModelOnPage();
  // The DPI model first (the chip's remembered gears after a chip change or reset, gears into
  // range), then the page.
  void RefreshDpiPage();
  void RefreshDpiModel();
  // The page filling its own controls: the requests that makes are dropped.
  RefreshMute& PageRefresh() { return pageRefresh_; }
  bool PageRefreshing() const { return pageRefresh_.On(); }

  // ---- the "More" menu (the page shows the dialogs and the messages)

  // The chosen exchange file replaces MouseConfig.json when it is a whole configuration of
  // this mouse; then the configuration is loaded again, the four profiles get new stamps and
  // a full apply writes the current one. Runs as a load does: after a running apply, with
  // the status read made on the mouse's worker first; the page gets the result through
  // MouseConfigImported, or, when it ended before the call returned (no UI dispatcher), it is
  // returned.
  std::optional<MouseExchangeResult> ImportMouseConfig(const std::filesystem::path& chosen);
  // Whether ImportMouseConfig would take the file; nothing changes.
  MouseExchangeResult CheckMouseConfig(const std::filesystem::path& chosen) const {
    return CheckMouseConfigFile(chosen, ConfigFile(), mouseName_, &model_);
  }
  // The same check for a worker thread (RunFileJob): it reads a copy of the configuration.
  std::function<MouseExchangeResult()> CheckMouseConfigAway(const std::filesystem::path& chosen) const {
    return [chosen, target = ConfigFile(), name = mouseName_, model = std::make_shared<const MouseConfigModel>(model_)] {
      return CheckMouseConfigFile(chosen, target, name, model.get());
    };
  }
  MouseExchangeResult ExportMouseConfig(const std::filesystem::path& target) const;
  // The factory configuration: ResetMouseConfig.json over MouseConfig.json, the chip's factory
  // stage gears, the macro usage, new stamps, the mouse's own power settings of [Reset] (the
  // sleep and power-down times it shares with the keyboard stay), a forced full apply. Runs as
  // a load does: after a running apply, with the status read made on the mouse's worker first.
  void ResetMouseConfig();

  // ---- what the device reports (main window handlers, status poll)

  // A DPI key: stage s (0-based) becomes the current profile's current stage.
  void SelectDpiStageFromDevice(int stage);
  // The mouse switched to `profile` by itself (its profile key; 0 when above 2): the model
  // follows, and the mouse's page when it is in front; the lifecycle's device-switch rule
  // keeps a full apply (ApplyLifecycle::DeviceSwitched).
  void DeviceSwitchedProfile(int profile, bool pageShowsMouse);
  // A lighting key: the first page mode whose device mode is `code` (0 when none).
  void SelectLedModeFromDevice(int code);
  // A report-rate key: when key `keyNumber` of the current profile has the report-rate
  // function, the rate of the device code (1, 2, 4, 8) becomes the profile's. False when not.
  bool SelectReportRateFromDevice(int keyNumber, int code);
  // The mouse changed a setting of the current profile by itself (its report rate, DPI table
  // or lighting) and the model follows it: sent again after a run that is writing its older
  // snapshot.
  void DeviceChanged(ApplySetting setting);
  // The status read's chip id: the chip's gear list is read; a changed chip takes its
  // remembered stage gears at the next DPI refresh.
  void TakeSensorChip(int chipId);
  // The report decoding (UI thread): the function of key "btn_MouseKey_Click<keyNumber>" of
  // the current profile (nothing when there is no such key), and its DPI stages.
  std::optional<int> KeyFunctionType(int keyNumber) override;
  int DpiStageCount() override { return kDpiStages; }
  bool DpiStageEnabled(int stage) override;


  // ---- applying

  // The apply request, at once (ApplyRequest.h): its slot becomes the current profile. Partial
  // settings: ReportRate, Key (the edited key), FireKeys, DpiTable, DpiColours, Lighting (Power
  // comes through the power requests); a slot switch is the profile list's switch.
  void RequestApply(const ApplyRequest& request) override;
  // The power settings: stored in the model and res/Set.ini, and sent by a partial apply of
  // kind 2 (the power-save choice travels in the lighting mode byte: a silent kind 9).
  void RequestSleepTime(int minutes);
  void RequestPowerDownTime(int minutes);
  void RequestLineRipple(int straightLine, int ripple);
  void RequestLiftOff(int index);
  void RequestPowerSave(int choice);
  // Starts an apply run, or keeps the request (with its flags) for the run after the current
  // busy holder. A partial one (the page's apply button) sends the kind last asked for again.
  void StartMouseApply(bool full, const MouseApplyFlags& flags = {});
  // The next full apply writes even when the device holds the profile (its request follows).
  void SetForced();
  bool ProfileSwitchPending() const;
  // The page key the key popup edits; a kind-4 apply sends it.
  void SetEditedKey(int n) { editedKey_ = n; }
  int EditedKey() const { return editedKey_; }

 private:
  using ApplyFlags = MouseApplyFlags;
  using PartialChange = MousePartialChange;
  struct ApplyOutcome;

  // A load's report for the page, what it found in the log as well.
  void ReportLoaded(const MouseLoadReport& report);

  // What the shared lifecycle asks of the mouse.
  int RunSlot() const override;
  std::span<const uint16_t> ModelStamps() const override;
  void RenewModelStamps(const std::vector<RenewedStamp>& stamps) override {
    // No mouse configuration is loaded (nor its folder known): there are no stamps to renew.
    if (loaded_) StoreStamps(stamps, nullptr);
  }
  bool OwnsStatusTimer() const override { return true; }
  std::function<void()> PrepareRun(Job job) override;
  void StorePowerSetting(const SettingKey& key, int value);
  // The stamps into the model and the feature file; what failed (also added to `problems`), or ok.
  WriteResult StoreStamps(const std::vector<RenewedStamp>& stamps, std::vector<std::string>* problems);
  // A new stamp for every profile, none equal to the one it replaces.
  std::vector<RenewedStamp> NewStampsForEveryProfile();

  // The worker thread's body and its branches.
  void RunWorker(const ApplyJob& job);
  void Full(const ApplyJob& job, ApplyOutcome& out, bool forceWrite);
  void Partial(const ApplyJob& job, ApplyOutcome& out);
  void RenewStamp(const ApplyJob& job, ApplyOutcome& out);
  // The end of a run, on the UI thread.
  void FinishApply(const ApplyOutcome& out);

  // The load with the answer of the status read made before it (the sensor chip and the link
  // state; the known chip stays when the read failed or went over the wireless link).
  void DoLoad(MouseLoadReport& report, const StatusReply& status);
  // `step` with the status read's answer, holding the busy flag as a load (now or when the
  // holder lets go; RunLoadWithStatus). Its result is returned when it ran before the call
  // returns (no UI dispatcher); otherwise `later` gets it.
  template <class Result>
  std::optional<Result> RunWithStatus(std::function<Result(const StatusReply&)> step,
                                      std::function<void(const Result&)> later = {});
  MouseExchangeResult DoImport(const std::filesystem::path& chosen, const StatusReply& status);
  void DoReset(const StatusReply& status);
  void ReadPowerSettings();
  // The model's power settings are what res/Set.ini holds (just read or written).
  void RememberStoredPower();

  MouseConfigModel model_;
  std::filesystem::path deviceFolder_;
  std::string mouseName_;

  // UI thread state.
  bool loaded_ = false;
  int loadsAsked_ = 0;  // RefreshMouseFromDevice calls whose load has not ended
  bool featureRead_ = false;  // the last read of the feature file read it whole
  LedEnableRows ledEnable_;
  int currentLedMode_ = 0;
  int editedKey_ = 0;
  ApplySetting lastSetting_ = ApplySetting::Key;  // the setting a partial StartMouseApply sends again
  RefreshMute pageRefresh_;
  // The power settings as the mouse last read them from or stored them into res/Set.ini.
  std::map<std::string, int> storedPower_;
  int lastChipId_ = -1;
  bool chipChanged_ = false;
};

}  // namespace zorv
