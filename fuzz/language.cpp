// Language files: every table of a fuzzed file, with the shipped English file as fallback.
#include "FuzzSupport.h"
#include "ui/LanguageTexts.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path file = scratch.Write("lan_xx.ini", fuzz::Text(data, size));
  static const std::filesystem::path english =
      std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "Language" / "lan_en.ini";
  LoadLanguageTexts(file);
  LoadLanguageTexts(file, english);
  ReadIniSection("Controls", file);
  scratch.CheckNothingOutside();
  return 0;
}
