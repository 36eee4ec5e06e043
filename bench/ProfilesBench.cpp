// The keyboard's named profiles at the list's bound (100), on the shipped sample keyboard:
// the keyboard load (before the first paint), which reads the list and the slots' profiles
// (profiles_read; the others are read when first used), and deleting one of them, which
// moves the later profiles down one number. Reported per run: the time (all of it on the UI
// thread), the bytes written and the flushes (fsync, fdatasync, syncfs) asked of the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "FileCounters.h"
#include "keyboard/KeyboardProfiles.h"
#include "platform/Log.h"

namespace {

namespace fs = std::filesystem;
using zorv::bench::FileCounts;

constexpr int kDeleted = 10;  // a profile among the first, so that most of the list moves

// A copy of the sample keyboard with the list filled to its bound.
fs::path HundredProfiles() {
  static const fs::path dir = [] {
    zorv::SetLogSink([](zorv::LogLevel, std::string_view) {});
    const fs::path d = fs::temp_directory_path() / "zorv-bench-profiles";
    fs::remove_all(d);
    fs::copy(fs::path(ZORV_SOURCE_DIR) / "res" / "KeyboardVesk" / "KeyboardA", d, fs::copy_options::recursive);
    zorv::KeyboardConfigModel model;
    zorv::KeyboardProfiles profiles(model);
    profiles.LoadProfiles(d);
    while (profiles.ProfileCount() < zorv::kMaxProfiles && profiles.AddProfile().ok()) {
    }
    return d;
  }();
  return dir;
}

void BM_LoadHundredProfiles(benchmark::State& state) {
  const fs::path dir = HundredProfiles();
  zorv::KeyboardConfigModel model;
  zorv::KeyboardProfiles profiles(model);
  for (auto _ : state) benchmark::DoNotOptimize(profiles.LoadProfiles(dir).ok());
  state.counters["profiles"] = profiles.ProfileCount();
  state.counters["profiles_read"] = static_cast<double>(
      std::count_if(profiles.Profiles().begin(), profiles.Profiles().end(), [](const auto& p) { return p.read; }));
}
BENCHMARK(BM_LoadHundredProfiles)->Unit(benchmark::kMillisecond);

void BM_DeleteAmongHundredProfiles(benchmark::State& state) {
  const fs::path dir = HundredProfiles();
  zorv::KeyboardConfigModel model;
  zorv::KeyboardProfiles profiles(model);
  profiles.LoadProfiles(dir);
  int64_t bytes = 0;
  int64_t flushes = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const FileCounts counts;
    const bool deleted = profiles.DeleteProfile(kDeleted).ok();
    const FileCounts::Taken taken = counts.Take();
    state.PauseTiming();
    if (!deleted || !profiles.AddProfile().ok()) {
      state.SkipWithError("the delete or the add after it failed");
      break;
    }
    state.ResumeTiming();
    bytes += taken.bytes;
    flushes += taken.flushes;
    ++runs;
  }
  if (runs == 0) return;
  state.counters["profiles"] = zorv::kMaxProfiles;
  state.counters["bytes_written"] = static_cast<double>(bytes) / static_cast<double>(runs);
  state.counters["flushes"] = static_cast<double>(flushes) / static_cast<double>(runs);
}
BENCHMARK(BM_DeleteAmongHundredProfiles)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
