#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
      EXPECT_TRUE(RecoverInterruptedChanges(dir_.path()).setAside.empty());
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

// A journal as a stopped change leaves it: (path, existed, bytes) for each file.
struct Record {
  std::string path;
  std::string existed;
  std::string bytes;
};
std::string Journal(const std::vector<Record>& records, std::string header = "zorv undo journal 1\n") {
  for (const Record& r : records) {
    for (const std::string* text : {&r.path, &r.existed, &r.bytes}) header += std::to_string(text->size()) + " " + *text;
  }
  return header;
}

// Every file below a folder with its bytes (a link as "-> target"), for "nothing changed".
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = e.path().lexically_relative(folder).string();
    if (e.is_symlink()) {
      all[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      all[name] = ReadFileBytes(e.path());
    }
  }
  return all;
}

// The journal is outside input: the start puts back a file only inside the folder it recovers,
// and sets aside (renamed, kept) a journal that is a link, is damaged, says neither "1" nor "0"
// or names a file outside; such a journal changes nothing. A folder the user linked below the
// root is walked, and a change in it is put back.
TEST(FileChangeRecovery, OnlyFilesInsideTheRecoveredFolderAreEverPutBack) {
  struct Case {
    const char* name;
    std::string journal;            // the journal's bytes (empty with linkTo: a link)
    bool linked = false;            // the journal is a link to a good journal outside
    bool used = false;              // the journal is used, not set aside
    std::string macro = "macro old";  // Macro.json after the start
  };
  const std::string out = "../../../../../outside/";
  const Case cases[] = {
      {"a path that climbs out, the file existed", Journal({{out + "bashrc", "1", "planted"}})},
      {"a path that climbs out, the file did not exist", Journal({{out + "Documents/doc.txt", "0", ""}})},
      {"a good record, then one that climbs out",
       Journal({{"../../../MacroVesk/Macro.json", "1", "macro kept"}, {out + "bashrc", "1", "planted"}})},
      {"an absolute path", Journal({{"/tmp/zorv-absolute-planted", "1", "planted"}})},
      {"a journal that is a link", "", true},
      {"existed neither 1 nor 0", Journal({{"../../../MacroVesk/Macro.json", "X", ""}})},
      {"a damaged header", Journal({{"../../../MacroVesk/Macro.json", "1", "macro kept"}}, "zorv undo journal 2\n")},
      {"sizes that do not add up", Journal({{"../../../MacroVesk/Macro.json", "1", "macro kept"}}) + "3 ab"},
      {"a length past the end", "zorv undo journal 1\n29 ../../../MacroVesk/Macro.json1 150 macro kept"},
      {"a .. that stays inside the folder", Journal({{"../../../MacroVesk/Macro.json", "1", "macro kept"}}), false,
       true, "macro kept"},
      {"a file the change made is removed", Journal({{"../../../MacroVesk/New.json", "0", ""}}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path root = dir / "data/res";
    const std::filesystem::path config = root / "KeyboardVesk/KeyboardA/Config";
    WriteFileBytes(config / "KBConfig.json", "kb");
    WriteFileBytes(root / "MacroVesk/Macro.json", "macro old");
    WriteFileBytes(root / "MacroVesk/New.json", "made by the change");
    WriteFileBytes(dir / "outside/bashrc", "the user's");
    WriteFileBytes(dir / "outside/Documents/doc.txt", "a document");
    const std::filesystem::path journal = config / ".zorv-undo-aaaaaaaa";
    if (c.linked) {
      WriteFileBytes(dir / "outside/journal", Journal({{"../../../MacroVesk/Macro.json", "1", "macro kept"}}));
      std::filesystem::create_symlink(dir / "outside/journal", journal);
    } else {
      WriteFileBytes(journal, c.journal);
    }
    const auto outside = Snapshot(dir / "outside");

    const Recovery recovery = RecoverInterruptedChanges(root);
    EXPECT_EQ(Snapshot(dir / "outside"), outside);
    EXPECT_FALSE(std::filesystem::exists("/tmp/zorv-absolute-planted"));
    EXPECT_EQ(ReadFileBytes(root / "MacroVesk/Macro.json"), c.macro);
    EXPECT_EQ(ReadFileBytes(config / "KBConfig.json"), "kb");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
    EXPECT_EQ(recovery.changes, c.used ? 1 : 0);
    EXPECT_TRUE(recovery.errors.empty());
    if (c.used) {
      ASSERT_EQ(recovery.restored.size(), 1u);
      EXPECT_EQ(recovery.restored[0].filename(), c.macro == "macro kept" ? "Macro.json" : "New.json");
      EXPECT_TRUE(recovery.setAside.empty());
      EXPECT_EQ(std::filesystem::exists(root / "MacroVesk/New.json"), c.macro == "macro kept");
    } else {
      EXPECT_TRUE(recovery.restored.empty());
      ASSERT_EQ(recovery.setAside.size(), 1u);
      EXPECT_EQ(recovery.setAside[0], config / ".zorv-undo-aaaaaaaa.damaged");
      // Kept as it was (a link stays a link); a second start leaves it alone.
      EXPECT_EQ(std::filesystem::is_symlink(recovery.setAside[0]), c.linked);
      if (!c.linked) {
        EXPECT_EQ(ReadFileBytes(recovery.setAside[0]), c.journal);
      }
      const Recovery again = RecoverInterruptedChanges(root);
      EXPECT_EQ(again.changes + again.setAside.size() + again.restored.size(), 0u);
    }
  }
}

// A device folder the user keeps elsewhere behind a link (a synced folder) is walked: its
// change is put back and its temporary files go, while a journal in it that climbs out of the
// root is refused; a link that loops back ends the walk.
TEST(FileChangeRecovery, LinkedFoldersBelowTheRootAreTheUsers) {
  TempDir dir;
  const std::filesystem::path root = dir / "data/res";
  WriteFileBytes(dir / "synced/KeyboardB/Config/KBConfig.json", "kb new");
  WriteFileBytes(dir / "synced/KeyboardB/Config/.KBConfig.json.tmp-abcd1234", "half");
  WriteFileBytes(dir / "outside/bashrc", "the user's");
  std::filesystem::create_directories(root / "KeyboardVesk");
  std::filesystem::create_symlink(dir / "synced/KeyboardB", root / "KeyboardVesk/KeyboardB");
  std::filesystem::create_directory_symlink(root, root / "KeyboardVesk/loop");
  const std::filesystem::path config = root / "KeyboardVesk/KeyboardB/Config";
  WriteFileBytes(config / ".zorv-undo-aaaaaaaa", Journal({{"KBConfig.json", "1", "kb old"}}));
  WriteFileBytes(config / ".zorv-undo-bbbbbbbb", Journal({{"../../../../../outside/bashrc", "1", "planted"}}));

  const Recovery recovery = RecoverInterruptedChanges(root);
  EXPECT_EQ(recovery.changes, 1);
  EXPECT_EQ(ReadFileBytes(dir / "synced/KeyboardB/Config/KBConfig.json"), "kb old");
  EXPECT_EQ(ReadFileBytes(dir / "outside/bashrc"), "the user's");
  ASSERT_EQ(recovery.setAside.size(), 1u);
  EXPECT_EQ(recovery.setAside[0].filename(), ".zorv-undo-bbbbbbbb.damaged");
  EXPECT_EQ(RemoveStaleTemporaryFiles(root), 1);
  EXPECT_EQ(ListFolder(dir / "synced/KeyboardB/Config"), ".zorv-undo-bbbbbbbb.damaged KBConfig.json");
}

}  // namespace
}  // namespace zorv
