/*
 * Checks how a wireless link component is registered in an ini file and then loaded as a shared
 * library. The fixture builds a program folder with a copy of the test plug-in, writes the
 * registration itself and lets Load() read both. Reports from the plug-in pass through a callback
 * into events_, where they are compared as text. A refused load shows as a null component, a log
 * line or the absence of the mark file that the plug-in's constructor creates. Environment
 * variables steer the plug-in, so they are set before Load() and unset afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "LogCapture.h"
#include "TempDir.h"
#include "device/WirelessComponentPlugin.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(WirelessRegistrationTest, RegistersTheProgramFoldersComponentForTheNextStart) {
  test::TempDir dir;
  const fs::path registration = dir.path() / "config" / "zorv" / "WirelessLinkComponent.ini";
  const fs::path program = dir.path() / "program";
  fs::create_directories(program);
  EXPECT_EQ(RegisterWirelessComponent(registration, program), 0) << "nothing to register";
  EXPECT_FALSE(fs::exists(registration));

  ASSERT_TRUE(WriteFileAtomic(program / kWirelessLibraryName, "library"));
  EXPECT_EQ(RegisterWirelessComponent(registration, program), 1);
  EXPECT_EQ(PrivateProfile::GetString(registration, "WirelessLinkComponent", "Library"),
            (program / kWirelessLibraryName).string());
  // The earlier registration still counts: a folder without a library gives 1, not 0, once the ini
  // file names one.
  EXPECT_EQ(RegisterWirelessComponent(registration, dir.path() / "elsewhere"), 1) << "registered";
}

class WirelessPluginTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program_);
    fs::copy_file(ZORV_TEST_WIRELESS_PLUGIN, OwnLibrary());
    // Set explicitly, because a library that others may write is refused and the copy should not
    // depend on the mode of the build's file.
    fs::permissions(OwnLibrary(), fs::perms(0755));
  }
  fs::path OwnLibrary() const { return program_ / kWirelessLibraryName; }
  void Register(const std::string& library) {
    ASSERT_TRUE(WriteFileAtomic(registration_, "[WirelessLinkComponent]\nLibrary=" + library + "\n"));
  }
  std::shared_ptr<WirelessLinkComponent> Load() {
    return LoadWirelessComponent(
        registration_, program_, [this](uint64_t window, uint32_t message, int32_t code, const std::string& text) {
          events_.push_back(std::to_string(window) + " " + std::to_string(message) + " " +
                            std::to_string(code) + " " + text);
        });
  }

  // Declared first because program_ and registration_ are initialised from its path.
  test::TempDir dir_;
  fs::path program_ = dir_.path() / "program";
  fs::path registration_ = WirelessRegistrationFile(dir_.path());
  std::vector<std::string> events_;
};

TEST_F(WirelessPluginTest, TheRegisteredLibraryAnswersTheCallsAndReportsItsEvents) {
  Register(OwnLibrary().string());
  const auto component = Load();
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(component->Connect("Zorv KeyboardA", 42, 0x811));
  EXPECT_FALSE(component->Connect("FAIL", 42, 0x811));
  EXPECT_EQ(component->Reset(), int16_t{7});
  // The plug-in answers with the length of the text: three groups of two digits and a space make
  // 9.
  EXPECT_EQ(component->SendReport("06 00 01 "), int16_t{9});
  EXPECT_EQ(component->SendReport("FAIL"), std::nullopt);
  // One event only, since a name starting with FAIL returns before the report. 0x811 appears in
  // decimal as 2065, and 1 is the code the plug-in passes when it connects.
  EXPECT_THAT(events_, ElementsAre("42 2065 1 Zorv KeyboardA"));
}

TEST_F(WirelessPluginTest, AbsentWhenNotRegisteredNotLoadableOrNotStarting) {
  test::LogCapture log;
  EXPECT_EQ(Load(), nullptr) << "no registration";
  Register("libzorv_wireless.so");
  EXPECT_EQ(Load(), nullptr) << "not a full path";
  Register((dir_.path() / "missing.so").string());
  EXPECT_EQ(Load(), nullptr);
  ASSERT_TRUE(WriteFileAtomic(dir_.path() / "plain.so", "not a library"));
  Register((dir_.path() / "plain.so").string());
  EXPECT_EQ(Load(), nullptr);
  Register(OwnLibrary().string());
  // The registration is valid by now, so this null comes from the plug-in's Create.
  setenv("ZORV_TEST_PLUGIN_NO_START", "1", 1);
  EXPECT_EQ(Load(), nullptr);
  unsetenv("ZORV_TEST_PLUGIN_NO_START");
  EXPECT_THAT(log.text(), HasSubstr("did not start"));
}

// Only the program's own component runs, and only while nobody but its owner may change it: a
// registration naming a library elsewhere (another tree's, another user's), or an own library
// or folder that others may write, loads nothing (the library's constructor leaves no mark).
TEST_F(WirelessPluginTest, OnlyTheProgramsOwnUnchangeableComponentIsEverLoaded) {
  test::LogCapture log;
  const fs::path mark = dir_.path() / "loaded";
  setenv("ZORV_TEST_PLUGIN_MARK", mark.c_str(), 1);
  fs::create_directories(dir_.path() / "elsewhere");
  const fs::path other = dir_.path() / "elsewhere" / kWirelessLibraryName;
  fs::copy_file(OwnLibrary(), other);
  Register(other.string());
  EXPECT_EQ(Load(), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("not the program's own component"));
  Register(ZORV_TEST_WIRELESS_PLUGIN);
  EXPECT_EQ(Load(), nullptr);
  Register(OwnLibrary().string());
  fs::permissions(OwnLibrary(), fs::perms(0777));
  EXPECT_EQ(Load(), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("may be changed by other users"));
  // The file's mode goes back before the folder's changes, so each refusal has a single cause.
  fs::permissions(OwnLibrary(), fs::perms(0755));
  fs::permissions(program_, fs::perms(0777));
  EXPECT_EQ(Load(), nullptr);
  fs::permissions(program_, fs::perms(0755));
  EXPECT_FALSE(fs::exists(mark)) << "a refused library ran its code";
  // With both modes restored the same registration loads, which proves that the mark does appear
  // when the library runs.
  EXPECT_NE(Load(), nullptr);
  EXPECT_TRUE(fs::exists(mark));
  unsetenv("ZORV_TEST_PLUGIN_MARK");
}

}  // namespace
}  // namespace zorv
