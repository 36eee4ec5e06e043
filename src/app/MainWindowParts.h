#pragma once

// The main window's small helper objects (its own files only): the UI hand-over of the
// keyboard controller, the keyboard's and the mouse's page calls, the pause timer of the device-change road
// and the main window's side of that road.

#include "app/MainWindow.h"
#include "platform/Log.h"
#include "ui/WindowMessages.h"

namespace zorv {

// Tasks of worker threads run on the UI thread through the skin library's posting, in the
// order they were posted; they also run while a modal window has its own loop.
class CZorvMainWnd::UiHandOver final : public UiDispatcher {
 public:
  void Post(std::function<void()> task) override { PostToUiThread(std::move(task)); }
};

// The keyboard controller's page calls: the main window handles its own (timer 3, the macro
// file) and passes the others on to the keyboard page once there is one.
class CZorvMainWnd::KeyboardHooks final : public KeyboardPageHooks {
 public:
  explicit KeyboardHooks(CZorvMainWnd& w) : w_(w) {}

  // A full apply started by a committed macro edit runs.
  bool MacroEditApplyRunning() const { return macroEditApply_; }
  void SetMacroEditApply() { macroEditApply_ = true; }

  void GiveProfilesToPanel() override { Page().GiveProfilesToPanel(); }
  void RefreshKeyTexts() override { Page().RefreshKeyTexts(); }
  void RefreshMacroBindings() override { Page().RefreshMacroBindings(); }
  void ShowSlotProfileNames(int currentSlot,
                            const std::array<std::optional<std::string>, kUsedSlots>& names) override {
    Page().ShowSlotProfileNames(currentSlot, names);
  }
  void RefreshScrollKeyMarks() override { Page().RefreshScrollKeyMarks(); }
  void RefreshChangedKeyMarks() override { Page().RefreshChangedKeyMarks(); }
  void RefreshLedModeList() override { Page().RefreshLedModeList(); }
  void RefreshLedPage() override { Page().RefreshLedPage(); }
  void RefreshFnLayerButtons() override { Page().RefreshFnLayerButtons(); }
  void ResetKeyPageView() override { Page().ResetKeyPageView(); }
  void UpdateMacroUsage() override { Page().UpdateMacroUsage(); }
  // The main window saves the macro file itself (WM_MACRO_CHANGED); the page only refreshes.
  void MacroChanged() override {
    Page().MacroChanged();
    w_.SendMessage(msg::WM_MACRO_CHANGED, msg::kSideKeyboard, 0);
  }
  void KeyboardLoaded(const KeyboardLoadReport& report) override { Page().KeyboardLoaded(report); }
  void ShowApplyProgress(bool full, bool show) override { Page().ShowApplyProgress(full, show); }
  void SelectSlotUi(int slot) override { Page().SelectSlotUi(slot); }
  void SelectLedModeUi(int mode) override { Page().SelectLedModeUi(mode); }
  void SelectLedModeListItem(int mode) override { Page().SelectLedModeListItem(mode); }
  void SetStatusTimer(bool armed) override {
    if (armed) {
      w_.SetTimer(kKeyboardStatusTimer, kStatusTimerMs);
    } else {
      w_.KillTimer(kKeyboardStatusTimer);
    }
    Page().SetStatusTimer(armed);
  }
  void ApplyFinished(const ApplyResult& result) override {
    if (result.full) macroEditApply_ = false;
    Page().ApplyFinished(result);
    if (w_.exiting_) return;
    if (!result.message.empty()) LogWarning("keyboard apply: " + result.message);
  }

 private:
  KeyboardPageHooks& Page() { return w_.keyboardPageHooks_ != nullptr ? *w_.keyboardPageHooks_ : none_; }

  CZorvMainWnd& w_;
  KeyboardPageHooks none_;
  bool macroEditApply_ = false;
};

// The mouse controller's page calls: the main window handles its own (timer 2, the macro
// file) and passes the others on to the mouse page once there is one.
class CZorvMainWnd::MouseHooks final : public MousePageHooks {
 public:
  explicit MouseHooks(CZorvMainWnd& w) : w_(w) {}

  void SelectProfileListItem(int profile) override { Page().SelectProfileListItem(profile); }
  void ShowMouseKeyTexts() override { Page().ShowMouseKeyTexts(); }
  void RefreshMouseLedModeList(const LedEnableRows& rows) override { Page().RefreshMouseLedModeList(rows); }
  void RefreshDpiPage() override { Page().RefreshDpiPage(); }
  void RefreshMouseLedPage() override { Page().RefreshMouseLedPage(); }
  void SelectLedModeListItem(int mode) override { Page().SelectLedModeListItem(mode); }
  void SelectReportRateOption(int rate) override { Page().SelectReportRateOption(rate); }
  void SelectDpiStageOption(int stage) override { Page().SelectDpiStageOption(stage); }
  void ReopenKeyPopup() override { Page().ReopenKeyPopup(); }
  void MouseLoaded(const MouseLoadReport& report) override {
    for (const std::string& line : report.Messages()) LogWarning("mouse load: " + line);
    Page().MouseLoaded(report);
  }
  void MouseConfigImported(const MouseExchangeResult& result) override { Page().MouseConfigImported(result); }
  // The main window saves the macro file itself (WM_MACRO_CHANGED); the page only refreshes.
  void MacroChanged() override {
    Page().MacroChanged();
    w_.SendMessage(msg::WM_MACRO_CHANGED, msg::kSideMouse, 0);
  }
  void ShowApplyProgress(bool full, bool show) override { Page().ShowApplyProgress(full, show); }
  void SetStatusTimer(bool armed) override {
    if (armed) {
      w_.SetTimer(kMouseStatusTimer, kStatusTimerMs);
    } else {
      w_.KillTimer(kMouseStatusTimer);
    }
    Page().SetStatusTimer(armed);
  }
  void ApplyFinished(const MouseApplyResult& result) override {
    Page().ApplyFinished(result);
    if (w_.exiting_) return;
    if (!result.message.empty()) LogWarning("mouse apply: " + result.message);
  }

 private:
  MousePageHooks& Page() { return w_.mousePageHooks_ != nullptr ? *w_.mousePageHooks_ : none_; }

  CZorvMainWnd& w_;
  MousePageHooks none_;
};

// The one-second pause of the device-change road, on the main window's timer: the UI thread
// goes on meanwhile.
class CZorvMainWnd::SettleTimer final : public OneShotTimer {
 public:
  explicit SettleTimer(CZorvMainWnd& w) : w_(w) {}
  void Start(int ms, std::function<void()> done) override {
    done_ = std::move(done);
    w_.SetTimer(kDeviceSettleTimer, static_cast<UINT>(ms));
  }
  void Stop() override {
    done_ = nullptr;
    w_.KillTimer(kDeviceSettleTimer);
  }
  // WM_TIMER of the pause: the call is taken out first, since it may start the next pause.
  void Expired() {
    w_.KillTimer(kDeviceSettleTimer);
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
  }

 private:
  CZorvMainWnd& w_;
  std::function<void()> done_;
};

// The main window's side of the device-change road.
class CZorvMainWnd::DeviceHost final : public DeviceChangeHost {
 public:
  explicit DeviceHost(CZorvMainWnd& w) : w_(w) {}
  void SelectCurrentDevice(bool quiet) override { w_.SelectCurrentDevice(quiet); }
  void StartReaderThreads() override { w_.StartReaderThreads(); }
  bool DeviceOpen() override { return w_.deviceOpen_ != 0; }
  bool WirelessPending() override { return w_.wirelessPending_ != 0; }
  void ConnectWireless() override { w_.ConnectWireless(); }
  bool WirelessMode() override { return w_.WirelessMode(); }
  void ClearWirelessMode() override {
    w_.deviceLink_->transport().SetWirelessMode(DeviceKind::Keyboard, false);
  }
  bool ResetReportFlag() override { return w_.resetReportFlag_; }
  void ClearResetReportFlag() override { w_.resetReportFlag_ = false; }
  bool KeyboardTimerArmed() override { return w_.keyboard_.TimerArmed(); }
  void ArmKeyboardStatusTimer() override { w_.ArmKeyboardStatusTimer(); }
  bool MacroRecording() override { return w_.MacroRecording(); }
  void CancelRecording() override { w_.CancelRecording(); }

 private:
  CZorvMainWnd& w_;
};

}  // namespace zorv
