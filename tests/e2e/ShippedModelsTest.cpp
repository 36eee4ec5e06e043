// Every model the shipped catalogue names has a complete folder: its feature file says what
// the model can do with every section and row the pages read, its configuration, its factory
// copy and its other files read without a notice, and both skin sets place its pages with
// pictures that are there. What a new model's folder must hold is what this walk checks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "device/catalogue/DeviceCatalogue.h"
#include "deviceconfig/ModelCapabilities.h"
#include "keyboard/KeyboardProfiles.h"
#include "mouse/MouseConfigModel.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "ui/ContainerLayout.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(ZORV_SOURCE_DIR) / "res";

std::vector<DeviceEntry> ShippedCatalogue(const fs::path& program) {
  fs::create_directories(program / "res/Home/Icons");
  fs::copy_file(ZORV_CATALOGUE_ARCHIVE, program / "res/Home/Icons/Ndevice.zip");
  CatalogueSettings settings;
  settings.programFolder = program;
  return ReadDeviceCatalogue(settings);
}

// The position files of a kind's pages, below the model's folder of a skin set.
std::vector<const char*> PositionFiles(bool mouse) {
  if (mouse) return {"mousekey.json", "mousekey2.json", "mouseadv.json", "mouselight.json", "mousemain.json"};
  return {"KBMain.json", "KBKey.json", "KBlight.json"};
}

// What is missing or unreadable in one skin set's pictures and places of a model.
void CheckSkinSet(const fs::path& skinSet, const std::string& kindFolder, const DeviceEntry& entry, bool mouse) {
  const fs::path model = skinSet / kindFolder / entry.DevFolder;
  for (const char* name : PositionFiles(mouse)) {
    SCOPED_TRACE((model / "Position" / name).string());
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(model / "Position" / name, bytes));
    const nlohmann::json document = ParsePositionFile(bytes);
    ASSERT_TRUE(document.is_object());
    ASSERT_TRUE(document.contains("Containerinfo") && document["Containerinfo"].is_object());
    ASSERT_TRUE(document.contains("Controlinfo") && document["Controlinfo"].is_array());
    EXPECT_FALSE(document["Controlinfo"].empty());
    // Every picture a layout names is in the skin set.
    std::vector<const nlohmann::json*> records{&document["Containerinfo"]};
    for (const nlohmann::json& control : document["Controlinfo"]) records.push_back(&control);
    for (const nlohmann::json* record : records) {
      for (const char* key : {"bkimage", "normalimage", "overimage", "downimage", "thumbimage"}) {
        if (!record->contains(key) || !(*record)[key].is_string()) continue;
        const std::string picture = (*record)[key];
        if (!picture.empty()) {
          EXPECT_TRUE(fs::is_regular_file(skinSet / picture)) << key << " " << picture;
        }
      }
    }
  }
}

TEST(ShippedModels, EveryCatalogueModelHasACompleteReadableFolder) {
  test::TempDir program;
  const std::vector<DeviceEntry> entries = ShippedCatalogue(program.path());
  ASSERT_FALSE(entries.empty());
  int keyboards = 0;
  int mice = 0;
  for (const DeviceEntry& entry : entries) {
    SCOPED_TRACE(entry.DevFolder);
    ASSERT_TRUE(entry.kind == DeviceKind::Keyboard || entry.kind == DeviceKind::Mouse);
    const bool mouse = entry.kind == DeviceKind::Mouse;
    (mouse ? mice : keyboards) += 1;
    const std::string kindFolder = mouse ? "MouseVesk" : "KeyboardVesk";
    // The model's files as shipped, read from a copy (a load may write stamps).
    const fs::path shipped = kShipped / kindFolder / entry.DevFolder;
    ASSERT_TRUE(fs::is_directory(shipped / "Config"));
    const fs::path folder = program.path() / kindFolder / entry.DevFolder;
    fs::create_directories(folder);
    fs::copy(shipped, folder, fs::copy_options::recursive);

    // What the model can do: every section, row and value the program reads.
    const ModelCapabilities model = ReadModelCapabilities(
        folder / "Config/DeviceFeature.ini", mouse ? kMouseMappedKeys : kModelMappedKeys);
    EXPECT_EQ(ModelFeatureProblems(model, mouse ? kMouseLedRowElements : kKeyboardLedRowElements, mouse),
              std::vector<std::string>{});
    // Every mode the model has is offered by its row, and every mode offered has a device number.
    for (int mode = 0; mode < kLedModes; ++mode) {
      const std::vector<std::string>& row = model.ledRows.at(mode);
      EXPECT_EQ(row.size() > 2 && row[2] != "0", model.ledModes.modes.at(mode) != 0) << "mode " << mode;
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "Config/PopColor.ini"));

    // The configuration and its factory copy read whole, as the load reads them.
    if (mouse) {
      MouseConfigModel mouseModel;
      mouseModel.chipId = model.StoredChip();
      EXPECT_GE(mouseModel.chipId, 0);
      EXPECT_EQ(mouseModel.ReadMouseDeviceFeature(folder).notes, std::vector<std::string>{});
      EXPECT_FALSE(mouseModel.gears.empty());
      const MouseConfigLoad load = mouseModel.LoadMouseConfigJson(folder);
      EXPECT_TRUE(load.ok()) << ::testing::PrintToString(load.Messages());
      EXPECT_TRUE(fs::is_regular_file(folder / mouse_file::kResetConfig));
    } else {
      KeyboardConfigModel keyboardModel;
      KeyboardProfiles profiles(keyboardModel);
      const KeyboardLoadReport load = profiles.LoadProfiles(folder);
      EXPECT_TRUE(load.ok()) << ::testing::PrintToString(load.Messages());
      EXPECT_TRUE(fs::is_regular_file(folder / kb_file::kResetConfig));
    }

    // Both skin sets place the model's pages.
    for (const char* skin : {"SkinDark", "SkinLight"}) CheckSkinSet(kShipped / skin, kindFolder, entry, mouse);
  }
  EXPECT_GT(keyboards, 0);
  EXPECT_GT(mice, 0);
}

}  // namespace
}  // namespace zorv
