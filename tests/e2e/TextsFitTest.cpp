// No text is clipped, in any of the languages and either skin set: every text the windows
// draw is measured against what the user sees of its control (its rectangle, cut by every
// container around it). A text that fits shows whole, on one line or wrapped; one that does
// not is cut with "…" and its tooltip holds it whole. The pages of the keyboard (both layers,
// the key panel's tabs, the lighting), the mouse, the macros, the close prompt and the
// settings window are visited in each language.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "app/CloseWnd.h"
#include "app/SettingWnd.h"
#include "keyboard/KBSetPopup.h"
#include "skin/SkinTesting.h"
#include "ui/LanguageTexts.h"

namespace zorv {
namespace {

std::string Rect(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The part of the control the user sees: its rectangle within every container around it.
// Null when a container on the way is hidden.
std::optional<QRect> SeenPart(CControlUI* control) {
  if (!control->IsVisible()) return std::nullopt;
  const RECT& own = control->GetPos();
  QRect seen(own.left, own.top, own.Width(), own.Height());
  for (CControlUI* up = control->GetParent(); up != nullptr; up = up->GetParent()) {
    if (!up->IsVisible()) return std::nullopt;
    const RECT& rc = up->GetPos();
    seen &= QRect(rc.left, rc.top, rc.Width(), rc.Height());
  }
  return seen;
}

// Whether a container around the control scrolls: a part of it out of sight is scrolled away.
bool InScrolledContainer(CControlUI* control) {
  for (CControlUI* up = control->GetParent(); up != nullptr; up = up->GetParent()) {
    if (auto* container = dynamic_cast<CContainerUI*>(up)) {
      if (CScrollBarUI* bar = container->GetVerticalScrollBar(); bar != nullptr && bar->IsVisible()) return true;
    }
  }
  return false;
}

// Every text the window draws now that the user cannot read whole: clipped by its control or
// a container, or cut without its whole text in the tooltip.
void CollectClipped(CPaintManagerUI& pm, const std::string& where, std::vector<std::string>& faults) {
  std::vector<CControlUI*> all;
  pm.GetRoot()->FindControl(
      [](CControlUI* c, void* data) -> CControlUI* {
        static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
        return nullptr;
      },
      &all, UIFIND_ALL);
  for (CControlUI* c : all) {
    const std::optional<DrawnText> drawn = DrawnTextOf(c);
    if (!drawn) continue;
    const std::optional<QRect> seen = SeenPart(c);
    if (!seen || seen->isEmpty()) continue;
    const QFontMetrics fm(drawn->font);
    const QRect bounds = fm.boundingRect(drawn->rect, drawn->flags, drawn->text);
    const std::string name = where + " " + c->GetName().ToUtf8() + " \"" + c->GetText().ToUtf8() + "\"";
    const bool across = seen->left() <= bounds.left() && bounds.right() <= seen->right();
    bool down = seen->top() <= bounds.top() && bounds.bottom() <= seen->bottom();
    if (!down && bounds.height() < 2 * fm.height()) {
      // One line: its letters, which may need less than the font's line.
      const QRect letters = fm.tightBoundingRect(drawn->text);
      const int baseline = bounds.top() + fm.ascent();
      down = baseline + letters.top() >= seen->top() && baseline + letters.bottom() <= seen->bottom();
    }
    // In a scrolling list a row partly out of sight is scrolled, not clipped.
    if (!(across && down) && !InScrolledContainer(c)) {
      faults.push_back(name + ": \"" + drawn->text.toStdString() + "\" drawn in " + Rect(bounds) + " of " +
                       Rect(drawn->rect) + ", seen " + Rect(*seen));
    }
    if (drawn->text != QString::fromUtf16(c->GetText().GetData(), c->GetText().GetLength()) &&
        c->ShownToolTip() != c->GetText()) {
      faults.push_back(name + ": cut to \"" + drawn->text.toStdString() + "\" without the whole text in its tooltip");
    }
  }
}

class TextsFit : public ::testing::TestWithParam<const char*> {};

TEST_P(TextsFit, EveryTextShowsWholeOrCutWithItsTooltipInEveryLanguage) {
  test::MainWindowFixture f(GetParam());
  f.keyboard = f.backend.AddSampleKeyboard();
  f.mouse = f.backend.AddSampleMouse();
  f.Open();
  CZorvMainWnd& w = *f.window;
  CPaintManagerUI& pm = w.PaintManager();
  const auto idle = [&] {
    return test::WaitFor([&] { return !w.Keyboard().IsBusy() && !w.Mouse().IsBusy(); }, 10000);
  };
  ASSERT_TRUE(idle());
  const auto kb = [&](const char16_t* name) { return FindKeyboardControl(pm, name); };
  const auto click = [&](CControlUI* c) {
    ASSERT_NE(c, nullptr);
    test::Click(c);
    test::ProcessEvents();
  };
  std::vector<std::string> faults;
  for (int index = 0; index < kLanguageCount; ++index) {
    const std::string id = LanguageIndexToId(index);
    w.Windows().SetLanguage(id);
    test::ProcessEvents();
    const auto check = [&](const std::string& page) { CollectClipped(pm, id + " " + page, faults); };

    // The keyboard: its keys on both layers, the key panel's tabs, the lighting.
    click(kb(u"opt_KBPage_Key"));
    click(kb(u"btn_FnEn0"));
    check("keys");
    click(kb(u"btn_FnEn1"));
    check("Fn keys");
    click(kb(u"btn_FnEn0"));
    click(kb(u"btn_KBKey_A"));
    for (const char16_t* tab : {u"opt_KBSet_Special", u"opt_KBSet_SoftKb", u"opt_KBSet_Macro", u"opt_KBSet_Profile"}) {
      click(kb(tab));
      check("key panel " + CDuiString(tab).ToUtf8());
    }
    click(kb(u"opt_KBPage_Light"));
    check("lighting");
    click(kb(u"opt_KBPage_Key"));
    // The mouse's pages.
    w.Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
    test::ProcessEvents();
    for (const char16_t* tab : {u"opt_Mouse_Key", u"opt_Mouse_Dpi", u"opt_Mouse_Light"}) {
      click(f.Find(tab));
      check("mouse " + CDuiString(tab).ToUtf8());
    }
    // The button panel, with its own apply beside the page's.
    click(f.Find(u"opt_Mouse_Key"));
    click(f.Find(u"btn_MouseKey_Click1"));
    check("mouse button panel");
    click(f.Find(u"btn_MouseKey_Cancel"));
    // The macros.
    click(f.Find(u"btn_Mac"));
    check("macros");
    click(f.Find(u"btn_kb_main"));
    ASSERT_TRUE(idle());

    // The close prompt, with the notification area and without it.
    for (const bool tray : {true, false}) {
      CCloseWnd prompt(0, 1, w.Tray().Answers());
      prompt.SetTrayAvailable(tray);
      test::WhenWindowShown(u"CloseWnd", [&](WindowImplBase& shown) {
        CollectClipped(shown.PaintManager(), id + (tray ? " close prompt" : " close prompt without tray"), faults);
        test::Click(shown.PaintManager().FindControl(u"btn_close"));
      });
      prompt.RunModal(w.GetHWND());
      test::ProcessEvents();
    }
    // The settings window's tabs.
    test::WhenWindowShown(u"setting", [&](WindowImplBase& shown) {
      for (const char16_t* tab : {u"opt_routine", u"opt_more", u"opt_about"}) {
        test::Click(shown.PaintManager().FindControl(tab));
        test::ProcessEvents();
        CollectClipped(shown.PaintManager(), id + " settings " + CDuiString(tab).ToUtf8(), faults);
      }
      test::Click(shown.PaintManager().FindControl(u"btn_close"));
    });
    click(f.Find(u"btn_set"));
    test::ProcessEvents();
  }
  std::string listed;
  for (size_t i = 0; i < faults.size() && i < 300; ++i) listed += faults[i] + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts cannot be read whole:\n" << listed;
}

INSTANTIATE_TEST_SUITE_P(BothSets, TextsFit, ::testing::Values("SkinDark", "SkinLight"));

}  // namespace
}  // namespace zorv
