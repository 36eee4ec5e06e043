/*
 * Checks the lookup of paths whose spelling may differ in case from the names on disk, and the
 * copies kept of a damaged file. The tests write their files into a fresh temporary folder, so its
 * listing holds just what the test and the called code put there. Lookups are compared as full
 * paths below that folder; copies are checked by name, bytes and listing.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/FolderFiles.h"

namespace zorv {
namespace {

TEST(FolderFilesTest, FindsAFileWhateverTheSpellingOfEachComponent) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "config" / "KBconfig.json", "x");
  struct Case {
    const char* asked;
    const char* found;  // nullptr: none
  };
  // The last two rows miss in different ways: in one the folder matches but holds no such file, in
  // the other the folder is missing too. ResetKBConfig.json must not match on its tail
  // KBConfig.json.
  const Case cases[] = {
      {"Config/KBConfig.json", "config/KBconfig.json"},
      {"CONFIG/kbconfig.JSON", "config/KBconfig.json"},
      {"config/KBconfig.json", "config/KBconfig.json"},
      {"Config/ResetKBConfig.json", nullptr},
      {"Other/KBConfig.json", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const auto found = FindPathIgnoringCase(dir.path(), c.asked);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, dir / c.found);
    }
  }
}

TEST(FolderFilesTest, ExactSpellingWinsThenByteOrder) {
  test::TempDir dir;
  // The two names differ in case alone, so the file system below the temporary folder has to tell
  // them apart.
  test::WriteFileBytes(dir / "kbconfig.ini", "a");
  test::WriteFileBytes(dir / "KBconfig.ini", "b");
  EXPECT_EQ(*FindPathIgnoringCase(dir.path(), "kbconfig.ini"), dir / "kbconfig.ini");
  EXPECT_EQ(*FindPathIgnoringCase(dir.path(), "KBconfig.ini"), dir / "KBconfig.ini");
  EXPECT_EQ(*FindPathIgnoringCase(dir.path(), "KBCONFIG.INI"), dir / "KBconfig.ini");  // 'B' < 'b'
}

TEST(FolderFilesTest, ResolveWritesToTheExistingNameElseTheGivenOne) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "CONFIG" / "profile0.json", "x");
  EXPECT_EQ(ResolvePathIgnoringCase(dir.path(), "Config/Profile0.json"), dir / "CONFIG" / "profile0.json");
  // The folder still resolves to CONFIG when the file is new, so a write lands beside
  // profile0.json and not in a second folder Config.
  EXPECT_EQ(ResolvePathIgnoringCase(dir.path(), "Config/Profile1.json"), dir / "CONFIG" / "Profile1.json");
  EXPECT_EQ(ResolvePathIgnoringCase(dir.path(), "New/Profile1.json"), dir / "New" / "Profile1.json");
}

TEST(FolderFilesTest, KeepsACopyOnceAndAnotherForOtherBytes) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.json", "broken");
  auto kept = KeepFileAside(dir / "a.json");
  ASSERT_TRUE(kept.copy) << kept.error;
  EXPECT_EQ(*kept.copy, dir / "a.json.damaged");
  EXPECT_EQ(test::ReadFileBytes(dir / "a.json"), "broken");  // the file itself stays
  // The bytes equal those already in a.json.damaged, so that copy is named again; the listing at
  // the end would show a needless extra one.
  EXPECT_EQ(*KeepFileAside(dir / "a.json").copy, dir / "a.json.damaged");

  test::WriteFileBytes(dir / "a.json", "broken again");
  kept = KeepFileAside(dir / "a.json");
  ASSERT_TRUE(kept.copy);
  EXPECT_EQ(*kept.copy, dir / "a.json.damaged-2");
  EXPECT_EQ(test::ReadFileBytes(*kept.copy), "broken again");
  EXPECT_EQ(test::ListFolder(dir.path()), "a.json a.json.damaged a.json.damaged-2");
}

TEST(FolderFilesTest, AnUnreadableFileIsMovedAside) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "a.json");  // cannot be read as a file
  const auto kept = KeepFileAside(dir / "a.json");
  ASSERT_TRUE(kept.copy) << kept.error;
  EXPECT_EQ(test::ListFolder(dir.path()), "a.json.damaged");
}

}  // namespace
}  // namespace zorv
