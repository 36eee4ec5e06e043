// Mouse applies of the sample mouse against the simulated mouse, the protocol's pauses taken
// out: how many frames each kind sends against the least the protocol needs for its content,
// and the wall time a real device would take with the protocol's pauses.
//
// Counters (besides those of MeasureApplies in ApplyBenchSupport.h):
//   least_frames     the content's bytes ÷ 32 per frame, rounded up, plus the reads a full
//                    apply makes (the profile and the stamps); a partial apply's content is
//                    its one setting, and the new stamp in a frame of its own
//   layout_frames    the least when every setting (profile switch, rate, the key table, DPI
//                    table, DPI colours, lighting header and record, sleep, power-down, line,
//                    lift-off, stamp) takes frames of its own
// Runs: a full apply, and each partial apply (sleep time, report rate, a key, DPI table, DPI
// colours, lighting), with device slot 1 (the catalogue's first entry: every setting sent
// once) and 2 (the sample's WriteTimes).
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
void FullLeastFrames(benchmark::State& state) {
  constexpr int kKeys = 8 * 4;  // the sample's eight keys, four bytes a key
  constexpr int kSwitch = 1, kRate = 1, kDpi = 20, kColours = 24, kLighting = 25 + 25;
  constexpr int kPower = 2 + 2 + 1 + 1, kStamp = 2, kReads = 2;
  constexpr int kBytes = kSwitch + kRate + kKeys + kDpi + kColours + kLighting + kPower + kStamp;
  state.counters["least_frames"] = zorv::bench::LeastFrames(kBytes, kReads);
  state.counters["layout_frames"] = 1 + 1 + 1 + 1 + 1 + 2 + 4 + 1 + kReads;
}

// deviceSlot 1: the catalogue's first entry (every setting once); 2: the sample's WriteTimes.
void BM_FullMouseApply(benchmark::State& state) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  zorv::bench::MeasureApplies(
      state, s.controller, *s.mouse, s.clock, s.ui, [&] { s.controller.SetForced(); },
      [&] { s.controller.StartMouseApply(true); });
  FullLeastFrames(state);
}
BENCHMARK(BM_FullMouseApply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One partial apply per run, after a full apply that left the device holding the profile.
// Kind 2 is the settings window's sleep time; 3 the report rate, 4 a key, 6 the DPI table,
// 7 the DPI colours, 9 the lighting.
void BM_PartialMouseApply(benchmark::State& state) {
  Setup s;
  const int kind = static_cast<int>(state.range(0));
  s.deviceSlot = static_cast<int>(state.range(1));
  zorv::bench::RunUnmeasured(s.controller, *s.mouse, s.clock, s.ui, [&] {
    s.controller.SetForced();
    s.controller.StartMouseApply(true);
  });
  const int profile = s.controller.CurrentProfile();
  int minutes = 5;
  const auto start = [&] {
    if (kind == kMouseApplyPower) {
      s.controller.RequestSleepTime(minutes = minutes == 5 ? 6 : 5);
      return;
    }
    if (kind == kMouseApplyKey) s.controller.SetEditedKey(1);
    s.controller.RequestApply(kind, profile);
  };
  zorv::bench::MeasureApplies(
      state, s.controller, *s.mouse, s.clock, s.ui, [] {}, start);
  // The content: the sleep time's two bytes, the rate's byte, a key's four bytes, the DPI
  // table's 20, the colours' 24, the lighting header and record; no read.
  int bytes = 0;
  switch (kind) {
    case kMouseApplyPower:
      bytes = 2;
      break;
    case kMouseApplyReportRate:
      bytes = 1;
      break;
    case kMouseApplyKey:
      bytes = 4;
      break;
    case kMouseApplyDpiTable:
      bytes = 20;
      break;
    case kMouseApplyDpiColours:
      bytes = 24;
      break;
    default:
      bytes = 25 + 25;
      break;
  }
  // The new stamp every write ends with takes a frame of its own.
  state.counters["least_frames"] = zorv::bench::LeastFrames(bytes, 0) + 1;
  state.counters["layout_frames"] = (kind == kMouseApplyLighting ? 2 : 1) + 1;
}
BENCHMARK(BM_PartialMouseApply)
    ->ArgsProduct({{kMouseApplyPower, kMouseApplyReportRate, kMouseApplyKey, kMouseApplyDpiTable,
                    kMouseApplyDpiColours, kMouseApplyLighting},
                   {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
