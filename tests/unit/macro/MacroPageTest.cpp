// The macro tab of the main window, offscreen: the tree and the action list built from the
// macro file, the commands through the page's own buttons and menus, the action-edit popup,
// recording from key events, the repeat count, and bad macro files.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <nlohmann/json.hpp>

// The main window's headers before the test driver's Qt-using ones.
#include "MacroTestData.h"
#include "MainWindowFixture.h"
#include "keyboard/KeyboardPage.h"
#include "keys/KeyNames.h"
#include "macro/MacroFile.h"
#include "macro/PopMacroSetWnd.h"
#include "platform/AtomicFile.h"
#include "skin/FileDialog.h"

namespace zorv {
namespace {

using test::Action;
using test::MakeActions;
using test::MakeGroup;
using test::MakeMacro;

constexpr int kA = 4;  // HID usage of the A key

std::u16string RightCtrl() { return CDuiString::FromUtf8(ScanToKeyName(0xE01D)).str(); }

MacroGroup SampleGroup(int n, std::u16string name, std::vector<MacroEntry> macros) {
  return MakeGroup(test::Guid(n), std::move(name), std::move(macros));
}

class StepClock final : public RecordingClock {
 public:
  int64_t MillisecondsOfDay() override { return now += 100; }
  int64_t now = 0;
};

class MacroPageTest : public ::testing::Test {
 protected:
  std::filesystem::path MacroFile() const { return f.Folder() / std::string(kMacroConfigFile); }
  void WriteMacros(const std::vector<MacroGroup>& groups) {
    ASSERT_TRUE(WriteFileAtomic(MacroFile(), MacroFileText(groups)));
  }
  // The groups as the macro file holds them now.
  std::vector<MacroGroup> FileGroups() const {
    const std::optional<MacroFileContent> content = ReadMacroFile(MacroFile());
    return content ? content->groups : std::vector<MacroGroup>{};
  }

  // Opens the main window with the macro tab shown.
  void Open() {
    // The macro tab is there while a device is.
    if (f.keyboard == nullptr) f.keyboard = f.backend.AddSampleKeyboard();
    f.Open();
    ASSERT_NE(page(), nullptr);
    auto* tab = ControlCast<COptionUI>(f.Find(u"btn_Mac"));
    tab->Selected(true, true);
    TNotifyUI click;
    click.sType = DUI_MSGTYPE_CLICK;
    click.sSenderName = u"btn_Mac";
    f.window->Notify(click);
    test::ProcessEvents();
  }
  MacroPage* page() { return f.window->Pages().OwnMacroPage(); }
  // A macro of one action, recorded over from the page on the step clock.
  void StartRecording() {
    WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}}))})});
    Open();
    f.window->MacroStore().SetRecordingClock(std::make_shared<StepClock>());
    ClickNode(1);
    test::Click(f.Find(u"btn_Macro_Record"));
    ASSERT_TRUE(page()->IsRecording());
  }
  CTreeViewUI* tree() { return ControlCast<CTreeViewUI>(f.Find(u"tre_Macro_GroupDisplay")); }
  CListUI* list() { return ControlCast<CListUI>(f.Find(u"list_Macro_KeyDisplay")); }
  CTreeNodeUI* row(int i) {
    return static_cast<CTreeNodeUI*>(tree()->GetItemAt(i)->GetInterface(u"TreeNode"));
  }
  std::vector<std::u16string> TreeTexts() {
    std::vector<std::u16string> out;
    for (int i = 0; i < tree()->GetCount(); ++i) out.push_back(row(i)->GetItemText().str());
    return out;
  }
  std::u16string Sub(int listRow, const char16_t* name) {
    return f.window->PaintManager().FindSubControlByName(list()->GetItemAt(listRow), name)->GetText().str();
  }
  void ClickNode(int i) {
    test::Click(row(i));
    test::ProcessEvents();
  }
  // Right-clicks a node and chooses an item of the menu that opens.
  void MenuCommand(int node, const char16_t* item) {
    test::RightClick(row(node));
    ASSERT_TRUE(test::WaitFor([&] { return page()->Menu() != nullptr; }));
    CMenuWnd* menu = page()->Menu();
    ASSERT_NE(menu->FindItem(item), nullptr) << CDuiString(item).ToUtf8();
    menu->ChooseItem(menu->FindItem(item));
    test::ProcessEvents();
  }
  // Answers the next message box of the page: its text, confirmed or not.
  void AnswerBox(std::string* text, bool confirm) {
    test::WhenWindowShown(u"MsgWnd", [text, confirm](WindowImplBase& box) {
      if (text != nullptr)
        *text = CDuiString(test::TextOf(box.PaintManager().FindControl(u"MessageText"))).ToUtf8();
      test::Click(box.PaintManager().FindControl(confirm ? u"confirm_btn" : u"cancel_btn"));
    });
  }
  void Key(QEvent::Type type, quint32 xKeycode) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr && !QApplication::topLevelWidgets().isEmpty())
      target = QApplication::topLevelWidgets().first();
    ASSERT_NE(target, nullptr);
    QKeyEvent event(type, 0, Qt::NoModifier, xKeycode, 0, 0);
    QApplication::sendEvent(target, &event);
  }

  test::MainWindowFixture f;
};

TEST_F(MacroPageTest, TheTreeTheActionsTheLoopModeAndTheBindingsComeFromTheMacroFile) {
  MacroEntry bound = MakeMacro(test::Guid(11), u"Bound",
                               MakeActions({{kA, 1, 35}, {kA, 2, 120}, {0xF6, 5, 10, 5, 7}}, 5, 3));
  bound.BindKeys = 3;
  bound.BindKeysInfo[u"KeyboardA"] = {{"Profile 1", "F1"}, {"Profile 2", "F2"}};
  bound.BindKeysInfo[u"MouseA"] = {{"Profile 1", "Side"}};
  WriteMacros({SampleGroup(1, u"Office", {MakeMacro(test::Guid(10), u"Copy"), bound}),
               SampleGroup(2, u"Games", {MakeMacro(test::Guid(20), u"Jump")})});
  Open();

  // At start the first group is selected, no macro, and the action list is empty.
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"Office", u"Copy", u"Bound", u"Games", u"Jump"}));
  EXPECT_EQ(tree()->GetCurSel(), 0);
  EXPECT_EQ(page()->SelectedGroup(), 0);
  EXPECT_EQ(page()->SelectedMacro(), -1);
  EXPECT_EQ(list()->GetCount(), 0);
  // A group has no playback: neither its options nor a repeat count show.
  EXPECT_FALSE(f.Find(u"opt_Macro_CycleTimes")->IsVisible());
  EXPECT_FALSE(f.Find(u"Edit_Macro_Time")->IsVisible());

  ClickNode(2);
  EXPECT_EQ(page()->SelectedMacro(), 1);
  ASSERT_EQ(list()->GetCount(), 3);
  EXPECT_EQ(Sub(0, u"key"), u"A");
  EXPECT_EQ(Sub(0, u"delay"), u"35 ms");
  EXPECT_EQ(Sub(1, u"delay"), u"120 ms");
  EXPECT_EQ(Sub(2, u"key"), u"[→]:5,[↑]:7");
  auto* pm = &f.window->PaintManager();
  EXPECT_EQ(pm->FindSubControlByName(list()->GetItemAt(2), u"type")->GetTag(), 2u);
  EXPECT_EQ(pm->FindSubControlByName(list()->GetItemAt(1), u"option")->GetBkImage(),
            u"MacroVesk/png/KeyUp.png");
  // rptType 5: repeat while held, the count disabled.
  EXPECT_TRUE(test::IsSelected(f.Find(u"opt_Macro_CycleUntilRelease")));
  EXPECT_FALSE(f.Find(u"Edit_Macro_Time")->IsEnabled());
  // Three bindings on two devices.
  EXPECT_TRUE(f.Find(u"VLayout_BindKeys_Info")->IsVisible());
  EXPECT_EQ(test::TextOf(f.Find(u"label_bindkeys_num")), u"3");
  EXPECT_EQ(ControlCast<CContainerUI>(f.Find(u"VLayout_BindKeys"))->GetCount(), 3);
  // The rows' pictures are there to be drawn (the skin set's own).
  test::ProcessEvents();
  EXPECT_GT(test::CountColors(test::GrabControl(pm->FindSubControlByName(list()->GetItemAt(0), u"type"))), 2);

  // Selecting the group again empties the list and hides the loop options.
  ClickNode(0);
  EXPECT_EQ(page()->SelectedMacro(), -1);
  EXPECT_EQ(list()->GetCount(), 0);
  EXPECT_FALSE(f.Find(u"opt_Macro_CycleUntilRelease")->IsVisible());
  EXPECT_FALSE(f.Find(u"VLayout_BindKeys_Info")->IsVisible());
}

TEST_F(MacroPageTest, GroupsAndMacrosAreAddedRenamedAndDeletedThroughTheControlsAndMenus) {
  WriteMacros({});
  Open();
  // A new group on an empty page starts with one macro, loop mode 0 and repeat count 1.
  test::Click(f.Find(u"opt_Macro_AddMacGroup"));
  test::ProcessEvents();
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"New group", u"New macro"}));
  std::vector<MacroGroup> groups = FileGroups();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].MacroInfo.size(), 1u);
  EXPECT_EQ(groups[0].MacroInfo[0].macData.rptType & 3, 0);
  EXPECT_EQ(groups[0].MacroInfo[0].macData.macRpt, 1);

  // Names stay unique.
  test::Click(f.Find(u"opt_Macro_AddNewMac"));
  test::Click(f.Find(u"opt_Macro_AddMacGroup"));
  test::ProcessEvents();
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"New group", u"New macro", u"New macro0",
                                                      u"New group0", u"New macro"}));
  EXPECT_EQ(FileGroups().size(), 2u);

  // In-place rename from the group menu: to another group's name, to blanks, to a new name.
  const auto rename = [&](int node, const char16_t* item, const std::u16string& text) {
    MenuCommand(node, item);
    ASSERT_TRUE(test::WaitFor([&] { return f.Find(u"EditGrpNodeAll")->IsEnabled(); }));
    // While the edit is over the node, the node's own text does not show beside it.
    EXPECT_EQ(row(node)->GetItemText(), u"");
    auto* edit = f.Find(u"EditGrpNodeAll");
    edit->SetText(CDuiString(text));
    TNotifyUI enter;
    enter.sType = DUI_MSGTYPE_RETURN;
    enter.sSenderName = u"EditGrpNodeAll";
    enter.pSender = edit;
    f.window->Notify(enter);
    test::ProcessEvents();
    EXPECT_FALSE(edit->IsEnabled());
  };
  rename(3, u"group_rename", u"New group");
  EXPECT_EQ(row(3)->GetItemText(), u"New group0");
  rename(3, u"group_rename", u"   ");
  EXPECT_EQ(row(3)->GetItemText(), u"New group0");
  rename(3, u"group_rename", u"New group0");  // unchanged: the name shows again
  EXPECT_EQ(row(3)->GetItemText(), u"New group0");
  rename(3, u"group_rename", u"  Games ");
  rename(1, u"marco_rename", u"Jump");
  groups = FileGroups();
  EXPECT_EQ(groups[1].GrpName, u"Games");
  EXPECT_EQ(groups[0].MacroInfo[0].MacroName, u"Jump");
  EXPECT_EQ(TreeTexts(),
            (std::vector<std::u16string>{u"New group", u"Jump", u"New macro0", u"Games", u"New macro"}));

  // A bound macro asks first; declined, nothing changes.
  std::string box;
  std::vector<MacroGroup> withBinding = FileGroups();
  f.window->MacroStore().EditGroups([](std::vector<MacroGroup>& g) {
    g[0].MacroInfo[0].BindKeysInfo[u"K"] = {{"P", "A"}};
  });
  AnswerBox(&box, false);
  MenuCommand(1, u"marco_delete");
  EXPECT_EQ(box, "This macro is bound to keys. Delete it anyway?");
  EXPECT_EQ(FileGroups()[0].MacroInfo.size(), 2u);
  EXPECT_FALSE(f.window->Pages().BoundMacroChanged());
  AnswerBox(&box, true);
  MenuCommand(1, u"marco_delete");
  EXPECT_TRUE(f.window->Pages().BoundMacroChanged());
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"New group", u"New macro0", u"Games", u"New macro"}));
  EXPECT_EQ(page()->SelectedMacro(), 0);
  EXPECT_EQ(FileGroups()[0].MacroInfo.size(), 1u);

  // Deleting the last group selects what is before it; an unbound group asks nothing.
  MenuCommand(2, u"GroupDelete");
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"New group", u"New macro0"}));
  EXPECT_EQ(FileGroups().size(), 1u);
  EXPECT_EQ(page()->SelectedGroup(), 0);
}

TEST_F(MacroPageTest, TheRepeatCountFollowsItsRuleAndIsStoredWhenTheEditIsLeft) {
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}}))})});
  Open();
  ClickNode(1);
  auto* edit = f.Find(u"Edit_Macro_Time");
  ASSERT_TRUE(edit->IsEnabled());
  // Typed key by key, and a text put in at once (pasted).
  for (const auto& [typed, shown] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"0", u"1"}, {u"70000", u"65535"}, {u"12x", u"12"}}) {
    edit->SetText(u"");
    test::TypeText(edit, typed);
    test::ProcessEvents();
    EXPECT_EQ(test::TextOf(edit), shown) << CDuiString(typed).ToUtf8();
  }
  edit->SetText(u"007");
  TNotifyUI pasted;
  pasted.sType = DUI_MSGTYPE_TEXTCHANGED;
  pasted.sSenderName = u"Edit_Macro_Time";
  pasted.pSender = edit;
  f.window->Notify(pasted);
  EXPECT_EQ(test::TextOf(edit), u"7");
  test::PressKey(*f.window, Qt::Key_Return);
  test::ProcessEvents();
  EXPECT_EQ(FileGroups()[0].MacroInfo[0].macData.macRpt, 7);
}

TEST_F(MacroPageTest, LimitsAndMissingSelectionsAreTold) {
  MacroActions full;
  full.num = kMaxMacroActions;
  for (int i = 0; i < kMaxMacroActions; ++i) {
    full.macVal[i] = kA;
    full.macSta[i] = 1;
    full.macDly[i] = 1;
  }
  WriteMacros({SampleGroup(1, u"G",
                           {MakeMacro(test::Guid(10), u"Full", full), MakeMacro(test::Guid(11), u"Empty")})});
  Open();
  std::string box;
  // Nothing selected to insert into, no row to delete.
  AnswerBox(&box, true);
  test::Click(f.Find(u"btn_Macro_InsertKey"));
  EXPECT_EQ(box, "Select a macro before inserting an action.");
  ClickNode(2);
  AnswerBox(&box, true);
  test::Click(f.Find(u"btn_Macro_Delete"));
  EXPECT_EQ(box, "Select an action first.");
  // A macro over the device budget gets no insert menu.
  ClickNode(1);
  AnswerBox(&box, true);
  test::Click(f.Find(u"btn_Macro_InsertKey"));
  EXPECT_EQ(box, "The macro is too long for the device.");
  EXPECT_EQ(page()->Menu(), nullptr);
  // The 501st action is refused by the store's own box, and nothing changes.
  f.boxes.clear();
  MacroActionRow rowA{kA, "A", 1, 10};
  page()->OnActionPopupClosed(kInsertAfter, rowA);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0], std::string(kMacroLimitMessage));
  EXPECT_EQ(FileGroups()[0].MacroInfo[0].macData.num, kMaxMacroActions);
  // Recording without a macro selected.
  ClickNode(0);
  AnswerBox(&box, true);
  test::Click(f.Find(u"btn_Macro_Record"));
  EXPECT_EQ(box, "Select a macro first.");
  EXPECT_FALSE(test::IsSelected(f.Find(u"btn_Macro_Record")));
  EXPECT_FALSE(page()->IsRecording());
}

TEST_F(MacroPageTest, RowDeletionAndInsertionKeepASensibleSelection) {
  WriteMacros({SampleGroup(
      1, u"G",
      {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}, {kA + 1, 1, 20}, {kA + 2, 1, 30}}))})});
  Open();
  ClickNode(1);
  const auto remove = [&](int selected) {
    list()->SelectItem(selected, false, false);
    test::Click(f.Find(u"btn_Macro_Delete"));
    test::ProcessEvents();
  };
  remove(2);  // the last row: the one before it is selected
  EXPECT_EQ(list()->GetCount(), 2);
  EXPECT_EQ(list()->GetCurSel(), 1);
  remove(0);  // the next row takes the place
  EXPECT_EQ(list()->GetCurSel(), 0);
  EXPECT_EQ(Sub(0, u"delay"), u"20 ms");
  remove(0);  // the only row
  EXPECT_EQ(list()->GetCount(), 0);
  EXPECT_EQ(FileGroups()[0].MacroInfo[0].macData.num, 0);

  // Without a selected row an insertion goes to the top, whatever the insert choice.
  const MacroActionRow b{kA + 1, "B", 1, 10};
  const MacroActionRow c{kA + 2, "C", 1, 10};
  page()->OnActionPopupClosed(kInsertAfter, b);
  list()->SelectItem(-1);
  page()->OnActionPopupClosed(kInsertAfter, c);
  EXPECT_EQ(list()->GetCurSel(), 0);
  // After the selected row 0: index 1, selected.
  page()->OnActionPopupClosed(kInsertAfter, b);
  EXPECT_EQ(list()->GetCurSel(), 1);
  const MacroActions a = FileGroups()[0].MacroInfo[0].macData;
  ASSERT_EQ(a.num, 3);
  EXPECT_EQ(a.macVal[0], kA + 2);
  EXPECT_EQ(a.macVal[1], kA + 1);
  EXPECT_EQ(a.macVal[2], kA + 1);
}

// In the editor a release row deleted takes its press with it, and "Key released" unticked on
// a release row is refused with a word: the macro saved never holds a key down.
TEST_F(MacroPageTest, NoEditOnThePageLeavesAKeyDown) {
  WriteMacros({SampleGroup(
      1, u"G",
      {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}, {kA, 2, 20}, {kA + 1, 1, 30}, {kA + 1, 2, 40}}))})});
  Open();
  ClickNode(1);
  list()->SelectItem(1, false, false);
  test::Click(f.Find(u"btn_Macro_Delete"));
  test::ProcessEvents();
  ASSERT_EQ(list()->GetCount(), 2);
  EXPECT_EQ(Sub(0, u"delay"), u"30 ms");
  EXPECT_EQ(list()->GetCurSel(), 1);
  const MacroActions left = FileGroups()[0].MacroInfo[0].macData;
  ASSERT_EQ(left.num, 2);
  EXPECT_EQ(left.macDly[0], 30u);
  EXPECT_EQ(left.macDly[1], 40u);

  f.boxes.clear();
  bool shown = false;
  test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
    shown = true;
    auto* released = ControlCast<CCheckBoxUI>(w.PaintManager().FindControl(u"btn_Motify_Status"));
    ASSERT_NE(released, nullptr);
    EXPECT_TRUE(released->GetCheck());
    test::Click(released);
    test::Click(w.PaintManager().FindControl(u"btn_Motify_Apply"));
  });
  test::Click(f.window->PaintManager().FindSubControlByName(list()->GetItemAt(1), u"modify"));
  test::ProcessEvents();
  ASSERT_TRUE(shown);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0], std::string(kMacroUnpairedMessage));
  EXPECT_EQ(FileGroups()[0].MacroInfo[0].macData, left);
  EXPECT_EQ(f.window->MacroStore().CurrentMacro().macData, left);
}

TEST_F(MacroPageTest, ActionsAreInsertedAndChangedInThePopup) {
  WriteMacros(
      {SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}, {kA, 2, 10}}))})});
  Open();
  ClickNode(1);
  list()->SelectItem(1, false, false);

  // Insert before row 1: a mouse move, direction item 2 (right and up), x 5, y 7, delay 60000.
  test::Click(f.Find(u"btn_Macro_InsertKey"));
  ASSERT_TRUE(test::WaitFor([&] { return page()->Menu() != nullptr; }));
  page()->Menu()->ChooseItem(page()->Menu()->FindItem(u"opt_InsertBefor"));
  test::ProcessEvents();
  EXPECT_EQ(page()->InsertChoice(), kInsertBefore);
  bool shown = false;
  test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
    shown = true;
    auto& pm = w.PaintManager();
    EXPECT_EQ(ControlCast<CComboUI>(pm.FindControl(u"btn_Modify_ListKeyType"))->GetCurSel(), 2);
    EXPECT_EQ(ControlCast<CComboUI>(pm.FindControl(u"btn_Motify_XYType"))->GetCurSel(), 1);
    EXPECT_EQ(test::TextOf(pm.FindControl(u"edit_Motify_Xvalue")), u"0");
    EXPECT_EQ(test::TextOf(pm.FindControl(u"edit_Motify_Yvalue")), u"1");
    test::ChooseComboItem(ControlCast<CComboUI>(pm.FindControl(u"btn_Motify_XYType")), 2);
    pm.FindControl(u"edit_Motify_Xvalue")->SetText(u"5");
    pm.FindControl(u"edit_Motify_Yvalue")->SetText(u"7");
    auto* delay = pm.FindControl(u"edit_Motify_Delay");
    delay->SetText(u"");
    test::TypeText(delay, u"60000");
    test::ProcessEvents();
    EXPECT_EQ(test::TextOf(delay), u"50000");
    test::Click(pm.FindControl(u"btn_Motify_Apply"));
  });
  page()->Menu()->ChooseItem(page()->Menu()->FindItem(u"menu_Macro_InsertXY"));
  test::ProcessEvents();
  ASSERT_TRUE(shown);
  MacroActions a = FileGroups()[0].MacroInfo[0].macData;
  ASSERT_EQ(a.num, 3);
  EXPECT_EQ(a.macVal[1], 0xF6);
  EXPECT_EQ(a.macSta[1], 5);
  EXPECT_EQ(a.extVal[1].x, 5);
  EXPECT_EQ(a.extVal[1].y, 7);
  EXPECT_EQ(a.macDly[1], 50000u);
  EXPECT_EQ(list()->GetCurSel(), 1);
  EXPECT_EQ(Sub(1, u"key"), u"[→]:5,[↑]:7");

  // Change row 0 through its own button: a key captured from the keyboard (Right Control).
  shown = false;
  test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
    shown = true;
    auto& pm = w.PaintManager();
    test::Click(pm.FindControl(u"chk_Modify_KeyboardValue"));
    Key(QEvent::KeyPress, 105);  // Right Control
    Key(QEvent::KeyRelease, 105);
    EXPECT_EQ(test::TextOf(pm.FindControl(u"chk_Modify_KeyboardValue")), RightCtrl());
    // Enter while capturing is captured as a key, not an apply.
    Key(QEvent::KeyPress, 36);
    EXPECT_TRUE(w.IsWindowVisible());
    Key(QEvent::KeyPress, 105);
    test::Click(pm.FindControl(u"btn_Motify_Apply"));
  });
  test::Click(f.window->PaintManager().FindSubControlByName(list()->GetItemAt(0), u"modify"));
  test::ProcessEvents();
  ASSERT_TRUE(shown);
  a = FileGroups()[0].MacroInfo[0].macData;
  EXPECT_EQ(a.num, 3);
  EXPECT_EQ(a.macVal[0], 0xE4);
  EXPECT_EQ(Sub(0, u"key"), RightCtrl());
  // The release of the key the press named goes with it: the macro releases what it pressed.
  EXPECT_EQ(a.macVal[2], 0xE4);
  EXPECT_EQ(a.macSta[2], 2);
  EXPECT_EQ(Sub(2, u"key"), RightCtrl());
  EXPECT_FALSE(f.window->MacroStore().HasCaptureHook());
}

// Escape in the action popup does what its Cancel does: the popup goes, the action stays.
TEST_F(MacroPageTest, EscapeClosesTheActionPopupAsCancelDoes) {
  WriteMacros(
      {SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}, {kA, 2, 10}}))})});
  Open();
  ClickNode(1);
  const MacroActions before = FileGroups()[0].MacroInfo[0].macData;
  bool shown = false;
  test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
    shown = true;
    test::ChooseComboItem(ControlCast<CComboUI>(w.PaintManager().FindControl(u"btn_Modify_ListKeyType")), 0);
    test::PressKey(w, Qt::Key_Escape);
  });
  test::Click(f.window->PaintManager().FindSubControlByName(list()->GetItemAt(0), u"modify"));
  test::ProcessEvents();
  ASSERT_TRUE(shown);
  EXPECT_EQ(FindWindow(u"CPopMacroSetWnd", {}), nullptr);
  EXPECT_TRUE(FileGroups()[0].MacroInfo[0].macData == before);
}

TEST_F(MacroPageTest, KeyNamesFollowAChangeOfTheKeyboardLayout) {
  // The key the US layout calls "Y" is "Z" in the German one (HID usage 0x1C).
  constexpr int kY = 0x1C;
  SetCurrentKeyboardLayout(FixedKeyboardLayout::Us());
  struct Restore {
    ~Restore() { SetCurrentKeyboardLayout(nullptr); }
  } restore;
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{kY, 1, 10}, {kY, 2, 10}}))})});
  Open();
  ClickNode(1);
  ASSERT_EQ(Sub(0, u"key"), u"Y");
  const auto keyboardControl = [&](const char16_t* name) {
    return FindKeyboardControl(f.window->PaintManager(), name);
  };
  ASSERT_EQ(test::TextOf(keyboardControl(u"btn_KBKey_Y")), u"Y");

  // The layout changes while the action popup shows the key: the popup, the macro page and
  // the keyboard page all name it anew.
  bool shown = false;
  test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
    shown = true;
    auto& pm = w.PaintManager();
    EXPECT_EQ(test::TextOf(pm.FindControl(u"chk_Modify_KeyboardValue")), u"Y");
    SetCurrentKeyboardLayout(FixedKeyboardLayout::German());
    EXPECT_EQ(test::TextOf(pm.FindControl(u"chk_Modify_KeyboardValue")), u"Z");
    test::Click(pm.FindControl(u"btn_Motify_Cancel"));
  });
  test::Click(f.window->PaintManager().FindSubControlByName(list()->GetItemAt(0), u"modify"));
  test::ProcessEvents();
  ASSERT_TRUE(shown);
  EXPECT_EQ(Sub(0, u"key"), u"Z");
  EXPECT_EQ(Sub(1, u"key"), u"Z");
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
  EXPECT_EQ(f.window->Keyboard().KeyNames().at(kY).displayName, "Z");
  EXPECT_EQ(test::TextOf(keyboardControl(u"btn_KBKey_Y")), u"Z");
}

// The popup writes back only what the user changed: a DPI or lighting action, which it cannot
// show, keeps its state; a move is limited to what the device carries, and says so.
TEST_F(MacroPageTest, ThePopupKeepsWhatItCannotShowAndLimitsMoves) {
  const MacroActions original = MakeActions({{0xF8, 9, 10}, {0xF9, 5, 10}, {0xF6, 4, 10}});
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", original)})});
  Open();
  ClickNode(1);
  const auto edit = [&](int row, std::function<void(CPaintManagerUI&)> change) {
    bool shown = false;
    test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
      shown = true;
      change(w.PaintManager());
      test::Click(w.PaintManager().FindControl(u"btn_Motify_Apply"));
    });
    test::Click(f.window->PaintManager().FindSubControlByName(list()->GetItemAt(row), u"modify"));
    test::ProcessEvents();
    ASSERT_TRUE(shown);
  };
  for (const int row : {0, 1}) {
    SCOPED_TRACE(row);
    edit(row, [](CPaintManagerUI&) {});
    const MacroActions a = FileGroups()[0].MacroInfo[0].macData;
    EXPECT_EQ(a.macVal[row], original.macVal[row]);
    EXPECT_EQ(a.macSta[row], original.macSta[row]);
    EXPECT_EQ(a.macDly[row], original.macDly[row]);
  }
  // Only the delay changed: only the delay is taken.
  edit(0, [](CPaintManagerUI& pm) { pm.FindControl(u"edit_Motify_Delay")->SetText(u"70"); });
  MacroActions a = FileGroups()[0].MacroInfo[0].macData;
  EXPECT_EQ(a.macSta[0], 9);
  EXPECT_EQ(a.macDly[0], 70u);

  // A move typed beyond the device's reach is cut to 32767, and a box says why.
  edit(2, [&](CPaintManagerUI& pm) {
    CControlUI* x = pm.FindControl(u"edit_Motify_Xvalue");
    x->SetText(u"");
    test::TypeText(x, u"40000");
    test::ProcessEvents();
    EXPECT_EQ(test::TextOf(x), u"32767");
    const HWND box = FindWindow(u"MsgWnd", u"");
    ASSERT_NE(box, nullptr);
    auto* shown = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(box));
    EXPECT_EQ(test::TextOf(shown->PaintManager().FindControl(u"MessageText")),
              *f.window->Texts().macroPopUI.Find(u"MoveLimit"));
    shown->DestroyWindow();
    test::ProcessEvents();
  });
  a = FileGroups()[0].MacroInfo[0].macData;
  EXPECT_EQ(a.macVal[2], 0xF6);
  EXPECT_EQ(a.extVal[2].x, 32767);
  EXPECT_EQ(CheckMacroForDevice(a), MacroDeviceCheck::Fits);
}

TEST_F(MacroPageTest, ARecordingTakesKeyEventsIntoTheSelectedMacro) {
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  EXPECT_EQ(list()->GetCount(), 0);
  Key(QEvent::KeyPress, 38);  // A
  Key(QEvent::KeyPress, 38);  // auto-repeat
  Key(QEvent::KeyPress, 56);  // B
  Key(QEvent::KeyRelease, 38);
  Key(QEvent::KeyRelease, 56);
  test::ProcessEvents();
  EXPECT_EQ(list()->GetCount(), 4);
  EXPECT_EQ(Sub(0, u"delay"), u"100 ms");
  EXPECT_EQ(Sub(3, u"delay"), u"20 ms");
  test::Click(f.Find(u"btn_Macro_Record"));
  test::ProcessEvents();
  EXPECT_FALSE(page()->IsRecording());
  const MacroActions a = FileGroups()[0].MacroInfo[0].macData;
  ASSERT_EQ(a.num, 4);
  EXPECT_EQ(a.macVal[1], 5);  // B
  EXPECT_EQ(a.macSta[2], 2);
  EXPECT_EQ(a.macRpt, 1);
  EXPECT_FALSE(f.window->MacroStore().HasRecorderHook());
}

TEST_F(MacroPageTest, KeysHeldWhenTheFocusGoesOrTheRecordingEndsAreReleased) {
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  // Alt is held as the focus goes to another window (Alt+Tab): its release never comes.
  Key(QEvent::KeyPress, 64);  // Left Alt
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(QApplication::topLevelWidgets().first(), &deactivate);
  // Back in the window, "A" is pressed and still held when the recording is stopped.
  Key(QEvent::KeyPress, 38);
  test::ProcessEvents();
  page()->CancelRecording();
  test::ProcessEvents();
  const MacroActions a = FileGroups()[0].MacroInfo[0].macData;
  std::vector<std::pair<int, int>> actions;
  for (int i = 0; i < a.num; ++i) actions.emplace_back(a.macVal[i], a.macSta[i]);
  // Left Alt (usage 0xE2) pressed and released, then A pressed and released.
  EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{0xE2, 1}, {0xE2, 2}, {kA, 1}, {kA, 2}}));
  EXPECT_FALSE(f.window->MacroStore().HasRecorderHook());
}

TEST_F(MacroPageTest, AnEditedBoundMacroReachesTheKeyboardOnceTheEditorIsLeft) {
  MacroEntry bound = MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}, {kA, 2, 10}}));
  bound.BindKeysInfo[u"KeyboardA"] = {{"Profile 1", "F1"}};
  WriteMacros({SampleGroup(1, u"G", {bound})});
  Open();
  ClickNode(1);
  list()->SelectItem(0, false, false);
  bool shown = false;
  test::WhenWindowShown(u"CPopMacroSetWnd", [&](WindowImplBase& w) {
    shown = true;
    w.PaintManager().FindControl(u"edit_Motify_Delay")->SetText(u"40");
    test::Click(w.PaintManager().FindControl(u"btn_Motify_Apply"));
  });
  test::Click(f.window->PaintManager().FindSubControlByName(list()->GetItemAt(0), u"modify"));
  test::ProcessEvents();
  ASSERT_TRUE(shown);
  EXPECT_EQ(FileGroups()[0].MacroInfo[0].macData.macDly[0], 40u);
  EXPECT_TRUE(f.window->Pages().BoundMacroChanged());
  // Presses inside the editor keep it pending; the first one outside sends it.
  test::Click(f.Find(u"opt_Macro_CycleTimes"));
  test::ProcessEvents();
  EXPECT_TRUE(f.window->Pages().BoundMacroChanged());
  test::Click(f.Find(u"lab_Macro_Actions"));
  test::ProcessEvents();
  EXPECT_FALSE(f.window->Pages().BoundMacroChanged());
}

// "Bound to keys" names each keyboard binding's profile by the name of the profile its slot
// holds, also after a rename (the macro file keeps the slot's configuration name).
TEST_F(MacroPageTest, BindingsNameTheProfilesTheKeyboardsSlotsHold) {
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{kA, 1, 10}, {kA, 2, 10}}))})});
  Open();
  CPaintManagerUI& pm = f.window->PaintManager();
  const auto kb = [&](const char16_t* name) { return FindKeyboardControl(pm, name); };
  const auto idle = [&] { return test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000); };
  const auto click = [&](CControlUI* c) {
    ASSERT_NE(c, nullptr);
    test::Click(c);
    test::ProcessEvents();
  };
  // Through the key panel: S in slot 0 ("Office"), then D in slot 1 ("Gaming"), play M.
  click(f.Find(u"btn_kb_main"));
  const auto bind = [&](const char16_t* key) {
    click(kb(key));
    click(kb(u"opt_KBSet_Macro"));
    click(ControlCast<CListUI>(kb(u"list_KBSet_MacroGroupVal"))->GetItemAt(0));
    click(ControlCast<CListUI>(kb(u"list_KBSet_MacroVal"))->GetItemAt(0));
    ASSERT_TRUE(idle());
  };
  bind(u"btn_KBKey_S");
  click(kb(u"DefaultProfile1"));
  ASSERT_TRUE(idle());
  bind(u"btn_KBKey_D");
  const auto bindings = [&] {
    click(f.Find(u"btn_Mac"));
    ClickNode(1);
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    auto* panel = ControlCast<CContainerUI>(f.Find(u"VLayout_BindKeys"));
    for (int i = 0; panel != nullptr && i < panel->GetCount(); ++i) {
      rows.emplace_back(test::TextOf(pm.FindSubControlByName(panel->GetItemAt(i), u"DeviceConfig")),
                        test::TextOf(pm.FindSubControlByName(panel->GetItemAt(i), u"DeviceKey")));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(bindings(), (Rows{{u"Gaming", u"D"}, {u"Office", u"S"}}));
  EXPECT_EQ(test::TextOf(f.Find(u"label_bindkeys_num")), u"2");

  // Slot 1's profile renamed in the profile list: the binding follows the name as the macro
  // tab shows again, its macro still selected.
  click(f.Find(u"btn_kb_main"));
  click(kb(u"DefaultProfile1"));
  ASSERT_TRUE(idle());
  auto* profiles = ControlCast<CListUI>(kb(u"list_KBSet_ProfileVal"));
  ASSERT_NE(profiles, nullptr);
  click(pm.FindSubControlByName(profiles->GetItemAt(1), u"RenameProfile"));
  CControlUI* edit = kb(u"RenameAddProfileEdit");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->IsEnabled());
  // The edit's Enter, as the window gets it (offscreen, the window may not hold the focus).
  edit->SetText(u"Travel");
  TNotifyUI enter;
  enter.sType = u"return";
  enter.sSenderName = u"RenameAddProfileEdit";
  enter.pSender = edit;
  f.window->Notify(enter);
  ASSERT_TRUE(idle());
  ASSERT_EQ(f.window->Keyboard().Profiles().Profiles()[1].displayName, "Travel");
  EXPECT_EQ(bindings(), (Rows{{u"Office", u"S"}, {u"Travel", u"D"}}));
  // The macro file names the slots as before.
  const std::vector<MacroGroup> groups = FileGroups();
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> configs;
  for (const auto& [device, places] : groups[0].MacroInfo[0].BindKeysInfo)
    for (const MacroBinding& place : places) configs.push_back(place.Config);
  std::sort(configs.begin(), configs.end());
  EXPECT_EQ(configs, (std::vector<std::string>{"KBProfile1", "KBProfile2"}));
}

TEST_F(MacroPageTest, GroupsGoOutToExchangeFilesAndComeBack) {
  WriteMacros({SampleGroup(1, u"Office", {MakeMacro(test::Guid(10), u"Copy", MakeActions({{kA, 1, 10}}))})});
  Open();
  std::filesystem::path answer = f.Folder() / "Office.Macro.Config";
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return answer; });
  MenuCommand(0, u"group_export");
  ASSERT_TRUE(std::filesystem::exists(answer));
  MenuCommand(0, u"group_import");
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"Office", u"Copy", u"Office0", u"Copy"}));
  EXPECT_EQ(FileGroups().size(), 2u);
  // A file that holds no whole group: the import error box, and nothing changes.
  answer = f.Folder() / "bad.Macro.Config";
  ASSERT_TRUE(WriteFileAtomic(answer, std::string("{\"GrpName\": 5}")));
  std::string box;
  AnswerBox(&box, true);
  MenuCommand(0, u"group_import");
  EXPECT_EQ(box, "The file could not be imported.");
  EXPECT_EQ(FileGroups().size(), 2u);
  SetFileDialogHook({});
}

TEST_F(MacroPageTest, AClickElsewhereWhileRecordingShowsTheRecordingWarning) {
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M")}), SampleGroup(2, u"H", {})});
  Open();
  ClickNode(1);
  test::Click(f.Find(u"btn_Macro_Record"));
  ASSERT_TRUE(page()->IsRecording());
  std::string box;
  AnswerBox(&box, true);
  ClickNode(2);
  EXPECT_EQ(box, "Stop the recording first.");
  // The recording goes on, on the macro it started on.
  EXPECT_TRUE(page()->IsRecording());
  EXPECT_TRUE(row(1)->IsSelected());
  // The record button itself still ends it, without a box.
  box.clear();
  test::Click(f.Find(u"btn_Macro_Record"));
  test::ProcessEvents();
  EXPECT_FALSE(page()->IsRecording());
  EXPECT_TRUE(box.empty());
}

TEST_F(MacroPageTest, AnEmptyTreeOffersImportAndTheFactoryMacros) {
  // A group kept in an exchange file, and then no groups at all.
  WriteMacros({SampleGroup(1, u"Office", {MakeMacro(test::Guid(10), u"Copy", MakeActions({{kA, 1, 10}}))})});
  Open();
  const std::filesystem::path exchange = f.Folder() / "Office.Macro.Config";
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return exchange; });
  MenuCommand(0, u"group_export");
  ASSERT_TRUE(std::filesystem::exists(exchange));
  MenuCommand(0, u"GroupDelete");
  test::ProcessEvents();
  ASSERT_EQ(tree()->GetCount(), 0);

  const auto treeMenu = [&]() -> CMenuWnd* {
    const RECT rc = tree()->GetPos();
    test::ClickAt(*f.window, POINT{rc.left + 20, rc.top + 20}, true);
    test::WaitFor([&] { return page()->Menu() != nullptr; });
    return page()->Menu();
  };
  CMenuWnd* menu = treeMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->FindItem(u"GroupDelete"), nullptr);
  EXPECT_EQ(menu->FindItem(u"group_export"), nullptr);
  ASSERT_NE(menu->FindItem(u"group_import"), nullptr);
  menu->ChooseItem(menu->FindItem(u"group_import"));
  test::ProcessEvents();
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"Office", u"Copy"}));
  EXPECT_EQ(FileGroups().size(), 1u);
  SetFileDialogHook({});

  // And the factory macros come back from the same menu.
  MenuCommand(0, u"GroupDelete");
  test::ProcessEvents();
  ASSERT_EQ(tree()->GetCount(), 0);
  menu = treeMenu();
  ASSERT_NE(menu, nullptr);
  test::AnswerMessageBox(true);
  menu->ChooseItem(menu->FindItem(u"group_reset"));
  test::ProcessEvents();
  EXPECT_GT(tree()->GetCount(), 0);
  EXPECT_FALSE(FileGroups().empty());
}

TEST_F(MacroPageTest, ARecordingOverTheDeviceBudgetStopsWithItsWarning) {
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M")})});
  Open();
  f.window->MacroStore().SetRecordingClock(std::make_shared<StepClock>());
  ClickNode(1);
  test::Click(f.Find(u"btn_Macro_Record"));
  ASSERT_TRUE(page()->IsRecording());
  std::string box;
  AnswerBox(&box, true);
  // Short delays take 2 bytes an action: the 250th event finds the 249 before it over budget.
  for (int i = 0; i < 250 && page()->IsRecording(); ++i)
    Key(i % 2 == 0 ? QEvent::KeyPress : QEvent::KeyRelease, 38);
  test::ProcessEvents();
  EXPECT_EQ(box, "Recording stopped: the macro is too long for the device.");
  EXPECT_FALSE(page()->IsRecording());
  EXPECT_FALSE(test::IsSelected(f.Find(u"btn_Macro_Record")));
  EXPECT_FALSE(f.window->MacroStore().HasRecorderHook());
  EXPECT_EQ(FileGroups()[0].MacroInfo[0].macData.num, 250);
  EXPECT_EQ(list()->GetCount(), 250);
}

TEST_F(MacroPageTest, ADamagedOrHostileMacroFileShowsItsErrorAndLosesNothing) {
  // A group named like the page's own controls, a control character, and a broken group.
  const std::string good = MacroFileText(
      {SampleGroup(1, u"tre_Macro_GroupDisplay", {MakeMacro(test::Guid(10), u"btn_Macro_Record\n")})});
  std::string damaged = good;
  damaged.insert(damaged.rfind(']'), ", {\"GrpGuid\": 7, \"GrpName\": \"x\"}");
  ASSERT_TRUE(WriteFileAtomic(MacroFile(), damaged));
  Open();
  // One notice in the user's language names the file and its copy.
  std::vector<std::string> boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(MacroFile().filename().string() + ".damaged"), std::string::npos) << boxes[0];
  EXPECT_TRUE(f.boxes.empty());
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"tre_Macro_GroupDisplay", u"btn_Macro_Record\n"}));
  // The page's controls are still the page's.
  EXPECT_EQ(f.Find(u"tre_Macro_GroupDisplay"), static_cast<CControlUI*>(tree()));
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(f.window->MacroStore().LastLoadResult().keptCopy, kept));
  EXPECT_EQ(kept, damaged);
  // Editing goes on and writes what was loaded.
  test::Click(f.Find(u"opt_Macro_AddNewMac"));
  test::ProcessEvents();
  ASSERT_EQ(FileGroups().size(), 1u);
  EXPECT_EQ(FileGroups()[0].MacroInfo.size(), 2u);

  // A file that is not JSON at all: nothing is shown, the file stays as it was.
  f.window.reset();
  ASSERT_TRUE(WriteFileAtomic(MacroFile(), std::string("\x01\x02 not json")));
  Open();
  boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(".damaged-2"), std::string::npos) << boxes[0];
  EXPECT_EQ(tree()->GetCount(), 0);
}

// The page in each skin set: its placed controls and the pictures of its rows.
class MacroPageSkins : public ::testing::TestWithParam<const char*> {};

TEST_P(MacroPageSkins, ThePageIsPlacedAndPictured) {
  test::MainWindowFixture f(GetParam());
  f.keyboard = f.backend.AddSampleKeyboard();
  ASSERT_TRUE(WriteFileAtomic(
      f.Folder() / std::string(kMacroConfigFile),
      MacroFileText(
          {SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"M", MakeActions({{0xF1, 1, 10}}))})})));
  f.Open();
  MacroPage* page = f.window->Pages().OwnMacroPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->LayoutControlNames().size(), 5u);
  ControlCast<COptionUI>(f.Find(u"btn_Mac"))->Selected(true, true);
  test::ProcessEvents();
  auto* tree = ControlCast<CTreeViewUI>(f.Find(u"tre_Macro_GroupDisplay"));
  test::Click(tree->GetItemAt(1));
  test::ProcessEvents();
  auto* list = ControlCast<CListUI>(f.Find(u"list_Macro_KeyDisplay"));
  ASSERT_EQ(list->GetCount(), 1);
  auto& pm = f.window->PaintManager();
  for (const char16_t* part : {u"type", u"option", u"modify"}) {
    EXPECT_GT(test::CountColors(test::GrabControl(pm.FindSubControlByName(list->GetItemAt(0), part))), 2)
        << CDuiString(part).ToUtf8();
  }
  EXPECT_GT(test::CountColors(test::GrabControl(f.Find(u"btn_Macro_Record"))), 2);
}

INSTANTIATE_TEST_SUITE_P(BothSets, MacroPageSkins, ::testing::Values("SkinDark", "SkinLight"));

TEST_F(MacroPageTest, GroupsThatAKeyboardImportBringsShowInTheTreeAtOnce) {
  WriteMacros({SampleGroup(1, u"Office", {MakeMacro(test::Guid(10), u"Copy")})});
  Open();
  ASSERT_EQ(TreeTexts(), (std::vector<std::u16string>{u"Office", u"Copy"}));
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));

  // An exchange file of this keyboard that carries a group the macro file does not hold.
  nlohmann::json document = f.window->Keyboard().Model().BuildExportCurJson();
  document["MacroGrpInfo"] =
      nlohmann::json::array({MacroGroupToJson(SampleGroup(2, u"Imported", {MakeMacro(test::Guid(20), u"Jump")}))});
  const std::filesystem::path file = f.Folder() / "import.KB.Config";
  ASSERT_TRUE(WriteFileAtomic(file, document.dump()));
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return file; });
  test::AnswerMessageBox(true);
  f.window->Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Import");
  const bool shown = test::WaitFor([&] { return TreeTexts().size() == 4; }, 10000);
  SetFileDialogHook({});
  ASSERT_TRUE(shown);
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"Office", u"Copy", u"Imported", u"Jump"}));
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
}

TEST_F(MacroPageTest, AnEditOfALongMacroMakesOnlyTheRowsItChanged) {
  // 499 presses and releases of A to Z.
  std::vector<Action> actions;
  for (int i = 0; i < kMaxMacroActions - 1; ++i)
    actions.push_back({static_cast<uint8_t>(kA + i % 26), static_cast<uint8_t>(1 + i % 2), 10});
  WriteMacros({SampleGroup(1, u"G", {MakeMacro(test::Guid(10), u"Long", MakeActions(actions)),
                                     MakeMacro(test::Guid(11), u"Short", MakeActions({{kA, 1, 10}}))})});
  Open();
  ClickNode(1);
  ASSERT_EQ(list()->GetCount(), kMaxMacroActions - 1);
  const int reads = page()->ActionRowTemplateReads();
  EXPECT_EQ(reads, 1);
  // The row controls in order, and the texts they show.
  const auto controls = [&] {
    std::vector<CControlUI*> out;
    for (int i = 0; i < list()->GetCount(); ++i) out.push_back(list()->GetItemAt(i));
    return out;
  };
  const auto shown = [&] {
    std::vector<std::u16string> out;
    for (int i = 0; i < list()->GetCount(); ++i) out.push_back(Sub(i, u"key") + u"|" + Sub(i, u"delay"));
    return out;
  };
  const auto stored = [&] {
    std::vector<std::u16string> out;
    const MacroActions a = FileGroups()[0].MacroInfo[0].macData;
    for (int i = 0; i < a.num; ++i) {
      const MacroActionRow r = FormatActionRow(a, i);
      out.push_back(CDuiString::FromUtf8(ShownKeyName(page()->Texts().keyNames, r.text)).str() + u"|" +
                    CDuiString::Formatted(u"%d ms", r.delay).str());
    }
    return out;
  };

  struct Edit {
    const char* what;
    std::function<void()> make;
    int made;     // row controls made anew
    int dropped;  // row controls that went
    bool warned = true;  // the macro stays too long for the device: the page says so
  };
  const MacroActionRow z{kA + 25, "Z", 1, 77};
  const std::vector<Edit> edits = {
      {"delete row 250", [&] { test::Click(f.Find(u"btn_Macro_Delete")); }, 0, 1, false},
      {"insert after row 250", [&] { page()->OnActionPopupClosed(kInsertAfter, z); }, 1, 0},
      {"insert before row 250", [&] { page()->OnActionPopupClosed(kInsertBefore, z); }, 1, 0},
      {"change row 250's delay",
       [&] {
         MacroActionRow changed = page()->Rows()[250];
         changed.delay = 99;
         page()->OnActionPopupClosed(kActionEditMode, changed);
       },
       1, 1},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    list()->SelectItem(250, false, false);
    const std::vector<CControlUI*> before = controls();
    std::string box;
    if (edit.warned) AnswerBox(&box, true);
    edit.make();
    test::ProcessEvents();
    const std::vector<CControlUI*> after = controls();
    int made = 0;
    for (CControlUI* c : after) made += std::find(before.begin(), before.end(), c) == before.end() ? 1 : 0;
    int kept = 0;
    for (CControlUI* c : before) kept += std::find(after.begin(), after.end(), c) != after.end() ? 1 : 0;
    EXPECT_EQ(made, edit.made);
    EXPECT_EQ(static_cast<int>(before.size()) - kept, edit.dropped);
    EXPECT_EQ(shown(), stored());
    EXPECT_EQ(page()->ActionRowTemplateReads(), reads);
    EXPECT_EQ(box.empty(), !edit.warned);
  }
  // Back to the other macro and again: the template is not read again.
  ClickNode(2);
  ClickNode(1);
  EXPECT_EQ(page()->ActionRowTemplateReads(), reads);
  EXPECT_EQ(shown(), stored());
}

}  // namespace
}  // namespace zorv
