#pragma once

// What a simulated device holds of one slot or profile, with the settings outside the slots
// (sleep, power-down, line and lift-off): two readings compare equal when the device holds
// the same configuration.

#include <cstdint>
#include <string>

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

// The parts in which two readings differ, each with a leading blank (empty when equal).
inline std::string Differences(const DeviceHolds& a, const DeviceHolds& b) {
  std::string differs;
  if (a.slot.keys != b.slot.keys || a.slot.fnKeys != b.slot.fnKeys) differs += " keys";
  if (a.slot.scrollKeys != b.slot.scrollKeys || a.slot.fnScrollKeys != b.slot.fnScrollKeys) differs += " scroll keys";
  if (a.slot.dpiTable != b.slot.dpiTable || a.slot.dpiColors != b.slot.dpiColors) differs += " DPI stages";
  if (a.slot.lighting != b.slot.lighting) differs += " lighting";
  if (a.slot.pollingRate != b.slot.pollingRate) differs += " report rate";
  if (a.slot.macros != b.slot.macros) differs += " macros";
  if (a.sleep != b.sleep) differs += " sleep " + std::to_string(a.sleep) + "->" + std::to_string(b.sleep);
  if (a.powerDown != b.powerDown || a.line != b.line || a.liftOff != b.liftOff) differs += " power";
  return differs;
}

}  // namespace zorv::test
