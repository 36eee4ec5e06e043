#pragma once

// The keyboard apply end to end: a copy of the program's res/ tree in a temporary program
// folder, the macro store, the sample keyboard on the simulated backend, the device link, a
// keyboard controller loaded from the sample keyboard, a page that records what it was asked,
// and a UI thread stand-in: the test's own thread runs the tasks the worker posts.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"
#include "FeatureHandle.h"
#include "TempDir.h"
#include "device/DeviceLink.h"
#include "device/WirelessLinkComponent.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardController.h"
#include "macro/MacroStore.h"
#include "platform/KeyboardLayout.h"
#include "platform/PrivateProfile.h"
#include "platform/UiDispatch.h"

namespace zorv::test {

// Records what the controller asked of the page; safe from any thread.
class RecordingPage : public KeyboardPageHooks, public PageRecorder<ApplyResult> {
 public:
  void ShowSlotProfileNames(int currentSlot,
                            const std::array<std::optional<std::string>, kUsedSlots>& names) override {
    Add("ShowSlotProfileNames " + std::to_string(currentSlot) + " " + names[0].value_or("-") + "|" +
        names[1].value_or("-"));
  }
  void RefreshKeyTexts() override { Add("RefreshKeyTexts"); }
  void RefreshMacroBindings() override { Add("RefreshMacroBindings"); }
  void RefreshLedPage() override { Add("RefreshLedPage"); }
  void ResetKeyPageView() override { Add("ResetKeyPageView"); }
  void UpdateMacroUsage() override { Add("UpdateMacroUsage"); }
  void MacroChanged() override { Add("MacroChanged"); }
  void KeyboardLoaded(const KeyboardLoadReport&) override { Add("KeyboardLoaded"); }
  void ShowApplyProgress(bool full, bool show) override {
    Add("ShowApplyProgress " + std::to_string(full) + " " + std::to_string(show));
  }
  void SelectSlotUi(int slot) override { Add("SelectSlotUi " + std::to_string(slot)); }
  void SelectLedModeUi(int mode) override { Add("SelectLedModeUi " + std::to_string(mode)); }
  void SetStatusTimer(bool armed) override { Add("SetStatusTimer " + std::to_string(armed)); }
  void ApplyFinished(const ApplyResult& result) override { AddResult(result); }
};

// A wireless link component that takes every report.
class FakeWirelessComponentForApply : public WirelessLinkComponent {
 public:
  bool Connect(const std::string&, uint64_t, uint32_t) override { return true; }
  std::optional<int16_t> Reset() override { return 1; }
  std::optional<int16_t> SendReport(const std::string& hexText) override {
    std::lock_guard lock(mutex_);
    texts.push_back(hexText);
    return 1;
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mutex_);
    return texts;
  }
  std::vector<std::string> texts;

 private:
  mutable std::mutex mutex_;
};

class ApplyFixture : public testing::Test {
 protected:
  ApplyFixture() {
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", program_ / "res",
                          std::filesystem::copy_options::recursive);
    store_.LoadMacroConfig();
    keyboard_ = backend_.AddSampleKeyboard();
    OpenKeyboard();
    layout_ = FixedKeyboardLayout::Us();
    KeyboardController::Links links;
    links.device = &link_;
    links.ui = &ui_;
    links.page = &page_;
    links.macroStore = &store_;
    links.programFolder = program_.path();
    links.currentDeviceSlot = [this] { return currentDeviceSlot_; };
    links.setLinkState = [this](int state) { linkState_ = state; };
    controller_.Init(std::move(links), layout_.get());
    controller_.SetDataFolder(DataFolder());
    loadReport_ = controller_.LoadProfiles();
  }
  ~ApplyFixture() override { controller_.JoinWorkerForTesting(); }

  void OpenKeyboard() { link_.transport().SetFeatureHandle(DeviceKind::Keyboard, OpenFeatureHandle(backend_, keyboard_)); }
  std::filesystem::path DataFolder() const { return program_ / "res" / "KeyboardVesk" / "KeyboardA"; }
  std::filesystem::path FeatureFile() const { return DataFolder() / "Config" / "DeviceFeature.ini"; }
  KeyboardConfigModel& Model() { return controller_.Model(); }

  // Runs the UI thread until no apply runs and nothing is waiting.
  void WaitIdle() {
    ASSERT_TRUE(ui_.RunUntil([&] { return !controller_.IsBusy() && ui_.Pending() == 0; }));
    controller_.JoinWorkerForTesting();
  }
  ApplyResult RunFull() {
    controller_.StartApply(true);
    WaitIdle();
    const auto results = page_.Results();
    return results.empty() ? ApplyResult{} : results.back();
  }
  ApplyResult RunPartial(int kind, const std::string& key) {
    controller_.SetLastEditedKey(key);
    controller_.RequestApply(kind, controller_.CurrentSlot());
    WaitIdle();
    const auto results = page_.Results();
    return results.empty() ? ApplyResult{} : results.back();
  }

  // The frames the keyboard received since the last call.
  std::vector<ReceivedFrame> TakeFrames() {
    auto frames = keyboard_->Frames();
    keyboard_->ClearFrames();
    return frames;
  }
  static std::vector<FrameShape> Shapes(const std::vector<ReceivedFrame>& frames) {
    return test::Shapes(frames);
  }
  int IniStamp(int slot) {
    return PrivateProfile::GetInt(FeatureFile(), "RANDOM", "Profile" + std::to_string(slot), -1);
  }

  TempDir program_;
  CMacroStore store_{program_.path()};
  GateClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> keyboard_;
  DeviceLink link_{clock_};
  QueuedUi ui_;
  RecordingPage page_;
  std::unique_ptr<KeyboardLayout> layout_;
  int currentDeviceSlot_ = 2;  // the receiver entry: the model's WriteTimes (2) counts
  int linkState_ = -1;
  KeyboardController controller_;
  std::optional<KeyboardLoadReport> loadReport_;
};

}  // namespace zorv::test
