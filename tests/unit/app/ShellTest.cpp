// The main window without devices: start-up, the connection box, silent starts and the
// autostart entry, the router and the made-up notifications of the pages, the skin sets,
// the close road, the notification area, and the language.

#include <gtest/gtest.h>

#include <map>

#include "MainWindowFixture.h"
#include "platform/AutoStart.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::MainWindowFixture;
using test::RecordingPage;

// The profile file the keyboard's current slot holds.
fs::path CurrentProfileFile(CZorvMainWnd& w) {
  KeyboardProfiles& p = w.Keyboard().Profiles();
  return p.ProfileFile(p.SlotProfile(p.CurrentSlot()));
}

TEST(Startup, WithoutDevicesTheKeyboardPageLoadsAndTheNoDeviceBoxShows) {
  MainWindowFixture f;
  f.Open();
  CZorvMainWnd& w = *f.window;
  EXPECT_FALSE(w.Session().DeviceOpen());
  EXPECT_EQ(w.Session().LinkState(), 0);
  EXPECT_EQ(w.Session().CurrentDeviceSlot(), 1);
  EXPECT_EQ(w.Connection().ConnectionBoxKind(), kBoxNoDevice);
  EXPECT_EQ(w.Connection().ConnectionBoxText(), u"No device is connected. Connect a keyboard or a mouse.");
  // The macro page works without a device; the header's picture says that none is plugged in.
  EXPECT_TRUE(f.Find(u"btn_Mac")->IsEnabled());
  EXPECT_EQ(f.Find(u"connect_state")->GetBkImage(), u"Popup/unplugged.png");
  EXPECT_FALSE(f.Find(u"in_charge")->IsVisible());
  // The page of the first catalogue entry, loaded from its folder all the same.
  EXPECT_EQ(w.Pages().CurrentKeyboardFolder(), u"KeyboardA");
  EXPECT_EQ(w.Pages().CurrentPage(), DevicePage::Keyboard);
  EXPECT_EQ(w.Keyboard().DataFolder(), f.KeyboardFolder());
  EXPECT_GT(w.Keyboard().Profiles().ProfileCount(), 0);
  EXPECT_EQ(w.Texts().keyboard.Text(u"Tip"), u"Tip");
  EXPECT_FALSE(w.Keyboard().KeyNames().empty());
  EXPECT_FALSE(w.MacroStore().Groups().empty());
  // Language 1: the window name of lan_en.ini, the tray tip, the keyboard tab selected.
  EXPECT_EQ(w.GetWindowText(), u"Zorv");
  EXPECT_TRUE(w.Tray().TrayIcon().IsCreated());
  EXPECT_EQ(w.Tray().TrayIcon().GetTooltipText(), u"Zorv");
  EXPECT_TRUE(test::IsSelected(f.Find(u"btn_kb")));
  EXPECT_FALSE(f.Find(u"btn_kb_main")->IsVisible());
  EXPECT_FALSE(w.Tray().Hidden());
  EXPECT_TRUE(w.IsWindowVisible());
  EXPECT_EQ(w.Tray().CloseOption(), 0);
  EXPECT_EQ(w.Tray().Remind(), 1);
  EXPECT_TRUE(f.boxes.empty());
}

TEST(Startup, ASilentStartShowsNoBoxAndHidesWhenTheSettingsSaySo) {
  struct Case {
    const char* commandLine;
    int autoOpen;
    int autoHide;
    bool shown;
    bool box;
  };
  const Case cases[] = {
      {"-silent", 1, 1, false, false}, {"-silent", 1, 0, true, false}, {"-silent", 0, 1, true, false},
      {"-silent x", 1, 1, true, true}, {"", 1, 1, true, true},
  };
  for (const Case& c : cases) {
    MainWindowFixture f;
    f.settings().Write(setting::kAutomaticallyOpenEn, c.autoOpen);
    f.settings().Write(setting::kAutomaticallyHideEn, c.autoHide);
    f.Open(c.commandLine);
    test::ProcessEvents(50);
    const std::string what =
        std::string(c.commandLine) + " " + std::to_string(c.autoOpen) + std::to_string(c.autoHide);
    EXPECT_EQ(f.window->IsWindowVisible(), c.shown) << what;
    EXPECT_EQ(f.window->Connection().ConnectionBoxKind() != 0, c.box) << what;
    // Hidden after the start: the user cannot see the window.
    EXPECT_EQ(f.window->Tray().Hidden(), !c.shown) << what;
  }
}

TEST(Startup, TheSessionStartEntryFollowsTheSettings) {
  {
    MainWindowFixture f;
    f.settings().Write(setting::kAutomaticallyOpenEn, 1);
    f.settings().Write(setting::kAutomaticallyHideEn, 1);
    f.Open();
    EXPECT_EQ(ReadAutoStartExec("Zorv"), DesktopExecLine(ProgramFile(), {"-silent"}));
  }
  {
    // Switched off: an entry left from before goes at window set-up.
    MainWindowFixture f;
    ASSERT_TRUE(WriteAutoStartEntry("Zorv", ProgramFile(), {}));
    ASSERT_TRUE(WriteAutoStartEntry("Other", ProgramFile(), {}));
    f.Open();
    EXPECT_EQ(ReadAutoStartExec("Zorv"), "");
    EXPECT_NE(ReadAutoStartExec("Other"), "");
  }
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Make();
    f.window->Pages().SetKeyboardPage(&keyboardPage, nullptr);
    f.window->Pages().SetMousePage(&mousePage);
    f.window->Pages().SetMacroPage(&macroPage);
    f.Open();
    keyboardPage.notes.clear();
  }
  CZorvMainWnd& w() { return *f.window; }
  void ShowMacroTab() {
    ControlCast<COptionUI>(f.Find(u"btn_Mac"))->Selected(true, false);
    Send(Note(u"click", u"btn_Mac"));
    test::ProcessEvents();
  }
  void Send(TNotifyUI note) { w().Notify(note); }
  static TNotifyUI Note(const char16_t* type, const char16_t* sender, WPARAM wParam = 0) {
    TNotifyUI n;
    n.sType = type;
    n.sSenderName = sender;
    n.wParam = wParam;
    return n;
  }
  void ClearNotes() {
    keyboardPage.notes.clear();
    mousePage.notes.clear();
    macroPage.notes.clear();
  }

  MainWindowFixture f;
  RecordingPage keyboardPage;
  RecordingPage mousePage;
  RecordingPage macroPage;
};

TEST_F(Shell, PagesAreBuiltFromTheSkinFolderAndTakeTheTexts) {
  ASSERT_EQ(keyboardPage.layouts.size(), 1u);
  EXPECT_EQ(keyboardPage.layouts[0], f.Folder() / "res/SkinDark/KeyboardVesk/KeyboardA");
  EXPECT_EQ(keyboardPage.textsTaken, 1);
  EXPECT_EQ(macroPage.textsTaken, 1);
}

TEST_F(Shell, TheRouterFollowsThePageKindAndTheMacroTab) {
  // Notifications go to the device page of the page kind; "macrolistitem" makes it the keyboard.
  Send(Note(u"click", u"btn_KBKey_A"));
  EXPECT_EQ(keyboardPage.Log(), "click:btn_KBKey_A");
  Send(Note(u"itemclick", u"macrolistitem"));
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);

  ShowMacroTab();
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Macro);
  EXPECT_EQ(w().Pages().LastNavButton(), u"btn_Mac");
  EXPECT_TRUE(f.Find(u"btn_kb_main")->IsVisible());
  ClearNotes();
  Send(Note(u"click", u"btn_Macro_Record"));
  Send(Note(u"click", u"btn_Mouse_SelProfile"));
  EXPECT_EQ(mousePage.Log(), "");
  EXPECT_EQ(macroPage.Log(), "click:btn_Macro_Record");
  // The mouse page's own menu buttons keep reaching the device page (the keyboard, by kind).
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Macro);
  EXPECT_EQ(keyboardPage.Log(), "click:btn_Mouse_SelProfile");

  // Back to the device page: the same folder is only refreshed, not loaded again.
  test::Click(f.Find(u"btn_kb_main"));
  EXPECT_EQ(w().Pages().LastNavButton(), u"btn_kb_main");
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  EXPECT_EQ(keyboardPage.layouts.size(), 1u);
  EXPECT_TRUE(f.Find(u"btn_Mac")->IsVisible());
  EXPECT_FALSE(f.Find(u"btn_kb_main")->IsVisible());
}

// What the running program made of every control: texts, shown parts, selections, places.
std::map<CControlUI*, std::string> ControlStates(CPaintManagerUI& pm) {
  std::map<CControlUI*, std::string> states;
  pm.GetRoot()->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        const RECT rc = c->GetPos();
        (*static_cast<std::map<CControlUI*, std::string>*>(data))[c] =
            c->GetText().ToUtf8() + "|" + std::to_string(c->IsVisible()) + std::to_string(c->IsEnabled()) +
            std::to_string(test::IsSelected(c)) + "|" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
            std::to_string(rc.right) + "," + std::to_string(rc.bottom);
        return nullptr;
      },
      &states, UIFIND_ALL);
  return states;
}

TEST_F(Shell, ChangeSkinSwitchesBetweenTheTwoSetsAndRebuildsThePage) {
  CControlUI* root = f.Find(u"mainwnd_root");
  EXPECT_EQ(root->GetBkColor(), 0xFF16181Du);
  // The header names a device, as when one is connected.
  f.Find(u"lab_DeviceName")->SetText(u"Zorv KeyboardA");
  const std::map<CControlUI*, std::string> before = ControlStates(w().PaintManager());
  test::Click(f.Find(u"ChangeSkin"));
  // Only the look changed: the colours a fresh start in the light set gives, texts and
  // states as they were.
  EXPECT_EQ(ControlStates(w().PaintManager()), before);
  EXPECT_EQ(w().PaintManager().GetDefaultFontColor(), 0xFF1F2328u);
  EXPECT_EQ(ControlCast<COptionUI>(f.Find(u"btn_Mac"))->GetTextColor(), 0xFF1F2328u);
  EXPECT_EQ(ControlCast<CLabelUI>(f.Find(u"lab_DeviceName"))->GetTextColor(), 0xFF6B7280u);
  EXPECT_EQ(f.settings().Text(setting::kResPath), "res/SkinLight");
  EXPECT_EQ(w().ResourceRoot(), "./res/SkinLight");
  EXPECT_EQ(CPaintManagerUI::GetResourcePath().ToUtf8(), (f.Folder() / "res/SkinLight/").string());
  EXPECT_EQ(root->GetBkColor(), 0xFFF3F5F8u);
  ASSERT_EQ(keyboardPage.layouts.size(), 2u);
  EXPECT_EQ(keyboardPage.layouts[1], f.Folder() / "res/SkinLight/KeyboardVesk/KeyboardA");
  EXPECT_EQ(w().Home().root, "./res/SkinLight");
  // The texts stay those of the language.
  EXPECT_EQ(test::TextOf(f.Find(u"btn_Mac")), u"Macros");

  test::Click(f.Find(u"ChangeSkin"));
  EXPECT_EQ(f.settings().Text(setting::kResPath), "res/SkinDark");
  EXPECT_EQ(root->GetBkColor(), 0xFF16181Du);
  EXPECT_EQ(keyboardPage.layouts.size(), 3u);
  EXPECT_EQ(ControlStates(w().PaintManager()), before);
  EXPECT_EQ(ControlCast<COptionUI>(f.Find(u"btn_Mac"))->GetTextColor(), 0xFFE6E8EBu);
}

TEST_F(Shell, TheCloseButtonFollowsTheStoredChoice) {
  f.settings().Write(setting::kRemind, 0);
  w().Tray().Answers().SetRemind(0);
  EXPECT_EQ(w().Tray().Remind(), 0);
  const fs::path profile = CurrentProfileFile(w());
  ASSERT_TRUE(fs::remove(profile));

  test::Click(f.Find(u"btn_close"));
  EXPECT_TRUE(w().Tray().Hidden());
  EXPECT_FALSE(w().IsWindowVisible());
  EXPECT_FALSE(w().Tray().Exiting());
  EXPECT_TRUE(fs::exists(profile));  // saved on hiding
  EXPECT_TRUE(w().Tray().TrayIcon().IsCreated());

  // The icon's menu brings it back.
  w().Tray().OnTrayIcon(WM_RBUTTONUP);
  ASSERT_TRUE(test::ChooseMenuItem(u"show"));
  EXPECT_FALSE(w().Tray().Hidden());
  EXPECT_TRUE(w().IsWindowVisible());

  w().Windows().SetCloseOption(1);
  EXPECT_EQ(f.settings().Int(setting::kCloseOption), 1);
  ASSERT_TRUE(fs::remove(profile));
  test::Click(f.Find(u"btn_close"));
  EXPECT_TRUE(w().Tray().Exiting());
  EXPECT_TRUE(fs::exists(profile));  // saved on exit
  EXPECT_FALSE(w().Tray().TrayIcon().IsCreated());
}

// The notification area goes (its host ended) while the window is hidden in it: the window
// comes back, since nothing else would lead the user to it.
TEST_F(Shell, TheWindowComesBackWhenTheNotificationAreaGoesWhileItIsHidden) {
  f.settings().Write(setting::kRemind, 0);
  w().Tray().Answers().SetRemind(0);
  test::Click(f.Find(u"btn_close"));
  ASSERT_TRUE(w().Tray().Hidden());
  ASSERT_FALSE(w().IsWindowVisible());
  // Still there: the window stays hidden.
  test::ProcessEvents(static_cast<int>(kTrayWatchMs) + 200);
  EXPECT_TRUE(w().Tray().Hidden());

  w().Tray().SetTrayAvailableForTesting(false);
  EXPECT_TRUE(test::WaitFor([&] { return w().IsWindowVisible(); }, 3 * static_cast<int>(kTrayWatchMs)));
  EXPECT_FALSE(w().Tray().Hidden());
  EXPECT_FALSE(w().Tray().Exiting());
}

TEST_F(Shell, TheCloseConfigurationIsStoredAsItIsChosen) {
  // The settings window's and the close prompt's choices, each half on its own.
  struct Case {
    bool option;  // else the reminder
    int value;
    int wantOption;
    int wantRemind;
  };
  for (const Case& c : {Case{true, 1, 1, 1}, Case{false, 0, 1, 0}, Case{false, 1, 1, 1}, Case{true, 0, 0, 1}}) {
    CloseConfig& config = c.option ? static_cast<CloseConfig&>(w().Windows())
                                   : static_cast<CloseConfig&>(w().Tray().Answers());
    c.option ? config.SetCloseOption(c.value) : config.SetRemind(c.value);
    EXPECT_EQ(w().Tray().CloseOption(), c.wantOption) << c.option << " " << c.value;
    EXPECT_EQ(w().Tray().Remind(), c.wantRemind) << c.option << " " << c.value;
    EXPECT_EQ(f.settings().Int(setting::kCloseOption), c.wantOption);
    EXPECT_EQ(f.settings().Int(setting::kRemind), c.wantRemind);
  }
  // The prompt's choice: 0 hides.
  w().Tray().Answers().CloseChosen();
  EXPECT_TRUE(w().Tray().Hidden());
  EXPECT_FALSE(w().Tray().Exiting());
}

TEST_F(Shell, TheConnectionBoxClosingHidesAndTheIconBringsTheWindowBack) {
  ASSERT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  // Its close button.
  auto* box = dynamic_cast<CMsgWnd*>(CWindowWnd::FromHandle(w().Connection().ConnectionBox()));
  ASSERT_NE(box, nullptr);
  test::Click(box->PaintManager().FindControl(u"closebtn"));
  EXPECT_TRUE(w().Tray().Hidden());
  EXPECT_FALSE(w().IsWindowVisible());
  // While hidden, a refresh without a device makes no box.
  w().Session().RefreshConnectionUI(false);
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  // The double-click: shown, and still no device, so the box is back.
  w().SendMessage(WM_TRAYICON, 0, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(w().Tray().Hidden());
  EXPECT_TRUE(w().IsWindowVisible());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  // A later start of the program brings the window back with the box its state calls for.
  w().Tray().HideToTray();
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  w().Tray().BringBackForLaterStart();
  EXPECT_TRUE(w().IsWindowVisible());
  EXPECT_FALSE(w().Tray().Hidden());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
}

TEST_F(Shell, NoApplyStartsWithoutADevice) {
  w().Keyboard().RequestApply(ApplyRequest::Full(0));
  EXPECT_FALSE(w().Keyboard().IsBusy());
  w().Keyboard().RequestSleepTime(7);
  EXPECT_EQ(w().Keyboard().Model().sleepTime, 7);
  EXPECT_FALSE(w().Keyboard().IsBusy());
}

}  // namespace
}  // namespace zorv
