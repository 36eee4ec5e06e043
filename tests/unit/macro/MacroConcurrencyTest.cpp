// A device apply worker looks macros up while the UI thread changes the groups (also run
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LogCapture.h"
#include "MacroTestData.h"
#include "TempDir.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

using test::Guid;
using test::MakeActions;
using test::MakeGroup;
using test::MakeMacro;

// Lookups go by GUID while the groups around them are added, filled and deleted by index, so the
// worker must find the same actions in every lookup that succeeds.
TEST(MacroStoreConcurrency, WorkerLookupsWhileTheGroupsChange) {
  test::TempDir dir;
  test::LogCapture log;
  std::filesystem::create_directories(dir / "res/MacroVesk/MacroData");
  CMacroStore store(dir.path());
  const MacroActions played = MakeActions({{0x04, 1, 20}});
  store.EditGroups([&](std::vector<MacroGroup>& groups) {
    groups = {MakeGroup(Guid(1), u"A"), MakeGroup(Guid(3), u"C", {MakeMacro(Guid(30), u"c", played)})};
  });

  std::atomic<bool> stop = false;
  std::atomic<int> found = 0;
  std::atomic<int> wrong = 0;
  std::thread worker([&] {
    while (!stop) {
      const auto actions = store.FindMacroActions(Guid(3), Guid(30));
      if (!actions) continue;
      // The conditional yields the chosen counter itself, so this is one atomic increment of
      // either "found" or "wrong".
      ++(*actions == played ? found : wrong);
    }
  });
  // Failures are gathered in a flag: an ASSERT would return with the worker unjoined, and
  // destroying a joinable std::thread calls std::terminate.
  bool ok = true;
  for (int i = 0; i < 20 && ok; ++i) {
    ok = store.AddGroup(0, u"N").ok() && store.AddMacro(0, -1, u"n").ok() && store.SelectMacro(0, 0) &&
         store.InsertAction(0, 0, 0, {0x05, "B", 1, 10}).ok() && store.DeleteGroup(0).ok();
  }
  stop = true;
  worker.join();
  EXPECT_TRUE(ok);
  // Without this check, a worker whose lookups all came back empty would still pass.
  EXPECT_GT(found.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zorv
