// Combos, tree views, the colour palette, edits, and rows built from templates.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "SkinDriver.h"
#include "TempDir.h"
#include "skin/SkinTesting.h"

namespace zorv {
namespace {

// Rows are numbered with the hidden one included, so German is row 3 and the hidden row is 2.
TEST(Combo, ChoosingARowSendsItemSelectThenItemClick) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="300,200"><VerticalLayout>
    <Combo name="lang" height="30">
      <ListLabelElement name="lan_cn" text="Chinese"/>
      <ListLabelElement name="lan_en" text="English" selected="true"/>
      <ListLabelElement name="lan_hidden" text="Hidden" visible="false"/>
      <ListLabelElement name="lan_de" text="German"/>
    </Combo></VerticalLayout></Window>)");
  auto* combo = w->FindAs<CComboUI>(u"lang");
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), u"English");
  w->ClearNotes();
  test::ChooseComboItem(combo, 3);
  EXPECT_EQ(w->NoteLog(), "predropdown:lang dropdown:lang itemselect:lang itemclick:lan_de");
  // The log ends with itemselect and itemclick, so the second-last note is the selection: wParam
  // is the new row, 3, and lParam the row chosen before, 1.
  const auto& select = w->notes[w->notes.size() - 2];
  EXPECT_EQ(select.wParam, 3u);
  EXPECT_EQ(select.lParam, 1);
  EXPECT_EQ(combo->GetText(), u"German");
  EXPECT_EQ(combo->GetItemAt(combo->GetCurSel())->GetName(), u"lan_de");
  // Selected by code: the same notification, no click.
  w->ClearNotes();
  combo->SelectItem(0);
  EXPECT_EQ(w->NoteLog(), "itemselect:lang");
  EXPECT_FALSE(combo->SelectItem(2));  // a hidden row cannot be chosen
}

TEST(ListRows, RowsBuiltFromATemplateKeepTheirSubControls) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "row.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
    <ListContainerElement height="30"><HorizontalLayout>
      <Label name="key" width="100"/><Label name="delay"/><Button name="modify" width="30"/>
    </HorizontalLayout></ListContainerElement>)");
  // The resource path is shared by the whole process and decides where row.xml is looked up, so
  // the old value is kept and put back once the rows are built.
  const CDuiString saved = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.path().string()));
  auto w = test::ShowSkinWindow(uR"(<Window size="300,200"><List name="list"/></Window>)");
  auto* list = w->FindAs<CListUI>(u"list");
  for (int i = 0; i < 3; ++i) {
    CDialogBuilder builder;
    auto* row =
        dynamic_cast<CListContainerElementUI*>(builder.Create(u"row.xml", nullptr, &w->PaintManager()));
    ASSERT_NE(row, nullptr) << builder.GetLastError().ToUtf8();
    ASSERT_TRUE(list->Add(row));
    // The name delay occurs once in each row, so the label is looked up below its own row. The
    // texts become 10 ms, 20 ms and 30 ms.
    row->FindSubControl(u"delay")->SetText(CDuiString::Formatted(u"%d ms", 10 * (i + 1)));
  }
  CPaintManagerUI::SetResourcePath(saved);
  test::ProcessEvents();
  auto* second = dynamic_cast<CListContainerElementUI*>(list->GetItemAt(1));
  EXPECT_EQ(second->FindSubControl(u"delay")->GetText(), u"20 ms");
  // Rows are 30 high and stacked from the top, so row 1 spans 30 to 60 over the list's width of
  // 300.
  EXPECT_EQ(second->GetPos(), (RECT{0, 30, 300, 60}));
  // A click on the row's button is the button's; a click elsewhere selects the row.
  w->ClearNotes();
  test::Click(second->FindSubControl(u"modify"));
  test::Click(second->FindSubControl(u"key"));
  // Nothing follows itemclick because the template gives the row no name; the button press adds no
  // itemselect.
  EXPECT_EQ(w->NoteLog(), "click:modify itemselect:list itemclick:");
  EXPECT_EQ(list->GetCurSel(), 1);
  // Removing the selected row moves the selection to the row now in its place.
  list->RemoveAt(1);
  test::ProcessEvents();
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(dynamic_cast<CListContainerElementUI*>(list->GetItemAt(1))->FindSubControl(u"delay")->GetText(),
            u"30 ms");
}

// A name looked up below a parent: the control below that parent, whatever other parts of
// the window use the same name; of two below it, the first in the tree; a control renamed or
// added later is found by its name of now.
TEST(FindSubControl, FindsTheControlBelowItsParentWhereverTheNameRepeats) {
  auto w = test::ShowSkinWindow(uR"(<Window size="300,200"><VerticalLayout>
    <HorizontalLayout name="p1"><Label name="key" text="1"/><Label name="twice" text="first"/>
      <VerticalLayout><Label name="twice" text="second"/></VerticalLayout></HorizontalLayout>
    <HorizontalLayout name="p2"><Label name="key" text="2"/></HorizontalLayout>
  </VerticalLayout></Window>)");
  CPaintManagerUI& pm = w->PaintManager();
  CControlUI* p1 = pm.FindControl(u"p1");
  CControlUI* p2 = pm.FindControl(u"p2");
  // Gives the text none for a missing control, which keeps it apart from a found control whose own
  // text is empty.
  const auto text = [&pm](CControlUI* parent, const char16_t* name) {
    CControlUI* c = pm.FindSubControlByName(parent, name);
    return c == nullptr ? std::string("none") : c->GetText().ToUtf8();
  };
  // A null parent searches the window: p2 is found and has no text, hence the empty string. From
  // p1 the same name gives none, because p2 is a sibling and not a descendant.
  const struct {
    CControlUI* parent;
    const char16_t* name;
    const char* shown;
  } cases[] = {{p1, u"key", "1"},       {p2, u"key", "2"},      {p1, u"twice", "first"},
               {p2, u"twice", "none"},  {p1, u"p2", "none"},    {nullptr, u"p2", ""},
               {p1, u"missing", "none"}};
  for (const auto& c : cases) EXPECT_EQ(text(c.parent, c.name), c.shown) << CDuiString(c.name).ToUtf8();
  pm.FindSubControlByName(p2, u"key")->SetName(u"renamed");
  EXPECT_EQ(text(p2, u"key"), "none");
  EXPECT_EQ(text(p2, u"renamed"), "2");
  // The label is already inside the layout when that joins p2, so adding a subtree must make the
  // names within it findable too.
  auto* late = new CHorizontalLayoutUI;
  auto* label = new CLabelUI;
  label->SetName(u"twice");
  label->SetText(u"late");
  late->Add(label);
  ASSERT_TRUE(static_cast<CContainerUI*>(p2)->Add(late));
  EXPECT_EQ(text(p2, u"twice"), "late");
  EXPECT_EQ(text(p1, u"twice"), "first");
}

TEST(TreeView, ChildNodesFollowTheirParentAndFoldAway) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="300,300"><TreeView name="tree">
    <TreeNode name="g1" text="Group 1"><TreeNode name="m1" text="Macro 1"/><TreeNode name="m2" text="Macro 2"/></TreeNode>
    <TreeNode name="g2" text="Group 2"/>
  </TreeView></Window>)");
  auto* tree = w->FindAs<CTreeViewUI>(u"tree");
  auto name = [&](int i) { return tree->GetItemAt(i)->GetName().ToUtf8(); };
  ASSERT_EQ(tree->GetCount(), 4);
  // The tree keeps its nodes in one flat list in display order, so a group is followed by its
  // children and GetCount includes the nested nodes.
  EXPECT_EQ(name(0) + name(1) + name(2) + name(3), "g1m1m2g2");
  auto* g1 = w->FindAs<CTreeNodeUI>(u"g1");
  auto* g2 = w->FindAs<CTreeNodeUI>(u"g2");
  EXPECT_EQ(w->FindAs<CTreeNodeUI>(u"m2")->GetParentNode(), g1);
  EXPECT_EQ(g1->GetItemText(), u"Group 1");
  // Left edge plus dotted line width gives where the child's content begins, which must lie
  // further right than the width of the group's own line.
  EXPECT_GT(w->Find(u"m1")->GetPos().left + w->FindAs<CTreeNodeUI>(u"m1")->GetDottedLine()->GetFixedWidth(),
            g1->GetDottedLine()->GetFixedWidth());

  // New macros go after the group's last child, or right after a given child.
  auto* m3 = new CTreeNodeUI;
  m3->SetName(u"m3");
  ASSERT_TRUE(g1->AddChildNode(m3));
  auto* m0 = new CTreeNodeUI;
  m0->SetName(u"m0");
  // Index 0 puts m0 ahead of m1, while m3 was appended behind m2; both shift g2 down the flat
  // list.
  ASSERT_TRUE(g1->AddChildNodeAt(m0, 0));
  auto* m4 = new CTreeNodeUI;
  m4->SetName(u"m4");
  ASSERT_TRUE(g2->AddChildNode(m4));
  EXPECT_EQ(name(0) + name(1) + name(2) + name(3) + name(4) + name(5) + name(6), "g1m0m1m2m3g2m4");

  // Folding a group hides its macros; its folder button folds it too.
  tree->SetItemExpand(false, g1);
  test::ProcessEvents();
  EXPECT_FALSE(w->Find(u"m1")->IsVisible());
  // Folded nodes take up no room: g2 starts right where g1 ends.
  EXPECT_EQ(g2->GetPos().top, g1->GetPos().bottom);
  test::Click(g1->GetFolderButton());
  EXPECT_TRUE(g1->IsExpanded());
  EXPECT_TRUE(w->Find(u"m1")->IsVisible());

  // Selecting and double-clicking nodes.
  w->ClearNotes();
  test::Click(w->Find(u"m2"));
  test::DoubleClick(w->Find(u"m2"));
  // The double click brings no second itemselect, since m2 is already the selected node, but it
  // does send itemclick before treeitemdbclick.
  EXPECT_EQ(w->NoteLog(), "itemselect:tree itemclick:m2 itemclick:m2 treeitemdbclick:m2");

  // A group leaves the tree with its macros.
  ASSERT_TRUE(tree->Remove(g1));
  test::ProcessEvents();
  // Seven nodes less g1 and its four children m0 to m3 leave g2 and m4.
  EXPECT_EQ(tree->GetCount(), 2);
  EXPECT_EQ(w->PaintManager().FindControl(u"m1"), nullptr);
  EXPECT_TRUE(g2->RemoveChildNode(m4));
  EXPECT_EQ(tree->GetCount(), 1);
}

TEST(ColorPalette, PickingSendsColorChangedWithTheColour) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="300,300"><VerticalLayout>
    <ColorPalette name="Pallet" height="230" palletheight="200" barheight="20"/></VerticalLayout></Window>)");
  auto* palette = w->FindAs<CColorPaletteUI>(u"Pallet");
  // A known starting colour lets the last check tell that the click really chose another one.
  palette->SetSelectColor(0xFF00FF80);
  EXPECT_EQ(palette->GetSelectColor(), 0xFF00FF80u);
  w->ClearNotes();
  // The point lies within the palette's 200 high colour field, in the middle of the 300 wide
  // window.
  test::ClickAt(*w, {150, 100});
  ASSERT_EQ(w->NoteLog(), "colorchanged:Pallet");
  EXPECT_EQ(w->notes.back().wParam, palette->GetSelectColor());
  EXPECT_NE(palette->GetSelectColor(), 0xFF00FF80u);
}

TEST(Edit, NumberOnlyAndLengthLimitShapeWhatCanBeTyped) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="300,100"><VerticalLayout>
    <Edit name="num" height="30" numberonly="true" maxchar="3"/>
    <Edit name="ro" height="30" readonly="true" text="fixed"/></VerticalLayout></Window>)");
  test::TypeText(w->Find(u"num"), u"1a2b34");
  // Refused letters do not count towards maxchar: a and b drop out, 1, 2 and 3 fill the limit, and
  // 4 is turned away.
  EXPECT_EQ(w->Find(u"num")->GetText(), u"123");
  test::TypeText(w->Find(u"ro"), u"x");
  EXPECT_EQ(w->Find(u"ro")->GetText(), u"fixed");
  auto* num = w->FindAs<CEditUI>(u"num");
  num->SetFocus();
  num->SetSelAll();
  // The selection is read from the native line edit, since that is where SetSelAll takes effect.
  EXPECT_EQ(static_cast<QLineEdit*>(NativeFieldOf(num))->selectedText(), QStringLiteral("123"));
}

// The native field is made when the edit joins a window: what was set before is what it
// shows, for an edit of the skin and for one a page adds later.
TEST(Edit, WhatWasSetBeforeTheEditJoinedAWindowIsWhatItsFieldHas) {
  auto w = test::ShowSkinWindow(
      uR"(<Window size="300,100"><VerticalLayout name="rows">
    <Edit name="skin" height="30" password="true" tipvalue="PIN" enabled="false" text="1234"/></VerticalLayout></Window>)");
  auto* added = new CEditUI;
  added->SetName(u"added");
  added->SetText(u"abc");
  added->SetReadOnly(true);
  added->SetTipValue(u"name");
  added->SetFixedHeight(30);
  ASSERT_TRUE(w->FindAs<CVerticalLayoutUI>(u"rows")->Add(added));
  test::ProcessEvents(20);
  struct Want {
    const char16_t* name;
    QString text, tip;
    bool password, readOnly, enabled;
  };
  // The three flags are opposite in the two edits, so a field that ignored one and kept its
  // default would fail for one of them.
  for (const Want& want : {Want{u"skin", "1234", "PIN", true, false, false}, Want{u"added", "abc", "name", false, true, true}}) {
    auto* field = static_cast<QLineEdit*>(NativeFieldOf(w->Find(want.name)));
    ASSERT_NE(field, nullptr) << CDuiString(want.name).ToUtf8();
    EXPECT_EQ(field->text(), want.text);
    EXPECT_EQ(field->placeholderText(), want.tip);
    EXPECT_EQ(field->echoMode() == QLineEdit::Password, want.password);
    EXPECT_EQ(field->isReadOnly(), want.readOnly);
    EXPECT_EQ(field->isEnabled(), want.enabled);
    EXPECT_TRUE(field->isVisible());
  }
  // Typed into, the added field tells its edit.
  added->SetReadOnly(false);
  // Read-only had to be lifted first; a read-only edit refuses typing, as the ro field of the test
  // before shows.
  test::TypeText(added, u"d");
  EXPECT_EQ(added->GetText(), u"abcd");
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

TEST(AnimatedImage, PlaysWhatItCanReadAndStaysQuietWithout) {
  test::TempDir dir;
  // A still picture in one known colour is enough here and makes the painted pixel predictable.
  QImage frame(8, 8, QImage::Format_ARGB32);
  frame.fill(QColor(0, 128, 255));
  ASSERT_TRUE(frame.save(QString::fromStdString((dir / "one.png").string())));
  const CDuiString saved = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.path().string()));
  auto w = test::ShowSkinWindow(
      uR"(<Window size="100,100"><VerticalLayout>
    <GifAnim name="anim" height="40" bkimage="one.png"/><GifAnim name="none" height="40" bkimage="missing.gif"/>
    </VerticalLayout></Window>)");
  auto* anim = w->FindAs<CGifAnimUI>(u"anim");
  auto* none = w->FindAs<CGifAnimUI>(u"none");
  EXPECT_GE(anim->GetFrameCount(), 1);
  // The picture is 8 by 8 and the control 40 high, so the colour at 20,20 shows that the picture
  // covers more than its own size.
  EXPECT_EQ(test::GrabControl(anim).pixelColor(20, 20), QColor(0, 128, 255));
  anim->StopGif();
  EXPECT_FALSE(anim->IsPlaying());
  // Nothing was loaded, so the request to play has to leave it stopped.
  none->PlayGif();
  EXPECT_FALSE(none->IsPlaying());
  EXPECT_EQ(none->GetFrameCount(), 0);
  CPaintManagerUI::SetResourcePath(saved);
}

TEST(ListRows, ATemplateIsReadOncePerSkinSet) {
  test::TempDir first;
  test::TempDir second;
  // Both sets hold a file of the same name; the heights 30 and 40 tell which one a row was built
  // from.
  for (const auto& [dir, height] : {std::pair{&first, 30}, std::pair{&second, 40}}) {
    test::WriteFileBytes(*dir / "row.xml", "<ListContainerElement height=\"" + std::to_string(height) +
                                               "\"><Label name=\"key\"/></ListContainerElement>");
  }
  const CDuiString saved = CPaintManagerUI::GetResourcePath();
  CSkinTemplate rows(u"row.xml");
  // Switches to the given set, builds one row and switches back before checking, so a failed
  // expectation leaves the path restored. The row joins no window, so the unique_ptr frees it; a
  // missing row gives -1, which matches neither height.
  const auto make = [&](const test::TempDir& set) {
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(set.path().string()));
    std::unique_ptr<CControlUI> row(rows.Create(nullptr));
    CPaintManagerUI::SetResourcePath(saved);
    EXPECT_NE(row, nullptr) << rows.GetLastError().ToUtf8();
    if (row == nullptr) return -1;
    auto* container = dynamic_cast<CContainerUI*>(row.get());
    EXPECT_TRUE(container != nullptr && container->FindSubControl(u"key") != nullptr);  // its own parts
    return static_cast<int>(row->GetFixedHeight());
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(make(first), 30);
  // Three rows came from one read: Create reuses what it has read as long as it is called for the
  // same set.
  EXPECT_EQ(rows.Reads(), 1);
  // Another skin set's row: read from there, once.
  EXPECT_EQ(make(second), 40);
  EXPECT_EQ(make(second), 40);
  // Five rows have been made by now, from one read of the first set and one of the second.
  EXPECT_EQ(rows.Reads(), 2);
  // A set without the file: no row, and the reason.
  test::TempDir empty;
  // Create has to notice the new path rather than reuse the row of another set.
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(empty.path().string()));
  EXPECT_EQ(rows.Create(nullptr), nullptr);
  CPaintManagerUI::SetResourcePath(saved);
  EXPECT_FALSE(rows.GetLastError().IsEmpty());
}

}  // namespace
}  // namespace zorv
