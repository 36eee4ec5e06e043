// The keyboard apply end to end through the simulated keyboard: what goes over the wire, in
// which order and how often, and what the device holds afterwards, compared with the model
// key by key. Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ApplyHarness.h"
#include "device/MacroBytes.h"
#include "deviceconfig/Funcmatch.h"
#include "macro/MacroRecords.h"

namespace zorv {
namespace {

using test::FrameShape;

constexpr char kOfficeGroup[] = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
constexpr char kCopyPaste[] = "6B29FC40-CA47-4067-B31D-00DD010662DA";

// The frames of one setting sent `r` times.
void Repeat(std::vector<FrameShape>& out, int r, FrameShape frame) {
  for (int i = 0; i < r; ++i) out.push_back(frame);
}

// The full apply's two reads: the device's slot, then its four stamps.
std::vector<FrameShape> Reads() { return {{0x82, 2, 0, 1}, {0x82, 1, 0, 8}}; }

// A whole slot, in the device writer's order, each setting r times; `macros` are the upload
// frames of the macro keys; mode is the slot's device lighting mode.
std::vector<FrameShape> WholeSlot(int r, uint8_t mode, const std::vector<FrameShape>& macros = {},
                                  bool keysOnly = false) {
  std::vector<FrameShape> out;
  if (!keysOnly) Repeat(out, r, {2, 2, 0, 1});
  Repeat(out, r, {5, 1, 0, 4});  // Fn scroll up, down
  Repeat(out, r, {5, 1, 4, 4});
  Repeat(out, r, {5, 0, 0, 4});  // scroll up, down
  Repeat(out, r, {5, 0, 4, 4});
  for (int b = 0; b < 40; ++b) {
    Repeat(out, r, {4, static_cast<uint8_t>(b < 20 ? 0 : 1), static_cast<uint16_t>((b % 20) * 32), 32});
  }
  out.insert(out.end(), macros.begin(), macros.end());
  if (keysOnly) return out;
  for (int i = 0; i < r; ++i) {
    out.push_back({9, 0, 0, 25});
    const int record = mode & 0x3F;
    if (record >= 1 && record <= 8) out.push_back({9, 0, static_cast<uint16_t>(record * 25), 25});
  }
  Repeat(out, r, {2, 3, 0, 2});
  return out;
}

std::vector<FrameShape> Stamp(int slot, int r) {
  std::vector<FrameShape> out;
  Repeat(out, r, {2, 1, static_cast<uint16_t>(slot * 2), 2});
  return out;
}

std::vector<FrameShape> Join(std::initializer_list<std::vector<FrameShape>> parts) {
  std::vector<FrameShape> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ApplyTest : public test::ApplyFixture {
 protected:
  ApplyTest() {
    // What the lighting page finds when it shows the sample keyboard: mode 0 (code 0x81) and
    // mode 3 (0x84) are the single-colour modes; slot 0's mode 0 lights place 5.
    Model().singleColourModeA = 0;
    Model().singleColourModeB = 3;
    Model().singleColourA = 5;
    Model().singleColourB = 0;
    TakeFrames();
    page_.Clear();
  }

  int R() { return Model().writeTimes; }
  uint8_t ModeCode(int slot) {
    const int mode = Model().slotLedSets[static_cast<size_t>(slot)][0].curselmode;
    return static_cast<uint8_t>(Model().ledModeMap.at(mode));
  }
  KeySetting& Key(int slot, const std::string& name) {
    return Model().slotMaps[static_cast<size_t>(slot)].at(name);
  }
  static int Index(const KeySetting& key) {
    const size_t bar = key.matrixPos.find('_');
    return std::stoi(key.matrixPos.substr(0, bar)) * 8 + std::stoi(key.matrixPos.substr(bar + 1));
  }

  KeyAction ExpectedAction(int code, const std::string& grp, const std::string& mac, int memId) {
    if (!IsMacroCode(code)) return FuncmatchAction(code, 0);
    const auto macro = store_.FindMacroActions(grp, mac);
    if (!macro || macro->num == 0) return {0, 0, 0, 0};
    return MacroKeyAction(macro->rptType, memId);
  }

  // The device holds what the model holds for the slot: every key place of both layers, the
  // scroll keys, the macros, the lighting, the sleep time, the stamp, and it is on the slot.
  void ExpectDeviceHoldsSlot(int slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const FirmwareState state = keyboard_->State();
    const FirmwareSlot& device = state.slots[static_cast<size_t>(slot)];
    EXPECT_EQ(state.activeSlot, slot);
    std::array<const KeySetting*, 160> atPlace{};
    for (const auto& [name, key] : Model().slotMaps[static_cast<size_t>(slot)]) {
      if (key.matrixPos.find('_') != std::string::npos) atPlace[static_cast<size_t>(Index(key))] = &key;
    }
    int mismatches = 0;
    for (size_t place = 0; place < atPlace.size(); ++place) {
      for (const bool fn : {false, true}) {
        const KeySetting* key = atPlace[place];
        KeyAction expected = FuncmatchAction(0, 0);
        if (key != nullptr) {
          expected = fn ? ExpectedAction(key->fnCode, key->fnGrpGuid, key->fnMacGuid, key->fnMemMacId)
                        : ExpectedAction(key->keyCode, key->grpGuid, key->macGuid, key->memMacId);
        }
        const auto& table = fn ? device.fnKeys : device.keys;
        const KeyAction actual{table[place * 4], table[place * 4 + 1], table[place * 4 + 2],
                               table[place * 4 + 3]};
        if (actual != expected && ++mismatches <= 5) ADD_FAILURE() << "place " << place << " fn " << fn;
      }
    }
    EXPECT_EQ(mismatches, 0);
    for (size_t which = 0; which < 2; ++which) {
      const KeySetting& key =
          Key(slot, (which == 0 ? "btn_KB_Scr_Up" : "btn_KB_Scr_Dn") + std::to_string(slot));
      const KeyAction base = ExpectedAction(key.keyCode, key.grpGuid, key.macGuid, key.memMacId);
      const KeyAction fn = ExpectedAction(key.fnCode, key.fnGrpGuid, key.fnMacGuid, key.fnMemMacId);
      EXPECT_TRUE(std::equal(base.begin(), base.end(), device.scrollKeys.begin() + 4 * which)) << which;
      EXPECT_TRUE(std::equal(fn.begin(), fn.end(), device.fnScrollKeys.begin() + 4 * which)) << which;
    }
    // Macros: every macro key's macro under its memory id.
    for (const auto& [name, key] : Model().slotMaps[static_cast<size_t>(slot)]) {
      if (!IsMacroCode(key.keyCode)) continue;
      const auto macro = store_.FindMacroActions(key.grpGuid, key.macGuid);
      ASSERT_TRUE(macro);
      ASSERT_TRUE(device.macros.count(static_cast<uint8_t>(key.memMacId))) << name;
      EXPECT_EQ(device.macros.at(static_cast<uint8_t>(key.memMacId)),
                EncodeMacroBytes(RemapMacroCodes(*macro)).bytes);
    }
    // Lighting: the header and the current mode's record.
    const LedSet& set = Model().slotLedSets[static_cast<size_t>(slot)];
    const int mode = set[0].curselmode;
    const uint8_t code = ModeCode(slot);
    EXPECT_EQ(device.lighting[0], code);
    EXPECT_EQ(device.lighting[1] | (device.lighting[2] << 8), Model().deviceModeMask);
    const LedMode& record = set[static_cast<size_t>(mode)];
    const auto bytes = device.LightingRecord(code & 0x3F);
    EXPECT_EQ(bytes[0], record.frequencyvalue);
    EXPECT_EQ(bytes[1], record.directionsel);
    EXPECT_EQ(bytes[2], 6 - record.brightnessvalue);
    uint8_t mask = 0;
    for (int i = 0; i < 7; ++i) {
      bool on = record.colours[static_cast<size_t>(i)].enabled != 0;
      if (mode == Model().singleColourModeA)
        on = i == Model().singleColourA;
      else if (mode == Model().singleColourModeB)
        on = i == Model().singleColourB;
      if (on) mask = static_cast<uint8_t>(mask | (1 << i));
      const uint32_t c = record.colours[static_cast<size_t>(i)].colour;
      EXPECT_EQ(bytes[static_cast<size_t>(4 + 3 * i)], (c >> 8) & 0xFF) << i;   // green
      EXPECT_EQ(bytes[static_cast<size_t>(5 + 3 * i)], (c >> 16) & 0xFF) << i;  // red
      EXPECT_EQ(bytes[static_cast<size_t>(6 + 3 * i)], c & 0xFF) << i;          // blue
    }
    EXPECT_EQ(bytes[3], mask);
    EXPECT_EQ(state.sleepSeconds, Model().sleepTime * 60);
    // The stamp: the same on the device, in the model and in [RANDOM].
    EXPECT_EQ(state.stamps[static_cast<size_t>(slot)], Model().configStamps[static_cast<size_t>(slot)]);
    EXPECT_EQ(IniStamp(slot), Model().configStamps[static_cast<size_t>(slot)]);
  }

  // A first apply, after which the device holds slot 0 and the stamps are equal.
  void BringDeviceUpToDate() {
    ASSERT_EQ(RunFull().status, ApplyResult::Status::Written);
    TakeFrames();
    page_.Clear();
  }

  nlohmann::json ProfileFile(int n) {
    return nlohmann::json::parse(
        test::ReadFileBytes(DataFolder() / "Config" / ("Profile" + std::to_string(n) + ".json")));
  }
};

TEST_F(ApplyTest, FirstApplyWritesTheWholeSlotInOrderAndStampsItLast) {
  const uint16_t before = Model().configStamps[0];
  Key(0, "btn_KBKey_A").keyCode = 5;  // changed on the page, not yet in the profile file
  const ApplyResult result = RunFull();

  EXPECT_EQ(result.status, ApplyResult::Status::Written);
  EXPECT_TRUE(result.deviceStamped);
  EXPECT_FALSE(result.shortfall.Any());
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0)), Stamp(0, R())}));
  EXPECT_NE(Model().configStamps[0], before);
  ExpectDeviceHoldsSlot(0);
  // The profile file was saved, and the status poll timer runs again.
  EXPECT_EQ(ProfileFile(0)["KBconfig"]["KBKey"]["btn_KBKey_A"], 5);
  EXPECT_TRUE(controller_.TimerArmed());
  EXPECT_EQ(page_.Events().front(), "SetStatusTimer 0");
  EXPECT_TRUE(page_.Saw("ShowApplyProgress 1 1"));
  EXPECT_TRUE(page_.Saw("ShowApplyProgress 0 0"));
}

TEST_F(ApplyTest, EqualStampsWriteNothingButTheProfileIsSaved) {
  BringDeviceUpToDate();
  const auto stamps = Model().configStamps;
  std::filesystem::remove(DataFolder() / "Config" / "Profile0.json");

  const ApplyResult result = RunFull();
  EXPECT_EQ(result.status, ApplyResult::Status::UpToDate);
  EXPECT_EQ(Shapes(TakeFrames()), Reads());
  EXPECT_EQ(Model().configStamps, stamps);
  EXPECT_TRUE(std::filesystem::exists(DataFolder() / "Config" / "Profile0.json"));
  EXPECT_TRUE(controller_.TimerArmed());
}

TEST_F(ApplyTest, WhatMakesAFullApplyWriteTheWholeSlot) {
  struct Case {
    const char* name;
    std::function<void()> cause;
    int reads;  // frames of the failed or successful reads
  };
  const Case cases[] = {
      {"stale stamp on the device",
       [this] { keyboard_->EditState([](FirmwareState& s) { s.stamps[0] ^= 0x5A5A; }); }, 2},
      {"slot read fails", [this] { keyboard_->SetReplyFault(ReplyFault::LengthZero, kReadAttempts); },
       kReadAttempts},
      {"import", [this] { controller_.SetImported(); }, 2},
  };
  BringDeviceUpToDate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t before = Model().configStamps[0];
    c.cause();
    const ApplyResult result = RunFull();
    EXPECT_EQ(result.status, ApplyResult::Status::Written);
    std::vector<FrameShape> reads = Reads();
    if (c.reads == kReadAttempts) reads.assign(kReadAttempts, FrameShape{0x82, 2, 0, 1});
    EXPECT_EQ(Shapes(TakeFrames()), Join({reads, WholeSlot(R(), ModeCode(0)), Stamp(0, R())}));
    EXPECT_NE(Model().configStamps[0], before);
    ExpectDeviceHoldsSlot(0);
  }
}

TEST_F(ApplyTest, AProfilePutIntoTheSlotIsWrittenWhole) {
  BringDeviceUpToDate();
  // A new profile with the lighting of "Gaming" (slot 1's, which slot 0 cannot share) into slot 0.
  KeyboardProfiles& profiles = controller_.Profiles();
  ASSERT_TRUE(profiles.AddProfile().ok());
  profiles.Profiles()[2].lighting = profiles.Profiles()[1].lighting;
  ASSERT_TRUE(profiles.ChooseProfileForSlot(2).ok());
  controller_.SetSlotContentReplaced();
  EXPECT_EQ(RunFull().status, ApplyResult::Status::Written);
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0)), Stamp(0, R())}));
  EXPECT_EQ(ModeCode(0), 0x87);  // the profile's lighting went with it
  ExpectDeviceHoldsSlot(0);
}

TEST_F(ApplyTest, TheRepeatCountFollowsTheCurrentDevice) {
  struct Case {
    int deviceSlot;
    int writeTimes;
    int repeat;
  };
  for (const Case c : {Case{1, 2, 1}, Case{2, 2, 2}, Case{2, 3, 3}}) {
    SCOPED_TRACE(c.deviceSlot * 10 + c.writeTimes);
    currentDeviceSlot_ = c.deviceSlot;
    Model().writeTimes = c.writeTimes;
    controller_.SetImported();
    RunFull();
    EXPECT_EQ(controller_.RepeatCount(), c.repeat);
    EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(c.repeat, ModeCode(0)), Stamp(0, c.repeat)}));
    ExpectDeviceHoldsSlot(0);
  }
}

TEST_F(ApplyTest, EveryPartialKindSendsExactlyItsFrames) {
  BringDeviceUpToDate();
  const int r = R();
  const int a = Index(Key(0, "btn_KBKey_A"));
  struct Case {
    const char* name;
    std::function<void()> change;    // changes the model and asks for the apply
    std::vector<FrameShape> frames;  // before the stamp
    bool silent = false;
  };
  std::vector<Case> cases;
  {
    std::vector<FrameShape> f;
    Repeat(f, r, {4, 0, static_cast<uint16_t>(a * 4), 4});
    cases.push_back({"key",
                     [this] {
                       Key(0, "btn_KBKey_A").keyCode = 5;
                       RunPartial(ApplySetting::Key, "btn_KBKey_A");
                     },
                     f});
  }
  {
    std::vector<FrameShape> f;
    Repeat(f, r, {4, 1, static_cast<uint16_t>(a * 4), 4});
    cases.push_back({"Fn-layer key",
                     [this] {
                       Model().fnLayer = 1;
                       Key(0, "btn_KBKey_A").fnCode = 306;
                       RunPartial(ApplySetting::Key, "btn_KBKey_A");
                       Model().fnLayer = 0;
                     },
                     f});
  }
  {
    std::vector<FrameShape> f;
    Repeat(f, r, {5, 0, 4, 4});
    cases.push_back({"scroll key",
                     [this] {
                       Key(0, "btn_KB_Scr_Dn0").keyCode = 305;
                       RunPartial(ApplySetting::ScrollKey, "btn_KB_Scr_Dn0");
                     },
                     f});
  }
  {
    std::vector<FrameShape> f;
    Repeat(f, r, {5, 1, 0, 4});
    cases.push_back({"Fn-layer scroll key",
                     [this] {
                       Model().fnLayer = 1;
                       Key(0, "btn_KB_Scr_Up0").fnCode = 319;
                       RunPartial(ApplySetting::ScrollKey, "btn_KB_Scr_Up0");
                       Model().fnLayer = 0;
                     },
                     f});
  }
  {
    std::vector<FrameShape> f;
    for (int i = 0; i < r; ++i) {
      f.push_back({9, 0, 0, 25});
      f.push_back({9, 0, 25, 25});  // mode 0 is device mode 0x81: record 1
    }
    cases.push_back({"lighting",
                     [this] {
                       Model().slotLedSets[0][0].brightnessvalue = 2;
                       RunPartial(ApplySetting::Lighting, "btn_KBLed_ColVal1");
                     },
                     f});
  }
  {
    std::vector<FrameShape> f;
    Repeat(f, r, {2, 3, 0, 2});
    cases.push_back({"sleep time",
                     [this] {
                       controller_.RequestSleepTime(7);
                       WaitIdle();
                     },
                     f, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_.Clear();
    const uint16_t before = Model().configStamps[0];
    c.change();
    EXPECT_EQ(Shapes(TakeFrames()), Join({c.frames, Stamp(0, r)}));
    EXPECT_NE(Model().configStamps[0], before);
    EXPECT_EQ(page_.Saw("ShowApplyProgress 0 1"), !c.silent);
    ExpectDeviceHoldsSlot(0);
  }
  EXPECT_EQ(keyboard_->State().sleepSeconds, 7 * 60);
}

TEST_F(ApplyTest, APartialApplyToADeviceThatDoesNotHoldTheSlotWritesItWhole) {
  // Nothing is known of the device yet (no full apply since start).
  Key(0, "btn_KBKey_A").keyCode = 5;
  EXPECT_EQ(RunPartial(ApplySetting::Key, "btn_KBKey_A").status, ApplyResult::Status::Written);
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0)), Stamp(0, R())}));
  ExpectDeviceHoldsSlot(0);

  // The device went to slot 1 by itself: a key change of slot 0 goes to slot 0 whole.
  keyboard_->EditState([](FirmwareState& s) { s.activeSlot = 1; });
  controller_.SetDeviceSlot(1);
  Key(0, "btn_KBKey_B").keyCode = 6;
  RunPartial(ApplySetting::Key, "btn_KBKey_B");
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0)), Stamp(0, R())}));
  ExpectDeviceHoldsSlot(0);
}

TEST_F(ApplyTest, AMacroEditWritesKeysAndMacrosWhenTheDeviceHoldsTheSlot) {
  KeySetting& key = Key(0, "btn_KBKey_A");
  key.keyCode = kKeyCodeMacro;
  key.grpGuid = kOfficeGroup;
  key.macGuid = kCopyPaste;
  key.memMacId = 0;
  Model().RebuildMacroMemoryLists();
  const auto actions = store_.FindMacroActions(kOfficeGroup, kCopyPaste);
  ASSERT_TRUE(actions);
  const size_t bytes = EncodeMacroBytes(RemapMacroCodes(*actions)).bytes.size();
  ASSERT_LE(bytes, 32u);
  const std::vector<FrameShape> macro = {{8, 0, 0, static_cast<uint8_t>(bytes)}};
  RunFull();
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0), macro), Stamp(0, R())}));
  ExpectDeviceHoldsSlot(0);

  const auto stamps = Model().configStamps;
  const uint16_t deviceSlot1 = keyboard_->State().stamps[1];
  controller_.SetMacrosChanged();
  const ApplyResult result = RunFull();
  EXPECT_TRUE(result.keysOnly);
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0), macro, true), Stamp(0, R())}));
  // Slots 0 to 2 get new stamps; only slot 0's goes to the device.
  for (size_t s = 0; s < 3; ++s) EXPECT_NE(Model().configStamps[s], stamps[s]) << s;
  EXPECT_EQ(Model().configStamps[3], stamps[3]);
  EXPECT_EQ(keyboard_->State().stamps[1], deviceSlot1);
  ExpectDeviceHoldsSlot(0);

  // On another slot the device does not hold slot 0: the whole slot is written.
  keyboard_->EditState([](FirmwareState& s) { s.activeSlot = 1; });
  controller_.SetMacrosChanged();
  EXPECT_FALSE(RunFull().keysOnly);
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0), macro), Stamp(0, R())}));
  ExpectDeviceHoldsSlot(0);
}

TEST_F(ApplyTest, AMacroThatIsGoneLeavesItsKeyWithoutFunction) {
  KeySetting& key = Key(0, "btn_KBKey_A");
  key.keyCode = kKeyCodeMacro;
  key.grpGuid = kOfficeGroup;
  key.macGuid = "00000000-0000-0000-0000-000000000000";
  RunFull();
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(0)), Stamp(0, R())}));
  const FirmwareState state = keyboard_->State();
  const auto& keys = state.slots[0].keys;
  const size_t place = static_cast<size_t>(Index(key)) * 4;
  EXPECT_EQ((std::array<uint8_t, 4>{keys[place], keys[place + 1], keys[place + 2], keys[place + 3]}),
            (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(ApplyTest, TheFirstApplyTakesTheDevicesSlot) {
  keyboard_->EditState([](FirmwareState& s) { s.activeSlot = 1; });
  controller_.SetAdoptDeviceSlot();
  RunFull();
  EXPECT_EQ(controller_.CurrentSlot(), 1);
  EXPECT_TRUE(page_.Saw("SelectSlotUi 1"));
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(1)), Stamp(1, R())}));
  ExpectDeviceHoldsSlot(1);
  EXPECT_EQ(PrivateProfile::GetInt(FeatureFile(), "AddProfile", "CurProfile", -1), 1);
}

TEST_F(ApplyTest, ASlotSwitchToASlotTheDeviceHoldsSelectsItAndReadsTheLightingBack) {
  BringDeviceUpToDate();
  ASSERT_TRUE(controller_.Profiles().SelectSlot("DefaultProfile1").ok());
  controller_.SetSlotSwitch();
  RunFull();  // slot 1 is not on the device yet
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), WholeSlot(R(), ModeCode(1)), Stamp(1, R())}));
  ExpectDeviceHoldsSlot(1);

  ASSERT_TRUE(controller_.Profiles().SelectSlot("DefaultProfile0").ok());
  controller_.SetSlotSwitch();
  // The device's lighting of slot 0 was changed by its own keys: mode 3 (0x84), colour 2.
  keyboard_->EditState([](FirmwareState& s) {
    s.slots[0].lighting[0] = 0x84;
    s.slots[0].lighting[4 * 25 + 3] = 0x04;
  });
  page_.Clear();
  const ApplyResult result = RunFull();
  EXPECT_EQ(result.status, ApplyResult::Status::UpToDate);
  std::vector<FrameShape> select;
  Repeat(select, R(), {2, 2, 0, 1});
  EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), select, {{0x89, 0, 0, 25}, {0x89, 0, 100, 25}}}));
  EXPECT_EQ(keyboard_->State().activeSlot, 0);
  EXPECT_EQ(controller_.CurrentLedMode(), 3);
  EXPECT_EQ(Model().slotLedSets[0][0].curselmode, 3);
  EXPECT_EQ(Model().slotLedSets[0][3].colours[2].enabled, 1);
  EXPECT_EQ(Model().slotLedSets[0][3].colours[0].enabled, 0);
  EXPECT_TRUE(page_.Saw("SelectLedModeUi 3"));
}

// Every lighting mode of the sample keyboard is written with the slot and read back when the
// page switches to the slot: the read asks for the record the write stored, once (a mode the
// device keeps no record for has its header alone), and the page takes the mode.
TEST_F(ApplyTest, EveryLightingModeReadsBackAfterItsWrite) {
  BringDeviceUpToDate();
  const std::map<int, int> modes = Model().ledModeMap;
  for (const auto& [mode, code] : modes) {
    SCOPED_TRACE("page mode " + std::to_string(mode));
    Model().slotLedSets[0][0].curselmode = mode;
    controller_.SetImported();  // writes the whole slot
    ASSERT_EQ(RunFull().status, ApplyResult::Status::Written);
    ASSERT_EQ(keyboard_->State().slots[0].LightingRecord(0)[0], code);
    TakeFrames();

    Model().slotLedSets[0][0].curselmode = mode == 0 ? 1 : 0;
    controller_.SetSlotSwitch();
    page_.Clear();
    ASSERT_EQ(RunFull().status, ApplyResult::Status::UpToDate);
    std::vector<FrameShape> lighting = {{0x89, 0, 0, 25}};
    const int record = code & 0x3F;
    if (record >= 1 && record <= 8) lighting.push_back({0x89, 0, static_cast<uint16_t>(record * 25), 25});
    std::vector<FrameShape> select;
    Repeat(select, R(), {2, 2, 0, 1});
    EXPECT_EQ(Shapes(TakeFrames()), Join({Reads(), select, lighting}));
    EXPECT_EQ(controller_.CurrentLedMode(), mode);
    EXPECT_EQ(Model().slotLedSets[0][0].curselmode, mode);
    EXPECT_TRUE(page_.Saw("SelectLedModeUi " + std::to_string(mode)));
  }
}

TEST_F(ApplyTest, OverTheWirelessLinkEveryRunRenewsTheStampAndTheTimerStaysOff) {
  auto component = std::make_shared<test::FakeWirelessComponentForApply>();
  link_.transport().SetWirelessComponent(component);
  link_.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  controller_.SetImported();
  const ApplyResult result = RunFull();
  EXPECT_EQ(result.status, ApplyResult::Status::Written);
  EXPECT_EQ(controller_.RepeatCount(), 1);
  EXPECT_FALSE(controller_.TimerArmed());
  // The slot and stamp requests, the slot without macros, the new stamp: all as text.
  const auto texts = component->Texts();
  EXPECT_EQ(texts.size(), 2u + WholeSlot(1, ModeCode(0)).size() + 1u);
  EXPECT_EQ(texts.front().substr(0, 12), "06 00 01 82 ");
  EXPECT_TRUE(result.deviceStamped);
  EXPECT_EQ(IniStamp(0), Model().configStamps[0]);
}

// The wireless link carries no macros: a macro key is sent with its factory function, and
// the user's binding stays in the model and in the profile file.
TEST_F(ApplyTest, OverTheWirelessLinkMacroKeysKeepTheirBindings) {
  auto component = std::make_shared<test::FakeWirelessComponentForApply>();
  link_.transport().SetWirelessComponent(component);
  link_.transport().SetWirelessMode(DeviceKind::Keyboard, true);
  KeySetting& key = Key(0, "btn_KBKey_A");
  key.keyCode = kKeyCodeMacro;
  key.grpGuid = kOfficeGroup;
  key.macGuid = kCopyPaste;
  Model().RebuildMacroMemoryLists();
  const KeySetting bound = key;
  controller_.SetImported();
  EXPECT_EQ(RunFull().status, ApplyResult::Status::Written);
  EXPECT_EQ(Key(0, "btn_KBKey_A"), bound);
  const int profile = controller_.Profiles().SlotProfile(0);
  ASSERT_GE(profile, 0);
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(controller_.Profiles().ProfileFile(profile), saved));
  const nlohmann::json document = nlohmann::json::parse(saved);
  EXPECT_EQ(document["KBconfig"]["KBKey"]["btn_KBKey_A"], kKeyCodeMacro);
  EXPECT_EQ(document["KBconfig"]["KBKeyMacro"]["btn_KBKey_A"]["macGuid"], kCopyPaste);
}

}  // namespace
}  // namespace zorv
