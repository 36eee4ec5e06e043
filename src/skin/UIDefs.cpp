/*
 * Finds the overlap of two rectangles from the larger left and top and the smaller right and
 * bottom edges; rectangles that merely touch do not meet.
 */
#include "skin/UIDefs.h"

#include <algorithm>

namespace zorv {

RECT IntersectRect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

bool RectsIntersect(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace zorv
