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
    fuzz::Fail("decoded actions do not encode to the same bytes: " + fuzz::Hex(encoded.bytes) + " / " +
               fuzz::Hex(second));
  }
  return 0;
}
