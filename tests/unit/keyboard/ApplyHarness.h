/*
 * Gives each keyboard apply test a controller that is wired up, loaded and idle before the test
 * body starts. ApplyFixture passes the links to Init, sets the data folder, loads the profiles and
 * waits for the worker; RunFull and RunPartial then start a run, wait again and return the last
 * result the page received. RecordingPage turns the other page calls into lines of text, so a test
 * can check their order and arguments.
 */
#pragma once

// The keyboard apply end to end, on the shared harness (DeviceApplyHarness): a keyboard
// controller loaded from the sample keyboard, with a page that records what it was asked.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceApplyHarness.h"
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
  // Only the first two names are recorded, with "-" for a missing one, as in "ShowSlotProfileNames
  // 0 A|-".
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
  // Booleans are written as 1 or 0, so a full run that shows its progress gives "ShowApplyProgress
  // 1 1".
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
    // Reports may come from the controller's worker while the test reads through Texts, which
    // therefore returns a copy made under the same lock.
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

class ApplyFixture : public DeviceApplyHarness<KeyboardController, RecordingPage> {
 protected:
  ApplyFixture() : DeviceApplyHarness(DeviceKind::Keyboard, std::filesystem::path("res") / "KeyboardVesk" / "KeyboardA") {
    layout_ = FixedKeyboardLayout::Us();
    KeyboardController::Links links;
    links.device = &link_;
    links.ui = &ui_;
    links.page = &page_;
    links.macroStore = &store_;
    links.programFolder = program_.path();
    // Reads the member at each call, so a test can change currentDeviceSlot_ between runs.
    links.currentDeviceSlot = [this] { return currentDeviceSlot_; };
    links.setLinkState = [this](int state) { linkState_ = state; };
    controller_.Init(std::move(links), layout_.get());
    controller_.SetDataFolder(DataFolder());
    loadReport_ = controller_.LoadProfiles();
    // The load's status read follows on the worker.
    WaitIdle();
  }
  // The worker ends before the layout it reads goes.
  ~ApplyFixture() override { controller_.JoinWorkerForTesting(); }

  void OpenKeyboard() { OpenDevice(); }
  // A default ApplyResult comes back when the page has received no result.
  ApplyResult RunFull() {
    controller_.StartApply(true);
    WaitIdle();
    const auto results = page_.Results();
    return results.empty() ? ApplyResult{} : results.back();
  }
  ApplyResult RunPartial(ApplySetting setting, const std::string& key) {
    // The request carries just the setting and the slot, so the edited key has to be set first.
    controller_.SetLastEditedKey(key);
    controller_.RequestApply(ApplyRequest::Setting(setting, controller_.CurrentSlot()));
    WaitIdle();
    const auto results = page_.Results();
    return results.empty() ? ApplyResult{} : results.back();
  }
  static std::vector<FrameShape> Shapes(const std::vector<ReceivedFrame>& frames) {
    // Qualified, because the plain name would find this member itself.
    return test::Shapes(frames);
  }

  // A reference to the base class's pointer, so it follows if device_ is replaced.
  std::shared_ptr<SimulatedDevice>& keyboard_ = device_;
  // The controller is given only a raw pointer to this. Members here are destroyed before those of
  // the base class, so the destructor joins the worker first.
  std::unique_ptr<KeyboardLayout> layout_;
  std::optional<KeyboardLoadReport> loadReport_;
};

}  // namespace zorv::test
