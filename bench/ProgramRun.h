#pragma once

// Starting the whole program from a benchmark: a program folder of its own (a copy of the
// built res/ tree, the sample catalogue among it, and the start-up probe in place of the
// program), started offscreen with the simulated keyboard and mouse. The probe says
// "painted" on its standard output after the first paint of the main window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zorv::bench {

namespace fs = std::filesystem;

// A fresh program folder below the temporary folder: res/ copied from `dist`, and the probe.
inline fs::path MakeProgramFolder(const std::string& name, const fs::path& dist, const fs::path& probe) {
  const fs::path folder = fs::temp_directory_path() / ("zorv-bench-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(dist / "res", folder / "res", fs::copy_options::recursive);
  fs::copy_file(probe, folder / "zorv", fs::copy_options::overwrite_existing);
  return folder;
}

// One started probe. Its standard error goes to /dev/null.
class ProbeProcess {
 public:
  // `folder` empty: the bare window (`bare` argument) of the probe at `probe`.
  // `extraEnv`: variables given to the probe besides the run's own ("ZORV_PROBE_PAGES=1").
  ProbeProcess(const fs::path& probe, const fs::path& folder, bool stay, std::vector<std::string> extraEnv = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string exe = folder.empty() ? probe.string() : (folder / "zorv").string();
    std::vector<std::string> args{exe};
    if (folder.empty()) args.push_back("bare");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string s = *e;
      if (s.rfind("ZORV_", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0 || s.rfind("TMPDIR=", 0) == 0)
        continue;
      env.push_back(s);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ZORV_HID_BACKEND=simulated");
    // The single-instance socket lives in a folder of this run's own.
    if (!folder.empty()) env.push_back("TMPDIR=" + folder.string());
    if (stay) env.push_back("ZORV_PROBE_STAY=1");
    for (std::string& e : extraEnv) env.push_back(std::move(e));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    start_ = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    out_ = out[0];
  }
  ~ProbeProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  // Seconds from the spawn to the "painted" line, -1 when it did not come within `limitS`.
  double WaitPainted(int limitS = 60) {
    const std::string line = ReadLine(limitS);
    if (line.rfind("painted", 0) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  // The next line the probe writes (without its end), empty when none came within `limitS`
  // seconds from now or the probe ended.
  std::string ReadLine(int limitS = 60) {
    if (out_ < 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitS);
    char buf[256];
    while (pending_.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return {};
      pending_.append(buf, static_cast<size_t>(n));
    }
    const size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }

  // Waits for the process to end by itself (after it painted).
  void WaitEnd() {
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Resident memory in bytes (VmRSS), -1 when unknown.
  double ResidentBytes() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return 1024.0 * std::strtod(line.c_str() + 6, nullptr);
    }
    return -1;
  }

  // CPU seconds used so far, user and system, by every thread of the process.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
    double utime = 0;
    double stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::strtod(field.c_str(), nullptr);
      if (i == 15) stime = std::strtod(field.c_str(), nullptr);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // One thread of the process: its name, how often it was switched out (voluntary and
  // not: about how often it woke) and its time on a CPU in nanoseconds.
  struct ThreadUse {
    std::string name;
    long switches = 0;
    double cpuNs = 0;
  };
  // The threads alive now, by thread id.
  std::map<std::string, ThreadUse> Threads() const {
    std::map<std::string, ThreadUse> result;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
      ThreadUse use;
      std::ifstream in(task.path() / "status");
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("Name:", 0) == 0) use.name = line.substr(6);
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          use.switches += std::strtol(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
      }
      std::ifstream sched(task.path() / "schedstat");
      sched >> use.cpuNs;
      result[task.path().filename().string()] = use;
    }
    return result;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;  // what the probe wrote past the last line read
  std::chrono::steady_clock::time_point start_;
};

}  // namespace zorv::bench
