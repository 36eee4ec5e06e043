// The mouse's files, each read by its own reader as the mouse page reads it; the first byte
// chooses the file: the configuration, its factory copy, the feature file, or an exchange
// file chosen for import. The model the readers start from is the sample mouse's, read once;
// each input is one small file in an otherwise empty device folder.
//
// A configuration read whole, saved and read again, is the same configuration; every profile
// keeps a left click, its current profile is 0 to 2 and its current stages 0 to 7; after the
// feature file every stage gear is one of the chip's (when it lists any); an exchange file
// that was imported reads back whole.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "mouse/MouseConfigModel.h"

using namespace zorv;

namespace {

enum class File { Config, ResetConfig, DeviceFeature, Exchange };
constexpr File kFiles[] = {File::Config, File::ResetConfig, File::DeviceFeature, File::Exchange};

// The sample mouse loaded whole, once.
const MouseConfigModel& Sample() {
  static const MouseConfigModel sample = [] {
    fuzz::Scratch& scratch = fuzz::Scratch::Get();
    scratch.Reset();
    const std::filesystem::path folder = scratch.CopySample("MouseVesk/MouseA");
    MouseConfigModel model;
    model.ReadMouseDeviceFeature(folder);
    model.LoadMouseConfigJson(folder);
    model.RefreshMouseKeyDefaults();
    scratch.Reset();
    return model;
  }();
  return sample;
}

// A configuration's own invariants.
void CheckConfiguration(const MouseConfigModel& model) {
  if (model.currentProfile < 0 || model.currentProfile >= kMouseProfiles)
    fuzz::Fail("current profile " + std::to_string(model.currentProfile));
  for (const MouseAdvProfile& profile : model.adv)
    if (profile.currentStage < 0 || profile.currentStage >= kDpiStages)
      fuzz::Fail("current stage " + std::to_string(profile.currentStage));
  for (const MouseKeyMap& keys : model.keyMaps) {
    if (std::none_of(keys.begin(), keys.end(), [](const auto& k) { return k.second.code == mouse_fn::kLeftButton; }))
      fuzz::Fail("a profile without a left click");
  }
}

// Read `folder`'s configuration as the page reads it.
MouseConfigLoad Load(MouseConfigModel& model, const std::filesystem::path& folder) {
  const MouseConfigLoad load = model.LoadMouseConfigJson(folder);
  load.Messages();
  model.RefreshMouseKeyDefaults();
  model.ClampStageGears();
  return load;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const MouseConfigModel& sample = Sample();
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path folder = scratch.root() / "MouseA";
  const std::string_view input = fuzz::Text(data + 1, size - 1);
  const auto write = [&](std::string_view name, std::string_view bytes) {
    return scratch.Write(std::filesystem::path("MouseA") / name, bytes);
  };

  MouseConfigModel model = sample;
  switch (kFiles[data[0] % std::size(kFiles)]) {
    case File::Config:
    case File::ResetConfig: {
      const bool factory = data[0] % std::size(kFiles) == static_cast<size_t>(File::ResetConfig);
      write(factory ? mouse_file::kResetConfig : mouse_file::kConfig, input);
      const MouseConfigLoad load = Load(model, folder);
      CheckConfiguration(model);
      if ((factory ? load.factory : load.config).ok()) {
        // Saved as the page saves it and read again as the page reads it.
        const nlohmann::json document = model.MouseConfigToJson();
        scratch.Reset();
        std::filesystem::create_directories(folder / "Config");
        if (!model.SaveMouseConfigJson(folder / mouse_file::kConfig).ok) fuzz::Fail("the configuration was not saved");
        MouseConfigModel again = sample;
        if (!Load(again, folder).config.ok()) fuzz::Fail("the program's own configuration does not read whole");
        const nlohmann::json back = again.MouseConfigToJson();
        if (back != document)
          fuzz::Fail("a configuration changed on its way through its file: " +
                     nlohmann::json::diff(document, back).dump().substr(0, 400));
      }
      break;
    }
    case File::DeviceFeature: {
      const std::filesystem::path feature = write(mouse_file::kDeviceFeature, input);
      model.ReadMouseDeviceFeature(folder).ok();
      ReadMouseLedEnable(folder);
      StoredChipId(feature);
      model.LoadChipReset(feature, "profile");
      model.RefreshMouseKeyDefaults();
      model.ClampStageGears();
      if (model.writeTimes < 1) fuzz::Fail("repeat count " + std::to_string(model.writeTimes));
      // Without a gear list (no chip known) the stages keep their gears.
      if (const int gears = model.GearCount(); gears > 0) {
        for (const MouseAdvProfile& profile : model.adv)
          for (const DpiStage& stage : profile.stages)
            if (stage.gear < 1 || stage.gear > gears) fuzz::Fail("stage gear " + std::to_string(stage.gear));
      }
      for (int stage = 0; stage < kDpiStages; ++stage) model.DpiGearText(model.GetMouseDpiGear(stage));
      break;
    }
    case File::Exchange: {
      const std::filesystem::path chosen = scratch.Write("chosen.Mouse.Config", input);
      const MouseExchangeResult imported = ImportMouseConfigFile(chosen, folder / mouse_file::kConfig, "Zorv MouseA");
      if (imported.ok()) {
        MouseConfigModel after = sample;
        const MouseConfigLoad load = Load(after, folder);
        if (!load.config.ok()) fuzz::Fail("an imported file does not read whole: " + load.config.Message());
        CheckConfiguration(after);
      }
      break;
    }
  }
  scratch.CheckNothingOutside();
  return 0;
}
