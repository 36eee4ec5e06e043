#pragma once

// The program's own window messages between pages, pop-up windows, worker and reader
// threads, the dispatcher thread, the wireless link and the main window. Numbers are
// WM_USER + n (WM_USER = 1024); the range 2025 to 2074 is the program's own, and numbers
// in it that are not listed here are unused. Plain constants so that code below the skin
// (device, keyboard, mouse) can name them without linking the skin library.

#include <cstdint>

namespace zorv::msg {

inline constexpr uint32_t kUser = 0x0400;

inline constexpr uint32_t WM_MACSET_CLOSE = 0x7EB;  // action-edit popup applied
inline constexpr uint32_t WM_RECORD_TAB_KEY = 0x7ED;      // recording hook saw Tab
inline constexpr uint32_t WM_MACSET_CANCEL = 0x7F3;    // action-edit popup cancelled
inline constexpr uint32_t WM_CHECK_UPDATE = 0x7F5;     // settings window's update button
inline constexpr uint32_t WM_SET_LANGUAGE = 0x7F7;     // settings window: payload = language id, CDuiString
inline constexpr uint32_t WM_AUTO_HIDE = 0x7FA;        // start-up: hide after a silent start
inline constexpr uint32_t WM_MACRO_EDIT_COMMIT = 0x806;    // a bound macro changed: full keyboard apply
inline constexpr uint32_t WM_SETTING_CLOSED = 0x808;       // settings window closed
inline constexpr uint32_t WM_SHOW_MASK = 0x809;            // wParam 1 show / 0 hide the mask window
inline constexpr uint32_t WM_MSGBOX_CLOSED = 0x80A;        // connection box closed
inline constexpr uint32_t WM_SET_POWER_SAVE = 0x80C;       // settings window: power-saving choice
inline constexpr uint32_t WM_SET_SLEEP_TIME = 0x80D;       // settings window: sleep time
inline constexpr uint32_t WM_SET_LINE_RIPPLE = 0x80E;      // settings window: straight line, ripple
inline constexpr uint32_t WM_SET_LOD = 0x80F;              // settings window: lift-off distance index
inline constexpr uint32_t WM_SET_POWERDOWN_TIME = 0x812;   // settings window: power-down time
inline constexpr uint32_t WM_SET_KB_SLEEP = 0x815;         // sleep-time window: wParam minutes
inline constexpr uint32_t WM_CLOSEWND_CLOSED = 0x818;      // close prompt closed
inline constexpr uint32_t WM_SET_CLOSE_CONFIG = 0x819;     // (choice, -1) or ((WPARAM)-1, remind)
inline constexpr uint32_t WM_CLOSE_CHOSEN = 0x81A;         // close prompt: a choice was made

}  // namespace zorv::msg
