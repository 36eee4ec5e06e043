// The mouse pages in the main window with the simulated mouse: the page opens with the
// mouse's settings, in either skin set, and a change made on the page reaches the mouse.

#include <gtest/gtest.h>

#include <algorithm>

#include "GatePauseClock.h"
#include "MainWindowFixture.h"
#include "mouse/MouseConfigModel.h"
#include "mouse/MouseDeviceWriter.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"

namespace zorv {
namespace {

// The main window with the keyboard (the first catalogue entry) and the mouse, the mouse's
// page opened and loaded.
class MousePageRoad : public ::testing::Test {
 protected:
  void Start(std::string skinSet) {
    f = std::make_unique<test::MainWindowFixture>(std::move(skinSet));
    f->keyboard = f->backend.AddSampleKeyboard();
    mouse = f->backend.AddSampleMouse();
    f->Open();
    OpenMousePage();
  }
  void OpenMousePage() {
    w().Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
    test::ProcessEvents();
  }
  CZorvMainWnd& w() { return *f->window; }
  CControlUI* Find(const char16_t* name) { return f->Find(name); }
  // The mouse picture is drawn: the set's pictures are there.
  int MouseColours() {
    return test::CountColors(test::GrabControl(Find(u"ver_mousekey")), QRect(200, 40, 180, 380));
  }

  std::unique_ptr<test::MainWindowFixture> f;
  std::shared_ptr<SimulatedDevice> mouse;
};

TEST_F(MousePageRoad, ThePageShowsTheMouseAndItsChangesReachTheMouse) {
  Start("SkinLight");
  ASSERT_TRUE(Find(u"ver_mousepage")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click1")), u"Right Click");
  EXPECT_EQ(test::TextOf(Find(u"chk_MouseAdv_SelDPI0")), u"400");
  EXPECT_GT(MouseColours(), 20);

  // A report rate chosen on the page goes through the main window to the mouse.
  test::Click(Find(u"opt_Mouse_Dpi"));
  test::Click(Find(u"btn_MouseAdv_UsbRate2"));
  const size_t profile = static_cast<size_t>(w().Mouse().CurrentProfile());
  ASSERT_TRUE(
      test::WaitFor([&] { return mouse->State().slots[profile].pollingRate == ReportRateCode(1); }, 10000));
  EXPECT_EQ(w().Mouse().Model().adv[profile].rateIndex, 1);
  ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy(); }, 10000));
}

// A mouse plugged in while the keyboard's page shows is loaded; its status read (the sensor
// chip, whose stage gears the load takes) is made on the mouse's worker: the window goes on
// answering while the mouse has not answered, the mouse's page opened meanwhile shows the
// gears of the chip the mouse reports, and the full apply its arrival asks for follows the
// load.
TEST_F(MousePageRoad, AMouseLoadWaitsForNoDeviceAndShowsTheReportedChipsGears) {
  f = std::make_unique<test::MainWindowFixture>("SkinDark");
  test::GatePauseClock gate;
  gate.Open();
  f->pauseClock = &gate;
  const std::filesystem::path feature = f->Folder() / "res/MouseVesk/MouseA/Config/DeviceFeature.ini";
  ASSERT_TRUE(PrivateProfile::WriteEntries(
      feature, "Chip7", {{"DPI_GEAR_NUM", "3"}, {"1", "500,500,0"}, {"2", "1000,1000,1"}, {"3", "2000,2000,2"}}));
  ASSERT_TRUE(PrivateProfile::WriteString(feature, "ChipReset7", "profile0", "3,2,1,1,1,1,1,1"));
  f->keyboard = f->backend.AddSampleKeyboard();
  f->Open();
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));
  ASSERT_FALSE(w().Mouse().LoadedOrLoading());

  gate.HoldStatusReads();
  mouse = f->backend.AddSampleMouse();
  mouse->EditState([](FirmwareState& s) { s.statusValue = 7; });
  ASSERT_TRUE(test::WaitFor([&] { return f->backend.PendingNotices() == 0; }, 5000));
  while (const std::optional<int> due = f->settleTimer.DueIn()) f->settleTimer.Advance(*due);
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().LoadRunning() && gate.StatusReadWaiting(); }, 10000));
  EXPECT_FALSE(w().Mouse().Loaded());
  // The window answers meanwhile: the mouse's page opens.
  w().Pages().OpenDevicePage(1, u"ClickDevice");
  test::ProcessEvents(50);
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Mouse);
  EXPECT_TRUE(Find(u"ver_mousepage")->IsVisible());
  EXPECT_TRUE(w().Mouse().LoadRunning());
  EXPECT_TRUE(mouse->Frames().empty() || mouse->Frames().back().command() == 0x81) << "only the status read";

  gate.ReleaseStatusReads();
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
  f->TakeDeviceReads();
  ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();
  EXPECT_EQ(w().Mouse().Model().chipId, 7);
  EXPECT_EQ(test::TextOf(Find(u"chk_MouseAdv_SelDPI0")), u"2000");
  EXPECT_EQ(test::TextOf(Find(u"chk_MouseAdv_SelDPI1")), u"1000");
  // The arrival's full apply came after the load: the mouse holds the profile's stamp.
  const size_t profile = static_cast<size_t>(w().Mouse().CurrentProfile());
  EXPECT_NE(w().Mouse().Model().stamps[profile], 0);
  EXPECT_EQ(mouse->State().stamps[profile], w().Mouse().Model().stamps[profile]);
}

TEST_F(MousePageRoad, AChangeOfSkinSetsGivesThePageTheOtherSetsLook) {
  Start("SkinDark");
  // The page bar, whose skin file the main window does not apply again itself.
  auto* more = ControlCast<CLabelUI>(Find(u"btn_Mouse_More"));
  const DWORD dark = more->GetTextColor();

  test::Click(Find(u"ChangeSkin"));
  ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy(); }, 10000));
  OpenMousePage();
  EXPECT_NE(more->GetTextColor(), dark);
  EXPECT_TRUE(Find(u"ver_mousepage")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click0")), u"Left Click");
  EXPECT_GT(MouseColours(), 20);
}

// The sleep-time flyout under the header's moon button says, in either set and in the user's
// language, that the keyboard and the mouse share the time; over the mouse page it sends the
// value to both devices, as it says.
TEST_F(MousePageRoad, TheSleepFlyoutOverTheMousePageSetsBothDevicesSleepTime) {
  struct Case {
    std::string skinSet;
    int language;
    std::string file;
  };
  for (const Case& c :
       {Case{"SkinLight", kLanguageEnglish, "lan_en.ini"}, Case{"SkinDark", 0, "lan_cn.ini"}}) {
    SCOPED_TRACE(c.skinSet);
    f.reset();
    f = std::make_unique<test::MainWindowFixture>(c.skinSet);
    f->settings().Write(setting::kLanguage, c.language);
    f->keyboard = f->backend.AddSampleKeyboard();
    mouse = f->backend.AddSampleMouse();
    f->Open();
    ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));
    const std::filesystem::path texts = f->Folder() / "res/Language" / c.file;
    const auto hint = [&](const char* english) {
      return Utf8ToUtf16(PrivateProfile::GetString(texts, "OthersUI", english, ""));
    };
    const auto flyoutHint = [&] {
      test::Click(Find(u"KbSet"));
      test::ProcessEvents();
      auto* flyout = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {})));
      return flyout != nullptr ? test::TextOf(flyout->PaintManager().FindControl(u"kbsleep_hint")) : u"";
    };
    const auto closeFlyout = [&] {
      test::PressAt(w(), {10, 300});
      test::ReleaseAt(w(), {10, 300});
      ASSERT_TRUE(test::WaitFor([&] { return FindWindow(u"SleepTimeWnd", {}) == nullptr; }));
    };

    // The keyboard and the mouse share the one sleep time, and the flyout says so on both pages.
    const std::u16string shared =
        hint("The keyboard and the mouse share this time: each sleeps after this many idle minutes.");
    EXPECT_FALSE(shared.empty());
    EXPECT_EQ(flyoutHint(), shared);
    closeFlyout();

    OpenMousePage();
    EXPECT_EQ(flyoutHint(), shared);
    // A value entered there reaches the mouse, Set.ini and the keyboard.
    auto* flyout = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {})));
    ASSERT_NE(flyout, nullptr);
    auto* edit = ControlCast<CEditUI>(flyout->PaintManager().FindControl(u"Edit_Sleep_Time"));
    test::Click(edit);
    edit->SetText(u"");
    test::TypeText(edit, u"17");
    test::PressKey(*flyout, Qt::Key_Return);
    ASSERT_TRUE(test::WaitFor([&] { return mouse->State().sleepSeconds == 17 * 60; }, 10000));
    ASSERT_TRUE(test::WaitFor([&] { return f->keyboard->State().sleepSeconds == 17 * 60; }, 10000));
    ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy() && !w().Keyboard().IsBusy(); }, 10000));
    EXPECT_EQ(w().Mouse().Model().sleepTime, 17);
    EXPECT_EQ(w().Keyboard().Model().sleepTime, 17);
    EXPECT_EQ(f->settings().Int(setting::kSleepTime), 17);
    closeFlyout();
  }
}

// A button's popup offers the functions this mouse has: a profile function for each of its
// profiles and no more, and lighting functions named by what they do, each name once per list.
TEST_F(MousePageRoad, AButtonIsOfferedOnlyTheMousesOwnProfilesAndNamedLightingFunctions) {
  Start("SkinDark");
  test::Click(Find(u"btn_MouseKey_Click2"));
  test::ProcessEvents();
  const auto shown = [&](const char16_t* list) {
    std::vector<std::u16string> texts;
    auto* items = ControlCast<CListUI>(Find(list));
    for (int i = 0; items != nullptr && i < items->GetCount(); ++i) {
      if (items->GetItemAt(i)->IsOwnVisible()) texts.push_back(test::TextOf(items->GetItemAt(i)));
    }
    return texts;
  };
  ASSERT_EQ(kMouseProfiles, 3);
  const std::vector<std::u16string> modes = shown(u"list_MouseKey_Mode");
  for (const char16_t* profile : {u"Profile 1", u"Profile 2", u"Profile 3"})
    EXPECT_NE(std::find(modes.begin(), modes.end(), profile), modes.end()) << CDuiString(profile).ToUtf8();
  EXPECT_EQ(std::find(modes.begin(), modes.end(), u"Profile 4"), modes.end());
  for (const char16_t* list : {u"list_MouseKey_Mouse", u"list_MouseKey_Led"}) {
    const std::vector<std::u16string> texts = shown(list);
    for (const std::u16string& text : texts) {
      for (const char16_t* numbered : {u"Lighting 1", u"Lighting 2", u"Lighting 3", u"Lighting 4"})
        EXPECT_NE(text, numbered);
      EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 1) << CDuiString(text).ToUtf8();
    }
  }
  EXPECT_EQ(shown(u"list_MouseKey_Led"), (std::vector<std::u16string>{u"Lighting on/off", u"Next lighting mode"}));
}

// A click in the button panel's function list gives the button that function at once; the
// panel's Cancel puts back what the button did before: the mouse, the page, the model and the
// configuration file hold the earlier function again. After the panel's Apply, Cancel leaves
// the applied function.
TEST_F(MousePageRoad, CancelInTheButtonPanelPutsTheButtonsFunctionBack) {
  Start("SkinDark");
  MouseController& ms = w().Mouse();
  const size_t p = static_cast<size_t>(ms.CurrentProfile());
  const char* key = "btn_MouseKey_Click2";
  const auto entry = [&] { return ms.Model().keyMaps[p].at(key); };
  const auto onMouse = [&] { return mouse->State().slots[p].keys; };
  const auto file = [&] {
    std::string bytes;
    ReadWholeFile(ms.ConfigFile(), bytes);
    return bytes;
  };
  const auto idle = [&] {
    ASSERT_TRUE(test::WaitFor([&] { return !ms.IsBusy(); }, 10000));
    test::ProcessEvents(50);
    ASSERT_TRUE(test::WaitFor([&] { return !ms.IsBusy(); }, 10000));
  };
  const MouseKeyEntry before = entry();
  const auto heldBefore = onMouse();
  const std::string fileBefore = file();
  const std::u16string textBefore = test::TextOf(Find(u"btn_MouseKey_Click2"));
  ASSERT_NE(before.code, mouse_fn::kRightButton);

  test::Click(Find(u"btn_MouseKey_Click2"));
  test::Click(Find(u"ItemValue3_RightClick"));
  idle();
  ASSERT_EQ(entry().code, mouse_fn::kRightButton) << "the list click applies at once";
  ASSERT_NE(onMouse(), heldBefore);
  test::Click(Find(u"btn_MouseKey_Cancel"));
  idle();
  EXPECT_FALSE(Find(u"ver_mousekeysel")->IsVisible());
  EXPECT_EQ(entry(), before);
  EXPECT_EQ(onMouse(), heldBefore);
  EXPECT_EQ(file(), fileBefore);
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click2")), textBefore);

  // Applied with the panel's button: Cancel keeps it.
  test::Click(Find(u"btn_MouseKey_Click2"));
  test::Click(Find(u"ItemValue3_RightClick"));
  test::Click(Find(u"btn_MouseKey_Apply"));
  idle();
  test::Click(Find(u"btn_MouseKey_Cancel"));
  idle();
  EXPECT_EQ(entry().code, mouse_fn::kRightButton);
  EXPECT_NE(onMouse(), heldBefore);
}

// The page bar's apply and the button panel's apply show together and do different things:
// each says what it applies, whole, in either set and in the user's language.
TEST_F(MousePageRoad, EachApplyButtonSaysWhatItApplies) {
  for (const char* set : {"SkinDark", "SkinLight"}) {
    SCOPED_TRACE(set);
    Start(set);
    for (const std::string id : {"lan_en", "lan_ru"}) {
      SCOPED_TRACE(id);
      w().Windows().SetLanguage(id);
      test::ProcessEvents();
      test::Click(Find(u"btn_MouseKey_Click1"));
      test::ProcessEvents();
      const std::filesystem::path texts = f->Folder() / "res/Language" / (id + ".ini");
      const auto text = [&](const char* key) {
        return Utf8ToUtf16(PrivateProfile::GetString(texts, "MouseUI", key, ""));
      };
      CControlUI* profile = Find(u"btn_Mouse_Apply");
      CControlUI* button = Find(u"btn_MouseKey_Apply");
      ASSERT_TRUE(profile->IsVisible());
      ASSERT_TRUE(button->IsVisible());
      EXPECT_EQ(test::TextOf(profile), text("Apply profile"));
      EXPECT_EQ(test::TextOf(button), text("Apply to button"));
      EXPECT_NE(test::TextOf(profile), test::TextOf(button));
      // Drawn whole: a cut text would carry its whole text as a tooltip.
      EXPECT_TRUE(profile->ShownToolTip().IsEmpty());
      EXPECT_TRUE(button->ShownToolTip().IsEmpty());
      test::Click(Find(u"btn_MouseKey_Cancel"));
    }
    EXPECT_EQ(test::TextOf(Find(u"btn_Mouse_Apply")), u"Применить профиль");
  }
}

}  // namespace
}  // namespace zorv
