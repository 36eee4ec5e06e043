// The notification contract: which notifications controls send, with which sender and
// parameters, and in which order.

#include <gtest/gtest.h>

#include <QTest>

#include "SkinDriver.h"
#include "skin/SkinTesting.h"

namespace zorv {
namespace {

using test::SkinTestWindow;

// The notifications of the window without the focus ones.
std::vector<SkinTestWindow::Note> Without(const std::vector<SkinTestWindow::Note>& notes) {
  std::vector<SkinTestWindow::Note> out;
  for (const auto& n : notes) {
    // "windowinit" is dropped too, so that indices into the result count only what the test's own
    // actions sent.
    if (n.type != u"setfocus" && n.type != u"killfocus" && n.type != u"windowinit") out.push_back(n);
  }
  return out;
}

constexpr const char16_t* kSkin =
    uR"(<Window size="420,420">
  <VerticalLayout name="root">
    <Edit name="edit" height="30"/>
    <Button name="btn" height="30" text="Go"/>
    <Option name="optA" group="g" height="30" text="A"/>
    <Option name="optB" group="g" height="30" text="B"/>
    <CheckBox name="chk" height="30" text="C"/>
    <List name="list" height="90">
      <ListLabelElement name="row0" text="zero"/>
      <ListLabelElement name="row1" text="one"/>
      <ListContainerElement name="row2" height="30">
        <Label name="row2label" text="two"/>
      </ListContainerElement>
    </List>
    <Slider name="slider" height="20" min="0" max="100" value="10"/>
    <TabLayout name="tabs" height="30">
      <Label name="page0" text="page 0"/>
      <Label name="page1" text="page 1"/>
    </TabLayout>
  </VerticalLayout>
</Window>)";

// Each test gets a fresh window that has already sent its "windowinit", which is why the tests
// clear the notes before acting.
class Notifications : public ::testing::Test {
 protected:
  void SetUp() override { w = test::ShowSkinWindow(kSkin); }
  std::unique_ptr<SkinTestWindow> w;
};

TEST_F(Notifications, WindowInitComesOnceAfterTheFirstLayout) {
  int inits = 0;
  for (const auto& n : w->notes) inits += n.type == u"windowinit" ? 1 : 0;
  EXPECT_EQ(inits, 1);
  ASSERT_FALSE(w->notes.empty());
  EXPECT_EQ(w->notes.front().type, u"windowinit");
  // Laid out when it came: the root fills the window.
  EXPECT_EQ(w->Find(u"root")->GetPos(), (RECT{0, 0, 420, 420}));
  test::ProcessEvents(20);
  // Asks for another update; the count must stay at 1 after it.
  w->PaintManager().NeedUpdate();
  test::ProcessEvents();
  inits = 0;
  for (const auto& n : w->notes) inits += n.type == u"windowinit" ? 1 : 0;
  EXPECT_EQ(inits, 1);
}

TEST_F(Notifications, OptionsSendClickBeforeTheirStateChangesThenSelectChanged) {
  auto* a = w->FindAs<COptionUI>(u"optA");
  auto* b = w->FindAs<COptionUI>(u"optB");
  // Starts as true, so the check also fails if the click notification never comes.
  bool selectedAtClick = true;
  w->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.sSenderName == u"optA") selectedAtClick = a->IsSelected();
  };
  w->ClearNotes();
  test::Click(a);
  EXPECT_FALSE(selectedAtClick);
  EXPECT_EQ(w->NoteLog(), "click:optA selectchanged:optA");
  EXPECT_EQ(w->notes.back().wParam, 1u);
  EXPECT_TRUE(a->IsSelected());

  // Selecting the other option of the group deselects the first; only the new one notifies.
  w->ClearNotes();
  test::Click(b);
  EXPECT_EQ(w->NoteLog(), "click:optB selectchanged:optB");
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());

  // A grouped option stays selected when clicked again.
  w->ClearNotes();
  // The click itself is still reported, but without a change of state there is no "selectchanged".
  test::Click(b);
  EXPECT_EQ(w->NoteLog(), "click:optB");
  EXPECT_TRUE(b->IsSelected());
}

TEST_F(Notifications, CheckBoxesNotifyBothWays) {
  auto* chk = w->FindAs<CCheckBoxUI>(u"chk");
  w->ClearNotes();
  test::Click(chk);
  test::Click(chk);
  EXPECT_EQ(w->NoteLog(), "click:chk selectchanged:chk click:chk selectchanged:chk");
  // With the focus notes left out the list is click, selectchanged, click, selectchanged, so 1 and
  // 3 are the state changes; wParam carries the new state, 1 and then 0.
  const auto notes = Without(w->notes);
  EXPECT_EQ(notes[1].wParam, 1u);
  EXPECT_EQ(notes[3].wParam, 0u);
  EXPECT_FALSE(chk->GetCheck());
  // Set by code without an event: nothing is sent.
  w->ClearNotes();
  chk->SetCheck(true, false);
  EXPECT_EQ(w->NoteLog(), "");
}

TEST_F(Notifications, EditKillFocusComesBeforeTheClickThatTookTheFocus) {
  auto* edit = w->FindAs<CEditUI>(u"edit");
  w->ClearNotes();
  test::TypeText(edit, u"ab");
  EXPECT_EQ(edit->GetText(), u"ab");
  test::Click(w->Find(u"btn"));
  // Naming the types to leave out replaces the default, which hides the focus notes, so their
  // order shows here. Each typed character sends its own "textchanged".
  EXPECT_EQ(w->NoteLog({u"windowinit"}),
            "setfocus:edit textchanged:edit textchanged:edit killfocus:edit setfocus:btn click:btn");
  // SetText from code does not send "textchanged".
  w->ClearNotes();
  edit->SetText(u"xyz");
  EXPECT_EQ(w->NoteLog(), "");
  EXPECT_EQ(edit->GetText(), u"xyz");
}

TEST_F(Notifications, EnterInAnEditSendsReturn) {
  auto* edit = w->FindAs<CEditUI>(u"edit");
  test::TypeText(edit, u"5");
  w->ClearNotes();
  // The key is sent to the native field that takes the typing; the control turns it into "return".
  QTest::keyClick(NativeFieldOf(edit), Qt::Key_Return);
  test::ProcessEvents();
  EXPECT_EQ(w->NoteLog(), "return:edit");
}

TEST_F(Notifications, ListRowsSendItemSelectBeforeItemClick) {
  w->ClearNotes();
  test::Click(w->Find(u"row1"));
  EXPECT_EQ(w->NoteLog(), "itemselect:list itemclick:row1");
  // The last note is the row's "itemclick", so the selection is the one before it. wParam is the
  // new row, 1; lParam is -1, as no row was selected before.
  const auto& select = w->notes[w->notes.size() - 2];
  EXPECT_EQ(select.wParam, 1u);
  EXPECT_EQ(select.lParam, -1);
  // A click on a label inside a row selects that row.
  w->ClearNotes();
  test::Click(w->Find(u"row2label"));
  EXPECT_EQ(w->NoteLog(), "itemselect:list itemclick:row2");
  // The label is not a row itself: its click counts for the ListContainerElement around it, index
  // 2.
  EXPECT_EQ(w->FindAs<CListUI>(u"list")->GetCurSel(), 2);
  // The same row again: no new selection.
  w->ClearNotes();
  test::Click(w->Find(u"row2label"));
  EXPECT_EQ(w->NoteLog(), "itemclick:row2");
  // Right and double clicks.
  w->ClearNotes();
  // The right click does not move the selection, which is still row 2, so the double click that
  // follows selects row 0 and sends "itemselect".
  test::RightClick(w->Find(u"row0"));
  test::DoubleClick(w->Find(u"row0"));
  EXPECT_EQ(w->NoteLog(), "itemrclick:row0 itemselect:list itemclick:row0 itemactivate:row0");
}

TEST_F(Notifications, SliderSendsMoveValueChangedWhileDraggedAndValueChangedOnRelease) {
  auto* slider = w->FindAs<CSliderUI>(u"slider");
  w->ClearNotes();
  test::DragSlider(slider, 80, 4);
  const auto notes = Without(w->notes);
  // At least one move and one release are needed: with a single note the loop below would check
  // nothing, and back() needs an entry.
  ASSERT_GE(notes.size(), 2u);
  for (size_t i = 0; i + 1 < notes.size(); ++i) EXPECT_EQ(notes[i].type, u"movevaluechanged") << i;
  EXPECT_EQ(notes.back().type, u"valuechanged");
  EXPECT_EQ(notes.back().sender, u"slider");
  EXPECT_NEAR(slider->GetValue(), 80, 1);
}

TEST_F(Notifications, TabSelectCarriesNewAndOldIndex) {
  auto* tabs = w->FindAs<CTabLayoutUI>(u"tabs");
  // No selectedid is given in the markup, so page 0 is the current one.
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(w->Find(u"page0")->IsVisible());
  EXPECT_FALSE(w->Find(u"page1")->IsVisible());
  w->ClearNotes();
  tabs->SelectItem(1);
  EXPECT_EQ(w->NoteLog(), "tabselect:tabs");
  EXPECT_EQ(w->notes.back().wParam, 1u);
  // wParam is the page now shown, lParam the one left.
  EXPECT_EQ(w->notes.back().lParam, 0);
  EXPECT_FALSE(w->Find(u"page0")->IsVisible());
  EXPECT_TRUE(w->Find(u"page1")->IsVisible());
}

TEST_F(Notifications, AControlRemovedInItsOwnClickIsGoneSafely) {
  auto* list = w->FindAs<CListUI>(u"list");
  w->onNotify = [&](TNotifyUI& msg) {
    // The clicked row is the sender of the very notification being handled, so it leaves the list
    // while its own click is still being processed.
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) list->RemoveAll();
  };
  test::Click(w->Find(u"row1"));
  test::ProcessEvents();
  EXPECT_EQ(list->GetCount(), 0);
  // The name must be gone as well: a lookup that still found the row would hand out a control no
  // longer in the list.
  EXPECT_EQ(w->PaintManager().FindControl(u"row1"), nullptr);
}

}  // namespace
}  // namespace zorv
