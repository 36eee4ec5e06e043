// Commands that replace the user's work (a reset, an import, a profile's deletion) ask first,
// naming what they replace. While the question is open and after "Cancel" nothing changes, on
// disk or on the device; after the confirming button the command is carried out. A reset
// touches only what it resets: the sleep time the keyboard and the mouse share stays as the
// user set it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "MainWindowFixture.h"
#include "keyboard/KBSetPopup.h"
#include "platform/AtomicFile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/ReplaceQuestion.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

constexpr int kSharedSleepMinutes = 23;

// The main window with the keyboard and the mouse, on the keyboard's page or the mouse's.
class Road {
 public:
  void Start(bool mousePage) {
    mousePage_ = mousePage;
    f.keyboard = f.backend.AddSampleKeyboard();
    mouse = f.backend.AddSampleMouse();
    f.settings().Write(setting::kSleepTime, kSharedSleepMinutes);
    f.Open();
    ASSERT_TRUE(Idle());
    if (mousePage) {
      w().Pages().OpenDevicePage(1, u"ClickDevice");
      ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded(); }, 10000));
      ASSERT_TRUE(Idle());
    }
    test::ProcessEvents(20);
  }
  CZorvMainWnd& w() { return *f.window; }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
  }
  // An item of the page's "more" menu, chosen as the user does.
  void Menu(const char16_t* item) {
    CControlUI* more =
        mousePage_ ? f.Find(u"btn_Mouse_More") : FindKeyboardControl(w().PaintManager(), u"btn_KB_More");
    test::ChooseFromMenu(more, item);
  }
  std::map<fs::path, std::string> DataFiles() {
    std::map<fs::path, std::string> files;
    for (const char* data :
         {"res/KeyboardVesk/KeyboardA/Config", "res/MouseVesk/MouseA/Config", "res/MacroVesk/MacroData"}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(f.Folder() / data)) {
        std::string bytes;
        if (entry.is_regular_file() && ReadWholeFile(entry.path(), bytes)) files[entry.path()] = bytes;
      }
    }
    ReadWholeFile(f.Folder() / "res/Set.ini", files[f.Folder() / "res/Set.ini"]);
    return files;
  }
  std::u16string SlotProfileName(int slot) {
    return Utf8ToUtf16(*w().Keyboard().SlotProfileNames()[static_cast<size_t>(slot)]);
  }
  KeySetting& KeyA(int slot) {
    return w().Keyboard().Model().slotMaps[static_cast<size_t>(slot)].at("btn_KBKey_A");
  }
  int MouseKey1() { return w().Mouse().Model().keyMaps[0].at("btn_MouseKey_Click1").code; }

  test::MainWindowFixture f;
  std::shared_ptr<SimulatedDevice> mouse;
  bool mousePage_ = false;
};

TEST(ReplaceQuestionsRoad, EachCommandAsksNamingWhatItReplacesAndChangesNothingUntilConfirmed) {
  struct Case {
    const char* name;
    bool mousePage;
    // Makes the user's own work the command would replace; the question's expected text.
    std::function<std::u16string(Road&)> prepare;
    std::function<void(Road&)> command;
    // Whether the command was carried out.
    std::function<bool(Road&)> done;
  };
  const auto messages = [](Road& t) { return t.w().Texts().messages; };
  const Case cases[] = {
      {"keyboard profile reset", false,
       [&](Road& t) {
         t.KeyA(0).keyCode = 41;
         EXPECT_TRUE(t.w().Keyboard().Profiles().SaveCurrentProfile().ok());
         return ReplaceQuestionText(messages(t), Replacing::KeyboardProfileReset, {t.SlotProfileName(0)});
       },
       [](Road& t) { t.Menu(u"Reset"); }, [](Road& t) { return t.KeyA(0).keyCode != 41; }},
      {"keyboard import", false,
       [&](Road& t) {
         nlohmann::json document = t.w().Keyboard().Model().BuildExportCurJson();
         document["KBconfig"]["KBKey"]["btn_KBKey_A"] = 41;
         EXPECT_TRUE(WriteFileAtomic(t.f.Folder() / "mine.KB.Config", document.dump()));
         SetFileDialogHook([&t](HWND, const FileDialogRequest&) { return t.f.Folder() / "mine.KB.Config"; });
         return ReplaceQuestionText(messages(t), Replacing::KeyboardImportOne,
                                    {u"mine.KB.Config", t.SlotProfileName(0)});
       },
       [](Road& t) { t.Menu(u"Import"); }, [](Road& t) { return t.KeyA(0).keyCode == 41; }},
      {"profile delete", false,
       [&](Road& t) {
         test::Click(FindKeyboardControl(t.w().PaintManager(), u"DefaultProfile1"));
         EXPECT_TRUE(t.Idle());
         test::Click(FindKeyboardControl(t.w().PaintManager(), u"Btn_AddProfile"));
         EXPECT_EQ(t.w().Keyboard().Profiles().ProfileCount(), 3);
         return ReplaceQuestionText(messages(t), Replacing::ProfileDelete,
                                    {Utf8ToUtf16(t.w().Keyboard().Profiles().Profiles()[2].displayName)});
       },
       [](Road& t) {
         auto* list =
             ControlCast<CListUI>(FindKeyboardControl(t.w().PaintManager(), u"list_KBSet_ProfileVal"));
         test::Click(t.w().PaintManager().FindSubControlByName(list->GetItemAt(2), u"DeleteProfile"));
       },
       [](Road& t) { return t.w().Keyboard().Profiles().ProfileCount() == 2; }},
      {"mouse reset", true,
       [&](Road& t) {
         t.w().Mouse().Model().keyMaps[0]["btn_MouseKey_Click1"].code = 5;
         return ReplaceQuestionText(messages(t), Replacing::MouseReset);
       },
       [](Road& t) { t.Menu(u"Reset"); }, [](Road& t) { return t.MouseKey1() != 5; }},
      {"mouse import", true,
       [&](Road& t) {
         const fs::path file = t.f.Folder() / "mine.Mouse.Config";
         EXPECT_TRUE(t.w().Mouse().ExportMouseConfig(file).ok());
         std::string bytes;
         ReadWholeFile(file, bytes);
         nlohmann::json document = nlohmann::json::parse(bytes);
         document["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"][0] = 5;
         EXPECT_TRUE(WriteFileAtomic(file, document.dump()));
         SetFileDialogHook([file](HWND, const FileDialogRequest&) { return file; });
         return ReplaceQuestionText(messages(t), Replacing::MouseImport, {u"mine.Mouse.Config"});
       },
       [](Road& t) { t.Menu(u"Import"); }, [](Road& t) { return t.MouseKey1() == 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road t;
    t.Start(c.mousePage);
    const std::u16string question = c.prepare(t);
    ASSERT_TRUE(t.Idle());
    test::ProcessEvents(20);
    const auto files = t.DataFiles();
    t.f.keyboard->ClearFrames();
    t.mouse->ClearFrames();

    // Cancelled: the question named what it replaces, offered the command and "Cancel", and
    // nothing changed.
    test::AnsweredBox seen;
    test::AnswerMessageBox(false, &seen);
    c.command(t);
    ASSERT_TRUE(t.Idle());
    test::ProcessEvents(20);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, question);
    EXPECT_EQ(seen.buttons.size(), 2u);
    EXPECT_FALSE(c.done(t));
    EXPECT_TRUE(t.DataFiles() == files);
    EXPECT_TRUE(t.f.keyboard->Frames().empty());
    EXPECT_TRUE(t.mouse->Frames().empty());

    // Confirmed: carried out, and the shared sleep time is as the user set it.
    test::AnswerMessageBox(true, &seen);
    c.command(t);
    ASSERT_TRUE(t.Idle());
    test::ProcessEvents(20);
    EXPECT_TRUE(c.done(t));
    EXPECT_EQ(t.f.settings().Int(setting::kSleepTime), kSharedSleepMinutes);
    EXPECT_EQ(t.w().Keyboard().Model().sleepTime, kSharedSleepMinutes);
    EXPECT_EQ(t.w().Mouse().Model().sleepTime, kSharedSleepMinutes);
    if (c.mousePage) {
      EXPECT_EQ(t.mouse->State().sleepSeconds, kSharedSleepMinutes * 60);
    }
    SetFileDialogHook({});
  }
}

}  // namespace
}  // namespace zorv
