#pragma once

// Pieces of the apply benchmarks: a pause clock that takes the protocol's pauses out and adds
// them up, and a UI thread that is the benchmark's own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "device/PauseClock.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/Log.h"
#include "platform/UiDispatch.h"

namespace zorv::bench {

// Takes the pauses out and adds them up.
class SummingClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mutex_);
    total_ += duration.count();
  }
  int64_t TakeTotal() {
    std::lock_guard lock(mutex_);
    const int64_t total = total_;
    total_ = 0;
    return total;
  }

 private:
  std::mutex mutex_;
  int64_t total_ = 0;
};

// The UI thread is the benchmark's own: it runs what the worker posts.
class InlineUi : public UiDispatcher {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void RunPosted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// Times applies: each iteration prepares (forces a whole write, or edits one setting),
// starts the apply, waits for the worker (its time per frame), runs the end posted to the
// UI thread (the whole run's time per frame), and counts the frames the device received and
// the pauses the protocol asked for. Counters:
//   frames           frames sent per run (reads included)
//   read_frames      of them, read requests
//   data_bytes       the data bytes the write frames carry
//   empty_writes     write frames that carry no data byte
//   pause_ms         the protocol's pauses per run (50 ms a send, 20 ms a missed reply)
//   wall_ms          a run on a real device: the host's time plus the pauses
//   worker_us_frame, run_us_frame, host_share_pct   the host's own time per frame and its
//                    share of the pauses
template <class Controller, class Prepare, class Start>
void MeasureApplies(benchmark::State& state, Controller& controller, SimulatedDevice& device,
                    SummingClock& clock, InlineUi& ui, Prepare prepare, Start start) {
  using Clock = std::chrono::steady_clock;
  SetLogSink([](LogLevel, std::string_view) {});  // one line a run otherwise
  int64_t frames = 0;
  int64_t reads = 0;
  int64_t bytes = 0;
  int64_t empty = 0;
  int64_t pauses = 0;
  double workerSeconds = 0;
  double runSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const auto begin = Clock::now();
    start();
    controller.JoinWorkerForTesting();
    const auto workerEnd = Clock::now();
    ui.RunPosted();
    const auto end = Clock::now();
    workerSeconds += std::chrono::duration<double>(workerEnd - begin).count();
    runSeconds += std::chrono::duration<double>(end - begin).count();
    state.PauseTiming();
    for (const ReceivedFrame& f : device.Frames()) {
      ++frames;
      if (f.isReadRequest()) {
        ++reads;
      } else {
        bytes += f.length();
        empty += f.length() == 0;
      }
    }
    device.ClearFrames();
    pauses += clock.TakeTotal();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  const double perRun = static_cast<double>(frames) / runs;
  state.counters["frames"] = perRun;
  state.counters["read_frames"] = static_cast<double>(reads) / runs;
  state.counters["data_bytes"] = static_cast<double>(bytes) / runs;
  state.counters["empty_writes"] = static_cast<double>(empty) / runs;
  state.counters["pause_ms"] = static_cast<double>(pauses) / runs;
  state.counters["wall_ms"] = (runSeconds * 1000.0 + static_cast<double>(pauses)) / runs;
  state.counters["worker_us_frame"] = perRun > 0 ? workerSeconds / runs / perRun * 1e6 : 0;
  state.counters["run_us_frame"] = perRun > 0 ? runSeconds / runs / perRun * 1e6 : 0;
  state.counters["host_share_pct"] =
      pauses > 0 ? 100.0 * (runSeconds / runs) / (static_cast<double>(pauses) / runs / 1000.0) : 0;
  SetLogSink({});
}

// Runs one apply to its end, unmeasured, and forgets its frames and pauses: the state the
// measured runs start from.
template <class Controller, class Start>
void RunUnmeasured(Controller& controller, SimulatedDevice& device, SummingClock& clock, InlineUi& ui,
                   Start start) {
  start();
  controller.JoinWorkerForTesting();
  ui.RunPosted();
  device.ClearFrames();
  clock.TakeTotal();
}

// The least frames for `bytes` of content in frames of 32 data bytes, and `reads` reads.
inline double LeastFrames(int bytes, int reads) { return (bytes + 31) / 32 + reads; }

}  // namespace zorv::bench
