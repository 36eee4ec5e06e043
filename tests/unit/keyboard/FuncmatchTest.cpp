// Key codes to the 4-byte actions the keyboard stores.
#include <gtest/gtest.h>

#include "deviceconfig/Funcmatch.h"

namespace zorv {
namespace {

// A key code and the four bytes expected for it.
struct ActionCase {
  int code;
  KeyAction action;
};

TEST(FuncmatchTest, EveryKindOfCodeGetsItsAction) {
  // Plain keys keep their code after 0x02, while some codes go after 0x04. Larger codes of the
  // 0x04 kind are split, low byte first: 387 is 0x183 and gives 0x83, 0x01. From 480 to 488 the
  // codes form groups of three: 484 - 480 = 4 gives group 2, member 2. Code 0 still has an action,
  // 02 00, while 255 gives four zeros.
  const ActionCase cases[] = {
      {255, {0, 0, 0, 0}},
      {0, {0x02, 0x00, 0, 0}},
      {4, {0x02, 0x04, 0, 0}},
      {164, {0x02, 0xA4, 0, 0}},
      {224, {0x02, 0xE0, 0, 0}},
      {231, {0x02, 0xE7, 0, 0}},
      {181, {0x04, 0xB5, 0, 0}},
      {182, {0x04, 0xB6, 0, 0}},
      {183, {0x04, 0xB7, 0, 0}},
      {205, {0x04, 0xCD, 0, 0}},
      {233, {0x04, 0xE9, 0, 0}},
      {234, {0x04, 0xEA, 0, 0}},
      {241, {0x0C, 0x01, 0, 0}},
      {300, {0x03, 0x01, 0, 0}},
      {301, {0x03, 0x02, 0, 0}},
      {302, {0x03, 0x04, 0, 0}},
      {303, {0x04, 0xE2, 0, 0}},
      {304, {0x05, 0x01, 0, 0}},
      {305, {0x05, 0x81, 0, 0}},
      {306, {0x07, 0x01, 0, 0}},
      {307, {0x07, 0x02, 0, 0}},
      {308, {0x07, 0x03, 0, 0}},
      {309, {0x07, 0x04, 0, 0}},
      {310, {0x09, 0x01, 0, 0}},
      {311, {0x09, 0x02, 0, 0}},
      {312, {0x09, 0x03, 0, 0}},
      {313, {0x09, 0x04, 0x00, 0}},
      {314, {0x09, 0x04, 0x01, 0}},
      {317, {0x04, 0x6F, 0, 0}},
      {318, {0x04, 0x70, 0, 0}},
      {319, {0x07, 0x03, 0x01, 0}},
      {320, {0x07, 0x03, 0x02, 0}},
      {321, {0x07, 0x02, 0x01, 0}},
      {322, {0x07, 0x02, 0x02, 0}},
      {323, {0x0B, 0x01, 0, 0}},
      {324, {0x0B, 0x81, 0, 0}},
      {325, {0x07, 0x06, 0x00, 0}},
      {326, {0x07, 0x06, 0x01, 0}},
      {327, {0x07, 0x06, 0x02, 0}},
      {328, {0x07, 0x06, 0x03, 0}},
      {387, {0x04, 0x83, 0x01, 0}},
      {394, {0x04, 0x8A, 0x01, 0}},
      {402, {0x04, 0x92, 0x01, 0}},
      {404, {0x04, 0x94, 0x01, 0}},
      {545, {0x04, 0x21, 0x02, 0}},
      {547, {0x04, 0x23, 0x02, 0}},
      {551, {0x04, 0x27, 0x02, 0}},
      {554, {0x04, 0x2A, 0x02, 0}},
      {480, {0x0D, 0x01, 0x01, 0}},
      {482, {0x0D, 0x01, 0x03, 0}},
      {484, {0x0D, 0x02, 0x02, 0}},
      {488, {0x0D, 0x03, 0x03, 0}},
      {489, {0x0E, 0x01, 0, 0}},
      {490, {0x0E, 0x02, 0, 0}},
      {491, {0x0E, 0x03, 0, 0}},
      // Codes without an action of their own.
      {256, {0, 0, 0, 0}},
      {315, {0, 0, 0, 0}},
      {316, {0, 0, 0, 0}},
      {329, {0, 0, 0, 0}},
      {546, {0, 0, 0, 0}},
      {552, {0, 0, 0, 0}},
      {600, {0, 0, 0, 0}},
      {601, {0, 0, 0, 0}},
      {602, {0, 0, 0, 0}},
      {607, {0, 0, 0, 0}},
      {610, {0, 0, 0, 0}},
      {622, {0, 0, 0, 0}},
      {699, {0, 0, 0, 0}},
      {700, {0, 0, 0, 0}},
  };
  // The second argument is the key index; it is 0 here, and the codes that use it have their own
  // test below.
  for (const ActionCase& c : cases) EXPECT_EQ(FuncmatchAction(c.code, 0), c.action) << "code " << c.code;
}

TEST(FuncmatchTest, BuiltInFunctionsCarryTheBlocksKeyIndex) {
  for (const int code : {603, 604, 605, 606, 608, 609, 623}) {
    EXPECT_EQ(FuncmatchAction(code, 0), (KeyAction{0x0A, 0, 0, 0})) << code;
    // One byte of the index fits: 0x1A3 becomes 0xA3, and the high part is not carried into the
    // last byte.
    EXPECT_EQ(FuncmatchAction(code, 0x1A3), (KeyAction{0x0A, 0, 0xA3, 0})) << code;
  }
  EXPECT_EQ(PresetMacroIndex(605), 3);
  EXPECT_EQ(PresetMacroIndex(623), 5);
  // 607 lies between the built-in codes without being one, so a plain range check from 603 to 609
  // would be wrong; -1 says there is no such function.
  EXPECT_EQ(PresetMacroIndex(607), -1);
}

TEST(FuncmatchTest, MacroKeysPlayTheirMemoryIdWithTheLoopMode) {
  EXPECT_EQ(MacroKeyAction(0, 3), (KeyAction{0x0A, 0, 3, 0}));
  EXPECT_EQ(MacroKeyAction(1, 3), (KeyAction{0x0A, 1, 3, 0}));
  // Modes 0 and 1 pass through, while 5 is turned into 2, the same result as mode 2.
  EXPECT_EQ(MacroKeyAction(5, 3), (KeyAction{0x0A, 2, 3, 0}));
  // The memory id is cut to its low byte too: 0x104 plays 0x04.
  EXPECT_EQ(MacroKeyAction(2, 0x104), (KeyAction{0x0A, 2, 0x04, 0}));
}

}  // namespace
}  // namespace zorv
