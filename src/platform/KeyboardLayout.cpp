/*
 * Holds the two fixed layouts, the upper-case mapping and the shared current layout. The current
 * layout is opened on first use; replacing it fills the slot first and calls the listeners
 * afterwards, so a listener that asks for the layout no longer gets the old one. The slot and the
 * listener list have a mutex each, and neither is held while listeners run. Fixed layouts are
 * filtered when built, so their lookups need no further check.
 */
#include "platform/KeyboardLayout.h"

#include <linux/input-event-codes.h>
#include <locale.h>
#include <wctype.h>

#include <mutex>
#include <optional>
#include <utility>

#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// The one code point of a text, or nothing when the text holds none or several.
std::optional<char32_t> SingleCodePoint(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  const std::u16string units = Utf8ToUtf16(utf8);
  if (units.size() == 1) return units[0];
  if (units.size() == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
      units[1] <= 0xDFFF) {
    // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    return 0x10000 + ((char32_t{units[0]} - 0xD800) << 10) + (char32_t{units[1]} - 0xDC00);
  }
  return std::nullopt;
}

// The C library's full Unicode case tables come with its built-in UTF-8 locale; the
// program's own locale is left alone.
locale_t Utf8CaseLocale() {
  // Opened once and kept; a null result is kept too, and UpperCaseUnit then uses its own ranges.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char16_t UpperCaseUnit(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a pair: no case of its own
  if (const locale_t locale = Utf8CaseLocale()) {
    const wint_t upper = towupper_l(static_cast<wint_t>(c), locale);
    // Only one-to-one mappings within the same plane are taken.
    return upper > 0 && upper <= 0xFFFF && !(upper >= 0xD800 && upper <= 0xDFFF)
               ? static_cast<char16_t>(upper)
               : c;
  }
  // Without the locale's tables: ASCII and Latin-1.
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // U+00E9 becomes U+00C9. 0xF7 is the division sign, which the offset would turn into the
  // multiplication sign; U+00DF lies below the range and stays.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // The capital of this letter lies outside Latin-1, so the offset does not apply.
  if (c == 0xFF) return 0x178;
  return c;
}

using Keys = std::map<int, KeyCharacter>;

// The keys that give the same character in both fixed layouts.
Keys CommonKeys() {
  // A key that differs between the layouts must stay out of this table: Us() and German() add
  // theirs with insert, which keeps an entry already there.
  Keys keys = {
      {KEY_1, {"1"}},
      {KEY_2, {"2"}},
      {KEY_3, {"3"}},
      {KEY_4, {"4"}},
      {KEY_5, {"5"}},
      {KEY_6, {"6"}},
      {KEY_7, {"7"}},
      {KEY_8, {"8"}},
      {KEY_9, {"9"}},
      {KEY_0, {"0"}},
      {KEY_Q, {"q"}},
      {KEY_W, {"w"}},
      {KEY_E, {"e"}},
      {KEY_R, {"r"}},
      {KEY_T, {"t"}},
      {KEY_U, {"u"}},
      {KEY_I, {"i"}},
      {KEY_O, {"o"}},
      {KEY_P, {"p"}},
      {KEY_A, {"a"}},
      {KEY_S, {"s"}},
      {KEY_D, {"d"}},
      {KEY_F, {"f"}},
      {KEY_G, {"g"}},
      {KEY_H, {"h"}},
      {KEY_J, {"j"}},
      {KEY_K, {"k"}},
      {KEY_L, {"l"}},
      {KEY_X, {"x"}},
      {KEY_C, {"c"}},
      {KEY_V, {"v"}},
      {KEY_B, {"b"}},
      {KEY_N, {"n"}},
      {KEY_M, {"m"}},
      {KEY_COMMA, {","}},
      {KEY_DOT, {"."}},
      {KEY_SPACE, {" "}},
      {KEY_KPASTERISK, {"*"}},
      {KEY_KPMINUS, {"-"}},
      {KEY_KPPLUS, {"+"}},
      {KEY_KPSLASH, {"/"}},
      {KEY_102ND, {"<"}},
      // What a real layout gives for these keys; dropped as control characters.
      {KEY_ESC, {"\x1B"}},
      {KEY_BACKSPACE, {"\b"}},
      {KEY_TAB, {"\t"}},
      {KEY_ENTER, {"\r"}},
      {KEY_KPENTER, {"\r"}},
      {KEY_DELETE, {"\x7F"}},
  };
  return keys;
}

}  // namespace

bool IsPrintableKeyCharacter(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp <= 0x10FFFF;
}

// Works on UTF-16 units, one in and one out, so characters above U+FFFF, whose halves pass
// through, stay as they are.
std::string UpperCaseEachCharacter(std::string_view utf8) {
  std::u16string units = Utf8ToUtf16(utf8);
  for (char16_t& c : units) c = UpperCaseUnit(c);
  return Utf16ToUtf8(units);
}

FixedKeyboardLayout::FixedKeyboardLayout(std::map<int, KeyCharacter> keys) {
  for (auto& [code, character] : keys) {
    // Empty or longer texts, broken UTF-8 and control characters fail here, so the Escape and Tab
    // entries of CommonKeys are gone from the finished layout.
    const std::optional<char32_t> cp = SingleCodePoint(character.text);
    if (cp && IsPrintableKeyCharacter(*cp)) keys_.emplace(code, std::move(character));
  }
}

KeyCharacter FixedKeyboardLayout::CharacterOf(int evdevCode) const {
  const auto it = keys_.find(evdevCode);
  return it == keys_.end() ? KeyCharacter{} : it->second;
}

std::unique_ptr<KeyboardLayout> FixedKeyboardLayout::Us() {
  Keys keys = CommonKeys();
  keys.insert({
      {KEY_MINUS, {"-"}},
      {KEY_EQUAL, {"="}},
      {KEY_Y, {"y"}},
      {KEY_Z, {"z"}},
      {KEY_LEFTBRACE, {"["}},
      {KEY_RIGHTBRACE, {"]"}},
      {KEY_SEMICOLON, {";"}},
      {KEY_APOSTROPHE, {"'"}},
      {KEY_GRAVE, {"`"}},
      {KEY_BACKSLASH, {"\\"}},
      {KEY_SLASH, {"/"}},
  });
  return std::make_unique<FixedKeyboardLayout>(std::move(keys));
}

std::unique_ptr<KeyboardLayout> FixedKeyboardLayout::German() {
  Keys keys = CommonKeys();
  keys.insert({
      {KEY_MINUS, {"\u00DF"}},        // ß
      {KEY_EQUAL, {"\u00B4", true}},  // dead acute
      {KEY_GRAVE, {"^", true}},       // dead circumflex
      {KEY_Y, {"z"}},
      {KEY_Z, {"y"}},
      {KEY_LEFTBRACE, {"\u00FC"}},  // ü
      {KEY_RIGHTBRACE, {"+"}},
      {KEY_SEMICOLON, {"\u00F6"}},   // ö
      {KEY_APOSTROPHE, {"\u00E4"}},  // ä
      {KEY_BACKSLASH, {"#"}},
      {KEY_SLASH, {"-"}},
  });
  return std::make_unique<FixedKeyboardLayout>(std::move(keys));
}

namespace {
std::mutex& CurrentLayoutMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<const KeyboardLayout>& CurrentLayoutSlot() {
  static std::shared_ptr<const KeyboardLayout> layout;
  return layout;
}
}  // namespace

// Opens the layout under the lock, so that two threads asking at once share one;
// OpenSystemKeyboardLayout must therefore not ask for the current layout itself. The returned
// pointer keeps its layout alive after a replacement.
std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout() {
  std::lock_guard lock(CurrentLayoutMutex());
  auto& slot = CurrentLayoutSlot();
  if (!slot) slot = OpenSystemKeyboardLayout();
  return slot;
}

namespace {
struct LayoutListeners {
  std::mutex mutex;
  int nextId = 1;
  std::map<int, std::function<void()>> listeners;
};
LayoutListeners& Listeners() {
  static LayoutListeners listeners;
  return listeners;
}
}  // namespace

void SetCurrentKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout) {
  {
    std::lock_guard lock(CurrentLayoutMutex());
    CurrentLayoutSlot() = std::move(layout);
  }
  // Called without the lock: a listener names keys in the new layout.
  std::vector<std::function<void()>> calls;
  {
    // Working on copies lets a listener add or remove listeners; one removed after this point is
    // still called in this round.
    std::lock_guard lock(Listeners().mutex);
    for (const auto& [id, listener] : Listeners().listeners) calls.push_back(listener);
  }
  for (const auto& call : calls) call();
}

// The system's layout is opened before the lock is taken, and the listeners are called even when
// it equals the old one.
void ReloadKeyboardLayout() { SetCurrentKeyboardLayout(OpenSystemKeyboardLayout()); }

int AddKeyboardLayoutListener(std::function<void()> changed) {
  std::lock_guard lock(Listeners().mutex);
  const int id = Listeners().nextId++;
  Listeners().listeners.emplace(id, std::move(changed));
  return id;
}

void RemoveKeyboardLayoutListener(int id) {
  std::lock_guard lock(Listeners().mutex);
  Listeners().listeners.erase(id);
}

}  // namespace zorv
