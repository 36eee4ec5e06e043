#pragma once

// The built program as a user runs it, for the tests that start it as a process: a copy of
// its runnable tree (the program, linked or copied, beside a copy of res/) and a home of its
// own, so that a test run writes nothing into the build's tree or the developer's own home
// (settings, the desktop-session start entry, font caches).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace zorv::test {

class ProgramTree {
 public:
  // The tree in the temporary folder, or in a folder of that name (any bytes) inside it.
  explicit ProgramTree(const std::string& folderName = {}) : root_(folderName.empty() ? dir_.path() : dir_ / folderName) {
    namespace fs = std::filesystem;
    fs::create_directories(root_);
    const fs::path program(ZORV_PROGRAM);
    std::error_code ec;
    fs::create_hard_link(program, Program(), ec);
    if (ec) fs::copy_file(program, Program());
    fs::copy(program.parent_path() / "res", root_ / "res", fs::copy_options::recursive);
    for (const char* folder : {"runtime", "home", "home/.config", "home/.cache", "home/.local/share"}) {
      fs::create_directories(root_ / folder);
    }
    chmod(Runtime().c_str(), 0700);
  }
  std::filesystem::path Program() const { return root_ / "zorv"; }
  std::filesystem::path Runtime() const { return root_ / "runtime"; }
  std::filesystem::path Home() const { return root_ / "home"; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }

  // The variables that point everything per-user at the tree's own folders.
  std::vector<std::string> Environment() const {
    return {"HOME=" + Home().string(),
            "XDG_RUNTIME_DIR=" + Runtime().string(),
            "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
            "XDG_CACHE_HOME=" + (Home() / ".cache").string(),
            "XDG_DATA_HOME=" + (Home() / ".local/share").string()};
  }

 private:
  TempDir dir_;
  std::filesystem::path root_;
};

// A child process with the environment of this one changed by `overrides` ("NAME=value" sets,
// a later setting of a variable wins; a bare "NAME" removes it), its standard output discarded and its standard error in `log`
// (discarded when empty); killed when the object goes unless it has ended.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& overrides,
               const std::filesystem::path& log = {}, const std::filesystem::path& workingFolder = {}) {
    auto nameOf = [](const std::string& var) { return var.substr(0, var.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var(*e);
      bool replaced = false;
      for (const auto& o : overrides) replaced = replaced || nameOf(var) == nameOf(o);
      if (!replaced) env.push_back(var);
    }
    for (size_t i = 0; i < overrides.size(); ++i) {
      bool later = false;
      for (size_t j = i + 1; j < overrides.size(); ++j) later = later || nameOf(overrides[j]) == nameOf(overrides[i]);
      if (!later && overrides[i].find('=') != std::string::npos) env.push_back(overrides[i]);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string errors = log.empty() ? std::string("/dev/null") : log.string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running() { return pid_ > 0 && WaitForExit(std::chrono::milliseconds(0)) == -1; }
  // The exit code once the process has ended within the time, else -1 (still running).
  int WaitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode_;
  }
  // Asks the process to end, and kills it when it has not within a second.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (WaitForExit(std::chrono::seconds(1)) != -1) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

// The tree's program with the tree's environment plus `extra`; it does not take the
// simulated devices from the environment of the test run.
class ProgramProcess : public ChildProcess {
 public:
  ProgramProcess(const ProgramTree& tree, const std::vector<std::string>& extra,
                 const std::filesystem::path& log = {}, const std::filesystem::path& workingFolder = {})
      : ChildProcess({tree.Program().string()}, Overrides(tree, extra), log, workingFolder) {}

 private:
  static std::vector<std::string> Overrides(const ProgramTree& tree, const std::vector<std::string>& extra) {
    std::vector<std::string> all = tree.Environment();
    all.push_back("ZORV_HID_BACKEND");
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
};

}  // namespace zorv::test
