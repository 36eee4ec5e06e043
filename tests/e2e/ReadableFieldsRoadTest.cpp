// The native text fields of the main window and its small windows, in both skin sets: what is
// drawn in a field shows its text against its background at a contrast of 4.5:1 at least.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "MainWindowFixture.h"
#include "skin/SkinTesting.h"

namespace zorv {
namespace {

// The contrast of the text in the field of an edit control, as the window draws it (the
// control grabbed with its field, cut to the field).
double FieldContrast(CControlUI* edit) {
  QWidget* field = NativeFieldOf(edit);
  if (field == nullptr) return 0;
  return test::TextContrast(test::GrabControl(edit).copy(field->geometry()));
}

TEST(ReadableFieldsRoad, EveryNativeFieldShowsItsTextAtAReadableContrastInBothSkinSets) {
  constexpr double kReadable = 4.5;
  for (const std::string skinSet : {"SkinDark", "SkinLight"}) {
    SCOPED_TRACE(skinSet);
    test::MainWindowFixture f(skinSet);
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
    f.Open();
    ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));

    // The sleep flyout's minutes.
    test::Click(f.Find(u"KbSet"));
    test::ProcessEvents();
    auto* flyout = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"SleepTimeWnd", {})));
    ASSERT_NE(flyout, nullptr);
    CControlUI* minutes = flyout->PaintManager().FindControl(u"Edit_Sleep_Time");
    ASSERT_FALSE(test::TextOf(minutes).empty());
    EXPECT_GE(FieldContrast(minutes), kReadable) << "sleep flyout";
    flyout->Close(0);
    test::ProcessEvents();

    // The settings window's minutes, on its mouse tab (a modal window: measured while it runs).
    double settingsContrast = 0;
    test::WhenWindowShown(u"setting", [&](WindowImplBase& window) {
      test::Click(window.PaintManager().FindControl(u"opt_more"));
      test::ProcessEvents();
      settingsContrast = FieldContrast(window.PaintManager().FindControl(u"Edit_Sleep_Time"));
      window.Close(0);
    });
    test::Click(f.Find(u"btn_set"));
    test::ProcessEvents();
    EXPECT_GE(settingsContrast, kReadable) << "settings window";

    // The mouse page's current DPI.
    f.window->OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return f.window->Mouse().Loaded() && !f.window->Mouse().IsBusy(); }, 10000));
    test::ProcessEvents();
    test::Click(f.Find(u"opt_Mouse_Dpi"));
    test::ProcessEvents();
    CControlUI* dpi = f.Find(u"CurrentDpiEditor");
    ASSERT_FALSE(test::TextOf(dpi).empty());
    EXPECT_GE(FieldContrast(dpi), kReadable) << "current DPI";
  }
}

}  // namespace
}  // namespace zorv
