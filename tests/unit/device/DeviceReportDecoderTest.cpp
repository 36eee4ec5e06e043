#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "DeviceEventsTestSupport.h"
#include "TempDir.h"
#include "device/DeviceFeatureMaps.h"
#include "deviceconfig/ModelCapabilities.h"
#include "device/DeviceReportDecoder.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using test::Drain;
using test::FakeKeyboard;
using test::FakeMouse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kIndex = 3;

// A key report with the keys at these places down.
std::vector<uint8_t> Keys(std::set<int> down) {
  std::vector<uint8_t> r(22, 0);
  r[0] = 5;
  for (const int place : down) r[2 + place / 8] |= static_cast<uint8_t>(1 << (place % 8));
  return r;
}
std::vector<uint8_t> Knob(bool up, int value) {
  return {5, 0x40, static_cast<uint8_t>((up ? 0x80 : 0) | value)};
}
std::vector<uint8_t> Status(int reset, int slot, int mode) {
  return {5, 0x31, static_cast<uint8_t>(reset), static_cast<uint8_t>(slot), static_cast<uint8_t>(mode)};
}

class KeyboardDecodingTest : public testing::Test {
 protected:
  KeyboardDecodingTest() {
    keyboard_.places[0] = {241, 241};  // Fn
    keyboard_.places[1] = {4, 307};    // A letter; speed loop on the Fn layer
    keyboard_.places[2] = {306, 309};  // mode loop; on/off on the Fn layer
    keyboard_.places[9] = {313, 4};    // profile key for slot 0
    keyboard_.places[159] = {7, 328};
    decoder_.SetKeyboard(&keyboard_);
    decoder_.ResetSource(kIndex);
  }
  // Feeds the key states one after the other and returns the events.
  std::vector<DeviceEvent> Press(const std::vector<std::set<int>>& states) {
    for (const auto& down : states) decoder_.DecodeKeyboardReport(Keys(down), kIndex, kIndex);
    return Drain(queue_);
  }

  DeviceEventQueue queue_;
  DeviceFeatureMaps maps_;
  bool wireless_ = false;
  DeviceReportDecoder decoder_{queue_, maps_, [this] { return wireless_; }};
  FakeKeyboard keyboard_;
};

TEST_F(KeyboardDecodingTest, KeysGiveTheirEventAtReleaseWithTheLayerOfTheirPress) {
  struct Case {
    const char* name;
    std::vector<std::set<int>> states;
    std::vector<DeviceEvent> events;
  };
  const Case cases[] = {
      {"a letter makes nothing", {{1}, {}}, {}},
      {"a function key on the base layer", {{2}, {}}, {{kIndex, 3, -1, 306}}},
      {"the profile key", {{9}, {}}, {{kIndex, 2, -1, 313}}},
      {"the key of the last place", {{159}, {}}, {}},
      {"Fn held: the Fn-layer code of a letter key", {{0}, {0, 1}, {0}, {}}, {{kIndex, 3, -1, 307}}},
      {"Fn pressed after the key: the base code", {{2}, {0, 2}, {0}, {}}, {{kIndex, 3, -1, 306}}},
      {"Fn let go before the key: still the Fn layer", {{0}, {0, 2}, {2}, {}}, {{kIndex, 3, -1, 309}}},
      {"Fn alone makes nothing", {{0}, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decoder_.ResetSource(kIndex);
    EXPECT_EQ(Press(c.states), c.events);
  }
}

TEST_F(KeyboardDecodingTest, KnobUsesTheDirectionsKeyAndItsFnLayer) {
  keyboard_.knobUp = KeyCodePair{319, 313};
  keyboard_.knobDown = KeyCodePair{4, 320};
  decoder_.DecodeKeyboardReport(Knob(true, 5), kIndex, kIndex);
  decoder_.DecodeKeyboardReport(Knob(false, 2), kIndex, kIndex);  // a letter: nothing
  decoder_.DecodeKeyboardReport(Keys({0}), kIndex, kIndex);       // Fn down
  decoder_.DecodeKeyboardReport(Knob(true, 1), kIndex, kIndex);
  decoder_.DecodeKeyboardReport(Knob(false, 0x7F), kIndex, kIndex);
  EXPECT_THAT(Drain(queue_), ElementsAre(DeviceEvent{kIndex, 3, 5, 319}, DeviceEvent{kIndex, 2, -1, 313},
                                         DeviceEvent{kIndex, 3, 0x7F, 320}));
}

TEST_F(KeyboardDecodingTest, KnobOfASlotWithoutTheKeyMakesNothing) {
  decoder_.DecodeKeyboardReport(Knob(true, 1), kIndex, kIndex);
  EXPECT_THAT(Drain(queue_), IsEmpty());
}

TEST_F(KeyboardDecodingTest, SourcesKeepTheirOwnFnState) {
  decoder_.ResetSource(kWirelessSource);
  decoder_.DecodeKeyboardReport(Keys({0}), kIndex, kIndex);  // Fn held on the reader
  decoder_.DecodeKeyboardReport(Keys({0, 1}), 0, kWirelessSource);
  decoder_.DecodeKeyboardReport(Keys({0}), 0, kWirelessSource);
  // The key went down on the wireless source, whose Fn is not held: the base code (a letter).
  EXPECT_THAT(Drain(queue_), IsEmpty());
}

TEST_F(KeyboardDecodingTest, ResetReportStopsTheWiredTimerAndSetsTheFlagOnlyWithoutWireless) {
  decoder_.DecodeKeyboardReport(Status(1, 0, 0), kIndex, kIndex);
  EXPECT_EQ(decoder_.ResetReportEntry(), kIndex) << "the flag names the keyboard that was reset";
  decoder_.ClearResetReportFlag();
  wireless_ = true;
  decoder_.DecodeKeyboardReport(Status(1, 0, 0), 0, kWirelessSource);
  EXPECT_EQ(decoder_.ResetReportEntry(), -1);
  EXPECT_THAT(keyboard_.calls, ElementsAre("reset wired", "reset wireless"));
}

TEST_F(KeyboardDecodingTest, StatusThatChangedTheSlotTakesTheEventOfTheNextKeyChange) {
  // The profile key goes down; the device switches its slot and says so before the key is let go.
  decoder_.DecodeKeyboardReport(Keys({9}), kIndex, kIndex);
  decoder_.DecodeKeyboardReport(Status(0, 1, 0x83), kIndex, kIndex);
  EXPECT_THAT(keyboard_.calls, ElementsAre("slot 1 mode 131"));
  ASSERT_TRUE(decoder_.StatusSkip());
  EXPECT_THAT(Press({{}}), IsEmpty()) << "the release makes no second slot change";
  EXPECT_FALSE(decoder_.StatusSkip());
  EXPECT_THAT(Press({{2}, {}}), ElementsAre(DeviceEvent{kIndex, 3, -1, 306}));
  // The next change of a key is taken, whatever key it is: here the press of a letter, not
  // the mode key after it.
  decoder_.DecodeKeyboardReport(Status(0, 0, 0x81), kIndex, kIndex);
  EXPECT_THAT(Press({{1}, {1, 2}, {1}}), ElementsAre(DeviceEvent{kIndex, 3, -1, 306}));
}

TEST_F(KeyboardDecodingTest, FnIsFollowedAcrossASlotChange) {
  struct Case {
    const char* name;
    std::vector<std::set<int>> states;  // after Fn + the profile key went down and the slot changed
  };
  const Case cases[] = {
      {"Fn let go first, then the key", {{9}, {}}},
      {"the key let go first, then Fn", {{0}, {}}},
      {"both in one report", {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decoder_.ResetSource(kIndex);
    Press({{0}, {0, 9}});
    decoder_.DecodeKeyboardReport(Status(0, 1, 0x83), kIndex, kIndex);
    EXPECT_THAT(Press(c.states), IsEmpty()) << "the device switched the slot itself";
    // Fn is up: the letter key plays its base code (nothing), not its Fn-layer speed loop.
    EXPECT_THAT(Press({{1}, {}}), IsEmpty());
    EXPECT_THAT(Press({{2}, {}}), ElementsAre(DeviceEvent{kIndex, 3, -1, 306}));
  }
}

TEST_F(KeyboardDecodingTest, StatusThatChangedNothingSkipsNothing) {
  keyboard_.slotChanges = false;
  decoder_.DecodeKeyboardReport(Status(0, 0, 0x81), kIndex, kIndex);
  EXPECT_FALSE(decoder_.StatusSkip());
  EXPECT_THAT(Press({{2}, {}}), ElementsAre(DeviceEvent{kIndex, 3, -1, 306}));
}

TEST_F(KeyboardDecodingTest, ReportsShorterThanTheirLayoutChangeNothing) {
  keyboard_.knobUp = KeyCodePair{319, 319};
  const std::vector<std::vector<uint8_t>> cut = {
      {},
      {5},
      {5, 0x00},                   // the wireless link's two-byte report
      std::vector<uint8_t>(21, 0),  // keys, one byte short
      {5, 0x31, 0, 1},             // status without its lighting mode
      {5, 0x40},                   // knob without its value
  };
  decoder_.DecodeKeyboardReport(Keys({9}), kIndex, kIndex);  // the profile key is held
  for (const auto& report : cut) {
    std::vector<uint8_t> r = report;
    if (r.size() == 21) r[0] = 5;
    decoder_.DecodeKeyboardReport(r, kIndex, kIndex);
  }
  EXPECT_THAT(Drain(queue_), IsEmpty()) << "no release was read into a short report";
  EXPECT_THAT(keyboard_.calls, IsEmpty());
  EXPECT_THAT(Press({{}}), ElementsAre(DeviceEvent{kIndex, 2, -1, 313})) << "the real release, once";
}

// ---- the mouse

class MouseDecodingTest : public testing::Test {
 protected:
  MouseDecodingTest() {
    maps_.SetReader(ReadDeviceEventMaps);
    decoder_.SetMouse(&mouse_);
    WriteKeyMap({});
  }
  // [KEYMAP] K<n>_MAP = n - 1 unless `values` says otherwise (the identity map).
  void WriteKeyMap(const std::map<int, int>& values) {
    const auto file = folder_.path() / "Config" / "DeviceFeature.ini";
    std::filesystem::create_directories(file.parent_path());
    std::vector<PrivateProfile::Entry> entries;
    for (int n = 1; n <= 16; ++n) {
      const auto v = values.find(n);
      entries.emplace_back("K" + std::to_string(n) + "_MAP",
                           std::to_string(v != values.end() ? v->second : n));
    }
    PrivateProfile::WriteEntries(file, "KEYMAP", entries);
  }
  // Presses and lets go of button b with the bytes of the report.
  std::vector<DeviceEvent> Click(int b, uint8_t profile, uint8_t rate, uint8_t stage, uint8_t function) {
    std::vector<uint8_t> r(10, 0);
    r[0] = 5;
    r[2 + b / 8] = static_cast<uint8_t>(1 << (b % 8));
    r[6] = profile;
    r[7] = rate;
    r[8] = stage;
    r[9] = function;
    decoder_.DecodeMouseReport(r, kIndex, folder_.path());
    EXPECT_THAT(Drain(queue_), IsEmpty()) << "a press is only stored";
    r[2] = r[3] = 0;
    decoder_.DecodeMouseReport(r, kIndex, folder_.path());
    return Drain(queue_);
  }

  test::TempDir folder_;
  DeviceEventQueue queue_;
  DeviceFeatureMaps maps_;
  DeviceReportDecoder decoder_{queue_, maps_, [] { return false; }};
  FakeMouse mouse_;
};

TEST_F(MouseDecodingTest, ButtonsMakeTheEventOfTheirFunctionType) {
  struct Case {
    int type;
    std::vector<DeviceEvent> events;
  };
  const Case cases[] = {
      {6, {{kIndex, 1, 9, 2}}},
      {11, {{kIndex, 1, 9, 2}}},
      {12, {{kIndex, 1, 9, 2}}},
      {22, {{kIndex, 2, 9, 1}}},
      {26, {{kIndex, 2, 9, 1}}},
      {16, {{kIndex, 3, 9, 0x47}}},
      {21, {{kIndex, 3, 9, 0x47}}},
      {10, {{kIndex, 4, 9, 4}}},
      {1, {}},
      {27, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    mouse_.types = {{9, c.type}};
    EXPECT_EQ(Click(9, 1, 4, 2, 0x47), c.events);
  }
}

TEST_F(MouseDecodingTest, DpiKeysOnlyForAnEnabledStageOfTheProfile) {
  mouse_.types = {{0, 6}};
  EXPECT_THAT(Click(0, 0, 0, 0, 0), IsEmpty()) << "stage byte 0";
  EXPECT_THAT(Click(0, 0, 0, 3, 0), IsEmpty()) << "stage 3 is switched off";
  EXPECT_THAT(Click(0, 0, 0, 5, 0), IsEmpty()) << "beyond the four stages";
  EXPECT_THAT(Click(0, 0, 0, 4, 0), ElementsAre(DeviceEvent{kIndex, 1, 0, 4}));
  EXPECT_THAT(Click(0, 0, 0, 1, 0), ElementsAre(DeviceEvent{kIndex, 1, 0, 1}));
}

TEST_F(MouseDecodingTest, ButtonsAreFoundThroughTheKeyMapOfTheFeatureFile) {
  // Button 2 is looked up with key 3: K5_MAP = 3 maps it to page key 4.
  WriteKeyMap({{3, 99}, {5, 3}});
  mouse_.types = {{4, 10}};
  EXPECT_THAT(Click(2, 0, 8, 0, 0), ElementsAre(DeviceEvent{kIndex, 4, 2, 8}));
  // A button whose key the map lacks is looked up by its own number.
  WriteKeyMap({{1, 50}});  // nothing maps to key 1 any more
  mouse_.types = {{0, 10}};
  EXPECT_THAT(Click(0, 0, 2, 0, 0), ElementsAre(DeviceEvent{kIndex, 4, 0, 2}));
  // A page key the profile does not hold makes nothing.
  mouse_.types = {};
  EXPECT_THAT(Click(0, 0, 2, 0, 0), IsEmpty());
}

TEST_F(MouseDecodingTest, ReportsShorterThanTheirLayoutChangeNothing) {
  mouse_.types = {{0, 10}};
  std::vector<uint8_t> press(10, 0);
  press[0] = 5;
  press[2] = 1;
  press[7] = 4;
  decoder_.DecodeMouseReport(press, kIndex, folder_.path());
  for (const size_t length : {0u, 2u, 9u}) {
    decoder_.DecodeMouseReport(std::vector<uint8_t>(length, 0), kIndex, folder_.path());
  }
  EXPECT_THAT(Drain(queue_), IsEmpty());
  press[2] = 0;
  decoder_.DecodeMouseReport(press, kIndex, folder_.path());
  EXPECT_THAT(Drain(queue_), ElementsAre(DeviceEvent{kIndex, 4, 0, 4}));
}

TEST(DeviceFeatureMapsTest, TheSmallerKeyNumberWinsAndMissingValuesReadAsZero) {
  test::TempDir folder;
  const auto file = folder.path() / "Config" / "DeviceFeature.ini";
  std::filesystem::create_directories(file.parent_path());
  PrivateProfile::WriteInt(file, "KEYMAP", "K2_MAP", 7);
  PrivateProfile::WriteInt(file, "KEYMAP", "K9_MAP", 7);
  PrivateProfile::WriteString(file, "KEYMAP", "K3_MAP", "12abc");
  PrivateProfile::WriteInt(file, "LEDMAP", "LED4_MAP", 130);
  PrivateProfile::WriteInt(file, "LEDMAP", "LED6_MAP", 130);
  DeviceFeatureMaps maps;
  maps.SetReader(ReadDeviceEventMaps);
  maps.Load(folder.path());
  EXPECT_EQ(maps.KeyNumber(7), 1);
  EXPECT_EQ(maps.KeyNumber(12), 2);
  EXPECT_EQ(maps.KeyNumber(0), 0) << "K1_MAP is missing: value 0 maps to key 0";
  EXPECT_EQ(maps.KeyNumber(8), std::nullopt);
  EXPECT_EQ(maps.LedModeOf(130), 4);
  EXPECT_EQ(maps.LedModeOf(0), 0);
  EXPECT_EQ(maps.LedModeOf(131), std::nullopt);
  EXPECT_EQ(maps.LedMap().size(), 14u);
}

TEST(DeviceEventQueueTest, KeepsOrderAndDropsBeyondItsLimit) {
  DeviceEventQueue queue;
  for (int i = 0; i < static_cast<int>(DeviceEventQueue::kLimit); ++i)
    ASSERT_TRUE(queue.Push({0, 3, i, 306}));
  EXPECT_FALSE(queue.Push({0, 3, -1, 306}));
  const auto events = Drain(queue);
  ASSERT_EQ(events.size(), DeviceEventQueue::kLimit);
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].value, static_cast<int>(i));
  queue.Stop();
  EXPECT_FALSE(queue.Push({0, 3, 0, 306}));
  EXPECT_EQ(queue.WaitPop(), std::nullopt);
}

}  // namespace
}  // namespace zorv
