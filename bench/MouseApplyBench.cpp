// A full mouse apply of the sample mouse against the simulated mouse, the protocol's pauses
// taken out: how many frames it sends against the least the protocol needs for that content,
// and the host's own time per frame beside the 50 ms the protocol waits after each.
//
// Counters:
//   frames           frames sent per run (reads included)
//   least_frames     the content's bytes ÷ 32 per frame, rounded up, plus the two reads
//   layout_frames    the least when every setting (profile switch, rate, the key table, DPI
//                    table, DPI colours, lighting header and record, sleep, power-down, line,
//                    lift-off, stamp) takes frames of its own
//   pause_ms         the protocol's pauses per run (50 ms a send, 20 ms a missed reply)
//   worker_us_frame  the worker's time per frame: snapshot, device model, key actions, frames
//                    built, sent and taken by the simulated firmware
//   run_us_frame     the whole run per frame, with the end on the UI thread (the stamp into the
//                    feature file, MouseConfig.json and the stage gears written to disk)
//   host_share_pct   the whole run's host time against the pauses, in percent
#include <benchmark/benchmark.h>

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
};

// The least frames for the content of a whole profile written once, and its reads.
void LeastFrames(benchmark::State& state) {
  constexpr int kKeys = 8 * 4;  // the sample's eight keys, four bytes a key
  constexpr int kSwitch = 1, kRate = 1, kDpi = 20, kColours = 24, kLighting = 25 + 25;
  constexpr int kPower = 2 + 2 + 1 + 1, kStamp = 2, kReads = 2;
  constexpr int kBytes = kSwitch + kRate + kKeys + kDpi + kColours + kLighting + kPower + kStamp;
  state.counters["least_frames"] = (kBytes + 31) / 32 + kReads;
  state.counters["layout_frames"] = 1 + 1 + 1 + 1 + 1 + 2 + 4 + 1 + kReads;
}

// deviceSlot 1: the catalogue's first entry (every setting once); 2: the sample's WriteTimes.
void BM_FullMouseApply(benchmark::State& state) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  zorv::bench::MeasureFullApplies(
      state, s.controller, *s.mouse, s.clock, s.ui, [&] { s.controller.SetForced(); },
      [&] { s.controller.StartMouseApply(true); });
  LeastFrames(state);
}
BENCHMARK(BM_FullMouseApply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
