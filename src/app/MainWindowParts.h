#pragma once

// The main window's small helper objects (its own files only): the UI hand-over of the
// keyboard controller, the keyboard's and the mouse's page calls, the pause timers, the main
// window's side of the device-change road, of the status polls and of the wireless link.

#include "app/MainWindow.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "mouse/MouseDeviceEvents.h"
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
  void ShowApplyStep(int done, int total) override { Page().ShowApplyStep(done, total); }
  void KeyNamesChanged() override { Page().KeyNamesChanged(); }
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
  void ShowApplyStep(int done, int total) override { Page().ShowApplyStep(done, total); }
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

// A pause on one of the main window's timers (the one-second pause of the device-change road,
// the pause before a new wireless connect request): the UI thread goes on meanwhile.
class CZorvMainWnd::SettleTimer final : public OneShotTimer {
 public:
  SettleTimer(CZorvMainWnd& w, UINT id) : w_(w), id_(id) {}
  void Start(int ms, std::function<void()> done) override {
    done_ = std::move(done);
    w_.SetTimer(id_, static_cast<UINT>(ms));
  }
  void Stop() override {
    done_ = nullptr;
    w_.KillTimer(id_);
  }
  // WM_TIMER of the pause: the call is taken out first, since it may start the next pause.
  void Expired() {
    w_.KillTimer(id_);
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
  }

 private:
  CZorvMainWnd& w_;
  UINT id_;
  std::function<void()> done_;
};

// The main window's side of the two status polls.
class CZorvMainWnd::KeyboardStatus final : public KeyboardStatusHost {
 public:
  explicit KeyboardStatus(CZorvMainWnd& w) : w_(w) {}
  int CurrentDeviceSlot() override { return w_.DeviceSlotOf(kDevTypeKeyboard); }
  void ShowBattery(int level, bool backgroundColour) override { w_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { w_.ShowCharging(visible); }
  void RefreshConnectionUI(bool startApply) override { w_.RefreshConnectionUI(startApply); }

 private:
  CZorvMainWnd& w_;
};

class CZorvMainWnd::MouseStatus final : public MouseStatusHost {
 public:
  explicit MouseStatus(CZorvMainWnd& w) : w_(w) {}
  int CurrentDeviceSlot() override { return w_.DeviceSlotOf(kDevTypeMouse); }
  void ShowBattery(int level, bool backgroundColour) override { w_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { w_.ShowCharging(visible); }
  void RefreshMouseConnectionUI() override { w_.RefreshMouseConnectionUI(); }
  void SetDpiSliderMax(int gearCount) override { w_.SetDpiSliderMax(gearCount); }
  void ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile) override {
    w_.ShowDpiPopup(entryIndex, stage, gear, dpiText, profile);
  }

 private:
  CZorvMainWnd& w_;
};

// The main window's side of the wireless link.
class CZorvMainWnd::WirelessHost final : public WirelessLinkHost {
 public:
  explicit WirelessHost(CZorvMainWnd& w) : w_(w) {}
  uint64_t WindowHandle() override { return reinterpret_cast<uint64_t>(w_.GetHWND()); }
  // The keyboard side: linked through a present device or brought in by the wireless link.
  bool DeviceOpen() override {
    const int keyboard = w_.KindEntry(kDevTypeKeyboard);
    return w_.wirelessOpen_ || (keyboard >= 0 && (w_.EntryWired(keyboard) || w_.LinkState() != 0));
  }
  void SetDeviceOpen(bool open) override {
    w_.wirelessOpen_ = open;
    if (w_.ShownKind() == kDevTypeKeyboard) w_.deviceOpen_ = open ? 1 : 0;
  }
  void SelectCurrentDevice(bool quiet) override { w_.SelectCurrentDevice(quiet); }
  void RefreshConnectionUI(bool startApply) override { w_.RefreshConnectionUI(startApply); }
  void ShowWirelessConnected() override { w_.ShowWirelessConnected(); }
  void ShowConnectionMessage(const std::string& text) override { w_.ShowConnectionMessage(text); }
  void ShowBattery(int level, bool backgroundColour) override { w_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { w_.ShowCharging(visible); }

 private:
  CZorvMainWnd& w_;
};

// The main window's side of the device-change road.
class CZorvMainWnd::DeviceHost final : public DeviceChangeHost {
 public:
  explicit DeviceHost(CZorvMainWnd& w) : w_(w) {}
  void SelectCurrentDevice(bool quiet) override { w_.SelectCurrentDevice(quiet); }
  void StartReaderThreads() override { w_.StartReaderThreads(); }
  // The wireless link stands in for the keyboard: asked while no keyboard can be reached.
  bool DeviceOpen() override { return w_.KindOpen(kDevTypeKeyboard); }
  bool WirelessPending() override { return w_.WirelessPending(); }
  void ConnectWireless() override { w_.ConnectWireless(); }
  bool WirelessMode() override { return w_.WirelessMode(); }
  void ClearWirelessMode() override {
    w_.deviceLink_->transport().SetWirelessMode(DeviceKind::Keyboard, false);
  }
  bool ResetReportFlag() override { return w_.deviceEvents_->Decoder().ResetReportFlag(); }
  void ClearResetReportFlag() override { w_.deviceEvents_->Decoder().ClearResetReportFlag(); }
  bool KeyboardTimerArmed() override { return w_.keyboard_.TimerArmed(); }
  void ArmKeyboardStatusTimer() override { w_.ArmKeyboardStatusTimer(); }
  bool MacroRecording() override { return w_.MacroRecording(); }
  void CancelRecording() override { w_.CancelRecording(); }

 private:
  CZorvMainWnd& w_;
};

}  // namespace zorv
