/*
 * Pins how a key code is sorted into keyboard, special function or macro, by running one table of
 * codes through the classifier and its two yes/no helpers.
 */
#include <gtest/gtest.h>

#include "keys/KeyCodes.h"

namespace zorv {
namespace {

TEST(KeyCodes, ClassesAtEveryBoundary) {
  using C = KeyCodeClass;
  // Codes on both sides of a change are listed: 180 and 184 are Keyboard around the special 181 to
  // 183, and 699 is still special where 700 is a macro.
  const struct {
    int code;
    KeyCodeClass cls;
  } cases[] = {
      {-1, C::Keyboard},         {0, C::Keyboard},          {4, C::Keyboard},
      {164, C::Keyboard},        {180, C::Keyboard},        {181, C::SpecialFunction},
      {182, C::SpecialFunction}, {183, C::SpecialFunction}, {184, C::Keyboard},
      {204, C::Keyboard},        {205, C::SpecialFunction}, {206, C::Keyboard},
      {224, C::Keyboard},        {231, C::Keyboard},        {232, C::Keyboard},
      {233, C::SpecialFunction}, {234, C::SpecialFunction}, {235, C::Keyboard},
      {241, C::Keyboard},        {254, C::Keyboard},        {255, C::SpecialFunction},
      {256, C::Keyboard},        {299, C::Keyboard},        {300, C::SpecialFunction},
      {480, C::SpecialFunction}, {623, C::SpecialFunction}, {699, C::SpecialFunction},
      {700, C::Macro},           {701, C::Macro},           {11111, C::Macro},
      {12345, C::Macro},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyKeyCode(c.code), c.cls) << c.code;
    // Each helper must also say no to the other two classes: 255 is special, so it is no macro.
    EXPECT_EQ(IsMacroCode(c.code), c.cls == C::Macro) << c.code;
    EXPECT_EQ(IsSpecialFunctionCode(c.code), c.cls == C::SpecialFunction) << c.code;
  }
}

}  // namespace
}  // namespace zorv
