// The keyboard controller's loading operations and texts on the sample keyboard.
#include <gtest/gtest.h>

#include "ApplyHarness.h"
#include "platform/SettingsFile.h"

namespace zorv {
namespace {

// Adds access to the stored configuration files to the apply fixture, which has already loaded the
// sample keyboard when a test body starts. Files are read as bytes, so two of them can be compared
// exactly.
class KeyboardControllerTest : public test::ApplyFixture {
 protected:
  std::string ConfigFile(const std::string& name) {
    return test::ReadFileBytes(DataFolder() / "Config" / name);
  }
};

TEST_F(KeyboardControllerTest, TheLoadReadsTheStatusAndMakesStampsForAFolderWithout) {
  ASSERT_TRUE(loadReport_);
  // The folder has no stamps, so the load makes new ones; the loop below checks that each is
  // non-zero and that the model and the settings file agree.
  EXPECT_TRUE(loadReport_->newStamps);
  EXPECT_EQ(linkState_, 1);  // the status read's link value
  EXPECT_EQ(controller_.RepeatCount(), 2);
  EXPECT_EQ(Model().sleepTime, 10);  // res/Set.ini [Set] SleepTime
  for (int s = 0; s < 4; ++s) {
    EXPECT_NE(Model().configStamps[static_cast<size_t>(s)], 0);
    EXPECT_EQ(IniStamp(s), Model().configStamps[static_cast<size_t>(s)]);
  }
  EXPECT_TRUE(page_.Saw("ShowSlotProfileNames 0 Office|Gaming"));
}

TEST_F(KeyboardControllerTest, ADeviceResetBringsBackTheFactoryConfiguration) {
  SettingsFile settings = SettingsFile::InProgramFolder(program_.path());
  // The reset takes its values from the Reset section and stores them in Set, so 25 must appear
  // both there and in the model.
  settings.WriteText("Reset", "SleepTime", "25");
  Model().slotMaps[0].at("btn_KBKey_A").keyCode = 99;
  page_.Clear();
  controller_.ResetKeyboardConfig();

  EXPECT_EQ(ConfigFile("KBConfig.json"), ConfigFile("ResetKBConfig.json"));
  EXPECT_NE(Model().slotMaps[0].at("btn_KBKey_A").keyCode, 99);
  for (int s = 0; s < 4; ++s) {
    // After a reset 255 stands in the model and in the settings file alike, in place of stamps
    // made at load.
    EXPECT_EQ(Model().configStamps[static_cast<size_t>(s)], 255);
    EXPECT_EQ(IniStamp(s), 255);
  }
  EXPECT_EQ(settings.ReadText("Set", "SleepTime"), "25");
  EXPECT_EQ(Model().sleepTime, 25);
  const auto events = page_.Events();
  const auto usage = std::find(events.begin(), events.end(), "UpdateMacroUsage");
  ASSERT_NE(usage, events.end());
  // The search starts at the usage update, so MacroChanged passes only if it comes after it.
  EXPECT_NE(std::find(usage, events.end(), "MacroChanged"), events.end());
}

TEST_F(KeyboardControllerTest, TheSlotOptionsShowTheProfilesOfTheSlots) {
  EXPECT_EQ(controller_.SlotProfileNames()[0], "Office");
  EXPECT_EQ(controller_.SlotProfileNames()[1], "Gaming");
  // Slot 1's profile cannot serve slot 0 too.
  EXPECT_EQ(controller_.Profiles().ChooseProfileForSlot(1).status, ProfileOpStatus::InOtherSlot);
  ASSERT_TRUE(controller_.Profiles().AddProfile().ok());
  // The added profile has index 2 and is used by no slot, so the current slot 0 may take it.
  ASSERT_TRUE(controller_.Profiles().ChooseProfileForSlot(2).ok());
  page_.Clear();
  controller_.ShowSlotProfileNames();
  EXPECT_TRUE(page_.Saw("ShowSlotProfileNames 0 Profile2|Gaming"));
}

TEST_F(KeyboardControllerTest, AReloadTakesTheStoredConfigurationAgain) {
  // Changed in memory and not saved, so the reload has to lose it.
  Model().slotMaps[1].at("btn_KBKey_B").keyCode = 99;
  controller_.ReloadKeyboardConfig();
  EXPECT_NE(Model().slotMaps[1].at("btn_KBKey_B").keyCode, 99);
  EXPECT_TRUE(page_.Saw("ResetKeyPageView"));
  EXPECT_FALSE(controller_.IsBusy());
}

TEST_F(KeyboardControllerTest, TheLoadOverTheWirelessLinkKeepsTheFeatureFileValues) {
  auto shared = std::make_shared<test::FakeWirelessComponentForApply>();
  link_.transport().SetWirelessComponent(shared);
  link_.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  // 7 and the -1 below are markers: a load that took a status answer at once would overwrite them.
  Model().writeTimes = 7;  // as the previous load left it
  linkState_ = -1;
  ASSERT_TRUE(controller_.LoadProfiles());
  WaitIdle();
  EXPECT_EQ(Model().writeTimes, 7);
  EXPECT_EQ(linkState_, -1);  // only the request went out
  ASSERT_EQ(shared->Texts().size(), 1u);
  // Twelve characters are the first four bytes; 81 is the command of the status read. The load
  // sends this request and does not wait for its answer.
  EXPECT_EQ(shared->Texts()[0].substr(0, 12), "06 00 01 81 ");
}

}  // namespace
}  // namespace zorv
