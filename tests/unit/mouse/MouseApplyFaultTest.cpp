// The mouse apply when things go wrong: frames lost on the way, the mouse pulled out in the
// middle of a write, requests arriving while a run is on the wire, start requests at the
// same time. Nothing crashes, no second worker runs, nothing is lost, and the next apply
// repairs the device. Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "MouseApplyHarness.h"

namespace zorv {
namespace {

class MouseApplyFaultTest : public test::MouseApplyFixture {
 protected:
  MouseApplyFaultTest() { TakeFrames(); }
  static bool IsStampWrite(const ReceivedFrame& f) { return f.command() == 2 && f.subCommand() == 1; }
  static int Count(const std::vector<ReceivedFrame>& frames, bool (*what)(const ReceivedFrame&)) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), what));
  }
  uint8_t DeviceKeyAction(int d) { return mouse_->State().slots[0].keys[static_cast<size_t>(d) * 4 + 1]; }
};

TEST_F(MouseApplyFaultTest, AFrameLostOnceIsCoveredByItsSecondCopy) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "refused" : "lost silently");
    Model().keyMaps[0].at("btn_MouseKey_Click1").code = reported ? 4 : 5;  // device key 1
    controller_.SetForced();
    mouse_->LoseSendsAfterFrames(6, 1, reported);  // the first copy of key 1's action
    const MouseApplyResult result = RunFull();
    EXPECT_EQ(result.status, MouseApplyResult::Status::Written);
    EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
    EXPECT_EQ(DeviceKeyAction(1), reported ? 0x08 : 0x10);
    TakeFrames();
  }
}

TEST_F(MouseApplyFaultTest, ALostFrameWithoutASecondCopyLeavesTheDeviceUnstampedUntilTheNextApply) {
  currentDeviceSlot_ = 1;  // every setting is sent once
  const uint16_t modelBefore = Model().stamps[0];
  mouse_->LoseSendsAfterFrames(5, 1, true);
  const MouseApplyResult first = RunFull();
  EXPECT_EQ(first.status, MouseApplyResult::Status::Incomplete);
  EXPECT_TRUE(first.shortfall.notArrived);
  EXPECT_FALSE(first.shortfall.macrosNotTaken);
  EXPECT_FALSE(first.deviceStamped);
  EXPECT_EQ(DeviceStamp(0), 0);
  // The model and [RANDOM] move on, so that the device cannot count as holding the profile.
  EXPECT_NE(Model().stamps[0], modelBefore);
  EXPECT_EQ(IniStamp(0), Model().stamps[0]);
  const auto frames = TakeFrames();
  EXPECT_EQ(Count(frames, IsStampWrite), 0);
  EXPECT_EQ(frames.size(), 5u);  // the write stopped at the setting that did not arrive

  EXPECT_EQ(RunFull().status, MouseApplyResult::Status::Written);
  EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
}

TEST_F(MouseApplyFaultTest, AMousePulledOutMidApplyIsRepairedWhenItIsBack) {
  Model().keyMaps[0].at("btn_MouseKey_Click1").code = 4;
  mouse_->DisappearAfterFrames(12);
  const MouseApplyResult gone = RunFull();
  EXPECT_EQ(gone.status, MouseApplyResult::Status::Incomplete);
  EXPECT_FALSE(mouse_->IsPlugged());
  EXPECT_EQ(mouse_->State().stamps[0], 0);
  EXPECT_EQ(controller_.DeviceSlot(), -1);

  // Meanwhile a partial apply finds no mouse: nothing is stamped on it either.
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, 0));
  WaitIdle();
  EXPECT_EQ(Last().status, MouseApplyResult::Status::Incomplete);

  backend_.ReplugDevice(mouse_);
  OpenMouse();
  TakeFrames();
  EXPECT_EQ(RunFull().status, MouseApplyResult::Status::Written);
  EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
  EXPECT_EQ(DeviceKeyAction(1), 0x08);
}

TEST_F(MouseApplyFaultTest, RequestsDuringARunAreKeptForOneFollowUp) {
  ASSERT_EQ(RunFull().status, MouseApplyResult::Status::Written);
  TakeFrames();
  page_.Clear();

  // A forced full apply is held in the middle of its write.
  controller_.SetForced();
  clock_.GateAfter(10);
  controller_.StartMouseApply(true);
  ASSERT_TRUE(clock_.WaitParked());

  // Meanwhile the page changes the DPI table and a key, the sleep time changes, the status
  // poll comes, the mouse is to be loaded again and a profile key asks for a full apply.
  Model().adv[0].stages[0].gear = 16;
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, 0));
  Model().keyMaps[0].at("btn_MouseKey_Click1").code = 5;
  controller_.SetEditedKey(1);
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 0));
  controller_.RequestSleepTime(2);
  EXPECT_FALSE(controller_.BeginStatusPoll());
  EXPECT_FALSE(controller_.RefreshMouseFromDevice().has_value());
  EXPECT_TRUE(controller_.ApplyRunning());
  const size_t framesSoFar = mouse_->Frames().size();
  clock_.Release();
  WaitIdle();

  const auto results = page_.Results();
  ASSERT_EQ(results.size(), 2u);  // the run and one follow-up
  EXPECT_EQ(results[0].status, MouseApplyResult::Status::Written);
  EXPECT_EQ(results[1].status, MouseApplyResult::Status::Written);
  EXPECT_FALSE(results[1].full);
  // The kept load's status read came between the two runs; the follow-up sent all three
  // settings and the new stamp.
  const auto frames = TakeFrames();
  std::vector<size_t> statusReads;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].command() == 0x81) statusReads.push_back(i);
  }
  ASSERT_EQ(statusReads.size(), 1u);
  EXPECT_GT(statusReads[0], framesSoFar);
  EXPECT_TRUE(page_.Saw("MouseLoaded"));
  const FirmwareState state = mouse_->State();
  EXPECT_EQ(state.slots[0].dpiTable[2] | (state.slots[0].dpiTable[3] << 8), 26000);
  EXPECT_EQ(state.sleepSeconds, 120);
  EXPECT_EQ(DeviceKeyAction(1), 0x10);
  EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
}

TEST_F(MouseApplyFaultTest, AChangeKeptForAnotherProfileMarksThatProfileForAWholeWrite) {
  ASSERT_EQ(RunFull().status, MouseApplyResult::Status::Written);
  clock_.GateAfter(1);
  controller_.StartMouseApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  const uint16_t profile1 = Model().stamps[1];
  Model().adv[1].rateIndex = 0;
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, 1));  // profile 1 is current now
  Model().currentProfile = 0;                          // and the user went back before the run ended
  clock_.Release();
  WaitIdle();
  EXPECT_NE(Model().stamps[1], profile1);
  EXPECT_EQ(IniStamp(1), Model().stamps[1]);
  EXPECT_EQ(mouse_->State().activeSlot, 0);
}

TEST_F(MouseApplyFaultTest, TwoStartRequestsAtOnceRunOneWorkerAtATime) {
  std::latch go(2);
  auto start = [&] {
    go.arrive_and_wait();
    controller_.StartMouseApply(true);
  };
  std::thread first(start);
  std::thread second(start);
  first.join();
  second.join();
  WaitIdle();

  const auto results = page_.Results();
  ASSERT_GE(results.size(), 1u);
  ASSERT_LE(results.size(), 2u);  // both in one run, or the second kept for one follow-up
  EXPECT_EQ(results[0].status, MouseApplyResult::Status::Written);
  const auto frames = TakeFrames();
  size_t reads = 0;
  for (const auto& f : frames) reads += f.isReadRequest();
  EXPECT_EQ(reads, results.size() * 2);
  EXPECT_EQ(frames[0].command(), 0x82);
  EXPECT_EQ(frames[1].command(), 0x82);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
  EXPECT_EQ(DeviceStamp(0), Model().stamps[0]);
}

TEST_F(MouseApplyFaultTest, StartRequestsDuringAStatusPollRunOnceWhenThePollEnds) {
  ASSERT_TRUE(controller_.BeginStatusPoll());
  EXPECT_FALSE(controller_.BeginStatusPoll());
  controller_.StartMouseApply(true);
  controller_.StartMouseApply(true);
  EXPECT_TRUE(controller_.IsBusy());
  EXPECT_FALSE(controller_.ApplyRunning());
  controller_.EndStatusPoll();
  EXPECT_TRUE(controller_.ApplyRunning());
  controller_.EndStatusPoll();  // not the poll's flag any more: nothing changes
  EXPECT_TRUE(controller_.ApplyRunning());
  WaitIdle();
  EXPECT_EQ(page_.Results().size(), 1u);
}

TEST_F(MouseApplyFaultTest, AnImportAskedForDuringARunWaitsForItsEnd) {
  const std::filesystem::path exchange = program_ / "x.Mouse.Config";
  ASSERT_TRUE(controller_.ExportMouseConfig(exchange).ok());
  clock_.GateAfter(5);
  controller_.StartMouseApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  EXPECT_FALSE(controller_.ImportMouseConfig(exchange).has_value());
  clock_.Release();
  WaitIdle();
  EXPECT_TRUE(page_.Saw("MouseConfigImported 0"));
  ASSERT_EQ(page_.Results().size(), 2u);  // the run, then the import's forced apply
  EXPECT_TRUE(page_.Results()[1].wholeProfile);
}

}  // namespace
}  // namespace zorv
