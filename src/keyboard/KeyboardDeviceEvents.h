#pragma once

// What the keyboard itself reports, taken into the keyboard controller on the UI thread:
//   - the keyboard status poll (OnStatusPoll): link, battery, charging and status value;
//   - the device keys (OnDeviceProfileKey, OnDeviceFuncKey), which the dispatcher hands over:
//     slot switches and the lighting keys, mirrored in the model the way the device changed
//     itself;
//   - the keyboard's side of the input report decoding: the codes of the current slot's keys
//     and knob, and the status reports (device reset, slot or lighting mode changed);
//   - the replies and resets of the wireless link.
//
// The keyboard request block belongs to whoever holds the controller's busy flag (an apply
// worker, the status poll, a load). Wireless replies that store into the block, and the
// requests they lead to, therefore wait until nothing holds it (RunWhenIdle); what they store
// into the model or the controller happens at once, on the UI thread.

#include <optional>

#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "device/DeviceReportDecoder.h"
#include "device/StatusRead.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardController.h"

namespace zorv {

// The main window's part of the keyboard status poll (UI thread). Every hook does nothing
// until filled.
class KeyboardStatusHost : public StatusDisplay {
 public:
  // RefreshConnectionUI (with a device open, a full keyboard apply follows).
  virtual void RefreshConnectionUI(bool /*startApply*/) {}
};

class KeyboardDeviceEvents : public DeviceKindEvents, public KeyboardReportTarget, public WirelessReplyTarget {
 public:
  KeyboardDeviceEvents(KeyboardController& controller, DeviceLink& link, DeviceLinkStates& states,
                       KeyboardPageHooks* page, KeyboardStatusHost* host);
  // page: null for the controller's own page.

  // DeviceKindEvents. The status poll is dropped while an apply or another poll holds the
  // busy flag, and follows a load that holds it; its read runs on the keyboard's worker thread
  // and the poll ends on the UI thread when the answer comes.
  void OnStatusPoll(bool force, bool takeStatus) override;
  // A profile key: code 313 slot 0, 314 slot 1, 312 the other slot.
  void OnDeviceProfileKey(const DeviceKey& key) override;
  // A function key: the lighting keys.
  void OnDeviceFuncKey(const DeviceKey& key) override;

  // KeyboardReportTarget.
  MatrixKeyCodes MatrixKeys() override;
  std::optional<KeyCodePair> KnobKey(bool up) override;
  void DeviceWasReset(bool wired) override;
  bool DeviceSlotAndMode(int slot, int deviceMode) override;

  // WirelessReplyTarget.
  void OnWirelessReply(const WirelessReply& reply) override;
  void ResyncWireless() override;

 private:
  KeyboardPageHooks& Page() { return page_ != nullptr ? *page_ : controller_.Page(); }
  KeyboardStatusHost& Host() { return host_ != nullptr ? *host_ : noHost_; }
  bool Wireless() const { return link_.transport().WirelessMode(DeviceKind::Keyboard); }
  // The page mode whose lighting map value is `deviceMode`; nothing when none.
  std::optional<int> PageModeOf(int deviceMode) const;
  // The current slot's lighting set; null when the slot has none.
  LedSet* CurrentLedSet();
  void LightingReply(const WirelessReply& reply);
  // The poll's answer, on the UI thread; lets go of the busy flag.
  void TakeStatusPoll(const StatusReply& reply, int deviceSlot, bool force, bool takeStatus);

  KeyboardController& controller_;
  DeviceLink& link_;
  DeviceLinkStates& states_;
  KeyboardPageHooks* page_;
  KeyboardStatusHost* host_;
  KeyboardStatusHost noHost_;
};

}  // namespace zorv
