// The mouse's side of the device events on the sample mouse: the status poll and the device
// keys (also run under ThreadSanitizer).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MouseApplyHarness.h"
#include "RecordingStatusDisplay.h"
#include "deviceconfig/ModelCapabilities.h"
#include "mouse/MouseDeviceEvents.h"

namespace zorv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives MouseDeviceEvents directly with status polls and device key events, and checks what
// reaches the model, the host and the page. Host calls are kept as one text line per call, in
// order, so a test can compare the sequence and arguments together; page updates are read from the
// fixture's page_. Polls and applies finish on a worker, so a test has to wait through Poll or
// WaitIdle before it reads their results. Both records accumulate, so they are cleared between the
// steps of a test.
class RecordingMouseHost : public RecordingStatusDisplay<MouseStatusHost> {
 public:
  void RefreshMouseConnectionUI() override { calls.push_back("refresh"); }
  void SetDpiSliderMax(int gears) override { calls.push_back("slider " + std::to_string(gears)); }
  void ShowDpiPopup(int entry, int stage, int gear, const std::string& text, int profile) override {
    calls.push_back("popup " + std::to_string(entry) + " " + std::to_string(stage) + " " +
                    std::to_string(gear) + " " + text + " " + std::to_string(profile));
  }
};

class MouseDeviceEventsTest : public MouseApplyFixture {
 protected:
  MouseDeviceEventsTest() {
    // The fixture's own work has to end first: a late page event would otherwise land after the
    // Clear below and be counted as the test's.
    WaitIdle();
    maps_.SetReader(ReadDeviceEventMaps);
    maps_.Load(DataFolder());
    page_.Clear();
  }

  // A status poll, with its answer from the worker taken on the UI thread.
  void Poll(bool force, bool takeStatus) {
    // The poll only starts here. Its answer is delivered by running the UI queue until the
    // controller reports no poll running, so the host's calls are complete on return.
    events_.OnStatusPoll(force, takeStatus);
    ASSERT_TRUE(ui_.RunUntil([&] { return !controller_.StatusPollRunning(); }));
  }
  DeviceLinkStates states_;
  DeviceFeatureMaps maps_;
  RecordingMouseHost host_;
  // Declared last because it is built from the members above; it is also destroyed before them.
  MouseDeviceEvents events_{controller_, link_, states_, maps_, &host_};
};

TEST_F(MouseDeviceEventsTest, StatusPollShowsTheBatteryTakesTheChipAndRefreshesTheDpiPage) {
  // A raw battery value of 0xFF is expected at the host as 100, while the 25 set further down is
  // passed on as it is.
  mouse_->EditState([](FirmwareState& s) { s.battery = 0xFF; });
  // Zeroed so that the sample's chip id, expected below, can only come from this poll's status.
  Model().chipId = 0;
  states_.SetLastMouseLinkState(1);
  states_.SetLastLinkState(0);  // the keyboard's poll keeps its own
  Poll(false, true);
  const std::string slider = "slider " + std::to_string(Model().gears.size());
  EXPECT_THAT(host_.calls, ElementsAre("battery 100 background", "charging 1", slider));
  EXPECT_EQ(Model().chipId, kSampleMouseChipId);
  EXPECT_EQ(states_.MouseLinkState(), 1);
  EXPECT_THAT(page_.Events(), Contains("RefreshDpiPage"));

  // The first entry: charging follows the link; a forced poll refreshes the connection.
  host_.calls.clear();
  host_.deviceSlot = 1;
  mouse_->EditState([](FirmwareState& s) { s.battery = 25; });
  Poll(true, false);
  EXPECT_THAT(host_.calls, ElementsAre("battery 25 fore", "charging 1", "refresh", slider));
}

TEST_F(MouseDeviceEventsTest, StatusPollIsDroppedWhileAnApplyRuns) {
  clock_.GateAfter(1);
  controller_.StartMouseApply(true);
  // Without this wait the poll could run before the apply has begun, and would then not be
  // dropped.
  ASSERT_TRUE(clock_.WaitParked());
  Poll(true, true);
  EXPECT_THAT(host_.calls, IsEmpty());
  // The parked worker must be let go before WaitIdle, which waits for the apply to end.
  clock_.Release();
  WaitIdle();
}

TEST_F(MouseDeviceEventsTest, DpiKeySelectsTheStageAndAsksForThePopup) {
  const int profile = controller_.CurrentProfile();
  const int gear = Model().adv[static_cast<size_t>(profile)].stages[1].gear;
  // The key reports stages from 1, the model counts from 0: stage 2 becomes currentStage 1, while
  // the popup still gets 2.
  events_.OnDeviceDpiKey({1, 3, 2, true, true});
  EXPECT_EQ(Model().adv[static_cast<size_t>(profile)].currentStage, 1);
  EXPECT_THAT(page_.Events(), Contains("SelectDpiStageOption 1"));
  ASSERT_EQ(host_.calls.size(), 1u);
  // Gears are numbered from 1 too, so gear 4 has its text at gears[3].
  EXPECT_EQ(host_.calls[0], "popup 1 2 " + std::to_string(gear) + " " +
                                Model().gears[static_cast<size_t>(gear - 1)].text + " " +
                                std::to_string(profile));

  page_.Clear();
  events_.OnDeviceDpiKey({1, 3, 4, false, false});
  EXPECT_EQ(Model().adv[static_cast<size_t>(profile)].currentStage, 1) << "an absent entry changes nothing";
  EXPECT_THAT(page_.Events(), IsEmpty());
}

TEST_F(MouseDeviceEventsTest, ProfileKeySwitchesTheProfileAndApplies) {
  events_.OnDeviceProfileKey({1, 6, 5, true, true});  // profile 5 is no profile: 0
  EXPECT_EQ(controller_.CurrentProfile(), 0);
  EXPECT_THAT(page_.Events(), Contains("SelectProfileListItem 0"));
  WaitIdle();
  EXPECT_EQ(page_.Results().size(), 1u);

  page_.Clear();
  // With the last flag false the profile is still switched and applied; only the selection in the
  // page's list is left out.
  events_.OnDeviceProfileKey({1, 6, 1, true, false});
  EXPECT_EQ(controller_.CurrentProfile(), 1);
  EXPECT_THAT(page_.Events(), Not(Contains("SelectProfileListItem 1"))) << "not the current device";
  WaitIdle();
  EXPECT_EQ(page_.Results().size(), 1u);
}

TEST_F(MouseDeviceEventsTest, LightingAndRateKeysOfAPresentMouse) {
  events_.OnDeviceFuncKey({1, 5, 4, false});
  EXPECT_THAT(page_.Events(), IsEmpty()) << "absent";
  events_.OnDeviceFuncKey({1, 5, 4, true});  // device mode 4 is page mode 3
  EXPECT_THAT(page_.Events(), Contains("SelectLedModeListItem 3"));

  // A reference into the model, so the code set on key 7 is what the rate key event finds.
  MouseKeyMap& keys = Model().keyMaps[static_cast<size_t>(controller_.CurrentProfile())];
  keys[MouseKeyName(7)].code = mouse_fn::kReportRateCycle;
  page_.Clear();
  // Rate code 4 selects option 1.
  events_.OnDeviceRateKey({1, 7, 4, true});
  EXPECT_THAT(page_.Events(), ElementsAre("SelectReportRateOption 1"));
  page_.Clear();
  // One check covers all three events, as an update from any of them would stay in the page's
  // record.
  events_.OnDeviceRateKey({1, 7, 3, true});   // no rate code
  events_.OnDeviceRateKey({1, 9, 4, true});   // the key map has no key 9
  events_.OnDeviceRateKey({1, 7, 4, false});  // absent
  EXPECT_THAT(page_.Events(), IsEmpty());
}

}  // namespace
}  // namespace zorv::test
