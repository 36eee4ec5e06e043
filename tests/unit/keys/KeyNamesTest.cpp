/*
 * Checks the names shown for keys, both from a scan code and from a key code. A scan code is named
 * directly through a keyboard layout; for key codes a map is first built from a layout plus a set
 * of fixed rows, and GetKeyName then reads that map together with the extended keys. Most tests
 * pass a fixed US or German layout, so their results do not depend on the machine. The last two
 * open real layouts instead, and one test switches the current layout that all callers share and
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <set>

#include "keys/KeyNames.h"
#include "keys/ScanCodes.h"

namespace zorv {
namespace {

// A scan code with 0xE0 in its high byte is a different key from the one with the same low byte:
// 0x1C is Enter, 0xE01C is Num Enter.
struct ScanName {
  int scan;
  const char* name;
};

TEST(KeyNames, ScanToKeyNameUnderUsLayout) {
  const auto us = FixedKeyboardLayout::Us();
  // Note the pair 0x45 and 0xE045: the plain code is Pause and the prefixed one Num Lock, and
  // swapping them would misname both keys.
  const ScanName cases[] = {
      {0x1E, "A"},
      {0x10, "Q"},
      {0x02, "1"},
      {0x29, "`"},
      {0x35, "/"},
      {0x56, "<"},
      // The layout gives these a character, but they keep their fixed names.
      {0x39, "Space"},
      {0x37, "Num *"},
      {0x4A, "Num -"},
      {0x4E, "Num +"},
      // Control characters never name a key.
      {0x01, "Escape"},
      {0x0E, "BackSpace"},
      {0x0F, "Tab"},
      {0x1C, "Enter"},
      {0xE01C, "Num Enter"},
      {0xE053, "Delete"},
      // Keys without a character.
      {0x47, "Num 7"},
      {0x53, "Num ."},
      {0x45, "Pause"},
      {0xE045, "Num Lock"},
      {0xE037, "Print Screen"},
      {0xE036, "R-Shift"},
      {0x2A, "L-Shift"},
      {0xE01D, "R-Ctrl"},
      {0xE038, "RAlt-Option"},
      {0xE05B, "Win-Command"},
      {0xE05D, "App"},
      {0x57, "F11"},
      {0xE048, "\u2191"},
      {0xE050, "\u2193"},
      {0xE04B, "\u2190"},
      {0xE04D, "\u2192"},
      // The keypad's / gives its character like any key.
      {0xE035, "/"},
      // Mouse pseudo codes and keys without a name.
      {0xF0, "Left Click"},
      {0xF1, "Right Click"},
      {0xF2, "Middle Click"},
      {0xE020, "Unknown Key"},
      {0x36, "Unknown Key"},
      {255, "Unknown Key"},
      {0, "Unknown Key"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanToKeyName(c.scan, *us), c.name) << std::hex << c.scan;
}

// A scan code stands for a place on the keyboard, so its name follows the layout: 0x15 is Y under
// the US layout and Z here, and 0x2C is the reverse.
TEST(KeyNames, ScanToKeyNameUnderGermanLayout) {
  const auto de = FixedKeyboardLayout::German();
  const ScanName cases[] = {
      {0x15, "Z"},      {0x2C, "Y"},      {0x27, "\u00D6"}, {0x28, "\u00C4"},
      {0x1A, "\u00DC"}, {0x0C, "\u00DF"},  // ß has no single upper-case letter and stays
      {0x29, "^"},                         // dead keys by their spacing character
      {0x0D, "\u00B4"}, {0x35, "-"},      {0x2B, "#"},      {0x1C, "Enter"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanToKeyName(c.scan, *de), c.name) << std::hex << c.scan;
}

// Without a layout argument the name comes from the current layout, read anew at each call: the
// same 0x15 turns from Z to Y as soon as the layout is switched.
TEST(KeyNames, ScanToKeyNameUsesTheCurrentLayout) {
  SetCurrentKeyboardLayout(FixedKeyboardLayout::German());
  EXPECT_EQ(ScanToKeyName(0x15), "Z");
  SetCurrentKeyboardLayout(FixedKeyboardLayout::Us());
  EXPECT_EQ(ScanToKeyName(0x15), "Y");
  // The setting outlives the test, so it is cleared to keep the US layout from reaching tests that
  // run later.
  SetCurrentKeyboardLayout(nullptr);
}

// The item name is "ItemValue0x", the code in upper-case hex with at least two digits, an
// underscore and a name: 4 gives 0x04 and 404 gives 0x194. In fixed rows that last name may differ
// from the displayed one, as with NoFunction and "No Function".
struct CodeName {
  int code;
  const char* itemName;
  const char* displayName;
};

// Looks only at the rows given; other entries of the map are not noticed. A missing code ends this
// helper, skipping the rows after it, but the calling test goes on.
void ExpectRows(const KeyNameMap& names, std::initializer_list<CodeName> rows) {
  for (const auto& row : rows) {
    const auto it = names.find(row.code);
    ASSERT_NE(it, names.end()) << row.code;
    EXPECT_EQ(it->second, (KeyNameRecord{row.itemName, row.displayName})) << row.code;
  }
}

TEST(KeyNames, MapUnderUsLayout) {
  KeyNameMap names;
  // A leftover entry shows that building empties the map first; 9999 is among the codes that must
  // be absent below.
  names[9999] = {"stale", "stale"};
  BuildKeyNameMap(names, *FixedKeyboardLayout::Us());
  ExpectRows(names, {
                        {0x04, "ItemValue0x04_A", "A"},
                        {0x1D, "ItemValue0x1D_Z", "Z"},
                        {0x27, "ItemValue0x27_0", "0"},
                        {0x28, "ItemValue0x28_Enter", "Enter"},
                        {0x2C, "ItemValue0x2C_Space", "Space"},
                        {0x32, "ItemValue0x32_\\", "\\"},  // Non-US # shares Backslash's key
                        {0x46, "ItemValue0x46_Print Screen", "Print Screen"},
                        {0x48, "ItemValue0x48_Pause", "Pause"},
                        {0x4F, "ItemValue0x4F_\u2192", "\u2192"},
                        {0x52, "ItemValue0x52_\u2191", "\u2191"},
                        {0x53, "ItemValue0x53_Num Lock", "Num Lock"},
                        {0x54, "ItemValue0x54_/", "/"},
                        {0x63, "ItemValue0x63_Num .", "Num ."},
                        {0x85, "ItemValue0x85_Num .", "Num ."},
                        {0xE0, "ItemValue0xE0_L-Ctrl", "L-Ctrl"},
                        {0xE5, "ItemValue0xE5_R-Shift", "R-Shift"},
                        {0xE7, "ItemValue0xE7_R-Win", "R-Win"},
                        {241, "ItemValue0xF1_Fn", "Fn"},
                        {255, "ItemValue0xFF_NoFunction", "No Function"},
                        {181, "ItemValue0xB5_Next", "Next"},
                        {404, "ItemValue0x194_MyComputer", "My Computer"},
                        {545, "ItemValue0x221_Search", "WWWSearch"},
                        {491, "ItemValue0x1EB_WinMacLoop", "WinMacLoop"},
                    });
  // Layout rows only for usages with a scan code; Keypad =, F13..F24, LANG keys, the
  // second International key and the function codes without names have none.
  const std::set<int> fixedCodes = [] {
    std::set<int> codes;
    for (const auto& row : FixedKeyNameRows()) codes.insert(row.code);
    return codes;
  }();
  // Counted as a set, so 50 also means that no code occurs in two fixed rows.
  EXPECT_EQ(fixedCodes.size(), 50u);
  for (const auto& [code, record] : names) {
    const bool layoutCode =
        (code >= 4 && code <= 101) || code == 133 || code == 135 || (code >= 224 && code <= 231);
    // Each entry must come from exactly one source. The check fails for a code that both the
    // layout and the fixed rows would name, and for one that neither accounts for.
    EXPECT_NE(layoutCode, fixedCodes.count(code) == 1) << code;
  }
  for (int code : {0, 3, 0x67, 0x68, 0x73, 0x87, 0x90, 0xE8, 480, 600, 623, 9999}) {
    EXPECT_FALSE(names.count(code)) << code;
  }
  // 98 + 1 + 8 layout rows (0x87 has no name in this layout) and the 50 fixed ones.
  EXPECT_EQ(names.size(), 98u + 1 + 8 + 50);
}

TEST(KeyNames, MapUnderGermanLayout) {
  KeyNameMap names;
  // Key codes also stand for places: 0x1D is Z in the US map and Y here. Enter and the keypad
  // names in the list do not change with the layout.
  BuildKeyNameMap(names, *FixedKeyboardLayout::German());
  ExpectRows(names, {
                        {0x1C, "ItemValue0x1C_Z", "Z"},
                        {0x1D, "ItemValue0x1D_Y", "Y"},
                        {0x2D, "ItemValue0x2D_\u00DF", "\u00DF"},
                        {0x2E, "ItemValue0x2E_\u00B4", "\u00B4"},
                        {0x33, "ItemValue0x33_\u00D6", "\u00D6"},
                        {0x35, "ItemValue0x35_^", "^"},
                        {0x38, "ItemValue0x38_-", "-"},
                        {0x28, "ItemValue0x28_Enter", "Enter"},
                        {0x59, "ItemValue0x59_Num 1", "Num 1"},
                        {0x55, "ItemValue0x55_Num *", "Num *"},
                    });
}

TEST(KeyNames, GetKeyName) {
  KeyNameMap names;
  BuildKeyNameMap(names, *FixedKeyboardLayout::Us());
  // Each value holds the button's own code and then the code it is mapped to. For 1001 the mapped
  // 6 is looked up in the names, giving C. The mapped code is not followed a second time, so 1003,
  // mapped to 1001, stays unknown, and so does 1002, because 480 has no name. Code 4 is A from the
  // names, not D from its mapping to 7.
  const ExtKeyMap extKeys = {
      {"btn_KBKey_KnobB", {1001, 5}},
      {"btn_KBKey_KnobA", {1001, 6}},  // first in name order: 1001 is named as 6
      {"btn_KBKey_KnobC", {1002, 480}},
      {"btn_KBKey_Low", {4, 7}},  // codes below 256 are never looked up
      {"btn_KBKey_Chain", {1003, 1001}},
  };
  const std::pair<int, const char*> cases[] = {
      {4, "A"},
      {0x52, "\u2191"},
      {0x28, "Enter"},
      {241, "Fn"},
      {255, "No Function"},
      {303, "Mute"},
      {0, "Unknown Key"},
      {480, "Unknown Key"},
      {600, "Unknown Key"},
      {104, "Unknown Key"},
      {700, "Unknown Key"},
      {1001, "C"},
      {1002, "Unknown Key"},
      {1003, "Unknown Key"},
      {11111, "Unknown Key"},
      {-5, "Unknown Key"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(GetKeyName(code, names, extKeys), name) << code;
  // The name of 1001 came from the extended keys alone; without them the same code is unknown.
  EXPECT_EQ(GetKeyName(1001, names, {}), "Unknown Key");
}

// The real keymap of the machine, as a start without an X server gets it.
TEST(KeyNames, MapUnderTheDefaultKeymap) {
  const auto layout = OpenDefaultKeyboardLayout();
  ASSERT_NE(layout, nullptr);
  KeyNameMap names;
  BuildKeyNameMap(names, *layout);
  // The machine's keymap is not known here, so the loop checks what must hold under whatever
  // layout it has, not particular letters.
  for (int code = 0x04; code <= 0x27; ++code) {  // letters and digits give characters
    ASSERT_TRUE(names.count(code)) << code;
    const std::string& name = names.at(code).displayName;
    EXPECT_NE(name, kUnknownKeyName);
    // Upper-casing a name again must change nothing, which shows that the map already holds it in
    // upper case.
    EXPECT_EQ(name, UpperCaseEachCharacter(name)) << code;
    char head[16];
    // Two hex digits are enough for this range: code 4 gives "ItemValue0x04_", 14 characters that
    // fit the buffer with their end mark.
    std::snprintf(head, sizeof head, "ItemValue0x%02X_", code);
    EXPECT_EQ(names.at(code).itemName, head + name);
  }
  ExpectRows(names, {
                        {0x28, "ItemValue0x28_Enter", "Enter"},
                        {0x52, "ItemValue0x52_\u2191", "\u2191"},
                        {0xE1, "ItemValue0xE1_L-Shift", "L-Shift"},
                        {255, "ItemValue0xFF_NoFunction", "No Function"},
                    });
}

TEST(KeyNames, NamedXkbLayouts) {
  const auto fr = OpenNamedKeyboardLayout("fr");
  const auto de = OpenNamedKeyboardLayout("de");
  ASSERT_NE(fr, nullptr);
  ASSERT_NE(de, nullptr);
  // One map serves both layouts; the second build replaces the French names, so 0x1C is then read
  // as the German Z.
  KeyNameMap names;
  BuildKeyNameMap(names, *fr);
  // 0x04 is the place of A on a US keyboard; French has Q there, and A at 0x14, the US place of Q.
  EXPECT_EQ(names.at(0x04).displayName, "Q");
  EXPECT_EQ(names.at(0x14).displayName, "A");
  EXPECT_EQ(names.at(0x1F).displayName, "\u00C9");  // é on the 2 key
  BuildKeyNameMap(names, *de);
  EXPECT_EQ(names.at(0x1C).displayName, "Z");
  EXPECT_EQ(names.at(0x35).displayName, "^");
  EXPECT_EQ(names.at(0x2E).displayName, "\u00B4");
  EXPECT_EQ(names.at(0x2D).displayName, "\u00DF");
  EXPECT_EQ(names.at(0x34).displayName, "\u00C4");
}

}  // namespace
}  // namespace zorv
