// Recording macros from key events: the event-to-action rules, the measured delays, the
// device budget, and the recording as the macro store runs it for the macro page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "MacroTestData.h"
#include "TempDir.h"
#include "keys/ScanCodes.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecorder.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

using key_message::kKeyDown;
using key_message::kKeyUp;
using key_message::kSysKeyDown;
using key_message::kSysKeyUp;
using Status = RecordedKey::Status;

// These are the values a recording is fed with. They are scan codes, not the HID usages that the
// macro stores: 0x1E goes in and 0x04 comes out in the expected actions.
constexpr int kScanA = 0x1E;
constexpr int kScanB = 0x30;
constexpr int kScanTab = 0x0F;
constexpr int kScanLeftAlt = 0x38;
// An extended key carries its 0xE0 prefix in the high byte, which keeps right Ctrl apart from left
// Ctrl, whose scan code is 0x1D.
constexpr int kScanRightCtrl = 0xE01D;
// Such a key is still recorded, with code 0xFF in the action, and is not ignored.
constexpr int kScanMute = 0xE020;  // a key without a HID keyboard usage

// Time stands still until a test assigns now, so every delay is exact. Tests that need time to
// pass keep their own shared pointer to the clock they hand to the recorder.
class FakeClock final : public RecordingClock {
 public:
  int64_t MillisecondsOfDay() override { return now; }
  int64_t now = 0;
};

// One input of a recording, with the moment the clock shows when it arrives.
struct Event {
  int message;
  int scan;
  int64_t at;  // milliseconds of the day
};

// One action in comparable form. State 1 is a press and 2 a release. The delay is the time from
// this action to the next one, not the time before it.
struct Recorded {
  uint8_t code;
  uint8_t state;
  uint32_t delay;
  bool operator==(const Recorded&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The casts to
// int matter because a uint8_t would be streamed as a character, and std::dec keeps the hex format
// from reaching the state and the delay.
void PrintTo(const Recorded& r, std::ostream* os) {
  *os << "{0x" << std::hex << int(r.code) << std::dec << ", " << int(r.state) << ", " << r.delay << "}";
}

// Reads the first num places only. Whatever lies behind them does not show up in the comparison,
// so a test that cares about it has to look at the arrays itself.
std::vector<Recorded> ActionsOf(const MacroActions& a) {
  std::vector<Recorded> out;
  for (int i = 0; i < a.num; ++i) out.push_back({a.macVal[i], a.macSta[i], a.macDly[i]});
  return out;
}

struct RecordCase {
  const char* name;
  std::vector<Event> events;
  std::vector<Recorded> expected;  // the finished macro
  int ignored;                     // events that gave no action
};

class RecordingTable : public testing::TestWithParam<RecordCase> {};

// Feeds the events one by one, checking each result as it comes, then compares the finished macro
// as a whole.
TEST_P(RecordingTable, EventsBecomeActions) {
  const RecordCase& c = GetParam();
  auto clock = std::make_shared<FakeClock>();
  MacroRecorder recorder(clock);
  recorder.Start(kLoopOptionCycleTimes);
  int ignored = 0;
  for (const Event& e : c.events) {
    // The clock has to move before the event is passed on, since the recorder measures the gap
    // between events by it.
    clock->now = e.at;
    const RecordedKey result = recorder.RecordKeyEvent(e.message, e.scan);
    // The cases are far too short to reach the device budget, so Over here ends the case at once.
    ASSERT_NE(result.status, Status::Over);
    if (result.status == Status::Ignored) {
      ++ignored;
      EXPECT_EQ(result.text, "Error");
      EXPECT_EQ(result.index, -1);
    } else {
      // The count already includes the new action, but Actions() lags one behind, because the
      // delay of an action is known only when the next event arrives. After the first press the
      // index is 0, RecordedCount() is 1 and Actions().num is 0.
      EXPECT_EQ(result.index, recorder.RecordedCount() - 1);
      EXPECT_EQ(recorder.Actions().num, recorder.RecordedCount() - 1);
    }
  }
  // Finish closes the action still waiting for its delay. No event follows it, so it gets a fixed
  // 20 ms, which is why the last expected delay in each case is 20.
  const MacroActions finished = recorder.Finish();
  EXPECT_THAT(ActionsOf(finished), testing::ElementsAreArray(c.expected));
  EXPECT_EQ(ignored, c.ignored);
  // Ignored events leave nothing behind in the places after the last action.
  for (int i = finished.num; i < kMaxMacroActions; ++i) {
    // ASSERT rather than EXPECT, so that one stray value does not produce a failure for every
    // remaining place.
    ASSERT_EQ(finished.macVal[i], 0) << i;
    ASSERT_EQ(finished.macSta[i], 0) << i;
    ASSERT_EQ(finished.macDly[i], 0u) << i;
  }
}

// A day has 86,400,000 ms, so this is 100 ms before its end. A release at 100 on the next day
// gives 100 + 100 = 200 ms, where a plain subtraction would be negative.
const int64_t kNearMidnight = 86'399'900;  // 23:59:59.900

// Repeats of a held key are dropped without disturbing the measurement: a press at 1000, repeats
// at 1500 and 1530 and a release at 1600 give one delay of 600. An ignored event does not start
// the timing either: after the stray release at 10, the press at 20 and release at 40 give 20. A
// pause from 3000 to 73000 is 70000 ms and is cut to 50000. Releases pair with their own key, so
// presses of A and B may overlap. The system messages sent for Alt count as ordinary presses and
// releases.
INSTANTIATE_TEST_SUITE_P(
    Macro, RecordingTable,
    testing::Values(
        RecordCase{"HeldKeyRecordsOnePressAndOneRelease",
                   {{kKeyDown, kScanA, 1000},
                    {kKeyDown, kScanA, 1500},
                    {kKeyDown, kScanA, 1530},
                    {kKeyUp, kScanA, 1600}},
                   {{0x04, 1, 600}, {0x04, 2, 20}},
                   2},
        RecordCase{
            "InterleavedKeysKeepTheirOrderAndDelays",
            {{kKeyDown, kScanA, 100}, {kKeyDown, kScanB, 150}, {kKeyUp, kScanA, 270}, {kKeyUp, kScanB, 350}},
            {{0x04, 1, 50}, {0x05, 1, 120}, {0x04, 2, 80}, {0x05, 2, 20}},
            0},
        RecordCase{"ReleaseOfAKeyHeldBeforeTheStartIsIgnored",
                   {{kKeyUp, kScanA, 10}, {kKeyDown, kScanB, 20}, {kKeyUp, kScanB, 40}},
                   {{0x05, 1, 20}, {0x05, 2, 20}},
                   1},
        RecordCase{"LongPausesAreCut",
                   {{kKeyDown, kScanA, 0},
                    {kKeyUp, kScanA, 3000},
                    {kKeyDown, kScanA, 73000},
                    {kKeyUp, kScanA, 73005}},
                   {{0x04, 1, 3000}, {0x04, 2, 50000}, {0x04, 1, 5}, {0x04, 2, 20}},
                   0},
        RecordCase{"MidnightBetweenTwoEvents",
                   {{kKeyDown, kScanA, kNearMidnight}, {kKeyUp, kScanA, 100}},
                   {{0x04, 1, 200}, {0x04, 2, 20}},
                   0},
        RecordCase{"ExtendedTabAltAndKeysWithoutUsage",
                   {{kKeyDown, kScanRightCtrl, 0},
                    {kKeyDown, kScanTab, 10},
                    {kKeyUp, kScanTab, 20},
                    {kKeyUp, kScanRightCtrl, 30},
                    {kSysKeyDown, kScanLeftAlt, 40},
                    {kSysKeyUp, kScanLeftAlt, 50},
                    {kKeyDown, kScanMute, 60},
                    {kKeyUp, kScanMute, 70}},
                   {{0xE4, 1, 10},
                    {0x2B, 1, 10},
                    {0x2B, 2, 10},
                    {0xE4, 2, 10},
                    {0xE2, 1, 10},
                    {0xE2, 2, 10},
                    {0xFF, 1, 10},
                    {0xFF, 2, 20}},
                   0},
        RecordCase{
            "TheSameKeyAgainAfterItsReleaseIsNoRepeat",
            {{kKeyDown, kScanA, 0}, {kKeyUp, kScanA, 10}, {kKeyDown, kScanA, 20}, {kKeyUp, kScanA, 30}},
            {{0x04, 1, 10}, {0x04, 2, 10}, {0x04, 1, 10}, {0x04, 2, 20}},
            0},
        RecordCase{
            "OtherMessagesAreIgnored", {{0x0200, kScanA, 0}, {kKeyDown, kScanA, 5}}, {{0x04, 1, 20}}, 1}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Ten presses without a release: the first nine fill the places for held keys and the press of
// 0x19 is dropped. The clock stays at 0 throughout, as only the statuses and the count matter
// here.
TEST(MacroRecorderTest, ATenthHeldKeyIsIgnoredWithItsRelease) {
  MacroRecorder recorder(std::make_shared<FakeClock>());
  recorder.Start(0);
  const int scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
  for (const int scan : scans) recorder.RecordKeyEvent(kKeyDown, scan);
  EXPECT_EQ(recorder.RecordedCount(), kMaxHeldKeys);
  // The press was never recorded, so its release must not be either, or the macro would release a
  // key it never pressed.
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyUp, 0x19).status, Status::Ignored);
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyUp, 0x10).status, Status::Recorded);
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyDown, 0x19).status, Status::Recorded);  // a place is free again
  // Nine presses, plus the release of 0x10 and the second press of 0x19, make eleven.
  EXPECT_EQ(recorder.RecordedCount(), kMaxHeldKeys + 2);
}

TEST(MacroRecorderTest, KeyNamesOfRecordedKeys) {
  MacroRecorder recorder(std::make_shared<FakeClock>());
  recorder.Start(0);
  // The text of a recorded event is the name of its key, while an ignored one gives "Error"
  // whatever the key.
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyDown, kScanTab).text, "Tab");
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyDown, kScanRightCtrl).text, "R-Ctrl");
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyDown, kScanRightCtrl).text, "Error");  // the same key again
}

// Presses and releases the key in turn, 10 ms apart, at most limit times; returns the first
// result that was not Recorded.
template <class Recorder>
RecordedKey RecordUntilNotRecorded(Recorder& recorder, FakeClock& clock, int scan, int limit) {
  // Even turns press and odd turns release, so no event counts as a repeat and at most one key is
  // held. The recorder type is a template parameter because both MacroRecorder and CMacroStore are
  // driven through this loop.
  for (int i = 0; i < limit; ++i) {
    clock.now += 10;
    const RecordedKey r = recorder.RecordKeyEvent(i % 2 == 0 ? kKeyDown : kKeyUp, scan);
    if (r.status != Status::Recorded) return r;
  }
  // Reached only when all limit events were recorded. Callers check for Over, so the bound keeps a
  // budget that never triggers from looping forever.
  return {};
}

// Over is not a refusal of the event that triggers it: that event is at index 249 and the finished
// macro has 250 actions, so it is part of the macro. Only the events after it are dropped.
TEST(MacroRecorderTest, TheEventThatFindsTheMacroOverTheBudgetEndsTheRecordingAndStays) {
  auto clock = std::make_shared<FakeClock>();
  MacroRecorder recorder(clock);
  recorder.Start(0);
  // Key actions of at most 127 ms take 2 bytes: 249 predecessors take 4 + 498 = 502 bytes.
  const RecordedKey over = RecordUntilNotRecorded(recorder, *clock, kScanA, 1000);
  EXPECT_EQ(over.status, Status::Over);
  EXPECT_EQ(over.text, "Over");
  EXPECT_EQ(over.index, 249);
  // Nothing more is recorded until the recording ends.
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyDown, kScanB).status, Status::Over);
  const MacroActions finished = recorder.Finish();
  EXPECT_EQ(finished.num, 250);
  // The action that went over the budget is closed like any other last action.
  EXPECT_EQ(finished.macDly[249], kRecordedLastDelay);
  // The refused press of B left no trace in the next place.
  EXPECT_EQ(finished.macVal[250], 0);
}

TEST(MacroRecorderTest, KeysWithoutUsageStopAtTheBudgetBeforeTheActionPlacesRunOut) {
  // An action with a code the device has no key for costs what the one before it cost, so a
  // run of them from the start costs 1 byte each: the fewest bytes an action can take.
  auto clock = std::make_shared<FakeClock>();
  MacroRecorder recorder(clock);
  recorder.Start(0);
  // The limit is twice the number of action places, so running out of places would show up before
  // the loop ends if the budget did not stop it first.
  const RecordedKey over = RecordUntilNotRecorded(recorder, *clock, kScanMute, 2 * kMaxMacroActions);
  EXPECT_EQ(over.status, Status::Over);
  // With 496 predecessors the cost is 4 + 496 = 500 and the event is still recorded; 497 make 501
  // and give Over. The 2-byte run agrees: 248 predecessors cost 500 and pass, 249 cost 502 and do
  // not.
  EXPECT_EQ(over.index, 497);  // 4 + 497 bytes before it
  EXPECT_EQ(recorder.Finish().num, 498);
}

// The recorder puts the loop option into rptType unchanged, 1 as 1 and 2 as 2. Turning it into the
// stored loop mode happens in the store.
TEST(MacroRecorderTest, FinishedMacroTakesTheLoopOptionAndRepeatsOnce) {
  MacroRecorder recorder(std::make_shared<FakeClock>());
  recorder.Start(1);
  recorder.RecordKeyEvent(kKeyDown, kScanA);
  MacroActions finished = recorder.Finish();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(finished.rptType, 1);
  EXPECT_EQ(finished.macRpt, 1);
  EXPECT_EQ(finished.num, 1);
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyUp, kScanA).status, Status::Ignored);  // not recording

  // A new recording starts with nothing held and nothing taken for a repeat.
  recorder.Start(2);
  // A was still held when the first recording finished. Start has to forget that: otherwise this
  // release would be recorded without a press, and the press after it would be taken for a repeat.
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyUp, kScanA).status, Status::Ignored);
  EXPECT_EQ(recorder.RecordKeyEvent(kKeyDown, kScanA).status, Status::Recorded);
  finished = recorder.Finish();
  EXPECT_EQ(finished.num, 1);
  EXPECT_EQ(finished.rptType, 2);
}

// For A, Tab and left Alt the key number is the scan code plus 8, as in 38 - 8 = 30 = 0x1E. Right
// Ctrl breaks that pattern, 105 giving 0xE01D, so a plain subtraction cannot replace the mapping.
// The message passes through unchanged.
TEST(MacroRecorderTest, HookEventsAreNamedByScanCode) {
  EXPECT_EQ(RecordHookProc({kKeyDown, 38}), (RecordingKeyEvent{kKeyDown, kScanA}));
  EXPECT_EQ(RecordHookProc({kKeyUp, 105}), (RecordingKeyEvent{kKeyUp, kScanRightCtrl}));
  EXPECT_EQ(RecordHookProc({kKeyDown, 23}), (RecordingKeyEvent{kKeyDown, kScanTab}));
  EXPECT_EQ(RecordHookProc({kSysKeyDown, 64}), (RecordingKeyEvent{kSysKeyDown, kScanLeftAlt}));
  EXPECT_EQ(RecordHookProc({kKeyDown, 0}).scan, 0);  // no key number: no scan code
}

TEST(MacroRecorderTest, LoopOptionNames) {
  EXPECT_EQ(LoopOptionName(0), "opt_Macro_CycleUntilRelease");
  EXPECT_EQ(LoopOptionName(1), "opt_Macro_CycleUntilClick");
  EXPECT_EQ(LoopOptionName(2), "opt_Macro_CycleTimes");
  // An option outside 0 to 2 falls back to the name of option 2.
  EXPECT_EQ(LoopOptionName(7), "opt_Macro_CycleTimes");
}

// ---------------------------------------------------------------------------------------
// The recording as the store runs it.

class FakeHook final : public KeyHook {
 public:
  // The hook reports its own destruction through the flag, so the flag must outlive the hook.
  explicit FakeHook(bool& removed) : removed_(removed) {}
  ~FakeHook() override { removed_ = true; }
  void ReleaseHeldKeys() override {}

 private:
  bool& removed_;
};

// Each test gets a store loaded from a real file in its own temporary directory: one group with an
// empty-handed macro m0 at index 0 and a filled, bound macro m1 at index 1.
class StoreRecordingTest : public testing::Test {
 protected:
  StoreRecordingTest() {
    std::filesystem::create_directories(dir_ / "res/MacroVesk/MacroData");
    // m1 starts with a move and a key action, which a recording has to replace, and with a key
    // binding, which it has to keep.
    MacroEntry bound =
        test::MakeMacro(test::Guid(11), u"m1", test::MakeActions({{0xF6, 3, 5, 7, 9}, {0x04, 1, 10}}, 0, 3));
    bound.BindKeysInfo[u"KeyboardA"] = {{"Profile1", "A"}};
    bound.BindKeys = 1;
    test::WriteFileBytes(dir_ / std::string(kMacroConfigFile),
                         MacroFileText({test::MakeGroup(test::Guid(1), u"G",
                                                        {test::MakeMacro(test::Guid(10), u"m0"), bound})}));
    EXPECT_TRUE(store_.LoadMacroConfig().ok());
    // Set before any recording starts, so that the delays follow clock_ and not the real time.
    store_.SetRecordingClock(clock_);
  }

  // Results are dropped here; tests using this judge the recording by the macro that comes out.
  void Record(const std::vector<Event>& events) {
    for (const Event& e : events) {
      clock_->now = e.at;
      store_.RecordKeyEvent(e.message, e.scan);
    }
  }

  // Loads the directory into a second store, so the answer is what was written to disk and not
  // what store_ holds in memory. It returns a copy because that store ends with the call.
  MacroEntry InFile(int g, int m) const {
    CMacroStore fresh(dir_.path());
    EXPECT_TRUE(fresh.LoadMacroConfig().ok());
    return fresh.Groups().at(g).MacroInfo.at(m);
  }

  // The order of the members matters: store_ is built from dir_.path(), so dir_ has to come first,
  // and it is then also destroyed after the store.
  test::TempDir dir_;
  test::LogCapture log_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  CMacroStore store_{dir_.path()};
};

// Pairs the option passed to StartRecording with the rptType expected in the file.
struct LoopCase {
  int option;
  uint8_t loopMode;
};

class StoreRecordingLoopTest : public StoreRecordingTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(StoreRecordingLoopTest, RecordedMacroIsStoredWithItsLoopModeAndRepeatCountOne) {
  ASSERT_TRUE(store_.SelectMacro(0, 1));
  bool hookRemoved = false;
  ASSERT_TRUE(store_.StartRecording(0, 1, GetParam().option).ok());
  EXPECT_TRUE(store_.IsRecording());
  EXPECT_EQ(store_.CurrentMacro().macData, MacroActions());  // the macro under edit starts empty
  if (!store_.HasRecorderHook()) store_.SetRecorderHook(std::make_unique<FakeHook>(hookRemoved));
  Record({{kKeyDown, kScanA, 100}, {kKeyUp, kScanA, 180}});

  // Finishing does three things at once: it ends the recording, destroys the hook and writes the
  // macro to the file.
  const MacroEditResult finished = store_.FinishRecording(0, 1);
  ASSERT_TRUE(finished.ok()) << finished.error;
  EXPECT_FALSE(store_.IsRecording());
  EXPECT_TRUE(hookRemoved);
  EXPECT_FALSE(store_.HasRecorderHook());

  const MacroEntry stored = InFile(0, 1);
  EXPECT_EQ(stored.macData.rptType, GetParam().loopMode);
  EXPECT_EQ(stored.macData.macRpt, 1);
  EXPECT_THAT(ActionsOf(stored.macData), testing::ElementsAre(Recorded{0x04, 1, 80}, Recorded{0x04, 2, 20}));
  EXPECT_EQ(stored.macData.extVal[0], MacroValue());  // the move that was there is gone
  EXPECT_EQ(stored.BindKeysInfo.size(), 1u);          // bindings stay
  // The copy under edit and the entry in the group must agree afterwards, or a later edit would
  // start from old actions.
  EXPECT_EQ(store_.CurrentMacro().macData, store_.Groups()[0].MacroInfo[1].macData);
}

// Options 0, 1 and 2 are stored as 1, 2 and 0. The two numberings differ, so an option must not be
// written to the file as it is.
INSTANTIATE_TEST_SUITE_P(Macro, StoreRecordingLoopTest,
                         testing::Values(LoopCase{0, 1}, LoopCase{1, 2}, LoopCase{2, 0}));

TEST_F(StoreRecordingTest, RecordingSurvivesAReselectionOfTheMacroWhileItRuns) {
  // The keyboard may have the page reselect the macro while a recording runs.
  ASSERT_TRUE(store_.SelectMacro(0, 1));
  ASSERT_TRUE(store_.StartRecording(0, 1, 2).ok());
  Record({{kKeyDown, kScanA, 0}});
  // A is held and its press still waits for a delay at this point. If selecting reset the
  // recording, the release at 40 would be ignored; instead the press gets its full 40 ms.
  ASSERT_TRUE(store_.SelectMacro(0, 1));
  Record({{kKeyUp, kScanA, 40}});
  ASSERT_TRUE(store_.FinishRecording(0, 1).ok());
  EXPECT_THAT(ActionsOf(InFile(0, 1).macData),
              testing::ElementsAre(Recorded{0x04, 1, 40}, Recorded{0x04, 2, 20}));
}

TEST_F(StoreRecordingTest, RecordingNeedsTheMacroUnderEdit) {
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  // The refused start leaves no recording behind, so finishing fails even for macro 0, which is
  // the one selected.
  EXPECT_EQ(store_.StartRecording(0, 1, 2).status, MacroEditStatus::NotCurrentMacro);
  EXPECT_FALSE(store_.IsRecording());
  EXPECT_EQ(store_.FinishRecording(0, 0).status, MacroEditStatus::NotRecording);
}

TEST_F(StoreRecordingTest, MacroDeletedDuringARecordingIsNotWrittenAndTheHookGoes) {
  ASSERT_TRUE(store_.SelectMacro(0, 1));
  ASSERT_TRUE(store_.StartRecording(0, 1, 2).ok());
  bool hookRemoved = false;
  store_.SetRecorderHook(std::make_unique<FakeHook>(hookRemoved));
  Record({{kKeyDown, kScanA, 0}});
  ASSERT_TRUE(store_.DeleteMacro(0, 1).ok());
  // Read after the deletion, so the file already lacks the macro. Equal bytes at the end show that
  // the failed finish wrote nothing.
  const std::string before = test::ReadFileBytes(store_.FilePath());
  // The index no longer names a macro, yet the recording still has to end and the hook has to go,
  // or key events would go on being caught for a macro that is gone.
  EXPECT_EQ(store_.FinishRecording(0, 1).status, MacroEditStatus::BadIndex);
  EXPECT_TRUE(hookRemoved);
  EXPECT_FALSE(store_.IsRecording());
  EXPECT_EQ(test::ReadFileBytes(store_.FilePath()), before);
}

TEST_F(StoreRecordingTest, OverBudgetRecordingIsStoredWhole) {
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  ASSERT_TRUE(store_.StartRecording(0, 0, 2).ok());
  // The store hands on the recorder's results, so the same loop finds the budget through it.
  const RecordedKey over = RecordUntilNotRecorded(store_, *clock_, kScanA, 1000);
  ASSERT_EQ(over.status, Status::Over);
  ASSERT_TRUE(store_.FinishRecording(0, 0).ok());
  const MacroEntry stored = InFile(0, 0);
  // The 249 actions before the limit and the one that crossed it: the store does not trim the
  // macro to fit.
  EXPECT_EQ(stored.macData.num, 250);
  EXPECT_TRUE(MacroExceedsDevice(stored.macData));  // over the budget, as the page then says
}

TEST_F(StoreRecordingTest, CaptureHookIsKeptUntilRemoved) {
  bool removed = false;
  store_.SetCaptureHook(std::make_unique<FakeHook>(removed));
  EXPECT_TRUE(store_.HasCaptureHook());
  store_.RemoveCaptureHook();
  // The flag shows that the hook was destroyed and not merely forgotten by the store.
  EXPECT_TRUE(removed);
  EXPECT_FALSE(store_.HasCaptureHook());
}

}  // namespace
}  // namespace zorv
