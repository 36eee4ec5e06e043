#include "macro/MacroFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// ---------------------------------------------------------------------------------------
// Writing. One writer (WriteGroup and what it calls) serves two ends: the text of the files
// (TextOut), exactly what a JSON library's four-space dump of the same document gives
// (objects sorted by member name), and the JSON library's values that the keyboard's files
// carry (ValueOut). Both ends take the same calls: BeginObject, Key, EndObject, BeginArray,
// EndArray, Number, String, Numbers (an array of numbers) and Pairs (the "extVal" array).

constexpr size_t kIndentWidth = 4;

char* PutIndent(char* p, size_t depth) {
  std::memset(p, ' ', depth * kIndentWidth);
  return p + depth * kIndentWidth;
}

// Collects the text; with a sink it hands the text on in pieces of about kPieceSize, so a
// large file never stands in memory whole.
class TextOut {
 public:
  static constexpr size_t kPieceSize = 1 << 20;

  explicit TextOut(const MacroTextSink* sink) : sink_(sink) { text_.resize(kPieceSize); }

  void BeginObject() { Open('{', false); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('[', true); }
  void EndArray() { Close(']'); }
  // Starts a member of the open object; its value follows.
  void Key(std::string_view key) {
    Separate();
    Put("\"");
    Put(key);
    Put("\": ");
  }

  template <class T>
  void Number(T value) {
    Element();
    char* p = Need(24);
    Done(std::to_chars(p, p + 24, value).ptr);
  }

  // A string as the JSON library escapes it (UTF-8 kept, control characters escaped).
  void String(std::string_view text) {
    Element();
    const std::string utf8 = AnsiToUtf8(text);
    char* p = Need(utf8.size() * 6 + 2);
    *p++ = '"';
    for (const char ch : utf8) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"':
          *p++ = '\\';
          *p++ = '"';
          break;
        case '\\':
          *p++ = '\\';
          *p++ = '\\';
          break;
        case '\b':
          *p++ = '\\';
          *p++ = 'b';
          break;
        case '\f':
          *p++ = '\\';
          *p++ = 'f';
          break;
        case '\n':
          *p++ = '\\';
          *p++ = 'n';
          break;
        case '\r':
          *p++ = '\\';
          *p++ = 'r';
          break;
        case '\t':
          *p++ = '\\';
          *p++ = 't';
          break;
        default:
          if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            std::memcpy(p, "\\u00", 4);
            p += 4;
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 0x0F];
          } else {
            *p++ = ch;
          }
          break;
      }
    }
    *p++ = '"';
    Done(p);
  }

  // An array of numbers, one number per line.
  template <class T>
  void Numbers(const T* values, size_t count) {
    Element();
    if (count == 0) {
      Put("[]");
      return;
    }
    const size_t d = levels_.size();
    char* p = Need(2 + count * ((d + 1) * kIndentWidth + 24) + d * kIndentWidth + 1);
    *p++ = '[';
    *p++ = '\n';
    for (size_t i = 0; i < count; ++i) {
      p = PutIndent(p, d + 1);
      p = std::to_chars(p, p + 24, values[i]).ptr;
      if (i + 1 < count) *p++ = ',';
      *p++ = '\n';
    }
    p = PutIndent(p, d);
    *p++ = ']';
    Done(p);
  }

  // An array of [x, y] pairs.
  void Pairs(const MacroValue* values, size_t count) {
    Element();
    if (count == 0) {
      Put("[]");
      return;
    }
    const size_t d = levels_.size();
    char* p = Need(2 + count * (4 * (d + 2) * kIndentWidth + 24) + d * kIndentWidth + 1);
    *p++ = '[';
    *p++ = '\n';
    for (size_t i = 0; i < count; ++i) {
      p = PutIndent(p, d + 1);
      *p++ = '[';
      *p++ = '\n';
      p = PutIndent(p, d + 2);
      p = std::to_chars(p, p + 8, values[i].x).ptr;
      *p++ = ',';
      *p++ = '\n';
      p = PutIndent(p, d + 2);
      p = std::to_chars(p, p + 8, values[i].y).ptr;
      *p++ = '\n';
      p = PutIndent(p, d + 1);
      *p++ = ']';
      if (i + 1 < count) *p++ = ',';
      *p++ = '\n';
    }
    p = PutIndent(p, d);
    *p++ = ']';
    Done(p);
  }

  // The whole text (without a sink), or the rest handed to the sink.
  std::string Finish() {
    text_.resize(used_);
    if (sink_ == nullptr) return std::move(text_);
    if (used_ > 0) (*sink_)(text_);
    return {};
  }

 private:
  struct Level {
    bool array;
    bool empty = true;
  };

  // A place for at least n more bytes; Done() says where the writing ended.
  char* Need(size_t n) {
    if (text_.size() - used_ < n) {
      if (sink_ != nullptr && used_ > 0) {
        (*sink_)(std::string_view(text_.data(), used_));
        used_ = 0;
      }
      if (text_.size() - used_ < n) text_.resize(std::max(text_.size() * 2, used_ + n));
    }
    return text_.data() + used_;
  }
  void Done(char* end) { used_ = static_cast<size_t>(end - text_.data()); }

  void Put(std::string_view s) {
    char* p = Need(s.size());
    std::memcpy(p, s.data(), s.size());
    used_ += s.size();
  }
  void Indent(size_t depth) {
    const size_t n = depth * kIndentWidth;
    std::memset(Need(n), ' ', n);
    used_ += n;
  }

  // A new line for the next member or element of the open object or array.
  void Separate() {
    Level& level = levels_.back();
    Put(level.empty ? "\n" : ",\n");
    level.empty = false;
    Indent(levels_.size());
  }
  // Before a value: in an array, the value is the next element (a member's Key did this).
  void Element() {
    if (!levels_.empty() && levels_.back().array) Separate();
  }
  void Open(char bracket, bool array) {
    Element();
    Put(std::string_view(&bracket, 1));
    levels_.push_back({array});
  }
  void Close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) {
      Put("\n");
      Indent(levels_.size());
    }
    Put(std::string_view(&bracket, 1));
  }

  const MacroTextSink* sink_;
  std::string text_;
  size_t used_ = 0;
  std::vector<Level> levels_;  // the objects and arrays open, outermost first
};

// Builds the JSON library's value.
class ValueOut {
 public:
  void BeginObject() { open_.push_back(Put(nlohmann::json::object())); }
  void EndObject() { open_.pop_back(); }
  void BeginArray() { open_.push_back(Put(nlohmann::json::array())); }
  void EndArray() { open_.pop_back(); }
  void Key(std::string_view key) { key_ = key; }
  template <class T>
  void Number(T value) {
    Put(value);
  }
  void String(std::string_view text) { Put(AnsiToUtf8(text)); }
  template <class T>
  void Numbers(const T* values, size_t count) {
    nlohmann::json array = nlohmann::json::array();
    array.get_ref<nlohmann::json::array_t&>().reserve(count);
    for (size_t i = 0; i < count; ++i) array.push_back(values[i]);
    Put(std::move(array));
  }
  void Pairs(const MacroValue* values, size_t count) {
    nlohmann::json array = nlohmann::json::array();
    array.get_ref<nlohmann::json::array_t&>().reserve(count);
    for (size_t i = 0; i < count; ++i) array.push_back({values[i].x, values[i].y});
    Put(std::move(array));
  }
  nlohmann::json Finish() { return std::move(root_); }

 private:
  // Places a value as the next element or as the member named last; the place of the value.
  // Only the open values' places are kept, and nothing is added to those before they close.
  nlohmann::json* Put(nlohmann::json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    nlohmann::json& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    nlohmann::json& member = top[key_];
    member = std::move(value);
    return &member;
  }

  nlohmann::json root_;
  std::vector<nlohmann::json*> open_;
  std::string key_;
};

template <class Out>
void CodeUnits(Out& out, std::u16string_view text) {
  std::vector<unsigned> units(text.begin(), text.end());
  out.Numbers(units.data(), units.size());
}

template <class Out>
void WriteActions(Out& out, const MacroActions& a) {
  out.BeginObject();
  auto number = [&](const char* key, unsigned value) {
    out.Key(key);
    out.Number(value);
  };
  auto places = [&](const char* key, const auto& field) {
    out.Key(key);
    out.Numbers(field.data(), field.size());
  };
  number("YStep", a.YStep);
  number("YStepEn", a.YStepEn);
  out.Key("extVal");
  out.Pairs(a.extVal.data(), a.extVal.size());
  places("macDly", a.macDly);
  number("macRpt", a.macRpt);
  places("macSta", a.macSta);
  places("macVal", a.macVal);
  number("num", a.num);
  number("numCpi", a.numCpi);
  number("numLed", a.numLed);
  number("numMedia", a.numMedia);
  number("numWhl", a.numWhl);
  number("numXY", a.numXY);
  number("rptType", a.rptType);
  out.EndObject();
}

template <class Out>
void WriteBindings(Out& out, const MacroBindings& bindings) {
  out.BeginArray();
  for (const auto& [device, pairs] : bindings) {
    out.BeginObject();
    out.Key("BindDeviceName");
    CodeUnits(out, device);
    out.Key("BindKeysData");
    out.BeginArray();
    for (const MacroBinding& pair : pairs) {
      out.BeginObject();
      out.Key("Config");
      out.String(pair.Config);
      out.Key("KeyName");
      out.String(pair.KeyName);
      out.EndObject();
    }
    out.EndArray();
    out.EndObject();
  }
  out.EndArray();
}

template <class Out>
void WriteMacro(Out& out, const MacroEntry& macro) {
  out.BeginObject();
  out.Key("BindKeys");
  out.Number(macro.BindKeys);
  if (!macro.BindKeysInfo.empty()) {
    out.Key("BindKeysInfo");
    WriteBindings(out, macro.BindKeysInfo);
  }
  out.Key("MacroGuid");
  out.String(macro.MacroGuid);
  out.Key("MacroName");
  CodeUnits(out, macro.MacroName);
  out.Key("macData");
  WriteActions(out, macro.macData);
  out.EndObject();
}

template <class Out>
void WriteGroup(Out& out, const MacroGroup& group) {
  out.BeginObject();
  out.Key("GrpGuid");
  out.String(group.GrpGuid);
  out.Key("GrpName");
  CodeUnits(out, group.GrpName);
  if (!group.MacroInfo.empty()) {
    out.Key("MacroInfo");
    out.BeginArray();
    for (const MacroEntry& macro : group.MacroInfo) WriteMacro(out, macro);
    out.EndArray();
  }
  if (group.bEncrypt) {
    out.Key("bEncrypt");
    out.Number(*group.bEncrypt);
  }
  out.EndObject();
}

// ---------------------------------------------------------------------------------------
// Reading. A pull parser over the text that reads the records directly. A SyntaxError
// means the text is not JSON from that place on; a SchemaError means a value has the
// wrong type or breaks a limit, and the caller skips the group that holds it.

struct SyntaxError {
  size_t offset;
  std::string what;
};
struct SchemaError {
  std::string what;
};

constexpr int kMaxNesting = 512;
constexpr size_t kReadPiece = 1 << 20;

// Reads a text held in memory, or a file piece by piece into a window that keeps only what
// the parser may still come back to (from the start of the group being read): a large
// file is never held whole. Positions that must survive a refill of the window are kept
// as offsets from the start of the text.
template <class Source>
class Rules;

class Parser {
 public:
  explicit Parser(std::string_view text)
      : data_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
    SkipByteOrderMark();
  }
  explicit Parser(int fd) : fd_(fd), eof_(false) {
    data_ = p_ = end_ = window_.data();
    SkipByteOrderMark();
  }

  MacroFileContent ReadFile();
  MacroGroupFileContent ReadGroupFile();
  void ExpectEnd() {
    SkipSpace();
    if (More()) Fail("unexpected text after the end of the document");
  }
  const std::string& readError() const { return readError_; }

  // ---- the source of the reading rules (they use the primitives below as well)

  void Require(char open, const char* type) {
    if (Next() != open) {
      const std::string found = TypeHere();
      throw SchemaError{std::string("type must be ") + type + ", but is " + found};
    }
  }
  bool AtArray() { return Next() == '['; }
  // A number as ReadInteger reads it; any other value is passed over.
  std::optional<int64_t> IntegerOrSkip() {
    Next();
    const size_t start = Offset(p_);
    const Pin pin(*this, start);
    try {
      return ReadInteger();
    } catch (const SchemaError&) {
      p_ = At(start);
      SkipValue();
      return std::nullopt;
    }
  }

 private:
  template <class Source>
  friend class Rules;

  // While it lives, the text from an offset on stays in the window.
  class Pin {
   public:
    Pin(Parser& parser, size_t offset) : parser_(parser), saved_(parser.pin_) {
      parser_.pin_ = std::min(saved_, offset);
    }
    ~Pin() { parser_.pin_ = saved_; }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

   private:
    Parser& parser_;
    size_t saved_;
  };

  size_t Offset(const char* at) const { return base_ + static_cast<size_t>(at - data_); }
  const char* At(size_t offset) const { return data_ + (offset - base_); }

  void SkipByteOrderMark() {
    if (Refill(3) && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
  }

  // Makes at least n bytes from the current place available; false when the text ends
  // before. Moves the window: pointers other than p_ do not survive it.
  bool Refill(size_t n) {
    while (static_cast<size_t>(end_ - p_) < n) {
      if (eof_) return false;
      const size_t at = static_cast<size_t>(p_ - data_);
      const size_t filled = static_cast<size_t>(end_ - data_);
      const size_t drop = std::min(pin_, Offset(p_)) - base_;
      if (drop > 0) {
        std::memmove(window_.data(), window_.data() + drop, filled - drop);
        base_ += drop;
      }
      const size_t kept = filled - drop;
      if (window_.size() < kept + kReadPiece) window_.resize(std::max(window_.size() * 2, kept + kReadPiece));
      ssize_t got;
      do {
        got = read(fd_, window_.data() + kept, window_.size() - kept);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        eof_ = true;
        if (got < 0) readError_ = std::strerror(errno);
      }
      data_ = window_.data();
      p_ = data_ + (at - drop);
      end_ = data_ + kept + static_cast<size_t>(std::max<ssize_t>(got, 0));
    }
    return true;
  }
  bool More() { return p_ < end_ || Refill(1); }

  // Where an offset lies, for messages: line and column while the text from its start is
  // at hand, else the byte offset.
  std::string Where(size_t offset) const {
    if (base_ != 0 || offset > Offset(end_)) return "byte " + std::to_string(offset);
    const char* at = At(offset);
    const size_t line = 1 + static_cast<size_t>(std::count(data_, at, '\n'));
    const char* lineStart = at;
    while (lineStart > data_ && lineStart[-1] != '\n') --lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
  }

  [[noreturn]] void Fail(std::string what) const { throw SyntaxError{Offset(p_), std::move(what)}; }

  void SkipSpace() {
    for (;;) {
#if defined(__SSE2__)
      while (end_ - p_ >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        const __m128i blank = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(blank));
        if (mask != 0xFFFF) {
          p_ += __builtin_ctz(~mask);
          return;
        }
        p_ += 16;
      }
#endif
      if (!More()) return;
      const char c = *p_;
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++p_;
    }
  }

  // The next character after blanks; fails at the end of the text.
  char Next() {
    SkipSpace();
    if (!More()) Fail("unexpected end of the text");
    return *p_;
  }

  void Expect(char c) {
    if (Next() != c) Fail(std::string("expected '") + c + "'");
    ++p_;
  }

  void Word(std::string_view word) {
    if (!Refill(word.size()) || std::string_view(p_, word.size()) != word) Fail("invalid literal");
    p_ += word.size();
  }

  // The JSON type name of the value that starts here, for messages; fails when no value
  // starts here.
  std::string TypeHere() {
    switch (Next()) {
      case '{':
        return "object";
      case '[':
        return "array";
      case '"':
        return "string";
      case 't':
      case 'f':
        return "boolean";
      case 'n':
        return "null";
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return "number";
        Fail("unexpected character");
    }
  }

  bool Digit() { return More() && *p_ >= '0' && *p_ <= '9'; }

  // Scans a number by the JSON grammar; tells whether it is a plain integer.
  bool ScanNumber() {
    if (More() && *p_ == '-') ++p_;
    if (!Digit()) Fail("invalid number");
    if (*p_ == '0') {
      ++p_;
    } else {
      while (Digit()) ++p_;
    }
    bool integer = true;
    auto digits = [&] {
      if (!Digit()) Fail("invalid number");
      while (Digit()) ++p_;
    };
    if (More() && *p_ == '.') {
      ++p_;
      digits();
      integer = false;
    }
    if (More() && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (More() && (*p_ == '+' || *p_ == '-')) ++p_;
      digits();
      integer = false;
    }
    return integer;
  }

  // A number (or a boolean, as 1 or 0) as a 64-bit integer: a fraction is cut toward zero,
  // an unsigned value above the signed range keeps its low 64 bits; the caller keeps as
  // many low bits as its field has.
  int64_t ReadInteger() {
    const char c = Next();
    if (c == 't') {
      Word("true");
      return 1;
    }
    if (c == 'f') {
      Word("false");
      return 0;
    }
    if (c != '-' && (c < '0' || c > '9')) throw SchemaError{"type must be number, but is " + TypeHere()};
    // Most numbers are a few digits with the window's text after them: read them at once.
    if (c != '-' && end_ - p_ > 20) {
      const char* q = p_;
      uint64_t value = 0;
      if (c == '0') {
        ++q;
      } else {
        for (int n = 0; n < 18 && *q >= '0' && *q <= '9'; ++n, ++q)
          value = value * 10 + static_cast<uint64_t>(*q - '0');
      }
      if ((*q < '0' || *q > '9') && *q != '.' && *q != 'e' && *q != 'E') {
        p_ = q;
        return static_cast<int64_t>(value);
      }
    }
    const size_t startOffset = Offset(p_);
    const Pin pin(*this, startOffset);
    const bool integer = ScanNumber();
    const char* start = At(startOffset);
    const bool negative = c == '-';
    if (integer) {
      uint64_t magnitude = 0;
      bool overflow = false;
      for (const char* q = start + (negative ? 1 : 0); q < p_; ++q) {
        const auto digit = static_cast<uint64_t>(*q - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
      }
      if (!overflow && !negative) return static_cast<int64_t>(magnitude);
      if (!overflow && magnitude <= (uint64_t{1} << 63)) return static_cast<int64_t>(0 - magnitude);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(start, p_, value);
    const double cut = std::trunc(value);
    if (ec != std::errc() || end != p_ || !(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
      throw SchemaError{"number " + std::string(start, p_) + " is out of range"};
    return static_cast<int64_t>(cut);
  }

  // A string's content, UTF-8; escapes resolved. A lone surrogate becomes U+FFFD.
  std::string ReadString() {
    if (Next() != '"') throw SchemaError{"type must be string, but is " + TypeHere()};
    std::string out;
    ++p_;
    for (;;) {
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      out.append(run, p_);
      if (p_ == end_) {
        if (!Refill(1)) Fail("unterminated string");
        continue;
      }
      if (*p_ == '"') {
        ++p_;
        return Utf8ToAnsi(out);
      }
      if (*p_ != '\\') Fail("control character in a string");
      ++p_;
      if (!More()) Fail("unterminated string");
      switch (*p_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const char16_t unit = ReadHex4();
          std::u16string units(1, unit);
          // A high surrogate takes the low one that follows it; a lone one stays alone.
          if (unit >= 0xD800 && unit <= 0xDBFF && Refill(6) && p_[0] == '\\' && p_[1] == 'u') {
            const char* save = p_;
            p_ += 2;
            const char16_t low = ReadHex4();
            if (low >= 0xDC00 && low <= 0xDFFF)
              units += low;
            else
              p_ = save;
          }
          out += Utf16ToUtf8(units);
          break;
        }
        default:
          Fail("invalid escape in a string");
      }
    }
  }

  char16_t ReadHex4() {
    if (!Refill(4)) Fail("invalid \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        Fail("invalid \\u escape");
    }
    return static_cast<char16_t>(value);
  }

  std::string ReadKey() {
    if (Next() != '"') Fail("expected a member name");
    const char* q = p_ + 1;
    while (q < end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
    if (q < end_ && *q == '"') {
      std::string key(p_ + 1, q);
      p_ = q + 1;
      return key;
    }
    return ReadString();
  }

  // Calls each(index) for every element of the array that starts here (type checked by
  // the caller); each must read the element.
  template <class Each>
  void Elements(Each&& each) {
    Expect('[');
    if (Next() == ']') {
      ++p_;
      return;
    }
    for (size_t index = 0;; ++index) {
      each(index);
      if (p_ < end_ && *p_ == ',') {  // the usual case: the comma right after the element
        ++p_;
        continue;
      }
      const char c = Next();
      ++p_;
      if (c == ']') return;
      if (c != ',') Fail("expected ',' or ']'");
    }
  }

  // Calls each(name) for every member of the object that starts here; each must read the
  // member's value.
  template <class Each>
  void Members(Each&& each) {
    Expect('{');
    if (Next() == '}') {
      ++p_;
      return;
    }
    for (;;) {
      const std::string key = ReadKey();
      Expect(':');
      each(std::string_view(key));
      const char c = Next();
      ++p_;
      if (c == '}') return;
      if (c != ',') Fail("expected ',' or '}'");
    }
  }

  void SkipValue(int depth = 0) {
    if (depth > kMaxNesting) Fail("values nested too deeply");
    switch (Next()) {
      case '{':
        Members([&](std::string_view) { SkipValue(depth + 1); });
        break;
      case '[':
        Elements([&](size_t) { SkipValue(depth + 1); });
        break;
      case '"':
        ReadString();
        break;
      case 't':
        Word("true");
        break;
      case 'f':
        Word("false");
        break;
      case 'n':
        Word("null");
        break;
      default:
        ScanNumber();
        break;
    }
  }

  const char* data_;  // the text, or the window, from offset base_ on
  const char* p_;
  const char* end_;
  size_t base_ = 0;
  int fd_ = -1;
  bool eof_ = true;
  std::string window_;
  size_t pin_ = SIZE_MAX;
  std::string readError_;
};

// The reading rules of the macro objects, over either source: the text (Parser) or the JSON
// library's values (ValueSource). A source has Require, AtArray, Members, Elements,
// ReadInteger, IntegerOrSkip, ReadString and SkipValue.
template <class Source>
class Rules {
 public:
  explicit Rules(Source& in) : in_(in) {}

  MacroActions ReadActions() {
    in_.Require('{', "object");
    MacroActions a;
    enum { kRptType, kMacRpt, kNum, kMacSta, kMacVal, kExtVal, kMacDly, kRead };
    static constexpr const char* kNames[kRead] = {"rptType", "macRpt", "num",   "macSta",
                                                  "macVal",  "extVal", "macDly"};
    bool present[kRead] = {};
    in_.Members([&](std::string_view key) {
      const auto* found = std::find(std::begin(kNames), std::end(kNames), key);
      const auto which = static_cast<int>(found - std::begin(kNames));
      switch (which) {
        case kRptType:
          a.rptType = static_cast<uint8_t>(in_.ReadInteger());
          break;
        case kMacRpt:
          a.macRpt = static_cast<uint16_t>(in_.ReadInteger());
          break;
        case kNum: {
          const int64_t num = in_.ReadInteger();
          if (num < 0 || num > kMaxMacroActions) {
            throw SchemaError{"action count " + std::to_string(num) + " is outside 0 to " +
                              std::to_string(kMaxMacroActions)};
          }
          a.num = static_cast<uint16_t>(num);
          break;
        }
        case kMacSta:
          ReadPlaces(a.macSta, "macSta");
          break;
        case kMacVal:
          ReadPlaces(a.macVal, "macVal");
          break;
        case kExtVal:
          ReadPairs(a.extVal);
          break;
        case kMacDly:
          ReadPlaces(a.macDly, "macDly");
          break;
        default:
          in_.SkipValue();  // the counters, "YStepEn" and "YStep" are not read
          return;
      }
      present[which] = true;
    });
    for (int i = 0; i < kRead; ++i) {
      if (!present[i]) throw SchemaError{std::string("\"macData\" has no \"") + kNames[i] + "\""};
    }
    return a;
  }

  // A group object; without requireGuid a group without "GrpGuid" is read too.
  MacroGroup ReadGroup(bool requireGuid = true) {
    in_.Require('{', "object");
    MacroGroup group;
    bool hasGuid = false;
    macroIndex_ = -1;
    groupNamed_ = false;
    in_.Members([&](std::string_view key) {
      if (key == "GrpGuid") {
        group.GrpGuid = in_.ReadString();
        hasGuid = true;
      } else if (key == "GrpName") {
        group.GrpName = ReadCodeUnits();
        groupNamed_ = true;
      } else if (key == "MacroInfo") {
        in_.Require('[', "array");
        group.MacroInfo.clear();
        in_.Elements([&](size_t i) {
          macroIndex_ = static_cast<int>(i);
          group.MacroInfo.push_back(ReadMacro());
        });
        macroIndex_ = -1;
      } else if (key == "bEncrypt") {
        // Never read by anything; kept when it is a number, dropped otherwise.
        group.bEncrypt = in_.IntegerOrSkip();
      } else {
        in_.SkipValue();
      }
    });
    if (!hasGuid && requireGuid) throw SchemaError{"no \"GrpGuid\""};
    return group;
  }

  int macroIndex() const { return macroIndex_; }
  bool groupNamed() const { return groupNamed_; }

 private:
  std::u16string ReadCodeUnits() {
    in_.Require('[', "array");
    std::u16string units;
    in_.Elements([&](size_t) { units += static_cast<char16_t>(in_.ReadInteger()); });
    return units;
  }

  // The first kMaxMacroActions numbers of an array into a field; more are ignored, fewer
  // break the rule.
  template <class T>
  void ReadPlaces(std::array<T, kMaxMacroActions>& field, const char* name) {
    in_.Require('[', "array");
    size_t count = 0;
    in_.Elements([&](size_t i) {
      if (i < field.size())
        field[i] = static_cast<T>(in_.ReadInteger());
      else
        in_.SkipValue();
      ++count;
    });
    if (count < field.size()) {
      throw SchemaError{std::string("\"") + name + "\" holds " + std::to_string(count) + " values, " +
                        std::to_string(kMaxMacroActions) + " expected"};
    }
  }

  void ReadPairs(std::array<MacroValue, kMaxMacroActions>& field) {
    in_.Require('[', "array");
    size_t count = 0;
    in_.Elements([&](size_t i) {
      if (i >= field.size()) {
        in_.SkipValue();
      } else {
        if (!in_.AtArray()) throw SchemaError{"\"extVal\" element " + std::to_string(i) + " is not a pair"};
        size_t values = 0;
        in_.Elements([&](size_t j) {
          if (j == 0)
            field[i].x = static_cast<uint16_t>(in_.ReadInteger());
          else if (j == 1)
            field[i].y = static_cast<uint16_t>(in_.ReadInteger());
          else
            in_.SkipValue();
          ++values;
        });
        if (values < 2) throw SchemaError{"\"extVal\" element " + std::to_string(i) + " is not a pair"};
      }
      ++count;
    });
    if (count < field.size()) {
      throw SchemaError{"\"extVal\" holds " + std::to_string(count) + " pairs, " +
                        std::to_string(kMaxMacroActions) + " expected"};
    }
  }

  void ReadBindings(MacroBindings& bindings) {
    in_.Require('[', "array");
    in_.Elements([&](size_t) {
      in_.Require('{', "object");
      std::u16string device;
      std::vector<MacroBinding> pairs;
      bool hasDevice = false;
      bool hasPairs = false;
      in_.Members([&](std::string_view key) {
        if (key == "BindDeviceName") {
          device = ReadCodeUnits();
          hasDevice = true;
        } else if (key == "BindKeysData") {
          in_.Require('[', "array");
          pairs.clear();
          in_.Elements([&](size_t) { pairs.push_back(ReadBindingPair()); });
          hasPairs = true;
        } else {
          in_.SkipValue();
        }
      });
      if (!hasDevice || !hasPairs)
        throw SchemaError{"a binding lacks \"BindDeviceName\" or \"BindKeysData\""};
      std::vector<MacroBinding>& list = bindings[device];
      list.insert(list.end(), pairs.begin(), pairs.end());
    });
  }

  MacroBinding ReadBindingPair() {
    in_.Require('{', "object");
    MacroBinding pair;
    bool hasConfig = false;
    bool hasKey = false;
    in_.Members([&](std::string_view key) {
      if (key == "Config") {
        pair.Config = in_.ReadString();
        hasConfig = true;
      } else if (key == "KeyName") {
        pair.KeyName = in_.ReadString();
        hasKey = true;
      } else {
        in_.SkipValue();
      }
    });
    if (!hasConfig || !hasKey) throw SchemaError{"a binding pair lacks \"Config\" or \"KeyName\""};
    return pair;
  }

  MacroEntry ReadMacro() {
    in_.Require('{', "object");
    MacroEntry macro;
    bool hasGuid = false;
    bool hasData = false;
    in_.Members([&](std::string_view key) {
      if (key == "BindKeys") {
        macro.BindKeys = static_cast<int32_t>(in_.ReadInteger());
      } else if (key == "BindKeysInfo") {
        macro.BindKeysInfo.clear();
        ReadBindings(macro.BindKeysInfo);
      } else if (key == "MacroGuid") {
        macro.MacroGuid = in_.ReadString();
        hasGuid = true;
      } else if (key == "MacroName") {
        macro.MacroName = ReadCodeUnits();
      } else if (key == "macData") {
        macro.macData = ReadActions();
        hasData = true;
      } else {
        in_.SkipValue();
      }
    });
    if (!hasGuid) throw SchemaError{"no \"MacroGuid\""};
    if (!hasData) throw SchemaError{"no \"macData\""};
    return macro;
  }

  Source& in_;
  int macroIndex_ = -1;      // the macro being read, for messages
  bool groupNamed_ = false;  // the group read last has a "GrpName"
};

MacroGroupFileContent Parser::ReadGroupFile() {
  MacroGroupFileContent content;
  Rules<Parser> rules(*this);
  try {
    try {
      MacroGroup group = rules.ReadGroup(false);
      ExpectEnd();
      if (rules.groupNamed())
        content.group = std::move(group);
      else
        content.problem = "the group has no \"GrpName\"";
    } catch (const SchemaError& e) {
      content.problem =
          rules.macroIndex() >= 0 ? "macro " + std::to_string(rules.macroIndex() + 1) + ": " + e.what : e.what;
    }
  } catch (const SyntaxError& e) {
    content.problem = "the text is not valid JSON at " + Where(e.offset) + ": " + e.what;
  }
  return content;
}

MacroFileContent Parser::ReadFile() {
  MacroFileContent content;
  Rules<Parser> rules(*this);
  try {
    if (Next() != '{') {
      const std::string type = TypeHere();
      SkipValue();
      ExpectEnd();
      content.problems.push_back("the file holds a " + type + " where the macro groups object belongs");
      return content;
    }
    Members([&](std::string_view key) {
      if (key != "MacroGrpInfo") {
        SkipValue();
        return;
      }
      content.groups.clear();
      if (Next() != '[') {
        content.problems.push_back("\"MacroGrpInfo\" is a " + TypeHere() +
                                   ", not an array; no group was read");
        SkipValue();
        return;
      }
      Elements([&](size_t i) {
        Next();
        const size_t start = Offset(p_);
        const Pin pin(*this, start);
        try {
          content.groups.push_back(rules.ReadGroup());
        } catch (const SchemaError& e) {
          std::string where = "group " + std::to_string(i + 1);
          if (rules.macroIndex() >= 0) where += ", macro " + std::to_string(rules.macroIndex() + 1);
          content.problems.push_back(where + ": " + e.what + "; the group was not loaded");
          ++content.groupsSkipped;
          p_ = At(start);
          SkipValue();
        }
      });
    });
    ExpectEnd();
  } catch (const SyntaxError& e) {
    content.syntaxError = true;
    content.problems.push_back("the text is not valid JSON at " + Where(e.offset) + ": " + e.what +
                               "; nothing after that place was loaded");
  }
  return content;
}

// Whether arrays and objects nest deeper than the text reader follows them.
bool NestedTooDeeply(const nlohmann::json& value) {
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (depth >= kMaxNesting) return true;
    for (const nlohmann::json& child : *v) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// The JSON library's value as the source of the reading rules.
class ValueSource {
 public:
  explicit ValueSource(const nlohmann::json& value) : at_(&value) {}

  void Require(char open, const char* type) const {
    if (open == '{' ? !at_->is_object() : !at_->is_array())
      throw SchemaError{std::string("type must be ") + type + ", but is " + at_->type_name()};
  }
  bool AtArray() const { return at_->is_array(); }

  template <class Each>
  void Members(Each&& each) {
    const nlohmann::json* object = at_;
    for (auto member = object->begin(); member != object->end(); ++member) {
      at_ = &member.value();
      each(std::string_view(member.key()));
    }
    at_ = object;
  }
  template <class Each>
  void Elements(Each&& each) {
    const nlohmann::json* array = at_;
    for (size_t index = 0; index < array->size(); ++index) {
      at_ = &(*array)[index];
      each(index);
    }
    at_ = array;
  }

  // As the text's ReadInteger: a boolean is 1 or 0, a fraction is cut toward zero, an
  // unsigned value above the signed range keeps its low 64 bits.
  int64_t ReadInteger() const {
    switch (at_->type()) {
      case nlohmann::json::value_t::boolean:
        return at_->get<bool>() ? 1 : 0;
      case nlohmann::json::value_t::number_integer:
        return at_->get<int64_t>();
      case nlohmann::json::value_t::number_unsigned:
        return static_cast<int64_t>(at_->get<uint64_t>());
      case nlohmann::json::value_t::number_float: {
        const double cut = std::trunc(at_->get<double>());
        if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
          throw SchemaError{"number " + at_->dump() + " is out of range"};
        return static_cast<int64_t>(cut);
      }
      default:
        throw SchemaError{std::string("type must be number, but is ") + at_->type_name()};
    }
  }
  std::optional<int64_t> IntegerOrSkip() const {
    try {
      return ReadInteger();
    } catch (const SchemaError&) {
      return std::nullopt;
    }
  }
  std::string ReadString() const {
    if (!at_->is_string()) throw SchemaError{std::string("type must be string, but is ") + at_->type_name()};
    return Utf8ToAnsi(at_->get_ref<const std::string&>());
  }
  void SkipValue() const {}

 private:
  const nlohmann::json* at_;
};

// Runs one reading rule over a JSON value made by the JSON library.
template <class T, class Read>
std::optional<T> ReadJsonValue(const nlohmann::json& value, std::string* error, Read read) {
  // The text's reader refuses such nesting; so does the reader of values, whatever the
  // value's members are.
  if (NestedTooDeeply(value)) {
    if (error) *error = "values nested too deeply";
    return std::nullopt;
  }
  ValueSource source(value);
  Rules<ValueSource> rules(source);
  try {
    return read(rules);
  } catch (const SchemaError& e) {
    if (error) *error = e.what;
  }
  return std::nullopt;
}

}  // namespace

namespace {

std::string WriteFile(const std::vector<MacroGroup>& groups, const MacroTextSink* sink) {
  TextOut out(sink);
  out.BeginObject();
  if (!groups.empty()) {
    out.Key("MacroGrpInfo");
    out.BeginArray();
    for (const MacroGroup& group : groups) WriteGroup(out, group);
    out.EndArray();
  }
  out.EndObject();
  return out.Finish();
}

}  // namespace

std::string MacroFileText(const std::vector<MacroGroup>& groups) { return WriteFile(groups, nullptr); }

void WriteMacroFileText(const std::vector<MacroGroup>& groups, const MacroTextSink& sink) {
  WriteFile(groups, &sink);
}

MacroFileContent ReadMacroFileText(std::string_view text) { return Parser(text).ReadFile(); }

std::string MacroGroupText(const MacroGroup& group) {
  TextOut out(nullptr);
  WriteGroup(out, group);
  return out.Finish();
}

namespace {

// Runs a reading rule over a regular file, read piece by piece. Nothing when the file cannot
// be opened or read, or is not a regular file. The open does not block, so a FIFO is refused
// like any other file that is not a regular one.
template <class T, class Read>
std::optional<T> ReadRegularFile(const std::filesystem::path& file, Read read) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<T> content;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Parser parser(fd);
    content = read(parser);
    if (!parser.readError().empty()) content.reset();
  }
  close(fd);
  return content;
}

}  // namespace

std::optional<MacroGroupFileContent> ReadMacroGroupFile(const std::filesystem::path& file) {
  return ReadRegularFile<MacroGroupFileContent>(file, [](Parser& p) { return p.ReadGroupFile(); });
}

std::optional<MacroFileContent> ReadMacroFile(const std::filesystem::path& file) {
  return ReadRegularFile<MacroFileContent>(file, [](Parser& p) { return p.ReadFile(); });
}

std::optional<MacroActions> MacroActionsFromJson(const nlohmann::json& macData, std::string* error) {
  return ReadJsonValue<MacroActions>(macData, error, [](Rules<ValueSource>& r) { return r.ReadActions(); });
}

std::optional<MacroGroup> MacroGroupFromJson(const nlohmann::json& group, std::string* error) {
  return ReadJsonValue<MacroGroup>(group, error, [](Rules<ValueSource>& r) { return r.ReadGroup(); });
}

nlohmann::json MacroActionsToJson(const MacroActions& a) {
  ValueOut out;
  WriteActions(out, a);
  return out.Finish();
}

nlohmann::json MacroGroupToJson(const MacroGroup& group) {
  ValueOut out;
  WriteGroup(out, group);
  return out.Finish();
}

}  // namespace zorv
