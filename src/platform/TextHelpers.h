#pragma once

// Text forms shared by the whole program: user-interface text is UTF-16, file text is
// UTF-8, and the "ANSI" narrow form of the original platform is UTF-8 here as well, so
// every conversion is lossless. Malformed input is never trusted: an invalid UTF-8
// sequence or a lone surrogate becomes U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace zorv {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-8 -> narrow ANSI text. The ANSI code page is UTF-8, so this only repairs invalid
// sequences (each becomes U+FFFD).
std::string Utf8ToAnsi(std::string_view utf8);
// Narrow ANSI text -> UTF-8; the same repair.
std::string AnsiToUtf8(std::string_view ansi);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Splits at every occurrence of the separator; the result always has one element more
// than the text has separators ("a,b," -> "a", "b", ""; "" -> ""). An empty separator
// gives the whole text as the only element.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);
std::vector<std::u16string> SplitString(std::u16string_view text, std::u16string_view separator);

// Blanks are U+0020 only; tabs and other white space stay.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);
std::u16string TrimLeft(std::u16string_view text);
std::u16string TrimRight(std::u16string_view text);
std::u16string Trim(std::u16string_view text);

// ASCII-only case folding, as used for INI section and key names and file names.
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// True when the text holds an ASCII control character (below U+0020, or U+007F).
bool HasControlCharacters(std::string_view text);

// The C runtime's text-to-integer rule: optional leading white space and sign, then
// decimal digits up to the first other character; no digits give 0. Values beyond the
// range of int are clamped to INT_MIN or INT_MAX.
int TextToInt(std::string_view text);
int TextToInt(std::u16string_view text);

// Orders UTF-8 texts as an ordinal comparison of their UTF-16 code units orders the same
// texts (characters above U+FFFF sort before U+E000..U+FFFF there, unlike in plain byte
// order). Maps keyed by names that the user interface compares as UTF-16 use it.
bool Utf16OrderLess(std::string_view a, std::string_view b);
struct Utf16Order {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return Utf16OrderLess(a, b); }
};

}  // namespace zorv
