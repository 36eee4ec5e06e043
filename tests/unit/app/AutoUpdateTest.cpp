// The update command: a running updater is not started a second time, and the user is told it
// runs; a missing one is reported at once.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OwnerWindowFixture.h"
#include "app/AutoUpdate.h"
#include "platform/Processes.h"

extern char** environ;

namespace zorv {
namespace {

int CountProcesses(const std::string& exeName) {
  int n = 0;
  for (const ProcessEntry& p : ListProcesses().value_or(std::vector<ProcessEntry>{}))
    n += p.exeName == exeName;
  return n;
}

class UpdateCommand : public test::OwnerWindowFixture {};

// One test, so that no other test of this program runs a process of that name meanwhile.
TEST_F(UpdateCommand, StartsTheUpdaterOnlyWhenNoneRunsAndReportsAMissingOne) {
  ASSERT_EQ(CountProcesses("AutoUpdate.exe"), 0) << "an updater runs on this machine";

  // No updater installed: the user is told, at once.
  EXPECT_EQ(LaunchAutoUpdate(folder.path(), *owner), UpdaterLaunch::StartFailed);
  EXPECT_EQ(boxes, std::vector<std::string>{CDuiString(kUpdaterStartFailedText).ToUtf8()});

  // A process whose name differs only in letter case is not the updater.
  std::filesystem::copy_file("/bin/sleep", folder / "autoupdate.exe");
  std::filesystem::copy_file("/bin/sleep", folder / "AutoUpdate.exe");
  const auto spawn = [](const std::filesystem::path& program) {
    pid_t pid = 0;
    std::string path = program.string();
    char seconds[] = "30";
    char* argv[] = {path.data(), seconds, nullptr};
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    return pid;
  };
  const pid_t lower = spawn(folder / "autoupdate.exe");
  ASSERT_TRUE(test::WaitFor([] { return CountProcesses("autoupdate.exe") == 1; }));
  boxes.clear();
  EXPECT_EQ(LaunchAutoUpdate(folder.path(), *owner), UpdaterLaunch::StartFailed);
  EXPECT_EQ(boxes.size(), 1u);

  // An installed updater is started.
  std::filesystem::create_directories(folder / "AutoUpdate");
  std::filesystem::copy_file("/bin/true", folder / "AutoUpdate" / "AutoUpdate.exe");
  EXPECT_EQ(LaunchAutoUpdate(folder.path(), *owner), UpdaterLaunch::Started);
  // The updater just started (a stand-in that ends at once) is gone before the next look.
  ASSERT_TRUE(test::WaitFor([] { return CountProcesses("AutoUpdate.exe") == 0; }));

  // Another user's process of that name is not this user's updater: it is started all the same.
  pid_t others = 0;
  if (geteuid() == 0) {
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    others = fork();
    ASSERT_GE(others, 0);
    if (others == 0) {
      const std::string path = (folder / "AutoUpdate.exe").string();
      if (setgid(65534) == 0 && setuid(65534) == 0) execl(path.c_str(), path.c_str(), "30", nullptr);
      _exit(127);
    }
    ASSERT_TRUE(test::WaitFor([] { return CountProcesses("AutoUpdate.exe") == 1; }));
    EXPECT_EQ(LaunchAutoUpdate(folder.path(), *owner), UpdaterLaunch::Started);
    ::kill(others, SIGTERM);
    ::waitpid(others, nullptr, 0);
  }

  // While one runs, no second one is started.
  const pid_t running = spawn(folder / "AutoUpdate.exe");
  ASSERT_TRUE(test::WaitFor([] { return CountProcesses("AutoUpdate.exe") == 1; }));
  boxes.clear();
  EXPECT_EQ(LaunchAutoUpdate(folder.path(), *owner), UpdaterLaunch::AlreadyRunning);
  // Its window is another program's: the user is told that it runs.
  EXPECT_EQ(boxes, std::vector<std::string>{CDuiString(kUpdaterRunningText).ToUtf8()});
  test::ProcessEvents(100);
  EXPECT_EQ(CountProcesses("AutoUpdate.exe"), 1);

  for (pid_t pid : {lower, running}) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace zorv
