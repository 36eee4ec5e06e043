// Action rows, the row-to-action rule, the device code remapping and the device budget.
#include <gtest/gtest.h>

#include <vector>

#include "MacroTestData.h"
#include "macro/MacroPairs.h"
#include "macro/MacroRecords.h"
#include "platform/KeyboardLayout.h"

namespace zorv {
namespace {

using test::Action;

// Checks the functions behind the macro page's rows on small hand-made action lists, with no store
// or file involved. Make turns a list of code, state, delay and values into a MacroActions, which
// goes to the row formatter, the pairing lookup, the code remapping or the device budget check;
// the row-to-action test goes the other way and fills a MacroActions from rows. Key names also
// depend on the current keyboard layout, which the test that sets it clears again.
MacroActions Make(const std::vector<Action>& actions) { return test::MakeActions(actions, 0, 0); }

TEST(MacroRecords, RowTextsOfTheActionsWithoutKeyNames) {
  struct Case {
    Action action;
    const char* text;
  };
  // For a move the state picks the two arrows (3 left and up, 4 left and down, 5 right and up, 6
  // right and down) and the values are the distances. For DPI state 9 the value picks the step,
  // with 0 and 16 both read as 800; state 10 ignores its value. Trailing spaces are part of the
  // expected text.
  const Case cases[] = {
      {{0x00, 0, 300}, "[Delay]"},
      {{0xF6, 3, 0, 12, 5}, "[←]:12,[↑]:5"},
      {{0xF6, 4, 0, 12, 5}, "[←]:12,[↓]:5"},
      {{0xF6, 5, 0, 65535, 0}, "[→]:65535,[↑]:0"},
      {{0xF6, 6, 0, 1, 2}, "[→]:1,[↓]:2"},
      {{0xF6, 7, 0, 1, 2}, "[X]:error,[Y]:error"},
      {{0xF8, 9, 0, 1}, "[DPI]:200 "},
      {{0xF8, 9, 0, 4}, "[DPI]:800 "},
      {{0xF8, 9, 0, 8}, "[DPI]:1600 "},
      {{0xF8, 9, 0, 12}, "[DPI]:2400 "},
      {{0xF8, 9, 0, 15}, "[DPI]:4800 "},
      {{0xF8, 9, 0, 16}, "[DPI]:800 "},
      {{0xF8, 9, 0, 0}, "[DPI]:800 "},
      {{0xF8, 10, 0, 3}, "[DPI]:Restore"},
      {{0xF8, 11, 0, 3}, "[DPI]:Error"},
      {{0xF9, 13, 0, 7}, "LED  7 "},
      {{0xF9, 14, 0, 7}, "LED  7"},
      {{0xF9, 15, 0, 300}, "LED  300"},
      {{0xF9, 12, 0, 7}, "[LED0/1/2]:error"},
  };
  for (const Case& c : cases) {
    const MacroActionRow row = FormatActionRow(Make({c.action}), 0);
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.code, c.action.code);
    EXPECT_EQ(row.status, c.action.state);
    EXPECT_EQ(row.delay, static_cast<int>(c.action.delay));
  }
}

// A press pairs with the release that ends it and back, presses and releases of one key
// nesting; other actions and unmatched ones pair with nothing.
TEST(MacroRecords, PressesPairWithTheReleasesThatEndThem) {
  constexpr uint8_t kA = 0x04, kB = 0x05, kLeft = 0xF1, kMove = 0xF6;
  //                             0          1          2          3          4          5
  const MacroActions a = Make({{kA, 1, 0}, {kB, 1, 0}, {kA, 1, 0}, {kA, 2, 0}, {kB, 2, 0}, {kA, 2, 0},
                               // 6             7            8              9
                               {kLeft, 1, 0}, {kMove, 3, 0}, {kLeft, 2, 0}, {kB, 2, 0}});
  struct Case {
    int action;
    int paired;
  };
  // From 0, the press at 2 opens a second pair of A that 3 closes, so 5 is the release that ends
  // 0; the B actions in between do not count. Action 9 has no press left, since 4 ended the one at
  // 1. Indexes outside the actions, here 10 and -1, give -1 as well.
  for (const Case c : {Case{0, 5}, Case{5, 0}, Case{2, 3}, Case{3, 2}, Case{1, 4}, Case{4, 1}, Case{6, 8},
                       Case{8, 6}, Case{7, -1}, Case{9, -1}, Case{10, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(PairedAction(a, c.action), c.paired);
  }
}

TEST(MacroRecords, RowTextsOfKeysAndButtonsFollowTheKeyboardLayout) {
  struct Case {
    uint8_t code;
    const char* us;
    const char* german;
  };
  const Case cases[] = {
      {0x04, "A", "A"},
      {0x1C, "Y", "Z"},
      {0x28, "Enter", "Enter"},
      {0x52, "\u2191", "\u2191"},
      {0xE4, "R-Ctrl", "R-Ctrl"},
      {0xF1, "Left Click", "Left Click"},
      {0xF2, "Middle Click", "Middle Click"},
      {0xF3, "Right Click", "Right Click"},
      {0xF4, "Unknown Key", "Unknown Key"},
      {0xF7, "Unknown Key", "Unknown Key"},
      {0xFF, "Unknown Key", "Unknown Key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    // The layout is looked up when a row is formatted, so 0x1C is Y under Us and Z under German. A
    // press and a release have the same text.
    SetCurrentKeyboardLayout(FixedKeyboardLayout::Us());
    EXPECT_EQ(FormatActionRow(Make({{c.code, 1, 20}}), 0).text, c.us);
    SetCurrentKeyboardLayout(FixedKeyboardLayout::German());
    EXPECT_EQ(FormatActionRow(Make({{c.code, 2, 20}}), 0).text, c.german);
  }
  // The layout outlives the test; left set, it would give later tests German names.
  SetCurrentKeyboardLayout(nullptr);
}

TEST(MacroRecords, RowIntoActionTakesMoveDistancesFromTheText) {
  MacroActions a;
  SetActionFromRow(a, 3, {0xF6, "[←]:12,[↓]:5", 4, 10});
  EXPECT_EQ(a.macVal[3], 0xF6);
  EXPECT_EQ(a.macSta[3], 4);
  EXPECT_EQ(a.macDly[3], 10u);
  EXPECT_EQ(a.extVal[3], (MacroValue{12, 5}));

  struct Case {
    const char* text;
    MacroValue value;
  };
  // 70000 keeps 70000 - 65536 = 4464, and "7x" is read up to the first character that is no digit.
  const Case cases[] = {
      {"[→]:70000,[↑]:7x", {static_cast<uint16_t>(70000), 7}},  // kept as 16 bits
      {"[→]:,[↑]:", {0, 0}},
      {"[→]:9", {9, 0}},
      {"", {0, 0}},
      {",", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The cases share action 0, so the empty text after "[→]:9" also shows that a missing distance
    // is set to 0 and not left at 9.
    SetActionFromRow(a, 0, {0xF6, c.text, 6, 0});
    EXPECT_EQ(a.extVal[0], c.value);
  }
  // Other codes leave the values alone and keep the low 8 bits of code and state.
  a.extVal[1] = {4, 0};
  SetActionFromRow(a, 1, {0x104, "A", 0x101, 20});
  EXPECT_EQ(a.macVal[1], 0x04);
  EXPECT_EQ(a.macSta[1], 1);
  EXPECT_EQ(a.extVal[1], (MacroValue{4, 0}));
}

TEST(MacroRecords, RemapsEditorCodesOfTheActionsInUseOnly) {
  MacroActions a = Make({{0xF1, 1, 0},
                         {0xF2, 1, 0},
                         {0xF3, 1, 0},
                         {0xF4, 1, 0},
                         {0xF5, 1, 0},
                         {0xF6, 6, 0},
                         {0xF7, 0, 0},
                         {0xF8, 9, 0},
                         {0xF9, 13, 0},
                         {0x04, 1, 0}});
  a.macVal[10] = 0xF1;  // beyond num
  const MacroActions d = RemapMacroCodes(a);
  // Middle and right click change order: 0xF2 becomes 0xEA and 0xF3 becomes 0xE9. The last entry
  // is action 10, past num, which keeps its 0xF1.
  const std::vector<uint8_t> expected = {0xE8, 0xEA, 0xE9, 0xEB, 0xEC, 0xFE, 0xF7, 0xFD, 0xF9, 0x04, 0xF1};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(d.macVal[i], expected[i]) << i;
}

TEST(MacroRecords, DeviceBudgetCountsTheBytesTheDeviceWriterSends) {
  auto keys = [](int count, uint32_t delay) { return std::vector<Action>(count, Action{0x04, 1, delay}); };
  struct Case {
    const char* name;
    std::vector<Action> actions;
    MacroDeviceCheck check;
  };
  std::vector<Action> clicksAfterPause(1, Action{0x00, 0, 10});
  clicksAfterPause.insert(clicksAfterPause.end(), 90, Action{0xF1, 1, 200});
  // A macro costs 4 bytes plus 2 for each key with a delay up to 127, or 6 from 128 on, and may
  // reach 500: 4 + 248 * 2 = 500 fits and 249 keys make 502; 4 + 82 * 6 = 496 fits and 83 make
  // 502. The leading pause costs 1, so the clicks come to 4 + 1 + 90 * 6 = 545.
  const Case cases[] = {
      {"no actions", {}, MacroDeviceCheck::Fits},
      {"248 short keys: 500 bytes", keys(248, 127), MacroDeviceCheck::Fits},
      {"249 short keys", keys(249, 127), MacroDeviceCheck::OverBudget},
      {"82 long keys: 496 bytes", keys(82, 128), MacroDeviceCheck::Fits},
      {"83 long keys", keys(83, 128), MacroDeviceCheck::OverBudget},
      // Mouse buttons reach the device as key codes and cost what keys cost; counted as
      // other codes (1 byte after a pause) these 90 clicks would pass at 95 bytes and be
      // refused by the device writer at 545.
      {"long clicks after a pause", clicksAfterPause, MacroDeviceCheck::OverBudget},
      {"move the device cannot carry", {{0xF6, 6, 0, 40000, 0}}, MacroDeviceCheck::MoveOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacroActions a = Make(c.actions);
    EXPECT_EQ(CheckMacroForDevice(a), c.check);
    EXPECT_EQ(MacroExceedsDevice(a), c.check != MacroDeviceCheck::Fits);
  }
  MacroActions tooMany;
  // Only num is raised, so the refusal comes from the count and not from what the actions hold.
  tooMany.num = kMaxMacroActions + 1;
  EXPECT_EQ(CheckMacroForDevice(tooMany), MacroDeviceCheck::TooManyActions);
}

TEST(MacroRecords, DeviceBudgetCostsOfSingleActions) {
  // 247 short keys take 498 bytes; the action added after them decides by its own cost.
  struct Case {
    const char* name;
    std::vector<Action> tail;
    bool over;
  };
  // With 2 bytes left, a cost of 2 lands exactly on 500 and a cost of 6 gives 504. Where the cost
  // rises depends on the code: for DPI at delay 1, for a button at 128.
  const Case cases[] = {
      {"DPI with delay 0 costs 2", {{0xF8, 9, 0, 1}}, false},
      {"DPI with delay 1 costs 6", {{0xF8, 9, 1, 1}}, true},
      {"pause after a short key costs 2", {{0x00, 0, 1000}}, false},
      {"left button with a short delay costs 2", {{0xF1, 1, 10}}, false},
      {"left button with delay 128 costs 6", {{0xF1, 1, 128}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Action> actions(247, Action{0x04, 1, 10});
    actions.insert(actions.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(MacroExceedsDevice(Make(actions)), c.over);
  }
  // Moves: 245 short keys take 494 bytes; a move with delay 255 costs 6, with 256 costs 10.
  std::vector<Action> actions(245, Action{0x04, 1, 10});
  // 494 + 6 = 500 still fits; with the longer delay below, 494 + 10 = 504 does not.
  actions.push_back(Action{0xF6, 6, 255, 1, 1});
  EXPECT_FALSE(MacroExceedsDevice(Make(actions)));
  actions.back().delay = 256;
  EXPECT_TRUE(MacroExceedsDevice(Make(actions)));
}

}  // namespace
}  // namespace zorv
