// The host's own cost of one command frame, pauses excluded: the frame built, sent to a
// simulated device (whose firmware logs and parses it) and, for a read, its reply read
// and stored into the request block. It must stay far below the 50 ms protocol pause.
#include <benchmark/benchmark.h>

#include "device/DeviceLink.h"
#include "device/hid/SimulatedBackend.h"

namespace {

using namespace zorv;

class NoPauseClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds) override {}
};

struct Setup {
  Setup() {
    keyboard = backend.AddSampleKeyboard();
    for (const auto& c : keyboard->Collections())
      if (c.usagePage == kFeatureUsagePage)
        link.transport().SetFeatureHandle(DeviceKind::Keyboard, backend.Open(c));
  }
  NoPauseClock clock;
  SimulatedBackend backend;
  std::shared_ptr<SimulatedDevice> keyboard;
  DeviceLink link{clock};
};

// Keeps the device's frame log from growing without bound.
void TrimLog(benchmark::State& state, SimulatedDevice& device, int64_t& count) {
  if (++count % 4096 != 0) return;
  state.PauseTiming();
  device.ClearFrames();
  state.ResumeTiming();
}

void BM_WriteOneFrame(benchmark::State& state) {
  Setup s;
  DeviceRequestBlock& b = s.link.KeyboardBlock();
  b.opcode = 2;
  b.subCommand = 1;
  b.slot = 1;
  b.stamps[1] = 0xBEEF;
  int64_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.link.DeviceWrite(DeviceKind::Keyboard));
    TrimLog(state, *s.keyboard, count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteOneFrame);

void BM_WriteKeyBatch(benchmark::State& state) {
  Setup s;
  s.link.Batch().startIndex = 8;
  s.link.Batch().actions.fill(0x02);
  int64_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.link.DeviceWrite(DeviceKind::Keyboard, true));
    TrimLog(state, *s.keyboard, count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteKeyBatch);

// One request frame and its reply: the four stamps read back.
void BM_ReadWithReply(benchmark::State& state) {
  Setup s;
  DeviceRequestBlock& b = s.link.KeyboardBlock();
  b.opcode = 2;
  b.subCommand = 1;
  int64_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.link.DeviceRead(DeviceKind::Keyboard));
    benchmark::DoNotOptimize(b.stamps);
    TrimLog(state, *s.keyboard, count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadWithReply);

}  // namespace
