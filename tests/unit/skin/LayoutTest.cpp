// Layouts of containers: vertical and horizontal stacking, floating children, the plain
// container and the tab layout, scrolling, hit testing, and the option groups.

#include <gtest/gtest.h>

#include "SkinDriver.h"

namespace zorv {
namespace {

// "box" is the one child of the root without a height, so it absorbs whatever the others gain or
// lose. The first three layout tests share this window, so a changed size moves the expected
// rectangles in all of them.
constexpr const char16_t* kSkin =
    uR"(<Window size="400,300">
<VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
  <Label name="fixed" height="40"/>
  <HorizontalLayout name="row" height="50">
    <Control name="w100" width="100"/>
    <Control name="rest"/>
    <Control name="pad" width="50" padding="5,5,5,5"/>
  </HorizontalLayout>
  <Control name="hidden" height="30" visible="false"/>
  <Container name="box" inset="4,4,4,4">
    <Control name="fill"/>
    <Control name="small" maxwidth="20" maxheight="10"/>
    <Control name="floater" float="true" pos="30,20,70,40"/>
    <Control name="centred" float="true" pos="0,0,40,20" floatalign="center,vcenter"/>
    <Control name="percent" float="0.5,0,0.5,0" pos="5,0,25,10"/>
  </Container>
  <Label name="last" height="20"/>
</VerticalLayout></Window>)";

TEST(Layout, StacksChildrenAndGivesTheRestToAdjustableOnes) {
  auto w = test::ShowSkinWindow(kSkin);
  // Client: (10,10)-(390,290), 380 × 280, padding 5 between visible children.
  EXPECT_EQ(w->Find(u"fixed")->GetPos(), (RECT{10, 10, 390, 50}));
  // Each top is the previous bottom plus the padding: 50 + 5 = 55. "hidden" takes neither its
  // height nor a gap, so "box" follows "row" directly at 105 + 5 = 110.
  EXPECT_EQ(w->Find(u"row")->GetPos(), (RECT{10, 55, 390, 105}));
  // The box takes what is left: 280 - 40 - 50 - 20 - 3 × 5.
  EXPECT_EQ(w->Find(u"box")->GetPos(), (RECT{10, 110, 390, 265}));
  EXPECT_EQ(w->Find(u"last")->GetPos(), (RECT{10, 270, 390, 290}));
  // Horizontal: fixed widths first, the rest to the adjustable button; padding around "pad".
  EXPECT_EQ(w->Find(u"w100")->GetPos(), (RECT{10, 55, 110, 105}));
  // The row is 380 wide: 100 for "w100" and 50 + 5 + 5 for "pad" with its own padding leave 220,
  // so "rest" runs from 110 to 330.
  EXPECT_EQ(w->Find(u"rest")->GetPos(), (RECT{110, 55, 330, 105}));
  EXPECT_EQ(w->Find(u"pad")->GetPos(), (RECT{335, 60, 385, 100}));
}

TEST(Layout, PlainContainerFillsItsClientAreaAndPlacesFloatingChildren) {
  auto w = test::ShowSkinWindow(kSkin);
  // Box (10,110)-(390,265), inset 4.
  EXPECT_EQ(w->Find(u"fill")->GetPos(), (RECT{14, 114, 386, 261}));
  // The maximum of 20 × 10 caps a control that would otherwise fill the area as "fill" does; it
  // stays at the top left corner.
  EXPECT_EQ(w->Find(u"small")->GetPos(), (RECT{14, 114, 34, 124}));
  // A floating position counts from the corner of the box itself, not from inside its inset: 10 +
  // 30 = 40 and 110 + 20 = 130.
  EXPECT_EQ(w->Find(u"floater")->GetPos(), (RECT{40, 130, 80, 150}));
  // Centre of the item rectangle (380 × 155).
  EXPECT_EQ(w->Find(u"centred")->GetPos(), (RECT{10 + 170, 110 + 67, 10 + 210, 110 + 87}));
  // Percentages of the item's size added to the fixed position.
  EXPECT_EQ(w->Find(u"percent")->GetPos(), (RECT{10 + 190 + 5, 110, 10 + 190 + 25, 120}));
}

TEST(Layout, ShowingAndHidingControlsLaysTheParentOutAgain) {
  auto w = test::ShowSkinWindow(kSkin);
  w->Find(u"hidden")->SetVisible(true);
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"hidden")->GetPos(), (RECT{10, 110, 390, 140}));
  // The shown control takes its 30 and one more gap of 5, so the top of the box drops from 110 to
  // 145 while its bottom stays at 265.
  EXPECT_EQ(w->Find(u"box")->GetPos(), (RECT{10, 145, 390, 265}));
  // A floating control moved by its "pos".
  w->Find(u"floater")->SetAttribute(u"pos", u"0,0,10,10");
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"floater")->GetPos(), (RECT{10, 145, 20, 155}));
  // Hiding a container hides what it holds.
  w->Find(u"box")->SetVisible(false);
  // Visibility is asked without running events in between: hiding the parent shows in the child's
  // answer at once.
  EXPECT_FALSE(w->Find(u"fill")->IsVisible());
  w->Find(u"box")->SetVisible(true);
  EXPECT_TRUE(w->Find(u"fill")->IsVisible());
}

TEST(Layout, TabLayoutShowsOnePageAtATime) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,100"><TabLayout name="tab" selectedid="1">
    <Control name="p0"/><Control name="p1"/><Control name="p2"/></TabLayout></Window>)");
  auto* tab = w->FindAs<CTabLayoutUI>(u"tab");
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_FALSE(w->Find(u"p0")->IsVisible());
  EXPECT_TRUE(w->Find(u"p1")->IsVisible());
  EXPECT_EQ(w->Find(u"p1")->GetPos(), (RECT{0, 0, 200, 100}));
  tab->SelectItem(2);
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"p2")->GetPos(), (RECT{0, 0, 200, 100}));
  EXPECT_FALSE(w->Find(u"p1")->IsVisible());
  // There are pages 0 to 2, so index 3 is refused and the selection stays at 2.
  EXPECT_FALSE(tab->SelectItem(3));
  EXPECT_EQ(tab->GetCurSel(), 2);
}

TEST(Layout, ListsScrollToShowTheirRows) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,100"><List name="list" vscrollbar="true">
    <ListLabelElement name="r0" height="40" text="0"/><ListLabelElement name="r1" height="40" text="1"/>
    <ListLabelElement name="r2" height="40" text="2"/><ListLabelElement name="r3" height="40" text="3"/>
    </List></Window>)");
  auto* list = w->FindAs<CListUI>(u"list");
  // Four rows of 40 make 160 in a view of 100, which leaves 60 to scroll.
  EXPECT_EQ(list->GetScrollRange().cy, 60);
  EXPECT_EQ(w->Find(u"r0")->GetPos().top, 0);
  list->EnsureVisible(3);
  // Row 3 ends at 160, so only the full scroll of 60 brings its bottom to 100.
  EXPECT_EQ(list->GetScrollPos().cy, 60);
  EXPECT_EQ(w->Find(u"r3")->GetPos().bottom, 100);
  list->HomeUp();
  EXPECT_EQ(w->Find(u"r0")->GetPos().top, 0);
  // A negative wheel step scrolls down, which leaves the list off its top before the rows go.
  test::Wheel(w->Find(u"r1"), -120);
  EXPECT_GT(list->GetScrollPos().cy, 0);
  // Rows taken away: the bar goes when everything fits.
  list->RemoveAt(3);
  // Index 3 went first, so 2 still names "r2". The two rows left make 80, less than 100, and the
  // list must come back to its top by itself.
  list->RemoveAt(2);
  test::ProcessEvents();
  EXPECT_EQ(list->GetScrollRange().cy, 0);
  EXPECT_EQ(w->Find(u"r0")->GetPos().top, 0);
}

TEST(Layout, HitTestingSkipsControlsThatDoNotTakeTheMouse) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,100"><VerticalLayout name="root">
    <Button name="btn" height="50"/><Label name="inner" float="true" pos="0,0,200,50" mouse="false"/>
    <HorizontalLayout name="glass" mouse="false"><Control name="under" width="50"/></HorizontalLayout>
    </VerticalLayout></Window>)");
  CPaintManagerUI& pm = w->PaintManager();
  // "inner" covers the same 200 × 50 as the button and is declared after it, yet the point goes to
  // the button.
  EXPECT_EQ(pm.FindControl(POINT{10, 10}), w->Find(u"btn"));
  // The layout's mouse="false" holds for the layout alone, not for its children.
  EXPECT_EQ(pm.FindControl(POINT{10, 70}), w->Find(u"under"));
  // The mouse-less layout lets the point through to its parent.
  EXPECT_EQ(pm.FindControl(POINT{100, 70}), w->Find(u"root"));
  w->ClearNotes();
  test::Click(w->Find(u"inner"));
  EXPECT_EQ(w->NoteLog(), "click:btn");
}

TEST(OptionGroups, SelectedIndexIsTheFirstSelectedInGroupOrder) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,100"><VerticalLayout>
    <Option name="a" group="nav"/><Option name="b" group="nav" selected="true"/>
    <Option name="c" group="nav" selected="true"/><Option name="x" group="other"/>
    </VerticalLayout></Window>)");
  CPaintManagerUI& pm = w->PaintManager();
  // "b" and "c" are both marked selected; the lower index in the group counts.
  EXPECT_EQ(GetOptionGroupSelIndex(pm, u"nav"), 1);
  EXPECT_EQ(GetOptionGroupSelIndex(pm, u"other"), -1);
  EXPECT_EQ(GetOptionGroupSelIndex(pm, u"missing"), -1);
  test::Click(w->Find(u"a"));
  EXPECT_EQ(GetOptionGroupSelIndex(pm, u"nav"), 0);
}

TEST(OptionGroups, SelectingAnAlreadySelectedOptionNotifiesAgain) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="200,100"><VerticalLayout>
    <Option name="a" group="nav" selectedtextcolor="#FF112233"/><Option name="b" group="nav" selected="true"/>
    </VerticalLayout></Window>)");
  CPaintManagerUI& pm = w->PaintManager();
  w->ClearNotes();
  // Unlike a click on a selected grouped option, which sends no "selectchanged", this call sends
  // one even though "b" is selected already.
  EXPECT_TRUE(SelectOptionGroupItem(pm, u"nav", 1));
  EXPECT_EQ(w->NoteLog(), "selectchanged:b");
  EXPECT_EQ(w->notes.back().wParam, 1u);
  EXPECT_EQ(GetOptionGroupSelIndex(pm, u"nav"), 1);
  w->ClearNotes();
  EXPECT_TRUE(SelectOptionGroupItem(pm, u"nav", 0));
  EXPECT_EQ(w->NoteLog(), "selectchanged:a");
  EXPECT_EQ(w->FindAs<COptionUI>(u"a")->GetSelectedTextColor(), 0xFF112233u);
  EXPECT_FALSE(w->FindAs<COptionUI>(u"b")->IsSelected());
  // Nothing happens for a group or an index that is not there; the answer is still true.
  w->ClearNotes();
  // The group has indices 0 and 1, so 2 is just past its end.
  EXPECT_TRUE(SelectOptionGroupItem(pm, u"nav", 2));
  EXPECT_TRUE(SelectOptionGroupItem(pm, u"nav", -1));
  EXPECT_TRUE(SelectOptionGroupItem(pm, u"none", 0));
  EXPECT_EQ(w->NoteLog(), "");
}

}  // namespace
}  // namespace zorv
