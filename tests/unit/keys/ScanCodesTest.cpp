#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <set>

#include "keys/ScanCodes.h"

namespace zorv {
namespace {

// The usage -> scan rows, in the published set-1 order with this program's own numbers
// for Print Screen (0xE037), Pause (0x45), Num Lock (0xE045) and Right Shift (0xE036).
const std::map<int, int>& ExpectedUsageScan() {
  static const std::map<int, int> rows = {
      // A..Z
      // clang-format off
      {0x04, 0x1E}, {0x05, 0x30}, {0x06, 0x2E}, {0x07, 0x20}, {0x08, 0x12}, {0x09, 0x21},
      {0x0A, 0x22}, {0x0B, 0x23}, {0x0C, 0x17}, {0x0D, 0x24}, {0x0E, 0x25}, {0x0F, 0x26},
      {0x10, 0x32}, {0x11, 0x31}, {0x12, 0x18}, {0x13, 0x19}, {0x14, 0x10}, {0x15, 0x13},
      {0x16, 0x1F}, {0x17, 0x14}, {0x18, 0x16}, {0x19, 0x2F}, {0x1A, 0x11}, {0x1B, 0x2D},
      {0x1C, 0x15}, {0x1D, 0x2C},
      // 1..0, Enter, Esc, Backspace, Tab, Space, - = [ ] \ Non-US# ; ' ` , . / Caps
      {0x1E, 0x02}, {0x1F, 0x03}, {0x20, 0x04}, {0x21, 0x05}, {0x22, 0x06}, {0x23, 0x07},
      {0x24, 0x08}, {0x25, 0x09}, {0x26, 0x0A}, {0x27, 0x0B}, {0x28, 0x1C}, {0x29, 0x01},
      {0x2A, 0x0E}, {0x2B, 0x0F}, {0x2C, 0x39}, {0x2D, 0x0C}, {0x2E, 0x0D}, {0x2F, 0x1A},
      {0x30, 0x1B}, {0x31, 0x2B}, {0x32, 0x2B}, {0x33, 0x27}, {0x34, 0x28}, {0x35, 0x29},
      {0x36, 0x33}, {0x37, 0x34}, {0x38, 0x35}, {0x39, 0x3A},
      // F1..F12
      {0x3A, 0x3B}, {0x3B, 0x3C}, {0x3C, 0x3D}, {0x3D, 0x3E}, {0x3E, 0x3F}, {0x3F, 0x40},
      {0x40, 0x41}, {0x41, 0x42}, {0x42, 0x43}, {0x43, 0x44}, {0x44, 0x57}, {0x45, 0x58},
      // Print Screen, Scroll Lock, Pause, Insert, Home, Page Up, Delete, End, Page Down, arrows
      {0x46, 0xE037}, {0x47, 0x46}, {0x48, 0x45}, {0x49, 0xE052}, {0x4A, 0xE047}, {0x4B, 0xE049},
      {0x4C, 0xE053}, {0x4D, 0xE04F}, {0x4E, 0xE051}, {0x4F, 0xE04D}, {0x50, 0xE04B},
      {0x51, 0xE050}, {0x52, 0xE048},
      // Num Lock, keypad / * - + Enter 1..9 0 .
      {0x53, 0xE045}, {0x54, 0xE035}, {0x55, 0x37}, {0x56, 0x4A}, {0x57, 0x4E}, {0x58, 0xE01C},
      {0x59, 0x4F}, {0x5A, 0x50}, {0x5B, 0x51}, {0x5C, 0x4B}, {0x5D, 0x4C}, {0x5E, 0x4D},
      {0x5F, 0x47}, {0x60, 0x48}, {0x61, 0x49}, {0x62, 0x52}, {0x63, 0x53},
      // Non-US \, Application, keypad comma, International 1
      {0x64, 0x56}, {0x65, 0xE05D}, {0x85, 0x7E}, {0x87, 0x73},
      // modifiers
      {0xE0, 0x1D}, {0xE1, 0x2A}, {0xE2, 0x38}, {0xE3, 0xE05B}, {0xE4, 0xE01D}, {0xE5, 0xE036},
      {0xE6, 0xE038}, {0xE7, 0xE05C},
      // macro action codes of the left, middle and right mouse buttons
      {0xF1, 0xF0}, {0xF2, 0xF2}, {0xF3, 0xF1},
      // clang-format on
  };
  return rows;
}

TEST(ScanCodes, UsageToScanForEveryUsage) {
  const auto& expected = ExpectedUsageScan();
  for (int usage = 0; usage <= 0xFF; ++usage) {
    const auto it = expected.find(usage);
    EXPECT_EQ(UsageToScan(usage), it == expected.end() ? kNoScanCode : it->second) << std::hex << usage;
    // Only the low byte counts.
    EXPECT_EQ(UsageToScan(usage + 0x100), UsageToScan(usage)) << std::hex << usage;
  }
  EXPECT_EQ(UsageToScan(0x104), 0x1E);
  EXPECT_EQ(UsageToScan(-1), kNoScanCode);
  EXPECT_EQ(UsageToScan(0x31), 0x2B);
  EXPECT_EQ(UsageToScan(0x32), 0x2B);
}

TEST(ScanCodes, ScanToUsageInvertsTheTable) {
  std::set<int> produced;
  for (const auto& [usage, scan] : ExpectedUsageScan()) {
    produced.insert(scan);
    if (usage != 0x32) {
      EXPECT_EQ(ScanToUsage(scan), usage) << std::hex << scan;
    }
  }
  EXPECT_EQ(produced.size(), 110u);
  const std::pair<int, int> cases[] = {
      {0x2B, 0x31},   {0x36, 0xFF}, {0xE036, 0xE5},  {0x45, 0x48},         {0xE045, 0x53},
      {0xE037, 0x46}, {0x37, 0x55}, {0xF0, 0xF1},    {0xF1, 0xF3},         {0xF2, 0xF2},
      {0x00, 0xFF},   {0x54, 0xFF}, {0x59, 0xFF},    {0xE020, 0xFF},       {0xE0FF, 0xFF},
      {0xE100, 0xFF}, {-1, 0xFF},   {0x10000, 0xFF}, {0x1E + 0x100, 0xFF},
  };
  for (const auto& [scan, usage] : cases) EXPECT_EQ(ScanToUsage(scan), usage) << std::hex << scan;
  // Every other scan code in both ranges gives no usage.
  for (int scan = 0; scan <= 0xE0FF; ++scan) {
    if (!produced.count(scan)) {
      EXPECT_EQ(ScanToUsage(scan), kNoUsage) << std::hex << scan;
    }
  }
}

// The keys of a full-size keyboard (ISO and ANSI): Linux key number, HID usage.
const std::pair<int, int> kFullSizeKeys[] = {
    // clang-format off
    {KEY_ESC, 0x29}, {KEY_F1, 0x3A}, {KEY_F2, 0x3B}, {KEY_F3, 0x3C}, {KEY_F4, 0x3D},
    {KEY_F5, 0x3E}, {KEY_F6, 0x3F}, {KEY_F7, 0x40}, {KEY_F8, 0x41}, {KEY_F9, 0x42},
    {KEY_F10, 0x43}, {KEY_F11, 0x44}, {KEY_F12, 0x45}, {KEY_SYSRQ, 0x46}, {KEY_SCROLLLOCK, 0x47},
    {KEY_PAUSE, 0x48}, {KEY_GRAVE, 0x35}, {KEY_1, 0x1E}, {KEY_2, 0x1F}, {KEY_3, 0x20},
    {KEY_4, 0x21}, {KEY_5, 0x22}, {KEY_6, 0x23}, {KEY_7, 0x24}, {KEY_8, 0x25}, {KEY_9, 0x26},
    {KEY_0, 0x27}, {KEY_MINUS, 0x2D}, {KEY_EQUAL, 0x2E}, {KEY_BACKSPACE, 0x2A}, {KEY_INSERT, 0x49},
    {KEY_HOME, 0x4A}, {KEY_PAGEUP, 0x4B}, {KEY_NUMLOCK, 0x53}, {KEY_KPSLASH, 0x54},
    {KEY_KPASTERISK, 0x55}, {KEY_KPMINUS, 0x56}, {KEY_TAB, 0x2B}, {KEY_Q, 0x14}, {KEY_W, 0x1A},
    {KEY_E, 0x08}, {KEY_R, 0x15}, {KEY_T, 0x17}, {KEY_Y, 0x1C}, {KEY_U, 0x18}, {KEY_I, 0x0C},
    {KEY_O, 0x12}, {KEY_P, 0x13}, {KEY_LEFTBRACE, 0x2F}, {KEY_RIGHTBRACE, 0x30},
    {KEY_BACKSLASH, 0x31}, {KEY_DELETE, 0x4C}, {KEY_END, 0x4D}, {KEY_PAGEDOWN, 0x4E},
    {KEY_KP7, 0x5F}, {KEY_KP8, 0x60}, {KEY_KP9, 0x61}, {KEY_KPPLUS, 0x57}, {KEY_CAPSLOCK, 0x39},
    {KEY_A, 0x04}, {KEY_S, 0x16}, {KEY_D, 0x07}, {KEY_F, 0x09}, {KEY_G, 0x0A}, {KEY_H, 0x0B},
    {KEY_J, 0x0D}, {KEY_K, 0x0E}, {KEY_L, 0x0F}, {KEY_SEMICOLON, 0x33}, {KEY_APOSTROPHE, 0x34},
    {KEY_ENTER, 0x28}, {KEY_KP4, 0x5C}, {KEY_KP5, 0x5D}, {KEY_KP6, 0x5E}, {KEY_LEFTSHIFT, 0xE1},
    {KEY_102ND, 0x64}, {KEY_Z, 0x1D}, {KEY_X, 0x1B}, {KEY_C, 0x06}, {KEY_V, 0x19}, {KEY_B, 0x05},
    {KEY_N, 0x11}, {KEY_M, 0x10}, {KEY_COMMA, 0x36}, {KEY_DOT, 0x37}, {KEY_SLASH, 0x38},
    {KEY_RIGHTSHIFT, 0xE5}, {KEY_UP, 0x52}, {KEY_KP1, 0x59}, {KEY_KP2, 0x5A}, {KEY_KP3, 0x5B},
    {KEY_KPENTER, 0x58}, {KEY_LEFTCTRL, 0xE0}, {KEY_LEFTMETA, 0xE3}, {KEY_LEFTALT, 0xE2},
    {KEY_SPACE, 0x2C}, {KEY_RIGHTALT, 0xE6}, {KEY_RIGHTMETA, 0xE7}, {KEY_COMPOSE, 0x65},
    {KEY_RIGHTCTRL, 0xE4}, {KEY_LEFT, 0x50}, {KEY_DOWN, 0x51}, {KEY_RIGHT, 0x4F}, {KEY_KP0, 0x62},
    {KEY_KPDOT, 0x63},
    // Brazilian keypad comma and the Japanese Ro key
    {KEY_KPCOMMA, 0x85}, {KEY_RO, 0x87},
    // clang-format on
};

TEST(ScanCodes, EveryKeyOfAFullSizeKeyboardReachesItsUsage) {
  ASSERT_EQ(std::size(kFullSizeKeys), 107u);  // 105 keys (ISO) and the two extras
  for (const auto& [evdev, usage] : kFullSizeKeys) {
    const int scan = EvdevToScan(evdev);
    EXPECT_EQ(scan, UsageToScan(usage)) << "key " << evdev;
    EXPECT_EQ(ScanToUsage(scan), usage) << "key " << evdev;
    EXPECT_EQ(ScanToEvdev(scan), evdev) << "key " << evdev;
    EXPECT_EQ(XKeycodeToScan(evdev + 8), scan) << "key " << evdev;
  }
  // The four keys with numbers of their own.
  EXPECT_EQ(EvdevToScan(KEY_PAUSE), 0x45);
  EXPECT_EQ(EvdevToScan(KEY_NUMLOCK), 0xE045);
  EXPECT_EQ(EvdevToScan(KEY_RIGHTSHIFT), 0xE036);
  EXPECT_EQ(EvdevToScan(KEY_SYSRQ), 0xE037);
  EXPECT_EQ(ScanToEvdev(0x36), 0);
}

TEST(ScanCodes, KeysWithoutUsageKeepTheirOwnScanCodes) {
  // Media, launch and power keys, the other Japanese keys, keypad = and F13..F24.
  const std::pair<int, int> cases[] = {
      {KEY_MUTE, 0xE020},     {KEY_VOLUMEDOWN, 0xE02E},
      {KEY_VOLUMEUP, 0xE030}, {KEY_PLAYPAUSE, 0xE022},
      {KEY_STOPCD, 0xE024},   {KEY_PREVIOUSSONG, 0xE010},
      {KEY_NEXTSONG, 0xE019}, {KEY_MEDIA, 0xE06D},
      {KEY_MAIL, 0xE06C},     {KEY_CALC, 0xE021},
      {KEY_COMPUTER, 0xE06B}, {KEY_SEARCH, 0xE065},
      {KEY_HOMEPAGE, 0xE032}, {KEY_BACK, 0xE06A},
      {KEY_FORWARD, 0xE069},  {KEY_STOP, 0xE068},
      {KEY_REFRESH, 0xE067},  {KEY_BOOKMARKS, 0xE066},
      {KEY_POWER, 0xE05E},    {KEY_SLEEP, 0xE05F},
      {KEY_WAKEUP, 0xE063},   {KEY_KATAKANAHIRAGANA, 0x70},
      {KEY_HENKAN, 0x79},     {KEY_MUHENKAN, 0x7B},
      {KEY_YEN, 0x7D},        {KEY_HIRAGANA, 0x77},
      {KEY_KATAKANA, 0x78},   {KEY_KPJPCOMMA, 0x5C},
      {KEY_KPEQUAL, 0x59},    {KEY_F13, 0x64},
      {KEY_F14, 0x65},        {KEY_F15, 0x66},
      {KEY_F16, 0x67},        {KEY_F17, 0x68},
      {KEY_F18, 0x69},        {KEY_F19, 0x6A},
      {KEY_F20, 0x6B},        {KEY_F21, 0x6C},
      {KEY_F22, 0x6D},        {KEY_F23, 0x6E},
      {KEY_F24, 0x76},
  };
  for (const auto& [evdev, scan] : cases) {
    EXPECT_EQ(EvdevToScan(evdev), scan) << "key " << evdev;
    EXPECT_EQ(ScanToEvdev(scan), evdev) << "key " << evdev;
    EXPECT_EQ(ScanToUsage(scan), kNoUsage) << "key " << evdev;
  }
  // USB keyboards report My Computer and Media Select under other numbers.
  EXPECT_EQ(EvdevToScan(KEY_FILE), 0xE06B);
  EXPECT_EQ(EvdevToScan(KEY_CONFIG), 0xE06D);
}

TEST(ScanCodes, KeysWithoutScanCode) {
  // Hangul and Hanja would take the mouse pseudo codes 0xF2 and 0xF1.
  for (int evdev : {0, -1, KEY_HANGEUL, KEY_HANJA, KEY_MACRO, KEY_MAX, KEY_MAX + 1, 100000}) {
    EXPECT_EQ(EvdevToScan(evdev), 0) << evdev;
  }
  for (int scan : {0, 0xF0, 0xF1, 0xF2, 255, 0x54, 0xE0FF, 0x10000, -1})
    EXPECT_EQ(ScanToEvdev(scan), 0) << scan;
}

TEST(ScanCodes, TableHasEachLinuxKeyOnce) {
  std::set<int> seen;
  for (const EvdevScanRow& row : EvdevScanTable()) {
    EXPECT_TRUE(seen.insert(row.evdev).second) << row.evdev;
    EXPECT_NE(row.scan, 0) << row.evdev;
  }
}

}  // namespace
}  // namespace zorv
