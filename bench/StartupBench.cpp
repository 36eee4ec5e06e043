// Time from process start to the first paint of the main window, offscreen: the program's
// main window (skin library, MainWnd.xml, home page) against a bare Qt window that paints
// one label. Each measurement starts a new process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the probe once; the seconds from the spawn to its "painted" line (-1 on failure).
double StartToFirstPaint(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  std::string probe = ZORV_STARTUP_PROBE;
  argv.push_back(probe.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  std::string line;
  char buf[64];
  ssize_t n = 0;
  while (line.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) line.append(buf, n);
  const auto end = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (line.rfind("painted", 0) != 0) return -1;
  return std::chrono::duration<double>(end - start).count();
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  double bare = 0;
  double skin = 0;
  int runs = 0;
  for (auto _ : state) {
    const double b = StartToFirstPaint({"bare"});
    const double s = StartToFirstPaint({"skin", ZORV_DIST_DIR});
    if (b < 0 || s < 0) {
      state.SkipWithError("the probe did not paint");
      return;
    }
    bare += b;
    skin += s;
    ++runs;
    state.SetIterationTime(s);
  }
  if (runs == 0) return;
  state.counters["bare_ms"] = 1000.0 * bare / runs;
  state.counters["skin_ms"] = 1000.0 * skin / runs;
  state.counters["added_ms"] = 1000.0 * (skin - bare) / runs;
  state.counters["ratio"] = skin / bare;
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
