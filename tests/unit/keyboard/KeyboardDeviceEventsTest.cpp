// The keyboard's side of the device events on the sample keyboard: the status poll, the
// device keys, the status reports and the wireless replies, with the apply worker running
// where it matters (also run under ThreadSanitizer).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "ApplyHarness.h"
#include "RecordingStatusDisplay.h"
#include "device/SimulatedWirelessComponent.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardDeviceEvents.h"

namespace zorv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A key of the keyboard at entry 0, as the dispatcher hands it over.
DeviceKey Key(int code, bool entryPresent, bool currentDevice = false) {
  return {.entry = 0, .keyNumber = 0, .code = code, .entryPresent = entryPresent, .currentDevice = currentDevice};
}

// Notes the calls in order as text. A refresh may start a real apply on the worker, so a test that
// causes one has to wait for idle before it goes on or ends.
class RecordingStatusHost : public RecordingStatusDisplay<KeyboardStatusHost> {
 public:
  explicit RecordingStatusHost(KeyboardController& controller) : controller_(controller) {}
  void RefreshConnectionUI(bool startApply) override {
    calls.push_back("refresh");
    // As the main window does with a device open.
    if (startApply) controller_.StartApply(true);
  }

 private:
  KeyboardController& controller_;
};

class KeyboardDeviceEventsTest : public ApplyFixture {
 protected:
  // Lets the work started by the base fixture finish and drops its page events, so each test sees
  // just its own.
  KeyboardDeviceEventsTest() {
    WaitIdle();
    page_.Clear();
  }
  // A status poll, with its answer from the worker taken on the UI thread.
  void Poll(bool force, bool takeStatus) {
    // The call returns before the worker has answered; the UI queue must be run until the poll is
    // no longer marked as running, or the host would not have its calls yet.
    events_.OnStatusPoll(force, takeStatus);
    ASSERT_TRUE(ui_.RunUntil([&] { return !controller_.StatusPollRunning(); }));
  }
  // The set of the slot that is current at the time of the call. A reference kept across a slot
  // change still points to the old slot's set.
  LedSet& CurrentSet() { return Model().slotLedSets[static_cast<size_t>(controller_.CurrentSlot())]; }

  // The events object is given the states and the host, so both are declared before it.
  DeviceLinkStates states_;
  RecordingStatusHost host_{controller_};
  KeyboardDeviceEvents events_{controller_, link_, states_, &page_, &host_};
};

TEST_F(KeyboardDeviceEventsTest, StatusPollShowsBatteryAndChargingByTheSlotOfTheCurrentDevice) {
  struct Case {
    const char* name;
    int deviceSlot;
    uint8_t link;
    uint8_t battery;
    std::vector<std::string> calls;
    int linkState;
  };
  // Battery values above 100 are shown as 100, as 0xFF and 0xE4 are. The shade is "fore" at 16 and
  // 25 and "background" at 100. In the last row the keyboard reports link 0, yet charging is 1 and
  // the link state is 1, because slot 1 is the first entry and not the receiver.
  const Case cases[] = {
      {"receiver, full and charging", 2, 1, 0xFF, {"battery 100 background", "charging 1"}, 1},
      {"receiver, exactly 25", 2, 1, 25, {"battery 25 fore", "charging 0"}, 1},
      {"receiver, link down", 2, 0, 0xE4, {"battery 100 background", "charging 0"}, 0},
      {"first entry: charging follows the link", 1, 0, 0x10, {"battery 16 fore", "charging 1"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard_->EditState([&](FirmwareState& s) {
      s.linkState = c.link;
      s.battery = c.battery;
    });
    host_.deviceSlot = c.deviceSlot;
    host_.calls.clear();
    // A last state equal to the new one means no change; otherwise a refresh would be added to the
    // calls compared below.
    states_.SetLastLinkState(c.linkState);  // no connection refresh
    Poll(false, false);
    EXPECT_EQ(host_.calls, c.calls);
    EXPECT_EQ(states_.LinkState(), c.linkState);
  }
}

TEST_F(KeyboardDeviceEventsTest, StatusPollTakesTheStatusValueAndRefreshesTheConnectionWhenAsked) {
  keyboard_->EditState([](FirmwareState& s) { s.statusValue = 9; });
  controller_.SetStatusValue(0);
  states_.SetLastLinkState(1);
  // Without takeStatus the battery is still shown, but the status value 9 is not taken over.
  Poll(false, false);
  EXPECT_EQ(controller_.StatusValue(), 0);
  EXPECT_THAT(host_.calls, Not(Contains("refresh")));

  Poll(false, true);
  EXPECT_EQ(controller_.StatusValue(), 9);
  EXPECT_THAT(host_.calls, Not(Contains("refresh")));

  // Forced: the connection refresh, whose full apply starts when the poll has let go.
  TakeFrames();
  Poll(true, true);
  EXPECT_THAT(host_.calls, Contains("refresh"));
  // The refresh has started an apply; its frames and its result are complete only after this wait.
  WaitIdle();
  EXPECT_EQ(page_.Results().size(), 1u);
  const auto frames = Shapes(TakeFrames());
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], (FrameShape{0x81, 0, 0, 3})) << "the poll's read comes whole before the apply";
  EXPECT_EQ(frames[1].command, 0x82);
}

TEST_F(KeyboardDeviceEventsTest, LinkChangeAndAdoptFlagRefreshTheConnection) {
  // The keyboard reports link 1, so a last state of 0 makes this poll see a change.
  states_.SetLastLinkState(0);
  Poll(false, false);
  EXPECT_THAT(host_.calls, Contains("refresh"));
  EXPECT_EQ(states_.LastLinkState(), 1);
  WaitIdle();
  host_.calls.clear();
  // The link no longer changes here, so the refresh can come only from this flag.
  controller_.SetAdoptDeviceSlot();
  Poll(false, false);
  EXPECT_THAT(host_.calls, Contains("refresh"));
  WaitIdle();
}

TEST_F(KeyboardDeviceEventsTest, FailedReadOnTheReceiverMarksTheLinkDown) {
  states_.SetLinkState(1);
  states_.SetLastLinkState(1);
  // Makes the keyboard's replies fail, so each poll below ends without a status.
  keyboard_->SetReplyFault(ReplyFault::Fail);
  Poll(false, false);
  EXPECT_EQ(states_.LinkState(), 1) << "without takeStatus";
  Poll(false, true);
  // The state falls to 0 while the last one is still 1; that change brings exactly one refresh.
  EXPECT_EQ(states_.LinkState(), 0);
  EXPECT_THAT(host_.calls, ElementsAre("refresh"));
  WaitIdle();
  // Slot 1 is the first entry, not the receiver, and a failed read there says nothing about the
  // wireless link.
  host_.deviceSlot = 1;
  states_.SetLinkState(1);
  Poll(false, true);
  EXPECT_EQ(states_.LinkState(), 1) << "the first entry's link stays";
  WaitIdle();
}

TEST_F(KeyboardDeviceEventsTest, StatusPollIsDroppedWhileAnApplyRuns) {
  // Holds the worker partway through the apply, so the poll below meets a running apply every time
  // and not by chance of timing.
  clock_.GateAfter(1);
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  // Counted while the worker is held, so one more frame could only come from the poll.
  const size_t frames = keyboard_->Frames().size();
  Poll(true, true);
  EXPECT_THAT(host_.calls, IsEmpty());
  EXPECT_EQ(keyboard_->Frames().size(), frames);
  // The gate must open before WaitIdle, which would otherwise wait for a worker that is still
  // held.
  clock_.Release();
  WaitIdle();
}

TEST_F(KeyboardDeviceEventsTest, ProfileKeysSwitchTheSlotAndApplyIt) {
  ASSERT_EQ(controller_.CurrentSlot(), 0);
  // Code 312 moves from slot 0 to slot 1. The second flag marks the current device, and that is
  // what makes the page select the slot as well.
  events_.OnDeviceProfileKey(Key(312, true, true));
  EXPECT_EQ(controller_.CurrentSlot(), 1);
  WaitIdle();
  EXPECT_THAT(page_.Events(), Contains("SelectSlotUi 1"));
  EXPECT_EQ(page_.Results().size(), 1u);
  EXPECT_EQ(keyboard_->State().activeSlot, 1) << "the full apply put the device on the slot";

  page_.Clear();
  // Code 313 goes to slot 0. For a device that is not the current one the slot still changes, but
  // the page is not told to select it.
  events_.OnDeviceProfileKey(Key(313, true, false));
  EXPECT_EQ(controller_.CurrentSlot(), 0);
  WaitIdle();
  EXPECT_THAT(page_.Events(), Not(Contains("SelectSlotUi 0"))) << "not the current device";

  page_.Clear();
  events_.OnDeviceProfileKey(Key(314, false, false));
  EXPECT_EQ(controller_.CurrentSlot(), 0) << "an absent entry outside wireless mode";
  WaitIdle();
  page_.Clear();
  // 315 is no profile key: even for a present, current device it causes no event.
  events_.OnDeviceProfileKey(Key(315, true, true));
  EXPECT_THAT(page_.Events(), IsEmpty());
}

TEST_F(KeyboardDeviceEventsTest, LightingKeysMirrorTheDeviceInTheCurrentSet) {
  struct Case {
    int code;
    int mode, brightness, speed;  // before
    int modeAfter, brightnessAfter, speedAfter;
  };
  // The keys that loop wrap round: mode 8 to 0, brightness 6 to 1, speed 7 to 1. The up and down
  // keys stop at the ends, brightness at 6 and 1, speed at 7 and 1. Code 309 takes mode 8 to 0 and
  // leaves mode 3 as it is. 326 changes nothing in mode 2.
  const Case cases[] = {
      {306, 8, 3, 3, 0, 3, 3}, {306, 3, 3, 3, 4, 3, 3}, {309, 8, 3, 3, 0, 3, 3}, {309, 3, 3, 3, 3, 3, 3},
      {308, 1, 6, 3, 1, 1, 3}, {308, 1, 2, 3, 1, 3, 3}, {319, 1, 6, 3, 1, 6, 3}, {320, 1, 1, 3, 1, 1, 3},
      {320, 1, 4, 3, 1, 3, 3}, {307, 1, 3, 7, 1, 3, 1}, {321, 1, 3, 7, 1, 3, 7}, {322, 1, 3, 1, 1, 3, 1},
      {322, 1, 3, 5, 1, 3, 4}, {326, 2, 3, 3, 2, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    LedSet& set = CurrentSet();
    set[0].curselmode = c.mode;
    // Brightness and speed belong to the mode that was selected before the key; the checks below
    // read that same record even when the key has changed the mode.
    set[static_cast<size_t>(c.mode)].brightnessvalue = c.brightness;
    set[static_cast<size_t>(c.mode)].frequencyvalue = c.speed;
    page_.Clear();
    events_.OnDeviceFuncKey(Key(c.code, true));
    EXPECT_EQ(set[0].curselmode, c.modeAfter);
    EXPECT_EQ(controller_.CurrentLedMode(), c.modeAfter);
    EXPECT_EQ(set[static_cast<size_t>(c.mode)].brightnessvalue, c.brightnessAfter);
    EXPECT_EQ(set[static_cast<size_t>(c.mode)].frequencyvalue, c.speedAfter);
    // The page is told the mode after each of these keys, even when a value was already at its
    // end.
    EXPECT_THAT(page_.Events(), ElementsAre("SelectLedModeUi " + std::to_string(c.modeAfter)));
  }
}

TEST_F(KeyboardDeviceEventsTest, ModeLoopKeyGoesBackToTheFirstModeFromEveryModePastTheLoop) {
  // Modes 9 to 13 are reached from the lighting page; the device's loop key takes them to 0,
  // never to a mode 14 that does not exist.
  for (int mode = 0; mode < kLedModes; ++mode) {
    SCOPED_TRACE(mode);
    LedSet& set = CurrentSet();
    set[0].curselmode = mode;
    page_.Clear();
    events_.OnDeviceFuncKey(Key(306, true));
    // Mode 7 still goes on to 8; 8 and the modes up to 13 go back to 0.
    const int expected = mode >= 8 ? 0 : mode + 1;
    EXPECT_EQ(set[0].curselmode, expected);
    EXPECT_EQ(controller_.CurrentLedMode(), expected);
    EXPECT_THAT(page_.Events(), ElementsAre("SelectLedModeUi " + std::to_string(expected)));
  }
}

TEST_F(KeyboardDeviceEventsTest, ColourLoopMovesTheSingleColourOnlyInASingleColourMode) {
  Model().singleColourModeA = 5;
  Model().singleColourModeB = 9;
  // Place 6 is the last of the seven colours, so the next step wraps to 0. The enable moves with
  // it: place 6 is switched off and place 0 on.
  Model().singleColourA = 6;
  LedSet& set = CurrentSet();
  set[0].curselmode = 5;
  events_.OnDeviceFuncKey(Key(325, true));
  EXPECT_EQ(Model().singleColourA, 0);
  EXPECT_EQ(set[5].colours[6].enabled, 0);
  EXPECT_EQ(set[5].colours[0].enabled, 1);
  // Mode 4 is neither of the two single-colour modes; comparing the whole record shows that the
  // key left it alone.
  set[0].curselmode = 4;
  const LedMode before = set[4];
  events_.OnDeviceFuncKey(Key(325, true));
  EXPECT_EQ(set[4], before);
  EXPECT_EQ(Model().singleColourA, 0);
}

TEST_F(KeyboardDeviceEventsTest, DeviceKeysOfAnAbsentEntryWaitForWirelessMode) {
  LedSet& set = CurrentSet();
  set[0].curselmode = 3;
  events_.OnDeviceFuncKey(Key(306, false));
  EXPECT_EQ(set[0].curselmode, 3);
  EXPECT_THAT(page_.Events(), IsEmpty());
  // The same key for the same absent entry now counts, since in wireless mode an entry need not be
  // present.
  link_.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  events_.OnDeviceFuncKey(Key(306, false));
  EXPECT_EQ(set[0].curselmode, 4);
  link_.transport().SetWirelessMode(DeviceKind::Keyboard, false);
}

TEST_F(KeyboardDeviceEventsTest, KeyCodesOfTheCurrentSlotByMatrixPlace) {
  const MatrixKeyCodes keys = events_.MatrixKeys();
  // The array is indexed by first number × 8 plus second: "9_1" is 73 and "15_5" is 125.
  EXPECT_EQ(keys[9 * 8 + 1].base, 4);     // "9_1" holds A
  EXPECT_EQ(keys[15 * 8 + 5].base, 241);  // "15_5" holds Fn
  // Collects the places in use, then finds the first free one and checks that both layers hold 255
  // there; one free place is enough.
  std::set<std::string> used;
  for (const auto& [name, key] : Model().slotMaps[0]) used.insert(key.matrixPos);
  for (int place = 0; place < kMatrixKeys; ++place) {
    if (used.count(std::to_string(place / 8) + "_" + std::to_string(place % 8)) != 0) continue;
    EXPECT_EQ(keys[static_cast<size_t>(place)].base, 255) << "the empty place " << place;
    EXPECT_EQ(keys[static_cast<size_t>(place)].fn, 255);
    break;
  }
  const auto up = events_.KnobKey(true);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->base, 233);
  EXPECT_EQ(up->fn, 319);
  // The knob keys are found by name in the current slot's map, so a missing entry gives no value
  // instead of a default code.
  Model().slotMaps[0].erase("btn_KB_Scr_Dn0");
  EXPECT_EQ(events_.KnobKey(false), std::nullopt);
}

TEST_F(KeyboardDeviceEventsTest, StatusReportsMoveThePageToTheDevicesSlotAndMode) {
  // Same slot, mode 3 (device mode 132): the mode follows.
  controller_.SetCurrentLedMode(0);
  CurrentSet()[0].curselmode = 0;
  // Device mode 132 is 0x84, which stands for page mode 3. The result is true when the report
  // differs from what was known, so the same report again returns false.
  EXPECT_TRUE(events_.DeviceSlotAndMode(0, 132));
  EXPECT_EQ(CurrentSet()[0].curselmode, 3);
  EXPECT_EQ(controller_.CurrentLedMode(), 3);
  EXPECT_THAT(page_.Events(), ElementsAre("SelectLedModeUi 3"));
  EXPECT_FALSE(events_.DeviceSlotAndMode(0, 132)) << "nothing changed";

  // Another slot with a device mode the map lacks: mode 0 there.
  page_.Clear();
  EXPECT_TRUE(events_.DeviceSlotAndMode(1, 0x7E));
  EXPECT_EQ(controller_.CurrentSlot(), 1);
  EXPECT_EQ(Model().slotLedSets[1][0].curselmode, 0);
  EXPECT_EQ(controller_.DeviceSlot(), 1);
  // The keyboard switched by itself: the switch's full apply starts, as for its slot key.
  EXPECT_THAT(page_.Events(), ElementsAre("ShowSlotProfileNames 1 Office|Gaming", "RefreshLedPage", "ResetKeyPageView",
                                          "SetStatusTimer 0", "ShowApplyProgress 1 1"));

  // A slot the program does not keep.
  page_.Clear();
  // Slot 3 is new as a report, so the result is true, but the current slot stays 1 and the page
  // hears nothing.
  EXPECT_TRUE(events_.DeviceSlotAndMode(3, 129));
  EXPECT_EQ(controller_.CurrentSlot(), 1);
  EXPECT_THAT(page_.Events(), IsEmpty());
}

TEST_F(KeyboardDeviceEventsTest, ResetReportStopsTimerThreeAndLoadsTheFactoryConfiguration) {
  controller_.SetTimerArmed(true);
  // The flag is true for the link that has a status poll timer; the timer is disarmed and the page
  // is told to stop it.
  events_.DeviceWasReset(true);
  EXPECT_FALSE(controller_.TimerArmed());
  EXPECT_THAT(page_.Events(), Contains("SetStatusTimer 0"));
  // All four stamps in the settings file become 255, as after a reset asked for by the program.
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(IniStamp(slot), 255);

  page_.Clear();
  controller_.SetTimerArmed(true);
  events_.DeviceWasReset(false);
  EXPECT_TRUE(controller_.TimerArmed()) << "the wireless link has no keyboard status poll timer";
}

// ---- the wireless link

class WirelessRepliesTest : public KeyboardDeviceEventsTest {
 protected:
  WirelessRepliesTest() {
    // The callback can run on the worker's thread during an apply, so it only stores the event
    // under the mutex; the test hands it on later.
    component_ = std::make_shared<SimulatedWirelessComponent>(
        keyboard_, [this](uint64_t, uint32_t, int32_t code, const std::string& text) {
          std::lock_guard lock(eventsMutex_);
          wirelessEvents_.push_back({code, text});
        });
    link_.transport().SetWirelessComponent(component_);
    link_.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  }
  // Runs before the members go, so the transport is out of wireless mode by the time the event
  // list and its mutex are destroyed.
  ~WirelessRepliesTest() override { link_.transport().SetWirelessMode(DeviceKind::Keyboard, false); }
  // The component's events so far, handed to the link as the UI thread takes them.
  void DeliverEvents() {
    std::vector<std::pair<int32_t, std::string>> events;
    {
      // The list is swapped out under the lock and handled without it: handling a reply can send a
      // new request, and its answer needs the same mutex. Such answers wait for the next call.
      std::lock_guard lock(eventsMutex_);
      events.swap(wirelessEvents_);
    }
    for (const auto& [code, text] : events) wireless_.OnWirelessEvent(code, text);
  }
  // Looks through the frames the keyboard has received, so it is true only for requests that were
  // really sent.
  bool SentRequest(uint8_t command, uint16_t address) {
    for (const auto& f : keyboard_->Frames()) {
      if (f.command() == command && f.address() == address) return true;
    }
    return false;
  }

  std::shared_ptr<SimulatedWirelessComponent> component_;
  std::mutex eventsMutex_;
  std::vector<std::pair<int32_t, std::string>> wirelessEvents_;
  DeviceEventQueue queue_;
  DeviceFeatureMaps maps_;
  DeviceReportDecoder decoder_{queue_, maps_, [] { return true; }};
  // Declared last because it is given pointers to the decoder and the other objects above.
  WirelessLink wireless_{{nullptr, &link_.transport(), nullptr, nullptr, &decoder_, &events_}};
};

TEST_F(WirelessRepliesTest, SettingsRepliesReachTheController) {
  keyboard_->EditState([](FirmwareState& s) {
    s.stamps = {0x1234, 0xABCD, 7, 8};
    s.activeSlot = 1;
    s.sleepSeconds = 30;
    s.powerDownSeconds = 900;
  });
  DeviceRequestBlock& block = link_.KeyboardBlock();
  // The block is filled again for each read. In wireless mode the read just sends the request; the
  // four answers wait as events until DeliverEvents.
  for (const uint8_t sub : {1, 2, 3, 4}) {
    block.opcode = kOpSettings;
    block.subCommand = sub;
    link_.DeviceRead(DeviceKind::Keyboard);
  }
  DeliverEvents();
  EXPECT_EQ(controller_.DeviceStamps(), (std::array<uint16_t, 4>{0x1234, 0xABCD, 7, 8}));
  EXPECT_EQ(controller_.DeviceSlot(), 1);
  // The model counts sleep in minutes, so 30 seconds is raised to 60 and becomes 1. The power-down
  // time below stays in seconds.
  EXPECT_EQ(Model().sleepTime, 1) << "30 seconds read as 60";
  EXPECT_EQ(Model().powerDownTime, 900);
}

TEST_F(WirelessRepliesTest, LightingHeaderDuringAnApplyRequestsTheRecordOnlyAfterIt) {
  keyboard_->EditState([](FirmwareState& s) {
    auto& l = s.active().lighting;
    // 0xC3 without 0x40 is 0x83, which the device mode map gives as page mode 2.
    l[0] = 0xC3;  // device mode 0x83 with bit 6: page mode 2
    l[1] = 0xFF;
    const size_t record = 3 * 25;  // the record of 0x43 without bit 6
    l[record + 0] = 3;  // speed
    l[record + 1] = 1;  // direction
    l[record + 2] = 2;  // 6 - brightness
    // Bits 0 and 2 are set, so colours 0 and 2 are enabled and colour 1 is not.
    l[record + 3] = 0x05;
    l[record + 4] = 0x11;  // colour 0: green, red, blue
    l[record + 5] = 0x22;
    l[record + 6] = 0x33;
  });
  clock_.GateAfter(1);
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  // The header's reply arrives while the worker is in the middle of its traffic.
  wireless_.OnWirelessEvent(kWirelessReplyFirst + 9, "06 00 01 89 05 00 00 00 19 C3 FF 00");
  EXPECT_EQ(controller_.CurrentLedMode(), 2);
  EXPECT_EQ(CurrentSet()[0].curselmode, 2);
  // The header is handled at once, and mode 2 is already selected, but the request for its record
  // is put off until the worker is idle.
  EXPECT_FALSE(SentRequest(0x89, 3 * 25)) << "not while the worker uses the request block";
  {
    std::lock_guard lock(eventsMutex_);
    // Drops the answers to the apply's earlier traffic while the worker is held, so the search
    // below sees only later ones.
    wirelessEvents_.clear();
  }
  clock_.Release();
  WaitIdle();
  EXPECT_TRUE(SentRequest(0x89, 3 * 25));

  // The record's reply (report bytes 5 to 7: sub-command 0, address 0x004B) fills the current
  // mode's record.
  std::string record;
  {
    std::lock_guard lock(eventsMutex_);
    for (const auto& [code, text] : wirelessEvents_) {
      // Each byte takes three characters in the text, so position 15 is byte 5, and 8 characters
      // cover bytes 5 to 7. Offset 3 × 25 = 75 is 0x004B, written low byte first.
      if (code == kWirelessReplyFirst + 9 && text.substr(15, 8) == "00 4B 00") record = text;
    }
  }
  ASSERT_FALSE(record.empty());
  wireless_.OnWirelessEvent(kWirelessReplyFirst + 9, record);
  const LedMode& mode = CurrentSet()[2];
  EXPECT_EQ(mode.frequencyvalue, 3);
  EXPECT_EQ(mode.directionsel, 1);
  // The stored 2 is read back as 6 - 2 = 4.
  EXPECT_EQ(mode.brightnessvalue, 4);
  ASSERT_EQ(mode.colours.size(), 7u);
  EXPECT_EQ(mode.colours[0].enabled, 1);
  EXPECT_EQ(mode.colours[1].enabled, 0);
  EXPECT_EQ(mode.colours[2].enabled, 1);
  // The bytes 11, 22, 33 are green, red and blue. The model keeps red first under a full top byte,
  // which gives FF 22 11 33.
  EXPECT_EQ(mode.colours[0].colour, 0xFF221133u);
}

TEST_F(WirelessRepliesTest, ResetOfTheLinkWaitsForTheApply) {
  clock_.GateAfter(1);
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  wireless_.OnWirelessEvent(kWirelessNeedsReset, "");
  // A reset in the middle of the apply would cut into its traffic, so the request is kept and
  // carried out once, after the worker has finished.
  EXPECT_EQ(component_->Resets(), 0);
  clock_.Release();
  WaitIdle();
  EXPECT_EQ(component_->Resets(), 1);
}

}  // namespace
}  // namespace zorv::test
