#pragma once

// The mouse apply end to end, on the shared harness (DeviceApplyHarness): a mouse controller
// loaded from the sample mouse, with a page that records what it was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceApplyHarness.h"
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

class MouseApplyFixture : public DeviceApplyHarness<MouseController, RecordingMousePage> {
 protected:
  MouseApplyFixture() : DeviceApplyHarness(DeviceKind::Mouse, std::filesystem::path("res") / "MouseVesk" / "MouseA") {
    MouseController::Links links = Links();
    links.setLinkState = [this](int state) { linkState_ = state; };
    controller_.Init(std::move(links));
    controller_.SetDevice(DataFolder(), kSampleMouseName);
    Load();
  }
  // The mouse load, its status read answered on the worker and taken here.
  void Load(MouseController& controller) {
    controller.RefreshMouseFromDevice([this](const MouseLoadReport& report) { loadReport_ = report; });
    ASSERT_TRUE(ui_.RunUntil([&] { return !controller.IsBusy() && ui_.Pending() == 0; }));
    controller.JoinWorkerForTesting();
  }
  void Load() { Load(controller_); }
  // The links of a controller on this fixture's device, UI, page, macros and program folder.
  MouseController::Links Links() {
    MouseController::Links links;
    links.device = &link_;
    links.ui = &ui_;
    links.page = &page_;
    links.macroStore = &store_;
    links.programFolder = program_.path();
    links.currentDeviceSlot = [this] { return currentDeviceSlot_; };
    return links;
  }
  // Another controller of the sample mouse, set up but not loaded.
  void SetUpController(MouseController& controller) {
    controller.Init(Links());
    controller.SetDevice(DataFolder(), kSampleMouseName);
  }

  void OpenMouse() { OpenDevice(); }
  std::filesystem::path ConfigFile() const { return DataFolder() / "Config" / "MouseConfig.json"; }
  std::filesystem::path SettingsFile() const { return program_ / "res" / "Set.ini"; }

  MouseApplyResult Last() const {
    const auto results = page_.Results();
    return results.empty() ? MouseApplyResult{} : results.back();
  }
  MouseApplyResult RunFull() {
    controller_.StartMouseApply(true);
    WaitIdle();
    return Last();
  }
  MouseApplyResult RunRequest(ApplySetting setting) {
    controller_.RequestApply(ApplyRequest::Setting(setting, controller_.CurrentProfile()));
    WaitIdle();
    return Last();
  }
  uint16_t DeviceStamp(int profile) { return device_->State().stamps[static_cast<size_t>(profile)]; }

  std::shared_ptr<SimulatedDevice>& mouse_ = device_;
  std::optional<MouseLoadReport> loadReport_;
};

}  // namespace zorv::test
