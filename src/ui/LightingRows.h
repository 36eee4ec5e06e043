#pragma once

// What a lighting page shows for a mode, as a device model's [LEDEN] row says it: the row's
// elements by place, the mode list's items, and the settings each element shows or hides.
// The keyboard's and the mouse's lighting pages read their rows the same way; each names
// the controls of its own page.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "skin/Skin.h"

namespace zorv {

// The elements of a row. An element shows what it names when it is a number other than 0.
namespace led_row {
inline constexpr size_t kItem = 0;           // the name of the mode's item in the mode list
inline constexpr size_t kPreview = 1;        // the file of the mode's preview picture
inline constexpr size_t kShown = 2;          // the mode is offered
inline constexpr size_t kColourTitle = 3;    // the colour settings' title
inline constexpr size_t kColourPlace = 4;    // 4..10: colour place k
inline constexpr size_t kColourSwitch = 11;  // 11..17: colour place k's switch
inline constexpr size_t kBrightTitle = 18;
inline constexpr size_t kBrightSlider = 19;
inline constexpr size_t kBrightValue = 20;
inline constexpr size_t kSpeedTitle = 21;
inline constexpr size_t kSpeedSlider = 22;
inline constexpr size_t kSpeedValue = 23;
inline constexpr size_t kSymmetryTitle = 24;
inline constexpr size_t kSymmetrySwitch = 25;
inline constexpr size_t kDirectionTitle = 26;
inline constexpr size_t kDirection = 27;     // 27..30: direction k
inline constexpr size_t kColourChoice = 31;  // 31..37: colour place k's choice
}  // namespace led_row

// Rows by mode, each split at every ",".
using LightingRows = std::map<int, std::vector<std::string>>;
using FindControl = std::function<CControlUI*(const char16_t*)>;

// Shows the mode list's item of every row (element 0 names it) when the row offers the mode.
void ShowLightingModeItems(const LightingRows& rows, const FindControl& find);

// The controls one element of a row shows or hides.
struct LightingRowField {
  size_t element;
  std::vector<std::u16string> controls;
};
// The row holds every element the fields read.
bool LightingRowCovers(const std::vector<LightingRowField>& fields, const std::vector<std::string>& row);
// Shows each field's controls when its element of `row` is a number other than 0 and hides
// them otherwise (an empty row hides them all).
void ShowLightingRowFields(const std::vector<LightingRowField>& fields, const std::vector<std::string>& row,
                           const FindControl& find);
// Whether `row` shows any of the fields: a mode that shows none has no settings to change.
bool LightingRowShowsAny(const std::vector<LightingRowField>& fields, const std::vector<std::string>& row);

}  // namespace zorv
