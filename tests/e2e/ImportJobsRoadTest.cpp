// Imports of large files run away from the UI thread: the window goes on handling events with
// the progress over the page, and the import lands whole, as the same import always did.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QTimer>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardImport.h"
#include "keyboard/KeyboardProfiles.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/AtomicFile.h"
#include "skin/FileDialog.h"
#include "ui/ApplyProgress.h"
#include "ui/MainWindowPage.h"
#include "ui/NamedControls.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

constexpr int kAIndex = 9 * 8 + 1;  // the device index of "A" on the sample keyboard

std::string Bytes(const fs::path& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

// `count` macros of a press and a release, in groups of `perGroup`.
std::vector<MacroGroup> Groups(int count, int perGroup) {
  std::vector<MacroGroup> groups;
  for (int m = 0; m < count; ++m) {
    if (m % perGroup == 0) {
      MacroGroup group;
      group.GrpGuid = "{file-group-" + std::to_string(m / perGroup) + "}";
      group.GrpName = u"From the file " + CDuiString::Formatted(u"%d", m / perGroup).str();
      groups.push_back(std::move(group));
    }
    MacroEntry macro;
    macro.MacroGuid = "{file-macro-" + std::to_string(m) + "}";
    macro.MacroName = u"Macro " + CDuiString::Formatted(u"%d", m).str();
    macro.macData.num = 2;
    macro.macData.macVal[0] = macro.macData.macVal[1] = static_cast<uint8_t>(0x04 + m % 20);
    macro.macData.macSta[0] = 1;
    macro.macData.macDly[0] = macro.macData.macDly[1] = static_cast<uint16_t>(10 + m);
    groups.back().MacroInfo.push_back(std::move(macro));
  }
  return groups;
}

class ImportJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
    f.Open();
    ASSERT_TRUE(Idle());
  }
  void TearDown() override {
    SetFileDialogHook({});
    SetAtomicWriteHookForTesting({});
  }

  CZorvMainWnd& w() { return *f.window; }
  CMacroStore& store() { return w().MacroStore(); }
  KeyboardConfigModel& model() { return w().Keyboard().Model(); }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 60000);
  }
  // The item chosen from the menu of the page in front: the keyboard's or the mouse's "more"
  // button, or the macro tree's first row.
  void Menu(const char16_t* item) {
    CControlUI* opener = FindKeyboardControl(w().PaintManager(), u"btn_KB_More");
    if (w().Pages().CurrentPage() == DevicePage::Mouse) opener = f.Find(u"btn_Mouse_More");
    if (w().Pages().CurrentPage() == DevicePage::Macro) {
      auto* tree = ControlCast<CTreeViewUI>(f.Find(u"tre_Macro_GroupDisplay"));
      opener = tree != nullptr ? tree->GetItemAt(0) : nullptr;
    }
    ASSERT_TRUE(test::ChooseFromMenu(opener, item));
  }
  void Choose(const fs::path& file) {
    SetFileDialogHook([file](HWND, const FileDialogRequest&) { return file; });
  }

  test::MainWindowFixture f;
};

// A keyboard file carrying 1000 macros: the command returns at once and the window handles its
// events while the file is read, with the progress over the page; then the profile, the macro
// groups (under new GUIDs, the keys following them), the files and the keyboard hold what the
// same import makes of the file without a window.
TEST_F(ImportJobs, AKeyboardFileWithAThousandMacrosLandsWholeWhileTheWindowRuns) {
  const std::vector<MacroGroup> fileGroups = Groups(1000, 100);
  nlohmann::json document = model().BuildExportCurJson();
  document["KBconfig"]["KBKey"]["btn_KBKey_A"] = 41;
  document["KBconfig"]["KBKey"]["btn_KBKey_S"] = kKeyCodeMacro;
  document["KBconfig"]["KBKeyMacro"]["btn_KBKey_S"] = {{"grpGuid", fileGroups[5].GrpGuid},
                                                       {"macGuid", fileGroups[5].MacroInfo[3].MacroGuid}};
  nlohmann::json groups = nlohmann::json::array();
  for (const MacroGroup& group : fileGroups) groups.push_back(MacroGroupToJson(group));
  document["MacroGrpInfo"] = std::move(groups);
  const fs::path file = f.Folder() / "many.KB.Config";
  ASSERT_TRUE(WriteFileAtomic(file, document.dump()));

  // What the import makes of the file on a copy of the configuration, without a window.
  KeyboardConfigModel expected = model();
  expected.macroStore = nullptr;
  ASSERT_TRUE(ImportKeyboardExchange(expected, document, model().currentSlot).ok());
  const size_t held = store().Groups().size();
  const int slot = model().currentSlot;

  Choose(file);
  test::AnswerMessageBox(true);
  // The files written from here on, by whichever thread writes them.
  std::mutex writesLock;
  std::map<fs::path, int> writes;
  SetAtomicWriteHookForTesting([&](const fs::path& target) {
    const std::lock_guard<std::mutex> lock(writesLock);
    ++writes[target];
    return true;
  });
  bool timerFired = false;
  QTimer::singleShot(0, [&] { timerFired = true; });
  f.keyboard->ClearFrames();
  Menu(u"Import");
  // Nothing is taken yet; the page is covered while the file is read.
  EXPECT_EQ(store().Groups().size(), held);
  EXPECT_TRUE(ControlVisible(w().PaintManager(), apply_progress::kOverlay));
  EXPECT_TRUE(w().Keyboard().IsBusy());
  ASSERT_TRUE(test::WaitFor([&] { return timerFired; }, 5000));
  ASSERT_TRUE(Idle());
  test::ProcessEvents(20);
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  EXPECT_TRUE(f.boxes.empty());
  EXPECT_FALSE(ControlVisible(w().PaintManager(), apply_progress::kOverlay));

  // The groups joined under new GUIDs with every macro as the file has it.
  ASSERT_EQ(store().Groups().size(), held + fileGroups.size());
  for (size_t g = 0; g < fileGroups.size(); ++g) {
    const MacroGroup& added = store().Groups()[held + g];
    EXPECT_NE(added.GrpGuid, fileGroups[g].GrpGuid);
    ASSERT_EQ(added.MacroInfo.size(), fileGroups[g].MacroInfo.size());
    for (size_t m = 0; m < added.MacroInfo.size(); ++m) {
      EXPECT_EQ(added.MacroInfo[m].MacroGuid, fileGroups[g].MacroInfo[m].MacroGuid);
      EXPECT_EQ(added.MacroInfo[m].MacroName, fileGroups[g].MacroInfo[m].MacroName);
      EXPECT_EQ(added.MacroInfo[m].macData, fileGroups[g].MacroInfo[m].macData);
    }
  }
  // The keys are the file's, the macro key following its group's new GUID.
  KeyMap keys = expected.slotMaps[static_cast<size_t>(slot)];
  keys.at("btn_KBKey_S").grpGuid = store().Groups()[held + 5].GrpGuid;
  // (the window's keys also carry the names it shows; the profile text is what they hold)
  const std::string profile = KeyboardConfigModel::ProfileText(model().slotMaps[static_cast<size_t>(slot)],
                                                               model().slotLedSets[static_cast<size_t>(slot)], slot);
  EXPECT_EQ(profile, KeyboardConfigModel::ProfileText(keys, expected.slotLedSets[static_cast<size_t>(slot)], slot));
  EXPECT_EQ(model().slotMaps[static_cast<size_t>(slot)].at("btn_KBKey_A").keyCode, 41);

  // The files hold it: the profile, and the macro file with every group.
  KeyboardProfiles& profiles = w().Keyboard().Profiles();
  EXPECT_EQ(Bytes(profiles.ProfileFile(profiles.SlotProfile(slot))), profile);
  const std::optional<MacroFileContent> onDisk = ReadMacroFile(store().FilePath());
  ASSERT_TRUE(onDisk && onDisk->complete());
  EXPECT_EQ(onDisk->groups.size(), store().Groups().size());
  test::ProcessEvents(200);
  EXPECT_FALSE(store().Unsaved());
  SetAtomicWriteHookForTesting({});
  // The thousand macros are written once, in the macro file; the other files written are the
  // slot's profile and the feature file's stamps (again, small, at the end of the apply that
  // follows), and the change's undo journal beside them.
  EXPECT_EQ(writes[store().FilePath()], 1);
  const std::set<fs::path> importsFiles{store().FilePath(), profiles.ProfileFile(profiles.SlotProfile(slot)),
                                        profiles.FeatureFile()};
  for (const auto& [target, count] : writes) {
    EXPECT_TRUE(importsFiles.contains(target) || target.filename().string().starts_with(".zorv-undo-")) << target;
  }
  // And the keyboard: the key, and the stamps of the slots it holds.
  const FirmwareState device = f.keyboard->State();
  EXPECT_EQ(device.stamps[static_cast<size_t>(slot)], model().configStamps[static_cast<size_t>(slot)]);
  const FirmwareSlot& onKeyboard = device.slots[static_cast<size_t>(slot)];
  EXPECT_EQ((KeyAction{onKeyboard.keys[kAIndex * 4], onKeyboard.keys[kAIndex * 4 + 1],
                       onKeyboard.keys[kAIndex * 4 + 2], onKeyboard.keys[kAIndex * 4 + 3]}),
            FuncmatchAction(41, kAIndex));
}

// A file that turns out garbage or cut short when it is read, of each kind the user imports:
// the import-error box, and nothing of the program's files or the devices changes.
TEST_F(ImportJobs, AGarbageOrTruncatedFileOfEveryKindChangesNothing) {
  struct Case {
    const char* name;
    const char16_t* item;
    int page;  // the device page the import starts from
    bool macroTab;
    std::string good;
  };
  const fs::path exported = f.Folder() / "exported";
  std::vector<Case> cases;
  cases.push_back({"keyboard", u"Import", 0, false, model().BuildExportAllJson().dump(4)});
  ASSERT_TRUE(store().ExportMacroGroup(0, exported).ok);
  cases.push_back({"macro group", u"group_import", 0, true, Bytes(exported)});
  w().Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
  ASSERT_TRUE(w().Mouse().ExportMouseConfig(exported).ok());
  cases.push_back({"mouse", u"Import", 1, false, Bytes(exported)});
  fs::remove(exported);

  const fs::path chosen = f.Folder() / "chosen";
  Choose(chosen);
  for (const Case& c : cases) {
    // From the macro tab, the header's Device button leads back to the device pages first.
    if (f.Find(main_wnd::kBackToDevice)->IsVisible()) test::Click(f.Find(main_wnd::kBackToDevice));
    w().Pages().OpenDevicePage(c.page, u"ClickDevice");
    if (c.macroTab) test::Click(f.Find(u"btn_Mac"));
    for (const bool truncated : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (truncated ? ", cut short" : ", garbage"));
      ASSERT_TRUE(Idle());
      ASSERT_TRUE(WriteFileAtomic(chosen, truncated ? c.good.substr(0, c.good.size() * 2 / 3)
                                                    : std::string("\x7f garbage \x01\x02", 13)));
      const auto files = f.FileStamps();
      const size_t groups = store().Groups().size();
      f.keyboard->ClearFrames();
      f.mouse->ClearFrames();
      Menu(c.item);
      ASSERT_TRUE(Idle());
      test::ProcessEvents(20);
      EXPECT_EQ(test::TakeMessageBoxes().size(), 1u);
      EXPECT_TRUE(f.boxes.empty());
      f.boxes.clear();
      EXPECT_TRUE(f.FileStamps() == files);
      EXPECT_EQ(store().Groups().size(), groups);
      EXPECT_TRUE(f.keyboard->Frames().empty());
      EXPECT_TRUE(f.mouse->Frames().empty());
      EXPECT_FALSE(ControlVisible(w().PaintManager(), apply_progress::kOverlay));
    }
  }
}

}  // namespace
}  // namespace zorv
