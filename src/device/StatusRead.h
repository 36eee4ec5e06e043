#pragma once

// The status read that both status polls make (KeyboardDeviceEvents and MouseDeviceEvents),
// each with its own request block and link state, in two halves:
//   ReadStatusReply   the kind's worker thread: opcode 1 read from the device, what it answered
//                     kept as a value (the UI thread never waits for the device);
//   TakeDeviceStatus  the UI thread, with the answer: its link value (on the catalogue's second
//                     entry, the receiver) or 1 (on the first entry, which is linked whenever it
//                     is present) becomes the kind's link state; the battery byte gives the level
//                     (bits 0-6, at most 100) and the charging bit (bit 7; on the first entry
//                     always set). A failed read on the receiver marks the link as down when the
//                     poll takes the status.
// The caller holds the kind's busy flag from the read to the taking.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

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

// What the device answered to the status read, as read on the worker.
struct StatusReply {
  bool blockTaken = false;  // the block no longer held the status opcode after the read
  bool read = false;        // the read succeeded: the values below are the device's
  uint32_t linkState = 0;
  uint32_t battery = 0;
  uint32_t statusValue = 0;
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

// The kind's worker thread (named "status keyboard" or "status mouse" while it reads).
StatusReply ReadStatusReply(DeviceLink& link, DeviceKind kind);
// The read made on the worker of `lifecycle` (the kind's ApplyLifecycle), whose busy flag the
// caller holds; `done` gets the answer on the UI thread. No link: an answer of a failed read.
template <class Lifecycle>
void ReadStatusOnWorker(Lifecycle& lifecycle, DeviceLink* link, DeviceKind kind,
                        std::function<void(const StatusReply&)> done) {
  if (link == nullptr) {
    done(StatusReply{});
    return;
  }
  lifecycle.template ReadOnWorker<StatusReply>([link, kind] { return ReadStatusReply(*link, kind); },
                                               std::move(done));
}
// A load's status read (the keyboard's after its files, the mouse's before the part its chip
// decides): made on the kind's worker while the load holds the busy flag, which the caller
// took; `done` takes the answer on the UI thread, then the load lets go of the flag, so that
// what was asked for meanwhile (a full apply) follows the load.
template <class Lifecycle>
void ReadStatusForLoad(Lifecycle& lifecycle, DeviceLink* link, DeviceKind kind,
                       std::function<void(const StatusReply&)> done) {
  ReadStatusOnWorker(lifecycle, link, kind, [&lifecycle, done = std::move(done)](const StatusReply& reply) {
    done(reply);
    lifecycle.ReleaseBusy(Lifecycle::Owner::Load);
  });
}
// The same with the flag taken here as a load, now or, while anybody holds it, when the
// holder lets go (the mouse's load, import and reset, which need the device's status).
template <class Lifecycle>
void RunLoadWithStatus(Lifecycle& lifecycle, DeviceLink* link, DeviceKind kind,
                       std::function<void(const StatusReply&)> step) {
  if (!lifecycle.TakeBusy(Lifecycle::Owner::Load)) {
    lifecycle.RunWhenIdle([&lifecycle, link, kind, step = std::move(step)]() mutable {
      RunLoadWithStatus(lifecycle, link, kind, std::move(step));
    });
    return;
  }
  ReadStatusForLoad(lifecycle, link, kind, std::move(step));
}
// The UI thread. `deviceSlot`: the display's CurrentDeviceSlot when the read started.
StatusRead TakeDeviceStatus(const StatusReply& reply, DeviceKind kind, DeviceLinkStates& states, int deviceSlot,
                            bool takeStatus);
// The reply taken, and the battery and charging shown when the read succeeded; nothing when
// the block was taken meanwhile (the poll ends).
std::optional<StatusRead> ShowDeviceStatus(const StatusReply& reply, DeviceKind kind, DeviceLinkStates& states,
                                           StatusDisplay& display, int deviceSlot, bool takeStatus);

}  // namespace zorv
