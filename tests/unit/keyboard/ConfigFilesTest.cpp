/*
 * Writes small keyboard configuration files into a temporary folder, loads them through
 * KeyboardConfigModel and compares keys, Fn codes, macro bindings, lighting and slot numbers with
 * known values. The factory copy is loaded first, since a later stored or profile load takes from
 * it what its own file lacks or spoils. Stored files fill four slots, while a profile carries one
 * slot and is read into the working map and lighting set. Number ranges show where a value came
 * from: a button A code of 10 to 13 is the factory's, other bases mark the stored file or an
 * earlier load.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KeyboardFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "keyboard/KbJson.h"
#include "keyboard/KeyboardConfigModel.h"

namespace zorv {
namespace {

using json = nlohmann::json;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using ::testing::HasSubstr;
using Status = ConfigFileRead::Status;

// A lighting set whose every value tells `mark` apart.
LedSet MarkedSet(int mark) {
  // Neighbouring marks share no colour, because mark * 16 leaves room for places 0 to 6. Mark 12
  // gives brightness 12, frequency 13, direction 0 and colours 0xFF0000C0 to 0xFF0000C6.
  LedSet set = ZeroLedSet();
  for (int m = 0; m < kLedModes; ++m) {
    LedMode& mode = set[static_cast<size_t>(m)];
    mode.curselmode = m == 0 ? mark % kLedModes : 0;
    mode.brightnessvalue = mark;
    mode.frequencyvalue = mark + 1;
    mode.directionsel = mark % 4;
    for (int j = 0; j < kLedColours; ++j)
      mode.colours[static_cast<size_t>(j)] = {j % 2, 0xFF000000u + mark * 16u + j};
  }
  return set;
}

// A multi-slot document: button A has codes base + s and Fn codes base + 10 + s per slot.
json MultiSlotDocument(int base, int sets, int slot) {
  json config;
  config["KBKey"]["btn_KBKey_A"] = json::array();
  config["FnKey"]["btn_KBKey_A"] = json::array();
  for (int s = 0; s < 4; ++s) {
    config["KBKey"]["btn_KBKey_A"].push_back(base + s);
    config["FnKey"]["btn_KBKey_A"].push_back(base + 10 + s);
  }
  config["KBled"] = json::array();
  for (int s = 0; s < sets; ++s) config["KBled"].push_back(configjson::LedSetJson(MarkedSet(base + s), kbjson::kKeyboardColourPrefix));
  config["KBmain"] = {{"ver", base}, {"curporfile", slot}};
  return {{"KBconfig", config}};
}

// Gives each test its own folder and a model whose master key table is filled. That table must be
// there before the first load, because the slot maps get one entry for each of its buttons and
// ignore other names.
class ConfigFiles : public testing::Test {
 protected:
  ConfigFiles() {
    std::filesystem::create_directories(dir_ / "Config");
    InitKBKeyTable(model_.masterKeys, {});
  }
  void Write(const std::string& name, const std::string& text) {
    WriteFileBytes(dir_ / "Config" / name, text);
  }
  void WriteJson(const std::string& name, const json& document) { Write(name, DumpConfigJson(document)); }
  // The factory copy: button A has codes 10..13 and Fn codes 20..23, sets marked 10..12.
  void LoadFactory() {
    WriteJson("ResetKBConfig.json", MultiSlotDocument(10, 3, 0));
    // True selects the factory file and the default maps, false the stored file and the slot maps.
    ASSERT_TRUE(model_.LoadKBConfigJson(dir_.path(), true).ok());
  }
  int Code(int slot, const char* button = "btn_KBKey_A") const {
    return model_.slotMaps.at(static_cast<size_t>(slot)).at(button).keyCode;
  }

  TempDir dir_;
  KeyboardConfigModel model_;
};

TEST_F(ConfigFiles, StoredConfigurationStartsFromTheFactoryCopy) {
  LoadFactory();
  json document = MultiSlotDocument(0, 2, 0);
  json& config = document["KBconfig"];
  // nlohmann turns a brace list into an object when every element is a pair starting with a
  // string, and into an array otherwise. So the outer list is an object and {4, 5} stays a list of
  // codes for slots 0 and 1.
  config["KBKey"] = {
      {"btn_KBKey_A", {4, 5}}, {"btn_NotAButton", {1, 2}}, {"btn_KBKey_B", {6, 7, 8, 9, 10, 11}}};
  // Slot 0 gets Fn code 7. The text in slot 1 cannot be a code, so the factory's 20 + 1 = 21 stays
  // there.
  config["FnKey"] = {{"btn_KBKey_A", {7, "x"}}};
  config["KBKeyMacro"] = {
      {"btn_KBKey_A",
       {{{"grpGuid", "G1"}, {"macGuid", "M1"}}, {{"grpGuid", "G2"}, {"macGuid", "M2"}, {"MemMacId", 2}}}}};
  // The empty object holds slot 0's place and counts as damage, whereas the missing MemMacId above
  // simply reads as 0.
  config["FnKeyMacro"] = {
      {"btn_KBKey_A", {json::object(), {{"grpGuid", "G3"}, {"macGuid", "M3"}, {"FnMemMacId", 1}}}}};
  config["KBmain"] = {{"ver", 3}, {"curporfile", {0, 1}}};
  WriteJson("kbconfig.JSON", document);  // names inside the folder ignore case

  // Must exist before the load so that it catches the load's messages.
  test::LogCapture log;
  const ConfigFileRead read = model_.LoadKBConfigJson(dir_.path(), false);
  ASSERT_EQ(model_.slotMaps.size(), 4u);
  EXPECT_EQ(model_.masterKeys.size(), model_.slotMaps[3].size());
  EXPECT_EQ(Code(0), 4);
  EXPECT_EQ(Code(1), 5);
  EXPECT_EQ(Code(2), 12);  // not in the file: the factory copy's code
  EXPECT_EQ(Code(3), 13);
  EXPECT_EQ(Code(3, "btn_KBKey_B"), 9);  // elements beyond slot 3 are ignored
  const KeySetting& a0 = model_.slotMaps[0].at("btn_KBKey_A");
  const KeySetting& a1 = model_.slotMaps[1].at("btn_KBKey_A");
  EXPECT_EQ(a0.fnCode, 7);
  EXPECT_EQ(a1.fnCode, 21);  // "x" is reported and skipped
  EXPECT_EQ(std::tie(a0.grpGuid, a0.macGuid, a0.memMacId), std::make_tuple("G1", "M1", 0));
  EXPECT_EQ(std::tie(a1.grpGuid, a1.macGuid, a1.memMacId), std::make_tuple("G2", "M2", 2));
  EXPECT_EQ(std::tie(a1.fnGrpGuid, a1.fnMacGuid, a1.fnMemMacId), std::make_tuple("G3", "M3", 1));
  EXPECT_EQ(model_.slotLedSets[0], MarkedSet(0));
  EXPECT_EQ(model_.slotLedSets[1], MarkedSet(1));
  EXPECT_EQ(model_.slotLedSets[2], MarkedSet(12));  // two sets in the file: set 2 is the factory set
  EXPECT_EQ(model_.ver, 3);
  EXPECT_EQ(model_.currentSlot, 1);  // the last element

  // The string Fn code and the empty binding object are the damage; it is reported and kept.
  EXPECT_EQ(read.status, Status::Damaged);
  EXPECT_THAT(read.problems, testing::Contains(HasSubstr("FnKey.btn_KBKey_A[1]")));
  EXPECT_THAT(read.problems, testing::Contains(HasSubstr("FnKeyMacro.btn_KBKey_A[0]")));
  // The unknown button, button A's short list and button B's surplus elements are not counted as
  // damage.
  EXPECT_EQ(read.problems.size(), 2u);
  EXPECT_EQ(read.keptCopy, dir_ / "Config" / "kbconfig.JSON.damaged");
  // The original is read again after the load, so keeping the file aside has to copy it, not move
  // it.
  EXPECT_EQ(ReadFileBytes(read.keptCopy), ReadFileBytes(dir_ / "Config" / "kbconfig.JSON"));
  EXPECT_THAT(log.text(), HasSubstr("kbconfig.JSON"));
}

// The file offers a binding with MemMacId 3 and names slot 1. Both must be dropped without being
// reported, while codes and lighting are read as usual.
TEST_F(ConfigFiles, FactoryCopyNeverCarriesBindingsAndReadsAnyCase) {
  json document = MultiSlotDocument(10, 3, 1);
  document["KBconfig"]["KBKeyMacro"] = {
      {"btn_KBKey_A", {{{"grpGuid", "G"}, {"macGuid", "M"}, {"MemMacId", 3}}}}};
  WriteJson("RESETkbconfig.json", document);
  const ConfigFileRead read = model_.LoadKBConfigJson(dir_.path(), true);
  EXPECT_TRUE(read.ok()) << read.Message();
  ASSERT_EQ(model_.defaultMaps.size(), 4u);
  const KeySetting& a = model_.defaultMaps[0].at("btn_KBKey_A");
  EXPECT_EQ(a.keyCode, 10);
  EXPECT_EQ(a.grpGuid, "");
  EXPECT_EQ(a.memMacId, 0);
  EXPECT_EQ(model_.defaultLedSets[2], MarkedSet(12));
  EXPECT_EQ(model_.currentSlot, 0);  // "KBmain" of the factory copy is not read
}

// Values need not be plain integers: 2.9 is cut to 2, true counts as 1, and a list gives its last
// element, so {1, 2} becomes 2. None of these makes the load fail.
TEST_F(ConfigFiles, LightingRecordsGetSevenPlacesInPlaceOrderAndColoursKeep32Bits) {
  LoadFactory();
  json record = {
      {"curselmode", 3}, {"brightnessvalue", 2.9}, {"frequencyvalue", true}, {"directionsel", {1, 2}}};
  for (int j = 6; j >= 0; --j) record["ctrl_KBLed_Col" + std::to_string(j)] = {1, 0xFF000000u + j};
  record["ctrl_KBLed_Col6"] = {0, -1};  // a signed colour keeps its 32 bits
  json set = json::array();
  for (int m = 0; m < kLedModes; ++m) set.push_back(record);
  json document = MultiSlotDocument(0, 1, 0);
  document["KBconfig"]["KBled"] = {set};
  WriteJson("KBConfig.json", document);
  ASSERT_TRUE(model_.LoadKBConfigJson(dir_.path(), false).ok());
  // Index 13 is the last mode, so the whole set must have been read to get here.
  const LedMode& mode = model_.slotLedSets[0][13];
  EXPECT_EQ(mode.curselmode, 3);
  EXPECT_EQ(mode.brightnessvalue, 2);
  EXPECT_EQ(mode.frequencyvalue, 1);
  EXPECT_EQ(mode.directionsel, 2);
  ASSERT_EQ(mode.colours.size(), 7u);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(mode.colours[static_cast<size_t>(j)].colour, 0xFF000000u + j);
  EXPECT_EQ(mode.colours[6], (LedColour{0, 0xFFFFFFFFu}));
}

// Every malformed stored configuration: nothing of the earlier load stays, the factory copy
// stands in for what could not be read, the file is kept aside and the problem reported.
TEST_F(ConfigFiles, MalformedStoredConfigurationFallsBackToTheFactoryCopy) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file; "<dir>": a folder in the file's place
    Status status;
    int codeA;  // slot 0's code of button A afterwards
    int ver;
    int slot;
  };
  // Each edit breaks one part of a sound document with base 50 and slot 1, and the intact parts
  // must still be read. A broken KBKey gives code 10 from the factory copy but ver 50 and slot 1
  // from the file; a missing KBmain gives code 50 with ver and slot at 0.
  const auto edited = [](const std::function<void(json&)>& edit) {
    json document = MultiSlotDocument(50, 3, 1);
    edit(document["KBconfig"]);
    return DumpConfigJson(document);
  };
  // Slots 9, -1 and 2 are refused and become slot 0, with ver still 50. A code of 1e12 does not
  // fit an int and is treated like a text: reported, and replaced by the factory's 10.
  const Case cases[] = {
      {"missing", "", Status::NoFile, 10, 0, 0},
      {"unreadable", "<dir>", Status::Unreadable, 10, 0, 0},
      {"not JSON", "{\"KBconfig\": {\"KBKey\": ", Status::NotJson, 10, 0, 0},
      {"not an object", "[1, 2]", Status::NotJson, 10, 0, 0},
      {"no KBconfig", "{}", Status::Damaged, 10, 0, 0},
      {"KBKey not an object", edited([](json& c) { c["KBKey"] = 5; }), Status::Damaged, 10, 50, 1},
      {"key array a bare number", edited([](json& c) { c["KBKey"]["btn_KBKey_A"] = 4; }), Status::Damaged, 10,
       50, 1},
      {"code a text", edited([](json& c) { c["KBKey"]["btn_KBKey_A"][0] = "4"; }), Status::Damaged, 10, 50,
       1},
      {"code out of int range", edited([](json& c) { c["KBKey"]["btn_KBKey_A"][0] = 1e12; }), Status::Damaged,
       10, 50, 1},
      {"binding not an object", edited([](json& c) { c["KBKeyMacro"]["btn_KBKey_A"] = {7}; }),
       Status::Damaged, 50, 50, 1},
      {"KBled not a list", edited([](json& c) { c["KBled"] = json::object(); }), Status::Damaged, 50, 50, 1},
      {"set too short", edited([](json& c) { c["KBled"][0].erase(13); }), Status::Damaged, 50, 50, 1},
      {"record member missing", edited([](json& c) { c["KBled"][0][4].erase("curselmode"); }),
       Status::Damaged, 50, 50, 1},
      {"colour place not a pair", edited([](json& c) { c["KBled"][0][4]["ctrl_KBLed_Col3"] = 5; }),
       Status::Damaged, 50, 50, 1},
      {"KBmain missing", edited([](json& c) { c.erase("KBmain"); }), Status::Damaged, 50, 0, 0},
      {"slot out of range", edited([](json& c) { c["KBmain"]["curporfile"] = 9; }), Status::Damaged, 50, 50,
       0},
      {"slot negative", edited([](json& c) { c["KBmain"]["curporfile"] = -1; }), Status::Damaged, 50, 50, 0},
      {"slot 2 has no place in the writer", edited([](json& c) { c["KBmain"]["curporfile"] = 2; }),
       Status::Damaged, 50, 50, 0},
  };
  LoadFactory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier load left other content everywhere.
    WriteJson("KBConfig.json", MultiSlotDocument(90, 3, 1));
    ASSERT_TRUE(model_.LoadKBConfigJson(dir_.path(), false).ok());
    // Clears the earlier file and what the previous case left, including its .damaged copy, so
    // that a kept copy found below belongs to this case. remove_all also handles the folder that
    // the "<dir>" case creates.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Config")) {
      if (entry.path().filename() != "ResetKBConfig.json") std::filesystem::remove_all(entry.path());
    }
    const std::filesystem::path file = dir_ / "Config" / "KBConfig.json";
    if (c.text == "<dir>") {
      std::filesystem::create_directories(file);
    } else if (!c.text.empty()) {
      Write("KBConfig.json", c.text);
    }

    test::LogCapture log;
    const ConfigFileRead read = model_.LoadKBConfigJson(dir_.path(), false);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(Code(0), c.codeA);
    EXPECT_EQ(model_.ver, c.ver);
    EXPECT_EQ(model_.currentSlot, c.slot);
    ASSERT_EQ(model_.slotMaps.size(), 4u);
    // Slot 0 is already covered by codeA. The earlier load gave slots 1 to 3 the codes 91 to 93,
    // against 11 to 13 from the factory copy and 51 to 53 from the case's file.
    for (int s = 1; s < 4; ++s) EXPECT_NE(Code(s), 90 + s) << "slot " << s << " kept the earlier load";
    for (const LedSet& set : model_.slotLedSets) {
      EXPECT_LT(set[0].brightnessvalue, 90) << "a lighting set kept the earlier load";
      for (const LedMode& mode : set) EXPECT_EQ(mode.colours.size(), 7u);
    }
    EXPECT_THAT(log.text(), HasSubstr("KBConfig.json"));
    if (c.status == Status::NoFile) {
      EXPECT_TRUE(read.keptCopy.empty());
    } else {
      EXPECT_EQ(read.keptCopy, dir_ / "Config" / "KBConfig.json.damaged") << read.keepError;
      // A folder has no bytes to compare, so only the path of its kept copy is checked.
      if (c.text != "<dir>") {
        EXPECT_EQ(ReadFileBytes(read.keptCopy), c.text);
      }
    }
  }
}

// An empty text means that the factory file is absent. In all three cases the codes 10 to 13
// loaded just before must vanish, and the default maps become plain copies of the master table
// with zeroed lighting.
TEST_F(ConfigFiles, UnusableFactoryCopyLeavesTheMasterTableDefaults) {
  for (const std::string& text : {std::string(), std::string("not json"), std::string("{\"KBconfig\": 3}")}) {
    SCOPED_TRACE(text);
    LoadFactory();  // an earlier keyboard's factory copy
    std::filesystem::remove(dir_ / "Config" / "ResetKBConfig.json");
    if (!text.empty()) Write("ResetKBConfig.json", text);
    const ConfigFileRead read = model_.LoadKBConfigJson(dir_.path(), true);
    EXPECT_FALSE(read.ok());
    ASSERT_EQ(model_.defaultMaps.size(), 4u);
    for (const KeyMap& map : model_.defaultMaps) EXPECT_EQ(map, model_.masterKeys);
    for (const LedSet& set : model_.defaultLedSets) EXPECT_EQ(set, ZeroLedSet());

    // The stored configuration still loads on top of it.
    WriteJson("KBConfig.json", MultiSlotDocument(0, 3, 1));
    EXPECT_TRUE(model_.LoadKBConfigJson(dir_.path(), false).ok());
    EXPECT_EQ(Code(3), 3);
    // Button B is not in the stored file, so its 5 comes from the master table by way of the
    // default maps.
    EXPECT_EQ(Code(0, "btn_KBKey_B"), 5);
  }
}

// LoadKBMainAndLed takes the path of the file itself, spelled here in a different case from the
// one on disk. The file has one lighting set, so set 1 must be the factory's, with mark 11.
TEST_F(ConfigFiles, MainAndLightingReloadStartsFromTheFactorySets) {
  LoadFactory();
  WriteJson("KBConfig.json", MultiSlotDocument(30, 1, 1));
  EXPECT_TRUE(model_.LoadKBMainAndLed(dir_ / "Config" / "KBconfig.json").ok());
  EXPECT_EQ(model_.ver, 30);
  EXPECT_EQ(model_.currentSlot, 1);
  EXPECT_EQ(model_.slotLedSets[0], MarkedSet(30));
  EXPECT_EQ(model_.slotLedSets[1], MarkedSet(11));

  Write("KBConfig.json", "garbage");
  EXPECT_EQ(model_.LoadKBMainAndLed(dir_ / "Config" / "KBconfig.json").status, Status::NotJson);
  // After the failed read the model must show factory set 0, with mark 10, and slot 0 instead of
  // keeping mark 30 and slot 1.
  EXPECT_EQ(model_.slotLedSets[0], MarkedSet(10));
  EXPECT_EQ(model_.currentSlot, 0);
}

// ---- profile files

class ProfileFiles : public ConfigFiles {
 protected:
  // Runs after the base constructor has filled the master table. The factory load must come before
  // the stored one, which builds on it. Button A then has stored codes 0 to 3 against factory
  // codes 10 to 13.
  void SetUp() override {
    LoadFactory();
    WriteJson("KBConfig.json", MultiSlotDocument(0, 3, 0));
    ASSERT_TRUE(model_.LoadKBConfigJson(dir_.path(), false).ok());
  }
  std::filesystem::path Profile(int n) const {
    return dir_ / "Config" / ("Profile" + std::to_string(n) + ".json");
  }
};

// forcedSlot overrides currentSlot for a single write: the first call writes slot 1 and clears the
// flag, so the second goes back to slot 0.
TEST_F(ProfileFiles, ForcedSlotIsWrittenOnceAndTheFileReadsBackToTheSlot) {
  model_.slotMaps[1].at("btn_KBKey_A").grpGuid = "GROUP";
  model_.slotMaps[1].at("btn_KBKey_A").memMacId = 4;
  model_.slotLedSets[1][2].colours[3].colour = 0xFF123456u;
  model_.currentSlot = 0;
  model_.forcedSlotFlag = true;
  model_.forcedSlot = 1;
  ASSERT_TRUE(model_.WriteKbConfigFile(Profile(5)));
  EXPECT_FALSE(model_.forcedSlotFlag);
  ASSERT_TRUE(model_.WriteKbConfigFile(Profile(6)));

  const std::string text = ReadFileBytes(Profile(5));
  // 0xFF123456 is 4279383126 unsigned; as a signed 32-bit number it would read -15584170.
  EXPECT_THAT(text, HasSubstr("4279383126"));  // the colour as an unsigned number
  // Members are sorted by byte value, which puts capitals ahead of small letters, so MemMacId
  // precedes grpGuid.
  EXPECT_LT(text.find("\"FnKey\""), text.find("\"KBKey\""));
  EXPECT_LT(text.find("\"MemMacId\": 4"), text.find("\"grpGuid\": \"GROUP\""));
  EXPECT_TRUE(text.ends_with("\n    \"SingleProfile\": 1\n}"));

  ASSERT_TRUE(model_.LoadProfileFile(Profile(5)).ok());
  EXPECT_EQ(model_.workingSlot, 1);
  EXPECT_EQ(model_.workingMap, model_.slotMaps[1]);
  EXPECT_EQ(model_.workingLedSet, model_.slotLedSets[1]);
  for (const LedMode& mode : model_.workingLedSet) EXPECT_EQ(mode.colours.size(), 7u);
  ASSERT_TRUE(model_.LoadProfileFile(Profile(6)).ok());
  EXPECT_EQ(model_.workingSlot, 0);
  EXPECT_EQ(model_.workingMap, model_.slotMaps[0]);
  // Written again unchanged, the text is the same.
  EXPECT_EQ(DumpConfigJson(model_.BuildProfileJson()), ReadFileBytes(Profile(6)));
}

// A profile holds a plain number per button, not a list. Button A's stored code is 0, so the 10
// expected below proves that a gap is filled from the factory copy and not from the current slot.
// Neither the gap nor the unknown button makes the load fail.
TEST_F(ProfileFiles, ButtonsTheTableLacksAreIgnoredAndMissingOnesKeepFactoryValues) {
  json document = model_.BuildProfileJson();
  json& config = document["KBconfig"];
  config["KBKey"].erase("btn_KBKey_A");
  config["KBKey"]["btn_Nothing"] = 5;
  config["KBKey"]["btn_KBKey_B"] = 99;
  config["KBKeyMacro"]["btn_KBKey_B"] = {{"grpGuid", "G"}, {"macGuid", "M"}};
  WriteFileBytes(Profile(0), DumpConfigJson(document));
  ASSERT_TRUE(model_.LoadProfileFile(dir_ / "Config" / "PROFILE0.json").ok());
  EXPECT_EQ(model_.workingMap.size(), model_.masterKeys.size());
  EXPECT_EQ(model_.workingMap.at("btn_KBKey_A").keyCode, 10);  // the factory copy's code
  const KeySetting& b = model_.workingMap.at("btn_KBKey_B");
  EXPECT_EQ(std::tie(b.keyCode, b.grpGuid, b.macGuid, b.memMacId), std::make_tuple(99, "G", "M", 0));
}

// Before each case a sound profile with code 77 and mark 77 is read. The factory copy and the
// broken texts hold neither, so a leftover shows up.
TEST_F(ProfileFiles, MalformedProfileNeverTakesTheProfileReadBefore) {
  struct Case {
    const char* name;
    std::string text;
    Status status;
  };
  // The texts are built from slot 0 before the loop changes slot 1 and currentSlot, so they stay
  // free of 77.
  const auto edited = [this](const std::function<void(json&)>& edit) {
    json document = model_.BuildProfileJson();
    edit(document["KBconfig"]);
    return DumpConfigJson(document);
  };
  const Case cases[] = {
      {"missing", "", Status::NoFile},
      {"not JSON", "{\"KBconfig\"", Status::NotJson},
      {"no KBled", edited([](json& c) { c.erase("KBled"); }), Status::Damaged},
      {"key values are lists", edited([](json& c) {
         // A list is the right form in the stored configuration but counts as damage in a profile.
         c["KBKey"]["btn_KBKey_A"] = {1, 2};
       }),
       Status::Damaged},
      {"FnKey not an object", edited([](json& c) { c["FnKey"] = {1}; }), Status::Damaged},
      {"slot out of range", edited([](json& c) { c["KBmain"]["curporfile"] = 40; }), Status::Damaged},
      {"no KBmain", edited([](json& c) { c.erase("KBmain"); }), Status::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile read before holds other keys and lighting.
    model_.slotMaps[1].at("btn_KBKey_A").keyCode = 77;
    model_.slotLedSets[1] = MarkedSet(77);
    model_.currentSlot = 1;
    ASSERT_TRUE(model_.WriteKbConfigFile(Profile(0)));
    ASSERT_TRUE(model_.LoadProfileFile(Profile(0)).ok());
    // Without this check, the later comparisons with 77 could pass merely because the earlier
    // profile was not read.
    ASSERT_EQ(model_.workingMap.at("btn_KBKey_A").keyCode, 77);
    std::filesystem::remove(Profile(1));
    std::filesystem::remove(dir_ / "Config" / "Profile1.json.damaged");
    model_.currentSlot = 0;
    if (!c.text.empty()) WriteFileBytes(Profile(1), c.text);

    const ConfigFileRead read = model_.LoadProfileFile(Profile(1));
    EXPECT_EQ(read.status, c.status);
    EXPECT_NE(model_.workingMap.at("btn_KBKey_A").keyCode, 77);
    EXPECT_NE(model_.workingLedSet, MarkedSet(77));
    // The stored file does not name button B, so slot 0 holds its factory setting. The result must
    // be the same whether it was read from the profile or filled in.
    EXPECT_EQ(model_.workingMap.at("btn_KBKey_B"), model_.defaultMaps[0].at("btn_KBKey_B"));
    EXPECT_EQ(model_.workingSlot, 0);
    if (c.status != Status::NoFile) {
      EXPECT_EQ(ReadFileBytes(read.keptCopy), c.text);
    }
  }
}

TEST_F(ProfileFiles, WritesGoToTheExistingSpellingAndNeverWriteANonexistentSlot) {
  WriteFileBytes(dir_ / "Config" / "profile2.JSON", "old");
  ASSERT_TRUE(model_.WriteKbConfigFile(Profile(2)));
  // The write has to replace profile2.JSON; a second file named Profile2.json or a leftover
  // temporary file would appear in this listing.
  EXPECT_EQ(test::ListFolder(dir_ / "Config"), "KBConfig.json ResetKBConfig.json profile2.JSON");
  EXPECT_NE(ReadFileBytes(dir_ / "Config" / "profile2.JSON"), "old");

  KeyboardConfigModel empty;  // never loaded: no slot to write
  const WriteResult refused = empty.WriteKbConfigFile(dir_ / "Config" / "profile2.JSON");
  EXPECT_FALSE(refused);
  EXPECT_THAT(refused.error, HasSubstr("slot 0"));
  // A refused write must not empty the profile that is already there.
  EXPECT_NE(ReadFileBytes(dir_ / "Config" / "profile2.JSON"), "");
}

}  // namespace
}  // namespace zorv
