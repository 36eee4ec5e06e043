/*
 * Gives CDuiString its conversions, comparisons, searches and a printf-style formatter. FormatList
 * walks the format once, collects each conversion in a Spec and passes it with the next argument
 * to the formatter for its kind; Pad then applies the width. Arguments arrive as typed variants,
 * so a conversion that cannot use its argument yields no text. Positions and lengths count UTF-16
 * code units, and case is folded for ASCII letters only.
 */
#include "skin/DuiString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/TextHelpers.h"

namespace zorv {
namespace {

char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// One parsed conversion. A width or precision of -1 means not given, which differs from 0: "%.0f"
// shows no decimals, "%f" shows six.
struct Spec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  int width = -1;
  int precision = -1;
  char16_t conv = 0;
};

// Only numbers pass `numeric`, so the zero flag has no effect on text. The minus flag is tested
// first and wins over the zero flag.
std::u16string Pad(std::u16string body, const Spec& spec, bool numeric) {
  if (spec.width < 0 || static_cast<int>(body.size()) >= spec.width) return body;
  const size_t fill = static_cast<size_t>(spec.width) - body.size();
  if (spec.left) return body + std::u16string(fill, u' ');
  if (spec.zero && numeric) {
    // Zeros go after a sign or a 0x prefix.
    size_t at = 0;
    if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) at = 1;
    if (body.size() >= at + 2 && body[at] == u'0' && (body[at + 1] == u'x' || body[at + 1] == u'X')) at += 2;
    // "%05d" with -42 arrives as "-42": at is 1 and fill 2, giving "-0042". "%#06x" with 255
    // arrives as "0xff" and becomes "0x00ff".
    body.insert(at, fill, u'0');
    return body;
  }
  return std::u16string(fill, u' ') + body;
}

// Widens byte by byte, which is right for ASCII only; the callers pass number text.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string FormatInteger(const detail::FormatArg& arg, const Spec& spec) {
  unsigned long long magnitude = 0;
  bool negative = false;
  if (const auto* s = std::get_if<long long>(&arg)) {
    negative = *s < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart the signed type cannot hold.
    magnitude = negative ? 0ULL - static_cast<unsigned long long>(*s) : static_cast<unsigned long long>(*s);
  } else if (const auto* u = std::get_if<unsigned long long>(&arg)) {
    magnitude = *u;
  } else if (const auto* d = std::get_if<double>(&arg)) {
    negative = *d < 0;
    magnitude = static_cast<unsigned long long>(std::fabs(*d));
  } else {
    return {};
  }
  const bool isSigned = spec.conv == u'd' || spec.conv == u'i';
  // For -1 the magnitude 1 becomes 0xFFFFFFFF, so "%x" shows ffffffff.
  if (!isSigned && negative) {
    // Unsigned conversions of a negative value show its 32-bit two's complement, as the
    // runtime does for an int argument.
    magnitude = static_cast<unsigned long long>(
        static_cast<std::uint32_t>(0U - static_cast<std::uint32_t>(magnitude)));
    negative = false;
  }
  std::string digits;
  const int base = (spec.conv == u'x' || spec.conv == u'X') ? 16 : (spec.conv == u'o' ? 8 : 10);
  const char* set = spec.conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // The body runs once even for 0, which gives the digit "0". Digits come out lowest first, hence
  // the insertion at the front.
  do {
    digits.insert(digits.begin(), set[magnitude % static_cast<unsigned>(base)]);
    magnitude /= static_cast<unsigned>(base);
  } while (magnitude != 0);
  // For integers the precision is a minimum number of digits: "%.3d" with 7 gives "007".
  if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  std::string prefix;
  if (negative) {
    prefix = "-";
  } else if (isSigned && spec.plus) {
    prefix = "+";
  } else if (isSigned && spec.space) {
    prefix = " ";
  }
  if (spec.alt && base == 16 && digits != "0") prefix += spec.conv == u'X' ? "0X" : "0x";
  Spec padSpec = spec;
  // As in printf, a precision turns the zero flag off: "%06.3d" with 7 gives three blanks and
  // "007".
  if (spec.precision >= 0) padSpec.zero = false;
  return Pad(Ascii(prefix + digits), padSpec, true);
}

std::u16string FormatFloat(const detail::FormatArg& arg, const Spec& spec) {
  double v = 0;
  if (const auto* d = std::get_if<double>(&arg)) {
    v = *d;
  } else if (const auto* s = std::get_if<long long>(&arg)) {
    v = static_cast<double>(*s);
  } else if (const auto* u = std::get_if<unsigned long long>(&arg)) {
    v = static_cast<double>(*u);
  } else {
    return {};
  }
  // snprintf gets neither the width nor the minus and zero flags; Pad applies those, as it does
  // for integers.
  std::string fmt = "%";
  if (spec.plus) fmt += '+';
  if (spec.space) fmt += ' ';
  if (spec.alt) fmt += '#';
  // The largest double has 309 digits before the point. With a sign, the point and 60 decimals
  // that is 371 characters, which fits in buf.
  if (spec.precision >= 0) fmt += "." + std::to_string(std::min(spec.precision, 60));
  fmt += static_cast<char>(spec.conv);
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt.c_str(), v);
  return Pad(Ascii(buf), spec, true);
}

// The argument's own type decides between UTF-16 and UTF-8, whether the format says s or S. Any
// other argument gives nothing, not even the blanks of a width.
std::u16string FormatText(const detail::FormatArg& arg, const Spec& spec) {
  std::u16string text;
  if (const auto* w = std::get_if<std::u16string_view>(&arg)) {
    text = std::u16string(*w);
  } else if (const auto* n = std::get_if<std::string_view>(&arg)) {
    text = Utf8ToUtf16(*n);
  } else {
    return {};
  }
  // For text the precision is a maximum. It is applied before the padding, so "%4.2s" with "abc"
  // gives two blanks and "ab".
  if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision) {
    text.resize(static_cast<size_t>(spec.precision));
  }
  return Pad(std::move(text), spec, false);
}

}  // namespace

CDuiString CDuiString::FromUtf8(std::string_view utf8) { return CDuiString(Utf8ToUtf16(utf8)); }

std::string CDuiString::ToUtf8() const { return Utf16ToUtf8(s_); }

// `text` must be non-null and zero-terminated, since its length is measured first. A negative
// length means the whole text.
size_t CDuiString::Clamp(const char16_t* text, int length) {
  const size_t n = std::char_traits<char16_t>::length(text);
  if (length < 0) return n;
  return std::min(n, static_cast<size_t>(length));
}

void CDuiString::Assign(std::u16string_view text, int length) {
  if (length >= 0 && static_cast<size_t>(length) < text.size())
    text = text.substr(0, static_cast<size_t>(length));
  s_.assign(text);
}

int CDuiString::Compare(std::u16string_view other) const {
  // Orders by code unit value, not by the rules of a language. Sign reduces the result to -1, 0 or
  // 1.
  return Sign(std::u16string_view(s_).compare(other));
}

int CDuiString::CompareNoCase(std::u16string_view other) const {
  const size_t n = std::min(s_.size(), other.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = FoldAscii(s_[i]);
    const char16_t b = FoldAscii(other[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // Equal up to the shorter length: the shorter text comes first.
  if (s_.size() == other.size()) return 0;
  return s_.size() < other.size() ? -1 : 1;
}

void CDuiString::MakeUpper() {
  for (char16_t& c : s_) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
}

void CDuiString::MakeLower() {
  for (char16_t& c : s_) c = FoldAscii(c);
}

CDuiString CDuiString::Left(int length) const {
  if (length <= 0) return {};
  return CDuiString(s_.substr(0, static_cast<size_t>(length)));
}

CDuiString CDuiString::Mid(int pos, int length) const {
  if (pos < 0) pos = 0;
  // substr would throw for a start past the end. With "hello", Mid(1, 3) gives "ell" and Mid(1,
  // -1) gives "ello".
  if (static_cast<size_t>(pos) >= s_.size() || length == 0) return {};
  if (length < 0) return CDuiString(s_.substr(static_cast<size_t>(pos)));
  return CDuiString(s_.substr(static_cast<size_t>(pos), static_cast<size_t>(length)));
}

CDuiString CDuiString::Right(int length) const {
  if (length <= 0) return {};
  // Without this test the subtraction below would wrap around for a length above the size.
  if (static_cast<size_t>(length) >= s_.size()) return *this;
  return CDuiString(s_.substr(s_.size() - static_cast<size_t>(length)));
}

int CDuiString::Find(char16_t ch, int pos) const {
  if (pos < 0 || static_cast<size_t>(pos) > s_.size()) return -1;
  const size_t at = s_.find(ch, static_cast<size_t>(pos));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(std::u16string_view text, int pos) const {
  // A start equal to the size is allowed, and an empty text is found there.
  if (pos < 0 || static_cast<size_t>(pos) > s_.size()) return -1;
  const size_t at = s_.find(text, static_cast<size_t>(pos));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(char16_t ch) const {
  const size_t at = s_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return 0;
  int count = 0;
  size_t at = 0;
  while ((at = s_.find(from, at)) != std::u16string::npos) {
    s_.replace(at, from.size(), to);
    // Goes on behind the inserted text, so replacing "a" by "aa" in "aba" ends, with "aabaa" and a
    // count of 2.
    at += to.size();
    ++count;
  }
  return count;
}

// `i` is the next unread unit and `next` the next unused argument. "%-6s|%03d" with "ab" and 7
// gives "ab", four blanks, "|" and "007".
std::u16string CDuiString::FormatList(std::u16string_view format,
                                      const std::vector<detail::FormatArg>& args) {
  std::u16string out;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i++];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (i < format.size() && format[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    Spec spec;
    // Flags may come in any order. A leading zero is taken here, so "%010d" has the zero flag and
    // width 10.
    for (; i < format.size(); ++i) {
      const char16_t f = format[i];
      if (f == u'-') {
        spec.left = true;
      } else if (f == u'0') {
        spec.zero = true;
      } else if (f == u'+') {
        spec.plus = true;
      } else if (f == u' ') {
        spec.space = true;
      } else if (f == u'#') {
        spec.alt = true;
      } else {
        break;
      }
    }
    // A `*` uses up an argument even if that is no long long; the value is then -1, not given. The
    // limit of 4096 bounds the padding and keeps the digit loop from overflowing.
    auto readNumber = [&](int& target) {
      if (i < format.size() && format[i] == u'*') {
        ++i;
        target = -1;
        if (next < args.size()) {
          if (const auto* v = std::get_if<long long>(&args[next]))
            target = static_cast<int>(std::clamp<long long>(*v, -1, 4096));
          ++next;
        }
        return;
      }
      if (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        target = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
          target = std::min(target * 10 + (format[i] - u'0'), 4096);
          ++i;
        }
      }
    };
    readNumber(spec.width);
    if (i < format.size() && format[i] == u'.') {
      ++i;
      // A point with no number after it means precision 0.
      spec.precision = 0;
      readNumber(spec.precision);
    }
    // Size prefixes are skipped because the argument knows its own type: "%ld" and "%d" act alike.
    while (i < format.size() &&
           (format[i] == u'h' || format[i] == u'l' || format[i] == u'L' || format[i] == u'I' ||
            format[i] == u'z' || format[i] == u'j' || format[i] == u't')) {
      ++i;
    }
    // A format that ends inside a conversion loses that piece: "50%" gives "50".
    if (i >= format.size()) break;
    spec.conv = format[i++];
    // Takes the place of a missing argument. None of the conversions below accepts a pointer, so
    // it adds no text.
    const detail::FormatArg none = static_cast<const void*>(nullptr);
    const detail::FormatArg& arg = next < args.size() ? args[next] : none;
    ++next;
    switch (spec.conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        out += FormatInteger(arg, spec);
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
        out += FormatFloat(arg, spec);
        break;
      case u'c':
        // The value becomes a single UTF-16 unit; a precision has no effect.
        if (const auto* v = std::get_if<long long>(&arg)) {
          out += Pad(std::u16string(1, static_cast<char16_t>(*v)), spec, false);
        } else if (const auto* u = std::get_if<unsigned long long>(&arg)) {
          out += Pad(std::u16string(1, static_cast<char16_t>(*u)), spec, false);
        }
        break;
      case u's':
      case u'S':
        out += FormatText(arg, spec);
        break;
      default:
        // Unknown conversion: written as it stands, its argument left unused.
        out.push_back(u'%');
        out.push_back(spec.conv);
        --next;
        break;
    }
  }
  return out;
}

}  // namespace zorv
