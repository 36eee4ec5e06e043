// The keyboard apply when things go wrong: frames lost on the way, the keyboard pulled out in
// the middle of a write, requests arriving while a run is on the wire, start requests at the
// same time. Nothing crashes, no second worker runs, nothing is lost, and the next apply
// repairs the device. Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "ApplyHarness.h"

namespace zorv {
namespace {

using test::FrameShape;

class ApplyFaultTest : public test::ApplyFixture {
 protected:
  ApplyFaultTest() { TakeFrames(); }

  KeySetting& Key(const std::string& name) { return Model().slotMaps[0].at(name); }
  static int Index(const KeySetting& key) {
    const size_t bar = key.matrixPos.find('_');
    return std::stoi(key.matrixPos.substr(0, bar)) * 8 + std::stoi(key.matrixPos.substr(bar + 1));
  }
  std::array<uint8_t, 4> DeviceKey(const std::string& name) {
    const FirmwareState state = keyboard_->State();
    const auto& keys = state.slots[0].keys;
    const size_t at = static_cast<size_t>(Index(Key(name))) * 4;
    return {keys[at], keys[at + 1], keys[at + 2], keys[at + 3]};
  }
  uint16_t DeviceStamp() { return keyboard_->State().stamps[0]; }
  static bool IsStampWrite(const ReceivedFrame& f) { return f.command() == 2 && f.subCommand() == 1; }
  int Count(const std::vector<ReceivedFrame>& frames, bool (*what)(const ReceivedFrame&)) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), what));
  }
};

TEST_F(ApplyFaultTest, AFrameLostOnceIsCoveredByItsSecondCopy) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "refused" : "lost silently");
    Key("btn_KBKey_A").keyCode = reported ? 5 : 6;
    controller_.SetImported();
    // Frame 40 is the first copy of the batch that holds btn_KBKey_A's place or near it.
    keyboard_->LoseSendsAfterFrames(40, 1, reported);
    const ApplyResult result = RunFull();
    EXPECT_EQ(result.status, ApplyResult::Status::Written);
    EXPECT_EQ(DeviceStamp(), Model().configStamps[0]);
    EXPECT_EQ(DeviceKey("btn_KBKey_A"),
              (std::array<uint8_t, 4>{2, static_cast<uint8_t>(reported ? 5 : 6), 0, 0}));
    TakeFrames();
  }
}

TEST_F(ApplyFaultTest, ALostFrameWithoutASecondCopyLeavesTheDeviceUnstampedUntilTheNextApply) {
  currentDeviceSlot_ = 1;  // every setting is sent once
  const uint16_t deviceBefore = DeviceStamp();
  const uint16_t modelBefore = Model().configStamps[0];
  keyboard_->LoseSendsAfterFrames(20, 1, true);
  const ApplyResult first = RunFull();

  EXPECT_EQ(first.status, ApplyResult::Status::Incomplete);
  EXPECT_TRUE(first.shortfall.notArrived);
  EXPECT_FALSE(first.shortfall.macrosNotTaken);
  EXPECT_FALSE(first.deviceStamped);
  EXPECT_EQ(DeviceStamp(), deviceBefore);
  // The model and [RANDOM] move on, so that the device cannot count as holding the slot.
  EXPECT_NE(Model().configStamps[0], modelBefore);
  EXPECT_EQ(IniStamp(0), Model().configStamps[0]);
  const auto frames = TakeFrames();
  EXPECT_EQ(Count(frames, IsStampWrite), 0);
  EXPECT_LT(frames.size(), 45u);  // the write stopped at the setting that did not arrive

  const ApplyResult repair = RunFull();
  EXPECT_EQ(repair.status, ApplyResult::Status::Written);
  EXPECT_EQ(DeviceStamp(), Model().configStamps[0]);
}

TEST_F(ApplyFaultTest, AKeyboardPulledOutMidApplyIsRepairedWhenItIsBack) {
  Key("btn_KBKey_A").keyCode = 7;
  keyboard_->DisappearAfterFrames(30);
  const ApplyResult gone = RunFull();
  EXPECT_EQ(gone.status, ApplyResult::Status::Incomplete);
  EXPECT_FALSE(keyboard_->IsPlugged());
  EXPECT_EQ(keyboard_->State().stamps[0], 0);
  EXPECT_EQ(keyboard_->Frames().size(), 30u);

  backend_.ReplugDevice(keyboard_);
  OpenKeyboard();
  TakeFrames();
  const ApplyResult back = RunFull();
  EXPECT_EQ(back.status, ApplyResult::Status::Written);
  EXPECT_EQ(DeviceStamp(), Model().configStamps[0]);
  EXPECT_EQ(DeviceKey("btn_KBKey_A"), (std::array<uint8_t, 4>{2, 7, 0, 0}));
}

TEST_F(ApplyFaultTest, RequestsDuringARunAreKeptForOneFollowUp) {
  ASSERT_EQ(RunFull().status, ApplyResult::Status::Written);
  TakeFrames();
  page_.Clear();

  // A full apply (a profile put into the slot) is held in the middle of its write.
  controller_.SetSlotContentReplaced();
  clock_.GateAfter(30);
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());

  // Meanwhile the page changes a key, a macro edit is committed, the device's profile key asks
  // for a full apply, the status poll comes and the keyboard is to be loaded again.
  Key("btn_KBKey_B").keyCode = 9;
  controller_.SetLastEditedKey("btn_KBKey_B");
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 0));
  controller_.SetMacrosChanged();
  controller_.StartApply(true);
  EXPECT_FALSE(controller_.BeginStatusPoll());
  EXPECT_FALSE(controller_.LoadProfiles().has_value());
  EXPECT_TRUE(controller_.ApplyRunning());
  const size_t framesSoFar = keyboard_->Frames().size();
  clock_.Release();
  WaitIdle();

  const auto results = page_.Results();
  ASSERT_EQ(results.size(), 2u);  // the run and one follow-up
  EXPECT_EQ(results[0].status, ApplyResult::Status::Written);
  EXPECT_EQ(results[1].status, ApplyResult::Status::Written);
  // The follow-up wrote the slot whole again (the kept key change forces it), after the kept
  // load's status read, and stamped it.
  const auto frames = TakeFrames();
  std::vector<size_t> statusReads;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].command() == 0x81) statusReads.push_back(i);
  }
  ASSERT_EQ(statusReads.size(), 1u);
  EXPECT_GT(statusReads[0], framesSoFar);
  EXPECT_EQ(frames[statusReads[0] + 1].command(), 0x82);  // the follow-up starts after it
  EXPECT_TRUE(page_.Saw("KeyboardLoaded"));
  EXPECT_EQ(DeviceKey("btn_KBKey_B"), (std::array<uint8_t, 4>{2, 9, 0, 0}));
  EXPECT_EQ(DeviceStamp(), Model().configStamps[0]);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
}

TEST_F(ApplyFaultTest, AKeyChangeKeptForAnotherSlotMarksThatSlotForAWholeWrite) {
  ASSERT_EQ(RunFull().status, ApplyResult::Status::Written);
  clock_.GateAfter(1);  // the second run's slot read
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  const uint16_t slot1 = Model().configStamps[1];
  Model().slotMaps[1].at("btn_KBKey_C").keyCode = 11;
  controller_.SetLastEditedKey("btn_KBKey_C");
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 1));  // slot 1 is current now
  Model().currentSlot = 0;                 // and the user went back to slot 0 before the run ended
  clock_.Release();
  WaitIdle();
  EXPECT_NE(Model().configStamps[1], slot1);
  EXPECT_EQ(IniStamp(1), Model().configStamps[1]);
}

TEST_F(ApplyFaultTest, TwoStartRequestsAtOnceRunOneWorkerAtATime) {
  std::latch go(2);
  auto start = [&] {
    go.arrive_and_wait();
    controller_.StartApply(true);
  };
  std::thread first(start);
  std::thread second(start);
  first.join();
  second.join();
  WaitIdle();

  const auto results = page_.Results();
  ASSERT_GE(results.size(), 1u);
  ASSERT_LE(results.size(), 2u);  // both in one run, or the second kept for one follow-up
  EXPECT_EQ(results[0].status, ApplyResult::Status::Written);
  // The device saw the runs one after the other: a whole write, then at most the reads.
  const auto frames = TakeFrames();
  size_t reads = 0;
  for (const auto& f : frames) reads += f.isReadRequest();
  EXPECT_EQ(reads, results.size() * 2);
  EXPECT_EQ(frames[0].command(), 0x82);
  EXPECT_EQ(frames[1].command(), 0x82);
  EXPECT_EQ(backend_.InterleavedReads(), 0);
  EXPECT_EQ(DeviceStamp(), Model().configStamps[0]);
}

TEST_F(ApplyFaultTest, StartRequestsDuringAStatusPollRunOnceWhenThePollEnds) {
  ASSERT_TRUE(controller_.BeginStatusPoll());
  EXPECT_FALSE(controller_.BeginStatusPoll());
  // The poll finds the link changed and refreshes the connection, which asks for a full apply
  // (twice, say); the poll's flag is not taken from it.
  controller_.StartApply(true);
  controller_.StartApply(true);
  EXPECT_TRUE(controller_.IsBusy());
  EXPECT_FALSE(controller_.ApplyRunning());
  controller_.EndStatusPoll();
  EXPECT_TRUE(controller_.ApplyRunning());
  controller_.EndStatusPoll();  // not the poll's flag any more: nothing changes
  EXPECT_TRUE(controller_.ApplyRunning());
  WaitIdle();
  EXPECT_EQ(page_.Results().size(), 1u);
}

TEST_F(ApplyFaultTest, AResetReportedDuringARunWaitsForItsEnd) {
  clock_.GateAfter(10);
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  controller_.ResetKeyboardConfig();
  EXPECT_NE(Model().configStamps[0], 255);  // not yet
  clock_.Release();
  WaitIdle();
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(Model().configStamps[static_cast<size_t>(s)], 255);
    EXPECT_EQ(IniStamp(s), 255);
  }
  EXPECT_EQ(controller_.DeviceSlot(), -1);  // what the reset keyboard holds is not known
}

}  // namespace
}  // namespace zorv
