/*
 * Splits a status poll into a device read that yields a plain value and a later step that turns
 * this value into link state, battery level and charging flag. Keyboard and mouse share the code;
 * the kind picks the request block, the thread name and the link state that is updated.
 */
#include "device/StatusRead.h"

#include <algorithm>

#include "platform/ThreadName.h"

namespace zorv {

StatusReply ReadStatusReply(DeviceLink& link, DeviceKind kind) {
  NameThisThread(kind == DeviceKind::Keyboard ? "status keyboard" : "status mouse");
  StatusReply out;
  DeviceRequestBlock& block = link.Block(kind);
  block.opcode = kOpStatus;
  out.read = link.DeviceRead(kind) == 1;
  // The block is shared with other requests, so a changed opcode means its fields may no longer
  // belong to this read.
  if (block.opcode != kOpStatus) {
    out.blockTaken = true;
    return out;
  }
  out.linkState = block.linkState;
  out.battery = block.battery;
  out.statusValue = block.statusValue;
  return out;
}

StatusRead TakeDeviceStatus(const StatusReply& reply, DeviceKind kind, DeviceLinkStates& states, int deviceSlot,
                            bool takeStatus) {
  const bool keyboard = kind == DeviceKind::Keyboard;
  const auto setLink = [&](int value) {
    if (keyboard) {
      states.SetLinkState(value);
    } else {
      states.SetMouseLinkState(value);
    }
  };
  const auto linkState = [&] { return keyboard ? states.LinkState() : states.MouseLinkState(); };

  StatusRead out;
  out.read = reply.read;
  if (reply.blockTaken) {
    out.blockTaken = true;
    return out;
  }
  if (!reply.read) {
    // Without takeStatus, or on another slot, a failed read leaves the previous link state
    // standing.
    if (deviceSlot == 2 && takeStatus) setLink(0);
    out.link = linkState();
    return out;
  }
  bool charging = true;
  if (deviceSlot == 1) {
    setLink(1);
  } else {
    setLink(static_cast<int>(reply.linkState));
    charging = (reply.battery & 0x80) != 0;
  }
  out.link = linkState();
  // Battery 0xD0 gives level 80 with the charging bit set; 0xFF gives 127, cut to 100.
  out.battery = std::min(static_cast<int>(reply.battery & 0x7F), 100);
  out.charging = out.link != 0 && charging;
  if (out.link != 0 && takeStatus) out.statusValue = reply.statusValue;
  return out;
}

std::optional<StatusRead> ShowDeviceStatus(const StatusReply& reply, DeviceKind kind, DeviceLinkStates& states,
                                           StatusDisplay& display, int deviceSlot, bool takeStatus) {
  const StatusRead status = TakeDeviceStatus(reply, kind, states, deviceSlot, takeStatus);
  // Returns before the display is touched, so the last shown values stay.
  if (status.blockTaken) return std::nullopt;
  if (status.read) {
    display.ShowBattery(status.battery, status.battery > kPollBatteryColourLimit);
    display.ShowCharging(status.charging);
  }
  return status;
}

}  // namespace zorv
