// The keyboard layout on xkbcommon: the X server's live keymap through xkbcommon-x11, or a
// keymap that xkbcommon compiles from rule names.

#include <xcb/xcb.h>
// xcb's XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "platform/KeyboardLayout.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// The character that stands for a dead key: its spacing form, as the layouts of the
// desktop show it on the key cap. Dead keys without a spacing form give none.
char32_t DeadKeySpacingCharacter(xkb_keysym_t sym) {
  // Zero means that there is no spacing form; CharacterOf then treats the keysym like any other.
  switch (sym) {
    case XKB_KEY_dead_grave:
      return U'`';
    case XKB_KEY_dead_acute:
      return U'\u00B4';
    case XKB_KEY_dead_circumflex:
      return U'^';
    case XKB_KEY_dead_tilde:
      return U'~';
    case XKB_KEY_dead_macron:
      return U'\u00AF';
    case XKB_KEY_dead_breve:
      return U'\u02D8';
    case XKB_KEY_dead_abovedot:
      return U'\u02D9';
    case XKB_KEY_dead_diaeresis:
      return U'\u00A8';
    case XKB_KEY_dead_abovering:
      return U'\u02DA';
    case XKB_KEY_dead_doubleacute:
      return U'\u02DD';
    case XKB_KEY_dead_caron:
      return U'\u02C7';
    case XKB_KEY_dead_cedilla:
      return U'\u00B8';
    case XKB_KEY_dead_ogonek:
      return U'\u02DB';
    case XKB_KEY_dead_iota:
      return U'\u037A';
    case XKB_KEY_dead_voiced_sound:
      return U'\u309B';
    case XKB_KEY_dead_semivoiced_sound:
      return U'\u309C';
    case XKB_KEY_dead_abovecomma:
      return U'\u1FBF';
    case XKB_KEY_dead_abovereversedcomma:
      return U'\u1FFE';
    default:
      return 0;
  }
}

// Builds one or two UTF-16 units and leaves the encoding to Utf16ToUtf8. U+1D11E leaves 0xD11E
// after the subtraction and becomes D834 DD1E.
std::string CodePointText(char32_t cp) {
  std::u16string units;
  if (cp < 0x10000) {
    units += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    units += static_cast<char16_t>(0xD800 + (cp >> 10));
    units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return Utf16ToUtf8(units);
}

// xkbcommon's own messages (missing keymap files and the like) go to the program's log.
void LogXkbMessage(xkb_context*, xkb_log_level level, const char* format, va_list args) {
  char line[512];
  // A longer message is cut to 511 characters and the closing zero.
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = std::string("Keyboard layout: ") + line;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // In xkbcommon a smaller level is a graver one, so critical messages pass this test too.
  if (level <= XKB_LOG_LEVEL_ERROR) {
    LogWarning(text);
  } else {
    LogDebug(text);
  }
}

// The caller owns the reference returned, or gets null. The log function is set before a keymap is
// compiled, so that compile errors reach LogXkbMessage.
xkb_context* NewContext() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context) xkb_context_set_log_fn(context, LogXkbMessage);
  return context;
}

// One keymap and the layout group to read it by, both fixed at construction. It keeps no
// connection to the X server, so a later change of layout shows only in a newly opened object.
// Copying is off because the destructor gives back the references, which must happen once.
class XkbKeyboardLayout final : public KeyboardLayout {
 public:
  // Takes over one reference of each.
  XkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap, xkb_layout_index_t layout)
      : context_(context), keymap_(keymap), layout_(layout) {}
  ~XkbKeyboardLayout() override {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
  }
  XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
  XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

  KeyCharacter CharacterOf(int evdevCode) const override {
    // Keycodes the keymap does not know have no layouts; this only keeps the sum in range.
    if (evdevCode <= 0 || evdevCode > 0xFFFF) return {};
    // Keymaps use X keycodes, which lie 8 above the kernel's evdev codes: evdev 16, the Q key, is
    // looked up as 24.
    const xkb_keycode_t key = static_cast<xkb_keycode_t>(evdevCode) + 8;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, key);
    // This also keeps the modulo below from dividing by zero.
    if (layouts == 0) return {};
    // A group beyond the key's own groups wraps around, as xkb does by default.
    const xkb_layout_index_t layout = layout_ % layouts;
    // The lookup points syms into memory of the keymap, so nothing is freed here. A level with no
    // keysym, or with more than one, gives no character.
    const xkb_keysym_t* syms = nullptr;
    // Level 0 is the level of a key with no modifier and no lock key.
    if (xkb_keymap_key_get_syms_by_level(keymap_, key, layout, 0, &syms) != 1) return {};
    if (const char32_t spacing = DeadKeySpacingCharacter(syms[0])) return {CodePointText(spacing), true};
    // Keys such as Shift or the arrows have no character and convert to 0.
    const char32_t cp = xkb_keysym_to_utf32(syms[0]);
    if (cp == 0 || !IsPrintableKeyCharacter(cp)) return {};
    return {CodePointText(cp), false};
  }

 private:
  xkb_context* context_;
  xkb_keymap* keymap_;
  xkb_layout_index_t layout_;
};

// Null `names` leaves every choice to xkbcommon. On success the new object takes over context and
// keymap; if compiling fails, the context is released here. Layout 0 is the first one that the
// names list.
std::unique_ptr<KeyboardLayout> OpenFromNames(const xkb_rule_names* names) {
  xkb_context* context = NewContext();
  if (!context) return nullptr;
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    xkb_context_unref(context);
    return nullptr;
  }
  return std::make_unique<XkbKeyboardLayout>(context, keymap, 0);
}

}  // namespace

std::unique_ptr<KeyboardLayout> OpenX11KeyboardLayout(const char* display) {
  // With a null `display` xcb uses the DISPLAY variable. A failed connect still yields an object,
  // in an error state, which is why the error is checked separately and the object is disconnected
  // all the same.
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  if (!connection) return nullptr;
  std::unique_ptr<KeyboardLayout> result;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  if (!xcb_connection_has_error(connection) &&
      xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    // The id is -1 when the core keyboard cannot be found; the context then stays null and the
    // steps that need it are skipped.
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    context = device == -1 ? nullptr : NewContext();
    if (context)
      keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) {
      // The group that is active now; the modifiers of the moment play no part.
      xkb_layout_index_t layout = 0;
      // When no state can be read, the keymap is still used, with its first group.
      if (xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, device)) {
        // The effective group combines the held, latched and locked group changes.
        layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
      }
      result = std::make_unique<XkbKeyboardLayout>(context, keymap, layout);
      // The new object owns both references now. Clearing the pointers keeps the clean-up below
      // from releasing them a second time; after a failure it releases whatever had been made by
      // then.
      context = nullptr;
      keymap = nullptr;
    }
  }
  if (keymap) xkb_keymap_unref(keymap);
  if (context) xkb_context_unref(context);
  xcb_disconnect(connection);
  return result;
}

namespace {

// Holds an X connection of its own and reports changes that can put a keymap read by
// OpenX11KeyboardLayout out of date. Descriptor can be polled for input, after which TakeChanges
// reads what came in. The connection closes with the object, so the descriptor must not be used
// after that.
class XcbLayoutEvents final : public X11LayoutEvents {
 public:
  XcbLayoutEvents(xcb_connection_t* connection, uint8_t firstEvent)
      : connection_(connection), firstEvent_(firstEvent) {}
  ~XcbLayoutEvents() override { xcb_disconnect(connection_); }
  XcbLayoutEvents(const XcbLayoutEvents&) = delete;
  XcbLayoutEvents& operator=(const XcbLayoutEvents&) = delete;

  int Descriptor() const override { return xcb_get_file_descriptor(connection_); }

  bool TakeChanges() override {
    bool changed = false;
    // Empties the whole queue: xcb may read several events from the socket at once, and the
    // descriptor does not become readable again for those already fetched. Several changes come
    // out as a single true.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      // The top bit marks an event sent by another client and is masked off. All XKB events share
      // this one code, which the server assigns.
      if ((event->response_type & 0x7F) == firstEvent_) {
        // Every XKB event has its kind in the second byte.
        const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
        if (kind == XCB_XKB_STATE_NOTIFY) {
          const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
          // Only a change of group counts here, not one of modifiers. The leading `changed` keeps
          // what an earlier event has found.
          changed = changed || (state->changed & XCB_XKB_STATE_PART_GROUP_STATE) != 0;
        } else if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
          changed = true;
        }
      }
      // xcb hands over each event in malloc'd memory, so those of no interest are freed as well.
      std::free(event);
    }
    return changed;
  }

 private:
  xcb_connection_t* connection_;
  uint8_t firstEvent_;
};

}  // namespace

std::unique_ptr<X11LayoutEvents> OpenX11LayoutEvents(const char* display) {
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  if (!connection) return nullptr;
  uint8_t firstEvent = 0;
  // Until XcbLayoutEvents takes over the connection at the end, each failing path has to close it.
  // The set-up also fills in firstEvent, by which TakeChanges recognises XKB events.
  if (xcb_connection_has_error(connection) ||
      !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  constexpr uint16_t kEvents =
      XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS;
  // The affect fields name the bits to set and their partners the new values; the same mask in
  // both switches exactly these on.
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
  details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
  // The map parts go as direct arguments, the other two kinds through `details`. The two zeros
  // clear nothing and select no kind as a whole, so that the details count.
  const xcb_void_cookie_t cookie = xcb_xkb_select_events_aux_checked(
      connection, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, 0, kMapParts, kMapParts, &details);
  // Waits for the server's answer, so a refused selection gives null here instead of an object
  // that would never see a change.
  if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
    std::free(error);
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<XcbLayoutEvents>(connection, firstEvent);
}

// With null names xkbcommon takes the XKB_DEFAULT_ environment variables where they are set, else
// its built-in defaults.
std::unique_ptr<KeyboardLayout> OpenDefaultKeyboardLayout() { return OpenFromNames(nullptr); }

std::unique_ptr<KeyboardLayout> OpenNamedKeyboardLayout(std::string_view layout, std::string_view variant) {
  // xkbcommon wants zero-terminated strings, which a string_view need not be. The copies must live
  // until the keymap is compiled.
  const std::string layoutText(layout);
  const std::string variantText(variant);
  // The order is rules, model, layout, variant, options; null leaves a field to xkbcommon's
  // default.
  const xkb_rule_names names = {nullptr, nullptr, layoutText.c_str(), variantText.c_str(), nullptr};
  return OpenFromNames(&names);
}

// Never returns null: when neither source gives a keymap, the result is a layout with an empty
// table.
std::unique_ptr<KeyboardLayout> OpenSystemKeyboardLayout() {
  if (auto layout = OpenX11KeyboardLayout()) {
    LogInfo("Keyboard layout: the X server's keymap");
    return layout;
  }
  if (auto layout = OpenDefaultKeyboardLayout()) {
    LogInfo("Keyboard layout: the default keymap (no X server)");
    return layout;
  }
  LogWarning("Keyboard layout: no keymap could be built; keys are named by their fixed names only");
  return std::make_unique<FixedKeyboardLayout>(std::map<int, KeyCharacter>{});
}

}  // namespace zorv
