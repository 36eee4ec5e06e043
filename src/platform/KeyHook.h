#pragma once

// The program's key hook: while one is installed, every key press and release that reaches
// the program goes to the hook and to nothing else, so no control, shortcut or focus change
// acts on a key (the macro recorder and the key capture of the action editor use it).
//
// Hooks stack: the one installed last gets the events; removing it gives them back to the
// one before. Without a hook, keys reach the controls as usual.
//
// Install and remove hooks on the UI thread; the sink is called there, once per event. A
// sink may remove its own hook (or any other) while it runs.
//
// InstallKeyHook is implemented in zorv_platform_qt (an application-wide Qt event filter,
// in place only while a hook is installed).

#include <cstdint>
#include <functional>
#include <memory>

namespace zorv {

// The key messages a hook reports: a press or a release, as a "system" key (Alt held
// without Control, the Alt key itself, or F10) or not.
namespace key_message {
inline constexpr int kKeyDown = 0x100;
inline constexpr int kKeyUp = 0x101;
inline constexpr int kSysKeyDown = 0x104;
inline constexpr int kSysKeyUp = 0x105;

inline constexpr bool IsPress(int message) { return message == kKeyDown || message == kSysKeyDown; }
inline constexpr bool IsRelease(int message) { return message == kKeyUp || message == kSysKeyUp; }
}  // namespace key_message

struct HookKeyEvent {
  int message = 0;              // key_message::k...
  uint32_t nativeScanCode = 0;  // the window system's key number: an X keycode (evdev code + 8)
  bool operator==(const HookKeyEvent&) const = default;
};

using HookKeySink = std::function<void(const HookKeyEvent&)>;

// An installed hook; destroying it removes the hook.
class KeyHook {
 public:
  virtual ~KeyHook() = default;
  // Hands the sink a release for every key it got the press of and no release yet, so that
  // no key stays held for whoever listens. The program's windows losing the keyboard focus
  // does the same on its own (the releases then never reach the program).
  virtual void ReleaseHeldKeys() = 0;
};

// Installs a hook that hands every key event to sink. Auto-repeated presses are reported
// like other presses; the releases that some window systems put between them are not.
// With `grabKeyboard`, the keyboard is grabbed from the window that has the focus while the
// hook is installed, so that the desktop's own shortcuts (Super, Alt+Tab, Print, media keys)
// reach the sink as well; a window system that allows no grab (Wayland) keeps them.
// Nothing when the program has no Qt application object (nothing then reaches the sink).
std::unique_ptr<KeyHook> InstallKeyHook(HookKeySink sink, bool grabKeyboard = false);

}  // namespace zorv
