/*
 * Checks the table of keyboard buttons from its fixed rows to the extended keys a model can add.
 * InitKBKeyTable builds one setting per button name from the fixed rows and then from a map of
 * extended keys, while LoadExtKeys fills such a map from Config/ExtKeys.json. The two steps are
 * tested apart: the table tests use maps written in the code, and the file tests stop at the
 * loaded map. What a failed load leaves in the map matters as much as its result, so the file
 * tests start mostly from a map that already has a key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "LogCapture.h"
#include "TempDir.h"
#include "keys/MasterKeyTable.h"

namespace zorv {
namespace {

using ::testing::HasSubstr;

TEST(MasterKeyTable, FixedRowsHaveOneButtonPerCode) {
  const auto rows = FixedKeyRows();
  // The total is the 161 codes from 4 to 164 plus the 75 others listed below.
  ASSERT_EQ(rows.size(), 236u);
  std::set<std::string_view> names;
  std::set<int> codes;
  for (const FixedKeyRow& row : rows) {
    EXPECT_TRUE(row.name.starts_with("btn_KBKey_")) << row.name;
    // insert reports false for a value already in the set. Names must differ because the table is
    // keyed by name, where a second row of the same name could not have its own entry.
    EXPECT_TRUE(names.insert(row.name).second) << "name twice: " << row.name;
    EXPECT_TRUE(codes.insert(row.code).second) << "code twice: " << row.code;
  }
  // Every keyboard usage 4..164 has its button; the other codes are exactly these.
  for (int code = 4; code <= 164; ++code) EXPECT_TRUE(codes.count(code)) << code;
  const std::set<int> others = {181, 182, 183, 205, 224, 225, 226, 227, 228, 229, 230, 231, 233, 234, 241,
                                300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314,
                                317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 327, 328, 387, 394, 402,
                                404, 480, 481, 482, 483, 484, 485, 486, 487, 488, 489, 490, 491, 545, 547,
                                548, 549, 550, 551, 554, 600, 601, 602, 603, 604, 605, 606, 608, 609, 623};
  // The codes outside 4 to 164 are compared as a whole set, so an added code fails as surely as a
  // missing one.
  std::set<int> rest;
  for (int code : codes) {
    if (code < 4 || code > 164) rest.insert(code);
  }
  EXPECT_EQ(rest, others);
}

// Two rows with swapped codes would pass the test above, because the set of codes stays the same;
// this one ties names to codes. It reads them from the built table, so the building is covered
// too.
TEST(MasterKeyTable, FixedRowsNameTheRightCodes) {
  // Run ends, and the look-alike pairs whose names differ only by "Ex_" or "WWW_".
  const std::pair<const char*, int> cases[] = {
      {"btn_KBKey_A", 4},
      {"btn_KBKey_Z", 29},
      {"btn_KBKey_1", 30},
      {"btn_KBKey_0", 39},
      {"btn_KBKey_Enter", 40},
      {"btn_KBKey_K42", 50},
      {"btn_KBKey_Question", 56},
      {"btn_KBKey_Caps", 57},
      {"btn_KBKey_F12", 69},
      {"btn_KBKey_PrintSc", 70},
      {"btn_KBKey_Up", 82},
      {"btn_KBKey_NumLock", 83},
      {"btn_KBKey_KeyPadPoint", 99},
      {"btn_KBKey_K45", 100},
      {"btn_KBKey_KeyPadEqu", 103},
      {"btn_KBKey_F24", 115},
      {"btn_KBKey_Exe", 116},
      {"btn_KBKey_Select", 119},
      {"btn_KBKey_Caps2", 130},
      {"btn_KBKey_KeyPadEqu2", 134},
      {"btn_KBKey_Int19", 143},
      {"btn_KBKey_Lang9", 152},
      {"btn_KBKey_ExSel", 164},
      {"btn_KBKey_LCtrl", 224},
      {"btn_KBKey_RWin", 231},
      {"btn_KBKey_Fn", 241},
      {"btn_KBKey_Ex_Power", 300},
      {"btn_KBKey_Profile2", 314},
      {"btn_KBKey_ScreenBright+", 317},
      {"btn_KBKey_LedColorSel", 328},
      {"btn_KBKey_Media", 387},
      {"btn_KBKey_MyComputer", 404},
      {"btn_KBKey_WinUnlock", 480},
      {"btn_KBKey_WinMacLoop", 491},
      {"btn_KBKey_WWW_Home", 547},
      {"btn_KBKey_WWW_Favorite", 554},
      {"btn_KBKey_BossKey", 600},
      {"btn_KBKey_LockPC", 606},
      {"btn_KBKey_SelectAll", 608},
      {"btn_KBKey_CloseWindow", 623},
      {"btn_KBKey_Stop", 120},
      {"btn_KBKey_Ex_Stop", 183},
      {"btn_KBKey_Mute", 127},
      {"btn_KBKey_Ex_Mute", 303},
      {"btn_KBKey_Vol+", 128},
      {"btn_KBKey_Ex_Vol+", 233},
      {"btn_KBKey_Vol-", 129},
      {"btn_KBKey_Ex_Vol-", 234},
      {"btn_KBKey_Copy", 124},
      {"btn_KBKey_Ex_Copy", 603},
      {"btn_KBKey_Paste", 125},
      {"btn_KBKey_Ex_Paste", 604},
      {"btn_KBKey_Undo", 122},
      {"btn_KBKey_Ex_Undo", 605},
      {"btn_KBKey_Search", 609},
      {"btn_KBKey_WWW_Search", 545},
  };
  KeyMap table;
  InitKBKeyTable(table, {});
  for (const auto& [name, code] : cases) {
    // Stops before at(), which would throw for a missing name.
    ASSERT_TRUE(table.count(name)) << name;
    EXPECT_EQ(table.at(name).defaultCode, code) << name;
  }
}

TEST(MasterKeyTable, InitMakesFreshSettings) {
  KeyMap table;
  // An entry from before must not survive: the table is rebuilt, not topped up.
  table["btn_stale"] = KeySetting{};
  InitKBKeyTable(table, {});
  ASSERT_EQ(table.size(), 236u);
  EXPECT_FALSE(table.count("btn_stale"));
  for (const FixedKeyRow& row : FixedKeyRows()) {
    KeySetting expected;
    expected.defaultCode = row.code;
    expected.keyCode = row.code;  // the Fn layer starts "not set" (0), not at the button's code
    // Whole settings are compared, so any other field that does not have its default value fails
    // here as well.
    EXPECT_EQ(table.at(std::string(row.name)), expected) << row.name;
  }
}

TEST(MasterKeyTable, ExtendedKeysAddButtonsButNeverReplaceFixedOnes) {
  // The first name is also a fixed button. Its row is ignored, so the size becomes 236 + 2 = 238,
  // and the button keeps code 4 and not 999.
  const ExtKeyMap extKeys = {
      {"btn_KBKey_A", {999, 5}},
      {"btn_KBKey_KnobPress", {1001, 303}},
      {"btn_KBKey_KnobLeft", {1002, 234}},
  };
  KeyMap table;
  InitKBKeyTable(table, extKeys);
  ASSERT_EQ(table.size(), 238u);
  EXPECT_EQ(table.at("btn_KBKey_A").defaultCode, 4);
  EXPECT_EQ(table.at("btn_KBKey_A").keyCode, 4);
  KeySetting knob;
  knob.defaultCode = 1001;
  // An added button starts with this shared marker as its key code, neither its own 1001 nor the
  // mapped 303.
  knob.keyCode = kKeyCodeExtendedButton;
  EXPECT_EQ(table.at("btn_KBKey_KnobPress"), knob);
  EXPECT_EQ(table.at("btn_KBKey_KnobLeft").defaultCode, 1002);

  // A rebuild without them drops them again.
  InitKBKeyTable(table, {});
  // Extended buttons last only as long as the map passed in has them, so going back to an empty
  // map restores the fixed 236.
  EXPECT_EQ(table.size(), 236u);
  EXPECT_FALSE(table.count("btn_KBKey_KnobPress"));
}

// Each test has its own temporary folder and log capture, so neither files nor messages carry over
// to another test.
class ExtKeysFile : public ::testing::Test {
 protected:
  // Replaces the file at each call and makes the Config folder on demand. A test that never calls
  // this has no file, which the NoFile test relies on.
  void Write(const std::string& json) {
    std::filesystem::create_directories(dir_ / "Config");
    test::WriteFileBytes(dir_ / "Config" / "ExtKeys.json", json);
  }
  // A map that already holds the keys of an earlier load.
  static ExtKeyMap Earlier() { return {{"btn_KBKey_Old", {1500, 4}}}; }

  test::TempDir dir_;
  test::LogCapture log_;
};

TEST_F(ExtKeysFile, ReadsEntriesAndTheFirstOfANameWins) {
  // KnobLeft appears twice and keeps 1002, not 1003, without a message in the log. The unknown
  // member "extra" is ignored. A name that is also a fixed button is loaded all the same; it is
  // InitKBKeyTable that turns it away.
  Write(R"({"ExtKeys": [
      {"name": "btn_KBKey_KnobLeft", "number": 1002, "map": 234},
      {"name": "btn_KBKey_KnobPress", "number": 1001, "map": 303},
      {"name": "btn_KBKey_KnobLeft", "number": 1003, "map": 233},
      {"name": "btn_KBKey_A", "number": 1004, "map": 5, "extra": true}]})");
  ExtKeyMap extKeys = Earlier();
  EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::Loaded);
  const ExtKeyMap expected = {
      {"btn_KBKey_A", {1004, 5}},
      {"btn_KBKey_KnobLeft", {1002, 234}},
      {"btn_KBKey_KnobPress", {1001, 303}},
  };
  EXPECT_EQ(extKeys, expected);
  EXPECT_EQ(log_.text(), "");
}

TEST_F(ExtKeysFile, WithoutExtKeysTheMapBecomesEmpty) {
  // Valid JSON without the list counts as loaded with no keys, even when the document is an array
  // and not an object; the earlier key goes.
  for (const char* json : {R"({"Other": 1})", "{}", "[]"}) {
    Write(json);
    ExtKeyMap extKeys = Earlier();
    EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::Loaded) << json;
    EXPECT_TRUE(extKeys.empty()) << json;
  }
}

TEST_F(ExtKeysFile, AModelWithoutTheFileHasNoExtendedKeys) {
  ExtKeyMap extKeys = Earlier();
  EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::NoFile);
  // A missing file is a normal state and clears the map, unlike a damaged or unreadable file,
  // which leaves it alone.
  EXPECT_TRUE(extKeys.empty());
}

TEST_F(ExtKeysFile, InvalidJsonOrAnUnreadableFileKeepsTheEarlierKeys) {
  // The first text breaks off before its list is closed, and the last starts with bytes that
  // cannot occur in UTF-8.
  for (const char* json : {R"({"ExtKeys": [{"name": "btn_x", "number": 1})", "", "\xFF\xFE{}"}) {
    Write(json);
    ExtKeyMap extKeys = Earlier();
    EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::InvalidJson) << json;
    EXPECT_EQ(extKeys, Earlier());
  }
  EXPECT_THAT(log_.text(), HasSubstr("ExtKeys.json is not valid JSON"));

  // The file has to go first, since a folder cannot be created under a name that a file holds.
  std::filesystem::remove(dir_ / "Config" / "ExtKeys.json");
  std::filesystem::create_directories(dir_ / "Config" / "ExtKeys.json");  // a folder in its place
  ExtKeyMap extKeys = Earlier();
  // Something exists under the name but cannot be read as a file, so the result is not NoFile and
  // the earlier keys stay.
  EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::Unreadable);
  EXPECT_EQ(extKeys, Earlier());
  EXPECT_THAT(log_.text(), HasSubstr("cannot read"));
}

TEST_F(ExtKeysFile, AMalformedEntryStopsTheReadingAndKeepsTheEntriesBeforeIt) {
  // Each entry breaks one rule: a member is missing or has the wrong type, a number does not fit
  // an int (3000000000 is above 2147483647), or the entry is an array and not an object.
  const char* bad[] = {
      R"({"number": 1002, "map": 4})",
      R"({"name": 7, "number": 1002, "map": 4})",
      R"({"name": "btn_b", "map": 4})",
      R"({"name": "btn_b", "number": "1002", "map": 4})",
      R"({"name": "btn_b", "number": 1002, "map": null})",
      R"({"name": "btn_b", "number": true, "map": 4})",
      R"({"name": "btn_b", "number": 3000000000, "map": 4})",
      R"({"name": "btn_b", "number": 1002, "map": -1e300})",
      R"(["btn_b", 1002, 4])",
  };
  for (const char* entry : bad) {
    // The bad entry stands between two good ones. Reading stops at it, so btn_a is kept and btn_c
    // is never reached.
    Write(std::string(R"({"ExtKeys": [{"name": "btn_a", "number": 1001, "map": 4}, )") + entry +
          R"(, {"name": "btn_c", "number": 1003, "map": 6}]})");
    ExtKeyMap extKeys = Earlier();
    EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::InvalidEntry) << entry;
    // The key of the earlier load is gone too: once the document parses, the map holds only what
    // this file gave, even if an entry fails.
    EXPECT_EQ(extKeys, (ExtKeyMap{{"btn_a", {1001, 4}}})) << entry;
  }
  // Entries are counted from 0: btn_a is entry 0 and the bad one is entry 1.
  EXPECT_THAT(log_.text(), HasSubstr("entry 1 of"));

  // The list must be an array. An object in its place is refused even though its members would
  // make a good entry, and the map ends up empty.
  Write(R"({"ExtKeys": {"name": "btn_a", "number": 1001, "map": 4}})");
  ExtKeyMap extKeys = Earlier();
  EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::InvalidEntry);
  EXPECT_TRUE(extKeys.empty());
}

TEST_F(ExtKeysFile, NumbersWithAFractionAreCut) {
  // Cutting goes toward zero, so 1001.9 becomes 1001 and -4.5 becomes -4, not -5. A negative
  // mapped code is accepted as it stands.
  Write(R"({"ExtKeys": [{"name": "btn_a", "number": 1001.9, "map": -4.5}]})");
  ExtKeyMap extKeys;
  EXPECT_EQ(LoadExtKeys(dir_.path(), extKeys), ExtKeysLoad::Loaded);
  EXPECT_EQ(extKeys, (ExtKeyMap{{"btn_a", {1001, -4}}}));
}

}  // namespace
}  // namespace zorv
