// The keyboard device writer: staging in device order and the frames of a slot's write.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardDeviceWriter.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

constexpr char kGroup[] = "GROUP-1";
constexpr char kMacro[] = "MACRO-1";
constexpr char kEmptyMacro[] = "MACRO-EMPTY";
constexpr char kLongMacro[] = "MACRO-LONG";

// The header fields of one frame without its payload. The defaulted equality lets a test compare a
// whole vector of frames, so order, count and addresses are checked in one expectation.
struct Shape {
  uint8_t command, sub;
  uint16_t address;
  uint8_t length;
  bool operator==(const Shape&) const = default;
};
// The byte fields are printed as int because a stream would show a uint8_t as a character. Shape
// {5, 1, 4, 4} comes out as 5/1@4#4 in a failure message.
std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << int(s.command) << "/" << int(s.sub) << "@" << s.address << "#" << int(s.length);
}

KeySetting Key(const std::string& pos, int code, int fnCode = 0) {
  KeySetting k;
  k.matrixPos = pos;
  k.keyCode = code;
  k.fnCode = fnCode;
  return k;
}

// A base-layer key bound to a macro of kGroup.
KeySetting MacroKey(const std::string& pos, const char* macro, int memId = 0) {
  // Only the base layer's ids are filled; the Fn code stays 0 and the Fn macro ids keep their
  // defaults.
  KeySetting k = Key(pos, kKeyCodeMacro);
  k.grpGuid = kGroup;
  k.macGuid = macro;
  k.memMacId = memId;
  return k;
}

class DeviceWriterTest : public testing::Test {
 protected:
  DeviceWriterTest() {
    device_ = backend_.AddSampleKeyboard();
    // The sample keyboard has several collections to pick from; the writer's frames go out through
    // the one with the feature usage page, so that handle must be set before a test sends
    // anything.
    for (const auto& c : device_->Collections()) {
      if (c.usagePage == kFeatureUsagePage)
        link_.transport().SetFeatureHandle(DeviceKind::Keyboard, backend_.Open(c));
    }
    store_.EditGroups([](std::vector<MacroGroup>& groups) {
      MacroGroup g;
      g.GrpGuid = kGroup;
      MacroEntry m;
      m.MacroGuid = kMacro;
      // Two actions with the same value 4, state 1 and then state 2. By the size rule used for the
      // long macro below this takes 4 + 2 × 2 = 8 bytes, which is the length the macro frames are
      // expected to have.
      m.macData.rptType = 1;
      m.macData.macRpt = 1;
      m.macData.num = 2;
      m.macData.macVal[0] = m.macData.macVal[1] = 4;
      m.macData.macSta[0] = 1;
      m.macData.macSta[1] = 2;
      g.MacroInfo.push_back(m);
      MacroEntry empty;
      empty.MacroGuid = kEmptyMacro;
      g.MacroInfo.push_back(empty);
      MacroEntry longer;
      longer.MacroGuid = kLongMacro;
      longer.macData.num = 300;  // 4 + 300 × 2 bytes: more than the device takes
      for (int i = 0; i < 300; ++i) longer.macData.macVal[static_cast<size_t>(i)] = 4;
      g.MacroInfo.push_back(longer);
      groups.push_back(g);
    });
    // The writer gets a pointer, not a copy, so groups edited in the store later are the ones it
    // sees. store_ is declared before writer_ and is therefore destroyed after it.
    writer_.SetMacroStore(&store_);
    // Each slot has its own pair of scroll keys, with the slot number at the end of the name.
    // Their position is not a matrix place, so they are recognised by name: Up carries 233 and 319
    // on Fn, Dn carries 234 and 320.
    for (int s = 0; s < kUsedSlots; ++s) {
      snapshot_.slotLedSets[static_cast<size_t>(s)] = ZeroLedSet();
      snapshot_.slotMaps[static_cast<size_t>(s)]["btn_KB_Scr_Up" + std::to_string(s)] =
          Key("Null1", 233, 319);
      snapshot_.slotMaps[static_cast<size_t>(s)]["btn_KB_Scr_Dn" + std::to_string(s)] =
          Key("Null1", 234, 320);
    }
    // Page mode to device mode code. Modes above 3 are left out on purpose of the lighting test,
    // which selects mode 9 to see what happens without an entry.
    snapshot_.ledMap = {{0, 0x81}, {1, 0x82}, {2, 0x83}, {3, 0x84}};
    snapshot_.modeMask = 0x000F;
    // Modes 0 and 3 are the single-colour modes here, so a test of stored colour enables has to
    // use another mode, such as 2.
    snapshot_.singleColourModeA = 0;
    snapshot_.singleColourModeB = 3;
    // Counted in minutes: the device ends up with 5 × 60 = 300 seconds.
    snapshot_.sleepTime = 5;
    snapshot_.stamps = {0x1234, 0x5678, 9, 10};
  }

  // Reads the frames and clears them, so a bare call before an operation drops what earlier steps
  // sent and the next call returns just that operation's frames.
  std::vector<Shape> TakeShapes() {
    std::vector<Shape> out;
    for (const auto& f : device_->Frames())
      out.push_back({f.command(), f.subCommand(), f.address(), f.length()});
    device_->ClearFrames();
    return out;
  }
  KeyMap& Map(int slot) { return snapshot_.slotMaps[static_cast<size_t>(slot)]; }

  // The declaration order matters: the store takes the folder's path, the link takes the clock and
  // the writer takes the link, so each must be built after the one it uses.
  test::TempDir dir_;
  CMacroStore store_{dir_.path()};
  RecordingPauseClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> device_;
  DeviceLink link_{clock_};
  KeyboardDeviceWriter writer_{link_};
  KeyboardApplySnapshot snapshot_;
};

TEST_F(DeviceWriterTest, KeysGoToTheirMatrixIndexOnBothLayers) {
  Map(0)["btn_KBKey_A"] = Key("3_5", 4, 5);
  Map(0)["btn_KBKey_B"] = Key("19_7", 6, 7);
  Map(0)["btn_KBKey_Ext"] = Key("Null1", 8, 9);  // not in the matrix: never staged
  Map(1)["btn_KBKey_A"] = Key("0_0", 10, 11);
  writer_.StageAllSlots(snapshot_, 0, false, nullptr);
  const StagedSlot& s0 = writer_.Staged(0);
  // The index is the first number × 8 plus the second: "3_5" gives 3 × 8 + 5 = 29 and "19_7" gives
  // 159. The Fn layer follows 160 places later, at 189 and 319.
  EXPECT_EQ(s0.keys[29].code, 4);
  EXPECT_EQ(s0.keys[29 + 160].code, 5);
  EXPECT_EQ(s0.keys[159].code, 6);
  EXPECT_EQ(s0.keys[319].code, 7);
  EXPECT_EQ(writer_.Staged(1).keys[0].code, 10);
  EXPECT_EQ(writer_.Staged(1).keys[160].code, 11);
  // In the scroll arrays, place 0 is the Up key and place 1 the Dn key.
  EXPECT_EQ(s0.scroll[0].code, 233);
  EXPECT_EQ(s0.fnScroll[1].code, 320);
  // All the other places must stay 0; this is where the codes 8 and 9 of the key outside the
  // matrix would show up.
  for (size_t i = 0; i < kDeviceKeyIndexes; ++i) {
    if (i != 29 && i != 189 && i != 159 && i != 319) {
      EXPECT_EQ(s0.keys[i].code, 0) << i;
    }
  }
  EXPECT_EQ(writer_.StagedStamp(1), 0x5678);
}

TEST_F(DeviceWriterTest, StageKeyStagesOneKeyOnTheLayerAsked) {
  Map(0)["btn_KBKey_A"] = Key("3_5", 4, 5);
  Map(0)["btn_KBKey_X"] = Key("Null1", 8);
  // The last argument picks the Fn layer, so the index is 29 + 160 = 189 and the staged code is
  // the key's Fn code 5.
  EXPECT_EQ(writer_.StageKey(snapshot_, 0, "btn_KBKey_A", true), StagedKeyKind::Matrix);
  EXPECT_EQ(writer_.KeyIndex(), 189);
  EXPECT_EQ(writer_.Staged(0).keys[189].code, 5);
  EXPECT_EQ(writer_.StageKey(snapshot_, 0, "btn_KBKey_X", false), StagedKeyKind::None);
  EXPECT_EQ(writer_.StageKey(snapshot_, 0, "btn_KBKey_Missing", false), StagedKeyKind::None);
  EXPECT_EQ(writer_.KeyIndex(), 189);  // unchanged
  // For a scroll key the index is its place in the pair, 1 for Dn, and the layer is remembered
  // separately because it is not part of the index.
  EXPECT_EQ(writer_.StageKey(snapshot_, 0, "btn_KB_Scr_Dn0", true), StagedKeyKind::Scroll);
  EXPECT_EQ(writer_.KeyIndex(), 1);
  EXPECT_TRUE(writer_.ScrollFnLayer());
  EXPECT_EQ(writer_.StageKey(snapshot_, 0, "btn_KB_Scr_Dn1", false), StagedKeyKind::None);  // slot 1's

  // A staged key goes out as one action per copy, then the stamp.
  writer_.SetRepeatCount(2);
  TakeShapes();
  EXPECT_TRUE(writer_.SendSettingRepeated(ApplySetting::ScrollKey, 0));
  // Address 4 is scroll place 1 × 4 bytes per action, and sub-command 1 goes with the Fn layer.
  // The repeat count of 2 gives two identical frames.
  EXPECT_EQ(TakeShapes(), (std::vector<Shape>{{5, 1, 4, 4}, {5, 1, 4, 4}}));
  const FirmwareState state = device_->State();
  const auto& fnScroll = state.slots[0].fnScrollKeys;
  EXPECT_EQ((std::array<uint8_t, 4>{fnScroll[4], fnScroll[5], fnScroll[6], fnScroll[7]}),
            (std::array<uint8_t, 4>{0x07, 0x03, 0x02, 0}));  // 320: brightness down
}

TEST_F(DeviceWriterTest, LightingIsStagedAsTheDeviceTakesIt) {
  LedSet& set = snapshot_.slotLedSets[0];
  // Record 0 of the set also holds the selected mode of the whole set; the values staged below
  // come from that mode's own record, here record 2.
  set[0].curselmode = 2;
  set[2].brightnessvalue = 4;
  set[2].frequencyvalue = 3;
  set[2].directionsel = 1;
  set[2].colours[0] = {1, 0xFF112233};
  set[2].colours[4] = {1, 0x00ABCDEF};
  // StageKey stages the slot's lighting along with the key it is asked for, so it serves here to
  // refresh the lighting alone.
  writer_.StageKey(snapshot_, 0, "", false);
  const StagedLighting& l = writer_.Staged(0).lighting;
  EXPECT_EQ(l.modeCode, 0x83);
  // The device counts brightness the other way round: 6 - 4 = 2. Speed and direction go over
  // unchanged.
  EXPECT_EQ(l.brightnessValue, 2);
  EXPECT_EQ(l.speed, 3);
  EXPECT_EQ(l.direction, 1);
  // One bit for each enabled colour place: places 0 and 4 give 0x01 + 0x10 = 0x11.
  EXPECT_EQ(l.colourMask, 0x11);
  EXPECT_EQ(l.colours[0], 0x00332211u);  // lowest and third bytes exchanged, top byte dropped
  EXPECT_EQ(l.colours[4], 0x00EFCDABu);

  // A single-colour mode lights only its chosen place, whatever the stored enables say.
  set[0].curselmode = 3;
  snapshot_.singleColourB = 3;
  // With every stored place enabled, a mask built from the enables would have many bits; the
  // chosen place 3 alone gives 1 << 3 = 0x08.
  for (auto& c : set[3].colours) c.enabled = 1;
  writer_.StageKey(snapshot_, 0, "", false);
  EXPECT_EQ(writer_.Staged(0).lighting.colourMask, 0x08);
  EXPECT_EQ(writer_.Staged(0).lighting.modeCode, 0x84);

  // A mode the map lacks keeps the device code staged before.
  set[0].curselmode = 9;
  writer_.StageKey(snapshot_, 0, "", false);
  EXPECT_EQ(writer_.Staged(0).lighting.modeCode, 0x84);
}

TEST_F(DeviceWriterTest, ASlotIsWrittenInOrderWithItsRepeatCountAndMacrosOnce) {
  // Both keys share memory id 3, but one macro has no actions. The id later appears as the
  // sub-command of the macro frame, {8, 3, 0, 8}.
  Map(0)["btn_KBKey_M"] = MacroKey("0_1", kMacro, 3);
  Map(0)["btn_KBKey_N"] = MacroKey("0_2", kEmptyMacro, 3);
  writer_.StageAllSlots(snapshot_, 0, false, nullptr);

  // Running with 1 and with 4 copies separates the frames that follow the repeat count from the
  // macro frame, which is sent once either way.
  for (const int r : {1, 4}) {
    SCOPED_TRACE(r);
    writer_.SetRepeatCount(r);
    TakeShapes();
    const WriterReport report = writer_.InitApply(false, false);
    EXPECT_TRUE(report.ok);
    std::vector<Shape> expected;
    // Adds r equal frames in a row, since a repeated frame is sent r times before the next one
    // follows.
    const auto rep = [&](Shape s) { expected.insert(expected.end(), static_cast<size_t>(r), s); };
    rep({2, 2, 0, 1});
    rep({5, 1, 0, 4});
    rep({5, 1, 4, 4});
    rep({5, 0, 0, 4});
    rep({5, 0, 4, 4});
    // 320 keys × 4 bytes are 1280 bytes, or 40 batches of 32. The sub-command changes after 20
    // batches, 640 bytes or one layer, and the address starts again at 0: batch 21 is sub-command
    // 1, address 32.
    for (int b = 0; b < 40; ++b)
      rep({4, static_cast<uint8_t>(b / 20), static_cast<uint16_t>((b % 20) * 32), 32});
    expected.push_back({8, 3, 0, 8});  // the macro with actions, once; the empty one not at all
    // Lighting repeats as a pair, 0, 25, 0, 25, and not as each half r times, so rep cannot be
    // used here.
    for (int i = 0; i < r; ++i) {
      expected.push_back({9, 0, 0, 25});
      expected.push_back({9, 0, 25, 25});
    }
    rep({2, 3, 0, 2});
    EXPECT_EQ(TakeShapes(), expected);
  }
  const FirmwareState state = device_->State();
  const FirmwareSlot& slot = state.slots[0];
  // Index 1 starts at byte 4. The action is 0x0A for a macro, loop mode 1 from rptType, then
  // memory id 3.
  EXPECT_EQ((std::array<uint8_t, 4>{slot.keys[4], slot.keys[5], slot.keys[6], slot.keys[7]}),
            (std::array<uint8_t, 4>{0x0A, 1, 3, 0}));
  // The key bound to the empty macro gets an action of zeros, yet its index 2 is still in
  // MacroKeyList below.
  EXPECT_EQ((std::array<uint8_t, 4>{slot.keys[8], slot.keys[9], slot.keys[10], slot.keys[11]}),
            (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(device_->State().sleepSeconds, 300);
  EXPECT_EQ(writer_.MacroKeyList(), (std::vector<int>{1, 2}));
}

TEST_F(DeviceWriterTest, AKeysOnlyWriteSendsScrollKeysBatchesAndMacrosAlsoOverTheAir) {
  Map(0)["btn_KBKey_M"] = MacroKey("0_1", kMacro);
  writer_.StageAllSlots(snapshot_, 0, false, nullptr);
  writer_.SetRepeatCount(1);
  TakeShapes();
  // The first flag asks for the keys only and the second says the wireless link is used.
  writer_.InitApply(true, false);
  const auto shapes = TakeShapes();
  // Four scroll key frames, 40 key batches and one macro frame; slot selection, lighting and sleep
  // time are not sent.
  ASSERT_EQ(shapes.size(), 4u + 40u + 1u);
  EXPECT_EQ(shapes.front(), (Shape{5, 1, 0, 4}));
  EXPECT_EQ(shapes.back(), (Shape{8, 0, 0, 8}));

  // Over the wireless link a whole write leaves the macros out, a keys-only write keeps them.
  auto texts = std::make_shared<std::vector<std::string>>();
  // Keeps the text of each report, so the number of reports sent over the wireless link can be
  // counted in place of device frames.
  struct Component : WirelessLinkComponent {
    std::shared_ptr<std::vector<std::string>> texts;
    bool Connect(const std::string&, uint64_t, uint32_t) override { return true; }
    std::optional<int16_t> Reset() override { return 1; }
    std::optional<int16_t> SendReport(const std::string& t) override {
      texts->push_back(t);
      return 1;
    }
  };
  auto component = std::make_shared<Component>();
  component->texts = texts;
  link_.transport().SetWirelessComponent(component);
  link_.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  writer_.InitApply(true, true);
  EXPECT_EQ(texts->size(), 45u);
  texts->clear();
  writer_.InitApply(false, true);
  // The lighting pair counts as 2, so the total is 48 with no macro report among them.
  EXPECT_EQ(texts->size(), 1u + 4u + 40u + 2u + 1u);  // select, scroll keys, batches, lighting, sleep
}

TEST_F(DeviceWriterTest, WirelessStagingGivesMacroKeysTheirDefaultFunction) {
  // Bound to a macro on both layers, so that each layer has to be replaced and reported by itself.
  KeySetting macroKey = Key("0_1", kKeyCodeMacro, kKeyCodeMacro);
  macroKey.grpGuid = macroKey.fnGrpGuid = kGroup;
  macroKey.macGuid = macroKey.fnMacGuid = kMacro;
  macroKey.memMacId = macroKey.fnMemMacId = 2;
  Map(1)["btn_KBKey_M"] = macroKey;
  snapshot_.defaultMaps[1]["btn_KBKey_M"] = Key("0_1", 30, 31);
  const auto removals = writer_.StageAllSlots(snapshot_, 1, true, nullptr);
  // One removal for each layer, holding the slot, the key name, the Fn flag and the code put in
  // its place, so the caller can take the binding out of the model too.
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[0], (MacroBindingRemoval{1, "btn_KBKey_M", false, 30, ""}));
  EXPECT_EQ(removals[1], (MacroBindingRemoval{1, "btn_KBKey_M", true, 31, ""}));
  // Not only the code changes: the macro ids and the memory id are cleared as well, at index 1 and
  // at 1 + 160 = 161.
  EXPECT_EQ(writer_.Staged(1).keys[1], (StagedKey{30, "", "", 0}));
  EXPECT_EQ(writer_.Staged(1).keys[161], (StagedKey{31, "", "", 0}));
}

TEST_F(DeviceWriterTest, AMacroTheDeviceCannotTakeIsReportedAndTheWriteGoesOn) {
  Map(0)["btn_KBKey_M"] = MacroKey("0_1", kLongMacro, 4);
  writer_.StageAllSlots(snapshot_, 0, false, nullptr);
  writer_.SetRepeatCount(1);
  TakeShapes();
  const WriterReport report = writer_.InitApply(false, false);
  // A macro that does not fit is no failure of the write: ok stays true, and the caller learns of
  // it from the memory id 4 in macrosNotSent.
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.macrosNotSent, (std::vector<int>{4}));
  for (const Shape& s : TakeShapes()) EXPECT_NE(s.command, 8);
}

TEST_F(DeviceWriterTest, SendSettingSendsOnlyTheKindsOfTheKeyboard) {
  writer_.StageKey(snapshot_, 0, "", false);
  TakeShapes();
  // Settings that are not the keyboard's return true without a frame, so a caller going through a
  // mixed list does not take them for failures.
  for (const ApplySetting setting :
       {ApplySetting::ReportRate, ApplySetting::FireKeys, ApplySetting::DpiTable, ApplySetting::DpiColours})
    EXPECT_TRUE(writer_.SendSetting(setting, 0)) << ApplySettingName(setting);
  for (const SettingsItem item : {SettingsItem::PowerDownTime, SettingsItem::Line, SettingsItem::LiftOff})
    EXPECT_TRUE(writer_.SendSettingsItem(item, 0));  // the mouse's items
  EXPECT_TRUE(TakeShapes().empty());
  writer_.SetStagedStamp(1, 0xBEEF);
  writer_.StageKey(snapshot_, 1, "", false);  // restages slot 1's stamp from the model
  // Set again because staging copies the snapshot's stamp over it; a stamp meant to differ from
  // the model must be set after the last staging call.
  writer_.SetStagedStamp(1, 0xBEEF);
  EXPECT_TRUE(writer_.SendSettingsItem(SettingsItem::Stamp, 1));
  // Address 2 is slot 1 × 2 bytes per stamp, and the length is 2 because this one stamp is sent
  // alone.
  EXPECT_EQ(TakeShapes(), (std::vector<Shape>{{2, 1, 2, 2}}));
  EXPECT_EQ(device_->State().stamps[1], 0xBEEF);
}

}  // namespace
}  // namespace zorv
