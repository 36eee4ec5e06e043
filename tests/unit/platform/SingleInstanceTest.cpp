// One instance per name: a later start finds the lock held, asks the running instance to
// restore its window and is told when it has; a crashed instance leaves nothing behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "SkinDriver.h"
#include "TempDir.h"
#include "platform/SingleInstance.h"

namespace zorv {
namespace {

using Result = SingleInstance::Result;

TEST(SingleInstance, ALaterStartHandsOverAndTheFirstRestores) {
  test::TempDir runtime;
  SingleInstance first("ZorvConfigurator", runtime.path());
  ASSERT_EQ(first.Acquire(), Result::First);
  int restored = 0;
  ASSERT_TRUE(first.Listen([&] { ++restored; }));
  EXPECT_EQ(first.LockFile(), runtime / "ZorvConfigurator.lock");

  // The later start waits for the answer, so it runs beside the event loop.
  std::atomic<int> later{-1};
  std::thread start([&] {
    SingleInstance second("ZorvConfigurator", runtime.path());
    later = static_cast<int>(second.Acquire());
  });
  ASSERT_TRUE(test::WaitFor([&] { return later.load() != -1; }, 5000));
  start.join();
  EXPECT_EQ(later.load(), static_cast<int>(Result::HandedOver));
  EXPECT_EQ(restored, 1);

  // Another name is another instance.
  SingleInstance other("OtherName", runtime.path());
  EXPECT_EQ(other.Acquire(), Result::First);
}

TEST(SingleInstance, TheLockGoesWithItsHolderAndAStaleSocketIsReplaced) {
  test::TempDir runtime;
  {
    SingleInstance first("Zorv", runtime.path());
    ASSERT_EQ(first.Acquire(), Result::First);
  }
  // A socket file left by an instance that died: the next instance listens all the same.
  test::WriteFileBytes(runtime / "Zorv.socket", "stale");
  SingleInstance next("Zorv", runtime.path());
  ASSERT_EQ(next.Acquire(), Result::First);
  EXPECT_TRUE(next.Listen([] {}));
}

TEST(SingleInstance, ALaterStartThatFindsNobodyListeningStillEnds) {
  test::TempDir runtime;
  SingleInstance first("Zorv", runtime.path());
  ASSERT_EQ(first.Acquire(), Result::First);  // holds the lock, does not listen
  SingleInstance second("Zorv", runtime.path());
  EXPECT_EQ(second.Acquire(200), Result::HandedOver);
}

// Without a runtime folder (su, cron), a folder named like the program's in the temporary
// folder that another user made first, or that others may enter, does not switch the guard
// off: both starts meet in a private folder of the user's config base folder.
TEST(SingleInstance, ASquattedTemporaryFolderStillHandsOverToTheFirst) {
  test::TempDir dir;
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(name);
    saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::filesystem::path squatted = dir / "tmp" / ("zorv-" + std::to_string(geteuid()));
  std::filesystem::create_directories(squatted);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);  // another user's
  } else {
    std::filesystem::permissions(squatted, std::filesystem::perms(0777));  // open to all
  }
  EXPECT_EQ(SingleInstance::RuntimeFolder(), dir / "config/zorv/instance");
  {
    SingleInstance first("ZorvConfigurator");
    ASSERT_EQ(first.Acquire(), Result::First);
    SingleInstance second("ZorvConfigurator");
    EXPECT_EQ(second.Acquire(200), Result::HandedOver);
  }
  EXPECT_EQ(std::filesystem::status(dir / "config/zorv/instance").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

TEST(SingleInstance, NoNameMeansNoGuard) {
  test::TempDir runtime;
  SingleInstance none("", runtime.path());
  EXPECT_EQ(none.Acquire(), Result::NoCheck);
  EXPECT_FALSE(none.Listen([] {}));
  EXPECT_EQ(test::ListFolder(runtime.path()), "");
}

TEST(SingleInstance, NamesStayOnePlainFileName) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {{"ZorvConfigurator", "ZorvConfigurator"},
                        {"../../etc/passwd", "_._.._etc_passwd"},
                        {".hidden", "_hidden"},
                        {"a b/c", "a_b_c"},
                        {"Zorv-1.0_x", "Zorv-1.0_x"}};
  for (const Case& c : cases) EXPECT_EQ(SingleInstance::FileNameOf(c.name), c.file) << c.name;
  EXPECT_EQ(SingleInstance::FileNameOf(std::string(200, 'a')).size(), 64u);
  test::TempDir runtime;
  SingleInstance hostile("../escape", runtime.path());
  EXPECT_EQ(hostile.LockFile().parent_path(), runtime.path());
}

}  // namespace
}  // namespace zorv
