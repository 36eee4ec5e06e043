// The program as a process on a copy of its runnable tree: a second start hands over to the
// first (which shows its window again) and ends with 0, from any working folder; a stop
// signal ends the program through its exit, which saves the keyboard's current profile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A copy of the runnable tree: the program (linked, or copied across file systems) and res/.
class ProgramTree {
 public:
  ProgramTree() {
    const fs::path program(ZORV_PROGRAM);
    std::error_code ec;
    fs::create_hard_link(program, Program(), ec);
    if (ec) fs::copy_file(program, Program());
    fs::copy(program.parent_path() / "res", dir_ / "res", fs::copy_options::recursive);
    fs::create_directories(Runtime());
    chmod(Runtime().c_str(), 0700);
    fs::create_directories(dir_ / "config");
  }
  fs::path Program() const { return dir_ / "zorv"; }
  fs::path Runtime() const { return dir_ / "runtime"; }
  fs::path operator/(const fs::path& rel) const { return dir_ / rel; }
  std::vector<std::string> Environment() const {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + Runtime().string(),
            "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
  }

 private:
  test::TempDir dir_;
};

// The program running with its standard error in a file; stopped when the object goes.
class Process {
 public:
  Process(const ProgramTree& tree, const fs::path& log, const fs::path& workingFolder) {
    std::vector<std::string> env;
    const std::vector<std::string> mine = tree.Environment();
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var(*e);
      const std::string name = var.substr(0, var.find('='));
      bool replaced = name == "ZORV_HID_BACKEND";
      for (const auto& m : mine) replaced = replaced || name == m.substr(0, m.find('='));
      if (!replaced) env.push_back(var);
    }
    env.insert(env.end(), mine.begin(), mine.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = tree.Program().string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // The exit code once the process has ended within the time, else -1 (still running).
  int WaitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string ReadLog(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  return test::ReadFileBytes(file);
}

// Waits until the log holds the line.
bool WaitForLog(const fs::path& file, const std::string& line, std::chrono::milliseconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ReadLog(file).find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(ProgramProcess, ASecondStartShowsTheFirstInstanceAndEndsWithZero) {
  ProgramTree tree;
  Process first(tree, tree / "first.log", tree / "res");
  ASSERT_GT(first.pid(), 0);
  ASSERT_TRUE(WaitForLog(tree / "first.log", "start-up done")) << ReadLog(tree / "first.log");

  // Started from another folder: the settings come from the program folder all the same.
  Process second(tree, tree / "second.log", "/");
  ASSERT_GT(second.pid(), 0);
  EXPECT_EQ(second.WaitForExit(20s), 0) << ReadLog(tree / "second.log");
  EXPECT_TRUE(WaitForLog(tree / "first.log", "a later start asked for the window", 5s));
  EXPECT_EQ(ReadLog(tree / "second.log").find("start-up done"), std::string::npos);
  EXPECT_EQ(first.WaitForExit(0ms), -1) << "the first instance ended";
}

TEST(ProgramProcess, AStopSignalEndsTheProgramThroughItsExit) {
  ProgramTree tree;
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(WaitForLog(tree / "program.log", "start-up done")) << ReadLog(tree / "program.log");
  const fs::path profile = tree / "res/KeyboardVesk/KeyboardA/Config/Profile0.json";
  const std::string before = test::ReadFileBytes(profile);
  ASSERT_TRUE(fs::remove(profile));
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.WaitForExit(20s), 0) << ReadLog(tree / "program.log");
  ASSERT_TRUE(fs::exists(profile));
  EXPECT_FALSE(test::ReadFileBytes(profile).empty());
  // The lock went with the program: the next start is the instance again.
  Process next(tree, tree / "next.log", tree / "res");
  EXPECT_TRUE(WaitForLog(tree / "next.log", "start-up done")) << ReadLog(tree / "next.log");
}

TEST(ProgramProcess, StartsWithoutASettingsFileAndWritesItBack) {
  ProgramTree tree;
  ASSERT_TRUE(fs::remove(tree / "res/Set.ini"));
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  EXPECT_TRUE(WaitForLog(tree / "program.log", "start-up done")) << ReadLog(tree / "program.log");
  const std::string settings = test::ReadFileBytes(tree / "res/Set.ini");
  EXPECT_NE(settings.find("MutexName=ZorvConfigurator"), std::string::npos) << settings;
  EXPECT_NE(settings.find("ResPath=res/SkinDark"), std::string::npos) << settings;
}

TEST(ProgramProcess, AMainWindowThatCannotBeMadeEndsTheProgramWithAnErrorAndSaysWhy) {
  ProgramTree tree;
  test::WriteFileBytes(tree / "res/Set.ini",
                       "[Init]\nMutexName=ZorvConfigurator\nResPath=res/NoSuchSkin\n[Set]\nLanguage=4\n");
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  EXPECT_EQ(program.WaitForExit(20s), 1) << ReadLog(tree / "program.log");
  // In the user's language (German here).
  EXPECT_NE(ReadLog(tree / "program.log").find("Das Hauptfenster kann nicht ge"), std::string::npos)
      << ReadLog(tree / "program.log");
  EXPECT_EQ(ReadLog(tree / "program.log").find("start-up done"), std::string::npos);
}

}  // namespace
}  // namespace zorv
