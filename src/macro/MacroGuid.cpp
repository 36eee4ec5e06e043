#include "macro/MacroGuid.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>

#include "platform/Log.h"

namespace zorv {

std::optional<std::string> NewMacroGuid() {
  std::array<uint8_t, 16> b{};
  try {
    // The operating system's random source on every call: no state to seed or share.
    std::random_device source;
    for (size_t i = 0; i < b.size(); i += 4) {
      const uint32_t word = source();
      for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
  } catch (const std::exception& e) {
    LogError(std::string("generate guid failed! ") + e.what());
    return std::nullopt;
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the standard variant
  char text[40];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return std::string(text);
}

}  // namespace zorv
