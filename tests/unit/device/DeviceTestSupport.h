#pragma once

// A keyboard and a mouse on the simulated backend, wired into a DeviceLink whose pauses are
// only recorded, and the frames as the tests expect them on the wire.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceLink.h"
#include "device/catalogue/DeviceChangeHandler.h"
#include "device/hid/SimulatedBackend.h"

namespace zorv::test {

// One frame as written out by hand: command, sub-command, address, length, data.
struct WireFrame {
  uint8_t command = 0;
  uint8_t sub = 0;
  uint16_t address = 0;
  uint8_t length = 0;
  std::vector<uint8_t> data;
};

// The 41-byte report of a frame with the given sequence number.
inline FeatureReport WireReport(const WireFrame& f, uint8_t sequence) {
  FeatureReport r{};
  r[0] = 6;
  r[1] = 0x00;
  r[2] = 0x01;
  r[3] = f.command;
  r[4] = sequence;
  r[5] = f.sub;
  r[6] = static_cast<uint8_t>(f.address & 0xFF);
  r[7] = static_cast<uint8_t>(f.address >> 8);
  r[8] = f.length;
  for (size_t i = 0; i < f.data.size(); ++i) r[9 + i] = f.data[i];
  return r;
}

class FakeWirelessComponent : public WirelessLinkComponent {
 public:
  bool Connect(const std::string& names, uint64_t window, uint32_t message) override {
    connects.push_back(names + "|" + std::to_string(window) + "|" + std::to_string(message));
    return true;
  }
  std::optional<int16_t> Reset() override { return resetResult; }
  std::optional<int16_t> SendReport(const std::string& hexText) override {
    texts.push_back(hexText);
    return sendResult;
  }

  std::vector<std::string> connects;
  std::vector<std::string> texts;
  std::optional<int16_t> resetResult = 7;
  std::optional<int16_t> sendResult = 1;
};

// A one-shot timer the test fires by hand.
class FakeTimer : public OneShotTimer {
 public:
  void Start(int ms, std::function<void()> done) override {
    startedMs.push_back(ms);
    pending = std::move(done);
  }
  void Stop() override { pending = nullptr; }
  bool Fire() {
    if (!pending) return false;
    auto done = std::move(pending);
    pending = nullptr;
    done();
    return true;
  }
  std::vector<int> startedMs;
  std::function<void()> pending;
};

class LinkFixture : public testing::Test {
 protected:
  LinkFixture() {
    keyboard_ = backend_.AddSampleKeyboard();
    mouse_ = backend_.AddSampleMouse();
    link_.transport().SetFeatureHandle(DeviceKind::Keyboard, OpenFeature(*keyboard_));
    link_.transport().SetFeatureHandle(DeviceKind::Mouse, OpenFeature(*mouse_));
  }

  std::shared_ptr<HidDevice> OpenFeature(const SimulatedDevice& device) {
    for (const auto& c : device.Collections())
      if (c.usagePage == kFeatureUsagePage) return backend_.Open(c);
    return nullptr;
  }
  SimulatedDevice& Device(DeviceKind kind) { return kind == DeviceKind::Keyboard ? *keyboard_ : *mouse_; }

  // The frames a device received since the last call, as reports.
  std::vector<FeatureReport> TakeFrames(DeviceKind kind) {
    std::vector<FeatureReport> out;
    for (const auto& f : Device(kind).Frames()) out.push_back(f.report);
    Device(kind).ClearFrames();
    return out;
  }
  // The expected reports of these frames, numbered on from `firstSequence`.
  static std::vector<FeatureReport> Expect(const std::vector<WireFrame>& frames, uint8_t firstSequence) {
    std::vector<FeatureReport> out;
    for (const auto& f : frames) out.push_back(WireReport(f, firstSequence++));
    return out;
  }

  RecordingPauseClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> keyboard_;
  std::shared_ptr<SimulatedDevice> mouse_;
  DeviceLink link_{clock_};
};

}  // namespace zorv::test
