/*
 * Turns macro actions into display rows and back, checks whether a macro fits the device, and
 * pairs presses with releases. FormatActionRow picks the text by action code, and SetActionFromRow
 * parses x and y back out of that text when the action is a move. The fit checks measure a
 * remapped copy, so the caller's macro keeps its editor codes. PairedAction and UnpairedActions
 * both rest on PressOrRelease, which decides what takes part in pairing. Nothing here keeps state
 * between calls.
 */
#include "macro/MacroRecords.h"
#include "macro/MacroPairs.h"

#include <algorithm>
#include <cstdio>

#include "device/MacroBytes.h"
#include "keys/KeyNames.h"
#include "keys/ScanCodes.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

std::string Format2(const char* format, unsigned a, unsigned b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string MoveText(uint8_t state, MacroValue v) {
  switch (state) {
    case macro_state::kMoveLeftUp:
      return Format2("[←]:%u,[↑]:%u", v.x, v.y);
    case macro_state::kMoveLeftDown:
      return Format2("[←]:%u,[↓]:%u", v.x, v.y);
    case macro_state::kMoveRightUp:
      return Format2("[→]:%u,[↑]:%u", v.x, v.y);
    case macro_state::kMoveRightDown:
      return Format2("[→]:%u,[↓]:%u", v.x, v.y);
    default:
      return "[X]:error,[Y]:error";
  }
}

// The levels are not evenly spaced and some share a text: 7 and 8 both read 1600. Level 4 and
// every level not listed, such as 0 or 16, read 800.
std::string DpiLevelText(unsigned level) {
  switch (level) {
    case 1:
      return "[DPI]:200 ";
    case 2:
      return "[DPI]:400 ";
    case 3:
      return "[DPI]:600 ";
    case 5:
      return "[DPI]:1000 ";
    case 6:
      return "[DPI]:1200 ";
    case 7:
    case 8:
      return "[DPI]:1600 ";
    case 9:
    case 10:
      return "[DPI]:2000 ";
    case 11:
    case 12:
      return "[DPI]:2400 ";
    case 13:
      return "[DPI]:3200 ";
    case 14:
      return "[DPI]:4000 ";
    case 15:
      return "[DPI]:4800 ";
    default:
      return "[DPI]:800 ";
  }
}

std::string DpiText(uint8_t state, MacroValue v) {
  if (state == macro_state::kDpiSet) return DpiLevelText(v.x);
  if (state == macro_state::kDpiRestore) return "[DPI]:Restore";
  return "[DPI]:Error";
}

std::string LedText(uint8_t state, MacroValue v) {
  char text[32];
  switch (state) {
    case 13:
      std::snprintf(text, sizeof text, "LED  %u ", static_cast<unsigned>(v.x));
      return text;
    case 14:
    case 15:
      std::snprintf(text, sizeof text, "LED  %u", static_cast<unsigned>(v.x));
      return text;
    default:
      return "[LED0/1/2]:error";
  }
}

// The cast keeps the low 16 bits, so 65537 becomes 1.
uint16_t LeadingNumber(std::u16string_view text) { return static_cast<uint16_t>(TextToInt(text)); }

}  // namespace

MacroActions RemapMacroCodes(MacroActions actions) {
  // num is clamped only for this loop, which must not run past the arrays. The returned copy keeps
  // num as given, so the measuring that follows still sees a count above the limit.
  const int count = actions.num < kMaxMacroActions ? actions.num : kMaxMacroActions;
  for (int i = 0; i < count; ++i) {
    uint8_t& code = actions.macVal[i];
    switch (code) {
      case macro_code::kLeftButton:
        code = 0xE8;
        break;
      case macro_code::kMiddleButton:
        code = 0xEA;
        break;
      case macro_code::kRightButton:
        code = 0xE9;
        break;
      case macro_code::kButton4:
        code = 0xEB;
        break;
      case macro_code::kButton5:
        code = 0xEC;
        break;
      case macro_code::kMove:
        code = 0xFE;
        break;
      case macro_code::kDpi:
        code = 0xFD;
        break;
      default:
        break;
    }
  }
  return actions;
}

// An encoding error is reported ahead of the budget. The budget itself still fits: a size of 500
// gives Fits and 501 gives OverBudget.
MacroDeviceCheck CheckMacroForDevice(const MacroActions& actions) {
  const MacroBytesSize size = MeasureMacroBytes(RemapMacroCodes(actions));
  switch (size.error) {
    case MacroBytesError::TooManyActions:
      return MacroDeviceCheck::TooManyActions;
    case MacroBytesError::MoveOutOfRange:
      return MacroDeviceCheck::MoveOutOfRange;
    default:
      break;
  }
  return size.size > kMacroByteBudget ? MacroDeviceCheck::OverBudget : MacroDeviceCheck::Fits;
}

// Compares with the device's own limit rather than the editor's budget, so a macro that
// MacroExceedsDevice turns down as over budget can still be taken here.
bool DeviceTakesMacro(const MacroActions& actions) {
  const MacroBytesSize size = MeasureMacroBytes(RemapMacroCodes(actions));
  return size.error == MacroBytesError::None && size.size <= kMacroBytesLimit;
}

bool MacroExceedsDevice(const MacroActions& actions) {
  return CheckMacroForDevice(actions) != MacroDeviceCheck::Fits;
}

// The pointer leads into the group's own vector, so it holds only until MacroInfo changes or the
// group goes away.
const MacroEntry* FirstMacroExceedingDevice(const MacroGroup& group) {
  const auto it = std::find_if(group.MacroInfo.begin(), group.MacroInfo.end(),
                               [](const MacroEntry& macro) { return MacroExceedsDevice(macro.macData); });
  return it != group.MacroInfo.end() ? &*it : nullptr;
}

MacroActionRow FormatActionRow(const MacroActions& actions, int i) {
  MacroActionRow row;
  // An index outside the arrays gives a row of defaults. num is not consulted, so a slot past the
  // last action is formatted as well.
  if (i < 0 || i >= kMaxMacroActions) return row;
  const uint8_t code = actions.macVal[i];
  const uint8_t state = actions.macSta[i];
  row.code = code;
  row.status = state;
  row.delay = static_cast<int>(actions.macDly[i]);
  switch (code) {
    case macro_code::kPause:
      row.text = "[Delay]";
      break;
    case macro_code::kMove:
      row.text = MoveText(state, actions.extVal[i]);
      break;
    case macro_code::kDpi:
      row.text = DpiText(state, actions.extVal[i]);
      break;
    case macro_code::kLed:
      row.text = LedText(state, actions.extVal[i]);
      break;
    default:
      row.text = ScanToKeyName(UsageToScan(code));  // in the current keyboard layout
      break;
  }
  return row;
}

bool PressOrRelease(const MacroActions& a, int i) {
  const uint8_t code = a.macVal[i];
  const uint8_t state = a.macSta[i];
  // A media action is not excluded here: it pairs like a key when its state is 1 or 2.
  const bool paired = code != macro_code::kPause && code != macro_code::kMove && code != macro_code::kWheel &&
                      code != macro_code::kDpi && code != macro_code::kLed;
  return paired && (state == macro_state::kPressed || state == macro_state::kReleased);
}

// Returns the index of the matching press or release, or -1 when there is none or the action does
// not pair. For press, press, release, release of one key at 0 to 3, action 0 passes the inner
// pair at 1 and 2 and gets 3.
int PairedAction(const MacroActions& actions, int i) {
  const int count = std::min<int>(actions.num, kMaxMacroActions);
  if (i < 0 || i >= count || !PressOrRelease(actions, i)) return -1;
  const uint8_t code = actions.macVal[i];
  const bool press = actions.macSta[i] == macro_state::kPressed;
  // Presses and releases of the code nest: count the ones opened in between.
  int open = 0;
  // A press searches forward for its release, a release backward for its press.
  for (int j = press ? i + 1 : i - 1; j >= 0 && j < count; j += press ? 1 : -1) {
    if (actions.macVal[j] != code || !PressOrRelease(actions, j)) continue;
    const bool same = (actions.macSta[j] == macro_state::kPressed) == press;
    if (same) {
      ++open;
    } else if (open == 0) {
      return j;
    } else {
      --open;
    }
  }
  return -1;
}

// Both halves count when they stand in the wrong order: a release at 0 followed by a press of the
// same key at 1 gives 2.
int UnpairedActions(const MacroActions& actions) {
  const int count = std::min<int>(actions.num, kMaxMacroActions);
  int unpaired = 0;
  for (int i = 0; i < count; ++i) {
    if (PressOrRelease(actions, i) && PairedAction(actions, i) < 0) ++unpaired;
  }
  return unpaired;
}

void SetActionFromRow(MacroActions& actions, int i, const MacroActionRow& row) {
  if (i < 0 || i >= kMaxMacroActions) return;
  actions.macVal[i] = static_cast<uint8_t>(row.code);
  actions.macSta[i] = static_cast<uint8_t>(row.status);
  actions.macDly[i] = static_cast<uint32_t>(row.delay);
  // For other codes extVal keeps what it held, so a caller filling a reused slot has to clear it
  // first, as InsertAction does.
  if (static_cast<uint8_t>(row.code) != macro_code::kMove) return;
  // "[←]:12,[↓]:5": x from position 4 up to the first comma, y from 5 past the comma.
  const std::u16string text = Utf8ToUtf16(row.text);
  const size_t comma = text.find(u',');
  const std::u16string_view view(text);
  // Without a comma x runs to the end of the text and y is empty. In the sample above the comma is
  // at 6, so x is the two units from 4 and y starts at 11.
  const size_t xEnd = comma == view.npos ? view.size() : comma;
  const std::u16string_view x = xEnd > 4 ? view.substr(4, xEnd - 4) : std::u16string_view();
  const std::u16string_view y =
      comma != view.npos && comma + 5 < view.size() ? view.substr(comma + 5) : std::u16string_view();
  actions.extVal[i].x = LeadingNumber(x);
  actions.extVal[i].y = LeadingNumber(y);
}

}  // namespace zorv
