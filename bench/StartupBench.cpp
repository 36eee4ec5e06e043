// The whole program as users start it, offscreen, with the simulated keyboard and mouse and
// the sample catalogue: time from process start to the first paint of the main window (the
// device page shown), against a bare Qt window that paints one label; then the program's
// resident memory after start-up and the CPU time it uses over one idle minute, with its
// status polls running; and the start-up with a catalogue archive of as many entries as the
// loader reads (the sample catalogue and pictures), extracted at the first start and found
// current at the later ones. Each measurement starts a new process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <numeric>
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
  state.counters["ratio"] = program / bare;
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

// One run: start, wait for the first paint and for the start-up's apply to end, then one
// idle minute. Counters: rss_mb (resident memory after start-up), idle_cpu_s_per_min (the
// whole process, in clock ticks), thread_cpu_s_per_min and wakes_per_min (the threads that
// lived through the minute, the CPU time in nanoseconds); the label names the thread that
// woke most.
void BM_ResidentAndIdleCpu(benchmark::State& state) {
  const std::filesystem::path folder = ProgramFolder("resources");
  for (auto _ : state) {
    ProbeProcess run(kProbe, folder, true);
    if (run.WaitPainted() < 0) {
      state.SkipWithError("the program did not paint");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double rss = run.ResidentBytes();
    const double cpu0 = run.CpuSeconds();
    const auto threads0 = run.Threads();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    const double cpu1 = run.CpuSeconds();
    const auto threads1 = run.Threads();
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60.0;
    double threadNs = 0;
    long wakes = 0;
    long most = -1;
    std::string busiest;
    for (const auto& [tid, after] : threads1) {
      const auto before = threads0.find(tid);
      if (before == threads0.end()) continue;
      threadNs += after.cpuNs - before->second.cpuNs;
      const long w = after.switches - before->second.switches;
      wakes += w;
      if (w > most) {
        most = w;
        busiest = after.name;
      }
    }
    state.SetIterationTime(60.0 * minutes);
    state.SetLabel("most wakes: " + busiest + " " + std::to_string(static_cast<long>(most / minutes)) +
                   "/min");
    state.counters["rss_mb"] = rss / (1024.0 * 1024.0);
    state.counters["idle_cpu_s_per_min"] = (cpu1 - cpu0) / minutes;
    state.counters["thread_cpu_s_per_min"] = threadNs / 1e9 / minutes;
    state.counters["wakes_per_min"] = static_cast<double>(wakes) / minutes;
    state.counters["threads"] = static_cast<double>(threads1.size());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ResidentAndIdleCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace
