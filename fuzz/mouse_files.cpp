// The mouse's files: the sample mouse's folder with one file replaced by the input (the
// first byte chooses which: the configuration, its factory copy or the feature file), loaded
// as the mouse page loads it, then the input as a mouse exchange file to import. A
// configuration read whole, saved and loaded again, gives the same configuration.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "mouse/MouseConfigModel.h"

using namespace zorv;

namespace {

constexpr const char* kFiles[] = {"Config/MouseConfig.json", "Config/ResetMouseConfig.json",
                                  "Config/DeviceFeature.ini"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::filesystem::path folder = scratch.CopySample("MouseVesk/MouseA");
  const std::string_view input = fuzz::Text(data + 1, size - 1);
  scratch.Write(std::filesystem::path("MouseA") / kFiles[data[0] % std::size(kFiles)], input);

  MouseConfigModel model;
  model.ReadMouseDeviceFeature(folder);
  ReadMouseLedEnable(folder);
  const MouseConfigLoad load = model.LoadMouseConfigJson(folder);
  load.Messages();
  model.RefreshMouseKeyDefaults();
  model.ClampStageGears();
  if (load.ok()) {
    // Saved as the page saves it and loaded again as the page loads it.
    const nlohmann::json document = model.MouseConfigToJson();
    if (!model.SaveMouseConfigJson(folder / "Config" / "MouseConfig.json").ok) fuzz::Fail("the configuration was not saved");
    MouseConfigModel again;
    again.ReadMouseDeviceFeature(folder);
    const MouseConfigLoad reload = again.LoadMouseConfigJson(folder);
    if (!reload.ok()) fuzz::Fail("the program's own configuration does not load whole");
    again.RefreshMouseKeyDefaults();
    again.ClampStageGears();
    const nlohmann::json back = again.MouseConfigToJson();
    if (back != document)
      fuzz::Fail("a configuration changed on its way through its file: " +
                 nlohmann::json::diff(document, back).dump().substr(0, 400));
  }

  // The input as an exchange file chosen for import.
  const std::filesystem::path chosen = scratch.Write("chosen.Mouse.Config", input);
  const MouseExchangeResult imported =
      ImportMouseConfigFile(chosen, folder / "Config" / "MouseConfig.json", "Zorv MouseA");
  if (imported.ok()) {
    MouseConfigModel after;
    after.ReadMouseDeviceFeature(folder);
    after.LoadMouseConfigJson(folder);
  }
  scratch.CheckNothingOutside();
  return 0;
}
