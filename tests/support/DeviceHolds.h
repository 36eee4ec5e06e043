#pragma once

// What a simulated device holds of one slot or profile, with the settings outside the slots
// (sleep, power-down, line and lift-off): two readings compare equal when the device holds
// the same configuration.

#include <cstdint>

#include "device/hid/SimulatedBackend.h"

namespace zorv::test {

struct DeviceHolds {
  FirmwareSlot slot;
  uint16_t sleep = 0;
  uint16_t powerDown = 0;
  uint8_t line = 0;
  uint8_t liftOff = 0;
  bool operator==(const DeviceHolds& o) const {
    return slot.keys == o.slot.keys && slot.fnKeys == o.slot.fnKeys && slot.scrollKeys == o.slot.scrollKeys &&
           slot.fnScrollKeys == o.slot.fnScrollKeys && slot.dpiTable == o.slot.dpiTable &&
           slot.dpiColors == o.slot.dpiColors && slot.lighting == o.slot.lighting &&
           slot.pollingRate == o.slot.pollingRate && slot.macros == o.slot.macros && sleep == o.sleep &&
           powerDown == o.powerDown && line == o.line && liftOff == o.liftOff;
  }
};

inline DeviceHolds HoldsOf(const SimulatedDevice& device, int slot) {
  const FirmwareState s = device.State();
  return {s.slots[static_cast<size_t>(slot)], s.sleepSeconds, s.powerDownSeconds, s.lineFlags, s.liftOffCode};
}

}  // namespace zorv::test
