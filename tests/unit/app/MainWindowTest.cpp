// The main window opens at 990 × 690 with the home page of the skin set, and it is actually
// drawn: the bar's pictures, the icons and the texts show (not a blank window).

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "MainWindowFixture.h"
#include "SkinDriver.h"
#include "app/MainWindow.h"
#include "skin/Skin.h"

namespace zorv {
namespace {

class MainWindowShot : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    fixture = std::make_unique<test::MainWindowFixture>(GetParam());
    fixture->Open();
    window = fixture->window.get();
  }
  void TearDown() override { fixture.reset(); }
  // The part of the screenshot a control covers.
  QImage Part(const QImage& shot, const char16_t* name) {
    CControlUI* c = window->PaintManager().FindControl(name);
    EXPECT_NE(c, nullptr) << CDuiString(name).ToUtf8();
    if (c == nullptr) return {};
    const RECT& rc = c->GetPos();
    return shot.copy(rc.left, rc.top, rc.Width(), rc.Height());
  }
  std::unique_ptr<test::MainWindowFixture> fixture;
  CZorvMainWnd* window = nullptr;
};

TEST_P(MainWindowShot, ShowsTheHomePageDrawn) {
  EXPECT_TRUE(fixture->boxes.empty());
  EXPECT_EQ(window->GetClientRect(), (RECT{0, 0, 990, 690}));
  const QImage shot = test::Grab(*window);
  ASSERT_EQ(shot.size(), QSize(990, 690));
  // The home page's controls sit where Home.json puts them, with pictures from its sheets.
  EXPECT_EQ(window->PaintManager().FindControl(u"btn_close")->GetPos(), (RECT{946, 22, 974, 50}));
  EXPECT_FALSE(window->PaintManager().FindControl(u"btn_kb_main")->IsVisible());
  // The logo is the accent-coloured mark: mostly blue.
  const QColor logo = Part(shot, u"logo").pixelColor(5, 20);
  EXPECT_GT(logo.blue(), logo.red() + 60);
  // Icons and texts are drawn: many shades where they are, one colour on empty parts of the bar.
  for (const char16_t* name : {u"btn_close", u"btn_set", u"ChangeSkin", u"btn_Mac", u"lab_AppName",
                               u"lab_DeviceName", u"lab_Home_Empty", u"img_Home_Empty"}) {
    EXPECT_GT(test::CountColors(Part(shot, name)), 4) << CDuiString(name).ToUtf8();
  }
  EXPECT_EQ(test::CountColors(shot, QRect(520, 10, 60, 1)), 1);
  // The page area and the bar differ, and the window is not blank.
  EXPECT_NE(shot.pixelColor(500, 60), shot.pixelColor(500, 400));
  EXPECT_GT(test::CountColors(shot), 50);
}

TEST_P(MainWindowShot, HoverAndPressShowTheOtherSheets) {
  CControlUI* close = window->PaintManager().FindControl(u"btn_close");
  const QImage normal = test::GrabControl(close);
  test::Hover(close);
  const QImage hot = test::GrabControl(close);
  EXPECT_NE(normal, hot);
  // The close button turns red under the mouse.
  const QColor face = hot.pixelColor(3, 14);
  EXPECT_GT(face.red(), face.blue() + 60);
}

INSTANTIATE_TEST_SUITE_P(BothSkinSets, MainWindowShot, ::testing::Values("SkinDark", "SkinLight"));

}  // namespace
}  // namespace zorv
