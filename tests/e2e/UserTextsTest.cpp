// What the user reads is in the window's language and is words: the file dialogs' filters,
// the system message boxes' captions and texts, through the real main window in English and
// in another language; and the program's log, from start to the first apply, is English.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MainWindowFixture.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// A character of the Chinese, Japanese or Korean scripts (or their full-width forms).
bool HasCjk(const std::string& utf8) {
  for (const char16_t c : Utf8ToUtf16(utf8)) {
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF))
      return true;
  }
  return false;
}

class UserTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
  }
  void TearDown() override {
    SetFileDialogHook({});
    SetSystemMessageBoxHook({});
  }
  CZorvMainWnd& w() { return *f.window; }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
  }
  void SetLanguage(const std::string& id) {
    w().Windows().SetLanguage(id);
    test::ProcessEvents();
  }
  std::string Text(const std::string& id, const char* section, const char* key) {
    return PrivateProfile::GetString(f.Folder() / "res/Language" / (id + ".ini"), section, key, "");
  }

  test::MainWindowFixture f;
};

TEST_F(UserTexts, TheLogFromStartToTheFirstApplyIsEnglish) {
  test::LogCapture log;
  f.Open();
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  bool readerLine = false;
  for (const auto& line : lines) {
    EXPECT_FALSE(HasCjk(line.text)) << line.text;
    readerLine = readerLine || line.text.find("input reader started") != std::string::npos;
  }
  EXPECT_TRUE(readerLine) << log.text();
  // No position file of the shipped pages misses a field its reader asks for.
  EXPECT_EQ(log.text().find("position file"), std::string::npos) << log.text();
}

// What the keyboard page wrote into its controls itself follows a language change at once:
// the scroll keys' caps and the outcome of the last write, on both layers.
TEST_F(UserTexts, ALanguageChangeRenamesTheScrollKeysAndTheOutcomeLine) {
  f.Open();
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);
  // An export says where it went.
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return f.Folder() / "mine.KB.Config"; });
  w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Export");
  ASSERT_TRUE(fs::exists(f.Folder() / "mine.KB.Config"));
  CControlUI* result = FindKeyboardControl(w().PaintManager(), u"apply_result");
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->IsVisible());
  const auto exported = [&](const char* id) {
    std::u16string text = Utf8ToUtf16(Text(id, "Keyboard", "ExportDone"));
    text.replace(text.find(u"%s"), 2, u"mine.KB.Config");
    return text;
  };
  for (const bool fnLayer : {false, true}) {
    SCOPED_TRACE(fnLayer ? "Fn layer" : "base layer");
    if (fnLayer) test::Click(FindKeyboardControl(w().PaintManager(), u"btn_FnEn1"));
    SetLanguage("lan_en");
    const std::u16string englishUp = test::TextOf(f.Find(u"btn_KB_Scr_Up"));
    const std::u16string englishDown = test::TextOf(f.Find(u"btn_KB_Scr_Dn"));
    EXPECT_EQ(test::TextOf(result), exported("lan_en"));
    SetLanguage("lan_de");
    EXPECT_EQ(test::TextOf(result), exported("lan_de"));
    EXPECT_EQ(result->ShownToolTip(), CDuiString(exported("lan_de")));
    EXPECT_NE(test::TextOf(f.Find(u"btn_KB_Scr_Up")), englishUp);
    EXPECT_NE(test::TextOf(f.Find(u"btn_KB_Scr_Dn")), englishDown);
    if (!fnLayer) {
      EXPECT_EQ(test::TextOf(f.Find(u"btn_KB_Scr_Up")), Utf8ToUtf16(Text("lan_de", "KeyboardUI", "Scroll up")));
    }
  }

  // The mouse page's line, said at the start's write, changes too while the page is hidden:
  // it is in the new language when the page opens.
  SetLanguage("lan_en");
  SetLanguage("lan_fr");
  w().Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && Idle(); }, 10000));
  test::ProcessEvents();
  CControlUI* mouseResult = f.Find(u"ver_mousepage") != nullptr
                                ? w().PaintManager().FindSubControlByName(f.Find(u"ver_mousepage"), u"apply_result")
                                : nullptr;
  ASSERT_NE(mouseResult, nullptr);
  EXPECT_TRUE(mouseResult->IsVisible());
  EXPECT_EQ(test::TextOf(mouseResult), Utf8ToUtf16(Text("lan_fr", "Mouse", "ApplySaved")));
}

// The tooltips the skin gives its controls are in the window's language and follow a change
// of it: the header's buttons, the macro page's, the lighting page's colour squares, a
// message box's close button; a tooltip the program wrote itself stays as it was written.
TEST_F(UserTexts, TheSkinsTooltipsSpeakTheWindowsLanguage) {
  f.Open();
  ASSERT_TRUE(Idle());
  CPaintManagerUI& pm = w().PaintManager();
  CControlUI* byProgram = f.Find(u"btn_close");
  ASSERT_NE(byProgram, nullptr);
  byProgram->SetToolTip(u"written by the program");
  struct Tip {
    CControlUI* control;
    const char* section;
    const char* key;
  };
  const Tip tips[] = {{f.Find(u"KbSet"), "OthersUI", "Sleep time"},
                      {f.Find(u"btn_min"), "OthersUI", "Minimise"},
                      {f.Find(u"ChangeSkin"), "OthersUI", "Light or dark"},
                      {f.Find(u"btn_Macro_Record"), "MacroUI", "Record keys into the selected macro"},
                      {f.Find(u"opt_Macro_AddMacGroup"), "MacroUI", "Add a group with one macro"},
                      {FindKeyboardControl(pm, u"btn_KBLed_ColVal0"), "KeyboardUI", "Choose a colour"}};
  for (const std::string file : {"lan_de", "lan_jp", "lan_en"}) {
    SCOPED_TRACE(file);
    SetLanguage(file);
    for (const Tip& tip : tips) {
      ASSERT_NE(tip.control, nullptr) << tip.key;
      const std::string expected = Text(file, tip.section, tip.key);
      EXPECT_FALSE(expected.empty()) << tip.key;
      EXPECT_EQ(tip.control->GetToolTip().ToUtf8(), expected) << tip.key;
    }
    EXPECT_EQ(byProgram->GetToolTip(), u"written by the program");
    // A message box made now: its close button.
    std::string closeTip;
    test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
      closeTip = box.PaintManager().FindControl(u"closebtn")->GetToolTip().ToUtf8();
      test::Click(box.PaintManager().FindControl(u"confirm_btn"));
    });
    ShowMessageBox(w().GetHWND(), u"Zorv", u"-", 0, {}, {}, BoxIcon::Info);
    EXPECT_EQ(closeTip, Text(file, "OthersUI", "Close"));
  }
}

// Every file dialog and every system message box the user can meet, in English and in German:
// its words are the language's, and the English ones hold no Chinese, Japanese or Korean.
TEST_F(UserTexts, FileFiltersAndBoxesSpeakTheWindowsLanguage) {
  struct Box {
    std::string text;
    std::string caption;
  };
  std::vector<Box> boxes;
  std::vector<FileDialogRequest> dialogs;
  f.Open();
  ASSERT_TRUE(Idle());
  SetSystemMessageBoxHook(
      [&](HWND, const CDuiString& text, const CDuiString& caption) { boxes.push_back({text.ToUtf8(), caption.ToUtf8()}); });
  SetFileDialogHook([&](HWND, const FileDialogRequest& request) {
    dialogs.push_back(request);
    return fs::path();  // cancelled
  });
  // A macro that holds the most actions there are, for the box of one action too many.
  ASSERT_FALSE(w().MacroStore().Groups().empty());
  ASSERT_FALSE(w().MacroStore().Groups()[0].MacroInfo.empty());
  w().MacroStore().EditGroups([](std::vector<MacroGroup>& groups) {
    MacroActions& a = groups[0].MacroInfo[0].macData;
    a.num = kMaxMacroActions;
    for (int i = 0; i < a.num; ++i) {
      a.macVal[static_cast<size_t>(i)] = 0x04;
      a.macSta[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 2);
    }
  });

  for (const std::string id : {"lan_en", "lan_de"}) {
    SCOPED_TRACE(id);
    SetLanguage(id);
    boxes.clear();
    dialogs.clear();
    // The dialogs: keyboard exchange file, key matrix, mouse exchange file, macro group.
    w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Export");
    test::Click(FindKeyboardControl(w().PaintManager(), u"ImportMatrix"));
    w().Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
    test::ProcessEvents(20);
    ASSERT_TRUE(test::ChooseFromMenu(f.Find(u"btn_Mouse_More"), u"Export"));
    test::Click(f.Find(u"btn_Mac"));
    test::ProcessEvents();
    ASSERT_NE(w().Pages().OwnMacroPage(), nullptr);
    w().Pages().OwnMacroPage()->OnMacroMenuCommand(u"group_import");
    // A command waits for a running apply before it opens its dialog.
    test::WaitFor([&] { return dialogs.size() >= 4; }, 10000);
    std::string asked;
    for (const FileDialogRequest& d : dialogs) asked += d.filterText + "; ";
    ASSERT_EQ(dialogs.size(), 4u) << asked;
    const char* filterKeys[] = {"FilesKeyboard", "FilesMatrix", "FilesMouse", "FilesMacro"};
    const char* patterns[] = {"*.KB.Config", "*.ini", "*.Mouse.Config", "*.Macro.Config"};
    for (size_t i = 0; i < dialogs.size(); ++i) {
      EXPECT_EQ(dialogs[i].filterText, Text(id, "Messages", filterKeys[i])) << filterKeys[i];
      EXPECT_EQ(dialogs[i].pattern, patterns[i]);
      if (id == "lan_en") {
        EXPECT_FALSE(HasCjk(dialogs[i].filterText)) << dialogs[i].filterText;
      }
    }

    // The boxes: one action too many for a macro; the updater that is not installed.
    auto* tree = ControlCast<CTreeViewUI>(f.Find(u"tre_Macro_GroupDisplay"));
    ASSERT_NE(tree, nullptr);
    test::Click(tree->GetItemAt(1));
    test::ProcessEvents();
    w().Pages().OwnMacroPage()->OnActionPopupClosed(kInsertAfter, MacroActionRow{0x04, "A", 1, 10});
    w().Windows().CheckUpdate();
    test::WaitFor([&] { return boxes.size() >= 2; }, 10000);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, Text(id, "Macro", "ActionLimit"));
    EXPECT_EQ(boxes[0].caption, Text(id, "Macro", "Tip"));
    EXPECT_EQ(boxes[1].text, Text(id, "Messages", "UpdaterStartFailed"));
    EXPECT_EQ(boxes[1].caption, Text(id, "OthersUI", "Tip"));
    for (const Box& box : boxes) {
      EXPECT_FALSE(box.caption.empty());
      if (id == "lan_en") {
        EXPECT_FALSE(HasCjk(box.text + box.caption)) << box.text << " | " << box.caption;
      }
    }
    EXPECT_EQ(w().MacroStore().Groups()[0].MacroInfo[0].macData.num, kMaxMacroActions);
    // Back to the keyboard's page.
    test::Click(f.Find(u"btn_kb_main"));
    ASSERT_TRUE(Idle());
  }
}

}  // namespace
}  // namespace zorv
