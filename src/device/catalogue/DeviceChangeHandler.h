#pragma once

// The main window's road after a device arrives or leaves: device discovery at start
// (InitDevices), then for every notice from the HID backend: remember whether entry 0 was
// present, let FindDev match the change, wait one second without blocking the UI thread,
// then choose the current device, connect the wireless link when nothing is open and
// start the input readers. What belongs to the main window and to later parts of the
// program comes in through DeviceChangeHost; the pause through a OneShotTimer.
//
// Notices that come while a pause runs wait and are handled in order after it, each with
// its own pause, as they would be if the pause blocked.
//
// A keyboard that reported a reset leaves and comes back by itself: its removal is passed
// over (only the readers look again) for as long as it takes to come back. When it is not
// back within kResetReturnMs (on a timer of its own), its removal is shown as any other.

#include <deque>
#include <functional>
#include <vector>

#include "device/catalogue/FindDev.h"
#include "device/hid/HidBackend.h"
#include "platform/OneShotTimer.h"

namespace zorv {

// The main window's side of the road. Every hook does nothing until its owner fills it.
class DeviceChangeHost {
 public:
  virtual ~DeviceChangeHost() = default;
  // Chooses the current device among the present catalogue entries (the one shown stays while
  // it is there) and each kind's entry, links and feature handle; quiet: no status poll and no
  // connection refresh.
  virtual void SelectCurrentDevice(bool quiet) { (void)quiet; }
  virtual void StartReaderThreads() {}
  virtual bool DeviceOpen() { return false; }
  virtual bool WirelessPending() { return false; }
  virtual void ConnectWireless() {}
  virtual bool WirelessMode() { return false; }
  virtual void ClearWirelessMode() {}
  // The reset-report flag: the entry of the keyboard that reported a reset while no wireless
  // link was up, -1 when none did.
  virtual int ResetReportEntry() { return -1; }
  virtual void ClearResetReportFlag() {}
  // The keyboard's timer-armed flag, and arming it with the 20-second status poll timer.
  virtual bool KeyboardTimerArmed() { return false; }
  virtual void ArmKeyboardStatusTimer() {}
  virtual bool MacroRecording() { return false; }
  virtual void CancelRecording() {}
};

class DeviceChangeHandler {
 public:
  static constexpr int kSettleMs = 1000;
  static constexpr int kResetReturnMs = 5000;

  DeviceChangeHandler(FindDev& findDev, HidBackend& backend, OneShotTimer& timer, DeviceChangeHost& host,
                      int settleMs = kSettleMs);
  // The timer of the wait for a reset keyboard's return; none set: its removal is shown at
  // once, as any other.
  void SetResetReturnTimer(OneShotTimer* timer, int ms = kResetReturnMs) {
    returnTimer_ = timer;
    resetReturnMs_ = ms;
  }
  ~DeviceChangeHandler();
  DeviceChangeHandler(const DeviceChangeHandler&) = delete;
  DeviceChangeHandler& operator=(const DeviceChangeHandler&) = delete;

  // Loads the catalogue, probes every entry, remembers which are present and starts
  // taking the backend's notices. The UI thread then watches backend.NoticeDescriptor()
  // and calls backend.DispatchNotices() when it becomes readable.
  void InitDevices();

  // One arrival or removal notice (the backend's notice handler calls this).
  void OnDeviceNotice(const HidNotice& notice);

  // True while a pause runs.
  bool Waiting() const { return waiting_; }

 private:
  void Handle(const HidNotice& notice);
  void AfterRemoval();
  // The removal as the window shows it: the current device chosen again, the wireless link
  // asked for when nothing is open, the readers.
  void ShowRemoval(size_t entry);
  // The reset keyboard did not come back in time.
  void ResetReturnMissed(size_t entry);
  void AfterArrival();
  void Finish();
  bool EntryZeroPresent() const;
  // The change was a mouse's (arriving or leaving).
  bool MouseChanged() const;
  // Entry `index` is a wired keyboard that left.
  bool WiredKeyboardLeft(size_t index) const;

  FindDev& findDev_;
  HidBackend& backend_;
  OneShotTimer& timer_;
  OneShotTimer* returnTimer_ = nullptr;
  int resetReturnMs_ = kResetReturnMs;
  DeviceChangeHost& host_;
  const int settleMs_;
  std::vector<int> presentBefore_;  // the present flags before the change being handled
  std::deque<HidNotice> pending_;
  // The removal of the keyboard that reported a reset was passed over; its arrival ends that,
  // and so does the end of the wait for it.
  bool resetRemovalTaken_ = false;
  bool waiting_ = false;
};

}  // namespace zorv
