#pragma once

// The records of the keyboard configuration: one lighting mode, a lighting set, one named
// profile and one macro held in a slot's device macro memory.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "keys/KeyCodes.h"

namespace zorv {

// The keyboard keeps four slots' worth of key maps and stamps, three slots' worth of
// lighting sets, and uses slots 0 and 1.
inline constexpr int kKeyMapSlots = 4;
inline constexpr int kLedSetSlots = 3;
inline constexpr int kUsedSlots = 2;
inline constexpr int kLedModes = 14;      // lighting modes of the lighting page, 0..13
inline constexpr int kLedColours = 7;     // colour places of one mode
inline constexpr int kMatrixRows = 20;    // key matrix rows 0..19
inline constexpr int kMatrixColumns = 8;  // key matrix columns 0..7
inline constexpr const char* kNoMatrixPos = "Null1";

// One colour place of a lighting mode.
struct LedColour {
  int32_t enabled = 0;  // 1: the place is switched on
  uint32_t colour = 0;  // 0xAARRGGBB as the colour picker returns it
  bool operator==(const LedColour&) const = default;
};

// One lighting mode of one set.
struct LedMode {
  int32_t curselmode = 0;  // record 0 of a set: the set's current mode; elsewhere only kept
  int32_t brightnessvalue = 0;
  int32_t frequencyvalue = 0;  // speed
  int32_t directionsel = 0;
  std::vector<LedColour> colours;  // place j = colour place j; seven after every read
  bool operator==(const LedMode&) const = default;
};

// The lighting of one slot or profile: one record per page mode.
using LedSet = std::array<LedMode, kLedModes>;

// A set of 14 zero records, each with seven zero colour places.
LedSet ZeroLedSet();

// A device model's lighting mode map, [LEDMAP] LED0_MAP..LED13_MAP of its feature file:
// page mode -> device mode number (the value's low byte; 0: the model lacks the mode), and
// the device mode mask, bit (v - 1) mod 32 set for every number v, cut to 16 bits.
struct LedModeMap {
  std::map<int, int> modes;
  uint16_t mask = 0;
};
LedModeMap ReadLedModeMap(const std::filesystem::path& featureFile);

// A colour 0xAARRGGBB as the COLORREF 0x00BBGGRR of the request blocks (alpha dropped).
inline uint32_t ColourRef(uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// One named keyboard profile.
struct ProfileRecord {
  bool applied = false;      // slot 0 or 1 holds it
  int slot = 0;              // the slot its file names; decides nothing
  std::string internalName;  // "Profile" + its number: file name and [AddProfile] key
  std::string displayName;   // what the user sees (UTF-8)
  KeyMap keys;
  LedSet lighting;
  bool operator==(const ProfileRecord&) const = default;
};

// One macro in a slot's device macro memory.
struct MacroMemorySlot {
  int memId = 0;        // the id under which the macro is uploaded (the keys' MemMacId/FnMemMacId)
  std::string grpGuid;  // the macro's group
  std::string macGuid;  // the macro
  int refCount = 0;     // key layers of the slot that use it
  bool operator==(const MacroMemorySlot&) const = default;
};

}  // namespace zorv
