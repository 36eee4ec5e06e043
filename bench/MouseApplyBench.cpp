// Mouse applies of the sample mouse against the simulated mouse, the protocol's pauses taken
// out: how many frames each kind sends against the frames the protocol's command layout
// requires for what it sent (required_frames, ApplyBenchSupport.h), and the wall time a real
// device would take with the protocol's pauses.
//
// Runs: the mouse load when its page opens (BM_MouseLoad), a full apply, and the table of single changes a user makes (a key, the report rate,
// the DPI table, a DPI stage colour, each lighting setting, the sleep time, a switch to a
// profile the device holds), one row each, with device slot 1 (the catalogue's first entry:
// every setting sent once) and 2 (the sample's WriteTimes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>

#include "ApplyBenchSupport.h"
#include "device/hid/SimulatedBackend.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/Log.h"

namespace {

using namespace zorv;
using zorv::bench::InlineUi;
using zorv::bench::LightingSetting;
using zorv::bench::SummingClock;

struct Setup {
  Setup() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", folder / "res",
                          std::filesystem::copy_options::recursive);
    store.LoadMacroConfig();
    mouse = backend.AddSampleMouse();
    for (const auto& c : mouse->Collections()) {
      if (c.usagePage == kFeatureUsagePage)
        link.transport().SetFeatureHandle(DeviceKind::Mouse, backend.Open(c));
    }
    MouseController::Links links;
    links.device = &link;
    links.ui = &ui;
    links.macroStore = &store;
    links.programFolder = folder;
    links.currentDeviceSlot = [this] { return deviceSlot; };
    controller.Init(std::move(links));
    controller.SetDevice(folder / "res" / "MouseVesk" / "MouseA", kSampleMouseName);
    controller.RefreshMouseFromDevice();
    // The load's status read, on the worker, and the load with its answer.
    controller.JoinWorkerForTesting();
    ui.RunPosted();
    mouse->ClearFrames();  // the load's status read
    clock.TakeTotal();
  }
  ~Setup() {
    controller.JoinWorkerForTesting();
    std::filesystem::remove_all(folder);
  }

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorv-bench-mouse-apply";
  CMacroStore store{folder};
  SummingClock clock;
  SimulatedBackend backend;
  std::shared_ptr<SimulatedDevice> mouse;
  DeviceLink link{clock};
  InlineUi ui;
  int deviceSlot = 2;
  MouseController controller;

  int Repeat() const { return zorv::bench::RepeatCount(folder / "res" / "MouseVesk" / "MouseA", deviceSlot); }
  // A full apply that leaves the device holding the current profile, unmeasured.
  void BringDeviceUpToDate() {
    zorv::bench::RunUnmeasured(controller, *mouse, clock, ui, [&] {
      controller.SetForced();
      controller.StartMouseApply(true);
    });
  }
  // The device switched to `profile` (written when it does not hold it), unmeasured.
  void SwitchUnmeasured(int profile) {
    zorv::bench::RunUnmeasured(controller, *mouse, clock, ui,
                               [&] { controller.RequestApply(ApplyRequest::SlotSwitch(profile)); });
  }
};

// deviceSlot 1: the catalogue's first entry (every setting once); 2: the sample's WriteTimes.
void BM_FullMouseApply(benchmark::State& state) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  zorv::bench::MeasureApplies(
      state, s.controller, *s.mouse, s.clock, s.ui, s.Repeat(), [&] { s.controller.SetForced(); },
      [&] { s.controller.StartMouseApply(true); });
}
BENCHMARK(BM_FullMouseApply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mouse load when its page opens: its status read (the sensor chip, whose gears the load
// takes) and its files. Counters per load:
//   ui_block_ms  the longest stretch the UI thread is held: its own time plus the protocol's
//                pauses it waits through (a device read made on it)
//   ui_pause_ms  the protocol's pauses made on the UI thread
//   load_ms      from the call to the load's end, the pauses of the worker's read counted in
void BM_MouseLoad(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  Setup s;
  SetLogSink([](LogLevel, std::string_view) {});
  double block = 0;
  double uiPauses = 0;
  double whole = 0;
  for (auto _ : state) {
    s.clock.TakeTotal();
    s.clock.TakeUiTotal();
    const auto begin = Clock::now();
    s.controller.RefreshMouseFromDevice();
    const auto called = Clock::now();
    const int64_t pausedInCall = s.clock.TakeUiTotal();
    s.controller.JoinWorkerForTesting();
    const auto answered = Clock::now();
    s.ui.RunPosted();
    const auto end = Clock::now();
    const int64_t pausedAfter = s.clock.TakeUiTotal();
    block += std::max(ms(called - begin) + static_cast<double>(pausedInCall),
                      ms(end - answered) + static_cast<double>(pausedAfter));
    uiPauses += static_cast<double>(pausedInCall + pausedAfter);
    whole += ms(end - begin) + static_cast<double>(s.clock.TakeTotal());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ui_block_ms"] = block / runs;
  state.counters["ui_pause_ms"] = uiPauses / runs;
  state.counters["load_ms"] = whole / runs;
  SetLogSink({});
}
BENCHMARK(BM_MouseLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// One change a user makes, after a full apply that left the device holding the profile: its
// frames against the frames the command layout requires, one row per change.
enum class Change { Key, ReportRate, DpiTable, DpiColour, Lighting, SleepTime, SwitchToHeldProfile };

void BM_SingleMouseChange(benchmark::State& state, Change change, LightingSetting lighting) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  s.BringDeviceUpToDate();
  if (change == Change::SwitchToHeldProfile) {
    s.SwitchUnmeasured(1);  // the device holds profile 1 as well now
    s.SwitchUnmeasured(0);
  }
  const int profile = s.controller.CurrentProfile();
  MouseAdvProfile& adv = s.controller.Model().adv[static_cast<size_t>(profile)];
  int round = 0;
  const auto start = [&] {
    const bool odd = (++round % 2) != 0;
    switch (change) {
      case Change::Key:
        s.controller.SetEditedKey(1);
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::Key, profile));
        break;
      case Change::ReportRate:
        adv.rateIndex = odd ? 1 : 2;
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, profile));
        break;
      case Change::DpiTable:
        adv.currentStage = odd ? 1 : 0;
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, profile));
        break;
      case Change::DpiColour:
        adv.stages[0].colour = odd ? 0xFF102030u : 0xFF302010u;
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::DpiColours, profile));
        break;
      case Change::Lighting:
        s.controller.SetCurrentLedMode(zorv::bench::ChangeLighting(
            s.controller.Model().lighting[static_cast<size_t>(profile)], s.controller.CurrentLedMode(), lighting, odd));
        s.controller.RequestApply(ApplyRequest::Setting(ApplySetting::Lighting, profile));
        break;
      case Change::SleepTime:
        s.controller.RequestSleepTime(odd ? 6 : 5);
        break;
      case Change::SwitchToHeldProfile:
        s.controller.RequestApply(ApplyRequest::SlotSwitch(odd ? 1 : 0));
        break;
    }
  };
  zorv::bench::MeasureApplies(state, s.controller, *s.mouse, s.clock, s.ui, s.Repeat(), [] {}, start);
}
#define ZORV_MOUSE_CHANGE(name, ...) \
  BENCHMARK_CAPTURE(BM_SingleMouseChange, name, __VA_ARGS__)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
ZORV_MOUSE_CHANGE(key, Change::Key, LightingSetting::Mode);
ZORV_MOUSE_CHANGE(report_rate, Change::ReportRate, LightingSetting::Mode);
ZORV_MOUSE_CHANGE(dpi_table, Change::DpiTable, LightingSetting::Mode);
ZORV_MOUSE_CHANGE(dpi_colour, Change::DpiColour, LightingSetting::Mode);
ZORV_MOUSE_CHANGE(lighting_mode, Change::Lighting, LightingSetting::Mode);
ZORV_MOUSE_CHANGE(brightness, Change::Lighting, LightingSetting::Brightness);
ZORV_MOUSE_CHANGE(speed, Change::Lighting, LightingSetting::Speed);
ZORV_MOUSE_CHANGE(colour, Change::Lighting, LightingSetting::Colour);
ZORV_MOUSE_CHANGE(sleep_time, Change::SleepTime, LightingSetting::Mode);
ZORV_MOUSE_CHANGE(switch_to_held_profile, Change::SwitchToHeldProfile, LightingSetting::Mode);

}  // namespace
