#pragma once

// Scan codes as the macro recorder and key capture know keys: the PC set-1 make code, or
// 0xE000 plus the second byte for keys sent with the E0 prefix (Right Control 0xE01D, Up
// 0xE048). Four keys have numbers of their own: Pause is 0x45, Num Lock 0xE045, Right
// Shift 0xE036 and Print Screen 0xE037. Three pseudo codes stand for mouse buttons.
//
// Conversions to and from HID keyboard usages (the macro action codes of keys) and to and
// from Linux key numbers (evdev codes; an X keycode, Qt's native scan code on Linux, is
// the evdev code + 8).

#include <cstdint>
#include <span>

namespace zorv {

inline constexpr int kScanLeftClick = 0xF0;
inline constexpr int kScanRightClick = 0xF1;
inline constexpr int kScanMiddleClick = 0xF2;

// What UsageToScan gives for a usage without a scan code.
inline constexpr int kNoScanCode = 255;
// What ScanToUsage gives for a scan code without a usage.
inline constexpr std::uint8_t kNoUsage = 0xFF;

// HID keyboard usage -> scan code, for 0x04..0x65, 0x85, 0x87 and 0xE0..0xE7, and the
// macro action codes of the mouse buttons (0xF1 left -> 0xF0, 0xF2 middle -> 0xF2, 0xF3
// right -> 0xF1); 255 for every other usage. Only the low 8 bits of the usage count.
int UsageToScan(int usage);

// Scan code -> HID keyboard usage: the inverse of UsageToScan over the 110 scan codes it
// gives (0x2B, shared by Backslash and Non-US #, gives Backslash 0x31); 0xFF otherwise.
std::uint8_t ScanToUsage(int scan);

// One key of a PC keyboard: its Linux key number and its scan code.
struct EvdevScanRow {
  int evdev;
  int scan;
};

// Every key of a full-size PC keyboard with its Japanese, Brazilian and media keys. A
// scan code that two Linux key numbers share (the same key as the PS/2 and the USB
// drivers report it) appears once per number; its first row is the one ScanToEvdev gives.
std::span<const EvdevScanRow> EvdevScanTable();

// Linux key number -> scan code; 0 when the key has none here.
int EvdevToScan(int evdev);
// Scan code -> Linux key number; 0 when none.
int ScanToEvdev(int scan);
// An X keycode (Qt's native scan code on Linux) -> scan code; 0 when none.
inline int XKeycodeToScan(int xKeycode) { return EvdevToScan(xKeycode - 8); }

}  // namespace zorv
