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

// Times full applies: each iteration forces a whole write, starts the apply, waits for the
// worker (its time per frame), runs the end posted to the UI thread (the whole run's time
// per frame), and counts the frames the device received and the pauses the protocol asked
// for. The counters frames, pause_ms, worker_us_frame, run_us_frame and host_share_pct.
template <class Controller, class Force, class Start>
void MeasureFullApplies(benchmark::State& state, Controller& controller, SimulatedDevice& device,
                        SummingClock& clock, InlineUi& ui, Force force, Start start) {
  using Clock = std::chrono::steady_clock;
  SetLogSink([](LogLevel, std::string_view) {});  // one line a run otherwise
  int64_t frames = 0;
  int64_t pauses = 0;
  double workerSeconds = 0;
  double runSeconds = 0;
  for (auto _ : state) {
    force();
    const auto begin = Clock::now();
    start();
    controller.JoinWorkerForTesting();
    const auto workerEnd = Clock::now();
    ui.RunPosted();
    const auto end = Clock::now();
    workerSeconds += std::chrono::duration<double>(workerEnd - begin).count();
    runSeconds += std::chrono::duration<double>(end - begin).count();
    state.PauseTiming();
    frames += static_cast<int64_t>(device.Frames().size());
    device.ClearFrames();
    pauses += clock.TakeTotal();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  const double perRun = static_cast<double>(frames) / runs;
  state.counters["frames"] = perRun;
  state.counters["pause_ms"] = static_cast<double>(pauses) / runs;
  state.counters["worker_us_frame"] = workerSeconds / runs / perRun * 1e6;
  state.counters["run_us_frame"] = runSeconds / runs / perRun * 1e6;
  state.counters["host_share_pct"] =
      100.0 * (runSeconds / runs) / (static_cast<double>(pauses) / runs / 1000.0);
  SetLogSink({});
}

}  // namespace zorv::bench
