#pragma once

// The lighting records both device kinds keep, and the forms their colours take: a lighting
// set holds one record per lighting-page mode, each with its colour places; a device model's
// mode map (from its feature file) turns page modes into the device's mode numbers; the
// request blocks take colours as COLORREF.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zorv {

inline constexpr int kLedModes = 14;   // lighting modes of a lighting page, 0..13: the one count
inline constexpr int kLedColours = 7;  // colour places of one mode
// What a lighting page offers for a mode's values (its sliders' ranges).
inline constexpr int kMaxLedBrightness = 6;
inline constexpr int kMaxLedSpeed = 7;
inline constexpr int kLedDirections = 4;  // a mode's directions, 0..3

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
// ReadModelCapabilities (ModelCapabilities.h) reads it.
struct LedModeMap {
  std::map<int, int> modes;
  uint16_t mask = 0;
};

// A device model's lighting rows, [LEDEN] 0..13 of its feature file: per page mode, the
// row's elements split at every "," (what the lighting page offers for the mode; the pages
// name each element). A missing key gives one empty element. Read by ReadModelCapabilities.
using LedRows = std::map<int, std::vector<std::string>>;

// A colour 0xAARRGGBB as the COLORREF 0x00BBGGRR of the request blocks (alpha dropped).
inline uint32_t ColourRef(uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace zorv
