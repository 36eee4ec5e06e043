#include "keys/ScanCodes.h"

#include <linux/input-event-codes.h>

#include <array>

namespace zorv {
namespace {

struct UsageScan {
  int usage;
  int scan;
};

// The set-1 column of the USB HID to PS/2 translation, E0 keys as 0xE0xx, with this
// program's own numbers for Print Screen, Pause, Num Lock and Right Shift and the mouse
// pseudo codes.
// clang-format off
constexpr UsageScan kUsageScan[] = {
    {0x04, 0x1E}, {0x05, 0x30}, {0x06, 0x2E}, {0x07, 0x20}, {0x08, 0x12}, {0x09, 0x21}, {0x0A, 0x22},
    {0x0B, 0x23}, {0x0C, 0x17}, {0x0D, 0x24}, {0x0E, 0x25}, {0x0F, 0x26}, {0x10, 0x32}, {0x11, 0x31},
    {0x12, 0x18}, {0x13, 0x19}, {0x14, 0x10}, {0x15, 0x13}, {0x16, 0x1F}, {0x17, 0x14}, {0x18, 0x16},
    {0x19, 0x2F}, {0x1A, 0x11}, {0x1B, 0x2D}, {0x1C, 0x15}, {0x1D, 0x2C},                // A..Z
    {0x1E, 0x02}, {0x1F, 0x03}, {0x20, 0x04}, {0x21, 0x05}, {0x22, 0x06}, {0x23, 0x07}, {0x24, 0x08},
    {0x25, 0x09}, {0x26, 0x0A}, {0x27, 0x0B},                                            // 1..0
    {0x28, 0x1C}, {0x29, 0x01}, {0x2A, 0x0E}, {0x2B, 0x0F}, {0x2C, 0x39}, {0x2D, 0x0C}, {0x2E, 0x0D},
    {0x2F, 0x1A}, {0x30, 0x1B}, {0x31, 0x2B}, {0x32, 0x2B}, {0x33, 0x27}, {0x34, 0x28}, {0x35, 0x29},
    {0x36, 0x33}, {0x37, 0x34}, {0x38, 0x35}, {0x39, 0x3A},
    {0x3A, 0x3B}, {0x3B, 0x3C}, {0x3C, 0x3D}, {0x3D, 0x3E}, {0x3E, 0x3F}, {0x3F, 0x40}, {0x40, 0x41},
    {0x41, 0x42}, {0x42, 0x43}, {0x43, 0x44}, {0x44, 0x57}, {0x45, 0x58},                // F1..F12
    {0x46, 0xE037}, {0x47, 0x46}, {0x48, 0x45}, {0x49, 0xE052}, {0x4A, 0xE047}, {0x4B, 0xE049},
    {0x4C, 0xE053}, {0x4D, 0xE04F}, {0x4E, 0xE051}, {0x4F, 0xE04D}, {0x50, 0xE04B}, {0x51, 0xE050},
    {0x52, 0xE048},
    {0x53, 0xE045}, {0x54, 0xE035}, {0x55, 0x37}, {0x56, 0x4A}, {0x57, 0x4E}, {0x58, 0xE01C},
    {0x59, 0x4F}, {0x5A, 0x50}, {0x5B, 0x51}, {0x5C, 0x4B}, {0x5D, 0x4C}, {0x5E, 0x4D}, {0x5F, 0x47},
    {0x60, 0x48}, {0x61, 0x49}, {0x62, 0x52}, {0x63, 0x53},                              // keypad
    {0x64, 0x56}, {0x65, 0xE05D}, {0x85, 0x7E}, {0x87, 0x73},
    {0xE0, 0x1D}, {0xE1, 0x2A}, {0xE2, 0x38}, {0xE3, 0xE05B}, {0xE4, 0xE01D}, {0xE5, 0xE036},
    {0xE6, 0xE038}, {0xE7, 0xE05C},                                                      // modifiers
    {0xF1, kScanLeftClick}, {0xF2, kScanMiddleClick}, {0xF3, kScanRightClick},
};

// Linux key numbers of a PC keyboard and their scan codes. Keys 1..83 keep their set-1
// make codes as numbers, except Right Shift and Num Lock. The Korean Hangul and Hanja
// keys are left out: their set-1 codes (0xF2, 0xF1) are the mouse pseudo codes here.
constexpr EvdevScanRow kEvdevScan[] = {
    {KEY_ESC, 0x01}, {KEY_1, 0x02}, {KEY_2, 0x03}, {KEY_3, 0x04}, {KEY_4, 0x05}, {KEY_5, 0x06},
    {KEY_6, 0x07}, {KEY_7, 0x08}, {KEY_8, 0x09}, {KEY_9, 0x0A}, {KEY_0, 0x0B}, {KEY_MINUS, 0x0C},
    {KEY_EQUAL, 0x0D}, {KEY_BACKSPACE, 0x0E}, {KEY_TAB, 0x0F}, {KEY_Q, 0x10}, {KEY_W, 0x11},
    {KEY_E, 0x12}, {KEY_R, 0x13}, {KEY_T, 0x14}, {KEY_Y, 0x15}, {KEY_U, 0x16}, {KEY_I, 0x17},
    {KEY_O, 0x18}, {KEY_P, 0x19}, {KEY_LEFTBRACE, 0x1A}, {KEY_RIGHTBRACE, 0x1B}, {KEY_ENTER, 0x1C},
    {KEY_LEFTCTRL, 0x1D}, {KEY_A, 0x1E}, {KEY_S, 0x1F}, {KEY_D, 0x20}, {KEY_F, 0x21}, {KEY_G, 0x22},
    {KEY_H, 0x23}, {KEY_J, 0x24}, {KEY_K, 0x25}, {KEY_L, 0x26}, {KEY_SEMICOLON, 0x27},
    {KEY_APOSTROPHE, 0x28}, {KEY_GRAVE, 0x29}, {KEY_LEFTSHIFT, 0x2A}, {KEY_BACKSLASH, 0x2B},
    {KEY_Z, 0x2C}, {KEY_X, 0x2D}, {KEY_C, 0x2E}, {KEY_V, 0x2F}, {KEY_B, 0x30}, {KEY_N, 0x31},
    {KEY_M, 0x32}, {KEY_COMMA, 0x33}, {KEY_DOT, 0x34}, {KEY_SLASH, 0x35}, {KEY_RIGHTSHIFT, 0xE036},
    {KEY_KPASTERISK, 0x37}, {KEY_LEFTALT, 0x38}, {KEY_SPACE, 0x39}, {KEY_CAPSLOCK, 0x3A},
    {KEY_F1, 0x3B}, {KEY_F2, 0x3C}, {KEY_F3, 0x3D}, {KEY_F4, 0x3E}, {KEY_F5, 0x3F}, {KEY_F6, 0x40},
    {KEY_F7, 0x41}, {KEY_F8, 0x42}, {KEY_F9, 0x43}, {KEY_F10, 0x44}, {KEY_NUMLOCK, 0xE045},
    {KEY_SCROLLLOCK, 0x46}, {KEY_KP7, 0x47}, {KEY_KP8, 0x48}, {KEY_KP9, 0x49}, {KEY_KPMINUS, 0x4A},
    {KEY_KP4, 0x4B}, {KEY_KP5, 0x4C}, {KEY_KP6, 0x4D}, {KEY_KPPLUS, 0x4E}, {KEY_KP1, 0x4F},
    {KEY_KP2, 0x50}, {KEY_KP3, 0x51}, {KEY_KP0, 0x52}, {KEY_KPDOT, 0x53}, {KEY_102ND, 0x56},
    {KEY_F11, 0x57}, {KEY_F12, 0x58}, {KEY_KPEQUAL, 0x59}, {KEY_KPJPCOMMA, 0x5C},
    {KEY_F13, 0x64}, {KEY_F14, 0x65}, {KEY_F15, 0x66}, {KEY_F16, 0x67}, {KEY_F17, 0x68},
    {KEY_F18, 0x69}, {KEY_F19, 0x6A}, {KEY_F20, 0x6B}, {KEY_F21, 0x6C}, {KEY_F22, 0x6D},
    {KEY_F23, 0x6E}, {KEY_F24, 0x76},
    {KEY_KATAKANAHIRAGANA, 0x70}, {KEY_RO, 0x73}, {KEY_HIRAGANA, 0x77}, {KEY_KATAKANA, 0x78},
    {KEY_HENKAN, 0x79}, {KEY_MUHENKAN, 0x7B}, {KEY_YEN, 0x7D}, {KEY_KPCOMMA, 0x7E},
    {KEY_PAUSE, 0x45},
    // E0 keys
    {KEY_PREVIOUSSONG, 0xE010}, {KEY_NEXTSONG, 0xE019}, {KEY_KPENTER, 0xE01C},
    {KEY_RIGHTCTRL, 0xE01D}, {KEY_MUTE, 0xE020}, {KEY_CALC, 0xE021}, {KEY_PLAYPAUSE, 0xE022},
    {KEY_STOPCD, 0xE024}, {KEY_VOLUMEDOWN, 0xE02E}, {KEY_VOLUMEUP, 0xE030}, {KEY_HOMEPAGE, 0xE032},
    {KEY_KPSLASH, 0xE035}, {KEY_SYSRQ, 0xE037}, {KEY_RIGHTALT, 0xE038}, {KEY_HOME, 0xE047},
    {KEY_UP, 0xE048}, {KEY_PAGEUP, 0xE049}, {KEY_LEFT, 0xE04B}, {KEY_RIGHT, 0xE04D},
    {KEY_END, 0xE04F}, {KEY_DOWN, 0xE050}, {KEY_PAGEDOWN, 0xE051}, {KEY_INSERT, 0xE052},
    {KEY_DELETE, 0xE053}, {KEY_LEFTMETA, 0xE05B}, {KEY_RIGHTMETA, 0xE05C}, {KEY_COMPOSE, 0xE05D},
    {KEY_POWER, 0xE05E}, {KEY_SLEEP, 0xE05F}, {KEY_WAKEUP, 0xE063}, {KEY_SEARCH, 0xE065},
    {KEY_BOOKMARKS, 0xE066}, {KEY_REFRESH, 0xE067}, {KEY_STOP, 0xE068}, {KEY_FORWARD, 0xE069},
    {KEY_BACK, 0xE06A}, {KEY_COMPUTER, 0xE06B}, {KEY_MAIL, 0xE06C}, {KEY_MEDIA, 0xE06D},
    // The same keys under the numbers that USB keyboards report for them.
    {KEY_FILE, 0xE06B}, {KEY_CONFIG, 0xE06D},
};
// clang-format on

// Scan codes index one table of 512: the plain codes 0x00..0xFF, then the E0 codes.
int ScanSlot(int scan) {
  if (scan >= 0 && scan <= 0xFF) return scan;
  if (scan >= 0xE000 && scan <= 0xE0FF) return 0x100 + (scan - 0xE000);
  return -1;
}

struct Tables {
  std::array<int, 256> usageToScan{};
  std::array<int, 512> scanToUsage{};  // -1: none
  std::array<int, KEY_MAX + 1> evdevToScan{};
  std::array<int, 512> scanToEvdev{};  // -1: none

  Tables() {
    usageToScan.fill(kNoScanCode);
    scanToUsage.fill(-1);
    scanToEvdev.fill(-1);
    for (const UsageScan& row : kUsageScan) {
      usageToScan[static_cast<size_t>(row.usage)] = row.scan;
      int& usage = scanToUsage[static_cast<size_t>(ScanSlot(row.scan))];
      if (usage < 0) usage = row.usage;  // the lower usage wins (0x31 over 0x32)
    }
    for (const EvdevScanRow& row : kEvdevScan) {
      evdevToScan[static_cast<size_t>(row.evdev)] = row.scan;
      int& evdev = scanToEvdev[static_cast<size_t>(ScanSlot(row.scan))];
      if (evdev < 0) evdev = row.evdev;  // the first row of a shared scan code wins
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

int UsageToScan(int usage) { return GetTables().usageToScan[static_cast<size_t>(usage & 0xFF)]; }

std::uint8_t ScanToUsage(int scan) {
  const int slot = ScanSlot(scan);
  const int usage = slot < 0 ? -1 : GetTables().scanToUsage[static_cast<size_t>(slot)];
  return usage < 0 ? kNoUsage : static_cast<std::uint8_t>(usage);
}

std::span<const EvdevScanRow> EvdevScanTable() { return kEvdevScan; }

int EvdevToScan(int evdev) {
  if (evdev <= 0 || evdev > KEY_MAX) return 0;
  return GetTables().evdevToScan[static_cast<size_t>(evdev)];
}

int ScanToEvdev(int scan) {
  const int slot = ScanSlot(scan);
  const int evdev = slot < 0 ? -1 : GetTables().scanToEvdev[static_cast<size_t>(slot)];
  return evdev < 0 ? 0 : evdev;
}

}  // namespace zorv
