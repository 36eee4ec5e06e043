#pragma once

// CDuiString: the user-interface text of the skin library, UTF-16 code units.
// Literals are written u"..."; UTF-8 text converts explicitly (FromUtf8 / ToUtf8).

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zorv {

class CDuiString;

namespace detail {
// One argument of CDuiString::Format.
using FormatArg =
    std::variant<long long, unsigned long long, double, std::u16string_view, std::string_view, const void*>;
}  // namespace detail

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const char16_t* text) : s_(text ? text : u"") {}  // NOLINT: implicit like a literal
  CDuiString(const char16_t* text, int length) : s_(text ? std::u16string(text, Clamp(text, length)) : u"") {}
  CDuiString(std::u16string text) : s_(std::move(text)) {}  // NOLINT
  CDuiString(std::u16string_view text) : s_(text) {}        // NOLINT
  explicit CDuiString(char16_t ch) : s_(1, ch) {}

  static CDuiString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;

  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const char16_t* GetData() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }
  operator std::u16string_view() const { return s_; }  // NOLINT

  char16_t GetAt(int index) const { return s_.at(static_cast<size_t>(index)); }
  char16_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char16_t ch) { s_.at(static_cast<size_t>(index)) = ch; }

  void Append(std::u16string_view text) { s_.append(text); }
  void Assign(std::u16string_view text, int length = -1);
  CDuiString& operator+=(std::u16string_view text) {
    s_.append(text);
    return *this;
  }
  CDuiString& operator+=(char16_t ch) {
    s_.push_back(ch);
    return *this;
  }
  friend CDuiString operator+(const CDuiString& a, std::u16string_view b) {
    CDuiString r(a);
    r += b;
    return r;
  }
  friend CDuiString operator+(const char16_t* a, const CDuiString& b) {
    CDuiString r(a);
    r += b;
    return r;
  }
  friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CDuiString& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
  friend auto operator<=>(const CDuiString& a, const CDuiString& b) { return a.s_ <=> b.s_; }

  // <0, 0, >0 like the runtime's comparisons; NoCase folds ASCII letters only.
  int Compare(std::u16string_view other) const;
  int CompareNoCase(std::u16string_view other) const;

  void MakeUpper();  // ASCII letters
  void MakeLower();

  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;

  // Index of the first match at or after pos, -1 when none.
  int Find(char16_t ch, int pos = 0) const;
  int Find(std::u16string_view text, int pos = 0) const;
  int ReverseFind(char16_t ch) const;
  // Replaces every occurrence; returns how many were replaced.
  int Replace(std::u16string_view from, std::u16string_view to);

  // printf-style formatting: %d %i %u %x %X %o %c %s %f %% with flags (- 0 + space #), width,
  // precision and length letters (h l ll, which are accepted and ignored). %s takes UI text
  // (CDuiString, u16 strings, char16_t*) or UTF-8 text (std::string, char*). A missing or
  // mismatched argument formats as nothing; it never reads past the arguments given.
  // Returns the new length.
  template <typename... Args>
  int Format(const char16_t* format, const Args&... args) {
    std::vector<detail::FormatArg> list{ToArg(args)...};
    s_ = FormatList(format, list);
    return GetLength();
  }
  template <typename... Args>
  static CDuiString Formatted(const char16_t* format, const Args&... args) {
    CDuiString r;
    r.Format(format, args...);
    return r;
  }

  static std::u16string FormatList(std::u16string_view format, const std::vector<detail::FormatArg>& args);

 private:
  static size_t Clamp(const char16_t* text, int length);

  template <typename T>
  static detail::FormatArg ToArg(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char16_t>) {
      return std::u16string_view(v);
    } else if constexpr (std::is_array_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
      return std::string_view(v);
    } else if constexpr (std::is_same_v<D, CDuiString>) {
      return std::u16string_view(v.str());
    } else if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
      return std::u16string_view(v);
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
      return std::u16string_view(v ? v : u"");
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
      return std::string_view(v);
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
      return std::string_view(v ? v : "");
    } else if constexpr (std::is_same_v<D, char16_t>) {
      return static_cast<long long>(v);
    } else if constexpr (std::is_floating_point_v<D>) {
      return static_cast<double>(v);
    } else if constexpr (std::is_enum_v<D>) {
      return static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
      return static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<D>) {
      return static_cast<unsigned long long>(v);
    } else if constexpr (std::is_pointer_v<D>) {
      return static_cast<const void*>(v);
    } else {
      static_assert(sizeof(T) == 0, "CDuiString::Format: unsupported argument type");
    }
  }

  std::u16string s_;
};

}  // namespace zorv
