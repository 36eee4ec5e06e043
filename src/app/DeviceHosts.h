#pragma once

// The main window's side of the device roads (its own files only): the pause timers, the status polls of both kinds, the wireless link and the
// device-change road. Each is a narrow interface of the road's own piece, answered by the
// window.

#include "app/MainWindow.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "mouse/MouseDeviceEvents.h"

namespace zorv {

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
// The window's side of a device kind's controller: the kind's status poll timer, and whether
// the end of its apply run tells the user nothing of its own.
template <int DevType, UINT Timer>
class CZorvMainWnd::KindHost final : public DeviceKindHost {
 public:
  explicit KindHost(CZorvMainWnd& w) : w_(w) {}
  void SetStatusTimer(bool armed) override {
    if (armed) {
      w_.SetTimer(Timer, kStatusTimerMs);
    } else {
      w_.KillTimer(Timer);
    }
  }
  // While the window exits, and when the device went away during the write (the connection
  // box says so, and the settings are written again when it is back, also when it is back
  // already), the page shows the result without a box of its own: one box for one event.
  bool QuietRunEnd() override {
    const bool lost = w_.TakeWriteLost(DevType);
    return w_.tray_.Exiting() || w_.KindDeviceGone(DevType) || lost;
  }

 private:
  CZorvMainWnd& w_;
};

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
  void ShowConnectionMessage(WirelessFailure reason) override { w_.ShowConnectionMessage(reason); }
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
  int ResetReportEntry() override { return w_.deviceEvents_->Decoder().ResetReportEntry(); }
  void ClearResetReportFlag() override { w_.deviceEvents_->Decoder().ClearResetReportFlag(); }
  bool KeyboardTimerArmed() override { return w_.keyboard_.TimerArmed(); }
  void ArmKeyboardStatusTimer() override { w_.SetStatusTimer(kDevTypeKeyboard, true); }
  bool MacroRecording() override { return w_.pages_.MacroRecording(); }
  void CancelRecording() override { w_.pages_.CancelRecording(); }

 private:
  CZorvMainWnd& w_;
};

}  // namespace zorv
