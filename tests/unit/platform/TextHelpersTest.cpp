/*
 * Checks the text helpers: splitting, trimming, conversion between UTF-8 and UTF-16, number
 * parsing, and the ordering of UTF-8 texts by their UTF-16 form. The tests run tables of inputs
 * and expected results, and call the std::u16string forms of splitting, trimming and parsing as
 * well.
 */
#include <gtest/gtest.h>

#include "platform/TextHelpers.h"

namespace zorv {
namespace {

using Parts = std::vector<std::string>;

TEST(TextHelpers, SplitStringKeepsEveryField) {
  // n separators give n + 1 fields, so an empty text yields one empty field and "," yields two. An
  // empty separator leaves the text whole.
  const struct {
    const char* text;
    const char* sep;
    Parts parts;
  } cases[] = {
      {"a,b,", ",", {"a", "b", ""}},
      {"1,,2", ",", {"1", "", "2"}},
      {"", ",", {""}},
      {",", ",", {"", ""}},
      {"0x1234,0x5678", ",", {"0x1234", "0x5678"}},
      {"a--b", "--", {"a", "b"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitString(std::string(c.text), std::string(c.sep)), c.parts) << c.text;
  }
  EXPECT_EQ(SplitString(u"x,\u4E2D,", u","), (std::vector<std::u16string>{u"x", u"\u4E2D", u""}));
}

TEST(TextHelpers, TrimCutsSpacesOnly) {
  // Just U+0020 is cut, and a tab shields what lies behind it: "\tx " loses its last space but
  // keeps the tab.
  const struct {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  } cases[] = {
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\tx ", "\tx ", "\tx", "\tx"},
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"x\t", "x\t", "x\t", "x\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimLeft(std::string(c.text)), c.left) << '"' << c.text << '"';
    EXPECT_EQ(TrimRight(std::string(c.text)), c.right) << '"' << c.text << '"';
    EXPECT_EQ(Trim(std::string(c.text)), c.both) << '"' << c.text << '"';
  }
  EXPECT_EQ(Trim(std::u16string(u"  \u00E9 ")), u"\u00E9");
}

TEST(TextHelpers, ConversionsRoundTripEveryPlane) {
  const std::string texts[] = {"", "plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE4\xB8\xAD\xE6\x96\x87",
                               "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "\xF0\x9F\x98\x80 emoji"};
  for (const std::string& t : texts) {
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(t)), t);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(t)), t);
  }
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
  // Outside the basic plane one character takes a surrogate pair, hence two units.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(TextHelpers, InvalidInputIsReplacedNotTrusted) {
  // The rejected bytes here are replaced one for one: the three-byte surrogate ED A0 80 becomes
  // three U+FFFD, and a cut-off C3 becomes one.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\xC3", "a\xEF\xBF\xBD"},                          // truncated sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.in), c.out);
    EXPECT_FALSE(IsValidUtf8(c.in));
    EXPECT_TRUE(IsValidUtf8(Utf8ToAnsi(c.in)));
  }
  // Half a surrogate pair becomes U+FFFD and the x after it survives, so a lone high half must not
  // swallow the next unit.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xDC00})), "\xEF\xBF\xBD");
}

TEST(TextHelpers, TextToIntFollowsTheRuntimeRule) {
  // Leading blanks and one sign are accepted, then digits up to the first other character: 7a
  // gives 7, while 0x1F stops at x and gives 0. A value outside int is clamped to the nearest
  // limit.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"7a", 7},   {"a7", 0},   {"", 0},     {" -3", -3}, {"\t+12", 12}, {"- 3", 0},
      {"0x1F", 0}, {"007", 7},  {"2147483647", 2147483647}, {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(std::string(c.text)), c.value) << '"' << c.text << '"';
    EXPECT_EQ(TextToInt(Utf8ToUtf16(c.text)), c.value) << '"' << c.text << '"';
  }
}

TEST(TextHelpers, Utf16OrderMatchesUtf16CodeUnitOrder) {
  // Every pair is compared both ways against the order of the UTF-16 forms.
  const std::vector<std::string> texts = {
      "",  "A", "AB", "B", "a", "_", "1_0", "10_0", "\u00E9", "\u4E2D",
      "\uFF21", "\uE000", "\U0001F600", "\U0001F600x", "x\uFFFD", "x\U00010000",
      // Longer than eight bytes, parting before, at and after the eighth.
      "12345678", "123456789", "1234567X9", "btn_KBKey_A", "btn_KBKey_AddEqual", "btn_KBKey_B",
      "btn_KBKey_\uFF21", "btn_KBKey_\U0001F600", "btn_KBKe\U0001F600", "btn_KBKe\uFF21",
  };
  // Each text also meets itself, where less-than has to be false. U+1F600 begins with unit D83D
  // and so sorts below U+E000 and U+FF21, though its UTF-8 bytes are greater.
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      EXPECT_EQ(Utf16OrderLess(a, b), Utf8ToUtf16(a) < Utf8ToUtf16(b)) << a << " vs " << b;
    }
  }
  // Plain byte order would put U+FF21 before U+1F600; UTF-16 order does the opposite.
  EXPECT_TRUE(Utf16OrderLess("\U0001F600", "\uFF21"));
}

}  // namespace
}  // namespace zorv
