// The apply when things go wrong, for both device kinds: frames lost on the way, the device
// pulled out in the middle of a write, requests arriving while a run is on the wire, start
// requests at the same time. Nothing crashes, no second worker runs, nothing is lost, and the
// next apply repairs the device. Built and run under ThreadSanitizer as well.
//
// Each kind's adapter says which key or setting the cases edit, which frame they lose, what
// the device holds for the edited key and how a run is started; the cases are written once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <latch>
#include <thread>

#include "ApplyHarness.h"
#include "MouseApplyHarness.h"

namespace zorv {
namespace {

class KeyboardKind : public test::ApplyFixture {
 protected:
  using Result = ApplyResult;
  // Frame 40 is the first copy of the batch that holds btn_KBKey_A's place or near it.
  static constexpr int kLoseFirstCopyAfter = 40;
  static constexpr int kLoseOnlyCopyAfter = 20;
  static constexpr int kPullOutAfter = 30;
  static constexpr int kHoldMidWriteAfter = 30;
  static constexpr const char* kLoadedNote = "KeyboardLoaded";
  static constexpr std::array<int, 2> kCodes{5, 6};

  void Start() { controller_.StartApply(true); }
  void MarkWhole() { controller_.SetImported(); }
  uint16_t& ModelStamp(int slot) { return Model().configStamps[static_cast<size_t>(slot)]; }
  uint16_t DeviceStamp() { return keyboard_->State().stamps[0]; }
  void EditKey(int which) { Key(0, "btn_KBKey_A").keyCode = kCodes[static_cast<size_t>(which)]; }
  void ExpectKeyOnDevice(int which) {
    EXPECT_EQ(DeviceKey("btn_KBKey_A"),
              (std::array<uint8_t, 4>{2, static_cast<uint8_t>(kCodes[static_cast<size_t>(which)]), 0, 0}));
  }
  // A partial apply of the edited key.
  void RequestPartial() {
    controller_.SetLastEditedKey("btn_KBKey_A");
    controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 0));
  }
  // With the whole write lost at its only copy, the write stopped at that setting.
  static void ExpectStoppedAtTheLostFrame(size_t frames) { EXPECT_LT(frames, 45u); }
  // What the page asks for while a run is held: a key change, a committed macro edit and the
  // device's profile key asking for a full apply.
  void ChangesDuringARun() {
    EditKey(1);
    RequestPartial();
    controller_.SetMacrosChanged();
    Start();
  }
  bool LoadAgain() { return controller_.LoadProfiles().has_value(); }
  // The follow-up wrote the slot whole again (the kept key change forces it) right after the
  // kept load's status read.
  void ExpectFollowUp(const std::vector<Result>&, const std::vector<ReceivedFrame>& frames, size_t statusRead) {
    EXPECT_EQ(frames[statusRead + 1].command(), 0x82);
    ExpectKeyOnDevice(1);
  }
  // Slot 1's key changed while a run is on the wire, with slot 1 current.
  void ChangeSlotOne() {
    Key(1, "btn_KBKey_C").keyCode = 11;
    controller_.SetLastEditedKey("btn_KBKey_C");
    controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 1));
  }
  void SelectSlot(int slot) { Model().currentSlot = slot; }

 private:
  KeySetting& Key(size_t slot, const std::string& name) { return Model().slotMaps[slot].at(name); }
  std::array<uint8_t, 4> DeviceKey(const std::string& name) {
    const std::string& pos = Key(0, name).matrixPos;
    const size_t bar = pos.find('_');
    const int index = std::stoi(pos.substr(0, bar)) * 8 + std::stoi(pos.substr(bar + 1));
    const FirmwareState state = keyboard_->State();
    const auto& keys = state.slots[0].keys;
    const size_t at = static_cast<size_t>(index) * 4;
    return {keys[at], keys[at + 1], keys[at + 2], keys[at + 3]};
  }
};

class MouseKind : public test::MouseApplyFixture {
 protected:
  using Result = MouseApplyResult;
  static constexpr int kLoseFirstCopyAfter = 6;  // the first copy of key 1's action
  static constexpr int kLoseOnlyCopyAfter = 5;
  static constexpr int kPullOutAfter = 12;
  static constexpr int kHoldMidWriteAfter = 10;
  static constexpr const char* kLoadedNote = "MouseLoaded";
  static constexpr std::array<int, 2> kCodes{4, 5};
  static constexpr std::array<uint8_t, 2> kActions{0x08, 0x10};

  void Start() { controller_.StartMouseApply(true); }
  void MarkWhole() { controller_.SetForced(); }
  uint16_t& ModelStamp(int profile) { return Model().stamps[static_cast<size_t>(profile)]; }
  uint16_t DeviceStamp() { return MouseApplyFixture::DeviceStamp(0); }
  // Device key 1.
  void EditKey(int which) { Model().keyMaps[0].at("btn_MouseKey_Click1").code = kCodes[static_cast<size_t>(which)]; }
  void ExpectKeyOnDevice(int which) {
    EXPECT_EQ(mouse_->State().slots[0].keys[1 * 4 + 1], kActions[static_cast<size_t>(which)]);
  }
  void RequestPartial() { controller_.RequestApply(ApplyRequest::Setting(ApplySetting::DpiTable, 0)); }
  static void ExpectStoppedAtTheLostFrame(size_t frames) { EXPECT_EQ(frames, 5u); }
  // The page changes the DPI table and a key, and the sleep time changes.
  void ChangesDuringARun() {
    Model().adv[0].stages[0].gear = 16;
    RequestPartial();
    EditKey(1);
    controller_.SetEditedKey(1);
    controller_.RequestApply(ApplyRequest::Setting(ApplySetting::Key, 0));
    controller_.RequestSleepTime(2);
  }
  bool LoadAgain() { return controller_.RefreshMouseFromDevice().has_value(); }
  // The follow-up sent all three settings and the new stamp, not the profile whole.
  void ExpectFollowUp(const std::vector<Result>& results, const std::vector<ReceivedFrame>&, size_t) {
    EXPECT_FALSE(results[1].full);
    const FirmwareState state = mouse_->State();
    EXPECT_EQ(state.slots[0].dpiTable[2] | (state.slots[0].dpiTable[3] << 8), 26000);
    EXPECT_EQ(state.sleepSeconds, 120);
    ExpectKeyOnDevice(1);
  }
  void ChangeSlotOne() {
    Model().adv[1].rateIndex = 0;
    controller_.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, 1));
  }
  void SelectSlot(int profile) { Model().currentProfile = profile; }
};

template <class Kind>
class ApplyFaultTest : public Kind {
 protected:
  using Result = typename Kind::Result;
  ApplyFaultTest() { this->TakeFrames(); }
  static bool IsStampWrite(const ReceivedFrame& f) { return f.command() == 2 && f.subCommand() == 1; }
};

using Kinds = testing::Types<KeyboardKind, MouseKind>;
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, KeyboardKind> ? "Keyboard" : "Mouse";
  }
};
TYPED_TEST_SUITE(ApplyFaultTest, Kinds, KindNames);

TYPED_TEST(ApplyFaultTest, AFrameLostOnceIsCoveredByItsSecondCopy) {
  using Result = typename TestFixture::Result;
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "refused" : "lost silently");
    const int which = reported ? 0 : 1;
    this->EditKey(which);
    this->MarkWhole();
    this->device_->LoseSendsAfterFrames(TestFixture::kLoseFirstCopyAfter, 1, reported);
    const Result result = this->RunFull();
    EXPECT_EQ(result.status, Result::Status::Written);
    EXPECT_EQ(this->DeviceStamp(), this->ModelStamp(0));
    this->ExpectKeyOnDevice(which);
    this->TakeFrames();
  }
}

TYPED_TEST(ApplyFaultTest, ALostFrameWithoutASecondCopyLeavesTheDeviceUnstampedUntilTheNextApply) {
  using Result = typename TestFixture::Result;
  this->currentDeviceSlot_ = 1;  // every setting is sent once
  const uint16_t deviceBefore = this->DeviceStamp();
  const uint16_t modelBefore = this->ModelStamp(0);
  this->device_->LoseSendsAfterFrames(TestFixture::kLoseOnlyCopyAfter, 1, true);
  const Result first = this->RunFull();

  EXPECT_EQ(first.status, Result::Status::Incomplete);
  EXPECT_TRUE(first.shortfall.notArrived);
  EXPECT_FALSE(first.shortfall.macrosNotTaken);
  EXPECT_FALSE(first.deviceStamped);
  EXPECT_EQ(this->DeviceStamp(), deviceBefore);
  EXPECT_EQ(this->DeviceStamp(), 0);
  // The model and [RANDOM] move on, so that the device cannot count as holding the slot.
  EXPECT_NE(this->ModelStamp(0), modelBefore);
  EXPECT_EQ(this->IniStamp(0), this->ModelStamp(0));
  const auto frames = this->TakeFrames();
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), TestFixture::IsStampWrite), 0);
  TestFixture::ExpectStoppedAtTheLostFrame(frames.size());

  const Result repair = this->RunFull();
  EXPECT_EQ(repair.status, Result::Status::Written);
  EXPECT_EQ(this->DeviceStamp(), this->ModelStamp(0));
}

TYPED_TEST(ApplyFaultTest, ADevicePulledOutMidApplyIsRepairedWhenItIsBack) {
  using Result = typename TestFixture::Result;
  this->EditKey(0);
  this->device_->DisappearAfterFrames(TestFixture::kPullOutAfter);
  const Result gone = this->RunFull();
  EXPECT_EQ(gone.status, Result::Status::Incomplete);
  EXPECT_FALSE(this->device_->IsPlugged());
  EXPECT_EQ(this->device_->State().stamps[0], 0);
  EXPECT_EQ(this->device_->Frames().size(), static_cast<size_t>(TestFixture::kPullOutAfter));
  EXPECT_EQ(this->controller_.DeviceSlot(), -1);

  // Meanwhile a partial apply finds no device: nothing is stamped on it either.
  this->RequestPartial();
  this->WaitIdle();
  const auto results = this->page_.Results();
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.back().status, Result::Status::Incomplete);

  this->backend_.ReplugDevice(this->device_);
  this->OpenDevice();
  this->TakeFrames();
  const Result back = this->RunFull();
  EXPECT_EQ(back.status, Result::Status::Written);
  EXPECT_EQ(this->DeviceStamp(), this->ModelStamp(0));
  this->ExpectKeyOnDevice(0);
}

TYPED_TEST(ApplyFaultTest, RequestsDuringARunAreKeptForOneFollowUp) {
  using Result = typename TestFixture::Result;
  ASSERT_EQ(this->RunFull().status, Result::Status::Written);
  this->TakeFrames();
  this->page_.Clear();

  // A full apply is held in the middle of its write.
  this->MarkWhole();
  this->clock_.GateAfter(TestFixture::kHoldMidWriteAfter);
  this->Start();
  ASSERT_TRUE(this->clock_.WaitParked());

  // Meanwhile the page changes what it edits, the status poll comes and the device is to be
  // loaded again.
  this->ChangesDuringARun();
  EXPECT_FALSE(this->controller_.BeginStatusPoll());
  EXPECT_FALSE(this->LoadAgain());
  EXPECT_TRUE(this->controller_.ApplyRunning());
  const size_t framesSoFar = this->device_->Frames().size();
  this->clock_.Release();
  this->WaitIdle();

  const auto results = this->page_.Results();
  ASSERT_EQ(results.size(), 2u);  // the run and one follow-up
  EXPECT_EQ(results[0].status, Result::Status::Written);
  EXPECT_EQ(results[1].status, Result::Status::Written);
  // The kept load's status read came between the two runs.
  const auto frames = this->TakeFrames();
  std::vector<size_t> statusReads;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].command() == 0x81) statusReads.push_back(i);
  }
  ASSERT_EQ(statusReads.size(), 1u);
  EXPECT_GT(statusReads[0], framesSoFar);
  EXPECT_TRUE(this->page_.Saw(TestFixture::kLoadedNote));
  this->ExpectFollowUp(results, frames, statusReads[0]);
  EXPECT_EQ(this->DeviceStamp(), this->ModelStamp(0));
  EXPECT_EQ(this->backend_.InterleavedReads(), 0);
}

TYPED_TEST(ApplyFaultTest, AChangeKeptForAnotherSlotMarksThatSlotForAWholeWrite) {
  using Result = typename TestFixture::Result;
  ASSERT_EQ(this->RunFull().status, Result::Status::Written);
  this->clock_.GateAfter(1);  // the second run's slot read
  this->Start();
  ASSERT_TRUE(this->clock_.WaitParked());
  const uint16_t slot1 = this->ModelStamp(1);
  this->ChangeSlotOne();  // slot 1 is current now
  this->SelectSlot(0);    // and the user went back to slot 0 before the run ended
  this->clock_.Release();
  this->WaitIdle();
  EXPECT_NE(this->ModelStamp(1), slot1);
  EXPECT_EQ(this->IniStamp(1), this->ModelStamp(1));
  EXPECT_EQ(this->device_->State().activeSlot, 0);
}

TYPED_TEST(ApplyFaultTest, TwoStartRequestsAtOnceRunOneWorkerAtATime) {
  using Result = typename TestFixture::Result;
  std::latch go(2);
  auto start = [&] {
    go.arrive_and_wait();
    this->Start();
  };
  std::thread first(start);
  std::thread second(start);
  first.join();
  second.join();
  this->WaitIdle();

  const auto results = this->page_.Results();
  ASSERT_GE(results.size(), 1u);
  ASSERT_LE(results.size(), 2u);  // both in one run, or the second kept for one follow-up
  EXPECT_EQ(results[0].status, Result::Status::Written);
  // The device saw the runs one after the other: a whole write, then at most the reads.
  const auto frames = this->TakeFrames();
  size_t reads = 0;
  for (const auto& f : frames) reads += f.isReadRequest();
  EXPECT_EQ(reads, results.size() * 2);
  EXPECT_EQ(frames[0].command(), 0x82);
  EXPECT_EQ(frames[1].command(), 0x82);
  EXPECT_EQ(this->backend_.InterleavedReads(), 0);
  EXPECT_EQ(this->DeviceStamp(), this->ModelStamp(0));
}

TYPED_TEST(ApplyFaultTest, StartRequestsDuringAStatusPollRunOnceWhenThePollEnds) {
  auto& controller = this->controller_;
  ASSERT_TRUE(controller.BeginStatusPoll());
  EXPECT_FALSE(controller.BeginStatusPoll());
  // The poll finds the link changed and refreshes the connection, which asks for a full apply
  // (twice, say); the poll's flag is not taken from it.
  this->Start();
  this->Start();
  EXPECT_TRUE(controller.IsBusy());
  EXPECT_FALSE(controller.ApplyRunning());
  controller.EndStatusPoll();
  EXPECT_TRUE(controller.ApplyRunning());
  controller.EndStatusPoll();  // not the poll's flag any more: nothing changes
  EXPECT_TRUE(controller.ApplyRunning());
  this->WaitIdle();
  EXPECT_EQ(this->page_.Results().size(), 1u);
}

}  // namespace
}  // namespace zorv
