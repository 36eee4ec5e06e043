// The keyboard's files: the sample keyboard's folder with one file replaced by the input
// (the first byte chooses which), loaded as the keyboard page loads it. A load that reports
// every file read whole gives slots whose profile text, written and read back, is the same.
#include "FuzzSupport.h"
#include "keyboard/KeyboardProfiles.h"
#include "macro/MacroStore.h"

using namespace zorv;

namespace {

constexpr const char* kFiles[] = {
    "Config/KBConfig.json",  "Config/ResetKBConfig.json", "Config/Profile0.json", "Config/Profile1.json",
    "Config/ExtKeys.json",   "Config/DeviceFeature.ini",  "Config/KBconfig.ini",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path folder = scratch.CopySample("KeyboardVesk/KeyboardA");
  const char* replaced = kFiles[data[0] % std::size(kFiles)];
  scratch.Write(std::filesystem::path("KeyboardA") / replaced, fuzz::Text(data + 1, size - 1));

  KeyboardConfigModel model;
  KeyboardProfiles profiles(model);
  const KeyboardLoadReport report = profiles.LoadProfiles(folder);
  report.Messages();
  if (report.files.empty()) {
    for (int slot = 0; slot < 2 && slot < static_cast<int>(model.slotMaps.size()); ++slot) {
      const std::string text = KeyboardConfigModel::ProfileText(model.slotMaps[static_cast<size_t>(slot)],
                                                                model.slotLedSets[static_cast<size_t>(slot)], slot);
      const std::filesystem::path file = scratch.Write("KeyboardA/Config/RoundTrip.json", text);
      const ConfigFileRead read = model.LoadProfileFile(file);
      if (read.status != ConfigFileRead::Status::Loaded) fuzz::Fail("a profile the program wrote does not load whole");
      if (KeyboardConfigModel::ProfileText(model.workingMap, model.workingLedSet, model.workingSlot) != text)
        fuzz::Fail("a profile changed on its way through its file");
    }
  }
  scratch.CheckNothingOutside();
  return 0;
}
