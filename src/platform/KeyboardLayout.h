#pragma once

// The keyboard layout as key naming needs it: the character that a key gives when no
// modifier and no lock key is down. Keys are named by their Linux key number (the evdev
// code; an X keycode is that number + 8).
//
// The layout of the running desktop comes from xkbcommon: the live keymap of the X server
// when one is reachable, otherwise the default keymap that xkbcommon builds from its
// configuration (XKB_DEFAULT_* environment values, else its built-in defaults). Tests use
// the fixed layouts, which do not depend on the machine's settings.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zorv {

struct KeyCharacter {
  // One printable character in UTF-8; empty when the key gives none. Control characters
  // (C0, DEL, C1) are never given: such keys count as giving no character.
  std::string text;
  // The key is a dead key; `text` is then its spacing form ("^" for a dead circumflex).
  bool dead = false;

  bool empty() const { return text.empty(); }
  bool operator==(const KeyCharacter&) const = default;
};

class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // The character of the key with no modifier and no lock key; empty for an unknown key.
  virtual KeyCharacter CharacterOf(int evdevCode) const = 0;
};

// A layout given as a table (evdev code -> character). Entries whose character is not
// exactly one printable character are dropped, as a real layout's control characters are.
class FixedKeyboardLayout final : public KeyboardLayout {
 public:
  explicit FixedKeyboardLayout(std::map<int, KeyCharacter> keys);
  KeyCharacter CharacterOf(int evdevCode) const override;

  // A US layout and a German layout (with its two dead keys), as the common desktop
  // keymaps give them at the lowest level.
  static std::unique_ptr<KeyboardLayout> Us();
  static std::unique_ptr<KeyboardLayout> German();

 private:
  std::map<int, KeyCharacter> keys_;
};

// The live layout of an X server: its core keyboard's keymap and the group active when
// it was read. `display` is an X display name; null means $DISPLAY. Null when no X
// server is reachable or it has no keyboard extension.
std::unique_ptr<KeyboardLayout> OpenX11KeyboardLayout(const char* display = nullptr);

// xkbcommon's default keymap (rules, model, layout and variant left empty). Null only
// when xkbcommon cannot build a keymap (for instance without its keymap data).
std::unique_ptr<KeyboardLayout> OpenDefaultKeyboardLayout();

// An xkbcommon keymap for a named layout ("us", "de", "fr") and variant, with the default
// rules and model. Null when xkbcommon does not know the layout.
std::unique_ptr<KeyboardLayout> OpenNamedKeyboardLayout(std::string_view layout,
                                                        std::string_view variant = {});

// The X server's layout when one is reachable, else the default keymap, else a layout in
// which no key gives a character (never null).
std::unique_ptr<KeyboardLayout> OpenSystemKeyboardLayout();

// The layout that key naming uses when it is given none: opened with
// OpenSystemKeyboardLayout on first use and kept for the rest of the run. Setting one
// replaces it (tests set a fixed layout); setting null makes the next use open the
// system's layout again. Thread-safe.
std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout();
void SetCurrentKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout);

// Replaces the current layout with the system's layout as it is now (the X server's active
// group and keymap), as SetCurrentKeyboardLayout does.
void ReloadKeyboardLayout();

// Called whenever the current layout is replaced (on the thread that replaced it), so that
// every place showing key names can name them again. Returns an id for the removal.
int AddKeyboardLayoutListener(std::function<void()> changed);
void RemoveKeyboardLayoutListener(int id);

// The X server's notices of a layout change: another group becomes active, or the keyboard
// gets another keymap. Watch Descriptor() and call TakeChanges() when it is readable.
class X11LayoutEvents {
 public:
  virtual ~X11LayoutEvents() = default;
  virtual int Descriptor() const = 0;
  // Reads what the server sent; true when the layout changed.
  virtual bool TakeChanges() = 0;
};
// Null when no X server is reachable or it has no keyboard extension.
std::unique_ptr<X11LayoutEvents> OpenX11LayoutEvents(const char* display = nullptr);

// Whether the code point may stand as a key's character (not a control character, not a
// surrogate, within Unicode).
bool IsPrintableKeyCharacter(char32_t cp);

// Upper-cases each character on its own, with the simple (one-to-one) Unicode mapping:
// "ä" -> "Ä", "ß" stays "ß" (never "SS"), characters without an upper-case form stay.
std::string UpperCaseEachCharacter(std::string_view utf8);

}  // namespace zorv
