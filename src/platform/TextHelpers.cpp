/*
 * Converts between UTF-8 and UTF-16 and offers small text tools for both. Reading UTF-8 goes
 * through DecodeUtf8 and writing it through AppendUtf8, so what becomes of a broken UTF-8 sequence
 * is decided in one place. Tools that exist for both character widths share one template body,
 * which the public overloads call with their own string type. No state is kept between calls, and
 * text results are new strings, not views into the input.
 */
#include "TextHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace zorv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i. Invalid or truncated sequences give
// U+FFFD and consume one byte, so that decoding always makes progress.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  // The caller must have checked that i is below text.size().
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  // Smallest code point that needs this many bytes. A lower result is an overlong form, such as E0
  // 80 AF for U+002F, and is refused at the end.
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // The last byte needed is text[i + extra]. With only E2 82 left, i + 2 equals the size, so the
  // sequence is cut short.
  if (i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped, because the byte that broke the sequence may start a
      // character of its own: C3 41 gives U+FFFD and then 'A'.
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

// Checks nothing itself: cp must be at most U+10FFFF and no surrogate, which both callers ensure.
// U+20AC takes the third branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Each byte that fails to decode turns into the three bytes of U+FFFD, so repaired text can be
// longer than the input.
std::string RepairUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) AppendUtf8(out, DecodeUtf8(text, i));
  return out;
}

template <typename Str>
std::vector<Str> SplitImpl(std::basic_string_view<typename Str::value_type> text,
                           std::basic_string_view<typename Str::value_type> sep) {
  std::vector<Str> parts;
  // An empty separator would be found at `start` again and again, and the loop below would never
  // end.
  if (sep.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t start = 0;
  for (size_t p = text.find(sep); p != decltype(text)::npos; p = text.find(sep, start)) {
    parts.emplace_back(text.substr(start, p - start));
    start = p + sep.size();
  }
  // Runs even when nothing is left: after "a,b," start is 4, the size of the text, which substr
  // still accepts and answers with the empty last element.
  parts.emplace_back(text.substr(start));
  return parts;
}

template <typename View>
View TrimLeftView(View text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

template <typename View>
View TrimRightView(View text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

template <typename View>
int TextToIntImpl(View text) {
  size_t i = 0;
  auto isSpace = [](auto c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at 2147483648, one past INT_MAX, so that further digits cannot overflow 64 bits while a
    // minus sign still reaches INT_MIN exactly.
    if (value > static_cast<int64_t>(INT_MAX) + 1) {
      value = static_cast<int64_t>(INT_MAX) + 1;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    size_t before = i;
    // A genuine U+FFFD in the text decodes to the same value but moves i by three bytes; only a
    // failed decode moves it by one.
    if (DecodeUtf8(bytes, i) == kReplacement && i == before + 1) return false;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3 / 2);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // The size is checked before the next unit is read. A high surrogate without a low one behind
    // it falls to the branch below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) { return RepairUtf8(utf8); }
std::string AnsiToUtf8(std::string_view ansi) { return RepairUtf8(ansi); }

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  return SplitImpl<std::string>(text, separator);
}
std::vector<std::u16string> SplitString(std::u16string_view text, std::u16string_view separator) {
  return SplitImpl<std::u16string>(text, separator);
}

std::string TrimLeft(std::string_view text) { return std::string(TrimLeftView(text)); }
std::string TrimRight(std::string_view text) { return std::string(TrimRightView(text)); }
std::string Trim(std::string_view text) { return std::string(TrimRightView(TrimLeftView(text))); }
std::u16string TrimLeft(std::u16string_view text) { return std::u16string(TrimLeftView(text)); }
std::u16string TrimRight(std::u16string_view text) { return std::u16string(TrimRightView(text)); }
std::u16string Trim(std::u16string_view text) {
  return std::u16string(TrimRightView(TrimLeftView(text)));
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

int TextToInt(std::string_view text) { return TextToIntImpl(text); }
int TextToInt(std::u16string_view text) { return TextToIntImpl(text); }

bool Utf16OrderLess(std::string_view a, std::string_view b) {
  // In UTF-8 the byte order is the code-point order. The two orders part only where a
  // four-byte sequence (lead 0xF0..0xF4, a surrogate pair in UTF-16) meets a character of
  // U+E000..U+FFFF (lead 0xEE or 0xEF) at the first difference: lift those two leads
  // above every other byte. Continuation bytes never take these values.
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Names often share a long beginning: eight bytes at a time up to the first difference.
  while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
  // The quick loop stops at the block that differs or with fewer than eight bytes left, so at most
  // eight bytes are looked at here.
  for (; i < n; ++i) {
    if (a[i] == b[i]) continue;
    auto weight = [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      // U+FF21 (lead EF) weighs 0x1EF and sorts after U+1F600 (lead F0), just as its unit FF21 is
      // above D83D.
      return (byte == 0xEE || byte == 0xEF) ? 0x100 + byte : static_cast<int>(byte);
    };
    return weight(a[i]) < weight(b[i]);
  }
  // A text sorts after its own beginning. Equal texts give false, which ordered containers
  // require.
  return a.size() < b.size();
}

}  // namespace zorv
