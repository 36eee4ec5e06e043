// The mouse controller: start-up, the mouse load and save, macro bindings, the menu
// commands, what the device reports, and the busy flag's holders. The apply itself is in
// MouseApply.cpp.

#include "mouse/MouseController.h"

#include <algorithm>

#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/FileChange.h"
#include "platform/FolderFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/Log.h"
#include "platform/PrivateProfile.h"
#include "platform/SettingsFile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// Doubles as the "no such macro" answer of MouseMacroBindingText, which RefreshMouseMacroBindings
// compares against. A found macro's text starts with "M:", so the two cannot be confused.
constexpr std::string_view kMacroNull = "Macro_Null";

}  // namespace

// Lines come in the order of the load: the feature file's notes, the configuration read's
// messages, then the controller's own notes. feature.notice is not among them.
std::vector<std::string> MouseLoadReport::Messages() const {
  std::vector<std::string> lines = feature.notes;
  for (std::string& line : config.Messages()) lines.push_back(std::move(line));
  lines.insert(lines.end(), notes.begin(), notes.end());
  return lines;
}

MouseController::MouseController() = default;

// The worker is stopped in the destructor body, which runs before any member is destroyed.
MouseController::~MouseController() { StopWorker(); }

void MouseController::ReportLoaded(const MouseLoadReport& report) {
  for (const std::string& line : report.Messages()) LogWarning("mouse load: " + line);
  Page().MouseLoaded(report);
}

void MouseController::Init(Links links) { InitShell(links); }

// deviceFolder_ is set first because the shipped folder is worked out from it, and the parameter
// has been moved from by then. Beyond that folder nothing in the model changes here; the mouse's
// data comes with the next DoLoad.
void MouseController::SetDevice(std::filesystem::path deviceFolder, std::string mouseName) {
  deviceFolder_ = std::move(deviceFolder);
  model_.shippedFolder = ShippedModelFolder(shippedTree_, "MouseVesk", deviceFolder_);
  mouseName_ = std::move(mouseName);
}

std::filesystem::path MouseController::FeatureFile() const {
  return ResolvePathIgnoringCase(deviceFolder_, mouse_file::kDeviceFeature);
}

std::filesystem::path MouseController::ConfigFile() const {
  return ResolvePathIgnoringCase(deviceFolder_, mouse_file::kConfig);
}

// ---- the reader view

std::optional<int> MouseController::KeyFunctionType(int keyNumber) {
  // The clamp keeps to the three profiles that are shown, so the fourth key map is never consulted
  // here.
  const MouseKeyMap& keys = model_.keyMaps[static_cast<size_t>(std::clamp(model_.currentProfile, 0, 2))];
  const auto key = keys.find(MouseKeyName(keyNumber));
  if (key == keys.end()) return std::nullopt;
  return key->second.code;
}

bool MouseController::DpiStageEnabled(int stage) {
  if (stage < 0 || stage >= kDpiStages) return false;
  const auto& profile = model_.adv[static_cast<size_t>(std::clamp(model_.currentProfile, 0, 2))];
  return profile.stages[static_cast<size_t>(stage)].enabled != 0;
}

// ---- loading

std::optional<MouseLoadReport> MouseController::RefreshMouseFromDevice(
    std::function<void(const MouseLoadReport&)> loaded) {
  // The load follows a running holder of the busy flag, so that the status read does not fall
  // into an apply's traffic and the model is not replaced under it.
  ++loadsAsked_;
  // No `later` handler is passed: the step calls `loaded` itself, so the callback runs whether the
  // load happens at once or after a wait. The caller gets the report back only in the first case.
  return RunWithStatus<MouseLoadReport>([this, loaded = std::move(loaded)](const StatusReply& reply) {
    MouseLoadReport report;
    DoLoad(report, reply);
    // Taken down before the report goes out, so this load no longer counts as pending while the
    // page and the callback handle it.
    --loadsAsked_;
    ReportLoaded(report);
    if (loaded) loaded(report);
    return report;
  });
}

// Runs `step` once the status reply is there. If that happens before RunLoadWithStatus returns,
// the result is handed back to the caller and `later` is not called; otherwise the caller gets
// nullopt and the result goes to `later`, if one was given.
template <class Result>
std::optional<Result> MouseController::RunWithStatus(std::function<Result(const StatusReply&)> step,
                                                     std::function<void(const Result&)> later) {
  struct Call {
    bool returned = false;
    std::optional<Result> result;
  };
  // Shared ownership, because the callback may run after this function has returned and its locals
  // are gone.
  auto call = std::make_shared<Call>();
  RunLoadWithStatus(apply_, link_, DeviceKind::Mouse,
                    [call, step = std::move(step), later = std::move(later)](const StatusReply& reply) {
                      Result result = step(reply);
                      if (!call->returned) {
                        call->result = std::move(result);
                      } else if (later) {
                        later(result);
                      }
                    });
  // From here on the callback takes the `later` branch. Set any earlier, a result produced during
  // the call above would not reach the caller.
  call->returned = true;
  return std::move(call->result);
}

// The baseline SaveMouseSettings compares with to tell which of these four values the model has
// changed. The power save choice and the power-down time are not in it, as that save does not
// write them.
void MouseController::RememberStoredPower() {
  storedPower_ = {{std::string(setting::kLODHeight.key), model_.liftOffIndex},
                  {std::string(setting::kSleepTime.key), model_.sleepTime},
                  {std::string(setting::kStraightLineCorrectEn.key), model_.straightLine},
                  {std::string(setting::kRippleCtrlEn.key), model_.ripple}};
}

// The baseline is taken last, once every value has been read; taken earlier it would hold the old
// values, and the next save would write back settings nobody changed.
void MouseController::ReadPowerSettings() {
  const SettingsFile settings = SettingsFile::InProgramFolder(programFolder_);
  model_.powerSave = settings.Int(setting::kSavePowerSelect);
  model_.sleepTime = settings.Int(setting::kSleepTime);
  model_.powerDownTime = settings.Int(setting::kPDTime);
  model_.liftOffIndex = settings.Int(setting::kLODHeight);
  model_.straightLine = settings.Int(setting::kStraightLineCorrectEn);
  model_.ripple = settings.Int(setting::kRippleCtrlEn);
  RememberStoredPower();
}

// Fills the model and then the page from it, in an order that matters: sensor chip, feature file,
// configuration, key names, macro bindings, power settings, page. It is shared by the normal load,
// the import and the reset, which pass in the status they were given.
void MouseController::DoLoad(MouseLoadReport& report, const StatusReply& status) {
  // Held until the function ends; RefreshMouseLedModeList and RefreshDpiPage take holds of their
  // own inside this one.
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  // The status read: the link state and the sensor chip. When it fails (and over the
  // wireless link, where only its request goes out) the chip stays the one known: the last
  // one read, else the one whose stage gears the feature file keeps; -1 when none is known.
  int chip = lastChipId_ >= 0 ? lastChipId_ : StoredChipId(FeatureFile());
  if (status.read && !status.blockTaken && !Wireless()) {
    if (setLinkState_) setLinkState_(static_cast<int>(status.linkState));
    chip = static_cast<int>(status.statusValue);
  }
  if (chip < 0) report.notes.push_back("the sensor chip is not known; the DPI stages are kept and not sent");
  // Compared before the next line overwrites lastChipId_. With 3 known and 5 read the flag becomes
  // true, and RefreshDpiPage further down then takes the stage gears kept for chip 5.
  chipChanged_ = chip != lastChipId_;
  model_.chipId = lastChipId_ = chip;
  // Needs chipId already set, since the gear list is read from the [Chip<chipId>] section.
  report.feature = model_.ReadMouseDeviceFeature(deviceFolder_);
  featureRead_ = report.feature.read;
  if (writer_) writer_->SetRepeatCount(model_.writeTimes);

  report.config = model_.LoadMouseConfigJson(deviceFolder_);
  // Must come before the macro bindings: it gives every entry its function's name and its default
  // code. In the other order the macro names would be overwritten, and a key whose macro is gone
  // would fall back to an outdated default.
  model_.RefreshMouseKeyDefaults();
  RefreshMouseMacroBindings();
  ReadPowerSettings();
  // Until this is set, SaveMouseSettings and ShowModelOnPage do nothing.
  loaded_ = true;

  const int p = model_.currentProfile;
  currentLedMode_ = model_.lighting[static_cast<size_t>(p)][0].curselmode;
  Page().SelectProfileListItem(p);
  RefreshMouseLedModeList();
  Page().ShowMouseKeyTexts();
  RefreshDpiPage();
  Page().RefreshMouseLedPage();
  model_.SwitchOffStagesBeyondPageCount();

  // Without its feature file the mouse gets nothing, and no stamps are made into a new one.
  if (featureRead_ && std::all_of(model_.stamps.begin(), model_.stamps.end(), [](uint16_t s) { return s == 0; })) {
    // Reached only when all four stamps are zero; one non-zero stamp is enough to leave them as
    // they are.
    report.newStamps = true;
    std::vector<RenewedStamp> stamps;
    for (int i = 0; i < kMouseKeyMaps; ++i) stamps.push_back({i, NewConfigStamp()});
    StoreStamps(stamps, &report.notes);
  }
  for (const std::string& line : report.Messages()) LogWarning("mouse load: " + line);
}

// Puts the stamps into the model first and then writes them to [RANDOM] in one go. A failed write
// does not take them out of the model again, so DoImport and DoReset keep a copy and restore it
// themselves.
WriteResult MouseController::StoreStamps(const std::vector<RenewedStamp>& stamps, std::vector<std::string>* problems) {
  std::vector<PrivateProfile::Entry> entries;
  for (const auto& [profile, stamp] : stamps) {
    if (profile < 0 || profile >= kMouseKeyMaps) continue;
    model_.stamps[static_cast<size_t>(profile)] = stamp;
    // Stamp 4711 for index 2 becomes the entry Profile2=4711; the file counts profiles from 0.
    entries.emplace_back("Profile" + std::to_string(profile), std::to_string(stamp));
  }
  if (!entries.empty() && !PrivateProfile::WriteEntries(FeatureFile(), "RANDOM", entries)) {
    const std::string line = "the configuration stamps could not be written to " + FeatureFile().string();
    LogError("mouse: " + line);
    if (problems != nullptr) problems->push_back(line);
    return LastFailedWrite();
  }
  // Also the answer when no stamp was in range and there was nothing to write.
  return {true, {}, {}, 0};
}

// A failed step does not stop the ones after it: each is tried, and the problems are collected,
// logged and returned. An empty list means that none was noted, or that nothing was loaded yet.
std::vector<std::string> MouseController::SaveMouseSettings() {
  std::vector<std::string> problems;
  if (!loaded_) return problems;  // nothing of this mouse is in the model
  if (const WriteResult written = model_.SaveMouseConfigJson(ConfigFile()); !written) {
    problems.push_back("the mouse configuration was not saved: " + written.error);
  }
  if (!model_.SaveChipReset(FeatureFile())) {
    problems.push_back("the stage gears could not be written to " + FeatureFile().string());
  }
  // The bindings are brought up to date from the key maps before SaveBindings below stores them.
  UpdateMouseMacroUsage();
  Page().MacroChanged();
  if (macroStore_ != nullptr) macroStore_->SaveBindings();
  // The power settings the model holds apart from res/Set.ini, in one rewrite of it. One the
  // model holds as it was last read or stored is left alone: the file may hold a newer value
  // that the user set meanwhile (the settings window or the keyboard's sleep window write it
  // themselves), and that one wins.
  const SettingsFile settings = SettingsFile::InProgramFolder(programFolder_);
  std::vector<PrivateProfile::Entry> power;
  for (const auto& [key, value] : {std::pair{setting::kLODHeight, model_.liftOffIndex},
                                   std::pair{setting::kSleepTime, model_.sleepTime},
                                   std::pair{setting::kStraightLineCorrectEn, model_.straightLine},
                                   std::pair{setting::kRippleCtrlEn, model_.ripple}}) {
    const auto stored = storedPower_.find(std::string(key.key));
    // Example: last stored sleep time 5, model still 5, file meanwhile set to 10 by another
    // window. The entry is skipped and 10 stays. A key without a baseline is written.
    if (stored != storedPower_.end() && stored->second == value) continue;
    power.push_back({std::string(key.key), std::to_string(value)});
  }
  if (!power.empty()) {
    if (PrivateProfile::WriteEntries(settings.path(), setting::kLODHeight.section, power)) {
      // The baseline moves only after a successful write, so values that failed to be stored still
      // differ from it and are tried again at the next save.
      for (const auto& [key, value] : power) storedPower_[key] = TextToInt(value);
    } else {
      problems.push_back("the power settings could not be written to " + settings.path().string());
    }
  }
  for (const std::string& line : problems) LogError("mouse save: " + line);
  return problems;
}

// ---- macro bindings

std::string MouseController::MouseMacroBindingText(std::string_view grpGuid, std::string_view macGuid) const {
  // Without a macro store no macro can be found, so every binding then gives the "no such macro"
  // text.
  if (macroStore_ != nullptr) {
    if (const MacroEntry* macro = macroStore_->FindMacro(grpGuid, macGuid)) {
      return "M:" + Utf16ToUtf8(macro->MacroName);
    }
  }
  return std::string(kMacroNull);
}

// Covers all four key maps, the one that is only kept in the files included. Codes below 120 are
// plain functions and keep the text RefreshMouseKeyDefaults gave them.
void MouseController::RefreshMouseMacroBindings() {
  for (MouseKeyMap& map : model_.keyMaps) {
    for (auto& [name, entry] : map) {
      if (entry.code < mouse_fn::kUserMacro) continue;
      entry.text = MouseMacroBindingText(entry.grpGuid, entry.macGuid);
      if (entry.text == kMacroNull) {
        // A key with code 120 and default code 4 whose macro is not found becomes a back button
        // again, in both code and text. The change is to the model only, until the configuration
        // is saved.
        entry.code = entry.defaultCode;
        entry.text = model_.MouseKeyDisplayName(entry.defaultCode);
      }
    }
  }
}

// Tells the macro store which keys of this mouse use which macro. Keys are picked by their GUIDs,
// not by their function code.
void MouseController::UpdateMouseMacroUsage() {
  if (macroStore_ == nullptr || mouseName_.empty()) return;
  CMacroStore::DeviceBindings bindings;
  for (size_t i = 0; i < model_.keyMaps.size(); ++i) {
    for (const auto& [name, entry] : model_.keyMaps[i]) {
      if (entry.grpGuid.empty() || entry.macGuid.empty()) continue;
      // Entries are grouped by macro, so two keys with the same macro share one list. The profile
      // is labelled from 1 (index 0 gives "MouseProfile1") and the key by the name of its factory
      // function, not of its present one.
      bindings[{entry.grpGuid, entry.macGuid}].push_back(
          {"MouseProfile" + std::to_string(i + 1), model_.MouseKeyDisplayName(entry.defaultCode)});
    }
  }
  macroStore_->SetDeviceBindings(Utf8ToUtf16(mouseName_), bindings, /*countKeys=*/false);
}

// Reads [LEDEN] from the feature file anew on each call and sets currentLedMode_ to the current
// profile's mode, which is kept in lighting record 0.
void MouseController::RefreshMouseLedModeList() {
  ledEnable_ = ReadMouseLedEnable(deviceFolder_);
  currentLedMode_ =
      model_.lighting[static_cast<size_t>(std::clamp(model_.currentProfile, 0, 2))][0].curselmode;
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  Page().RefreshMouseLedModeList(ledEnable_);
}

// ---- page refreshers

void MouseController::RefreshDpiModel() {
  // Stage gears are indexes into a chip's gear list, so the same number may mean another DPI on
  // another chip. After a change of chip the gears kept for the new one are loaded, once: with the
  // flag left set, each refresh would overwrite the user's later choices.
  if (chipChanged_) {
    model_.LoadChipReset(FeatureFile(), "profile");
    chipChanged_ = false;
  }
  // After the load, because the stored line may name gears the list does not have: with 20 gears,
  // 25 becomes 20.
  model_.ClampStageGears();
}

void MouseController::RefreshDpiPage() {
  RefreshDpiModel();
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  Page().RefreshDpiPage();
}

// Shows a profile in the model and on the page; nothing is sent to the mouse from here. A number
// outside 0..2 is ignored.
void MouseController::SelectMouseProfileUi(int profile) {
  if (profile < 0 || profile >= kMouseProfiles) return;
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  // Set before the refreshers, which read the current profile from the model.
  model_.currentProfile = profile;
  Page().SelectProfileListItem(profile);
  Page().ShowMouseKeyTexts();
  RefreshMouseLedModeList();
  RefreshDpiPage();
  Page().RefreshMouseLedPage();
}

void MouseController::SelectMouseLedModeUi(int mode) {
  if (mode < 0 || mode >= kLedModes) return;
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  // The mode belongs to the profile and is kept in record 0 whichever mode is chosen;
  // currentLedMode_ has to be changed together with it.
  model_.lighting[static_cast<size_t>(model_.currentProfile)][0].curselmode = mode;
  currentLedMode_ = mode;
  Page().SelectLedModeListItem(mode);
  Page().RefreshMouseLedPage();
}

void MouseController::SelectReportRateUi(int rate) {
  if (rate < 0 || rate > 3) return;
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  model_.adv[static_cast<size_t>(model_.currentProfile)].rateIndex = rate;
  Page().SelectReportRateOption(rate);
}

void MouseController::SelectDpiStageUi(int stage) {
  if (stage < 0 || stage >= kDpiStages) return;
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  // Stored before the page is refreshed, so that the refresh works with the new stage.
  model_.adv[static_cast<size_t>(model_.currentProfile)].currentStage = stage;
  RefreshDpiPage();
  Page().SelectDpiStageOption(stage);
}

void MouseController::ShowModelOnPage() {
  if (!loaded_) return;
  const int profile = std::clamp(model_.currentProfile, 0, kMouseProfiles - 1);
  SelectMouseProfileUi(profile);
  // A separate step, since selecting the profile does not itself call SelectDpiStageOption.
  SelectDpiStageUi(model_.adv[static_cast<size_t>(profile)].currentStage);
}

// ---- what the device reports

void MouseController::SelectDpiStageFromDevice(int stage) { SelectDpiStageUi(stage); }

void MouseController::DeviceSwitchedProfile(int profile, bool pageShowsMouse) {
  // Unlike SelectMouseProfileUi, which ignores a bad number, this falls back to the first profile:
  // a reported 3 becomes 0, as the fourth profile has no stages or lighting.
  const int p = profile < 0 || profile >= kMouseProfiles ? 0 : profile;
  if (pageShowsMouse) {
    SelectMouseProfileUi(p);
  } else {
    // With the mouse page not shown only the model follows; ShowModelOnPage can bring the page up
    // to date later.
    model_.currentProfile = p;
  }
  apply_.DeviceSwitched(p);
}

// Looks the device's mode number up backwards in ledModeMap. The map is ordered, so when page
// modes 1 and 2 both stand for device mode 5, code 5 selects page mode 1. A code that is not in
// the map selects page mode 0.
void MouseController::SelectLedModeFromDevice(int code) {
  int mode = 0;
  for (const auto& [page, device] : model_.ledModeMap) {
    if (device == code) {
      mode = page;
      break;
    }
  }
  SelectMouseLedModeUi(mode);
}

// Returns false, with nothing changed, unless the key is set to cycle the report rate in the
// current profile and the code is 1, 2, 4 or 8.
bool MouseController::SelectReportRateFromDevice(int keyNumber, int code) {
  const MouseKeyMap& keys = model_.keyMaps[static_cast<size_t>(model_.currentProfile)];
  const auto key = keys.find(MouseKeyName(keyNumber));
  if (key == keys.end() || key->second.code != mouse_fn::kReportRateCycle) return false;
  if (code != 1 && code != 2 && code != 4 && code != 8) return false;
  SelectReportRateUi(ReportRateIndex(code));
  return true;
}

void MouseController::TakeSensorChip(int chipId) {
  // The old flag is kept in the comparison: if chip 5 replaces 3 and is then reported again, the
  // second call finds no difference, yet the gears for chip 5 are still to be loaded by
  // RefreshDpiModel.
  chipChanged_ = chipChanged_ || chipId != lastChipId_;
  model_.chipId = lastChipId_ = chipId;
  // The gear list depends on the chip, so the feature file is read again after chipId has changed.
  // The configuration itself is not reloaded.
  const MouseFeatureRead read = model_.ReadMouseDeviceFeature(deviceFolder_);
  featureRead_ = read.read;
  for (const std::string& note : read.notes) LogWarning("mouse status: " + note);
  if (writer_) writer_->SetRepeatCount(model_.writeTimes);
}

// ---- the "More" menu

MouseExchangeResult MouseController::ExportMouseConfig(const std::filesystem::path& target) const {
  // Exports the stored file, not the model, so changes that have not been saved are not in the
  // export.
  const MouseExchangeResult result = ExportMouseConfigFile(ConfigFile(), target, mouseName_);
  if (!result.ok()) LogError("mouse export: " + result.error);
  return result;
}

// An import that runs at once returns its result, and MouseConfigImported is not called; one that
// had to wait returns nullopt and reports through that call.
std::optional<MouseExchangeResult> MouseController::ImportMouseConfig(const std::filesystem::path& chosen) {
  // After a running apply, whose end saves the configuration, so that the imported file is
  // not written over.
  return RunWithStatus<MouseExchangeResult>(
      [this, chosen](const StatusReply& reply) { return DoImport(chosen, reply); },
      [this](const MouseExchangeResult& result) { Page().MouseConfigImported(result); });
}

MouseExchangeResult MouseController::DoImport(const std::filesystem::path& chosen, const StatusReply& status) {
  // The configuration and the new stamps (the mouse holds none of it yet) land together or
  // not at all; nothing is sent before they have.
  MouseExchangeResult result;
  // StoreStamps changes the model as well as the file, and undoing the file change does not reach
  // the model.
  const std::array<uint16_t, kMouseKeyMaps> stampsBefore = model_.stamps;
  const WriteResult saved = FileChange::Run([&]() -> WriteResult {
    result = ImportMouseConfigFile(chosen, ConfigFile(), mouseName_, &model_);
    // Turned into a failed WriteResult so that the whole change counts as failed and is undone.
    if (result.status == MouseExchangeResult::Status::WriteFailed) return LastFailedWrite();
    // A refusal counts as success for the file change, since there is nothing to undo; `result`
    // still carries the reason and is checked after the change.
    if (!result.ok()) return {true, {}, {}, 0};  // refused: nothing was written
    return StoreStamps(NewStampsForEveryProfile(), nullptr);
  });
  if (!saved) {
    model_.stamps = stampsBefore;
    LogError("mouse import undone: " + saved.error);
    MouseExchangeResult undone;
    undone.status = MouseExchangeResult::Status::WriteFailed;
    undone.error = saved.error;
    undone.written = saved;
    return undone;
  }
  if (!result.ok()) {
    LogWarning("mouse import: " + result.error);
    return result;
  }
  MouseLoadReport report;
  // The import wrote only files; this load brings the imported configuration into the model and
  // onto the page before it is sent.
  DoLoad(report, status);
  ReportLoaded(report);
  {
    const RefreshMute::Hold refresh = pageRefresh_.Mute();
    Page().ReopenKeyPopup();
  }
  StartMouseApply(true, {.forced = true});
  return result;
}

// One new stamp for each of the four profiles, the fourth included, and each different from the
// profile's present one, so a new configuration cannot end up with the stamp of the old.
std::vector<RenewedStamp> MouseController::NewStampsForEveryProfile() {
  std::vector<RenewedStamp> stamps;
  for (int i = 0; i < kMouseKeyMaps; ++i)
    stamps.push_back({i, NewConfigStampOtherThan({model_.stamps[static_cast<size_t>(i)]})});
  return stamps;
}

void MouseController::ResetMouseConfig() {
  RunLoadWithStatus(apply_, link_, DeviceKind::Mouse, [this](const StatusReply& reply) { DoReset(reply); });
}

void MouseController::DoReset(const StatusReply& status) {
  // The user's configuration as it is now is kept beside it before the factory copy replaces
  // it (without a factory copy the stored one stays and is loaded again).
  const std::optional<std::filesystem::path> factory = FindShippedFile(model_.shippedFolder, deviceFolder_, mouse_file::kResetConfig);
  // Stays empty when there is no factory copy or it cannot be read. The configuration file is then
  // neither backed up nor replaced, but the stage gears, stamps and settings are still reset.
  std::string bytes;
  if (factory && !ReadWholeFile(*factory, bytes)) {
    LogError("mouse reset: cannot read " + factory->string() + "; the stored configuration stays");
  }
  if (!bytes.empty()) {
    // A failed backup ends the reset before its first write, so the user's configuration is not
    // replaced without a copy.
    if (const BackupResult kept = BackUpFile(ConfigFile()); !kept) {
      LogError("mouse reset: " + kept.error + "; nothing is reset");
      Page().MouseResetUndone(LastFailedWrite());
      return;
    }
  }
  // Everything the reset writes lands together or not at all (the configuration, the stage
  // gears, the stamps, the macro bindings, the mouse's settings in res/Set.ini); nothing is
  // sent before it has. The sleep and power-down times the mouse shares with the keyboard
  // stay as the user set them.
  const std::array<uint16_t, kMouseKeyMaps> stampsBefore = model_.stamps;
  const WriteResult saved = FileChange::Run([&]() -> WriteResult {
    if (!bytes.empty()) {
      if (WriteResult written = WriteFileAtomic(ConfigFile(), bytes); !written) return written;
    }
    MouseLoadReport report;
    // Inside the change and after the write above, so the model is filled from the factory
    // configuration and the steps below store what belongs to it.
    DoLoad(report, status);
    ReportLoaded(report);
    // After the load, which may itself have taken the gears kept under "profile"; the factory
    // gears have to replace those, and be clamped, before they are saved.
    model_.LoadChipReset(FeatureFile(), "profile_reset");
    model_.ClampStageGears();
    if (!model_.SaveChipReset(FeatureFile())) return LastFailedWrite();
    chipChanged_ = false;
    UpdateMouseMacroUsage();
    if (macroStore_ != nullptr) {
      if (const MacroSaveResult macros = macroStore_->SaveBindings(); !macros.ok) return macros.written;
    }
    if (WriteResult stored = StoreStamps(NewStampsForEveryProfile(), nullptr); !stored) return stored;
    const SettingsFile settings = SettingsFile::InProgramFolder(programFolder_);
    // The factory values come from reset keys of their own in the settings file and are written
    // over the working ones below.
    model_.liftOffIndex = TextToInt(settings.Text(setting::kResetLODHeight));
    model_.straightLine = TextToInt(settings.Text(setting::kResetStraightLineCorrectEn));
    model_.ripple = TextToInt(settings.Text(setting::kResetRippleCtrlEn));
    if (!PrivateProfile::WriteEntries(settings.path(), setting::kLODHeight.section,
                                      {{std::string(setting::kLODHeight.key), std::to_string(model_.liftOffIndex)},
                                       {std::string(setting::kStraightLineCorrectEn.key), std::to_string(model_.straightLine)},
                                       {std::string(setting::kRippleCtrlEn.key), std::to_string(model_.ripple)}}))
      return LastFailedWrite();
    return {true, {}, {}, 0};
  });
  // The model and the page show the files as they are now: the factory's, or, undone, the
  // user's as before.
  if (!saved) {
    LogError("mouse reset undone: " + saved.error);
    // The files are back as they were. The model still holds what the failed attempt put there, so
    // the stamps are restored from the copy and the rest is loaded again.
    model_.stamps = stampsBefore;
    MouseLoadReport report;
    DoLoad(report, status);
    // Worked out again from the reloaded key maps, as the failed attempt had already given the
    // macro store the factory ones.
    UpdateMouseMacroUsage();
  }
  // Model and settings file agree at this point, so the next SaveMouseSettings does not write
  // these values again unless they change.
  RememberStoredPower();
  RefreshDpiPage();
  const RefreshMute::Hold refresh = pageRefresh_.Mute();
  Page().ReopenKeyPopup();
  Page().MacroChanged();
  if (!saved) {
    Page().MouseResetUndone(saved);
    return;
  }
  // Reached only after a complete reset; an undone one has returned above and sends nothing.
  StartMouseApply(true, {.forced = true});
  Page().SelectDpiStageOption(model_.adv[static_cast<size_t>(model_.currentProfile)].currentStage);
}

}  // namespace zorv
