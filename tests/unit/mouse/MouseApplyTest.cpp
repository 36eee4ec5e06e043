// The mouse apply end to end against the simulated mouse: a whole profile, a profile the
// device holds, a profile switch with its read-back, every partial kind, and the files
// written. The UI thread is the test's own; the worker runs on its thread.
#include <gtest/gtest.h>

#include <functional>

#include "MouseApplyHarness.h"
#include "platform/AtomicFile.h"

namespace zorv {
namespace {

using test::FrameShape;

constexpr int kRepeat = 2;  // the sample's WriteTimes

std::vector<FrameShape> Times(int r, std::vector<FrameShape> frames) {
  std::vector<FrameShape> out;
  for (int i = 0; i < r; ++i) out.insert(out.end(), frames.begin(), frames.end());
  return out;
}
std::vector<FrameShape> Join(std::initializer_list<std::vector<FrameShape>> parts) {
  std::vector<FrameShape> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const std::vector<FrameShape> kProfileRead = {{0x82, 2, 0, 1}};
const std::vector<FrameShape> kReads = {{0x82, 2, 0, 1}, {0x82, 1, 0, 8}};
std::vector<FrameShape> Stamp(int profile, int r = kRepeat) {
  return Times(r, {{2, 1, static_cast<uint16_t>(profile * 2), 2}});
}
// The whole sample profile (eight keys, no macros) with the lighting of a device mode 1..8.
std::vector<FrameShape> WholeProfile(int deviceMode, int r = kRepeat) {
  std::vector<FrameShape> out = Join({Times(r, {{2, 2, 0, 1}}), Times(r, {{3, 0, 0, 1}})});
  for (const uint16_t d : {0, 1, 4, 3, 2, 5, 6, 7}) {
    const auto keys = Times(r, {{4, 0, static_cast<uint16_t>(d * 4), 4}});
    out.insert(out.end(), keys.begin(), keys.end());
  }
  return Join({out, Times(r, {{6, 0, 0, 20}}), Times(r, {{7, 0, 0, 24}}),
               Times(r, {{9, 0, 0, 25}, {9, 0, static_cast<uint16_t>(deviceMode * 25), 25}}),
               Times(r, {{2, 3, 0, 2}}), Times(r, {{2, 4, 0, 2}}), Times(r, {{2, 5, 0, 1}}),
               Times(r, {{2, 6, 0, 1}})});
}

class MouseApplyTest : public test::MouseApplyFixture {
 protected:
  MouseApplyTest() {
    TakeFrames();  // the load's status read
    page_.Clear();
  }
  // The device holds profile 0.
  void HoldProfile0() {
    ASSERT_EQ(RunFull().status, MouseApplyResult::Status::Written);
    TakeFrames();
    page_.Clear();
  }
  std::array<uint8_t, 4> DeviceKey(int profile, int d) {
    const FirmwareState state = mouse_->State();
    const auto& keys = state.slots[static_cast<size_t>(profile)].keys;
    const size_t at = static_cast<size_t>(d) * 4;
    return {keys[at], keys[at + 1], keys[at + 2], keys[at + 3]};
  }
};

TEST_F(MouseApplyTest, TheFirstFullApplyWritesTheWholeProfileAndStampsIt) {
  ASSERT_TRUE(loadReport_.has_value());
  EXPECT_TRUE(loadReport_->newStamps);
  const uint16_t loaded = Model().stamps[0];

  const MouseApplyResult result = RunFull();
  EXPECT_EQ(result.status, MouseApplyResult::Status::Written);
  EXPECT_TRUE(result.full);
  EXPECT_TRUE(result.wholeProfile);
  EXPECT_TRUE(result.deviceStamped);
  EXPECT_EQ(test::Shapes(TakeFrames()), Join({kReads, WholeProfile(2), Stamp(0)}));

  // The device holds the sample's profile 0.
  const FirmwareState state = mouse_->State();
  EXPECT_EQ(state.activeSlot, 0);
  EXPECT_EQ(DeviceKey(0, 0), (std::array<uint8_t, 4>{1, 1, 0, 0}));  // left
  EXPECT_EQ(DeviceKey(0, 4), (std::array<uint8_t, 4>{1, 4, 0, 0}));  // middle, page key 2 at device key 5
  EXPECT_EQ(DeviceKey(0, 6), (std::array<uint8_t, 4>{9, 3, 0, 0}));  // profile cycle
  EXPECT_EQ(state.slots[0].pollingRate, 1);
  EXPECT_EQ(state.slots[0].dpiTable[0], 0x3F);  // the page's six stages
  EXPECT_EQ(state.slots[0].dpiTable[1], 2);     // current stage 1
  EXPECT_EQ(state.slots[0].dpiTable[2] | (state.slots[0].dpiTable[3] << 8), 400);
  EXPECT_EQ(state.slots[0].LightingRecord(0)[0], 2);  // header: device mode 2
  EXPECT_EQ(state.sleepSeconds, 600);
  EXPECT_EQ(state.powerDownSeconds, 1800);  // [Set] PDTime
  // A new stamp, the same on the device, in the model and in [RANDOM].
  EXPECT_NE(Model().stamps[0], loaded);
  EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
  EXPECT_EQ(IniStamp(0), Model().stamps[0]);
  EXPECT_EQ(controller_.DeviceSlot(), 0);
  // The configuration and the chip's stage gears are saved.
  EXPECT_EQ(PrivateProfile::GetString(FeatureFile(), "ChipReset6", "profile1"), "2,5,7,9,11,12,13,15");
  EXPECT_TRUE(page_.Saw("ShowApplyProgress 1 1"));
  EXPECT_TRUE(page_.Saw("ShowApplyProgress 0 0"));
  EXPECT_EQ(page_.Events().back(), "SetStatusTimer 1");
  EXPECT_TRUE(controller_.TimerArmed());
}

TEST_F(MouseApplyTest, AProfileTheDeviceHoldsCostsTheTwoReadsAndIsStillSaved) {
  HoldProfile0();
  std::filesystem::remove(ConfigFile());
  const uint16_t stamp = Model().stamps[0];
  const MouseApplyResult result = RunFull();
  EXPECT_EQ(result.status, MouseApplyResult::Status::UpToDate);
  EXPECT_EQ(test::Shapes(TakeFrames()), kReads);
  EXPECT_EQ(Model().stamps[0], stamp);
  EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
  EXPECT_TRUE(page_.Saw("SetStatusTimer 1"));
}

TEST_F(MouseApplyTest, AProfileSwitchOfProfilesTheDeviceHoldsReadsTheirStateBack) {
  HoldProfile0();
  controller_.RequestApply(ApplyRequest::SlotSwitch(1));
  WaitIdle();
  EXPECT_EQ(Last().status, MouseApplyResult::Status::Written);  // the device never held profile 1
  EXPECT_EQ(mouse_->State().activeSlot, 1);
  TakeFrames();

  // On the device, the user pressed the report-rate key in profile 0 and the DPI key.
  mouse_->EditState([](FirmwareState& s) {
    s.slots[0].pollingRate = 2;
    s.slots[0].dpiTable[1] = 5;
  });
  page_.Clear();
  controller_.RequestApply(ApplyRequest::SlotSwitch(0));
  WaitIdle();
  const MouseApplyResult result = Last();
  EXPECT_EQ(result.status, MouseApplyResult::Status::UpToDate);
  EXPECT_TRUE(result.switched);
  EXPECT_EQ(test::Shapes(TakeFrames()),
            Join({kReads,
                  Times(kRepeat, {{2, 2, 0, 1}}),
                  {{0x89, 0, 0, 25}, {0x89, 0, 50, 25}, {0x86, 0, 0, 20}, {0x83, 0, 0, 1}}}));
  EXPECT_EQ(mouse_->State().activeSlot, 0);
  EXPECT_EQ(Model().adv[0].rateIndex, 2);
  EXPECT_EQ(Model().adv[0].currentStage, 4);
  EXPECT_EQ(Model().lighting[0][0].curselmode, 1);
  EXPECT_TRUE(page_.Saw("SelectReportRateOption 2"));
  EXPECT_TRUE(page_.Saw("SelectDpiStageOption 4"));
  EXPECT_TRUE(page_.Saw("SelectLedModeListItem 1"));
  EXPECT_FALSE(controller_.ProfileSwitchPending());
}

TEST_F(MouseApplyTest, ADeviceOnAnotherProfileIsSwitchedBackToThePagesProfile) {
  HoldProfile0();
  mouse_->EditState([](FirmwareState& s) { s.activeSlot = 2; });  // its profile key, say
  const MouseApplyResult result = RunFull();
  EXPECT_TRUE(result.switched);
  EXPECT_EQ(mouse_->State().activeSlot, 0);
}

// Every partial kind on a device that holds the profile: the profile read, the one setting
// `repeat` times, the new stamp.
TEST_F(MouseApplyTest, EveryPartialKindSendsItsOneSetting) {
  struct Case {
    const char* name;
    std::function<void()> request;
    std::vector<FrameShape> frames;
    std::function<void(const FirmwareState&)> check;
  };
  const Case cases[] = {
      {"report rate",
       [&] {
         Model().adv[0].rateIndex = 1;
         controller_.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, 0));
       },
       {{3, 0, 0, 1}},
       [](const FirmwareState& s) { EXPECT_EQ(s.slots[0].pollingRate, 4); }},
      {"DPI table",
       [&] {
         Model().adv[0].stages[3].gear = 16;
         controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, 0));
       },
       {{6, 0, 0, 20}},
       [](const FirmwareState& s) {
         EXPECT_EQ(s.slots[0].dpiTable[8] | (s.slots[0].dpiTable[9] << 8), 26000);
         EXPECT_EQ((s.slots[0].dpiTable[18] >> 6) & 3, 3);
       }},
      {"DPI colours",
       [&] {
         Model().adv[0].stages[1].colour = 0xFF102030;
         controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiColours, 0));
       },
       {{7, 0, 0, 24}},
       [](const FirmwareState& s) { EXPECT_EQ(s.slots[0].dpiColors[3], 0x20); }},
      {"lighting",
       [&] {
         Model().lighting[0][0].curselmode = 3;
         controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Lighting, 0));
       },
       {{9, 0, 0, 25}, {9, 0, 100, 25}},
       [](const FirmwareState& s) { EXPECT_EQ(s.slots[0].lighting[0], 4); }},
      {"a key",
       [&] {
         Model().keyMaps[0].at("btn_MouseKey_Click4").code = 32;
         controller_.SetEditedKey(4);
         controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 0));
       },
       {{4, 0, 8, 4}},
       [](const FirmwareState& s) { EXPECT_EQ(s.slots[0].keys[8], 4); }},
      {"sleep time",
       [&] { controller_.RequestSleepTime(3); },
       {{2, 3, 0, 2}},
       [](const FirmwareState& s) { EXPECT_EQ(s.sleepSeconds, 180); }},
      {"power-down time",
       [&] { controller_.RequestPowerDownTime(5); },
       {{2, 4, 0, 2}},
       [](const FirmwareState& s) { EXPECT_EQ(s.powerDownSeconds, 300); }},
      {"straight line and ripple",
       [&] { controller_.RequestLineRipple(1, 1); },
       {{2, 5, 0, 1}},
       [](const FirmwareState& s) { EXPECT_EQ(s.lineFlags, 3); }},
      {"lift-off",
       [&] { controller_.RequestLiftOff(1); },
       {{2, 6, 0, 1}},
       [](const FirmwareState& s) { EXPECT_EQ(s.liftOffCode, 2); }},
      {"power save",
       [&] { controller_.RequestPowerSave(1); },
       {{9, 0, 0, 25}, {9, 0, 100, 25}},
       [](const FirmwareState& s) { EXPECT_EQ(s.slots[0].lighting[0], 0x44); }},
  };
  HoldProfile0();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.request();
    WaitIdle();
    const MouseApplyResult result = Last();
    EXPECT_EQ(result.status, MouseApplyResult::Status::Written);
    EXPECT_FALSE(result.full);
    // The profile the device is on is known: the setting goes out without a read before it.
    EXPECT_EQ(test::Shapes(TakeFrames()), Join({Times(kRepeat, c.frames), Stamp(0)}));
    c.check(mouse_->State());
    EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
    EXPECT_EQ(IniStamp(0), Model().stamps[0]);
  }
  // The partial applies saved the configuration and the power settings.
  MouseConfigModel saved;
  saved.LoadMouseConfigJson(DataFolder());
  EXPECT_EQ(saved.keyMaps[0].at("btn_MouseKey_Click4").code, 32);
  EXPECT_EQ(saved.adv[0].stages[3].gear, 16);
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "SleepTime"), 3);
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "LODHeight"), 1);
  // The power-save choice travels silently.
  const auto events = page_.Events();
  const auto lastStart = std::find(events.rbegin(), events.rend(), "SetStatusTimer 0");
  ASSERT_NE(lastStart, events.rend());
  EXPECT_EQ(std::count(events.rbegin(), lastStart, "ShowApplyProgress 0 1"), 0);
  EXPECT_EQ(std::count(events.rbegin(), lastStart, "ShowApplyProgress 0 0"), 0);
}

TEST_F(MouseApplyTest, APartialApplyWritesTheWholeProfileWhenTheDeviceDoesNotHoldIt) {
  // Nothing known of the device yet.
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, 0));
  WaitIdle();
  EXPECT_TRUE(Last().wholeProfile);
  EXPECT_EQ(test::Shapes(TakeFrames()), Join({kProfileRead, kReads, WholeProfile(2), Stamp(0)}));

  // The device went to another profile by itself, and its profile key said so.
  mouse_->EditState([](FirmwareState& s) { s.activeSlot = 1; });
  controller_.DeviceSwitchedProfile(1, true);
  WaitIdle();
  const uint8_t rateOfProfile1 = mouse_->State().slots[1].pollingRate;
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, 0));
  WaitIdle();
  EXPECT_TRUE(Last().wholeProfile);
  EXPECT_EQ(mouse_->State().slots[1].pollingRate, rateOfProfile1);  // profile 1 was not written over
  EXPECT_EQ(mouse_->State().activeSlot, 0);
}

TEST_F(MouseApplyTest, TheSaveAtARunsEndLeavesPowerSettingsTheFileGotMeanwhile) {
  HoldProfile0();
  // The keyboard's sleep window and the settings window write res/Set.ini themselves; one
  // of them does while the mouse applies.
  clock_.GateAfter(1);
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, 0));
  ASSERT_TRUE(clock_.WaitParked());
  PrivateProfile::WriteString(SettingsFile(), "Set", "SleepTime", "42");
  PrivateProfile::WriteString(SettingsFile(), "Set", "LODHeight", "1");
  clock_.Release();
  WaitIdle();
  EXPECT_EQ(Last().status, MouseApplyResult::Status::Written);
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "SleepTime"), 42);
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "LODHeight"), 1);
  // A setting the model holds apart from the file is written by the save.
  Model().ripple = Model().ripple == 0 ? 1 : 0;
  EXPECT_TRUE(controller_.SaveMouseSettings().empty());
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "RippleCtrlEn"), Model().ripple);
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "SleepTime"), 42);
}

TEST_F(MouseApplyTest, FireKeysAreSentAgainWithANewFireInterval) {
  HoldProfile0();
  // No fire key in the profile: nothing is sent and nothing stamped.
  const uint16_t stamp = Model().stamps[0];
  Model().adv[0].fireValue = 30;
  RunRequest(ApplySetting::FireKeys);
  EXPECT_TRUE(TakeFrames().empty());
  EXPECT_EQ(Last().status, MouseApplyResult::Status::UpToDate);
  EXPECT_EQ(Model().stamps[0], stamp);
  // The next partial apply goes out as usual.
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, 0));
  WaitIdle();
  EXPECT_EQ(test::Shapes(TakeFrames()), Join({Times(kRepeat, {{6, 0, 0, 20}}), Stamp(0)}));

  Model().keyMaps[0].at("btn_MouseKey_Click3").code = mouse_fn::kFireKey;  // device key 3
  Model().keyMaps[0].at("btn_MouseKey_Click7").code = mouse_fn::kFireKey;  // device key 7
  controller_.SetEditedKey(0);
  RunRequest(ApplySetting::FireKeys);
  EXPECT_EQ(test::Shapes(TakeFrames()),
            Join({Times(kRepeat, {{4, 0, 12, 4}}), Times(kRepeat, {{4, 0, 28, 4}}), Stamp(0)}));
  EXPECT_EQ(DeviceKey(0, 3), (std::array<uint8_t, 4>{0x0A, 1, 3, 0}));
}

TEST_F(MouseApplyTest, TheFirstCatalogueEntrySendsEverySettingOnce) {
  currentDeviceSlot_ = 1;
  RunFull();
  EXPECT_EQ(test::Shapes(TakeFrames()), Join({kReads, WholeProfile(2, 1), Stamp(0, 1)}));
}

TEST_F(MouseApplyTest, AKeyBoundToAMacroUploadsItWithItsKey) {
  const MacroGroup& group = store_.Groups().front();
  MouseKeyEntry& key = Model().keyMaps[0].at("btn_MouseKey_Click2");  // device key 4
  key.code = mouse_fn::kUserMacro;
  key.grpGuid = group.GrpGuid;
  key.macGuid = group.MacroInfo.front().MacroGuid;
  controller_.SetForced();
  RunFull();
  const FirmwareState state = mouse_->State();
  EXPECT_EQ(DeviceKey(0, 4)[0], 0x0A);
  EXPECT_EQ(DeviceKey(0, 4)[2], 4);
  EXPECT_EQ(state.slots[0].macros.count(4), 1u);
  EXPECT_TRUE(Last().macrosNotSent.empty());
}

}  // namespace
}  // namespace zorv
