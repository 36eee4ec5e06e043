// The mouse pages in the main window with the simulated mouse: the page opens with the
// mouse's settings, in the light skin set, and a change made on the page reaches the mouse.

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "mouse/MouseDeviceWriter.h"

namespace zorv {
namespace {

TEST(MousePageRoad, ThePageShowsTheMouseAndItsChangesReachTheMouse) {
  test::MainWindowFixture f("SkinLight");
  f.keyboard = f.backend.AddSampleKeyboard();
  const std::shared_ptr<SimulatedDevice> mouse = f.backend.AddSampleMouse();
  f.Open();
  CZorvMainWnd& w = *f.window;
  w.OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();

  ASSERT_TRUE(f.Find(u"ver_mousepage")->IsVisible());
  EXPECT_EQ(test::TextOf(f.Find(u"btn_MouseKey_Click1")), u"Right Click");
  EXPECT_EQ(test::TextOf(f.Find(u"chk_MouseAdv_SelDPI0")), u"400");
  // The light set's pictures are there: the mouse is drawn.
  EXPECT_GT(test::CountColors(test::GrabControl(f.Find(u"ver_mousekey")), QRect(200, 40, 180, 380)), 20);

  // A report rate chosen on the page goes through the main window to the mouse.
  test::Click(f.Find(u"opt_Mouse_Dpi"));
  test::Click(f.Find(u"btn_MouseAdv_UsbRate2"));
  const size_t profile = static_cast<size_t>(w.Mouse().CurrentProfile());
  ASSERT_TRUE(
      test::WaitFor([&] { return mouse->State().slots[profile].pollingRate == ReportRateCode(1); }, 10000));
  EXPECT_EQ(w.Mouse().Model().adv[profile].rateIndex, 1);
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
}

TEST(MousePageRoad, AChangeOfSkinSetsGivesThePageTheOtherSetsLook) {
  test::MainWindowFixture f("SkinDark");
  f.keyboard = f.backend.AddSampleKeyboard();
  const std::shared_ptr<SimulatedDevice> mouse = f.backend.AddSampleMouse();
  f.Open();
  CZorvMainWnd& w = *f.window;
  w.OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
  // The page bar (whose skin file the main window does not apply again itself).
  auto* title = ControlCast<CLabelUI>(f.Find(u"btn_Mouse_More"));
  const DWORD dark = title->GetTextColor();

  test::Click(f.Find(u"ChangeSkin"));
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
  w.OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();
  EXPECT_NE(title->GetTextColor(), dark);
  EXPECT_TRUE(f.Find(u"ver_mousepage")->IsVisible());
  EXPECT_EQ(test::TextOf(f.Find(u"btn_MouseKey_Click0")), u"Left Click");
  EXPECT_GT(test::CountColors(test::GrabControl(f.Find(u"ver_mousekey")), QRect(200, 40, 180, 380)), 20);
}

}  // namespace
}  // namespace zorv
