// The program's windows on a real desktop: Xvfb with a reparenting window manager (openbox),
// started by the test. Every modal window appears, in front of the others, every time it is
// opened, and takes a real pointer click sent through the X server.

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <string>

#include "Desktop.h"
#include "MainWindowFixture.h"
#include "skin/SkinTesting.h"
#include "ui/MsgWnd.h"
#include "ui/PopColorWnd.h"
#include "ui/PopTipWnd.h"

namespace zorv {
namespace {

using test::Desktop;

std::uint32_t XWindowOf(CWindowWnd& window) {
  QWidget* w = WidgetOfWindow(&window);
  return w != nullptr ? static_cast<std::uint32_t>(w->winId()) : 0;
}

// Whether the window is mapped and the top of the window manager's stack.
bool InFront(CWindowWnd& window) {
  const std::uint32_t id = XWindowOf(window);
  if (id == 0 || !Desktop::Current()->Viewable(id)) return false;
  const std::vector<std::uint32_t> stack = Desktop::Current()->Stacking();
  return !stack.empty() && stack.back() == id;
}

// A real click (through the X server) on the centre of a control.
bool ClickThroughX(CControlUI* control) {
  CWindowWnd* window = control != nullptr ? control->GetManager()->GetWindow() : nullptr;
  if (window == nullptr) return false;
  const POINT p = window->ClientToScreen(test::CenterOf(control));
  return Desktop::Current()->ClickOnScreen(p.x, p.y);
}

class DesktopWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Desktop::Current() == nullptr) GTEST_SKIP() << "no desktop (Xvfb and openbox)";
    f_.keyboard = f_.backend.AddSampleKeyboard();
    f_.Open();
    ASSERT_TRUE(test::WaitFor([&] { return InFront(*f_.window); }, 5000)) << "the main window did not show";
  }

  // Runs `open` (which runs the window of `className` modally); once that window shows, it
  // must come in front, and a real click on `closer` must end it. Failures name the round.
  void OpenInFrontAndClose(const CDuiString& className, const char16_t* closer,
                           const std::function<void()>& open, int round) {
    bool front = false;
    bool clicked = false;
    bool closedByClick = false;
    test::WhenWindowShown(
        className,
        [&](WindowImplBase& w) {
          front = test::WaitFor([&] { return InFront(w); }, 5000);
          const HWND hwnd = w.GetHWND();
          if (front) {
            test::ProcessEvents(30);
            clicked = ClickThroughX(w.PaintManager().FindControl(closer));
            closedByClick = test::WaitFor([&] { return !IsWindow(hwnd); }, 3000);
          }
          // Never leave the test inside the modal run.
          if (IsWindow(hwnd)) CWindowWnd::FromHandle(hwnd)->Close(0);
        },
        5000);
    open();
    test::ProcessEvents();
    EXPECT_TRUE(front) << className.ToUtf8() << " not in front, opening " << round;
    EXPECT_TRUE(clicked) << "xdotool could not click, opening " << round;
    EXPECT_TRUE(closedByClick) << className.ToUtf8() << " ignored the click on its close button, opening "
                               << round;
    // The main window is usable again and in front.
    EXPECT_TRUE(test::WaitFor([&] { return InFront(*f_.window); }, 3000)) << "after " << className.ToUtf8();
  }

  test::MainWindowFixture f_;
};

TEST_F(DesktopWindows, EveryModalWindowAppearsInFrontEveryTimeItIsOpened) {
  const HWND main = f_.window->GetHWND();
  for (int round = 1; round <= 6; ++round) {
    OpenInFrontAndClose(
        u"setting", u"btn_close", [&] { test::Click(f_.Find(u"btn_set")); }, round);
    OpenInFrontAndClose(
        u"SoftVersion", u"closebtn", [&] { test::Click(f_.Find(u"modal_popwnd_btn")); }, round);
    ASSERT_NE(f_.window->Tray().Remind(), 0);
    OpenInFrontAndClose(
        u"CloseWnd", u"btn_close", [&] { test::Click(f_.Find(u"btn_close")); }, round);
    OpenInFrontAndClose(
        u"MsgWnd", u"closebtn", [&] { ShowMessageBox(main, u"Title", u"Text", 0, {}, {}, BoxIcon::Info); }, round);
    OpenInFrontAndClose(
        u"PopColorWnd", u"popcancel",
        [&] { ShowColorPicker(main, 1, 0xFFFF0000u, 200, 100, 374, 480, f_.Folder()); }, round);
  }
}

TEST_F(DesktopWindows, ALanguageChosenInTheSettingsWindowLeavesItInFrontAndUsable) {
  bool front = true;
  bool closedByClick = false;
  test::WhenWindowShown(u"setting", [&](WindowImplBase& setting) {
    const HWND hwnd = setting.GetHWND();
    auto* combo = ControlCast<CComboUI>(setting.PaintManager().FindControl(u"btn_language"));
    // The language in use, then others (a right-to-left one among them).
    for (int language : {1, 4, 13, 12}) {
      ASSERT_TRUE(test::ClickComboItem(combo, language)) << language;
      EXPECT_EQ(f_.window->AppliedLanguage(), language);
      front = front && test::WaitFor([&] { return InFront(setting); }, 3000);
      EXPECT_TRUE(front) << "the settings window went behind after language " << language;
    }
    EXPECT_TRUE(ClickThroughX(setting.PaintManager().FindControl(u"btn_close")));
    closedByClick = test::WaitFor([&] { return !IsWindow(hwnd); }, 3000);
    if (IsWindow(hwnd)) CWindowWnd::FromHandle(hwnd)->Close(0);
  });
  test::Click(f_.Find(u"btn_set"));
  test::ProcessEvents();
  EXPECT_TRUE(front);
  EXPECT_TRUE(closedByClick);
  EXPECT_TRUE(test::WaitFor([&] { return InFront(*f_.window); }, 3000));
}

TEST_F(DesktopWindows, TheDpiPopupShowsWithoutTakingTheFocus) {
  const std::uint32_t main = XWindowOf(*f_.window);
  f_.window->BringToFront();
  ASSERT_TRUE(test::WaitFor([&] { return Desktop::Current()->ActiveWindow() == main; }, 3000));
  DpiPopup* popup = f_.window->Windows().DpiPopupWindow();
  ASSERT_NE(popup, nullptr);
  for (int press = 1; press <= 3; ++press) {
    popup->ShowDpiPopup({press, u"1600", u"Mouse", press - 1});
    ASSERT_TRUE(test::WaitFor([&] { return Desktop::Current()->Viewable(XWindowOf(*popup)); }, 3000));
    test::ProcessEvents(200);
    EXPECT_EQ(Desktop::Current()->ActiveWindow(), main) << "press " << press;
    EXPECT_TRUE(WidgetOfWindow(f_.window.get())->isActiveWindow()) << "press " << press;
  }
}

}  // namespace
}  // namespace zorv
