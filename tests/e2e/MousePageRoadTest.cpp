// The mouse pages in the main window with the simulated mouse: the page opens with the
// mouse's settings, in either skin set, and a change made on the page reaches the mouse.

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "mouse/MouseDeviceWriter.h"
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
    w().OpenDevicePage(1, u"ClickDevice");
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

// The sleep-time flyout under the header's moon button speaks of the device whose page shows
// and sets that device's sleep time: over the mouse page the mouse's, in either set and in
// the user's language.
TEST_F(MousePageRoad, TheSleepFlyoutOverTheMousePageSetsTheMousesSleepTime) {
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

    // Over the keyboard page it is the keyboard's.
    EXPECT_EQ(flyoutHint(), hint("The keyboard goes to sleep after this many minutes without use."));
    closeFlyout();

    OpenMousePage();
    const std::u16string mouseHint = hint("The mouse goes to sleep after this many minutes without use.");
    EXPECT_FALSE(mouseHint.empty());
    EXPECT_EQ(flyoutHint(), mouseHint);
    // A value entered there reaches the mouse and Set.ini; the keyboard gets no sleep time.
    f->keyboard->ClearFrames();
    auto* flyout = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {})));
    ASSERT_NE(flyout, nullptr);
    auto* edit = ControlCast<CEditUI>(flyout->PaintManager().FindControl(u"Edit_Sleep_Time"));
    test::Click(edit);
    edit->SetText(u"");
    test::TypeText(edit, u"17");
    test::PressKey(*flyout, Qt::Key_Return);
    ASSERT_TRUE(test::WaitFor([&] { return mouse->State().sleepSeconds == 17 * 60; }, 10000));
    ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy(); }, 10000));
    EXPECT_EQ(w().Mouse().Model().sleepTime, 17);
    EXPECT_EQ(f->settings().Int(setting::kSleepTime), 17);
    EXPECT_NE(f->keyboard->State().sleepSeconds, 17 * 60);
    closeFlyout();
  }
}

}  // namespace
}  // namespace zorv
