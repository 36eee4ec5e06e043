// The whole program as users start it, offscreen, with the simulated keyboard and mouse and
// the sample catalogue, each measurement in a new process, each figure beside its goal:
// - time from process start to the first paint of the main window (the device page shown),
//   against a bare Qt window that paints one label (goal: at most the bare window + 80 ms);
// - resident memory after start-up and CPU time and wake-ups over one idle minute, per
//   thread (goals: at most 60 MB; no apply and no file written while idle);
// - resident memory after each page of both devices in both skin sets (goal: at most 80 MB);
// - the start-up with a catalogue archive of as many entries as the loader reads (the sample
//   catalogue and pictures), extracted at the first start and found current at the later ones.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <set>
#include <thread>

#include "ProgramRun.h"
#include "ZipWriter.h"
#include "device/catalogue/CatalogueSettings.h"
#include "platform/AtomicFile.h"

namespace {

using zorv::ZipWriterEntry;
using zorv::bench::ProbeProcess;

const std::filesystem::path kProbe = ZORV_STARTUP_PROBE;
const std::filesystem::path kDist = ZORV_DIST_DIR;

// The goals each figure is printed beside.
constexpr double kAddedStartGoalMs = 80;     // start to first paint, beyond a bare Qt window's
constexpr double kStartRssGoalMb = 60;       // resident memory after start-up
constexpr double kAllPagesRssGoalMb = 80;    // after every page of both devices in both sets
constexpr int kStatusPollPeriodS = 20;       // the status polls' timer

const char* Verdict(bool met) { return met ? "goal met" : "GOAL MISSED"; }

constexpr double kMb = 1024.0 * 1024.0;

// The newest write time of a file below `folder`.
std::filesystem::file_time_type NewestWrite(const std::filesystem::path& folder) {
  std::filesystem::file_time_type newest{};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec)) newest = std::max(newest, it->last_write_time(ec));
  }
  return newest;
}

// The program folder all runs of one benchmark share (the first start leaves its files, as
// a user's first start does).
std::filesystem::path ProgramFolder(const std::string& name) {
  return zorv::bench::MakeProgramFolder(name, kDist, kProbe);
}

// One start to the first paint, in seconds (-1 when it did not paint); the process then
// ends by itself. `folder` empty: the bare window. `cpu`: the CPU seconds the process had
// used by then (all its threads), which a loaded machine stretches less than the wall time.
double StartToFirstPaint(const std::filesystem::path& folder, double* cpu = nullptr) {
  ProbeProcess run(kProbe, folder, false);
  const double seconds = run.WaitPainted();
  if (cpu != nullptr) *cpu = run.CpuSeconds();
  run.WaitEnd();
  return seconds;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  const std::filesystem::path folder = ProgramFolder("startup");
  // The first start of a fresh folder, reported on its own.
  const double first = StartToFirstPaint(folder);
  double bare = 0;
  double program = 0;
  double bareCpu = 0;
  double programCpu = 0;
  int runs = 0;
  for (auto _ : state) {
    double bc = 0;
    double pc = 0;
    const double b = StartToFirstPaint({}, &bc);
    const double p = StartToFirstPaint(folder, &pc);
    if (first < 0 || b < 0 || p < 0) {
      state.SkipWithError("the probe did not paint");
      break;
    }
    bare += b;
    program += p;
    bareCpu += bc;
    programCpu += pc;
    ++runs;
    state.SetIterationTime(p);
  }
  std::filesystem::remove_all(folder);
  if (runs == 0) return;
  state.counters["first_start_ms"] = 1000.0 * first;
  state.counters["bare_ms"] = 1000.0 * bare / runs;
  state.counters["program_ms"] = 1000.0 * program / runs;
  state.counters["added_ms"] = 1000.0 * (program - bare) / runs;
  state.counters["added_goal_ms"] = kAddedStartGoalMs;
  state.counters["ratio"] = program / bare;
  state.SetLabel(Verdict(1000.0 * (program - bare) / runs <= kAddedStartGoalMs));
  state.counters["bare_cpu_ms"] = 1000.0 * bareCpu / runs;
  state.counters["program_cpu_ms"] = 1000.0 * programCpu / runs;
}
BENCHMARK(BM_StartupToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3);

void BM_StartupWithCatalogueAtTheBound(benchmark::State& state) {
  const std::filesystem::path folder = ProgramFolder("catalogue");
  // The sample catalogue and pictures of 4 KB up to the bound.
  std::string catalogue;
  zorv::ReadWholeFile(std::filesystem::path(ZORV_SOURCE_DIR) / "tools/catalogue/Ndevice.json", catalogue);
  std::vector<ZipWriterEntry> entries(1);
  entries[0].name = "Ndevice.json";
  entries[0].data = catalogue;
  for (int i = 1; i < zorv::kMaxCatalogueEntries; ++i) {
    ZipWriterEntry e;
    e.name = "pictures/p" + std::to_string(i) + ".png";
    e.data.resize(4096);
    for (size_t b = 0; b < e.data.size(); ++b)
      e.data[b] = static_cast<char>((b * 31 + static_cast<size_t>(i)) & 0xFF);
    entries.push_back(std::move(e));
  }
  const std::string zip = zorv::WriteZipArchive(entries, zorv::kDefaultCataloguePassword);
  zorv::WriteFileAtomic(folder / zorv::kCatalogueArchivePath, zip);
  const double first = StartToFirstPaint(folder);
  double later = 0;
  int runs = 0;
  for (auto _ : state) {
    const double t = StartToFirstPaint(folder);
    if (first < 0 || t < 0) {
      state.SkipWithError("the probe did not paint");
      break;
    }
    later += t;
    ++runs;
    state.SetIterationTime(t);
  }
  std::filesystem::remove_all(folder);
  if (runs == 0) return;
  state.counters["entries"] = zorv::kMaxCatalogueEntries;
  state.counters["first_start_ms"] = 1000.0 * first;
  state.counters["later_start_ms"] = 1000.0 * later / runs;
}
BENCHMARK(BM_StartupWithCatalogueAtTheBound)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);

// One run: start, wait for the first paint, for the start-up's writes to end and for the
// first timed status poll of each kind (and the full apply it may ask for) to be over, i.e.
// one status period and no file written for the last 3 s; then one idle minute. Counters:
// rss_mb (resident memory then), idle_cpu_s_per_min (the whole process, in clock ticks),
// wakes_per_min (the threads that lived through the minute), files_written and
// apply_threads (apply workers seen, the threads sampled every second) during the minute;
// the label gives each thread's CPU milliseconds and wake-ups per minute, by its name.
void BM_ResidentAndIdleCpu(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::filesystem::path folder = ProgramFolder("resources");
  for (auto _ : state) {
    ProbeProcess run(kProbe, folder, true);
    if (run.WaitPainted() < 0) {
      state.SkipWithError("the program did not paint");
      break;
    }
    const auto painted = Clock::now();
    auto lastWrite = NewestWrite(folder);
    auto quietSince = Clock::now();
    while (Clock::now() - painted < std::chrono::seconds(kStatusPollPeriodS + 2) ||
           Clock::now() - quietSince < std::chrono::seconds(3)) {
      if (Clock::now() - painted > std::chrono::seconds(120)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const auto newest = NewestWrite(folder);
      if (newest != lastWrite) {
        lastWrite = newest;
        quietSince = Clock::now();
      }
    }
    const double rss = run.ResidentBytes();
    const double cpu0 = run.CpuSeconds();
    const auto threads0 = run.Threads();
    const auto written0 = NewestWrite(folder);
    const auto t0 = Clock::now();
    std::set<std::string> applyThreads;
    while (Clock::now() - t0 < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (const auto& [tid, use] : run.Threads())
        if (use.name.rfind("apply", 0) == 0) applyThreads.insert(tid);
    }
    const double cpu1 = run.CpuSeconds();
    const auto threads1 = run.Threads();
    const bool written = NewestWrite(folder) != written0;
    const double minutes = std::chrono::duration<double>(Clock::now() - t0).count() / 60.0;
    // By name: threads of one name (Qt's own, say) are added up.
    std::map<std::string, std::pair<double, long>> byName;  // CPU ns, switches
    long wakes = 0;
    for (const auto& [tid, after] : threads1) {
      const auto before = threads0.find(tid);
      if (before == threads0.end()) continue;
      auto& use = byName[after.name];
      use.first += after.cpuNs - before->second.cpuNs;
      use.second += after.switches - before->second.switches;
      wakes += after.switches - before->second.switches;
    }
    std::string label;
    for (const auto& [name, use] : byName) {
      char part[160];
      std::snprintf(part, sizeof part, "%s%s %.1f ms %.0f wakes", label.empty() ? "" : "; ", name.c_str(),
                    use.first / 1e6 / minutes, static_cast<double>(use.second) / minutes);
      label += part;
    }
    const bool met = rss / kMb <= kStartRssGoalMb && !written && applyThreads.empty();
    state.SetIterationTime(60.0 * minutes);
    state.SetLabel(std::string(Verdict(met)) + " | per minute: " + label);
    state.counters["rss_mb"] = rss / kMb;
    state.counters["rss_goal_mb"] = kStartRssGoalMb;
    state.counters["idle_cpu_s_per_min"] = (cpu1 - cpu0) / minutes;
    state.counters["wakes_per_min"] = static_cast<double>(wakes) / minutes;
    state.counters["threads"] = static_cast<double>(threads1.size());
    state.counters["files_written"] = written ? 1 : 0;
    state.counters["apply_threads"] = static_cast<double>(applyThreads.size());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ResidentAndIdleCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

// Every page of both devices in both skin sets opened through the window's own controls
// (the probe's tour): resident memory after start-up and after each page, in MB.
void BM_ResidentAfterEveryPage(benchmark::State& state) {
  const std::filesystem::path folder = ProgramFolder("pages");
  for (auto _ : state) {
    ProbeProcess run(kProbe, folder, false, {"ZORV_PROBE_PAGES=1"});
    if (run.WaitPainted() < 0) {
      state.SkipWithError("the program did not paint");
      break;
    }
    double start = 0;
    double most = 0;
    bool toured = false;
    for (std::string line = run.ReadLine(120); !line.empty(); line = run.ReadLine(120)) {
      if (line == "toured") {
        toured = true;
        break;
      }
      char step[64] = {};
      long bytes = 0;
      if (std::sscanf(line.c_str(), "rss %63s %ld", step, &bytes) != 2) continue;
      const double mb = static_cast<double>(bytes) / kMb;
      state.counters[step] = mb;
      if (std::string(step) == "start") start = mb;
      most = std::max(most, mb);
    }
    run.WaitEnd();
    if (!toured) {
      state.SkipWithError("the tour of the pages did not end");
      break;
    }
    state.counters["start_goal_mb"] = kStartRssGoalMb;
    state.counters["most_mb"] = most;
    state.counters["all_pages_goal_mb"] = kAllPagesRssGoalMb;
    state.SetLabel(std::string(Verdict(start <= kStartRssGoalMb && most <= kAllPagesRssGoalMb)));
    state.SetIterationTime(1);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ResidentAfterEveryPage)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(2);

}  // namespace
