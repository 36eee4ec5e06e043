#pragma once

// Stand-ins for the UI thread, the keyboard and the mouse around the device events.

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/DeviceEvent.h"
#include "device/DeviceReportDecoder.h"

namespace zorv::test {

// A keyboard whose keys sit at the places the test gives; records the status reports.
class FakeKeyboard : public KeyboardReportTarget {
 public:
  std::map<int, KeyCodePair> places;  // row * 8 + column
  std::optional<KeyCodePair> knobUp;
  std::optional<KeyCodePair> knobDown;
  std::vector<std::string> calls;
  bool slotChanges = true;  // what DeviceSlotAndMode answers

  MatrixKeyCodes MatrixKeys() override {
    MatrixKeyCodes keys{};
    for (const auto& [place, codes] : places) keys[static_cast<size_t>(place)] = codes;
    return keys;
  }
  std::optional<KeyCodePair> KnobKey(bool up) override { return up ? knobUp : knobDown; }
  void DeviceWasReset(bool wired) override {
    calls.push_back(std::string("reset ") + (wired ? "wired" : "wireless"));
  }
  bool DeviceSlotAndMode(int slot, int deviceMode) override {
    calls.push_back("slot " + std::to_string(slot) + " mode " + std::to_string(deviceMode));
    return slotChanges;
  }
};

// A mouse profile: function types by key number and its DPI stages.
class FakeMouse : public MouseButtonModel {
 public:
  std::map<int, int> types;  // key number -> function type
  int stages = 4;
  std::vector<bool> enabled = {true, true, false, true};

  std::optional<int> KeyFunctionType(int keyNumber) override {
    const auto found = types.find(keyNumber);
    if (found == types.end()) return std::nullopt;
    return found->second;
  }
  int DpiStageCount() override { return stages; }
  bool DpiStageEnabled(int stage) override {
    return stage >= 0 && static_cast<size_t>(stage) < enabled.size() && enabled[static_cast<size_t>(stage)];
  }
};

// Everything queued so far, in order.
inline std::vector<DeviceEvent> Drain(DeviceEventQueue& queue) {
  std::vector<DeviceEvent> out;
  while (queue.Size() > 0) {
    if (const auto e = queue.WaitPop()) out.push_back(*e);
  }
  return out;
}

}  // namespace zorv::test

namespace zorv {
inline std::ostream& operator<<(std::ostream& out, const DeviceEvent& e) {
  return out << "{" << e.deviceIndex << ", " << e.kind << ", " << e.value << ", " << e.code << "}";
}
}  // namespace zorv
