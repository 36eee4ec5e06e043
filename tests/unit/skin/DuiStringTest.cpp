/*
 * Checks the string class by value: a table of format strings is compared with the expected UTF-16
 * text, then searching, cutting, comparing, replacing and UTF-8 conversion are tried on short
 * literals whose indices can be counted by hand.
 */
#include <gtest/gtest.h>

#include "skin/DuiString.h"

namespace zorv {
namespace {

TEST(DuiString, FormatsLikeTheRuntime) {
  struct Case {
    CDuiString got;
    const char16_t* want;
  };
  // The conversion decides how an argument is read, not its own type: -1 under %u wraps to
  // 4294967295, and %s takes a UTF-8 std::string as well as wide text.
  const Case cases[] = {
      {CDuiString::Formatted(u"%d,%d,%d,%d", 10, 20, 40, 60), u"10,20,40,60"},
      {CDuiString::Formatted(u"%06X", 0x00FF80), u"00FF80"},
      {CDuiString::Formatted(u"ItemValue0x%02X_%s", 0x52, u"Up"), u"ItemValue0x52_Up"},
      {CDuiString::Formatted(u"%u", 4294967295u), u"4294967295"},
      {CDuiString::Formatted(u"%u", -1), u"4294967295"},
      {CDuiString::Formatted(u"%d ms", -7), u"-7 ms"},
      {CDuiString::Formatted(u"%s and %s", std::string("utf8 \xC3\xA9"), CDuiString(u"wide")),
       u"utf8 é and wide"},
      {CDuiString::Formatted(u"%-4d|%4s|", 7, u"ab"), u"7   |  ab|"},
      {CDuiString::Formatted(u"100%% %c", u'x'), u"100% x"},
      // Too few arguments format as nothing; they are never read past.
      {CDuiString::Formatted(u"%d-%s-%d", 1), u"1--"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.got.ToUtf8();
}

TEST(DuiString, SearchesCutsAndComparesIgnoringAsciiCase) {
  CDuiString s(u"btn_KBKey_Esc");
  EXPECT_EQ(s.Find(u"KBKey"), 4);
  // The search starts at index 4, past the underscore at 3, so it finds the one at 9.
  EXPECT_EQ(s.Find(u'_', 4), 9);
  EXPECT_EQ(s.Find(u"nope"), -1);
  EXPECT_EQ(s.ReverseFind(u'_'), 9);
  EXPECT_EQ(s.Left(3), u"btn");
  EXPECT_EQ(s.Mid(4, 5), u"KBKey");
  EXPECT_EQ(s.Mid(10), u"Esc");
  EXPECT_EQ(s.Right(3), u"Esc");
  EXPECT_EQ(s.Mid(99), u"");
  EXPECT_EQ(CDuiString(u"Confirm_Btn").CompareNoCase(u"confirm_btn"), 0);
  EXPECT_LT(CDuiString(u"a").Compare(u"b"), 0);
  CDuiString r(u"a,b,,c");
  // Replace returns how many replacements it made.
  EXPECT_EQ(r.Replace(u",", u";"), 3);
  EXPECT_EQ(r, u"a;b;;c");
  EXPECT_EQ(CDuiString::FromUtf8("\xE6\x8F\x90\xE7\xA4\xBA").ToUtf8(), "\xE6\x8F\x90\xE7\xA4\xBA");
}

}  // namespace
}  // namespace zorv
