#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class AtomicFileTest : public testing::Test {
 protected:
  void TearDown() override {
    SetAtomicWriteHookForTesting({});
    SetAtomicWriteErrorsForTesting({});
  }
  TempDir dir_;
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileAndKeepsItsPermissions) {
  WriteFileBytes(dir_ / "f.json", "old content that is longer");
  ASSERT_EQ(chmod((dir_ / "f.json").c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomic(dir_ / "f.json", "new"));
  EXPECT_EQ(ReadFileBytes(dir_ / "f.json"), "new");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "f.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ListFolder(dir_.path()), "f.json");
}

TEST_F(AtomicFileTest, NewFilesFollowTheUmaskWithoutChangingIt) {
  const mode_t before = umask(027);
  ASSERT_TRUE(WriteFileAtomic(dir_ / "new.ini", "x"));
  EXPECT_EQ(umask(before), 027u);  // the write left the process's umask alone
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, InterruptedWriteLeavesTheOldFile) {
  WriteFileBytes(dir_ / "Set.ini", "[Set]\nLanguage=1\n");
  std::filesystem::path seen;
  SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) {
    seen = target;
    return false;  // the process "stops" between the write and the rename
  });
  EXPECT_FALSE(WriteFileAtomic(dir_ / "Set.ini", "garbage"));
  EXPECT_FALSE(PrivateProfile::WriteInt(dir_ / "Set.ini", "Set", "Language", 5));
  EXPECT_EQ(seen, dir_ / "Set.ini");
  EXPECT_EQ(ReadFileBytes(dir_ / "Set.ini"), "[Set]\nLanguage=1\n");
  EXPECT_EQ(ListFolder(dir_.path()), "Set.ini");  // no temporary file left behind
}

TEST_F(AtomicFileTest, WritesAFileHandedOverInPieces) {
  WriteFileBytes(dir_ / "big.json", "old");
  std::string expected;
  const WriteResult written = WriteFileAtomicPieces(dir_ / "big.json", [&](const AtomicWriteSink& write) {
    for (int i = 0; i < 12; ++i) {  // past the size at which the disk is started early
      const std::string piece(1 << 20, static_cast<char>('a' + i % 26));
      expected += piece;
      EXPECT_TRUE(write(piece));
    }
  });
  ASSERT_TRUE(written) << written.error;
  EXPECT_EQ(ReadFileBytes(dir_ / "big.json"), expected);

  SetAtomicWriteHookForTesting([](const std::filesystem::path&) { return false; });
  EXPECT_FALSE(WriteFileAtomicPieces(dir_ / "big.json", [](const AtomicWriteSink& write) { write("new"); }));
  EXPECT_EQ(ReadFileBytes(dir_ / "big.json"), expected);
  EXPECT_EQ(ListFolder(dir_.path()), "big.json");
}

TEST_F(AtomicFileTest, BackupsNeverReplaceAnEarlierBackup) {
  const std::filesystem::path wanted = dir_ / "KBConfig_back.ini";
  const BackupResult first = WriteBackupFile(wanted, "shipped");
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(first.path, wanted);
  const BackupResult second = WriteBackupFile(wanted, "imported once");
  ASSERT_TRUE(second) << second.error;
  EXPECT_EQ(second.path, dir_ / "KBConfig_back_2.ini");
  // The same bytes again are kept already.
  EXPECT_EQ(WriteBackupFile(wanted, "imported once").path, second.path);
  EXPECT_EQ(WriteBackupFile(wanted, "third").path, dir_ / "KBConfig_back_3.ini");
  EXPECT_EQ(ReadFileBytes(wanted), "shipped");
  EXPECT_EQ(ReadFileBytes(second.path), "imported once");
}

TEST_F(AtomicFileTest, ReadOnlyFilesStayAndLinksAreWrittenThrough) {
  WriteFileBytes(dir_ / "ro.json", "kept");
  ASSERT_EQ(chmod((dir_ / "ro.json").c_str(), 0444), 0);
  const WriteResult refused = WriteFileAtomic(dir_ / "ro.json", "new");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error.find("read-only"), std::string::npos) << refused.error;
  EXPECT_EQ(ReadFileBytes(dir_ / "ro.json"), "kept");

  // A chain of two links, the last one relative: the file at its end is replaced.
  std::filesystem::create_directory(dir_ / "data");
  WriteFileBytes(dir_ / "data" / "real.json", "old");
  std::filesystem::create_symlink("data/real.json", dir_ / "link1.json");
  std::filesystem::create_symlink(dir_ / "link1.json", dir_ / "link2.json");
  ASSERT_TRUE(WriteFileAtomic(dir_ / "link2.json", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link1.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link2.json"));
  EXPECT_EQ(ReadFileBytes(dir_ / "data" / "real.json"), "new");
}

TEST_F(AtomicFileTest, MissingFolderIsAnErrorWithAReason) {
  const WriteResult r = WriteFileAtomic(dir_ / "no" / "f", "x");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no/f"), std::string::npos);
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(dir_ / "no" / "f", bytes));
  EXPECT_FALSE(ReadWholeFile(dir_.path(), bytes));  // a folder is not a file
}

// A FIFO is neither waited on when read nor replaced by a file when written.
TEST_F(AtomicFileTest, AFifoIsNeverWaitedOnNorReplaced) {
  ASSERT_EQ(mkfifo((dir_ / "Set.ini").c_str(), 0644), 0);
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(dir_ / "Set.ini", bytes));  // returns at once: no writer needed
  const WriteResult refused = WriteFileAtomic(dir_ / "Set.ini", "[Set]\n");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error.find("not a regular file"), std::string::npos) << refused.error;
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "Set.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Every legal name can be written: the temporary name is cut to the name limit, and a start
// finds it among the stale ones. Only temporary names are taken for stale.
TEST_F(AtomicFileTest, LongNamesAreWrittenAndStaleTemporaryFilesRemoved) {
  for (const size_t length : {1u, 241u, 242u, 255u}) {
    const std::string name(length, 'n');
    const WriteResult written = WriteFileAtomic(dir_ / name, "x");
    EXPECT_TRUE(written) << length << ": " << written.error;
    EXPECT_EQ(ReadFileBytes(dir_ / name), "x");
    std::filesystem::remove(dir_ / name);
  }

  std::filesystem::create_directories(dir_ / "KeyboardVesk" / "Config");
  const std::string keep[] = {"Set.ini", ".hidden", ".Set.ini.tmp-", ".Set.ini.tmp-ABCDEFGH", "x.tmp-abcdefgh",
                              ".Set.ini.tmp-abcdefg"};
  for (const std::string& name : keep) WriteFileBytes(dir_ / name, "kept");
  // Left as a stopped write leaves them: at the top, in a sub-folder, of a long name.
  const std::string stale[] = {".Set.ini.tmp-0a1b2c3d", "KeyboardVesk/Config/.KBConfig.json.tmp-zzzzzzzz",
                               "." + std::string(241, 'n') + ".tmp-abcdefgh"};
  for (const std::string& name : stale) WriteFileBytes(dir_ / name, "half");
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir_.path()), 3);
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  for (const std::string& name : keep) EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
}

// A full disk and a folder that takes no temporary file, as the system answers them: the
// first leaves the old file and names it; the second writes the file in place, unless the
// disk is full too.
TEST_F(AtomicFileTest, AFullDiskKeepsTheFileAndAClosedFolderIsWrittenInPlace) {
  WriteFileBytes(dir_ / "Set.ini", "[Set]\nLanguage=1\n");
  int createError = 0;
  int writeError = ENOSPC;
  SetAtomicWriteErrorsForTesting([&](const std::filesystem::path&, AtomicWriteStage stage) {
    return stage == AtomicWriteStage::CreateTemporary ? createError : writeError;
  });
  const WriteResult full = WriteFileAtomic(dir_ / "Set.ini", "[Set]\nLanguage=2\n");
  EXPECT_FALSE(full);
  EXPECT_NE(full.error.find((dir_ / "Set.ini").string() + ": No space left"), std::string::npos) << full.error;
  EXPECT_EQ(ReadFileBytes(dir_ / "Set.ini"), "[Set]\nLanguage=1\n");
  EXPECT_EQ(ListFolder(dir_.path()), "Set.ini");

  createError = EACCES;
  EXPECT_FALSE(WriteFileAtomic(dir_ / "Set.ini", "[Set]\nLanguage=2\n"));
  EXPECT_EQ(ReadFileBytes(dir_ / "Set.ini"), "[Set]\nLanguage=1\n");
  EXPECT_FALSE(WriteFileAtomic(dir_ / "New.ini", "x"));  // nothing to write in place
  writeError = 0;
  ASSERT_TRUE(WriteFileAtomic(dir_ / "Set.ini", "[Set]\n"));  // shorter than before
  EXPECT_EQ(ReadFileBytes(dir_ / "Set.ini"), "[Set]\n");
  EXPECT_EQ(ListFolder(dir_.path()), "Set.ini");
}

// A write in place stopped at each of its steps (before it begins, before the padding of a
// shorter content is cut, and not at all) leaves one whole version: the old bytes, or the new
// ones followed by blanks only.
TEST_F(AtomicFileTest, AWriteInPlaceStoppedAtAnyStepLeavesOneWholeVersion) {
  const std::string before = "{\n    \"KBconfig\": {\"a\": 1, \"b\": 2, \"c\": 3}\n}";
  for (const std::string& after : {std::string("{\"KBconfig\": {}}"), before + std::string(40, '\n')}) {
    for (int stopAt = 1; stopAt <= 3; ++stopAt) {
      SCOPED_TRACE(after.size());
      SCOPED_TRACE(stopAt);
      WriteFileBytes(dir_ / "KBConfig.json", before);
      SetAtomicWriteErrorsForTesting([](const std::filesystem::path&, AtomicWriteStage stage) {
        return stage == AtomicWriteStage::CreateTemporary ? EACCES : 0;
      });
      int seen = 0;
      SetAtomicWriteHookForTesting([&seen, stopAt](const std::filesystem::path&) { return ++seen < stopAt; });
      EXPECT_EQ(WriteFileAtomic(dir_ / "KBConfig.json", after).ok, stopAt == 3);
      SetAtomicWriteHookForTesting({});
      SetAtomicWriteErrorsForTesting({});
      const std::string now = ReadFileBytes(dir_ / "KBConfig.json");
      if (stopAt == 1) {
        EXPECT_EQ(now, before);
      } else {
        ASSERT_GE(now.size(), after.size());
        EXPECT_EQ(now.substr(0, after.size()), after);
        EXPECT_EQ(now.find_first_not_of(' ', after.size()), std::string::npos) << now;
        EXPECT_EQ(now.size(), stopAt == 3 ? after.size() : std::max(before.size(), after.size()));
      }
    }
  }
}

// What an unprivileged user meets (run in a child that drops to "nobody" when the tests run
// as root): another user's file in a folder open to all is not taken from its owner; the
// user's own writable file in a folder of another user's is written in place.
TEST_F(AtomicFileTest, WritabilityIsWhatThisUserMayDo) {
  const uid_t nobody = 65534;
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  std::filesystem::create_directory(dir_ / "closed");
  WriteFileBytes(dir_ / "others.ini", "theirs");
  WriteFileBytes(dir_ / "closed" / "own.ini", "old");
  if (root) {
    ASSERT_EQ(chown((dir_ / "closed" / "own.ini").c_str(), nobody, nobody), 0);
  } else {
    GTEST_SKIP() << "needs root to own files as two users";
  }
  ASSERT_EQ(chmod((dir_ / "others.ini").c_str(), 0644), 0);
  ASSERT_EQ(chmod((dir_ / "closed").c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(10);
    if (WriteFileAtomic(dir_ / "others.ini", "mine")) _exit(11);
    if (!WriteFileAtomic(dir_ / "closed" / "own.ini", "new")) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "others.ini"), "theirs");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "others.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(ReadFileBytes(dir_ / "closed" / "own.ini"), "new");
}

}  // namespace
}  // namespace zorv
