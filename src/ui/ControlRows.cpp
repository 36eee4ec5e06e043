#include "ui/ControlRows.h"

#include <algorithm>
#include <climits>

namespace zorv {

void ControlRows::CloseUp(const std::function<CControlUI*(const char16_t*)>& find) {
  if (places_.empty()) {
    for (const std::vector<const char16_t*>& row : rows_) {
      std::vector<Place> places;
      for (const char16_t* name : row) {
        if (CControlUI* c = find(name)) places.push_back({name, c->GetFixedXY()});
      }
      places_.push_back(std::move(places));
    }
  }
  // Each row's top and the distance to the next row's top as laid out (the last row: its
  // own height does not matter, nothing follows it).
  std::vector<int> tops;
  for (const std::vector<Place>& row : places_) {
    int top = INT_MAX;
    for (const Place& p : row) top = std::min(top, p.xy.cy);
    tops.push_back(top);
  }
  int y = INT_MIN;
  for (size_t r = 0; r < places_.size(); ++r) {
    if (places_[r].empty()) continue;
    if (y == INT_MIN) y = tops[r];
    bool shown = false;
    for (const Place& p : places_[r]) {
      CControlUI* c = find(p.name);
      shown = shown || (c != nullptr && c->IsOwnVisible());
    }
    const int shift = shown ? y - tops[r] : 0;
    for (const Place& p : places_[r]) {
      CControlUI* c = find(p.name);
      const SIZE xy{p.xy.cx, p.xy.cy + shift};
      if (c != nullptr && !(c->GetFixedXY() == xy)) c->SetFixedXY(xy);
    }
    if (!shown) continue;
    size_t next = r + 1;
    while (next < places_.size() && places_[next].empty()) ++next;
    if (next < places_.size()) y += tops[next] - tops[r];
  }
}

}  // namespace zorv
