// Saves that fail and changes that are stopped half-way, met as a user meets them: the main
// window with the simulated devices on a program folder whose disk is full or whose files may
// not be written (the system's answers come through the atomic-write test hooks), and a
// process stopped at any write. A failed save is never reported as saved: one box names the
// user's file and says why; an import is undone whole; a change of several files is found
// whole or not at all by the next start, and the next start leaves no half-written file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DeviceHolds.h"
#include "MainWindowFixture.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KeyboardPage.h"
#include "keyboard/KeyboardProfiles.h"
#include "mouse/MouseController.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "skin/UIDefs.h"
#include "skin/UIMenu.h"
#include "ui/WindowMessages.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

// Every file below the program's res/ folder but the shipped tree's pictures and skins:
// what the program keeps for the user.
std::map<fs::path, std::string> UserFiles(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const char* data : {"res/KeyboardVesk/KeyboardA/Config", "res/MouseVesk/MouseA/Config",
                           "res/MacroVesk/MacroData"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / data)) {
      if (entry.is_regular_file()) files[entry.path()] = Bytes(entry.path());
    }
  }
  return files;
}

// What the system answers: a full disk, or a folder and files this user may not write.
enum class Refusal { DiskFull, ReadOnly };

void Refuse(Refusal refusal) {
  SetAtomicWriteErrorsForTesting([refusal](const fs::path&, AtomicWriteStage stage) {
    if (refusal == Refusal::DiskFull) return stage == AtomicWriteStage::Write ? ENOSPC : 0;
    return EACCES;
  });
}

// The program on a folder of its own, with the simulated keyboard; the hooks are undone at
// its end.
class Program {
 public:
  ~Program() {
    SetAtomicWriteErrorsForTesting({});
    SetAtomicWriteHookForTesting({});
    SetFileDialogHook({});
  }
  CZorvMainWnd& w() { return *f.window; }
  std::string English(const char* key) {
    return PrivateProfile::GetString(f.Folder() / "res/Language/lan_en.ini", "Messages", key, "");
  }
  // Started, with the start's full apply ended.
  void Start() {
    if (!f.keyboard) f.keyboard = f.backend.AddSampleKeyboard();
    f.Open();
    ASSERT_TRUE(test::WaitFor([&] { return ResultBar()->IsVisible() && Idle(); }, 10000));
    test::ProcessEvents(20);
  }
  CControlUI* ResultBar() { return FindKeyboardControl(w().PaintManager(), u"apply_result"); }
  // A menu item chosen as the main window hears of it from a menu.
  void Menu(const char16_t* item) {
    MenuCmd cmd;
    cmd.name = item;
    w().SendMessage(WM_MENUCLICK, reinterpret_cast<WPARAM>(&cmd), 0);
  }
  // The program ends and starts again on the same folder, with the same keyboard.
  void Restart() {
    f.window.reset();
    test::ProcessEvents(20);
    Start();
  }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
  }
  // Five profiles, each file's bytes its own (trailing line ends tell them apart); started
  // once more, so that what a start and an exit write is in place.
  void StartWithFiveProfiles() {
    Start();
    KeyboardProfiles& profiles = w().Keyboard().Profiles();
    for (const char* name : {"Two", "Three", "Four"}) ASSERT_TRUE(profiles.AddProfile(name).ok());
    for (int n = 2; n < profiles.ProfileCount(); ++n) {
      const fs::path file = profiles.ProfileFile(n);
      ASSERT_TRUE(WriteFileAtomic(file, Bytes(file) + std::string(static_cast<size_t>(n + 1), '\n')));
    }
    Restart();
  }
  // Each listed profile's name with its file's bytes.
  std::vector<std::pair<std::string, std::string>> Profiles() {
    std::vector<std::pair<std::string, std::string>> s;
    KeyboardProfiles& profiles = w().Keyboard().Profiles();
    for (int n = 0; n < profiles.ProfileCount(); ++n)
      s.emplace_back(profiles.Profiles()[static_cast<size_t>(n)].displayName, Bytes(profiles.ProfileFile(n)));
    return s;
  }
  // Unfinished writes and changes left in res/.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(f.Folder() / "res")) {
      const std::string name = e.path().filename().string();
      if (IsTemporaryFileName(name) || name.starts_with(".zorv-undo-")) found.push_back(e.path().string());
    }
    return found;
  }

  test::MainWindowFixture f;
};

// A failed save of every kind the user makes here (a key edit and a mouse apply that reach
// the device, a keyboard import, a new macro group), on a full disk and on files that may not
// be written: one box, in the user's language, names the user's file and the reason; nothing
// says "Saved"; no file changes (an import is undone whole); and the next start finds what
// the files held before, as the box said.
TEST(FailedSaveRoad, AFailedSaveIsToldOnceAndTheNextStartFindsTheOldFiles) {
  Program p;
  test::MainWindowFixture& f = p.f;
  const auto w = [&p]() -> CZorvMainWnd& { return p.w(); };
  f.mouse = f.backend.AddSampleMouse();
  p.Start();
  const fs::path exchange = f.Folder() / "mine.KB.Config";
  ASSERT_TRUE(w().Keyboard().Model().WriteExportCurFile(exchange));
  // The file to import gives "A" another function, and brings a macro group.
  nlohmann::json document = nlohmann::json::parse(Bytes(exchange));
  document["KBconfig"]["KBKey"]["btn_KBKey_A"] = 5;
  const nlohmann::json group = nlohmann::json::parse(Bytes(f.Folder() / kMacroConfigFile))["MacroGrpInfo"][0];
  document["MacroGrpInfo"] = nlohmann::json::array({group});
  ASSERT_TRUE(WriteFileAtomic(exchange, document.dump(4)));
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return exchange; });
  // A mouse file to import: the first button does something else.
  const fs::path mouseExchange = f.Folder() / "mine.Mouse.Config";
  ASSERT_TRUE(w().Mouse().ExportMouseConfig(mouseExchange).ok());
  nlohmann::json mouseDocument = nlohmann::json::parse(Bytes(mouseExchange));
  mouseDocument["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 5;
  ASSERT_TRUE(WriteFileAtomic(mouseExchange, mouseDocument.dump()));
  test::TakeMessageBoxes();
  const auto saysSaved = [&] {
    for (CControlUI* bar : {p.ResultBar(), f.Find(u"apply_result")}) {
      if (bar == nullptr || !bar->IsVisible()) continue;
      const std::string text = Utf16ToUtf8(test::TextOf(bar));
      for (const char* section : {"Keyboard", "Mouse"}) {
        if (text == PrivateProfile::GetString(f.Folder() / "res/Language/lan_en.ini", section, "ApplySaved", ""))
          return true;
      }
    }
    return false;
  };

  struct Road {
    const char* name;
    const char* file;  // in the path of the user's file the box names
    std::function<void(int)> act;  // the n-th time
  };
  const Road roads[] = {
      {"key edit", "KeyboardA",
       [&](int n) {
         test::Click(FindKeyboardControl(w().PaintManager(), u"btn_KBKey_A"));
         test::Click(FindKeyboardControl(w().PaintManager(), n == 0 ? u"ItemValue0x05_B" : u"ItemValue0x06_C"));
       }},
      {"keyboard import", "KeyboardA",
       [&](int) {
         test::AnswerMessageBox(true);
         w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Import");
       }},
      {"mouse apply", "MouseA",
       [&](int n) {
         MouseController& mouse = w().Mouse();
         mouse.Model().keyMaps[static_cast<size_t>(mouse.CurrentProfile())].at("btn_MouseKey_Click1").code =
             n == 0 ? 5 : 4;
         w().Mouse().RequestApply(ApplyRequest::Full(mouse.CurrentProfile()));
       }},
      {"new macro group", "macroConfig.json",
       [&](int n) {
         if (n == 0) test::Click(f.Find(u"btn_Mac"));
         test::Click(f.Find(u"opt_Macro_AddMacGroup"));
       }},
      // From the macro tab's menu, which holds the mouse's commands.
      {"mouse import", "MouseA",
       [&](int) {
         SetFileDialogHook([&](HWND, const FileDialogRequest&) { return mouseExchange; });
         test::AnswerMessageBox(true);
         p.Menu(u"Import");
       }},
      {"mouse reset", "MouseA",
       [&](int) {
         test::AnswerMessageBox(true);
         p.Menu(u"Reset");
       }},
  };
  const std::pair<Refusal, const char*> refusals[] = {{Refusal::DiskFull, "SaveWhyDiskFull"},
                                                      {Refusal::ReadOnly, "SaveWhyReadOnly"}};
  const std::map<fs::path, std::string> before = UserFiles(f.Folder());
  for (const Road& road : roads) {
    for (int n = 0; n < 2; ++n) {
      const auto& [refusal, why] = refusals[n];
      SCOPED_TRACE(std::string(road.name) + ", " + why);
      const size_t groups = w().MacroStore().Groups().size();
      const auto mouseHolds = [&] {
        std::vector<test::DeviceHolds> held;
        for (int profile = 0; profile < 3; ++profile) held.push_back(test::HoldsOf(*f.mouse, profile));
        return held;
      };
      const std::vector<test::DeviceHolds> mouseHeld = mouseHolds();
      const auto mouseStamps = f.mouse->State().stamps;
      const int mouseClick1 = w().Mouse().Model().keyMaps[0].at("btn_MouseKey_Click1").code;
      f.keyboard->ClearFrames();
      p.ResultBar()->SetVisible(false);
      Refuse(refusal);
      road.act(n);
      ASSERT_TRUE(p.Idle());
      test::ProcessEvents(20);
      SetAtomicWriteErrorsForTesting({});

      const std::vector<std::string> boxes = test::TakeMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(road.file), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find(p.English(why)), std::string::npos) << boxes[0];
      EXPECT_EQ(boxes[0].find(".tmp-"), std::string::npos) << boxes[0];
      EXPECT_TRUE(f.boxes.empty());
      f.boxes.clear();
      EXPECT_FALSE(saysSaved());
      EXPECT_TRUE(UserFiles(f.Folder()) == before);
      if (std::string(road.name) == "keyboard import") {
        // Undone whole: the keyboard keeps "A", no group came in, nothing was written to it.
        EXPECT_EQ(w().Keyboard().Model().slotMaps[0].at("btn_KBKey_A").keyCode, 4);
        EXPECT_EQ(w().MacroStore().Groups().size(), groups);
        for (const ReceivedFrame& frame : f.keyboard->Frames()) EXPECT_NE(frame.command(), 0x04);
      }
      if (std::string(road.name) == "mouse import" || std::string(road.name) == "mouse reset") {
        // Undone whole: nothing reached the mouse (it holds what it held, with its stamps),
        // and the page shows the mouse's configuration as before.
        EXPECT_EQ(f.mouse->State().stamps, mouseStamps);
        EXPECT_TRUE(mouseHolds() == mouseHeld);
        EXPECT_EQ(w().Mouse().Model().keyMaps[0].at("btn_MouseKey_Click1").code, mouseClick1);
      }
    }
  }
  // The program ends while the disk is still full, and starts again: it finds the files as
  // they were before the failed saves ("A" and the mouse's button as they were, neither the
  // imported group nor the new ones) and puts the saved keys back on the keyboard, as the box
  // said it would.
  Refuse(Refusal::DiskFull);
  f.window.reset();
  test::ProcessEvents(20);
  SetAtomicWriteErrorsForTesting({});
  test::TakeMessageBoxes();
  p.Start();
  for (const fs::path& file : {f.KeyboardFolder() / "Config/Profile0.json", f.Folder() / "res/MouseVesk/MouseA/Config/MouseConfig.json",
                               f.Folder() / kMacroConfigFile}) {
    EXPECT_EQ(Bytes(file), before.at(file)) << file;
  }
  EXPECT_EQ(p.w().Keyboard().Model().slotMaps[0].at("btn_KBKey_A").keyCode, 4);
  constexpr int kAIndex = 9 * 8 + 1;
  const FirmwareState state = f.keyboard->State();
  const FirmwareSlot& slot = state.slots[0];
  const KeyAction a{slot.keys[kAIndex * 4], slot.keys[kAIndex * 4 + 1], slot.keys[kAIndex * 4 + 2],
                    slot.keys[kAIndex * 4 + 3]};
  EXPECT_EQ(a, FuncmatchAction(4, kAIndex));
  EXPECT_EQ(p.w().MacroStore().Groups().size(),
            nlohmann::json::parse(before.at(f.Folder() / kMacroConfigFile))["MacroGrpInfo"].size());
  EXPECT_TRUE(p.Leftovers().empty());
}

// The profile list's changes (add, rename, delete) stopped at every one of their writes, as a
// process killed there: the next start finds every profile's name with its own content, as
// before the change or as after it, never a mix, and no unfinished write is left.
TEST(FailedSaveRoad, ProfileChangesStoppedAtEveryWriteAreFoundWholeOrNotAtAll) {
  struct Change {
    const char* name;
    std::function<ProfileOpResult(KeyboardProfiles&)> run;
  };
  const Change changes[] = {
      {"add", [](KeyboardProfiles& p) { return p.AddProfile("Added"); }},
      {"rename", [](KeyboardProfiles& p) { return p.RenameProfile(3, "Renamed"); }},
      {"delete", [](KeyboardProfiles& p) { return p.DeleteProfile(2); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Through to the end once: its writes counted, the state before and after.
    std::vector<std::pair<std::string, std::string>> oldState;
    std::vector<std::pair<std::string, std::string>> newState;
    int writes = 0;
    {
      Program p;
      p.StartWithFiveProfiles();
      oldState = p.Profiles();
      SetAtomicWriteHookForTesting([&writes](const fs::path&) {
        ++writes;
        return true;
      });
      ASSERT_TRUE(change.run(p.w().Keyboard().Profiles()).ok());
      SetAtomicWriteHookForTesting({});
      p.Restart();
      newState = p.Profiles();
    }
    ASSERT_GT(writes, 0);
    ASSERT_NE(oldState, newState);
    // Stopped at write k: that write and every later one never happen.
    for (int k = 1; k <= writes; ++k) {
      SCOPED_TRACE("stopped at write " + std::to_string(k));
      Program p;
      p.StartWithFiveProfiles();
      int seen = 0;
      SetAtomicWriteHookForTesting([&seen, k](const fs::path&) { return ++seen < k; });
      change.run(p.w().Keyboard().Profiles());
      SetAtomicWriteHookForTesting({});
      p.Restart();
      const auto found = p.Profiles();
      EXPECT_TRUE(found == oldState || found == newState);
      EXPECT_TRUE(p.Leftovers().empty());
      test::TakeMessageBoxes();
    }
  }
}

// Temporary files an interrupted write left, at the top of res/ and beside a device's files,
// are gone after the start; the user's files beside them stay.
TEST(FailedSaveRoad, TheStartRemovesStaleTemporaryFiles) {
  Program p;
  const fs::path stale[] = {p.f.Folder() / "res/.Set.ini.tmp-0a1b2c3d",
                            p.f.KeyboardFolder() / "Config/.Profile0.json.tmp-zz00zz00",
                            p.f.Folder() / "res/MacroVesk/MacroData/.macroConfig.json.tmp-abcdefgh"};
  for (const fs::path& file : stale) ASSERT_TRUE(WriteFileAtomic(file, std::string(4096, 'x')));
  const std::string profile = Bytes(p.f.KeyboardFolder() / "Config/Profile0.json");
  p.Start();
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_EQ(Bytes(p.f.KeyboardFolder() / "Config/Profile0.json"), profile);
}

// Installed, the user's cache folder is swept like the others: unfinished writes of the
// extracted catalogue and of the fetched version file go at the next start.
TEST(FailedSaveRoad, TheStartSweepsTheUsersCacheFolderToo) {
  test::TempDir user;
  test::MainWindowFixture f;
  f.userFolders = {user / "config", user / "data", user / "cache"};
  ASSERT_TRUE(FillUserFolders({f.Folder(), f.userFolders}).errors.empty());
  const fs::path stale[] = {user / "cache/res/Home/Icons/.Ndevice.extracted.tmp-0a1b2c3d",
                            user / "cache/Version/.SeverVersion.json.tmp-zz00zz00",
                            user / "data/res/KeyboardVesk/KeyboardA/Config/.KBConfig.json.tmp-abcdefgh"};
  for (const fs::path& file : stale) test::WriteFileBytes(file, "half");
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
}

}  // namespace
}  // namespace zorv
