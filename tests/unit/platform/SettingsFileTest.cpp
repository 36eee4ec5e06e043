/*
 * Exercises SettingsFile, which reads, completes and writes an ini file through the SettingKey
 * entries of setting::kAll. Test files are built in a TempDir, while the res/Set.ini of the source
 * tree is just read, as the reference the built-in defaults must match. Reads fall back to an
 * empty text or 0; CompleteWithDefaults puts missing values into the file and reports whether it
 * could write and which keys it added.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/SettingsFile.h"

namespace zorv {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(SettingsFile, EveryKeyDefaultsToEmptyOrZero) {
  TempDir dir;
  const SettingsFile missing(dir / "res" / "Set.ini");
  // The sections are there but hold no keys, so a lookup that fails at the key is tested beside
  // one that fails at the file.
  WriteFileBytes(dir / "empty.ini", "[Init]\n[Set]\n[Reset]\n[CloseConfig]\n");
  const SettingsFile empty(dir / "empty.ini");
  for (const SettingKey& key : setting::kAll) {
    SCOPED_TRACE(std::string(key.section) + "/" + std::string(key.key));
    for (const SettingsFile* file : {&missing, &empty}) {
      EXPECT_EQ(file->Text(key), "");
      EXPECT_EQ(file->Int(key), 0);
    }
  }
}

TEST(SettingsFile, ShippedFileHasEveryKey) {
  const SettingsFile shipped(std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "Set.ini");
  for (const SettingKey& key : setting::kAll) {
    // HasKey is asked because Text returns an empty string both for an absent key and for one
    // without a value.
    EXPECT_TRUE(PrivateProfile::HasKey(shipped.path(), key.section, key.key))
        << key.section << "/" << key.key;
  }
  EXPECT_FALSE(shipped.Text(setting::kMutexName).empty());
  EXPECT_EQ(shipped.Int(setting::kLanguage), 1);
  EXPECT_EQ(shipped.Int(setting::kCloseOption), 0);
  EXPECT_EQ(shipped.Int(setting::kRemind), 1);
  EXPECT_NE(shipped.Text(setting::kPreResPath1), shipped.Text(setting::kPreResPath2));
  EXPECT_EQ(shipped.Text(setting::kResPath), shipped.Text(setting::kPreResPath1));
}

TEST(SettingsFile, AMissingOrIncompleteFileIsCompletedWithTheShippedValues) {
  const SettingsFile shipped(std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "Set.ini");
  TempDir dir;
  // Completion does not make the folder, as the last case of this test shows, so it has to exist
  // first.
  std::filesystem::create_directories(dir / "res");
  SettingsFile missing(dir / "res" / "Set.ini");
  const SettingsFile::Completion all = missing.CompleteWithDefaults();
  EXPECT_TRUE(all.written);
  EXPECT_EQ(all.added.size(), setting::kAll.size());
  for (const SettingKey& key : setting::kAll) {
    SCOPED_TRACE(std::string(key.section) + "/" + std::string(key.key));
    // The defaults live in the code and in the shipped file; changing one without the other fails
    // here.
    EXPECT_EQ(SettingsFile::DefaultValue(key), shipped.Text(key));
    EXPECT_EQ(missing.Text(key), shipped.Text(key));
  }

  // Only what is missing or empty is written; the user's values stay.
  WriteFileBytes(dir / "partial.ini", "[Set]\nLanguage=12\nSoftName=\n[Init]\nResPath=res/SkinLight\n");
  SettingsFile partial(dir / "partial.ini");
  const SettingsFile::Completion some = partial.CompleteWithDefaults();
  EXPECT_TRUE(some.written);
  // Language and ResPath have values and are left out of the count; SoftName is present but empty,
  // so it is among the added keys.
  EXPECT_EQ(some.added.size(), setting::kAll.size() - 2);
  EXPECT_EQ(partial.Int(setting::kLanguage), 12);
  EXPECT_EQ(partial.Text(setting::kResPath), "res/SkinLight");
  EXPECT_EQ(partial.Text(setting::kSoftName), "Zorv");
  EXPECT_TRUE(partial.CompleteWithDefaults().added.empty());

  // A folder that cannot be written says so.
  SettingsFile nowhere(dir / "no-such-folder" / "Set.ini");
  EXPECT_FALSE(nowhere.CompleteWithDefaults().written);
}

TEST(SettingsFile, ReadsNumbersByTheRuntimeRuleAndCutsLongTexts) {
  TempDir dir;
  WriteFileBytes(dir / "Set.ini", "[Set]\nLanguage=7a\nSleepTime=a7\nDpiPopEn=\nPDTime= -3\nSoftName=" +
                                      std::string(400, 'n') + "\n[CloseConfig]\nCloseOption=1\n");
  const SettingsFile s(dir / "Set.ini");
  EXPECT_EQ(s.Int(setting::kLanguage), 7);
  EXPECT_EQ(s.Int(setting::kSleepTime), 0);
  EXPECT_EQ(s.Int(setting::kDpiPopEn), 0);
  EXPECT_EQ(s.Int(setting::kPDTime), -3);
  EXPECT_EQ(s.Text(setting::kSoftName), std::string(259, 'n'));
  EXPECT_EQ(s.Int(setting::kRemind), 0);  // a missing Remind never asks
}

TEST(SettingsFile, WritesGoToTheFileAtOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "res");
  SettingsFile s = SettingsFile::InProgramFolder(dir.path());
  ASSERT_TRUE(s.Write(setting::kLanguage, 12));
  ASSERT_TRUE(s.Write(setting::kResPath, "res/SkinLight"));
  // A second object reads the path while the first is still alive, so the values must already be
  // in the file.
  const SettingsFile again(dir / "res" / "Set.ini");
  EXPECT_EQ(again.Int(setting::kLanguage), 12);
  EXPECT_EQ(again.Text(setting::kResPath), "res/SkinLight");
}

TEST(SettingsFile, LinkEntriesAreTheSetKeysNamingLinks) {
  TempDir dir;
  WriteFileBytes(dir / "Set.ini", "[Set]\nlink_help=a\nLanguage=1\nbtn_link_b=b\n[Init]\nlink_x=c\n");
  // Language lacks the link part and link_x sits in [Init], so two of the four entries remain, in
  // file order.
  const auto links = SettingsFile(dir / "Set.ini").LinkEntries();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].first, "link_help");
  EXPECT_EQ(links[1].second, "b");
}

}  // namespace
}  // namespace zorv
