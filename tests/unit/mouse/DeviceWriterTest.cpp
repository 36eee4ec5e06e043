// The mouse device writer: key actions, the device model, the frames of every setting as the
// simulated mouse received them, a whole profile and the read-back.
#include <gtest/gtest.h>

#include <type_traits>

#include "ApplyTestSupport.h"
#include "MacroActionsForTests.h"
#include "MouseFixture.h"
#include "device/MacroBytes.h"
#include "device/hid/SimulatedBackend.h"
#include "macro/MacroStore.h"
#include "mouse/MouseDeviceWriter.h"

namespace zorv {
namespace {

using test::FrameShape;

constexpr char kGroup[] = "GROUP-1";
constexpr char kMacro[] = "MACRO-1";
constexpr char kEmptyMacro[] = "MACRO-EMPTY";

TEST(MouseKeyActions, EveryFunctionCode) {
  const struct {
    int code;
    KeyAction action;
  } cases[] = {
      {0, {0, 0, 0, 0}},      {1, {1, 1, 0, 0}},     {2, {1, 4, 0, 0}},      {3, {1, 2, 0, 0}},
      {4, {1, 8, 0, 0}},      {5, {1, 0x10, 0, 0}},  {6, {8, 3, 0, 0}},      {11, {8, 1, 0, 0}},
      {12, {8, 2, 0, 0}},     {10, {6, 3, 0, 0}},    {20, {7, 1, 0, 0}},     {21, {7, 1, 0, 0}},
      {17, {7, 2, 0, 0}},     {53, {7, 3, 0, 0}},    {16, {7, 4, 0, 0}},     {50, {9, 1, 0, 0}},
      {51, {9, 2, 0, 0}},     {22, {9, 3, 0, 0}},    {23, {9, 4, 0, 0}},     {26, {9, 4, 3, 0}},
      {27, {3, 1, 0, 0}},     {28, {3, 2, 0, 0}},    {52, {3, 4, 0, 0}},     {29, {4, 0x23, 2, 0}},
      {30, {4, 0x83, 1, 0}},  {31, {4, 0x8A, 1, 0}}, {32, {4, 0xE9, 0, 0}},  {33, {4, 0xEA, 0, 0}},
      {34, {4, 0xB6, 0, 0}},  {35, {4, 0xB5, 0, 0}}, {36, {4, 0xE2, 0, 0}},  {37, {4, 0xCD, 0, 0}},
      {38, {4, 0x92, 1, 0}},  {39, {4, 0xB7, 0, 0}}, {100, {0x0A, 0, 9, 0}}, {102, {0x0A, 1, 9, 0}},
      {110, {0x0A, 0, 9, 0}}, {7, {0, 0, 0, 0}},     {13, {0, 0, 0, 0}},     {40, {0, 0, 0, 0}},
      {111, {0, 0, 0, 0}},    {-3, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(MouseKeyAction(c.code, 9), c.action) << c.code;
}

TEST(MouseKeyActions, RatesAndLiftOffCodes) {
  for (const auto& [index, code] : std::vector<std::pair<int, int>>{{0, 8}, {1, 4}, {2, 2}, {3, 1}, {7, 8}}) {
    EXPECT_EQ(ReportRateCode(index), code) << index;
  }
  for (const auto& [code, index] : std::vector<std::pair<int, int>>{{1, 3}, {2, 2}, {4, 1}, {8, 0}, {3, 0}}) {
    EXPECT_EQ(ReportRateIndex(code), index) << code;
  }
  const struct {
    int chip, index, code;
  } lift[] = {{6, 0, 0}, {6, 1, 2}, {6, 3, 3}, {7, 0, 2}, {7, 1, 3}, {7, 4, 4}, {9, 1, 0}, {0, 1, 0}};
  for (const auto& l : lift) EXPECT_EQ(LiftOffCode(l.chip, l.index), l.code) << l.chip << " " << l.index;
}

class MouseWriterTest : public testing::Test {
 protected:
  MouseWriterTest() {
    mouse_ = backend_.AddSampleMouse();
    for (const auto& c : mouse_->Collections()) {
      if (c.usagePage == kFeatureUsagePage)
        link_.transport().SetFeatureHandle(DeviceKind::Mouse, backend_.Open(c));
    }
    store_.EditGroups([](std::vector<MacroGroup>& groups) {
      MacroGroup g;
      g.GrpGuid = kGroup;
      MacroEntry m;
      m.MacroGuid = kMacro;
      m.macData = test::MakeActions({{0x04, 1, 20}, {0x04, 2, 30}, {0xF1, 1, 10}, {0xF1, 2, 10}}, 1);
      g.MacroInfo.push_back(m);
      MacroEntry empty;
      empty.MacroGuid = kEmptyMacro;
      g.MacroInfo.push_back(empty);
      groups.push_back(g);
    });
    writer_.SetMacroStore(&store_);
    writer_.SetRepeatCount(1);
    model_ = test::LoadedModel(folder_.path());
  }

  void Fill() { writer_.FillMouseDeviceModel(MouseApplySnapshot::Of(model_)); }
  std::vector<ReceivedFrame> Take() {
    auto frames = mouse_->Frames();
    mouse_->ClearFrames();
    return frames;
  }
  void Bind(int profile, int pageKey, const char* macro) {
    MouseKeyEntry& key = model_.keyMaps[static_cast<size_t>(profile)].at(MouseKeyName(pageKey));
    key.code = mouse_fn::kUserMacro;
    key.grpGuid = kGroup;
    key.macGuid = macro;
  }

  test::MouseFolder folder_;
  test::TempDir program_;
  CMacroStore store_{program_.path()};
  RecordingPauseClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> mouse_;
  DeviceLink link_{clock_};
  MouseDeviceWriter writer_{link_};
  MouseConfigModel model_;
};

TEST_F(MouseWriterTest, TheDeviceModelIsTheConfigurationInDeviceOrder) {
  model_.keyMaps[1].at("btn_MouseKey_Click2").code = 33;
  model_.keyMaps[0].at("btn_MouseKey_Click9").code = 5;  // beyond the key count: not sent
  model_.adv[2].stages[4].gear = 40;                     // no such gear
  model_.adv[2].stages[5].gear = 0;                      // the first gear not below it
  model_.lighting[0][0].curselmode = 9;                  // not on this model: the byte stays
  Fill();
  const MouseDeviceModel& m = writer_.Model();
  EXPECT_EQ(m.deviceKeyOfPageKey,
            (std::array<int, 16>{0, 1, 4, 3, 2, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(m.codeByDeviceKey[1][4], 33);  // page key 2 sits at device key 5
  EXPECT_EQ(m.codeByDeviceKey[0][2], 5);   // page key 4 (forward) at device key 3
  EXPECT_EQ(m.codeByDeviceKey[0][8], 0);
  EXPECT_EQ(m.dpiValue[2][0], 1600);  // profile 0, stage 2: gear 5
  EXPECT_EQ(m.dpiCode[6][0], 2);      // gear 13: 10000
  EXPECT_EQ(m.dpiValue[4][2], 0);
  EXPECT_EQ(m.dpiValue[5][2], 400);
  EXPECT_EQ(m.modeByte[0], 0);
  EXPECT_EQ(m.modeByte[2], 4);  // page mode 3
  EXPECT_EQ(m.brightnessValue[1], 2);
  EXPECT_EQ(m.reportRateCode[1], 2);
  EXPECT_EQ(m.currentStage[1], 2);
  EXPECT_EQ(m.lineByte, 0);
}

// Each setting as a frame on the wire and as the simulated mouse keeps it.
TEST_F(MouseWriterTest, EverySettingReachesTheMouse) {
  model_.sleepTime = 5;
  model_.powerDownTime = 30;
  model_.straightLine = 1;
  model_.ripple = 1;
  model_.liftOffIndex = 1;
  model_.stamps[2] = 0xBEEF;
  // Stages 0 and 2 enabled, current stage 2, stages 0 to 2 at gears with codes 1, 0, 3.
  MouseAdvProfile& stages = model_.adv[0];
  for (auto& s : stages.stages) s = DpiStage{0, 1, 0};
  stages.stages[0] = {1, 9, 0xFF123456};
  stages.stages[2] = {1, 14, 0};
  stages.currentStage = 2;
  stages.rateIndex = 0;
  model_.powerSave = 1;
  model_.lighting[0][0].curselmode = 2;  // device mode 3
  LedMode& record = model_.lighting[0][2];
  record.brightnessvalue = 5;
  record.frequencyvalue = 4;
  record.directionsel = 1;
  for (auto& c : record.colours) c = {0, 0xFF000000};
  record.colours[0] = {1, 0xFF123456};
  record.colours[3] = {1, 0xFF0000FF};
  Fill();

  const auto one = [&](auto setting) {
    if constexpr (std::is_same_v<decltype(setting), SettingsItem>) {
      EXPECT_TRUE(writer_.SendSettingsItem(setting, 0));
    } else {
      EXPECT_TRUE(writer_.SendSetting(setting, 0));
    }
    return Take();
  };
  writer_.SendSettingsItem(SettingsItem::Stamp, 2);
  auto frames = Take();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(test::Shapes(frames)[0], (FrameShape{2, 1, 4, 2}));
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{0xBE, 0xEF}));
  EXPECT_EQ(mouse_->State().stamps[2], 0xBEEF);

  frames = one(SettingsItem::Select);
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{0}));
  frames = one(SettingsItem::SleepTime);
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{44, 1}));  // 300 s
  frames = one(SettingsItem::PowerDownTime);
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{0x08, 0x07}));  // 1800 s
  frames = one(SettingsItem::Line);
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{3}));
  frames = one(SettingsItem::LiftOff);
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{2}));  // index 1 on chip 6
  EXPECT_TRUE(one(static_cast<SettingsItem>(7)).empty());  // no such write

  frames = one(ApplySetting::ReportRate);
  EXPECT_EQ(test::Shapes(frames), (std::vector<FrameShape>{{3, 0, 0, 1}}));
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{8}));

  frames = one(ApplySetting::DpiTable);
  ASSERT_EQ(frames.size(), 1u);
  const std::vector<uint8_t> dpi = frames[0].data();
  ASSERT_EQ(dpi.size(), 20u);
  EXPECT_EQ(dpi[0], 0x05);                    // stages 0 and 2
  EXPECT_EQ(dpi[1], 3);                       // current stage + 1
  EXPECT_EQ(dpi[2] | (dpi[3] << 8), 4000);    // gear 9
  EXPECT_EQ(dpi[6] | (dpi[7] << 8), 12000);   // gear 14
  EXPECT_EQ(dpi[18] | (dpi[19] << 8), 0x31);  // codes 1, 0, 3

  frames = one(ApplySetting::DpiColours);
  const std::vector<uint8_t> colours = frames[0].data();
  EXPECT_EQ(std::vector<uint8_t>(colours.begin(), colours.begin() + 3),
            (std::vector<uint8_t>{0x34, 0x12, 0x56}));

  frames = one(ApplySetting::Lighting);
  ASSERT_EQ(test::Shapes(frames), (std::vector<FrameShape>{{9, 0, 0, 25}, {9, 0, 75, 25}}));
  EXPECT_EQ(frames[0].data()[0], 0x43);  // device mode 3 with the power-save bit
  EXPECT_EQ(frames[0].data()[1], 0xFF);  // the device mode mask
  const std::vector<uint8_t> lit = frames[1].data();
  EXPECT_EQ(std::vector<uint8_t>(lit.begin(), lit.begin() + 7),
            (std::vector<uint8_t>{4, 1, 1, 0x09, 0x34, 0x12, 0x56}));
  EXPECT_EQ(mouse_->State().slots[0].LightingRecord(3)[0], 4);

  EXPECT_TRUE(one(ApplySetting::ScrollKey).empty());
  EXPECT_TRUE(one(ApplySetting::Power).empty());
}

TEST_F(MouseWriterTest, AKeyBoundToAMacroPlaysItFromItsDeviceKey) {
  Bind(0, 2, kMacro);  // K3_MAP = 5: device key 4
  Fill();
  ASSERT_TRUE(writer_.SetEditedPageKey(2));
  EXPECT_EQ(writer_.EditedDeviceKey(), 4);
  EXPECT_TRUE(writer_.SendSetting(ApplySetting::Key, 0));
  const auto frames = Take();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(test::Shapes(frames)[0], (FrameShape{4, 0, 16, 4}));
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{0x0A, 1, 4, 0}));
  EXPECT_EQ(frames[1].command(), 8);
  EXPECT_EQ(frames[1].subCommand(), 4);  // uploaded as the memory the key action names
  const FirmwareState state = mouse_->State();
  ASSERT_EQ(state.slots[0].macros.count(4), 1u);
  const MacroActions uploaded = DecodeMacroBytes(state.slots[0].macros.at(4));
  EXPECT_EQ(uploaded.num, 4);
  EXPECT_EQ(uploaded.macVal[2], 0xE8);  // the left button in the device's codes

  // A macro without actions, or one that is gone, leaves the key without a function.
  for (const char* macro : {kEmptyMacro, "GONE"}) {
    Bind(0, 2, macro);
    Fill();
    writer_.SetEditedPageKey(2);
    writer_.SendSetting(ApplySetting::Key, 0);
    const auto none = Take();
    ASSERT_EQ(none.size(), 1u) << macro;
    EXPECT_EQ(none[0].data(), (std::vector<uint8_t>{0, 0, 0, 0}));
  }
  // A page key without a device key sends nothing.
  EXPECT_FALSE(writer_.SetEditedPageKey(9));
  EXPECT_TRUE(writer_.SendSetting(ApplySetting::Key, 0));
  EXPECT_TRUE(Take().empty());
}

TEST_F(MouseWriterTest, AFireKeyTakesItsPresetWithTheFireInterval) {
  model_.keyMaps[0].at("btn_MouseKey_Click3").code = mouse_fn::kFireKey;  // device key 3
  model_.adv[0].fireValue = 15;
  Fill();
  writer_.SetEditedPageKey(3);
  writer_.SendSetting(ApplySetting::Key, 0);
  auto frames = Take();
  ASSERT_EQ(frames.size(), 1u);  // no preset: the action alone
  EXPECT_EQ(frames[0].data(), (std::vector<uint8_t>{0x0A, 1, 3, 0}));

  MacroEntry fire;
  fire.macData = test::MakeActions({{0xF1, 1, 10}, {0xF1, 2, 10}}, 1);
  writer_.SetPresetMacros({}, {MacroEntry{}, MacroEntry{}, fire});
  writer_.SetFireKeys(true);
  writer_.SendSetting(ApplySetting::Key, 0);
  frames = Take();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FALSE(writer_.FireKeys());
  const MacroActions uploaded = DecodeMacroBytes(mouse_->State().slots[0].macros.at(3));
  EXPECT_EQ(uploaded.macDly[0], 25u);
  EXPECT_EQ(uploaded.macDly[1], 25u);
}

TEST_F(MouseWriterTest, AWholeProfileInItsOrder) {
  writer_.SetRepeatCount(2);
  Bind(0, 0, kMacro);
  Fill();
  const WriterReport report = writer_.InitMouseApply();
  EXPECT_TRUE(report.ok);
  std::vector<FrameShape> expected;
  const auto twice = [&](std::vector<FrameShape> frames) {
    for (int r = 0; r < 2; ++r) expected.insert(expected.end(), frames.begin(), frames.end());
  };
  twice({{2, 2, 0, 1}});
  twice({{3, 0, 0, 1}});
  twice({{4, 0, 0, 4}, {8, 0, 0, 12}});  // page key 0 with its macro (its 12 bytes)
  for (const int d : {1, 4, 3, 2, 5, 6, 7}) twice({{4, 0, static_cast<uint16_t>(d * 4), 4}});
  twice({{6, 0, 0, 20}});
  twice({{7, 0, 0, 24}});
  twice({{9, 0, 0, 25}, {9, 0, 50, 25}});  // profile 0 shows page mode 1: device mode 2
  twice({{2, 3, 0, 2}});
  twice({{2, 4, 0, 2}});
  twice({{2, 5, 0, 1}});
  twice({{2, 6, 0, 1}});
  const auto frames = Take();
  ASSERT_EQ(frames.size(), expected.size());
  EXPECT_EQ(test::Shapes(frames), expected);
  const FirmwareState state = mouse_->State();
  EXPECT_EQ(state.slots[0].keys[4 * 1 + 1], 2);  // right button at device key 2
  EXPECT_EQ(state.slots[0].pollingRate, 1);
  EXPECT_EQ(state.stamps[0], 0);  // the stamp is the apply's, after everything
}

TEST_F(MouseWriterTest, AWholeWriteStopsAtASettingThatNeverArrived) {
  Fill();
  mouse_->FailSends(1);  // the profile switch's only copy
  const WriterReport report = writer_.InitMouseApply();
  EXPECT_FALSE(report.ok);
  EXPECT_TRUE(Take().empty());

  writer_.SetRepeatCount(2);
  mouse_->FailSends(1);  // one copy of two: the setting arrived
  EXPECT_TRUE(writer_.InitMouseApply().ok);
}

TEST_F(MouseWriterTest, ReadBackOfModeStageAndRate) {
  Fill();
  mouse_->EditState([](FirmwareState& s) {
    s.slots[0].lighting[0] = 0x42;
    s.slots[0].dpiTable[1] = 4;
    s.slots[0].pollingRate = 2;
  });
  MouseReadBack back = writer_.ReadBackMouseState();
  EXPECT_EQ(back.mode, 1);  // device mode 2 without the power-save bit: page mode 1
  EXPECT_EQ(back.stage, 3);
  EXPECT_EQ(back.rate, 2);

  model_.ledModeMap = {{0, 2}, {1, 2}};
  Fill();
  EXPECT_EQ(writer_.ReadBackMouseState().mode, 0);  // the first page mode in key order

  // A mode the page does not know, a stage byte of 0 and a missing reply read as nothing.
  mouse_->EditState([](FirmwareState& s) {
    s.slots[0].lighting[0] = 0x0C;
    s.slots[0].dpiTable[1] = 0;
  });
  back = writer_.ReadBackMouseState();
  EXPECT_EQ(back.mode, -1);
  EXPECT_EQ(back.stage, -1);
  mouse_->SetReplyFault(ReplyFault::Fail);
  back = writer_.ReadBackMouseState();
  EXPECT_EQ(back.mode, -1);
  EXPECT_EQ(back.stage, -1);
  EXPECT_EQ(back.rate, -1);
}

// Every lighting mode of the sample mouse, with and without the power-save bit in the mode
// byte, written and read back: the read asks for the record the write stored, once, and
// finds the page mode.
TEST_F(MouseWriterTest, EveryLightingModeReadsBackAfterItsWrite) {
  for (const auto& [page, device] : model_.ledModeMap) {
    if (device == 0) continue;  // not on this model
    for (const int powerSave : {0, 1}) {
      SCOPED_TRACE("page mode " + std::to_string(page) + ", power save " + std::to_string(powerSave));
      model_.lighting[0][0].curselmode = page;
      model_.powerSave = powerSave;
      Fill();
      ASSERT_TRUE(writer_.InitMouseApply().ok);
      EXPECT_EQ(mouse_->State().slots[0].LightingRecord(0)[0], device | (powerSave << 6));
      Take();
      const MouseReadBack back = writer_.ReadBackMouseState();
      EXPECT_EQ(back.mode, page);
      const std::vector<FrameShape> reads = {
          {0x89, 0, 0, 25}, {0x89, 0, static_cast<uint16_t>(device * 25), 25}, {0x86, 0, 0, 20}, {0x83, 0, 0, 1}};
      EXPECT_EQ(test::Shapes(Take()), reads);  // no request repeated for a missed reply
    }
  }
}

}  // namespace
}  // namespace zorv
