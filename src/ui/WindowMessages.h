#pragma once

// The program's own window messages between pages, pop-up windows, worker and reader
// threads, the dispatcher thread, the wireless link and the main window. Numbers are
// WM_USER + n (WM_USER = 1024); the range 2025 to 2074 is the program's own, and numbers
// in it that are not listed here are unused. Plain constants so that code below the skin
// (device, keyboard, mouse) can name them without linking the skin library.

#include <cstdint>

namespace zorv::msg {

inline constexpr uint32_t kUser = 0x0400;

}  // namespace zorv::msg
