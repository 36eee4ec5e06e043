// The keyboard's files, each read by its own reader as the keyboard load reads it; the
// first byte chooses the file. The factory values the readers start from are the sample
// keyboard's, read once; each input is one small file in an otherwise empty device folder,
// so that a run costs one parse of the input and not a whole load.
//
// What a reader takes whole, the program writes back and reads again unchanged (the slots
// of the stored configuration and its factory copy, a profile file). The current slot is 0
// or 1, the repeat count above 0; the key matrix always has its 160 places, none of them
// holding a key when it was not taken; the profile list never gives one profile to both
// slots.
#include "FuzzSupport.h"
#include "keyboard/KeyboardProfiles.h"
#include "platform/PrivateProfile.h"

using namespace zorv;

namespace {

enum class File { Config, ResetConfig, MainAndLed, Profile, DeviceFeature, ExtKeys, Matrix };
constexpr File kFiles[] = {File::Config, File::ResetConfig, File::MainAndLed, File::Profile,
                           File::DeviceFeature, File::ExtKeys, File::Matrix};

const std::filesystem::path kSample = std::filesystem::path(ZORV_SOURCE_DIR) / "res/KeyboardVesk/KeyboardA";

// The sample keyboard loaded whole, once.
KeyboardConfigModel LoadSample() {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  KeyboardConfigModel model;
  KeyboardProfiles profiles(model);
  profiles.LoadProfiles(scratch.CopySample("KeyboardVesk/KeyboardA"));
  scratch.Reset();
  return model;
}

std::string SampleFile(std::string_view name) {
  std::ifstream in(kSample / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A key map and lighting set written as a profile file read back the same.
void CheckProfileRoundTrip(KeyboardConfigModel& model, const KeyMap& keys, const LedSet& lighting, int slot,
                           const char* what) {
  const std::string text = KeyboardConfigModel::ProfileText(keys, lighting, slot);
  const ConfigFileRead read = model.LoadProfileFile(fuzz::Scratch::Get().Write("KeyboardA/Config/Again.json", text));
  if (read.status != ConfigFileRead::Status::Loaded)
    fuzz::Fail(std::string(what) + ": a profile the program wrote does not load whole: " + read.Message());
  if (KeyboardConfigModel::ProfileText(model.workingMap, model.workingLedSet, model.workingSlot) != text)
    fuzz::Fail(std::string(what) + ": a profile changed on its way through its file");
}

// One of the used slots (`slot`) of a configuration read whole, through a profile file.
void CheckSlot(KeyboardConfigModel& model, const std::vector<KeyMap>& maps,
               const std::array<LedSet, kLedSetSlots>& sets, int slot, const char* what) {
  if (maps.size() != kKeyMapSlots) fuzz::Fail(std::string(what) + ": not four key maps");
  // The profile file's reader fills the model's working map, never the maps checked here.
  CheckProfileRoundTrip(model, maps[static_cast<size_t>(slot)], sets[static_cast<size_t>(slot)], slot, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string sampleExtKeys = SampleFile("Config/ExtKeys.json");
  static const std::string sampleMatrix = SampleFile("Config/KBconfig.ini");
  // Each reader replaces what it reads and starts from the factory values, which only the
  // factory copy's reader and the whole load change: those two get models of their own, so
  // that no run copies a model.
  static KeyboardConfigModel model = LoadSample();
  static KeyboardConfigModel factoryModel = model;
  static KeyboardConfigModel loadModel = model;
  const int slot = static_cast<int>(size % kUsedSlots);
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path folder = scratch.root() / "KeyboardA";
  const std::string_view input = fuzz::Text(data + 1, size - 1);
  const auto write = [&](std::string_view name, std::string_view bytes) {
    return scratch.Write(std::filesystem::path("KeyboardA") / name, bytes);
  };

  switch (kFiles[data[0] % std::size(kFiles)]) {
    case File::Config:
      write(kb_file::kConfig, input);
      if (model.LoadKBConfigJson(folder, false).ok()) CheckSlot(model, model.slotMaps, model.slotLedSets, slot, "KBConfig.json");
      if (model.currentSlot < 0 || model.currentSlot >= kUsedSlots)
        fuzz::Fail("current slot " + std::to_string(model.currentSlot));
      break;
    case File::ResetConfig:
      write(kb_file::kResetConfig, input);
      if (factoryModel.LoadKBConfigJson(folder, true).ok())
        CheckSlot(factoryModel, factoryModel.defaultMaps, factoryModel.defaultLedSets, slot, "ResetKBConfig.json");
      break;
    case File::MainAndLed:
      model.LoadKBMainAndLed(write(kb_file::kConfig, input));
      if (model.currentSlot < 0 || model.currentSlot >= kUsedSlots)
        fuzz::Fail("current slot " + std::to_string(model.currentSlot));
      break;
    case File::Profile:
      if (model.LoadProfileFile(write(kb_file::ProfileFile(0), input)).ok()) {
        const KeyMap keys = std::move(model.workingMap);
        const LedSet lighting = model.workingLedSet;
        CheckProfileRoundTrip(model, keys, lighting, model.workingSlot, "Profile0.json");
      }
      break;
    case File::DeviceFeature: {
      // The feature file alone. The whole load, which takes the profile list and the slots
      // from it, costs more than every reader together: it runs for one feature file in four
      // (by size), and only when the file has a list (without one the load reads nothing more
      // of it).
      const std::filesystem::path feature = write(kb_file::kDeviceFeature, input);
      model.ReadDeviceFeature(folder);
      if (model.writeTimes <= 0) fuzz::Fail("repeat count " + std::to_string(model.writeTimes));
      if (size % 4 != 0 || !PrivateProfile::HasSection(feature, "AddProfile")) break;
      KeyboardProfiles profiles(loadModel);
      profiles.LoadProfiles(folder).Messages();
      if (profiles.ProfileCount() > kMaxProfiles) fuzz::Fail("more profiles than the limit");
      const int slot0 = profiles.SlotProfile(0);
      const int slot1 = profiles.SlotProfile(1);
      for (const int p : {slot0, slot1})
        if (p < -1 || p >= profiles.ProfileCount()) fuzz::Fail("a slot holds profile " + std::to_string(p));
      if (slot0 >= 0 && slot0 == slot1) fuzz::Fail("both slots hold profile " + std::to_string(slot0));
      break;
    }
    case File::ExtKeys:
    case File::Matrix: {
      const bool matrix = data[0] % std::size(kFiles) == static_cast<size_t>(File::Matrix);
      write("Config/ExtKeys.json", matrix ? std::string_view(sampleExtKeys) : input);
      write(kb_file::kMatrix, matrix ? input : std::string_view(sampleMatrix));
      model.LoadKBMatrixIni(folder);
      if (model.matrixMap.size() != static_cast<size_t>(kMatrixRows * kMatrixColumns))
        fuzz::Fail("a key matrix of " + std::to_string(model.matrixMap.size()) + " places");
      if (!model.HasKeyMatrix())
        for (const auto& [place, code] : model.matrixMap)
          if (code != 0) fuzz::Fail("a matrix not taken holds a key at " + place);
      break;
    }
  }
  scratch.CheckNothingOutside();
  return 0;
}
