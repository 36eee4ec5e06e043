#pragma once

// A status poll's host that records the battery and charging display; `Host` is the side's
// host class (derived from StatusDisplay).

#include <string>
#include <vector>

namespace zorv::test {

template <class Host>
class RecordingStatusDisplay : public Host {
 public:
  int CurrentDeviceSlot() override { return deviceSlot; }
  void ShowBattery(int level, bool background) override {
    calls.push_back("battery " + std::to_string(level) + (background ? " background" : " fore"));
  }
  void ShowCharging(bool visible) override {
    calls.push_back(std::string("charging ") + (visible ? "1" : "0"));
  }

  int deviceSlot = 2;
  std::vector<std::string> calls;
};

}  // namespace zorv::test
