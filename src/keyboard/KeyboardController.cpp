// The keyboard controller: start-up, the keyboard load, reload and reset, and
// the busy flag's holders. What a run writes is in KeyboardApply.cpp.

#include "keyboard/KeyboardController.h"

#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/Log.h"
#include "platform/SettingsFile.h"
#include "platform/TextHelpers.h"

namespace zorv {

KeyboardController::KeyboardController() = default;

KeyboardController::~KeyboardController() { StopWorker(); }

void KeyboardController::Init(Links links, const KeyboardLayout* layout) {
  InitShell(links);
  resourceRoot_ = std::move(links.resourceRoot);
  if (writer_) writer_->SetRepeatCount(repeatCount_);
  keyNames_.clear();
  if (layout != nullptr) {
    BuildKeyNameMap(keyNames_, *layout);
  } else {
    BuildKeyNameMap(keyNames_);
  }
  model_.macroStore = macroStore_;
}

void KeyboardController::KeyboardLayoutChanged() {
  RunWhenIdle([this] {
    BuildKeyNameMap(keyNames_);
    Page().KeyNamesChanged();
  });
}

// ---- loading

void KeyboardController::SetDataFolder(std::filesystem::path folder) {
  dataFolder_ = std::move(folder);
  model_.shippedFolder = ShippedModelFolder(shippedTree_, "KeyboardVesk", dataFolder_);
  readAhead_ = KeyboardProfiles::ReadAhead(dataFolder_, model_.shippedFolder);
}

std::optional<KeyboardLoadReport> KeyboardController::LoadProfiles() {
  if (!apply_.TakeBusy(BusyOwner::Load)) {
    // An apply (or a poll) holds the flag: the load follows when it lets go, so that the
    // status read does not fall into its traffic and the model is not replaced under it.
    RunWhenIdle([this] { LoadProfiles(); });
    return std::nullopt;
  }
  KeyboardLoadReport report;
  DoLoadProfiles(report);
  Page().KeyboardLoaded(report);
  EndLoad();
  return report;
}

void KeyboardController::EndLoad() {
  if (statusReadHeld_ || !statusReadPending_ || link_ == nullptr) {
    apply_.ReleaseBusy(BusyOwner::Load);
    return;
  }
  statusReadPending_ = false;
  // The status read, on the worker; the load lets go when its answer is taken, so that what
  // was kept meanwhile follows it. Over the wireless link only its request goes out.
  const bool wireless = Wireless();
  ReadStatusForLoad(apply_, link_, DeviceKind::Keyboard, [this, wireless](const StatusReply& reply) {
    if (reply.read && !wireless && setLinkState_) setLinkState_(static_cast<int>(reply.linkState));
  });
}

void KeyboardController::HoldStatusRead() { statusReadHeld_ = true; }

void KeyboardController::ReadHeldStatus() {
  statusReadHeld_ = false;
  if (!statusReadPending_) return;
  if (!apply_.TakeBusy(BusyOwner::Load)) {
    RunWhenIdle([this] { ReadHeldStatus(); });
    return;
  }
  EndLoad();
}

void KeyboardController::DoLoadProfiles(KeyboardLoadReport& report) {
  const bool wireless = Wireless();
  // The load's status read gives the link state only: it follows the load (EndLoad).
  statusReadPending_ = true;
  report = profiles_.LoadProfiles(dataFolder_, !wireless, std::move(readAhead_));
  repeatCount_ = model_.writeTimes > 0 ? model_.writeTimes : 4;
  if (writer_) writer_->SetRepeatCount(repeatCount_);
  const int slot = model_.currentSlot;
  currentLedMode_ = model_.slotLedSets[static_cast<size_t>(slot)][0].curselmode;

  Page().GiveProfilesToPanel();
  Page().RefreshKeyTexts();
  Page().RefreshMacroBindings();
  model_.RebuildMacroMemoryLists();
  model_.sleepTime = SettingsFile::InProgramFolder(programFolder_).Int(setting::kSleepTime);
  ShowSlotProfileNames();
  Page().RefreshScrollKeyMarks();
  Page().RefreshChangedKeyMarks();
  Page().RefreshLedModeList();
  Page().RefreshLedPage();
  Page().RefreshFnLayerButtons();
  Page().ResetKeyPageView();
}

void KeyboardController::ReloadKeyboardConfig() {
  apply_.RunAsLoad([this] { DoReloadKeyboardConfig(); });
}

void KeyboardController::DoReloadKeyboardConfig() {
  model_.LoadKBMatrixIni(dataFolder_);
  InitKBKeyTable(model_.masterKeys, model_.extKeys);
  for (const bool reset : {true, false}) {
    if (const ConfigFileRead read = model_.LoadKBConfigJson(dataFolder_, reset); !read.ok()) {
      LogWarning("keyboard reload: " + read.Message());
    }
  }
  Page().RefreshKeyTexts();
  model_.UpdateKeyMatrixPos(false);
  Page().RefreshMacroBindings();
  model_.RebuildMacroMemoryLists();
  if (const ConfigFileRead read =
          model_.LoadKBMainAndLed(ResolvePathIgnoringCase(dataFolder_, "Config/KBconfig.json"));
      !read.ok()) {
    LogWarning("keyboard reload: " + read.Message());
  }
  {
    const RefreshMute::Hold muted = refreshing_.Mute();
    ShowSlotProfileNames();
  }
  Page().RefreshChangedKeyMarks();
  Page().RefreshLedPage();
  Page().RefreshFnLayerButtons();
  Page().ResetKeyPageView();
}

void KeyboardController::ResetKeyboardConfig() {
  apply_.RunAsLoad([this] { DoResetKeyboardConfig(); });
}

void KeyboardController::DoResetKeyboardConfig() {
  // The factory copy over the stored configuration; without a factory copy the stored one
  // stays and is reloaded.
  if (const auto factory = FindShippedFile(model_.shippedFolder, dataFolder_, kb_file::kResetConfig)) {
    std::string bytes;
    const std::filesystem::path config = ResolvePathIgnoringCase(dataFolder_, kb_file::kConfig);
    if (!ReadWholeFile(*factory, bytes)) {
      LogError("keyboard reset: cannot read " + factory->string());
    } else if (const BackupResult kept = BackUpFile(config); !kept) {
      // The stored configuration is replaced only once it is kept.
      LogError("keyboard reset: " + kept.error + "; the configuration is not replaced");
    } else if (const WriteResult written = WriteFileAtomic(config, bytes); !written) {
      LogError("keyboard reset: " + written.error);
    }
  }
  DoReloadKeyboardConfig();
  Page().UpdateMacroUsage();
  Page().MacroChanged();
  if (macroStore_ != nullptr) macroStore_->SaveBindings();
  if (!profiles_.StoreStamps(uint16_t{255})) {
    LogError("keyboard reset: the stamps could not be written to " + FeatureFile().string());
  }
  SettingsFile settings = SettingsFile::InProgramFolder(programFolder_);
  const std::string sleep = settings.Text(setting::kResetSleepTime);
  model_.sleepTime = TextToInt(sleep);
  settings.Write(setting::kSleepTime, sleep);
  // The keyboard reset itself: what it holds now is not known.
  apply_.TakeDeviceState(true, {}, true, -1);
}

std::array<std::optional<std::string>, kUsedSlots> KeyboardController::SlotProfileNames() const {
  std::array<std::optional<std::string>, kUsedSlots> names;
  for (int s = 0; s < kUsedSlots; ++s) {
    const int n = profiles_.SlotProfile(s);
    if (n >= 0) names[static_cast<size_t>(s)] = profiles_.Profiles()[static_cast<size_t>(n)].displayName;
  }
  return names;
}

void KeyboardController::ShowSlotProfileNames() {
  Page().ShowSlotProfileNames(CurrentSlot(), SlotProfileNames());
}

}  // namespace zorv
