/*
 * Turns what the keyboard reports into changes of the controller's model, its current lighting
 * mode and the page. A poll takes the controller's busy flag in OnStatusPoll, reads on the worker
 * and ends in TakeStatusPoll, which gives the flag back on both of its paths. Key events and slot
 * or mode reports change the model first, then refresh the page, then tell the controller so that
 * a running apply can be followed up. Wireless replies store model values at once, while work on
 * the shared request block is queued with RunWhenIdle.
 */
#include "keyboard/KeyboardDeviceEvents.h"

#include <algorithm>
#include <bitset>
#include <string>

#include "device/StatusRead.h"
#include "platform/Log.h"

namespace zorv {

namespace {

// Device key codes.
constexpr int kProfileOther = 312;
constexpr int kProfileSlot0 = 313;
constexpr int kProfileSlot1 = 314;
constexpr int kLedModeLoop = 306;
constexpr int kSpeedLoop = 307;
constexpr int kBrightnessLoop = 308;
constexpr int kLedOnOff = 309;
constexpr int kBrightnessUp = 319;
constexpr int kBrightnessDown = 320;
constexpr int kSpeedUp = 321;
constexpr int kSpeedDown = 322;
constexpr int kColourLoop = 325;

constexpr int kLastLoopMode = 8;  // the mode loop goes 0..8; any mode past it starts again at 0
// The brightness and speed keys move within 1 to these limits; the lower end is written out in
// OnDeviceFuncKey.
constexpr int kMaxBrightness = 6;
constexpr int kMaxSpeed = 7;

// "r_c" with r 0..19 and c 0..7, as the place index r * 8 + c; -1 otherwise.
int MatrixPlace(const std::string& pos) {
  const size_t bar = pos.find('_');
  // One or two characters must stand before the bar and exactly one after it, so "1_10" and "_3"
  // are refused here and the reads below stay inside the string.
  if (bar == std::string::npos || bar == 0 || bar + 1 >= pos.size() || bar > 2 || pos.size() - bar - 1 > 1) {
    return -1;
  }
  int row = 0;
  for (size_t i = 0; i < bar; ++i) {
    if (pos[i] < '0' || pos[i] > '9') return -1;
    row = row * 10 + (pos[i] - '0');
  }
  const char c = pos[bar + 1];
  if (c < '0' || c > '7' || row >= kMatrixRows) return -1;
  // "12_3" gives 12 * 8 + 3 = 99; the highest place, "19_7", gives 159.
  return row * kMatrixColumns + (c - '0');
}

}  // namespace

KeyboardDeviceEvents::KeyboardDeviceEvents(KeyboardController& controller, DeviceLink& link,
                                           DeviceLinkStates& states, KeyboardPageHooks* page,
                                           KeyboardStatusHost* host)
    : controller_(controller), link_(link), states_(states), page_(page), host_(host) {}

// Searches the lighting map backwards, from device code to page mode. If two modes share a code,
// the first in the map's order is returned.
std::optional<int> KeyboardDeviceEvents::PageModeOf(int deviceMode) const {
  for (const auto& [mode, code] : controller_.Model().ledModeMap) {
    if (code == deviceMode) return mode;
  }
  return std::nullopt;
}

// The pointer leads into the model's own array, so callers change the stored set in place. They
// must test for null, since the current slot may lie outside the lighting slots.
LedSet* KeyboardDeviceEvents::CurrentLedSet() {
  const int slot = controller_.CurrentSlot();
  if (slot < 0 || slot >= kLedSetSlots) return nullptr;
  return &controller_.Model().slotLedSets[static_cast<size_t>(slot)];
}

// ---- the status poll

void KeyboardDeviceEvents::OnStatusPoll(bool force, bool takeStatus) {
  if (!controller_.BeginStatusPoll()) {
    // A load's status read is under way on the worker: the poll follows it (the start-up's
    // first poll, which asks for the first full apply, comes right after the held read).
    if (controller_.LoadRunning())
      controller_.RunWhenIdle([this, force, takeStatus] { OnStatusPoll(force, takeStatus); });
    return;
  }
  // Read before the request goes to the worker and carried along, so the answer is handled with
  // the device slot that was current when the poll began.
  const int deviceSlot = Host().CurrentDeviceSlot();
  controller_.ReadPollStatus([this, force, takeStatus, deviceSlot](const StatusReply& reply) {
    TakeStatusPoll(reply, deviceSlot, force, takeStatus);
  });
}

// Runs when the worker's read is answered. Each way out must call EndStatusPoll, otherwise the
// busy flag stays held and queued work keeps waiting.
void KeyboardDeviceEvents::TakeStatusPoll(const StatusReply& reply, int deviceSlot, bool force, bool takeStatus) {
  const std::optional<StatusRead> status =
      ShowDeviceStatus(reply, DeviceKind::Keyboard, states_, Host(), deviceSlot, takeStatus);
  // Without a usable status the last link state stays as it was, so the next good answer is still
  // compared with the state before the gap.
  if (!status) {
    controller_.EndStatusPoll();
    return;
  }
  if (status->statusValue) controller_.SetStatusValue(static_cast<int>(*status->statusValue));
  if (states_.LastLinkState() != status->link || force || controller_.AdoptDeviceSlotPending()) {
    // A full apply asked for here waits for the poll's end, when the busy flag is let go.
    Host().RefreshConnectionUI(true);
  }
  // Stored after the comparison above, which needs the previous state; stored earlier, a changed
  // link would look unchanged and the connection display would not be refreshed.
  states_.SetLastLinkState(status->link);
  controller_.EndStatusPoll();
}

// ---- the device keys

void KeyboardDeviceEvents::OnDeviceProfileKey(const DeviceKey& key) {
  const int code = key.code;
  int slot = 0;
  if (code == kProfileSlot0) {
    slot = 0;
  } else if (code == kProfileSlot1) {
    slot = 1;
  } else if (code == kProfileOther) {
    // The other slot is 1 from slot 0, and 0 from any other value, so the result is a kept slot
    // even when the current one is not.
    slot = controller_.CurrentSlot() == 0 ? 1 : 0;
  } else {
    return;
  }
  // The key counts as a switch when its event carries an entry or the link is wireless. Otherwise
  // the model keeps its slot and an apply is started at the end instead.
  const bool switched = key.entryPresent || Wireless();
  // Changed before the page hooks are called, so a hook that asks for the current slot gets the
  // new one.
  if (switched) controller_.Model().currentSlot = slot;
  Page().ResetKeyPageView();
  Page().RefreshChangedKeyMarks();
  if (key.currentDevice) Page().SelectSlotUi(slot);
  if (switched) {
    // The keyboard is on that slot now, also when a run is writing the other one.
    controller_.DeviceSwitchedSlot(slot);
  } else {
    controller_.StartApply(true);
  }
}

void KeyboardDeviceEvents::OnDeviceFuncKey(const DeviceKey& key) {
  const int code = key.code;
  // The same test as for the profile keys, but here a key that fails it is dropped without any
  // apply.
  if (!key.entryPresent && !Wireless()) return;
  LedSet* set = CurrentLedSet();
  if (set == nullptr) return;
  KeyboardConfigModel& model = controller_.Model();
  // Element 0 of the set holds the selected mode for the whole set; the other values are kept per
  // mode, in the element with the mode's number.
  int mode = (*set)[0].curselmode;
  if (mode < 0 || mode >= kLedModes) return;
  // Bound to the mode that was current when the key was pressed. The range check above keeps this
  // index inside the set.
  LedMode& record = (*set)[static_cast<size_t>(mode)];
  switch (code) {
    case kLedModeLoop:
      mode = mode >= kLastLoopMode || mode < 0 ? 0 : mode + 1;
      (*set)[0].curselmode = mode;
      break;
    case kLedOnOff:
      if (mode == kLastLoopMode) {
        mode = 0;
        (*set)[0].curselmode = 0;
      }
      break;
    case kBrightnessLoop:
      // The loop keys wrap while the up and down keys stop at the ends: from brightness 6 the loop
      // key goes to 1 and the up key stays at 6. None of them leads to 0. The speed keys work the
      // same way with 7 as the top.
      record.brightnessvalue = record.brightnessvalue >= kMaxBrightness ? 1 : record.brightnessvalue + 1;
      break;
    case kBrightnessUp:
      record.brightnessvalue = std::min(record.brightnessvalue + 1, kMaxBrightness);
      break;
    case kBrightnessDown:
      record.brightnessvalue = std::max(record.brightnessvalue - 1, 1);
      break;
    case kSpeedLoop:
      record.frequencyvalue = record.frequencyvalue >= kMaxSpeed ? 1 : record.frequencyvalue + 1;
      break;
    case kSpeedUp:
      record.frequencyvalue = std::min(record.frequencyvalue + 1, kMaxSpeed);
      break;
    case kSpeedDown:
      record.frequencyvalue = std::max(record.frequencyvalue - 1, 1);
      break;
    case kColourLoop: {
      // Only the two single-colour modes remember a chosen place. In any other mode the pointer
      // stays null and the key changes no colour.
      int* place = mode == model.singleColourModeA   ? &model.singleColourA
                   : mode == model.singleColourModeB ? &model.singleColourB
                                                     : nullptr;
      if (place == nullptr) break;
      // The stored list may be shorter than the number of places, so it is brought to full length
      // before two of its elements are addressed.
      record.colours.resize(kLedColours);
      // The remembered place is brought into range before it is used as an index; the step after
      // it wraps from the last place to 0.
      const int from = std::clamp(*place, 0, kLedColours - 1);
      const int to = (from + 1) % kLedColours;
      record.colours[static_cast<size_t>(from)].enabled = 0;
      record.colours[static_cast<size_t>(to)].enabled = 1;
      *place = to;
      break;
    }
    // A code without a case leaves the model alone but still reaches the calls below.
    default:
      break;
  }
  controller_.SetCurrentLedMode(mode);
  Page().SelectLedModeUi(mode);
  // A run writing meanwhile sends its older lighting: the page's is sent after it.
  controller_.DeviceChangedLighting();
}

// ---- input reports

MatrixKeyCodes KeyboardDeviceEvents::MatrixKeys() {
  // Starts with empty codes, which is what a place without a key keeps, and what the whole result
  // stays when the current slot has no map.
  MatrixKeyCodes keys{};
  const KeyboardConfigModel& model = controller_.Model();
  const int slot = controller_.CurrentSlot();
  if (slot < 0 || static_cast<size_t>(slot) >= model.slotMaps.size()) return keys;
  // The first key of the map at a place counts, as a search of the map in its order finds it.
  std::bitset<kMatrixKeys> taken;
  for (const auto& [name, key] : model.slotMaps[static_cast<size_t>(slot)]) {
    const int place = MatrixPlace(key.matrixPos);
    if (place < 0 || taken[static_cast<size_t>(place)]) continue;
    taken.set(static_cast<size_t>(place));
    keys[static_cast<size_t>(place)] = {key.keyCode, key.fnCode};
  }
  return keys;
}

std::optional<KeyCodePair> KeyboardDeviceEvents::KnobKey(bool up) {
  const KeyboardConfigModel& model = controller_.Model();
  const int slot = controller_.CurrentSlot();
  if (slot < 0 || static_cast<size_t>(slot) >= model.slotMaps.size()) return std::nullopt;
  const KeyMap& map = model.slotMaps[static_cast<size_t>(slot)];
  // The knob's keys are stored under a name that ends in the slot number, so slot 1's map is
  // searched for the name ending in "1".
  const auto key = map.find(std::string(up ? kScrollUpKey : kScrollDownKey) + std::to_string(slot));
  if (key == map.end()) return std::nullopt;
  return KeyCodePair{key->second.keyCode, key->second.fnCode};
}

void KeyboardDeviceEvents::DeviceWasReset(bool wired) {
  // Over the cable the apply timer and the status timer are stopped before the factory
  // configuration is loaded; a reset reported over the wireless link leaves both as they are.
  if (wired) {
    controller_.SetTimerArmed(false);
    controller_.SetStatusTimer(false);
  }
  LogInfo("the keyboard reports that it was reset: the factory configuration is loaded");
  controller_.ResetKeyboardConfig();
}

// Returns false only when slot and mode both match what the controller already has. The slot is
// compared with the one read before SetDeviceSlot, so recording the device's slot cannot influence
// the comparison.
bool KeyboardDeviceEvents::DeviceSlotAndMode(int slot, int deviceMode) {
  // A device mode that is not in the lighting map counts as page mode 0.
  const int mode = PageModeOf(deviceMode).value_or(0);
  const int current = controller_.CurrentSlot();
  KeyboardConfigModel& model = controller_.Model();
  // Recorded before the range check further down, so the controller learns the device's slot even
  // when it is one the program does not keep.
  controller_.SetDeviceSlot(slot);
  if (slot == current) {
    if (mode == controller_.CurrentLedMode()) return false;
    if (LedSet* set = CurrentLedSet()) (*set)[0].curselmode = mode;
    controller_.SetCurrentLedMode(mode);
    Page().SelectLedModeUi(mode);
    return true;
  }
  if (slot < 0 || slot >= kUsedSlots) {
    // The program keeps slots 0 and 1 only: the page stays as it is.
    LogWarning("the keyboard reports slot " + std::to_string(slot) + ", which the program does not keep");
    return true;
  }
  // The slot and then its lighting mode are set before the page is refreshed, so the refresh shows
  // the new slot with the mode the keyboard reported.
  model.currentSlot = slot;
  controller_.ShowSlotProfileNames();
  model.slotLedSets[static_cast<size_t>(slot)][0].curselmode = mode;
  controller_.SetCurrentLedMode(mode);
  Page().RefreshLedPage();
  Page().ResetKeyPageView();
  Page().RefreshChangedKeyMarks();
  // The same switch as the slot key's: a run writing the other slot meanwhile leaves both not
  // held, and the full apply writes the slot whole when the keyboard does not hold it.
  controller_.DeviceSwitchedSlot(slot);
  return true;
}

// ---- the wireless link

void KeyboardDeviceEvents::ResyncWireless() {
  // The reset goes through the request block: not while an apply holds it.
  controller_.RunWhenIdle([this] {
    link_.KeyboardBlock().opcode = kOpWirelessReset;
    link_.DeviceWrite(DeviceKind::Keyboard);
  });
}

void KeyboardDeviceEvents::OnWirelessReply(const WirelessReply& reply) {
  KeyboardConfigModel& model = controller_.Model();
  const auto d = [&](size_t i) { return reply.Data(i); };
  switch (reply.command) {
    case kOpStatus:
      controller_.SetStatusValue(d(2));
      // The feature file is read again when no apply or load is using the model's stamps.
      controller_.RunWhenIdle([this] {
        // Tested when the queued work runs, not when the reply arrives, since the folder may have
        // changed while an apply held the flag.
        if (!controller_.DataFolder().empty())
          controller_.Model().ReadDeviceFeature(controller_.DataFolder());
      });
      break;
    case kOpSettings:
      switch (reply.subCommand) {
        case 1: {
          // Each stamp comes high byte first: 0x12 followed by 0x34 gives 0x1234. The times in the
          // other settings replies come low byte first.
          std::array<uint16_t, kKeyMapSlots> stamps{};
          for (size_t i = 0; i < stamps.size(); ++i)
            stamps[i] = static_cast<uint16_t>((d(2 * i) << 8) | d(2 * i + 1));
          controller_.SetDeviceStamps(stamps);
          break;
        }
        case 2:
          // Slot numbers 0 to 3 are taken as they come; anything higher is recorded as 0.
          controller_.SetDeviceSlot(d(0) > 3 ? 0 : d(0));
          break;
        case 3: {
          // The bytes 44 and 1 make 44 + 256 = 300 seconds, kept as 5 minutes. Values outside one
          // minute to one hour become one minute, and the division drops a part minute, so 90
          // seconds also gives 1.
          int seconds = d(0) + 256 * d(1);
          if (seconds < 60 || seconds > 3600) seconds = 60;
          model.sleepTime = seconds / 60;
          break;
        }
        case 4:
          model.powerDownTime = d(0) + 256 * d(1);
          break;
        default:
          break;
      }
      break;
    case kOpKeyAction:
    case kOpScrollKey: {
      // Copied out now because the queued work may run after this call has returned, when the
      // reply can no longer be relied on.
      const std::array<uint8_t, 4> action = {d(0), d(1), d(2), d(3)};
      controller_.RunWhenIdle([this, action] { link_.KeyboardBlock().keyAction = action; });
      break;
    }
    case kOpLighting:
      LightingReply(reply);
      break;
    case kOpValues: {
      const uint8_t sub = reply.subCommand;
      const uint8_t value = d(0);
      controller_.RunWhenIdle([this, sub, value] {
        if (sub == 1) link_.KeyboardBlock().value1 = value;
        if (sub == 5) link_.KeyboardBlock().value5 = value;
      });
      break;
    }
    case kOpBytes:
    case kOpBytes8: {
      // Only this pairing of command and sub-command fills the 16-byte field; the other replies of
      // these two commands go to the 8-byte one.
      const bool wide = reply.command == kOpBytes && reply.subCommand == 2;
      // A short reply replaces only the bytes it brings: a wide one of 10 bytes leaves the last 6
      // of the field as they were.
      const size_t n = std::min<size_t>(reply.Length(), wide ? 16 : 8);
      std::array<uint8_t, 16> bytes{};
      for (size_t i = 0; i < n; ++i) bytes[i] = d(i);
      controller_.RunWhenIdle([this, wide, n, bytes] {
        DeviceRequestBlock& block = link_.KeyboardBlock();
        if (wide) {
          std::copy_n(bytes.begin(), n, block.bytes16.begin());
        } else {
          std::copy_n(bytes.begin(), n, block.bytes8.begin());
        }
      });
      break;
    }
    default:
      break;
  }
}

// Works in two rounds. A reply for address 0 names the mode and leads to a request for its record;
// a reply for another address is that record, stored under the mode the controller then holds.
void KeyboardDeviceEvents::LightingReply(const WirelessReply& reply) {
  KeyboardConfigModel& model = controller_.Model();
  const auto d = [&](size_t i) { return reply.Data(i); };
  if (reply.address == 0) {
    // The header: the device's mode, then the request for that mode's record.
    const uint8_t deviceMode = d(0);
    model.deviceModeMask = static_cast<uint16_t>(d(1) + 256 * d(2));
    // The map is searched without bit 0x40, so 0x43 is looked up as 0x03. An unknown mode leaves
    // the current one in place, yet its record is still requested below, with the bit kept.
    if (const std::optional<int> mode = PageModeOf(deviceMode & ~0x40)) {
      controller_.SetCurrentLedMode(*mode);
      if (LedSet* set = CurrentLedSet()) (*set)[0].curselmode = *mode;
    }
    controller_.RunWhenIdle([this, deviceMode] {
      // Asked again because the work may have waited for an apply, and the keyboard may have left
      // the wireless link by then.
      if (!Wireless()) return;
      DeviceRequestBlock& block = link_.KeyboardBlock();
      block.opcode = kOpLighting;
      block.which = 2;
      block.lighting.mode = deviceMode;
      link_.DeviceRead(DeviceKind::Keyboard);
    });
    return;
  }
  // A mode's record.
  if (d(0) < 1 || d(0) > 7) return;
  LedSet* set = CurrentLedSet();
  const int mode = controller_.CurrentLedMode();
  if (set == nullptr || mode < 0 || mode >= kLedModes) return;
  LedMode& record = (*set)[static_cast<size_t>(mode)];
  record.frequencyvalue = d(0);
  record.directionsel = d(1);
  // The device counts brightness downwards: its 2 is 4 in the model. StageLighting in the writer
  // makes the opposite conversion.
  record.brightnessvalue = 6 - d(2);
  record.colours.resize(kLedColours);
  for (size_t k = 0; k < kLedColours; ++k) {
    record.colours[k].enabled = (d(3) >> k) & 1;
    // Each place has three bytes from byte 4 on, the second going to the highest colour bits:
    // 0x20, 0x10, 0x30 give 0xFF102030. Place 1 uses bytes 7 to 9, and bit k of byte 3 says
    // whether place k is lit.
    record.colours[k].colour = 0xFF000000u + 65536u * d(5 + 3 * k) + 256u * d(4 + 3 * k) + d(6 + 3 * k);
  }
}

}  // namespace zorv
