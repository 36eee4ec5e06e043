#pragma once

// The status read that both status polls make (KeyboardDeviceEvents and MouseDeviceEvents),
// each with its own request block and link state: opcode 1 read from the device; its link
// value (on the catalogue's second entry, the receiver) or 1 (on the first entry, which is
// linked whenever it is present) becomes the kind's link state; the battery byte gives the
// level (bits 0-6, at most 100) and the charging bit (bit 7; on the first entry always set).
// A failed read on the receiver marks the link as down when the poll takes the status. The
// caller holds the kind's busy flag.

#include <cstdint>
#include <optional>

#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"

namespace zorv {

struct StatusRead {
  bool blockTaken = false;              // the block no longer holds the status opcode: the poll ends
  bool read = false;                    // the read succeeded: the three values below are set
  int battery = 0;                      // 0..100
  bool charging = false;                // the link is up and the device charges ("in_charge")
  std::optional<uint32_t> statusValue;  // the read's status value, when the poll takes it
  int link = 0;                         // the kind's link state after the read
};

// The main window's side of a status poll (UI thread). Every hook does nothing until filled.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  // 1 while the kind's device is wired (or there is none), 2 while it is on a receiver.
  virtual int CurrentDeviceSlot() { return 1; }
  // "battery_Text" shows the level; "battery_progress" takes it with the background colour of
  // "battery_progress2" when `backgroundColour`, else with its fore colour.
  virtual void ShowBattery(int /*level*/, bool /*backgroundColour*/) {}
  // "in_charge" shown or hidden.
  virtual void ShowCharging(bool /*visible*/) {}
};

// The battery level above which a poll uses the background colour.
inline constexpr int kPollBatteryColourLimit = 25;

StatusRead ReadDeviceStatus(DeviceLink& link, DeviceKind kind, DeviceLinkStates& states, int deviceSlot,
                            bool takeStatus);
// The read, and the battery and charging shown when it succeeded; nothing when the block was
// taken meanwhile (the poll ends).
std::optional<StatusRead> PollDeviceStatus(DeviceLink& link, DeviceKind kind, DeviceLinkStates& states,
                                           StatusDisplay& display, bool takeStatus);

}  // namespace zorv
