// Seeded random roads through the main window with the simulated keyboard and mouse:
// arrivals and removals (also out and back before the window handles them, and both devices
// at once), edits asked of the pages, keys pressed on the devices, slot and profile switches
// and status polls, in an order drawn from a fixed seed, with the window sometimes handling
// nothing between steps. After the road settles, for every present device: the window holds
// its live handle and reads it, the device holds the slot or profile and the stamp the
// window's model shows; the page of an absent device is not live and no box is left that the
// state does not call for. A failure prints the seed and the steps.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "InputReports.h"
#include "MainWindowFixture.h"
#include "ui/WindowMessages.h"

namespace zorv {
namespace {

using test::KeyboardKeys;
using test::MainWindowFixture;
using test::MouseButtons;

constexpr size_t kKeyboardEntry = 0;  // the sample catalogue: entry 0 the keyboard, entry 1 the mouse
constexpr size_t kMouseEntry = 1;
constexpr int kSettleMs = 100;  // the pause after a device change, shortened for the roads
constexpr int kSteps = 30;


class RandomRoads : public ::testing::TestWithParam<unsigned> {
 protected:
  CZorvMainWnd& w() { return *f.window; }

  void Start() {
    f.deviceSettleMs = kSettleMs;
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
    f.Open();
    Settle();
    // One key place of both slots switches to the other slot (the keyboard's profile key).
    KeyboardConfigModel& model = w().Keyboard().Model();
    for (auto& [name, key] : model.slotMaps[0]) {
      const size_t bar = key.matrixPos.find('_');
      if (bar == std::string::npos || key.matrixPos.size() != bar + 2) continue;
      profileKeyPlace_ = std::stoi(key.matrixPos.substr(0, bar)) * 8 + (key.matrixPos[bar + 1] - '0');
      for (auto& map : model.slotMaps) {
        if (auto found = map.find(name); found != map.end()) found->second.keyCode = 312;
      }
      break;
    }
  }
  void Settle() {
    for (int round = 0; round < 2; ++round) {
      test::ProcessEvents(4 * kSettleMs);
      test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 20000);
    }
    test::ProcessEvents(100);
  }

  bool Plugged(const std::shared_ptr<SimulatedDevice>& d) const { return d->IsPlugged(); }
  void Toggle(const std::shared_ptr<SimulatedDevice>& d) {
    if (Plugged(d)) {
      f.backend.RemoveDevice(d);
    } else {
      f.backend.ReplugDevice(d);
    }
  }
  // Out and back with nothing handled between (a device that is out only comes back).
  void OutAndBack(bool keyboard, bool mouse) {
    if (keyboard && Plugged(f.keyboard)) f.backend.RemoveDevice(f.keyboard);
    if (mouse && Plugged(f.mouse)) f.backend.RemoveDevice(f.mouse);
    if (keyboard) f.backend.ReplugDevice(f.keyboard);
    if (mouse) f.backend.ReplugDevice(f.mouse);
  }

  // One step drawn from `rng`; its name goes into the log.
  void Step(std::mt19937& rng, std::vector<std::string>& log) {
    const int slot = w().Keyboard().CurrentSlot();
    const int profile = w().Mouse().CurrentProfile();
    switch (std::uniform_int_distribution<int>(0, 13)(rng)) {
      case 0:
        log.emplace_back(Plugged(f.keyboard) ? "keyboard-out" : "keyboard-in");
        Toggle(f.keyboard);
        break;
      case 1:
        log.emplace_back(Plugged(f.mouse) ? "mouse-out" : "mouse-in");
        Toggle(f.mouse);
        break;
      case 2:
        log.emplace_back("keyboard-out-and-back");
        OutAndBack(true, false);
        break;
      case 3:
        log.emplace_back("mouse-out-and-back");
        OutAndBack(false, true);
        break;
      case 4:
        log.emplace_back("both-out-and-back");
        OutAndBack(true, true);
        break;
      case 5: {
        log.emplace_back("keyboard-lighting-edit");
        if (slot >= 0 && slot < kLedSetSlots) {
          LedSet& set = w().Keyboard().Model().slotLedSets[static_cast<size_t>(slot)];
          const int mode = set[0].curselmode;
          if (mode >= 0 && mode < kLedModes) {
            LedMode& record = set[static_cast<size_t>(mode)];
            record.brightnessvalue = record.brightnessvalue % 4 + 1;
          }
        }
        w().Keyboard().PostApply(kApplyLighting, slot);
        break;
      }
      case 6:
        log.emplace_back("keyboard-full-apply");
        w().Keyboard().PostApply(kApplyFullBit | KEYMATRIX, slot);
        break;
      case 7:
        log.emplace_back("keyboard-profile-key");
        if (profileKeyPlace_ >= 0 && Plugged(f.keyboard)) {
          // The keyboard takes its other slot itself and says so with the key.
          f.keyboard->EditState([](FirmwareState& s) { s.activeSlot = s.activeSlot == 0 ? 1 : 0; });
          f.keyboard->PushInputReport(KeyboardKeys({profileKeyPlace_}));
          f.keyboard->PushInputReport(KeyboardKeys({}));
        }
        break;
      case 8:
        log.emplace_back("mouse-dpi-key");
        f.mouse->PushInputReport(MouseButtons(1 << 5, static_cast<uint8_t>(profile), 2));
        f.mouse->PushInputReport(MouseButtons(0, static_cast<uint8_t>(profile), 2));
        break;
      case 9: {
        const int next = (profile + 1) % 3;
        log.emplace_back("mouse-profile-key-" + std::to_string(next));
        f.mouse->PushInputReport(MouseButtons(1 << 6, static_cast<uint8_t>(next), 0));
        f.mouse->PushInputReport(MouseButtons(0, static_cast<uint8_t>(next), 0));
        break;
      }
      case 10:
        log.emplace_back("mouse-lighting-apply");
        w().Mouse().PostApply(kMouseApplyLighting, profile);
        break;
      case 11:
        log.emplace_back("mouse-full-apply");
        w().Mouse().PostApply(kMouseFullBit | kMouseApplyLighting, profile);
        break;
      case 12:
        log.emplace_back("keyboard-poll");
        w().PostMessage(msg::WM_KB_STATUS, 0, 0);
        break;
      default:
        log.emplace_back("mouse-poll");
        w().PostMessage(msg::WM_MOUSE_STATUS, 0, 0);
        break;
    }
    // The window handles nothing, a little, or all of it before the next step.
    const int wait = std::uniform_int_distribution<int>(0, 3)(rng);
    if (wait > 0) test::ProcessEvents(wait == 3 ? 3 * kSettleMs : wait * 20);
  }

  void CheckSettled() {
    const bool keyboardThere = Plugged(f.keyboard);
    const bool mouseThere = Plugged(f.mouse);
    FindDev& devices = *w().Devices();
    EXPECT_EQ(devices.IsPresent(kKeyboardEntry), keyboardThere);
    EXPECT_EQ(devices.IsPresent(kMouseEntry), mouseThere);
    EXPECT_EQ(w().Events().RunningReaders(), static_cast<size_t>(keyboardThere) + static_cast<size_t>(mouseThere))
        << "one reader per present device";
    const auto routed = [&](DeviceKind kind, size_t entry, bool there) {
      const std::shared_ptr<HidDevice> handle = w().Link().transport().FeatureHandle(kind);
      if (!there) return handle == nullptr;
      return handle != nullptr && handle == devices.WriteHandle(entry) && handle->Attached();
    };
    EXPECT_TRUE(routed(DeviceKind::Keyboard, kKeyboardEntry, keyboardThere));
    EXPECT_TRUE(routed(DeviceKind::Mouse, kMouseEntry, mouseThere));
    if (keyboardThere) {
      const auto slot = static_cast<size_t>(w().Keyboard().CurrentSlot());
      const FirmwareState state = f.keyboard->State();
      EXPECT_EQ(state.activeSlot, slot) << "the keyboard holds the slot the window shows";
      EXPECT_EQ(state.stamps[slot], w().Keyboard().Model().ConfigStamp[slot]);
      EXPECT_EQ(f.keyboard->OpenHandles(), 2);
    }
    if (mouseThere) {
      const auto profile = static_cast<size_t>(w().Mouse().CurrentProfile());
      EXPECT_EQ(f.mouse->State().stamps[profile], w().Mouse().Model().stamps[profile]);
      EXPECT_EQ(f.mouse->OpenHandles(), 2);
    }
    // What the window shows: a present device's page, live; with none, the box over the page.
    const bool anyThere = keyboardThere || mouseThere;
    EXPECT_EQ(w().DeviceOpen(), anyThere);
    if (anyThere) {
      const int shown = w().CurrentDeviceIndex();
      EXPECT_TRUE(shown >= 0 && devices.IsPresent(static_cast<size_t>(shown))) << "shown entry " << shown;
      EXPECT_EQ(w().ConnectionBoxKind(), 0);
    } else {
      EXPECT_EQ(w().ConnectionBoxKind(), kBoxNoDevice);
    }
    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    std::string texts;
    for (const std::string& text : boxes) texts += " \"" + text + "\"";
    EXPECT_EQ(boxes.size(), anyThere ? 0u : 1u) << "no box the state does not call for:" << texts;
    EXPECT_TRUE(f.boxes.empty());
  }

  MainWindowFixture f;
  int profileKeyPlace_ = -1;
};

TEST_P(RandomRoads, TheDevicesHoldWhatTheWindowShowsAfterEveryRoad) {
  const unsigned seed = GetParam();
  Start();
  std::mt19937 rng(seed);
  std::vector<std::string> log;
  for (int i = 0; i < kSteps; ++i) Step(rng, log);
  // Every device comes back at the end, so that the road ends with something to compare.
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 1) {
    for (std::shared_ptr<SimulatedDevice>* d : {&f.keyboard, &f.mouse}) {
      if (!Plugged(*d)) {
        log.emplace_back("back-in");
        f.backend.ReplugDevice(*d);
      }
    }
  }
  Settle();
  std::ostringstream road;
  road << "seed " << seed << ", steps:";
  for (const std::string& step : log) road << ' ' << step;
  SCOPED_TRACE(road.str());
  CheckSettled();
}

// Seeds whose roads pass through each fault the device-change road had: a device (or both)
// out and back before the window handled it, a removal during a write, device keys and polls
// between them.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRoads, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
}  // namespace zorv
