// Keyboard applies of the sample keyboard against the simulated keyboard, the protocol's
// pauses taken out: how many frames each kind sends against the least the protocol needs for
// its content, and the wall time a real device would take with the protocol's pauses.
//
// Counters (besides those of MeasureApplies in ApplyBenchSupport.h):
//   least_frames     the content's bytes ÷ 32 per frame, rounded up, plus the reads a full
//                    apply makes (the slot and the stamps); a partial apply's content is its
//                    one setting, and the new stamp in a frame of its own
//   layout_frames    the least when every table (base keys, Fn keys, lighting header and
//                    record, slot, sleep time, stamp) takes frames of its own and each scroll
//                    key one (the protocol writes scroll keys one at a time: it has batches
//                    for the key tables only)
// Runs: a full apply, and each partial apply (key, scroll key, lighting, sleep time), with
// device slot 1 (the catalogue's first entry: every setting sent once) and 2 (the sample's
// WriteTimes: every partial setting sent that many times).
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
void FullLeastFrames(benchmark::State& state) {
  constexpr int kKeys = 2 * 160 * 4;  // both layers, four bytes a key
  constexpr int kScroll = 2 * 2 * 4;  // two scroll keys on two layers
  constexpr int kLighting = 25 + 25;  // header and the mode's record
  constexpr int kSlot = 1, kSleep = 2, kStamp = 2;
  constexpr int kReads = 2;
  constexpr int kBytes = kKeys + kScroll + kLighting + kSlot + kSleep + kStamp;
  state.counters["least_frames"] = zorv::bench::LeastFrames(kBytes, kReads);
  constexpr int kScrollKeys = 4;
  state.counters["layout_frames"] = 20 + 20 + kScrollKeys + 2 + 1 + 1 + 1 + kReads;
}

// deviceSlot 1: the catalogue's first entry (every setting once); 2: the sample's WriteTimes.
void BM_FullApply(benchmark::State& state) {
  Setup s;
  s.deviceSlot = static_cast<int>(state.range(0));
  zorv::bench::MeasureApplies(
      state, s.controller, *s.keyboard, s.clock, s.ui, [&] { s.controller.SetImported(); },
      [&] { s.controller.StartApply(true); });
  FullLeastFrames(state);
}
BENCHMARK(BM_FullApply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One partial apply per run, after a full apply that left the device holding the slot.
// Kind 2 is the sleep-time window's; 4 a key, 5 a scroll key, 9 the lighting.
void BM_PartialApply(benchmark::State& state) {
  Setup s;
  const int kind = static_cast<int>(state.range(0));
  s.deviceSlot = static_cast<int>(state.range(1));
  zorv::bench::RunUnmeasured(s.controller, *s.keyboard, s.clock, s.ui, [&] {
    s.controller.SetImported();
    s.controller.StartApply(true);
  });
  const int slot = s.controller.CurrentSlot();
  int minutes = 5;
  const auto start = [&] {
    switch (kind) {
      case kApplySettings:
        s.controller.RequestSleepTime(minutes = minutes == 5 ? 6 : 5);
        break;
      case KEYMATRIX:
        s.controller.SetLastEditedKey("btn_KBKey_A");
        s.controller.RequestApply(KEYMATRIX, slot);
        break;
      case kApplyScrollKey:
        s.controller.SetLastEditedKey("btn_KB_Scr_Dn0");
        s.controller.RequestApply(kApplyScrollKey, slot);
        break;
      default:
        s.controller.RequestApply(kind, slot);
        break;
    }
  };
  zorv::bench::MeasureApplies(
      state, s.controller, *s.keyboard, s.clock, s.ui, [] {}, start);
  // The content: a key's or a scroll key's four bytes, the lighting header and the mode's
  // record, the sleep time's two bytes; no read.
  const int bytes = kind == kApplyLighting ? 25 + 25 : kind == kApplySettings ? 2 : 4;
  // The new stamp every write ends with takes a frame of its own.
  state.counters["least_frames"] = zorv::bench::LeastFrames(bytes, 0) + 1;
  state.counters["layout_frames"] = (kind == kApplyLighting ? 2 : 1) + 1;
}
BENCHMARK(BM_PartialApply)
    ->ArgsProduct({{kApplySettings, KEYMATRIX, kApplyScrollKey, kApplyLighting}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
