// The option container (skin tag "VerticalLayoutEx"): an option that holds children.

#include <gtest/gtest.h>

#include "SkinDriver.h"
#include "ui/VerticalLayoutEx.h"

namespace zorv {
namespace {

// The numbers expected below follow from this skin: "ex" is 100 by 40 with an inset of 2, which
// leaves 2,2,98,38 for its children. "plain" shares group "g", so choosing one of the two options
// must release the other.
constexpr const char16_t* kSkin =
    uR"(<Window size="300,200"><Container name="root">
  <VerticalLayoutEx name="ex" float="true" pos="0,0,100,40" inset="2,2,2,2" group="g">
    <Control name="first"/>
    <Control name="second"/>
    <Control name="short" maxheight="10"/>
    <Control name="floating" float="true" pos="5,6,25,16"/>
  </VerticalLayoutEx>
  <Option name="plain" group="g" float="true" pos="0,100,100,140"/>
</Container></Window>)";

// The callback is set before Create because the skin's VerticalLayoutEx tag has to be answered
// while the window is built. Waiting for the first layout makes the positions valid for the tests.
std::unique_ptr<test::SkinTestWindow> Window() {
  auto w = std::make_unique<test::SkinTestWindow>(kSkin);
  w->onCreateControl = [](const CDuiString& tag) -> CControlUI* {
    return tag == u"VerticalLayoutEx" ? new CVerticalLayoutExUI : nullptr;
  };
  w->Create(nullptr, u"ex", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
  test::WaitFor([&] { return w->PaintManager().IsFirstLayoutDone(); });
  test::ProcessEvents();
  return w;
}

// Children that do not float lie on top of each other and are not stacked: "first" and "second"
// get the same rectangle. "short" ends at 12 because its maxheight of 10 is counted from the top
// edge at 2.
TEST(OptionContainer, NonFloatingChildrenFillTheClientAreaFloatingOnesKeepTheirPlace) {
  auto w = Window();
  EXPECT_EQ(w->Find(u"ex")->GetPos(), (RECT{0, 0, 100, 40}));
  EXPECT_EQ(w->Find(u"first")->GetPos(), (RECT{2, 2, 98, 38}));
  EXPECT_EQ(w->Find(u"second")->GetPos(), (RECT{2, 2, 98, 38}));
  EXPECT_EQ(w->Find(u"short")->GetPos(), (RECT{2, 2, 98, 12}));
  EXPECT_EQ(w->Find(u"floating")->GetPos(), (RECT{5, 6, 25, 16}));
  auto* ex = w->FindAs<CVerticalLayoutExUI>(u"ex");
  EXPECT_EQ(ex->GetClientPos(), (RECT{2, 2, 98, 38}));
  // After the move the inset gives 10 + 2 = 12 and 60 - 2 = 58 for "first". The floating child is
  // placed from the container's corner, 10 + 5 and 10 + 6, and keeps its size of 20 by 10.
  ex->SetAttribute(u"pos", u"10,10,60,30");
  test::ProcessEvents();
  EXPECT_EQ(w->Find(u"first")->GetPos(), (RECT{12, 12, 58, 28}));
  EXPECT_EQ(w->Find(u"floating")->GetPos(), (RECT{15, 16, 35, 26}));
}

TEST(OptionContainer, BehavesAsAnOptionOfItsGroup) {
  auto w = Window();
  auto* ex = w->FindAs<CVerticalLayoutExUI>(u"ex");
  w->ClearNotes();
  // A click on a child lands on the child; the container itself is pressed where no child is.
  test::Click(w->Find(u"plain"));
  // With the children closed to the mouse, the click at the place of "first" reaches "ex" itself.
  ex->SetMouseChildEnabled(false);
  test::Click(w->Find(u"first"));
  EXPECT_EQ(w->NoteLog(), "click:plain selectchanged:plain click:ex selectchanged:ex");
  EXPECT_TRUE(ex->IsSelected());
  EXPECT_FALSE(w->FindAs<COptionUI>(u"plain")->IsSelected());
  EXPECT_EQ(GetOptionGroupSelIndex(w->PaintManager(), u"g"), 0);
}

// Asked by interface name, the control does not answer to "Option" or "Button", although it can be
// selected like an option. Callers have to use its own names, "COptionUI" or the container
// interface.
TEST(OptionContainer, AnswersAsAContainerToTheSkin) {
  auto w = Window();
  CControlUI* ex = w->Find(u"ex");
  EXPECT_EQ(ex->GetClass(), u"ContainerUI");
  EXPECT_NE(ex->GetInterface(u"IContainer"), nullptr);
  EXPECT_EQ(ex->GetInterface(u"COptionUI"), ex);
  EXPECT_EQ(ex->GetInterface(u"CVerticalLayoutExUI"), ex);
  EXPECT_EQ(ex->GetInterface(u"Option"), nullptr);
  EXPECT_EQ(ex->GetInterface(u"Button"), nullptr);
  EXPECT_EQ(ex->GetInterface(u"Control"), ex);
  EXPECT_EQ(w->PaintManager().FindSubControlByName(ex, u"second"), w->Find(u"second"));
}

TEST(OptionContainer, AttributesFollowTheirOwnCaseRules) {
  auto w = Window();
  auto* ex = w->FindAs<CVerticalLayoutExUI>(u"ex");
  // Both the attribute name and its value are case-sensitive here: "Center" and "ChildAlign" leave
  // the alignment at 0. The value of MouseChild is not, as "TRUE" switches it on again below.
  ex->SetAttribute(u"childalign", u"Center");
  EXPECT_EQ(ex->GetChildAlign(), 0u);
  ex->SetAttribute(u"ChildAlign", u"center");
  EXPECT_EQ(ex->GetChildAlign(), 0u);
  ex->SetAttribute(u"childalign", u"right");
  EXPECT_EQ(ex->GetChildAlign(), 2u);
  ex->SetAttribute(u"childvalign", u"vcenter");
  EXPECT_EQ(ex->GetChildVAlign(), 4u);
  ex->SetAttribute(u"MouseChild", u"false");
  EXPECT_FALSE(ex->IsMouseChildEnabled());
  ex->SetAttribute(u"MouseChild", u"TRUE");
  EXPECT_TRUE(ex->IsMouseChildEnabled());
  ex->SetAttribute(u"vscrollbar", u"true");
  EXPECT_EQ(ex->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(ex->GetScrollRange(), (SIZE{0, 0}));
  ex->SetScrollStepSize(0);
  EXPECT_EQ(ex->GetScrollStepSize(), 0);
  ex->SetScrollStepSize(12);
  EXPECT_EQ(ex->GetScrollStepSize(), 12);
}

TEST(OptionContainer, HidingItHidesItsChildrenAndRemovedChildrenCanLiveOn) {
  auto w = Window();
  auto* ex = w->FindAs<CVerticalLayoutExUI>(u"ex");
  CControlUI* first = w->Find(u"first");
  // Hiding the parent changes what IsVisible reports for the child but not the child's own flag,
  // so showing the parent is enough to bring the child back.
  ex->SetVisible(false);
  EXPECT_FALSE(first->IsVisible());
  EXPECT_TRUE(first->IsOwnVisible());
  ex->SetVisible(true);
  EXPECT_TRUE(first->IsVisible());

  // With automatic destruction off, Remove only detaches the child, so the pointer stays valid and
  // can be given to root, where the child fills the whole 300 by 200.
  ex->SetAutoDestroy(false);
  ASSERT_TRUE(ex->Remove(first));
  EXPECT_EQ(ex->GetCount(), 3);
  auto* root = w->FindAs<CContainerUI>(u"root");
  ASSERT_TRUE(root->Add(first));
  test::ProcessEvents();
  EXPECT_EQ(first->GetParent(), root);
  EXPECT_EQ(first->GetPos(), (RECT{0, 0, 300, 200}));
  // Removed with destruction: gone, and no longer found.
  ex->SetAutoDestroy(true);
  // Index 0 is "second" by now, since "first" has left. The last check fails to remove "first"
  // because it belongs to root.
  ASSERT_TRUE(ex->RemoveAt(0));
  test::ProcessEvents();
  EXPECT_EQ(w->PaintManager().FindControl(u"second"), nullptr);
  EXPECT_FALSE(ex->Remove(first));
}

TEST(OptionContainer, DisablingItDisablesItsChildren) {
  auto w = Window();
  auto* ex = w->FindAs<CVerticalLayoutExUI>(u"ex");
  ex->SetEnabled(false);
  EXPECT_FALSE(w->Find(u"first")->IsEnabled());
  ex->SetEnabled(true);
  EXPECT_TRUE(w->Find(u"first")->IsEnabled());
}

}  // namespace
}  // namespace zorv
