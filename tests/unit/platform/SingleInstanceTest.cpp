// One instance per name: a later start finds the lock held, asks the running instance to
// restore its window and is told when it has; a crashed instance leaves nothing behind.

#include <gtest/gtest.h>

#include <atomic>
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
