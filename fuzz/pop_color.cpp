// PopColor.ini, the colour picker's swatches: read, the user's eight colours written back
// (as the picker's "OK" writes them) and read again. The colours written read back as
// written, and the preset colours stay what they were.
#include "FuzzSupport.h"
#include "ui/PopColorWnd.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path file = scratch.Write("PopColor.ini", fuzz::Text(data, size));
  const PopColors before = ReadPopColors(file);
  // New own colours: the presets backwards, each with its bits turned.
  std::array<DWORD, 8> custom{};
  for (size_t i = 0; i < custom.size(); ++i) custom[i] = ~before.defaults[7 - i] ^ before.custom[i];
  if (!WritePopCustomColors(file, custom)) fuzz::Fail("the own colours were not written");
  const PopColors after = ReadPopColors(file);
  if (after.custom != custom) fuzz::Fail("the own colours read back differently");
  if (after.defaults != before.defaults) fuzz::Fail("writing the own colours changed the presets");
  scratch.CheckNothingOutside();
  return 0;
}
