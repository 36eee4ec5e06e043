#pragma once

// Pieces of the apply benchmarks: a pause clock that takes the protocol's pauses out and adds
// them up, and a UI thread that is the benchmark's own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <tuple>
#include <vector>

#include "device/PauseClock.h"
#include "device/hid/SimulatedBackend.h"
#include "deviceconfig/LightingRecords.h"
#include "platform/PrivateProfile.h"
#include "platform/Log.h"
#include "platform/UiDispatch.h"

namespace zorv::bench {

// Takes the pauses out and adds them up.
class SummingClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mutex_);
    total_ += duration.count();
    if (std::this_thread::get_id() == ui_) uiTotal_ += duration.count();
  }
  int64_t TakeTotal() {
    std::lock_guard lock(mutex_);
    const int64_t total = total_;
    total_ = 0;
    return total;
  }
  // Of them, the pauses made on the thread that made the clock (the benchmark's UI thread).
  int64_t TakeUiTotal() {
    std::lock_guard lock(mutex_);
    const int64_t total = uiTotal_;
    uiTotal_ = 0;
    return total;
  }

 private:
  std::mutex mutex_;
  int64_t total_ = 0;
  int64_t uiTotal_ = 0;
  const std::thread::id ui_ = std::this_thread::get_id();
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

// The frames the protocol's command layout requires to carry what a run sent: every write
// frame names one table (command and sub-command), an address in it and at most 32 data
// bytes, so the distinct contents sent to one table, joined where their addresses follow on
// and the 32 bytes allow, take one frame each; a setting the model asks to be sent `repeat`
// times (its WriteTimes; 1 on the catalogue's first entry) takes that many, and no more than
// it was sent; each distinct read request is one frame. The frames a run sent beyond this are
// the waste (the same content twice, contents split that could share a frame).
inline int64_t RequiredFrames(const std::vector<ReceivedFrame>& frames, int repeat) {
  // (command, sub-command, address, data) -> how often it was sent
  std::map<std::tuple<uint8_t, uint8_t, uint16_t, std::vector<uint8_t>>, int> writes;
  std::set<std::tuple<uint8_t, uint8_t, uint16_t, uint8_t>> reads;
  for (const ReceivedFrame& f : frames) {
    if (f.isReadRequest()) {
      reads.insert({f.command(), f.subCommand(), f.address(), f.length()});
    } else {
      ++writes[{f.command(), f.subCommand(), f.address(), f.data()}];
    }
  }
  int64_t required = static_cast<int64_t>(reads.size());
  // Ordered by table and address: a content joins the frame before it when it is of the same
  // table, sent as often, starts where that one ends and the two fit in 32 bytes.
  bool open = false;
  uint8_t command = 0, sub = 0;
  int times = 0;
  size_t end = 0, used = 0;
  for (const auto& [key, sent] : writes) {
    const auto& [c, sc, address, data] = key;
    const int t = std::min(sent, std::max(1, repeat));
    if (open && c == command && sc == sub && t == times && address == end && used + data.size() <= 32) {
      used += data.size();
      end += data.size();
      continue;
    }
    open = true;
    command = c;
    sub = sc;
    times = t;
    end = address + data.size();
    used = data.size();
    required += t;
  }
  return required;
}

// Times applies: each iteration prepares (forces a whole write, or edits one setting),
// starts the apply, waits for the worker (its time per frame), runs the end posted to the
// UI thread (the whole run's time per frame), and counts the frames the device received and
// the pauses the protocol asked for. Counters:
//   frames           frames sent per run (reads included)
//   required_frames  what the protocol's command layout requires for what the run sent
//                    (RequiredFrames): the goal frames is measured against
//   read_frames      of them, read requests
//   data_bytes       the data bytes the write frames carry
//   empty_writes     write frames that carry no data byte
//   pause_ms         the protocol's pauses per run (50 ms a send, 20 ms a missed reply)
//   wall_ms          a run on a real device: the host's time plus the pauses
//   worker_us_frame, run_us_frame, host_share_pct   the host's own time per frame and its
//                    share of the pauses
template <class Controller, class Prepare, class Start>
void MeasureApplies(benchmark::State& state, Controller& controller, SimulatedDevice& device,
                    SummingClock& clock, InlineUi& ui, int repeat, Prepare prepare, Start start) {
  using Clock = std::chrono::steady_clock;
  SetLogSink([](LogLevel, std::string_view) {});  // one line a run otherwise
  int64_t frames = 0;
  int64_t reads = 0;
  int64_t bytes = 0;
  int64_t empty = 0;
  int64_t pauses = 0;
  int64_t required = 0;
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
    const std::vector<ReceivedFrame> sent = device.Frames();
    required += RequiredFrames(sent, repeat);
    for (const ReceivedFrame& f : sent) {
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
  state.counters["required_frames"] = static_cast<double>(required) / runs;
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

// A lighting setting a user changes on a lighting page.
enum class LightingSetting { Mode, Brightness, Speed, Colour };

// Changes `setting` in a lighting set to one of two values (by `odd`), as the lighting pages
// do: the mode in record 0, the others in the record of the current mode. Returns the mode
// that is current afterwards.
inline int ChangeLighting(LedSet& leds, int currentMode, LightingSetting setting, bool odd) {
  const int mode = setting == LightingSetting::Mode ? (odd ? 2 : 1) : std::clamp(currentMode, 0, kLedModes - 1);
  LedMode& record = leds[static_cast<size_t>(mode)];
  switch (setting) {
    case LightingSetting::Mode:
      leds[0].curselmode = mode;
      break;
    case LightingSetting::Brightness:
      record.brightnessvalue = odd ? 2 : 3;
      break;
    case LightingSetting::Speed:
      record.frequencyvalue = odd ? 1 : 2;
      break;
    case LightingSetting::Colour:
      if (record.colours.empty()) record.colours.resize(7);
      record.colours[0].colour = odd ? 0xFF102030u : 0xFF302010u;
      break;
  }
  return mode;
}

// How often a device model asks each setting to be sent: its [Config] WriteTimes (4 when
// missing or below 1), or 1 on the catalogue's first entry (`deviceSlot` 1).
inline int RepeatCount(const std::filesystem::path& deviceFolder, int deviceSlot) {
  if (deviceSlot == 1) return 1;
  const int times = PrivateProfile::GetInt(deviceFolder / "Config" / "DeviceFeature.ini", "Config", "WriteTimes", 4);
  return times < 1 ? 4 : times;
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
