// The main window's small windows as the user meets them: their titles on the desktop, the
// start without a settings file, and the end of the program (its exit or its window closed)
// while one of them is open.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "MainWindowFixture.h"
#include "macro/PopMacroSetWnd.h"
#include "platform/PrivateProfile.h"
#include "ui/MsgWnd.h"
#include "ui/PopColorWnd.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::MainWindowFixture;

// The text the language file gives a key in [OthersUI].
std::u16string OthersText(const MainWindowFixture& f, const std::string& language, const std::string& key) {
  return CDuiString::FromUtf8(
             PrivateProfile::GetString(f.Folder() / "res/Language" / (language + ".ini"), "OthersUI", key))
      .str();
}

TEST(SmallWindows, AMissingSettingsFileStartsAWorkingWindowWithTheShippedValues) {
  MainWindowFixture f;
  ASSERT_TRUE(fs::remove(f.Folder() / "res/Set.ini"));
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  CZorvMainWnd& w = *f.window;
  EXPECT_TRUE(w.PaintManager().GetRoot() != nullptr);
  EXPECT_TRUE(w.Session().DeviceOpen());
  EXPECT_EQ(w.GetWindowText(), u"Zorv");
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Macros");
  EXPECT_EQ(w.Tray().Remind(), 1);
  // The file is whole again, with the values the program ships with.
  const SettingsFile shipped(fs::path(ZORV_SOURCE_DIR) / "res/Set.ini");
  for (const SettingKey& key : setting::kAll) {
    EXPECT_EQ(f.settings().Text(key), shipped.Text(key)) << key.section << "/" << key.key;
  }
}

TEST(SmallWindows, TitlesAreTheWindowsNamesInTheUsersLanguage) {
  MainWindowFixture f;
  f.settings().Write(setting::kLanguage, 4);  // German
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  CZorvMainWnd& w = *f.window;
  ASSERT_EQ(w.AppliedLanguage(), 4);
  test::Click(f.Find(u"KbSet"));
  test::ProcessEvents();
  CWindowWnd* sleep = CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {}));
  ASSERT_NE(sleep, nullptr);
  EXPECT_EQ(sleep->GetWindowText(), OthersText(f, "lan_de", "Sleep time"));
  EXPECT_FALSE(sleep->GetWindowText().IsEmpty());

  struct Modal {
    const char16_t* className;
    const char16_t* button;  // in the main window
    std::string key;
  };
  for (const Modal& m :
       {Modal{u"setting", u"btn_set", "Settings"}, Modal{u"SoftVersion", u"modal_popwnd_btn", "Version"},
        Modal{u"CloseWnd", u"btn_close", "Close"}}) {
    CDuiString title;
    test::WhenWindowShown(m.className, [&](WindowImplBase& window) {
      title = window.GetWindowText();
      window.Close(0);
    });
    test::Click(f.Find(m.button));
    test::ProcessEvents();
    EXPECT_EQ(title, OthersText(f, "lan_de", m.key)) << CDuiString(m.className).ToUtf8();
    EXPECT_NE(title, CDuiString(m.className));
  }
  // A message box is known by its title.
  CDuiString boxTitle;
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& window) {
    boxTitle = window.GetWindowText();
    window.Close(0);
  });
  ShowMessageBox(w.GetHWND(), u"Hinweis", u"Text", 0, {}, {}, BoxIcon::Info);
  EXPECT_EQ(boxTitle, u"Hinweis");
}

// Ways the program ends while a small window is open.
enum class End { Exit, MainWindowClosed };

// Ways a small window is open when the program ends: `open` opens it (a modal one runs its
// loop until the end comes, which `end` brings from inside it).
struct Opener {
  const char* name;
  const char16_t* className;
  bool modal;
  std::function<void(MainWindowFixture&)> open;
};

std::vector<Opener> Openers() {
  return {
      {"sleep time", u"SleepTimeWnd", false, [](MainWindowFixture& f) { test::Click(f.Find(u"KbSet")); }},
      {"settings", u"setting", true, [](MainWindowFixture& f) { test::Click(f.Find(u"btn_set")); }},
      {"version", u"SoftVersion", true,
       [](MainWindowFixture& f) { test::Click(f.Find(u"modal_popwnd_btn")); }},
      {"colour picker", u"PopColorWnd", true,
       [](MainWindowFixture& f) {
         ShowColorPicker(f.window->GetHWND(), CPopColorWnd::kKeyboard, 0xFF00FF00u, 100, 100, 374, 480,
                         f.Folder());
       }},
      {"message box", u"MsgWnd", true,
       [](MainWindowFixture& f) {
         ShowMessageBox(f.window->GetHWND(), u"Tip", u"Text", 0, {}, {}, BoxIcon::Info);
       }},
      {"action popup", u"CPopMacroSetWnd", true,
       [](MainWindowFixture& f) {
         auto* popup = new CPopMacroSetWnd(f.window->Texts().macroPopUI);
         ASSERT_NE(
             popup->Create(f.window->GetHWND(), CPopMacroSetWnd::kWindowName, WS_POPUP, WS_EX_TOOLWINDOW),
             nullptr);
         popup->ShowModal();
       }},
  };
}

// One case a process (ending the program ends it for good): a window of Openers() and an end.
class EndWithASmallWindowOpen : public ::testing::TestWithParam<std::tuple<int, End>> {};

TEST_P(EndWithASmallWindowOpen, EndsCleanly) {
  const Opener opener = Openers()[static_cast<size_t>(std::get<0>(GetParam()))];
  const End end = std::get<1>(GetParam());
  MainWindowFixture f;
  f.settings().Write(setting::kCloseOption, 1);
  f.settings().Write(setting::kRemind, 0);
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  CZorvMainWnd& w = *f.window;
  const auto bringEnd = [&] {
    if (end == End::Exit) {
      w.Tray().ExitApplication();  // the tray menu's "exit" and a stop signal go this way
    } else {
      w.PostMessage(WM_CLOSE, 0, 0);
    }
  };
  bool seen = false;
  if (opener.modal) {
    test::WhenWindowShown(opener.className, [&](WindowImplBase&) {
      seen = true;
      bringEnd();
    });
    opener.open(f);  // returns once the end has ended the window's run
  } else {
    opener.open(f);
    test::ProcessEvents();
    seen = IsWindow(FindWindow(opener.className, {}));
    bringEnd();
  }
  ASSERT_TRUE(seen);
  ASSERT_TRUE(test::WaitFor([&] { return w.Tray().ExitFinished(); }, 10000));
  test::ProcessEvents();
  EXPECT_FALSE(IsWindow(FindWindow(opener.className, {})));
  // The main window goes, and with it everything it had.
  f.window.reset();
  test::ProcessEvents(20);
}

INSTANTIATE_TEST_SUITE_P(SmallWindows, EndWithASmallWindowOpen,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Openers().size())),
                                            ::testing::Values(End::Exit, End::MainWindowClosed)),
                         [](const ::testing::TestParamInfo<std::tuple<int, End>>& info) {
                           std::string name = Openers()[static_cast<size_t>(std::get<0>(info.param))].name;
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name + (std::get<1>(info.param) == End::Exit ? "_exit" : "_window_closed");
                         });

TEST(SmallWindows, TheMainWindowGoesWhileTheSleepTimeWindowIsOpen) {
  MainWindowFixture f;
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  test::Click(f.Find(u"KbSet"));
  test::ProcessEvents();
  const HWND sleep = FindWindow(u"SleepTimeWnd", {});
  ASSERT_TRUE(IsWindow(sleep));
  // Its edit has the focus, as after a click into it.
  test::Click(CWindowWnd::FromHandle(sleep) != nullptr
                  ? static_cast<WindowImplBase*>(CWindowWnd::FromHandle(sleep))
                        ->PaintManager()
                        .FindControl(u"Edit_Sleep_Time")
                  : nullptr);
  f.window.reset();
  test::ProcessEvents(20);
  EXPECT_FALSE(IsWindow(sleep));
}

}  // namespace
}  // namespace zorv
