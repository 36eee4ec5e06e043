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
