/*
 * Draws configuration stamps from a generator seeded anew for each draw, redrawing while the
 * result is on the caller's avoid list.
 */
#include "device/ApplyRequests.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>

namespace zorv {

uint16_t NewConfigStamp() {
  uint32_t seed = 0;
  try {
    std::random_device source;
    seed = source();
  } catch (const std::exception&) {
    // random_device may throw; the clock's low 32 bits then seed the draw.
    seed = static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  }
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> stamp(1, 65535);
  return static_cast<uint16_t>(stamp(generator));
}

uint16_t NewConfigStampOtherThan(std::initializer_list<uint16_t> avoid) {
  // Ends only if `avoid` leaves some value from 1 to 65535 free.
  for (;;) {
    const uint16_t stamp = NewConfigStamp();
    if (std::find(avoid.begin(), avoid.end(), stamp) == avoid.end()) return stamp;
  }
}

}  // namespace zorv
