// A keyboard and a mouse full apply with the protocol's real pauses, each alone and both
// started together on one device link, as the main window runs them: each device waits only
// for its own exchanges, so the two together take about as long as the longer one alone.
//
// Counters (milliseconds of wall time per run, the pauses included):
//   keyboard_ms, mouse_ms   each kind's full apply alone
//   both_ms                 both started together, until both have ended
//   both_vs_longer_pct      both_ms against the longer one alone (100: no wait for the other)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "ApplyBenchSupport.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardController.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/KeyboardLayout.h"
#include "platform/Log.h"

namespace {

using namespace zorv;
using zorv::bench::InlineUi;
using Clock = std::chrono::steady_clock;

// The device's feature collection opened as the kind's handle of the link.
void RouteFeature(DeviceLink& link, SimulatedBackend& backend, SimulatedDevice& device, DeviceKind kind) {
  for (const auto& c : device.Collections()) {
    if (c.usagePage == kFeatureUsagePage) link.transport().SetFeatureHandle(kind, backend.Open(c));
  }
}

struct Setup {
  Setup() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", folder / "res",
                          std::filesystem::copy_options::recursive);
    store.LoadMacroConfig();
    RouteFeature(link, backend, *(keyboard = backend.AddSampleKeyboard()), DeviceKind::Keyboard);
    RouteFeature(link, backend, *(mouse = backend.AddSampleMouse()), DeviceKind::Mouse);
    layout = FixedKeyboardLayout::Us();
    keyboardController.Init(Links<KeyboardController>(), layout.get());
    keyboardController.SetDataFolder(folder / "res" / "KeyboardVesk" / "KeyboardA");
    keyboardController.LoadProfiles();
    // The load's status read, on the worker, and its answer.
    keyboardController.JoinWorkerForTesting();
    ui.RunPosted();
    mouseController.Init(Links<MouseController>());
    mouseController.SetDevice(folder / "res" / "MouseVesk" / "MouseA", kSampleMouseName);
    mouseController.RefreshMouseFromDevice();
    mouseController.JoinWorkerForTesting();
    ui.RunPosted();
  }
  ~Setup() {
    keyboardController.JoinWorkerForTesting();
    mouseController.JoinWorkerForTesting();
    std::filesystem::remove_all(folder);
  }

  // Both controllers share the link, the UI thread and the macro store, as in the window.
  template <class Controller>
  typename Controller::Links Links() {
    typename Controller::Links links;
    links.device = &link;
    links.ui = &ui;
    links.macroStore = &store;
    links.programFolder = folder;
    links.currentDeviceSlot = [] { return 1; };
    return links;
  }

  // Starts the asked kinds' full applies together and waits for their ends; milliseconds.
  double Run(bool withKeyboard, bool withMouse) {
    keyboardController.SetImported();
    mouseController.SetForced();
    const auto begin = Clock::now();
    if (withKeyboard) keyboardController.StartApply(true);
    if (withMouse) mouseController.StartMouseApply(true);
    keyboardController.JoinWorkerForTesting();
    mouseController.JoinWorkerForTesting();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    ui.RunPosted();
    return ms;
  }

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorv-bench-parallel-apply";
  CMacroStore store{folder};
  SleepingPauseClock clock;
  SimulatedBackend backend;
  std::shared_ptr<SimulatedDevice> keyboard;
  std::shared_ptr<SimulatedDevice> mouse;
  DeviceLink link{clock};
  InlineUi ui;
  std::unique_ptr<KeyboardLayout> layout;
  KeyboardController keyboardController;
  MouseController mouseController;
};

void BM_KeyboardAndMouseFullApplyTogether(benchmark::State& state) {
  SetLogSink([](LogLevel, std::string_view) {});
  Setup s;
  double keyboardMs = 0;
  double mouseMs = 0;
  double bothMs = 0;
  for (auto _ : state) {
    keyboardMs += s.Run(true, false);
    mouseMs += s.Run(false, true);
    bothMs += s.Run(true, true);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["keyboard_ms"] = keyboardMs / runs;
  state.counters["mouse_ms"] = mouseMs / runs;
  state.counters["both_ms"] = bothMs / runs;
  state.counters["both_vs_longer_pct"] = 100.0 * bothMs / std::max(keyboardMs, mouseMs);
}
BENCHMARK(BM_KeyboardAndMouseFullApplyTogether)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
