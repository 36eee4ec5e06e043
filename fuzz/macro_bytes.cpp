// The device macro bytes decoder: bytes a device sends back become actions; actions that
// encode again decode to the same actions.
#include "FuzzSupport.h"
#include "device/MacroBytes.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MacroActions actions = DecodeMacroBytes(std::span<const uint8_t>(data, size));
  const EncodedMacro encoded = EncodeMacroBytes(actions);
  if (encoded.error != MacroBytesError::None) return 0;
  const MacroActions again = DecodeMacroBytes(encoded.bytes);
  const std::vector<uint8_t> second = EncodeMacroBytes(again).bytes;
  if (second != encoded.bytes) {
    std::string hex;
    for (const std::vector<uint8_t>* run : {&encoded.bytes, &second}) {
      for (uint8_t b : *run) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
      hex += " / ";
    }
    fuzz::Fail("decoded actions do not encode to the same bytes: " + hex);
  }
  return 0;
}
