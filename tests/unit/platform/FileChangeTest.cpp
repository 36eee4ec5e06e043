#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "platform/FileChange.h"

namespace zorv {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class FileChangeTest : public testing::Test {
 protected:
  void TearDown() override { SetAtomicWriteHookForTesting({}); }
  // Two files beside each other and one in a sub-folder, and one that is not there yet.
  void Prepare() {
    std::filesystem::create_directories(dir_ / "sub");
    WriteFileBytes(dir_ / "a.ini", "a old");
    WriteFileBytes(dir_ / "sub" / "b.json", std::string("b old \0 with a zero byte", 24));
  }
  std::vector<std::filesystem::path> Files() const { return {dir_ / "a.ini", dir_ / "sub" / "b.json", dir_ / "new.json"}; }
  WriteResult WriteAll() {
    for (const auto& [file, bytes] : {std::pair{dir_ / "a.ini", "a new"}, std::pair{dir_ / "sub" / "b.json", "b new"},
                                      std::pair{dir_ / "new.json", "made"}}) {
      if (WriteResult written = WriteFileAtomic(file, bytes); !written) return written;
    }
    return {true, {}, {}, 0};
  }
  void ExpectOld() {
    EXPECT_EQ(ReadFileBytes(dir_ / "a.ini"), "a old");
    EXPECT_EQ(ReadFileBytes(dir_ / "sub" / "b.json"), std::string("b old \0 with a zero byte", 24));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "new.json"));
    EXPECT_EQ(ListFolder(dir_.path()), "a.ini sub");
  }
  TempDir dir_;
};

// A change that lands leaves the new files and no journal; one whose write fails is undone
// at once; one stopped at any write (the process gone: no later write, no undo) is put back by
// the next start, also when that start is itself stopped once. The same whether the change
// names its files first or leaves them to be found by its writes (its journal then grows as
// it writes), and for a change begun inside it.
TEST_F(FileChangeTest, AChangeIsFoundWholeOrNotAtAll) {
  const auto nested = [&] {
    return FileChange::Run([&]() -> WriteResult {
      if (WriteResult written = WriteFileAtomic(dir_ / "a.ini", "a new"); !written) return written;
      return FileChange::Run({dir_ / "sub" / "b.json"}, [&] { return WriteAll(); });
    });
  };
  const std::pair<const char*, std::function<WriteResult()>> changes[] = {
      {"named", [&] { return FileChange::Run(Files(), [&] { return WriteAll(); }); }},
      {"found by its writes", [&] { return FileChange::Run([&] { return WriteAll(); }); }},
      {"nested", nested},
  };
  const auto fresh = [&] {
    std::filesystem::remove_all(dir_.path() / "sub");
    std::filesystem::remove(dir_ / "a.ini");
    std::filesystem::remove(dir_ / "new.json");
    Prepare();
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    fresh();
    ASSERT_TRUE(change());
    EXPECT_EQ(ReadFileBytes(dir_ / "new.json"), "made");
    EXPECT_EQ(ListFolder(dir_.path()), "a.ini new.json sub");

    // Stopped at write k (the journal's writes and its removal among them), until it lands.
    for (int k = 1;; ++k) {
      SCOPED_TRACE(k);
      ASSERT_LT(k, 20);
      fresh();
      int seen = 0;
      SetAtomicWriteHookForTesting([&seen, k](const std::filesystem::path&) { return ++seen < k; });
      const bool landed = change().ok;
      SetAtomicWriteHookForTesting({});
      if (landed) break;
      // A start stopped at its first write, then one that runs.
      SetAtomicWriteHookForTesting([](const std::filesystem::path&) { return false; });
      RecoverInterruptedChanges(dir_.path());
      SetAtomicWriteHookForTesting({});
      RecoverInterruptedChanges(dir_.path());
      ExpectOld();
    }
  }

  // A write that fails: undone at once.
  fresh();
  const WriteResult failed = FileChange::Run([&]() -> WriteResult {
    WriteAll();
    return {false, "refused", dir_ / "sub" / "b.json", 28};
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.file, dir_ / "sub" / "b.json");
  ExpectOld();
}

// A damaged journal names nothing and is left as it is; a journal never reaches files by an
// absolute path.
TEST_F(FileChangeTest, ADamagedJournalChangesNothing) {
  Prepare();
  const std::string damaged[] = {"", "zorv undo journal 1\n5 a.ini1 1", "zorv undo journal 1\n99999999999 x",
                                 "zorv undo journal 1\n11 /etc/passwd1 10 "};
  for (const std::string& bytes : damaged) {
    WriteFileBytes(dir_ / ".zorv-undo-00000000", bytes);
    EXPECT_EQ(RecoverInterruptedChanges(dir_.path()), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.ini"), "a old");
  }
}

}  // namespace
}  // namespace zorv
