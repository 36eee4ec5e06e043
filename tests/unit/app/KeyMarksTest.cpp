// The marks of the key page can be told apart in both skin sets: the key being edited, a key
// that differs from its factory setting and a key bound to a macro each look their own way,
// and a long function name fits its key cap.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QMenu>
#include <QImage>
#include <set>

#include "MainWindowFixture.h"
#include "SkinDriver.h"
#include "app/MainWindow.h"
#include "keyboard/KeyboardPage.h"
#include "skin/SkinTesting.h"

namespace zorv {
namespace {

class KeyMarks : public ::testing::TestWithParam<const char*> {
 protected:
  KeyMarks() : f(GetParam()) {}
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.Open();
    Idle();
  }
  void Idle() { ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000)); }
  CControlUI* Find(const char16_t* name) { return FindKeyboardControl(f.window->PaintManager(), name); }
  // The colour at the middle of a key's left edge, where its mark shows.
  QRgb EdgeColour(const QImage& shot, const char16_t* key) {
    const RECT rc = Find(key)->GetPos();
    return shot.pixel(rc.left + 1, (rc.top + rc.bottom) / 2);
  }

  test::MainWindowFixture f;
};

TEST_P(KeyMarks, EditedChangedAndMacroKeysLookDifferent) {
  // "S" gets a macro, "A" another key, and "D" is being edited.
  test::Click(Find(u"btn_KBKey_S"));
  test::Click(Find(u"opt_KBSet_Macro"));
  auto* groups = ControlCast<CListUI>(Find(u"list_KBSet_MacroGroupVal"));
  ASSERT_GT(groups->GetCount(), 0);
  test::Click(groups->GetItemAt(0));
  auto* macros = ControlCast<CListUI>(Find(u"list_KBSet_MacroVal"));
  ASSERT_GT(macros->GetCount(), 0);
  test::Click(macros->GetItemAt(0));
  Idle();
  test::Click(Find(u"btn_KBKey_A"));
  test::Click(Find(u"opt_KBSet_SoftKb"));
  test::Click(Find(u"ItemValue0x05_B"));
  Idle();
  test::Click(Find(u"btn_KBKey_D"));
  test::ProcessEvents(50);

  const QImage shot = test::Grab(*f.window);
  const QRgb edited = EdgeColour(shot, u"btn_KBKey_D");
  const QRgb changed = EdgeColour(shot, u"btn_KBKey_A");
  const QRgb macro = EdgeColour(shot, u"btn_KBKey_S");
  const QRgb plain = EdgeColour(shot, u"btn_KBKey_F");
  EXPECT_EQ(std::set<QRgb>({edited, changed, macro, plain}).size(), 4u)
      << std::hex << edited << " " << changed << " " << macro << " " << plain;
  // The rings are the skin set's mark colours.
  EXPECT_EQ(edited & 0xFFFFFF, Find(u"mark_edited")->GetBorderColor() & 0xFFFFFF);
  EXPECT_EQ(macro & 0xFFFFFF, Find(u"mark_macro")->GetBorderColor() & 0xFFFFFF);

  // The macro's name is drawn within its cap, cut with "…" when it is too long; the tooltip
  // names it whole.
  CControlUI* cap = Find(u"btn_KBKey_S");
  const std::string bound = f.window->Keyboard().Model().slotMaps[0].at("btn_KBKey_S").keyText;
  EXPECT_EQ(cap->GetText().ToUtf8(), bound);
  const std::optional<DrawnText> drawn = DrawnTextOf(cap);
  ASSERT_TRUE(drawn);
  const QRect bounds = QFontMetrics(drawn->font).boundingRect(drawn->rect, drawn->flags, drawn->text);
  EXPECT_TRUE(drawn->rect.contains(bounds))
      << drawn->text.toStdString() << " in " << drawn->rect.x() << "," << drawn->rect.y() << " " << drawn->rect.width()
      << "x" << drawn->rect.height() << ": " << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x"
      << bounds.height();
  if (drawn->text != QString::fromStdString(bound)) {
    EXPECT_TRUE(drawn->text.endsWith(QChar(0x2026))) << drawn->text.toStdString();
    EXPECT_EQ(cap->ShownToolTip(), cap->GetText());
  }
}

// Qt draws the drop-down of a combo: it takes the set's colours, not the desktop's white.
TEST_P(KeyMarks, AnOpenComboMenuHasTheSetsColours) {
  test::Click(Find(u"opt_KBPage_Light"));
  auto* combo = ControlCast<CComboUI>(Find(u"btn_KBLed_LedMode"));
  ASSERT_NE(combo, nullptr);
  test::Click(combo);
  test::ProcessEvents(50);
  ASSERT_TRUE(combo->IsDropDownOpen());
  QMenu* menu = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<QMenu*>(w); m != nullptr && m->isVisible()) menu = m;
  }
  ASSERT_NE(menu, nullptr);
  const QImage shot = menu->grab().toImage();
  // A row that is neither hot nor chosen: the last one (the first is the mode shown).
  const QRgb row = shot.pixel(shot.width() - 6, shot.height() - 8);
  EXPECT_EQ(row & 0xFFFFFF, combo->GetListInfo()->dwBkColor & 0xFFFFFF) << std::hex << row;
  menu->close();
}

INSTANTIATE_TEST_SUITE_P(BothSets, KeyMarks, ::testing::Values("SkinDark", "SkinLight"));

}  // namespace
}  // namespace zorv
