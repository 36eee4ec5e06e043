// What the window says when there is nothing to show, and the small windows' ways out, met
// as a user meets them in the main window: without a device the header and its box say so
// and the macro page works; a lighting mode without settings says so; Escape closes each
// dialog as its cancel button does; the version window shows the installed version at once
// and dims the window behind it.

#include <gtest/gtest.h>

#include <functional>

#include "MainWindowFixture.h"
#include "app/CloseWnd.h"
#include "app/SoftVersion.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardLightPage.h"
#include "macro/MacroPage.h"
#include "platform/ProgramFolder.h"
#include "ui/ApplyProgress.h"
#include "ui/MainWindowPage.h"

namespace zorv {
namespace {

TEST(EmptyStatesRoad, WithoutADeviceTheHeaderAndItsBoxSaySoAndTheMacroPageWorks) {
  for (const char* set : {"SkinDark", "SkinLight"}) {
    SCOPED_TRACE(set);
    test::MainWindowFixture f(set);
    f.Open();
    CZorvMainWnd& w = *f.window;
    EXPECT_EQ(test::TextOf(f.Find(u"lab_DeviceName")), u"No device connected");
    EXPECT_EQ(f.Find(u"connect_state")->GetBkImage(), u"Popup/unplugged.png");

    // The box says what to do; its default (the accented button on the right) is "Later".
    auto* box = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"MsgWnd", {})));
    ASSERT_NE(box, nullptr);
    CControlUI* later = box->PaintManager().FindControl(u"cancel_btn");
    CControlUI* exit = box->PaintManager().FindControl(u"confirm_btn");
    EXPECT_EQ(test::TextOf(later), u"Later");
    EXPECT_GT(later->GetPos().left, exit->GetPos().right);
    EXPECT_TRUE(f.Find(apply_progress::kOverlay)->IsVisible());

    // "Later": the window is the user's again, and its macro page works without a device.
    test::Click(later);
    test::ProcessEvents();
    EXPECT_EQ(FindWindow(u"MsgWnd", {}), nullptr);
    EXPECT_FALSE(f.Find(apply_progress::kOverlay)->IsVisible());
    EXPECT_FALSE(w.Tray().Exiting());
    ASSERT_TRUE(f.Find(main_wnd::kMacroTab)->IsEnabled());
    test::Click(f.Find(main_wnd::kMacroTab));
    test::ProcessEvents();
    const size_t groups = w.MacroStore().Groups().size();
    test::Click(f.Find(macro_page::kAddGroupButton));
    test::ProcessEvents();
    EXPECT_EQ(w.MacroStore().Groups().size(), groups + 1);
  }
}

TEST(EmptyStatesRoad, ALightingModeWithoutSettingsSaysSo) {
  test::MainWindowFixture f;
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
  CPaintManagerUI& pm = f.window->PaintManager();
  test::Click(FindKeyboardControl(pm, u"opt_KBPage_Light"));
  test::ProcessEvents();
  auto* modes = ControlCast<CComboUI>(FindKeyboardControl(pm, kb_led::kModeCombo));
  CControlUI* none = FindKeyboardControl(pm, kb_led::kNoSettings);
  ASSERT_NE(none, nullptr);
  struct Case {
    int mode;
    bool empty;
  };
  // Static has colours, brightness and speed; Rain to Custom have nothing to set.
  for (const Case c : {Case{0, false}, Case{8, true}, Case{13, true}, Case{1, false}}) {
    SCOPED_TRACE(c.mode);
    test::ChooseComboItem(modes, c.mode);
    ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
    test::ProcessEvents();
    EXPECT_EQ(none->IsVisible(), c.empty);
    EXPECT_EQ(FindKeyboardControl(pm, kb_led::kColourTitle)->IsVisible(), !c.empty);
  }
  EXPECT_EQ(test::TextOf(none), u"This lighting mode has no settings to change.");
}

// Escape in each dialog does what its cancel does: the window goes and nothing is stored.
TEST(EmptyStatesRoad, EscapeClosesEachDialogAsItsCancelDoes) {
  test::MainWindowFixture f;
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  CZorvMainWnd& w = *f.window;
  ASSERT_TRUE(test::WaitFor([&] { return !w.Keyboard().IsBusy(); }, 10000));
  const auto escapeIn = [](const char16_t* windowClass) {
    test::WhenWindowShown(windowClass,
                          [](WindowImplBase& dialog) { test::PressKey(dialog, Qt::Key_Escape); });
  };

  // The settings window.
  escapeIn(u"setting");
  test::Click(f.Find(u"btn_set"));
  test::ProcessEvents();
  EXPECT_EQ(FindWindow(u"setting", {}), nullptr);
  EXPECT_FALSE(f.Find(apply_progress::kSettingOverlay)->IsVisible());

  // The close prompt: the window stays, the stored choice too.
  ASSERT_NE(w.Tray().Remind(), 0);
  const int option = f.settings().Int(setting::kCloseOption);
  escapeIn(u"CloseWnd");
  test::Click(f.Find(u"btn_close"));
  test::ProcessEvents();
  EXPECT_FALSE(w.Tray().Exiting());
  EXPECT_FALSE(w.Tray().Hidden());
  EXPECT_EQ(f.settings().Int(setting::kCloseOption), option);

  // The colour picker of the lighting page: the colour stays.
  CPaintManagerUI& pm = w.PaintManager();
  test::Click(FindKeyboardControl(pm, u"opt_KBPage_Light"));
  test::ProcessEvents();
  CControlUI* colour = FindKeyboardControl(pm, u"btn_KBLed_ColVal0");
  const DWORD before = colour->GetBkColor();
  bool picked = false;
  test::WhenWindowShown(u"PopColorWnd", [&](WindowImplBase& picker) {
    picked = true;
    test::PressKey(picker, Qt::Key_Escape);
  });
  test::Click(colour);
  test::ProcessEvents();
  EXPECT_TRUE(picked);
  EXPECT_EQ(FindWindow(u"PopColorWnd", {}), nullptr);
  EXPECT_EQ(colour->GetBkColor(), before);

  // The version window: it shows the installed version as it opens and dims the window
  // behind it while it is open.
  bool dimmed = false;
  std::u16string versions;
  test::WhenWindowShown(u"SoftVersion", [&](WindowImplBase& version) {
    dimmed = f.Find(apply_progress::kSettingOverlay)->IsVisible();
    versions = test::TextOf(version.PaintManager().FindControl(u"lab_IndexVersion"));
    test::PressKey(version, Qt::Key_Escape);
  });
  test::Click(f.Find(u"modal_popwnd_btn"));
  test::ProcessEvents();
  EXPECT_TRUE(dimmed);
  EXPECT_EQ(versions.rfind(u"Installed version ", 0), 0u) << CDuiString(versions).ToUtf8();
  EXPECT_EQ(FindWindow(u"SoftVersion", {}), nullptr);
  EXPECT_FALSE(f.Find(apply_progress::kSettingOverlay)->IsVisible());
}

// Installed, the program folder is only read: the version window fetches the version file
// into the user's cache folder and shows the newest version at once, and nothing below the
// program folder changes (it is read only when the test does not run as root).
TEST(VersionWindowRoad, AnInstallationFetchesTheVersionFileIntoTheUsersCacheAndShowsIt) {
  namespace fs = std::filesystem;
  test::TempDir server;
  test::WriteFileBytes(server / "SeverVersion.json", R"({"SeverVersion": {"MaxVersion": "1.3.0"}})");
  test::TempDir user;
  test::MainWindowFixture f;
  test::WriteFileBytes(f.Folder() / "Version/LocalVersion.json",
                       R"({"LocalVersion": {"CurVersion": "1.2.0", "SeverCenterURL": "file://)" +
                           (server / "SeverVersion.json").string() + R"("}})");
  f.userFolders = {user / "config", user / "data", user / "cache"};
  const FillResult filled = FillUserFolders({f.Folder(), f.userFolders});
  ASSERT_TRUE(filled.errors.empty());
  f.keyboard = f.backend.AddSampleKeyboard();
  const auto before = f.FileStamps();
  fs::permissions(f.Folder(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(f.Folder() / "Version", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));

  std::u16string opened;
  std::u16string fetched;
  test::WhenWindowShown(u"SoftVersion", [&](WindowImplBase& version) {
    CControlUI* label = version.PaintManager().FindControl(u"lab_IndexVersion");
    opened = test::TextOf(label);
    test::Click(version.PaintManager().FindControl(u"btn_DownVersion"));
    test::ProcessEvents();
    fetched = test::TextOf(label);
    test::Click(version.PaintManager().FindControl(u"closebtn"));
  });
  test::Click(f.Find(u"modal_popwnd_btn"));
  test::ProcessEvents();
  fs::permissions(f.Folder(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(f.Folder() / "Version", fs::perms::owner_write, fs::perm_options::add);

  EXPECT_EQ(opened, u"Installed version 1.2.0, newest version unknown");
  EXPECT_EQ(fetched, u"Installed version 1.2.0, newest version 1.3.0");
  EXPECT_TRUE(f.boxes.empty()) << f.boxes.front();
  EXPECT_EQ(test::ReadFileBytes(user / "cache/Version/SeverVersion.json"),
            R"({"SeverVersion": {"MaxVersion": "1.3.0"}})");
  EXPECT_EQ(f.FileStamps(), before);
}

}  // namespace
}  // namespace zorv
