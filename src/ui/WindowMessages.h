#pragma once

// The program's own window messages between pages, pop-up windows, worker and reader
// threads, the dispatcher thread, the wireless link and the main window. Numbers are
// WM_USER + n (WM_USER = 1024); the range 2025 to 2074 is the program's own, and numbers
// in it that are not listed here are unused. Plain constants so that code below the skin
// (device, keyboard, mouse) can name them without linking the skin library.

#include <cstdint>

namespace zorv::msg {

inline constexpr uint32_t kUser = 0x0400;

inline constexpr uint32_t WM_DEVICE_DPI_KEY = 0x7EF;      // dispatcher: device DPI key
inline constexpr uint32_t WM_DEVICE_PROFILE_KEY = 0x7F0;  // dispatcher: device profile key
inline constexpr uint32_t WM_DeviceConfig = 0x7F2;     // wParam 1 mouse / 2 keyboard, lParam 1 load / 2 save
inline constexpr uint32_t WM_DEVICE_FUNC_KEY = 0x7F8;  // dispatcher: device function key
inline constexpr uint32_t WM_DEVICE_RATE_KEY = 0x7F9;  // dispatcher: device report-rate key
inline constexpr uint32_t WM_MOUSE_STATUS = 0x805;     // mouse status poll
inline constexpr uint32_t WM_REFRESH_CONNECTION = 0x810;   // after the settings window closed
inline constexpr uint32_t WM_WIRELESS_EVENT = 0x811;       // wireless link: lParam event code, wParam text
inline constexpr uint32_t WM_KB_STATUS = 0x813;            // keyboard status poll

// Side arguments of the messages above.
inline constexpr uint32_t kSideMouse = 1;
inline constexpr uint32_t kSideKeyboard = 2;

}  // namespace zorv::msg
