// The mouse controller's load, save, macro bindings, menu commands and what the device
// reports, on the sample mouse.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MouseApplyHarness.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using nlohmann::json;

class MouseControllerTest : public test::MouseApplyFixture {
 protected:
  json ReadConfig() {
    std::string bytes;
    ReadWholeFile(ConfigFile(), bytes);
    return json::parse(bytes);
  }
  void WriteConfig(const json& document) { WriteFileAtomic(ConfigFile(), DumpConfigJson(document)); }
  const MacroGroup& Group() { return store_.Groups().front(); }
  const MacroEntry& Macro() { return Group().MacroInfo.front(); }
};

TEST_F(MouseControllerTest, TheLoadOfTheSampleMouse) {
  ASSERT_TRUE(loadReport_.has_value());
  EXPECT_TRUE(loadReport_->ok()) << (loadReport_->Messages().empty() ? "" : loadReport_->Messages().front());
  EXPECT_EQ(linkState_, 1);
  EXPECT_EQ(Model().chipId, kSampleMouseChipId);
  EXPECT_EQ(Model().GearCount(), 16);
  EXPECT_EQ(controller_.Writer()->RepeatCount(), 2);
  EXPECT_EQ(Model().powerDownTime, 30);
  EXPECT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click2").text, "Middle Click");
  // New stamps, in the model and in [RANDOM].
  EXPECT_TRUE(loadReport_->newStamps);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(Model().stamps[static_cast<size_t>(i)], 0);
    EXPECT_EQ(IniStamp(i), Model().stamps[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(controller_.LedEnable().size(), 14u);
  // The page was filled without asking for any apply.
  EXPECT_TRUE(page_.Saw("SelectProfileListItem 0"));
  EXPECT_TRUE(page_.Saw("RefreshDpiPage"));
  EXPECT_TRUE(page_.Saw("MouseLoaded"));
  EXPECT_TRUE(page_.Results().empty());
  EXPECT_FALSE(controller_.IsBusy());

  // What the report decoding sees of the current profile.
  EXPECT_EQ(controller_.KeyFunctionType(5), mouse_fn::kDpiCycle);
  EXPECT_FALSE(controller_.KeyFunctionType(13).has_value());
  EXPECT_TRUE(controller_.DpiStageEnabled(5));
  EXPECT_FALSE(controller_.DpiStageEnabled(6));
  EXPECT_FALSE(controller_.DpiStageEnabled(8));
  controller_.SelectMouseProfileUi(1);
  EXPECT_EQ(controller_.KeyFunctionType(3), 32);
}

TEST_F(MouseControllerTest, AKeyWhoseMacroIsGoneTakesItsDefaultAndIsSavedSo) {
  json config = ReadConfig();
  config["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 120;
  config["mouseconfig"]["mousekeyMacro"]["btn_MouseKey_Click1"][0] = {{"grpGuid", "GONE"},
                                                                      {"macGuid", "GONE"}};
  config["mouseconfig"]["mousekey"]["btn_MouseKey_Click2"][1] = 120;
  config["mouseconfig"]["mousekeyMacro"]["btn_MouseKey_Click2"][1] = {{"grpGuid", Group().GrpGuid},
                                                                      {"macGuid", Macro().MacroGuid}};
  WriteConfig(config);
  Load();
  const MouseKeyEntry& gone = Model().keyMaps[0].at("btn_MouseKey_Click1");
  EXPECT_EQ(gone.code, 3);
  EXPECT_EQ(gone.text, "Right Click");
  EXPECT_EQ(Model().keyMaps[1].at("btn_MouseKey_Click2").text, "M:Copy and paste");

  page_.Clear();
  EXPECT_TRUE(controller_.SaveMouseSettings().empty());
  EXPECT_EQ(ReadConfig()["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0], 3);
  // The macro's bindings name the mouse's profile and the key's default function.
  const std::vector<MacroBinding> expected = {{"MouseProfile2", "Middle Click"}};
  EXPECT_EQ(Macro().BindKeysInfo.at(u"Zorv MouseA"), expected);
  EXPECT_TRUE(page_.Saw("MacroChanged"));
  EXPECT_EQ(PrivateProfile::GetInt(SettingsFile(), "Set", "SleepTime"), 10);
}

TEST_F(MouseControllerTest, ADeviceProfileKeySwitchesThePageAndAppliesTheProfile) {
  controller_.DeviceSwitchedProfile(1, true);
  EXPECT_EQ(Model().currentProfile, 1);
  EXPECT_TRUE(page_.Saw("SelectProfileListItem 1"));
  WaitIdle();
  EXPECT_TRUE(page_.Results().back().full);
  EXPECT_EQ(mouse_->State().activeSlot, 1);
  EXPECT_EQ(DeviceStamp(1), Model().stamps[1]);

  controller_.DeviceSwitchedProfile(5, true);  // no such profile: the first
  EXPECT_EQ(Model().currentProfile, 0);
  WaitIdle();
}

TEST_F(MouseControllerTest, DeviceKeysChangeTheModelAndThePage) {
  controller_.SelectDpiStageFromDevice(3);
  EXPECT_EQ(Model().adv[0].currentStage, 3);
  EXPECT_TRUE(page_.Saw("SelectDpiStageOption 3"));
  controller_.SelectLedModeFromDevice(4);
  EXPECT_EQ(Model().lighting[0][0].curselmode, 3);
  EXPECT_EQ(controller_.CurrentLedMode(), 3);
  controller_.SelectLedModeFromDevice(77);
  EXPECT_EQ(Model().lighting[0][0].curselmode, 0);
  // Key 7 has the report-rate function; key 0 has not.
  EXPECT_TRUE(controller_.SelectReportRateFromDevice(7, 4));
  EXPECT_EQ(Model().adv[0].rateIndex, 1);
  EXPECT_FALSE(controller_.SelectReportRateFromDevice(0, 2));
  EXPECT_FALSE(controller_.SelectReportRateFromDevice(7, 3));
  EXPECT_EQ(Model().adv[0].rateIndex, 1);
  // None of it asked for an apply: the device changed itself.
  WaitIdle();
  EXPECT_TRUE(page_.Results().empty());
}

TEST_F(MouseControllerTest, AnotherSensorChipTakesItsOwnGearsAndRemembersThem) {
  PrivateProfile::WriteEntries(
      FeatureFile(), "Chip7",
      {{"DPI_GEAR_NUM", "3"}, {"1", "500,500,0"}, {"2", "1000,1000,1"}, {"3", "2000,2000,2"}});
  PrivateProfile::WriteString(FeatureFile(), "ChipReset7", "profile0", "3,2,1,1,1,1,1,1");
  ASSERT_TRUE(controller_.BeginStatusPoll());
  controller_.TakeSensorChip(7);
  controller_.RefreshDpiPage();
  controller_.EndStatusPoll();
  EXPECT_EQ(Model().GearCount(), 3);
  EXPECT_EQ(Model().adv[0].stages[0].gear, 3);
  EXPECT_EQ(Model().adv[1].stages[7].gear, 3);  // no line for profile 1: its gears clamped
  Model().adv[0].stages[1].gear = 1;
  EXPECT_TRUE(controller_.SaveMouseSettings().empty());
  EXPECT_EQ(PrivateProfile::GetString(FeatureFile(), "ChipReset7", "profile0"), "3,1,1,1,1,1,1,1");

  // Back to chip 6: its own remembered gears.
  controller_.TakeSensorChip(6);
  controller_.RefreshDpiPage();
  EXPECT_EQ(Model().GearCount(), 16);
  EXPECT_EQ(Model().adv[0].stages[7].gear, 15);
}

// The load's status read runs on the mouse's worker: the load returns while the mouse has
// not answered, holds the busy flag until the answer is taken, and then takes the gears of
// the chip the mouse reports; a full apply asked for meanwhile follows the load.
TEST_F(MouseControllerTest, TheLoadReadsTheChipOnTheWorkerAndAnApplyAskedMeanwhileFollows) {
  PrivateProfile::WriteEntries(
      FeatureFile(), "Chip7",
      {{"DPI_GEAR_NUM", "3"}, {"1", "500,500,0"}, {"2", "1000,1000,1"}, {"3", "2000,2000,2"}});
  PrivateProfile::WriteString(FeatureFile(), "ChipReset7", "profile0", "3,2,1,1,1,1,1,1");
  mouse_->EditState([](FirmwareState& s) { s.statusValue = 7; });
  TakeFrames();
  page_.Clear();

  size_t framesAtLoad = 0;
  bool applyBeforeLoad = true;
  clock_.GateAfter(1);
  controller_.RefreshMouseFromDevice([&](const MouseLoadReport&) {
    framesAtLoad = mouse_->Frames().size();
    applyBeforeLoad = controller_.ApplyRunning() || !page_.Results().empty();
  });
  ASSERT_TRUE(clock_.WaitParked());
  EXPECT_TRUE(controller_.LoadRunning());
  EXPECT_FALSE(page_.Saw("MouseLoaded"));
  EXPECT_EQ(Model().chipId, kSampleMouseChipId);
  controller_.StartMouseApply(true);
  EXPECT_FALSE(controller_.ApplyRunning()) << "the load holds the flag";
  clock_.Release();
  WaitIdle();

  EXPECT_EQ(Model().chipId, 7);
  EXPECT_EQ(Model().GearCount(), 3);
  EXPECT_EQ(Model().adv[0].stages[0].gear, 3);
  EXPECT_TRUE(page_.Saw("MouseLoaded"));
  EXPECT_FALSE(applyBeforeLoad) << "the apply came after the load";
  ASSERT_EQ(page_.Results().size(), 1u);
  EXPECT_TRUE(page_.Results().front().full);
  const std::vector<ReceivedFrame> frames = TakeFrames();
  ASSERT_GT(frames.size(), framesAtLoad);
  ASSERT_GT(framesAtLoad, 0u);
  for (size_t i = 0; i < framesAtLoad; ++i) EXPECT_EQ(frames[i].command(), 0x81) << "only the status read";
}

// A status read that fails never makes the mouse's stages those of an unknown chip.
TEST_F(MouseControllerTest, AFailedChipReadKeepsTheKnownChipAndItsStages) {
  const std::string configBefore = test::ReadFileBytes(ConfigFile());
  const auto stagesSent = [&] {
    const FirmwareState state = mouse_->State();
    return state.slots[0].dpiTable[2] | (state.slots[0].dpiTable[3] << 8);
  };
  const auto loadFailing = [&](MouseController& controller) {
    mouse_->SetReplyFault(ReplyFault::Fail);
    loadReport_.reset();
    Load(controller);
    mouse_->SetReplyFault(ReplyFault::None, 0);
    return loadReport_;
  };

  // A later load: the chip read before stays.
  loadFailing(controller_);
  EXPECT_EQ(Model().chipId, kSampleMouseChipId);
  EXPECT_EQ(Model().GearCount(), 16);
  EXPECT_EQ(Model().adv[0].stages[7].gear, 15);

  // The first load of a controller: the chip whose gears the feature file keeps.
  {
    MouseController fresh;
    SetUpController(fresh);
    loadFailing(fresh);
    EXPECT_EQ(fresh.Model().chipId, kSampleMouseChipId);
    EXPECT_EQ(fresh.Model().adv[0].stages[7].gear, 15);
    EXPECT_TRUE(fresh.SaveMouseSettings().empty());
    EXPECT_EQ(test::ReadFileBytes(ConfigFile()), configBefore);
    fresh.JoinWorkerForTesting();
  }

  // No chip known at all: the stages keep their gears and no DPI table is sent.
  for (const char* section : {"Chip6", "ChipReset6"}) PrivateProfile::DeleteSection(FeatureFile(), section);
  MouseController blind;
  SetUpController(blind);
  const std::optional<MouseLoadReport> report = loadFailing(blind);
  ASSERT_TRUE(report.has_value());
  EXPECT_FALSE(report->ok());
  EXPECT_EQ(blind.Model().chipId, -1);
  EXPECT_EQ(blind.Model().adv[0].stages[7].gear, 15);
  EXPECT_EQ(blind.Model().adv[0].stages[0].gear, 1);
  EXPECT_EQ(blind.Model().adv[1].stages[0].gear, 2);
  mouse_->EditState([](FirmwareState& s) { s.slots[0].dpiTable.fill(0xEE); });
  blind.SetForced();
  blind.StartMouseApply(true);
  ASSERT_TRUE(ui_.RunUntil([&] { return !blind.IsBusy() && ui_.Pending() == 0; }));
  blind.JoinWorkerForTesting();
  EXPECT_EQ(stagesSent(), 0xEEEE);
  EXPECT_EQ(test::ReadFileBytes(ConfigFile()), configBefore);
  EXPECT_TRUE(blind.SaveMouseSettings().empty());
  EXPECT_EQ(test::ReadFileBytes(ConfigFile()), configBefore);
  EXPECT_FALSE(PrivateProfile::HasSection(FeatureFile(), "ChipReset-1"));
}

TEST_F(MouseControllerTest, ImportReplacesTheConfigurationAndWritesItWhole) {
  const std::filesystem::path exchange = program_ / "saved.Mouse.Config";
  ASSERT_TRUE(controller_.ExportMouseConfig(exchange).ok());
  ASSERT_EQ(RunFull().status, MouseApplyResult::Status::Written);
  json document;
  {
    std::string bytes;
    ReadWholeFile(exchange, bytes);
    document = json::parse(bytes);
  }
  document["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 2;
  WriteFileAtomic(exchange, DumpConfigJson(document));
  const std::array<uint16_t, 4> stamps = Model().stamps;
  page_.Clear();
  mouse_->ClearFrames();

  // The status read is made on the mouse's worker: the page gets the result when it is taken.
  EXPECT_FALSE(controller_.ImportMouseConfig(exchange).has_value());
  EXPECT_TRUE(controller_.LoadRunning());
  WaitIdle();
  EXPECT_TRUE(page_.Saw("MouseConfigImported 0"));
  EXPECT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click1").code, 2);
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(Model().stamps[i], stamps[i]);
  EXPECT_TRUE(page_.Saw("ReopenKeyPopup"));
  EXPECT_TRUE(page_.Results().back().wholeProfile);
  EXPECT_EQ(mouse_->State().slots[0].keys[4 * 1 + 1], 4);  // middle button at device key 2

  // A file of another mouse changes nothing and starts nothing.
  document["MouseName"] = json::array({65});
  WriteFileAtomic(exchange, DumpConfigJson(document));
  page_.Clear();
  controller_.ImportMouseConfig(exchange);
  WaitIdle();
  EXPECT_TRUE(page_.Saw("MouseConfigImported " +
                        std::to_string(static_cast<int>(MouseExchangeResult::Status::OtherMouse))));
  EXPECT_TRUE(page_.Results().empty());
}

TEST_F(MouseControllerTest, ResetTakesTheFactoryConfigurationAndTheMousesOwnSettings) {
  json config = ReadConfig();
  config["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 5;
  WriteConfig(config);
  PrivateProfile::WriteString(FeatureFile(), "ChipReset6", "profile_reset0", "16,16,16,16,16,16,16,16");
  PrivateProfile::WriteString(SettingsFile(), "Reset", "SleepTime", "7");
  PrivateProfile::WriteString(SettingsFile(), "Reset", "PDTime", "45");
  PrivateProfile::WriteString(SettingsFile(), "Set", "PDTime", "30");
  PrivateProfile::WriteString(SettingsFile(), "Set", "SleepTime", "12");
  Load();
  ASSERT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click1").code, 5);
  page_.Clear();

  controller_.ResetMouseConfig();
  WaitIdle();
  EXPECT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click1").code, mouse_fn::kRightButton);
  EXPECT_EQ(ReadConfig()["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0], mouse_fn::kRightButton);
  EXPECT_EQ(Model().adv[0].stages[0].gear, 16);
  EXPECT_EQ(PrivateProfile::GetString(FeatureFile(), "ChipReset6", "profile0"), "16,16,16,16,16,16,16,16");
  // The sleep and power-down times are the keyboard's too: the mouse's reset keeps them.
  EXPECT_EQ(Model().sleepTime, 12);
  EXPECT_EQ(Model().powerDownTime, 30);
  EXPECT_EQ(PrivateProfile::GetString(SettingsFile(), "Set", "SleepTime"), "12");
  EXPECT_EQ(PrivateProfile::GetString(SettingsFile(), "Set", "PDTime"), "30");
  EXPECT_TRUE(page_.Saw("MacroChanged"));
  // A forced whole write, with the factory values.
  ASSERT_FALSE(page_.Results().empty());
  EXPECT_TRUE(page_.Results().back().wholeProfile);
  EXPECT_EQ(mouse_->State().sleepSeconds, 720);
  EXPECT_EQ(mouse_->State().powerDownSeconds, 1800);
  // The configuration the user had is kept beside it; a second reset never writes over it.
  const std::filesystem::path backup = DataFolder() / "Config" / "MouseConfig_back.json";
  EXPECT_EQ(json::parse(test::ReadFileBytes(backup))["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0], 5);
  config = ReadConfig();
  config["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 4;
  WriteConfig(config);
  controller_.ResetMouseConfig();
  WaitIdle();
  EXPECT_EQ(json::parse(test::ReadFileBytes(backup))["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0], 5);
  const std::filesystem::path second = DataFolder() / "Config" / "MouseConfig_back_2.json";
  EXPECT_EQ(json::parse(test::ReadFileBytes(second))["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0], 4);
}

}  // namespace
}  // namespace zorv
