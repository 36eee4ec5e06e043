#include <gtest/gtest.h>
#include <sys/stat.h>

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
  void TearDown() override { SetAtomicWriteHookForTesting({}); }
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

}  // namespace
}  // namespace zorv
