#include "device/StatusRead.h"

#include <algorithm>

namespace zorv {

StatusRead ReadDeviceStatus(DeviceLink& link, DeviceKind kind, DeviceLinkStates& states, int deviceSlot,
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
  DeviceRequestBlock& block = link.Block(kind);
  block.opcode = kOpStatus;
  out.read = link.DeviceRead(kind) == 1;
  if (block.opcode != kOpStatus) {
    out.blockTaken = true;
    return out;
  }
  if (!out.read) {
    if (deviceSlot == 2 && takeStatus) setLink(0);
    out.link = linkState();
    return out;
  }
  bool charging = true;
  if (deviceSlot == 1) {
    setLink(1);
  } else {
    setLink(static_cast<int>(block.linkState));
    charging = (block.battery & 0x80) != 0;
  }
  out.link = linkState();
  out.battery = std::min(static_cast<int>(block.battery & 0x7F), 100);
  out.charging = out.link != 0 && charging;
  if (out.link != 0 && takeStatus) out.statusValue = block.statusValue;
  return out;
}

std::optional<StatusRead> PollDeviceStatus(DeviceLink& link, DeviceKind kind, DeviceLinkStates& states,
                                           StatusDisplay& display, bool takeStatus) {
  const StatusRead status = ReadDeviceStatus(link, kind, states, display.CurrentDeviceSlot(), takeStatus);
  if (status.blockTaken) return std::nullopt;
  if (status.read) {
    display.ShowBattery(status.battery, status.battery > kPollBatteryColourLimit);
    display.ShowCharging(status.charging);
  }
  return status;
}

}  // namespace zorv
