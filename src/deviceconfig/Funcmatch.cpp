#include "deviceconfig/Funcmatch.h"

#include "keys/KeyCodes.h"

namespace zorv {
namespace {

constexpr KeyAction kNone{0, 0, 0, 0};

KeyAction Consumer(int usage) {
  return {0x04, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>((usage >> 8) & 0xFF), 0};
}

// The program's own functions with an action of their own (consumer usages and the locks are
// computed).
struct OwnFunctionRow {
  int code;
  KeyAction action;
};
constexpr OwnFunctionRow kOwnFunctions[] = {
    {300, {0x03, 0x01, 0, 0}},     // system power
    {301, {0x03, 0x02, 0, 0}},     // sleep
    {302, {0x03, 0x04, 0, 0}},     // wake
    {303, {0x04, 0xE2, 0, 0}},     // consumer usage 0xE2
    {304, {0x05, 0x01, 0, 0}},     // wheel up
    {305, {0x05, 0x81, 0, 0}},     // wheel down
    {306, {0x07, 0x01, 0, 0}},     // lighting: step the mode
    {307, {0x07, 0x02, 0, 0}},     //           step the speed
    {308, {0x07, 0x03, 0, 0}},     //           step the brightness
    {309, {0x07, 0x04, 0, 0}},     //           on and off
    {310, {0x09, 0x01, 0, 0}},     // profile: next
    {311, {0x09, 0x02, 0, 0}},     //          previous
    {312, {0x09, 0x03, 0, 0}},     //          loop
    {313, {0x09, 0x04, 0x00, 0}},  // profile 1
    {314, {0x09, 0x04, 0x01, 0}},  // profile 2
    {317, {0x04, 0x6F, 0, 0}},     // consumer usage 0x6F
    {318, {0x04, 0x70, 0, 0}},     // consumer usage 0x70
    {319, {0x07, 0x03, 0x01, 0}},  // brightness up
    {320, {0x07, 0x03, 0x02, 0}},  // brightness down
    {321, {0x07, 0x02, 0x01, 0}},  // speed up
    {322, {0x07, 0x02, 0x02, 0}},  // speed down
    {323, {0x0B, 0x01, 0, 0}},     // horizontal wheel left
    {324, {0x0B, 0x81, 0, 0}},     // horizontal wheel right
    {325, {0x07, 0x06, 0x00, 0}},  // lighting colour: step
    {326, {0x07, 0x06, 0x01, 0}},  //                  next
    {327, {0x07, 0x06, 0x02, 0}},  //                  previous
    {328, {0x07, 0x06, 0x03, 0}},  //                  select
    {489, {0x0E, 0x01, 0, 0}},     // operating-system mode: Windows
    {490, {0x0E, 0x02, 0, 0}},     //                        Mac
    {491, {0x0E, 0x03, 0, 0}},     //                        toggle
};

// Consumer usages named by their own number above 255.
constexpr int kWideConsumerUsages[] = {387, 394, 402, 404, 545, 547, 548, 549, 550, 551, 554};

KeyAction OwnFunction(int code) {
  for (const OwnFunctionRow& row : kOwnFunctions) {
    if (row.code == code) return row.action;
  }
  for (const int usage : kWideConsumerUsages) {
    if (usage == code) return Consumer(code);
  }
  if (code >= 480 && code <= 488) {
    // Locks: a = 1 Windows key, 2 Alt+F4, 3 all keys; b = 1 unlock, 2 lock, 3 toggle.
    const int n = code - 480;
    return {0x0D, static_cast<uint8_t>(1 + n / 3), static_cast<uint8_t>(1 + n % 3), 0};
  }
  return kNone;
}

}  // namespace

int PresetMacroIndex(int code) {
  constexpr int kBuiltIn[][2] = {{603, 0}, {604, 1}, {605, 3}, {606, 4}, {623, 5}, {608, 6}, {609, 7}};
  for (const auto& [builtIn, index] : kBuiltIn) {
    if (builtIn == code) return index;
  }
  return -1;
}

KeyAction FuncmatchAction(int code, uint16_t blockKeyIndex) {
  if (code == kKeyCodeNoFunction) return kNone;
  if (code == 181 || code == 182 || code == 183 || code == 205 || code == 233 || code == 234) {
    return Consumer(code);
  }
  if (code == kKeyCodeFn) return {0x0C, 0x01, 0, 0};
  if (code < kKeyCodeNoFunction) return {0x02, static_cast<uint8_t>(code & 0xFF), 0, 0};
  if (PresetMacroIndex(code) >= 0) return {0x0A, 0x00, static_cast<uint8_t>(blockKeyIndex & 0xFF), 0};
  return OwnFunction(code);  // none for 700 and above
}

KeyAction MacroKeyAction(uint8_t rptType, int memId) {
  const uint8_t loop = rptType <= 1 ? rptType : 2;
  return {0x0A, loop, static_cast<uint8_t>(memId & 0xFF), 0};
}

}  // namespace zorv
