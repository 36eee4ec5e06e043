#pragma once

// The mouse apply end to end: a copy of the program's res/ tree in a temporary program
// folder, the macro store, the sample mouse on the simulated backend, the device link, a
// mouse controller loaded from the sample mouse, a page that records what it was asked, and a
// UI thread stand-in: the test's own thread runs the tasks the worker posts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"
#include "FeatureHandle.h"
#include "TempDir.h"
#include "device/DeviceLink.h"
#include "device/hid/SimulatedBackend.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/PrivateProfile.h"

namespace zorv::test {

// Records what the controller asked of the page; safe from any thread.
class RecordingMousePage : public MousePageHooks, public PageRecorder<MouseApplyResult> {
 public:
  void SelectProfileListItem(int profile) override {
    Add("SelectProfileListItem " + std::to_string(profile));
  }
  void ShowMouseKeyTexts() override { Add("ShowMouseKeyTexts"); }
  void RefreshMouseLedModeList(const LedEnableRows&) override { Add("RefreshMouseLedModeList"); }
  void RefreshDpiPage() override { Add("RefreshDpiPage"); }
  void RefreshMouseLedPage() override { Add("RefreshMouseLedPage"); }
  void SelectLedModeListItem(int mode) override { Add("SelectLedModeListItem " + std::to_string(mode)); }
  void SelectReportRateOption(int rate) override { Add("SelectReportRateOption " + std::to_string(rate)); }
  void SelectDpiStageOption(int stage) override { Add("SelectDpiStageOption " + std::to_string(stage)); }
  void ReopenKeyPopup() override { Add("ReopenKeyPopup"); }
  void MouseLoaded(const MouseLoadReport&) override { Add("MouseLoaded"); }
  void MouseConfigImported(const MouseExchangeResult& result) override {
    Add("MouseConfigImported " + std::to_string(static_cast<int>(result.status)));
  }
  void MacroChanged() override { Add("MacroChanged"); }
  void ShowApplyProgress(bool full, bool show) override {
    Add("ShowApplyProgress " + std::to_string(full) + " " + std::to_string(show));
  }
  void SetStatusTimer(bool armed) override { Add("SetStatusTimer " + std::to_string(armed)); }
  void ApplyFinished(const MouseApplyResult& result) override { AddResult(result); }
};

class MouseApplyFixture : public testing::Test {
 protected:
  MouseApplyFixture() {
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", program_ / "res",
                          std::filesystem::copy_options::recursive);
    store_.LoadMacroConfig();
    mouse_ = backend_.AddSampleMouse();
    OpenMouse();
    MouseController::Links links;
    links.device = &link_;
    links.ui = &ui_;
    links.page = &page_;
    links.macroStore = &store_;
    links.programFolder = program_.path();
    links.currentDeviceSlot = [this] { return currentDeviceSlot_; };
    links.setMouseLinkState = [this](int state) { linkState_ = state; };
    controller_.Init(std::move(links));
    controller_.SetDevice(DataFolder(), kSampleMouseName);
    loadReport_ = controller_.RefreshMouseFromDevice();
  }
  ~MouseApplyFixture() override { controller_.JoinWorkerForTesting(); }

  void OpenMouse() { link_.transport().SetFeatureHandle(DeviceKind::Mouse, OpenFeatureHandle(backend_, mouse_)); }
  std::filesystem::path DataFolder() const { return program_ / "res" / "MouseVesk" / "MouseA"; }
  std::filesystem::path FeatureFile() const { return DataFolder() / "Config" / "DeviceFeature.ini"; }
  std::filesystem::path ConfigFile() const { return DataFolder() / "Config" / "MouseConfig.json"; }
  std::filesystem::path SettingsFile() const { return program_ / "res" / "Set.ini"; }
  MouseConfigModel& Model() { return controller_.Model(); }

  // Runs the UI thread until no apply runs and nothing is waiting.
  void WaitIdle() {
    ASSERT_TRUE(ui_.RunUntil([&] { return !controller_.IsBusy() && ui_.Pending() == 0; }));
    controller_.JoinWorkerForTesting();
  }
  MouseApplyResult Last() const {
    const auto results = page_.Results();
    return results.empty() ? MouseApplyResult{} : results.back();
  }
  MouseApplyResult RunFull() {
    controller_.StartMouseApply(true);
    WaitIdle();
    return Last();
  }
  MouseApplyResult RunRequest(int wParam) {
    controller_.RequestApply(wParam, controller_.CurrentProfile());
    WaitIdle();
    return Last();
  }

  // The frames the mouse received since the last call.
  std::vector<ReceivedFrame> TakeFrames() {
    auto frames = mouse_->Frames();
    mouse_->ClearFrames();
    return frames;
  }
  int IniStamp(int profile) {
    return PrivateProfile::GetInt(FeatureFile(), "RANDOM", "Profile" + std::to_string(profile), -1);
  }
  uint16_t DeviceStamp(int profile) { return mouse_->State().stamps[static_cast<size_t>(profile)]; }

  TempDir program_;
  CMacroStore store_{program_.path()};
  GateClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> mouse_;
  DeviceLink link_{clock_};
  QueuedUi ui_;
  RecordingMousePage page_;
  int currentDeviceSlot_ = 2;  // the second catalogue entry: the model's WriteTimes (2) counts
  int linkState_ = -1;
  MouseController controller_;
  std::optional<MouseLoadReport> loadReport_;
};

}  // namespace zorv::test
