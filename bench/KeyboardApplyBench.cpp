// A full keyboard apply of the sample keyboard against the simulated keyboard, the protocol's
// pauses taken out: how many frames it sends against the least the protocol needs for that
// content, and the host's own time per frame beside the 50 ms the protocol waits after each.
//
// Counters:
//   frames           frames sent per run (reads included)
//   least_frames     the content's bytes ÷ 32 per frame, rounded up, plus the two reads
//   layout_frames    the least when every table (base keys, Fn keys, each scroll layer,
//                    lighting header and record, slot, sleep time, stamp) takes frames of its own
//   pause_ms         the protocol's pauses per run (50 ms a send, 20 ms a missed reply)
//   worker_us_frame  the worker's time per frame: snapshot, staging, key actions, frames built,
//                    sent and taken by the simulated firmware
//   run_us_frame     the whole run per frame, with the end on the UI thread (stamps into the
//                    feature file, the profile file written to disk)
//   host_share_pct   the whole run's host time against the pauses, in percent
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>

#include "ApplyBenchSupport.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardController.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"

namespace {

using namespace zorv;
using zorv::bench::InlineUi;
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
    keyboard->ClearFrames();  // the load's status read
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
};

// The least frames for the content of a whole slot written once, and its reads.
void LeastFrames(benchmark::State& state) {
  constexpr int kKeys = 2 * 160 * 4;  // both layers, four bytes a key
  constexpr int kScroll = 2 * 2 * 4;  // two scroll keys on two layers
  constexpr int kLighting = 25 + 25;  // header and the mode's record
  constexpr int kSlot = 1, kSleep = 2, kStamp = 2;
  constexpr int kReads = 2;
  constexpr int kBytes = kKeys + kScroll + kLighting + kSlot + kSleep + kStamp;
  state.counters["least_frames"] = (kBytes + 31) / 32 + kReads;
  state.counters["layout_frames"] = 20 + 20 + 1 + 1 + 2 + 1 + 1 + 1 + kReads;
}

// deviceSlot 1: the catalogue's first entry (every setting once); 2: the sample's WriteTimes.
void BM_FullApply(benchmark::State& state) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  zorv::bench::MeasureFullApplies(
      state, s.controller, *s.keyboard, s.clock, s.ui, [&] { s.controller.SetImported(); },
      [&] { s.controller.StartApply(true); });
  LeastFrames(state);
}
BENCHMARK(BM_FullApply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
