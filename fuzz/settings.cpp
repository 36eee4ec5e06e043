// res/Set.ini as the program reads it: every setting, the link entries, then a write of each
// integer setting, which must read back.
#include "FuzzSupport.h"
#include "platform/SettingsFile.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  SettingsFile settings(scratch.Write("res/Set.ini", fuzz::Text(data, size)));
  for (const SettingKey& key : setting::kAll) {
    if (settings.Text(key).size() >= kIniValueChars * 4) fuzz::Fail("a value longer than its buffer");
    settings.Int(key);
  }
  settings.LinkEntries();
  int n = 0;
  for (const SettingKey& key : setting::kAll) {
    if (!key.numeric) continue;
    if (!settings.Write(key, ++n)) fuzz::Fail("a setting could not be written");
    if (settings.Int(key) != n) fuzz::Fail("a written setting does not read back");
  }
  scratch.CheckNothingOutside();
  return 0;
}
