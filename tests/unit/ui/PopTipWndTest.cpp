// The tip window of the key page and the DPI popup.

#include <QElapsedTimer>

#include "OwnerWindowFixture.h"
#include "skin/Skin.h"
#include "ui/PopTipWnd.h"

namespace zorv {
namespace {

using Popups = test::OwnerWindowFixture;

TEST_F(Popups, TipShowsItsTextAndHidesWhenTheMouseMovesOverIt) {
  CPopTipWnd tip;
  ASSERT_NE(tip.CreateHidden(*owner), nullptr);
  ASSERT_TRUE(
      test::WaitFor([&] { return tip.PaintManager().IsFirstLayoutDone() || !tip.IsWindowVisible(); }));
  EXPECT_FALSE(tip.IsWindowVisible());
  EXPECT_EQ(tip.GetClientRect(), (RECT{0, 0, 800, 572}));
  CControlUI* text = tip.PaintManager().FindControl(u"displaytext");
  ASSERT_NE(text, nullptr);
  tip.SetTipText(u"Fn + F1: mute");
  EXPECT_EQ(test::TextOf(text), u"Fn + F1: mute");

  // The key page sizes and shows it.
  tip.MoveWindow(40, 40, 220, 60);
  tip.ShowWindow(true, false);
  test::ProcessEvents();
  ASSERT_TRUE(tip.IsWindowVisible());
  EXPECT_GT(test::CountColors(test::Grab(tip)), 4);  // the text is drawn
  test::MoveTo(tip, {30, 30});
  test::ProcessEvents();
  EXPECT_FALSE(tip.IsWindowVisible());

  tip.SetTipText(u"");
  EXPECT_EQ(test::TextOf(text), u"");
}

TEST_F(Popups, DpiPopupFillsItsControlsAndSitsInTheWorkAreasCorner) {
  DpiPopup popup;
  ASSERT_NE(popup.CreateHidden(*owner), nullptr);
  test::ProcessEvents();
  EXPECT_FALSE(popup.IsWindowVisible());
  popup.SetDpiSliderMax(6);
  popup.SetCaptionText(u"Current DPI Position");
  popup.SetModeText(u"Profile 2");
  popup.ShowDpiPopup({3, u"1600", u"Zorv MouseA", 2});
  test::ProcessEvents();
  ASSERT_TRUE(popup.IsWindowVisible());
  CPaintManagerUI& pm = popup.PaintManager();
  EXPECT_EQ(test::TextOf(pm.FindControl(u"dpilevel")), u"3");
  EXPECT_EQ(test::TextOf(pm.FindControl(u"dpivalue")), u"1600");
  EXPECT_EQ(test::TextOf(pm.FindControl(u"dev_name")), u"Zorv MouseA");
  EXPECT_EQ(test::TextOf(pm.FindControl(u"DPIText")), u"Current DPI Position");
  EXPECT_EQ(test::TextOf(pm.FindControl(u"curmode")), u"Profile 2");
  auto* slider = ControlCast<CSliderUI>(pm.FindControl(u"slider_dpi"));
  EXPECT_EQ(slider->GetMaxValue(), 6);
  EXPECT_EQ(slider->GetValue(), 2);
  const RECT work = GetWorkArea();
  const RECT rc = popup.GetWindowRect();
  EXPECT_EQ(rc.right, work.right);
  EXPECT_EQ(rc.bottom, work.bottom);
  EXPECT_EQ(rc.Width(), 280);

  // A second show while it is up neither moves it nor loses the new values.
  popup.MoveWindow(100, 100, rc.Width(), rc.Height());
  popup.ShowDpiPopup({4, u"3200", u"Zorv MouseA", 3});
  test::ProcessEvents();
  EXPECT_EQ(popup.GetWindowRect().left, 100);
  EXPECT_EQ(test::TextOf(pm.FindControl(u"dpilevel")), u"4");
}

TEST_F(Popups, EveryShowRestartsTheHideTimer) {
  // The popup stays 1.5 s after the last show here (2 s in the program): long enough that
  // the first show's painting on a slow machine (an instrumented build) does not use it up.
  DpiPopup popup(1500);
  popup.CreateHidden(*owner);
  popup.ShowDpiPopup({1, u"800", u"Mouse", 0});
  test::ProcessEvents(400);
  ASSERT_TRUE(popup.IsWindowVisible());
  QElapsedTimer sinceSecond;
  sinceSecond.start();
  popup.ShowDpiPopup({2, u"1600", u"Mouse", 1});
  // It hides about 1.5 s after the second show (timers may fire a little early), not 1.1 s
  // after it as the first show's timer would; a slow machine only makes it later.
  ASSERT_TRUE(test::WaitFor([&] { return !popup.IsWindowVisible(); }, 5000));
  EXPECT_GE(sinceSecond.elapsed(), 1400);
  EXPECT_FALSE(popup.Shown());
  // The next show brings it back.
  popup.ShowDpiPopup({3, u"3200", u"Mouse", 2});
  test::ProcessEvents();
  EXPECT_TRUE(popup.IsWindowVisible());
}

}  // namespace
}  // namespace zorv
