// Keyboard applies of the sample keyboard against the simulated keyboard, the protocol's
// pauses taken out: how many frames each kind sends against the frames the protocol's
// command layout requires for what it sent (required_frames, ApplyBenchSupport.h), and the
// wall time a real device would take with the protocol's pauses.
//
// Runs: a full apply, and the table of single changes a user makes (a key, a scroll key, each
// lighting setting, the sleep time, a switch to a slot the device holds), one row each, with
// device slot 1 (the catalogue's first entry: every setting sent once) and 2 (the sample's
// WriteTimes: every partial setting sent that many times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>

#include "ApplyBenchSupport.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"

namespace {

using namespace zorv;
using zorv::bench::InlineUi;
using zorv::bench::LightingSetting;
using zorv::bench::SummingClock;

std::filesystem::path ProgramFolder() {
  return std::filesystem::temp_directory_path() / "zorv-bench-keyboard-apply";
}

struct Setup {
  Setup() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", folder / "res",
                          std::filesystem::copy_options::recursive);
    store.LoadMacroConfig();
    keyboard = backend.AddSampleKeyboard();
    for (const auto& c : keyboard->Collections()) {
      if (c.usagePage == kFeatureUsagePage)
        link.transport().SetFeatureHandle(DeviceKind::Keyboard, backend.Open(c));
    }
    layout = FixedKeyboardLayout::Us();
    KeyboardController::Links links;
    links.device = &link;
    links.ui = &ui;
    links.macroStore = &store;
    links.programFolder = folder;
    links.currentDeviceSlot = [this] { return deviceSlot; };
    controller.Init(std::move(links), layout.get());
    controller.SetDataFolder(folder / "res" / "KeyboardVesk" / "KeyboardA");
    controller.LoadProfiles();
    // The load's status read, on the worker, and its answer.
    controller.JoinWorkerForTesting();
    ui.RunPosted();
    keyboard->ClearFrames();
    clock.TakeTotal();
  }
  ~Setup() {
    controller.JoinWorkerForTesting();
    std::filesystem::remove_all(folder);
  }

  const std::filesystem::path folder = ProgramFolder();
  CMacroStore store{folder};
  SummingClock clock;
  SimulatedBackend backend;
  std::shared_ptr<SimulatedDevice> keyboard;
  DeviceLink link{clock};
  InlineUi ui;
  std::unique_ptr<KeyboardLayout> layout;
  int deviceSlot = 2;
  KeyboardController controller;

  int Repeat() const {
    return zorv::bench::RepeatCount(folder / "res" / "KeyboardVesk" / "KeyboardA", deviceSlot);
  }
  // A full apply that leaves the device holding the current slot, unmeasured.
  void BringDeviceUpToDate() {
    zorv::bench::RunUnmeasured(controller, *keyboard, clock, ui, [&] {
      controller.SetImported();
      controller.StartApply(true);
    });
  }
  // The profile named `profile` put into the device's slot and made current, unmeasured.
  void SwitchUnmeasured(const char* profile) {
    zorv::bench::RunUnmeasured(controller, *keyboard, clock, ui, [&] { StartSwitch(profile); });
  }
  void StartSwitch(const char* profile) {
    if (!controller.Profiles().SelectSlot(profile).ok()) return;
    controller.SetSlotSwitch();
    controller.StartApply(true);
  }
};

// deviceSlot 1: the catalogue's first entry (every setting once); 2: the sample's WriteTimes.
void BM_FullApply(benchmark::State& state) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  zorv::bench::MeasureApplies(
      state, s.controller, *s.keyboard, s.clock, s.ui, s.Repeat(), [&] { s.controller.SetImported(); },
      [&] { s.controller.StartApply(true); });
}
BENCHMARK(BM_FullApply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One change a user makes, after a full apply that left the device holding the slot: its
// frames against the frames the command layout requires, one row per change.
enum class Change { Key, ScrollKey, Lighting, SleepTime, SwitchToHeldSlot };

void BM_SingleChange(benchmark::State& state, Change change, LightingSetting lighting) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  s.BringDeviceUpToDate();
  if (change == Change::SwitchToHeldSlot) {
    s.SwitchUnmeasured("DefaultProfile1");  // the device holds slot 1 as well now
    s.SwitchUnmeasured("DefaultProfile0");
  }
  const int slot = s.controller.CurrentSlot();
  int round = 0;
  const auto start = [&] {
    const bool odd = (++round % 2) != 0;
    switch (change) {
      case Change::Key:
        s.controller.SetLastEditedKey("btn_KBKey_A");
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::Key, slot));
        break;
      case Change::ScrollKey:
        s.controller.SetLastEditedKey("btn_KB_Scr_Dn0");
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::ScrollKey, slot));
        break;
      case Change::Lighting:
        s.controller.SetCurrentLedMode(zorv::bench::ChangeLighting(
            s.controller.Model().slotLedSets[static_cast<size_t>(slot)], s.controller.CurrentLedMode(), lighting, odd));
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::Lighting, slot));
        break;
      case Change::SleepTime:
        s.controller.RequestSleepTime(odd ? 6 : 5);
        break;
      case Change::SwitchToHeldSlot:
        s.StartSwitch(odd ? "DefaultProfile1" : "DefaultProfile0");
        break;
    }
  };
  zorv::bench::MeasureApplies(state, s.controller, *s.keyboard, s.clock, s.ui, s.Repeat(), [] {}, start);
}
#define ZORV_KEYBOARD_CHANGE(name, ...) \
  BENCHMARK_CAPTURE(BM_SingleChange, name, __VA_ARGS__)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
ZORV_KEYBOARD_CHANGE(key, Change::Key, LightingSetting::Mode);
ZORV_KEYBOARD_CHANGE(scroll_key, Change::ScrollKey, LightingSetting::Mode);
ZORV_KEYBOARD_CHANGE(lighting_mode, Change::Lighting, LightingSetting::Mode);
ZORV_KEYBOARD_CHANGE(brightness, Change::Lighting, LightingSetting::Brightness);
ZORV_KEYBOARD_CHANGE(speed, Change::Lighting, LightingSetting::Speed);
ZORV_KEYBOARD_CHANGE(colour, Change::Lighting, LightingSetting::Colour);
ZORV_KEYBOARD_CHANGE(sleep_time, Change::SleepTime, LightingSetting::Mode);
ZORV_KEYBOARD_CHANGE(switch_to_held_slot, Change::SwitchToHeldSlot, LightingSetting::Mode);

// The keyboard's status poll (every 20 s, and at every link change): the time the UI thread
// spends on it (its start, then the answer it takes) against the protocol's pauses of its
// read, which the keyboard's worker waits for.
void BM_StatusPoll(benchmark::State& state) {
  Setup s;
  DeviceLinkStates states;
  KeyboardStatusHost host;
  KeyboardDeviceEvents events(s.controller, s.link, states, nullptr, &host);
  double longest = 0;
  double ui = 0;
  int64_t pauses = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    events.OnStatusPoll(false, false);
    const auto t1 = std::chrono::steady_clock::now();
    s.controller.JoinWorkerForTesting();
    const auto t2 = std::chrono::steady_clock::now();
    s.ui.RunPosted();
    const auto t3 = std::chrono::steady_clock::now();
    const double start = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double answer = std::chrono::duration<double, std::milli>(t3 - t2).count();
    longest = std::max({longest, start, answer});
    ui += start + answer;
    pauses += s.clock.TakeTotal();
    ++runs;
  }
  if (runs == 0) return;
  state.counters["ui_thread_ms"] = ui / static_cast<double>(runs);
  state.counters["longest_ui_block_ms"] = longest;
  state.counters["device_pauses_ms"] = static_cast<double>(pauses) / static_cast<double>(runs);
}
BENCHMARK(BM_StatusPoll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
