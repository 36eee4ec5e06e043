// An upgrade of the installation reaches users who started the older one: the factory copies
// are read from the installation, not from the copies an older start left in the user's data
// folder, and a new user's folders get no copy of them at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "MainWindowFixture.h"
#include "mouse/MouseController.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "skin/UIMenu.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMouseFactory = "res/MouseVesk/MouseA/Config/ResetMouseConfig.json";

nlohmann::json ReadJson(const fs::path& file) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(file, bytes)) << file;
  return nlohmann::json::parse(bytes, nullptr, false);
}

TEST(UpgradeRoad, AChangedFactoryCopyReachesAUserWhoStartedTheOlderInstallation) {
  test::TempDir user;
  test::MainWindowFixture f;
  f.userFolders = {user / "config", user / "data", user / "cache"};
  // The older installation's first start copied the factory copies into the user's folder.
  ASSERT_TRUE(FillUserFolders({f.Folder(), f.userFolders}).errors.empty());
  EXPECT_FALSE(fs::exists(user / "data" / kMouseFactory)) << "a new start copies no factory copy";
  for (const char* factory : {kMouseFactory, "res/KeyboardVesk/KeyboardA/Config/ResetKBConfig.json",
                              "res/MacroVesk/MacroDataReset/macroConfigReset.json"}) {
    fs::create_directories((user / "data" / factory).parent_path());
    fs::copy_file(f.Folder() / factory, user / "data" / factory);
  }

  // The upgrade: the mouse's factory copy gives key 1 what key 2 does.
  nlohmann::json factory = ReadJson(f.Folder() / kMouseFactory);
  nlohmann::json& keys = factory["mouseconfig"]["mousekey"];
  const int newCode = keys["btn_MouseKey_Click2"][0].get<int>();
  ASSERT_NE(keys["btn_MouseKey_Click1"][0].get<int>(), newCode);
  for (auto& code : keys["btn_MouseKey_Click1"]) code = newCode;
  ASSERT_TRUE(WriteFileAtomic(f.Folder() / kMouseFactory, factory.dump()));

  auto mouse = f.backend.AddSampleMouse();
  f.Open();
  CZorvMainWnd& w = *f.window;
  w.Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
  mouse->ClearFrames();

  // The mouse page's reset, confirmed.
  test::AnswerMessageBox(true);
  test::ProcessEvents(20);
  ASSERT_TRUE(test::ChooseFromMenu(f.Find(u"btn_Mouse_More"), u"Reset"));
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
  test::ProcessEvents(20);

  EXPECT_EQ(w.Mouse().Model().keyMaps[0].at("btn_MouseKey_Click1").code, newCode);
  const nlohmann::json stored = ReadJson(user / "data/res/MouseVesk/MouseA/Config/MouseConfig.json");
  EXPECT_EQ(stored["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0].get<int>(), newCode);
  EXPECT_FALSE(mouse->Frames().empty()) << "the reset did not reach the mouse";
  // The older copy stays as it was, the user's.
  EXPECT_NE(ReadJson(user / "data" / kMouseFactory), factory);
}

}  // namespace
}  // namespace zorv
