#pragma once

// Rows of controls stacked in one column of a page (a title with its slider, a row of
// colour buttons, ...). When some rows are hidden the shown ones close up in their order, so
// that a hidden row leaves no gap; each shown row keeps the distance its layout put between
// it and the row below it.

#include <functional>
#include <vector>

#include "skin/Skin.h"

namespace zorv {

class ControlRows {
 public:
  // Rows top to bottom, each the names of its controls.
  explicit ControlRows(std::vector<std::vector<const char16_t*>> rows) : rows_(std::move(rows)) {}

  // Moves the rows that have a visible control up under one another, starting at the place
  // of the first row. The places the layout gave the controls are taken the first time and
  // again after Forget (call it when the page is laid out anew).
  void CloseUp(const std::function<CControlUI*(const char16_t*)>& find);
  void Forget() { places_.clear(); }

 private:
  struct Place {
    const char16_t* name;
    SIZE xy;
  };
  std::vector<std::vector<const char16_t*>> rows_;
  std::vector<std::vector<Place>> places_;  // per row, the controls the skin has
};

}  // namespace zorv
