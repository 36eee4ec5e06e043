/*
 * Reads the elements of a lighting mode's row as on and off switches and shows or hides the
 * matching controls. ElementOn makes that decision for the mode list, for the settings and for the
 * check whether a mode has settings at all, so they agree. Controls are reached through the
 * caller's find function, and a name it does not find is skipped.
 */
#include "ui/LightingRows.h"

#include <algorithm>

#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// An element beyond the end of a short row counts as off, so callers need not check the length
// first.
bool ElementOn(const std::vector<std::string>& row, size_t element) {
  return element < row.size() && TextToInt(row[element]) != 0;
}

}  // namespace

void ShowLightingModeItems(const LightingRows& rows, const FindControl& find) {
  for (const auto& [mode, row] : rows) {
    if (row.empty() || row[led_row::kItem].empty()) continue;
    const std::u16string name = Utf8ToUtf16(row[led_row::kItem]);
    if (CControlUI* item = find(name.c_str())) item->SetVisible(ElementOn(row, led_row::kShown));
  }
}

bool LightingRowCovers(const std::vector<LightingRowField>& fields, const std::vector<std::string>& row) {
  // With no fields this is true even for an empty row.
  return std::all_of(fields.begin(), fields.end(),
                     [&](const LightingRowField& field) { return field.element < row.size(); });
}

void ShowLightingRowFields(const std::vector<LightingRowField>& fields, const std::vector<std::string>& row,
                           const FindControl& find) {
  for (const LightingRowField& field : fields) {
    const bool shown = ElementOn(row, field.element);
    for (const std::u16string& name : field.controls) {
      if (CControlUI* c = find(name.c_str())) c->SetVisible(shown);
    }
  }
}

bool LightingRowShowsAny(const std::vector<LightingRowField>& fields, const std::vector<std::string>& row) {
  for (const LightingRowField& field : fields) {
    if (ElementOn(row, field.element)) return true;
  }
  return false;
}

}  // namespace zorv
