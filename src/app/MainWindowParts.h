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

// What the keyboard's and the mouse's page calls have in common: the main window handles its
// own (the kind's status timer, the macro file, the apply's message in the log) and passes
// everything on to the kind's page once there is one.
template <class Hooks, class Result>
class CZorvMainWnd::PageRelay : public Hooks {
 public:
  // What tells the two kinds apart: where the window keeps the kind's page calls, the kind's
  // status timer, its side in WM_MACRO_CHANGED and its name in the log.
  struct Kind {
    Hooks* CZorvMainWnd::* page;
    UINT statusTimer;
    WPARAM macroSide;
    const char* applyName;
  };

  PageRelay(CZorvMainWnd& w, const Kind& kind) : w_(w), kind_(kind) {}

  // The main window saves the macro file itself (WM_MACRO_CHANGED); the page only refreshes.
  void MacroChanged() override {
    Page().MacroChanged();
    w_.SendMessage(msg::WM_MACRO_CHANGED, kind_.macroSide, 0);
  }
  void ShowApplyProgress(bool full, bool show) override { Page().ShowApplyProgress(full, show); }
  void ShowApplyStep(int done, int total) override { Page().ShowApplyStep(done, total); }
  void SelectLedModeListItem(int mode) override { Page().SelectLedModeListItem(mode); }
  void SetStatusTimer(bool armed) override {
    if (armed) {
      w_.SetTimer(kind_.statusTimer, kStatusTimerMs);
    } else {
      w_.KillTimer(kind_.statusTimer);
    }
    Page().SetStatusTimer(armed);
  }
  void ApplyFinished(const Result& result) override {
    Page().ApplyFinished(result);
    if (w_.exiting_) return;
    if (!result.message.empty()) LogWarning(std::string(kind_.applyName) + " apply: " + result.message);
  }

 protected:
  Hooks& Page() { return w_.*kind_.page != nullptr ? *(w_.*kind_.page) : none_; }

  CZorvMainWnd& w_;

 private:
  Kind kind_;
  Hooks none_;
};

// The keyboard controller's page calls (timer 3).
class CZorvMainWnd::KeyboardHooks final : public PageRelay<KeyboardPageHooks, ApplyResult> {
 public:
  explicit KeyboardHooks(CZorvMainWnd& w)
      : PageRelay(w, {&CZorvMainWnd::keyboardPageHooks_, kKeyboardStatusTimer, msg::kSideKeyboard, "keyboard"}) {}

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
  void KeyboardLoaded(const KeyboardLoadReport& report) override { Page().KeyboardLoaded(report); }
  void KeyNamesChanged() override { Page().KeyNamesChanged(); }
  void SelectSlotUi(int slot) override { Page().SelectSlotUi(slot); }
  void SelectLedModeUi(int mode) override { Page().SelectLedModeUi(mode); }
  void ApplyFinished(const ApplyResult& result) override {
    if (result.full) macroEditApply_ = false;
    PageRelay::ApplyFinished(result);
  }

 private:
  bool macroEditApply_ = false;
};

// The mouse controller's page calls (timer 2).
class CZorvMainWnd::MouseHooks final : public PageRelay<MousePageHooks, MouseApplyResult> {
 public:
  explicit MouseHooks(CZorvMainWnd& w)
      : PageRelay(w, {&CZorvMainWnd::mousePageHooks_, kMouseStatusTimer, msg::kSideMouse, "mouse"}) {}

  void SelectProfileListItem(int profile) override { Page().SelectProfileListItem(profile); }
  void ShowMouseKeyTexts() override { Page().ShowMouseKeyTexts(); }
  void RefreshMouseLedModeList(const LedEnableRows& rows) override { Page().RefreshMouseLedModeList(rows); }
  void RefreshDpiPage() override { Page().RefreshDpiPage(); }
  void RefreshMouseLedPage() override { Page().RefreshMouseLedPage(); }
  void SelectReportRateOption(int rate) override { Page().SelectReportRateOption(rate); }
  void SelectDpiStageOption(int stage) override { Page().SelectDpiStageOption(stage); }
  void ReopenKeyPopup() override { Page().ReopenKeyPopup(); }
  // The mouse's load tells what it found in the log as well.
  void MouseLoaded(const MouseLoadReport& report) override {
    for (const std::string& line : report.Messages()) LogWarning("mouse load: " + line);
    Page().MouseLoaded(report);
  }
  void MouseConfigImported(const MouseExchangeResult& result) override { Page().MouseConfigImported(result); }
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

// The main window's side of a status poll: what both kinds' polls show.
template <class Host, int DevType>
class CZorvMainWnd::StatusRelay : public Host {
 public:
  explicit StatusRelay(CZorvMainWnd& w) : w_(w) {}
  int CurrentDeviceSlot() override { return w_.DeviceSlotOf(DevType); }
  void ShowBattery(int level, bool backgroundColour) override { w_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { w_.ShowCharging(visible); }

 protected:
  CZorvMainWnd& w_;
};

class CZorvMainWnd::KeyboardStatus final : public StatusRelay<KeyboardStatusHost, kDevTypeKeyboard> {
 public:
  using StatusRelay::StatusRelay;
  void RefreshConnectionUI(bool startApply) override { w_.RefreshConnectionUI(startApply); }
};

// The mouse's poll also sets and shows the DPI popup.
class CZorvMainWnd::MouseStatus final : public StatusRelay<MouseStatusHost, kDevTypeMouse> {
 public:
  using StatusRelay::StatusRelay;
  void RefreshMouseConnectionUI() override { w_.RefreshMouseConnectionUI(); }
  void SetDpiSliderMax(int gearCount) override { w_.SetDpiSliderMax(gearCount); }
  void ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile) override {
    w_.ShowDpiPopup(entryIndex, stage, gear, dpiText, profile);
  }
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
  void ArmKeyboardStatusTimer() override { w_.SetStatusTimer(kDevTypeKeyboard, true); }
  bool MacroRecording() override { return w_.MacroRecording(); }
  void CancelRecording() override { w_.CancelRecording(); }

 private:
  CZorvMainWnd& w_;
};

}  // namespace zorv
