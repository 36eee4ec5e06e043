// The macro page's commands: its buttons, the tree's menus, the in-place rename of groups
// and macros, the insert menu with the action-edit popup, row deletion, the loop options and
// the repeat count. Each command works on the page's selection (group g, macro m; m = -1
// while a group is selected) and brings the tree and the action list up to date.

#include "keys/KeyNames.h"
#include "keys/ScanCodes.h"
#include "macro/MacroPage.h"
#include "macro/PopMacroSetWnd.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/MsgWnd.h"
#include "ui/ProgramWindows.h"
#include "ui/SaveFailure.h"
#include "ui/ReplaceQuestion.h"

namespace zorv {

namespace {

// Gives null both for a null control and for one that does not answer to the TreeNode interface,
// so callers can pass the result of GetItemAt straight in and test once.
CTreeNodeUI* AsNode(CControlUI* control) {
  return control != nullptr ? static_cast<CTreeNodeUI*>(control->GetInterface(u"TreeNode")) : nullptr;
}

// True for an empty string as well. Besides the space it accepts tab through carriage return, 0x85
// and the no-break space 0xA0; a character above 254, such as the ideographic space U+3000, counts
// as content.
bool IsBlank(const std::u16string& text) {
  for (char16_t c : text) {
    if (c > 254 || !(c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0)) return false;
  }
  return true;
}

}  // namespace

// ---- clicks -----------------------------------------------------------------------------------------

void MacroPage::OnMacroPageClick(const CDuiString& name, CControlUI* sender) {
  // The order of the branches matters: going back, the focus sink and the record button are tested
  // before recording_, so they work during a recording, while the branches after that test do not
  // run until it ends.
  if (name == main_wnd::kBackToDevice) {
    ShowPageArea(false);
  } else if (name == macro_page::kFocusSink) {
    // Only the label: the action keeps its delay.
    CListUI* list = ActionList();
    if (list != nullptr && list->GetCount() >= 2) {
      // Rewrites the delay label of the last row, and only when there are at least two rows.
      // Neither rows_ nor the store is touched, so the next refill of the list may show another
      // delay.
      if (CControlUI* delay =
              pm_->FindSubControlByName(list->GetItemAt(list->GetCount() - 1), macro_page::kRowDelay)) {
        delay->SetText(CDuiString::Formatted(u"%d ms", 10));
      }
    }
  } else if (name == macro_page::kRecordButton) {
    ToggleRecording(sender);
  } else if (recording_) {
    // While a recording runs, only the record button acts.
  } else if (name == macro_page::kAddGroupButton) {
    // A new group starts with one macro.
    OnAddGroup();
    // Runs after OnAddGroup because it takes its place from group_ and macro_, which follow the
    // tree's selection.
    OnAddMacro();
  } else if (name == macro_page::kAddMacroButton) {
    OnAddMacro();
  } else if (name == LoopOptionControls()[0] || name == LoopOptionControls()[1]) {
    if (CControlUI* edit = Find(macro_page::kRepeatCountEdit)) {
      edit->SetVisible(true);
      // The two modes without a count show a fixed 1. Disabling the edit matters beyond its look:
      // CommitNodeEdit ignores a disabled edit, whereas a commit from an enabled one would put the
      // macro back into the cycle-times mode.
      edit->SetEnabled(false);
      edit->SetText(u"1");
    }
    if (macro_ >= 0 && group_ >= 0) {
      // The clicked control's own name is handed to the store as the loop option, so the names in
      // the page layout and the option names must stay the same.
      ReportEdit(links_.store->SetLoopMode(group_, macro_, name.ToUtf8(), 1));
      if (CurrentMacroBound()) MarkBoundChanged();
    }
  } else if (name == LoopOptionControls()[kLoopOptionCycleTimes]) {
    if (macro_ >= 0 && group_ >= 0) {
      CControlUI* edit = Find(macro_page::kRepeatCountEdit);
      int count = 1;
      if (edit != nullptr) {
        edit->SetVisible(true);
        edit->SetEnabled(true);
        // Keeps the count between 1 and 65535: an entry of 0 becomes 1 and 70000 becomes 65535.
        // Without the edit control the count stays 1.
        count = std::max(1, std::min(65535, LeadingNumber(edit->GetText().str())));
      }
      ReportEdit(links_.store->SetLoopMode(group_, macro_, kCycleTimesOption, count));
      if (CurrentMacroBound()) MarkBoundChanged();
    }
  } else if (name == u"modify") {
    CListUI* list = ActionList();
    if (list == nullptr) return;
    // Climbs from the clicked control to the ancestor that sits directly in the list, which is the
    // row. A sender outside the list climbs to null, gives index -1 and opens nothing.
    CControlUI* row = sender;
    while (row != nullptr && row->GetParent() != list) row = row->GetParent();
    const int index = row != nullptr ? list->GetItemIndex(row) : -1;
    if (index < 0) return;
    // The row has to be selected before the popup opens: OnActionPopupClosed finds the action to
    // replace from the list's selection, not from an index passed along.
    list->SelectItem(index, false, false);
    // Brings rows_ in line with the current macro before the popup copies its starting values from
    // it; the size test below covers a list that shows more rows than the macro has.
    RebuildRowsFromCurrent();
    if (index < static_cast<int>(rows_.size())) OpenActionPopup(kActionEditMode, rows_[index]);
  } else if (name == macro_page::kInsertButton) {
    if (macro_ < 0) {
      ShowBox(macro_text::kSelWarn);
    } else if (MacroExceedsDevice(links_.store->CurrentMacro().macData)) {
      ShowBox(macro_text::kExceed, BoxIcon::Warning);
    } else {
      // Anything but the two known choices falls back to inserting after, so the menu opens with
      // one of its two position items marked.
      if (insertChoice_ != kInsertBefore && insertChoice_ != kInsertAfter) insertChoice_ = kInsertAfter;
      POINT at{0, 0};
      if (sender != nullptr && owner_ != nullptr) {
        // The menu opens at the button's lower left corner. GetPos is in window client
        // coordinates, so the point is converted to screen coordinates first; without a sender or
        // owner it stays at 0,0.
        at = owner_->ClientToScreen(POINT{sender->GetPos().left, sender->GetPos().bottom});
      }
      if (CMenuWnd* menu = OpenMenu(u"PopMacroInsert.xml", at)) {
        CMenuElementUI* before = menu->FindItem(macro_page::kInsertBeforeItem);
        CMenuElementUI* after = menu->FindItem(macro_page::kInsertAfterItem);
        if (before != nullptr && insertChoice_ == kInsertBefore) before->Selected(true);
        if (after != nullptr && insertChoice_ == kInsertAfter) after->Selected(true);
      }
    }
  } else if (name == macro_page::kDeleteButton) {
    DeleteSelectedRow();
  }
}

// Deletes the selected action in the store first, then refills the list from the result. The store
// may take out two actions for one row, so the list is not edited row by row.
void MacroPage::DeleteSelectedRow() {
  CListUI* list = ActionList();
  const int s = list != nullptr ? list->GetCurSel() : -1;
  if (s < 0 || macro_ < 0) {
    ShowBox(macro_text::kSelOne);
    return;
  }
  if (CurrentMacroBound()) MarkBoundChanged();
  const MacroEditResult deleted = links_.store->DeleteAction(group_, macro_, s);
  // SaveFailed is handled as an edit that took effect but did not reach the disk: the page is
  // updated as on success and the failure is reported at the end. Other failures leave the page as
  // it was. The add, delete, rename, replace and insert commands below follow the same rule.
  if (!deleted.ok() && deleted.status != MacroEditStatus::SaveFailed) {
    ReportEdit(deleted);
    return;
  }
  // The row's partner (a press's release, a release's press) may have gone with it.
  list->SelectItem(-1);
  ShowChangedRows();
  // Uses the row count after the refill. If row 4 of five rows goes together with its partner,
  // three rows remain and min(4, 2) selects row 2; an emptied list keeps no selection.
  if (list->GetCount() > 0) list->SelectItem(std::min(s, list->GetCount() - 1), false, false);
  ReportEdit(deleted);
}

// ---- groups and macros --------------------------------------------------------------------------------

void MacroPage::OnAddGroup() {
  // The name is made unique before the group is added, because FindGroupNode later looks groups up
  // in the tree by name.
  const std::u16string name = links_.store->UniqueGroupName(PageText(macro_text::kNewGroup));
  const MacroEditResult added = links_.store->AddGroup(group_, name);
  if (added.ok() || added.status == MacroEditStatus::SaveFailed) {
    CTreeViewUI* tree = Tree();
    InsertGroupNode(tree != nullptr ? tree->GetCurSel() : -1, name);
  }
  ReportEdit(added);
}

// Adds a macro beside the selected one, or at the end when a group is selected, creating a group
// first if there is none. The store is changed before the tree, and the loop mode is set last
// because it needs the new macro's index.
void MacroPage::OnAddMacro() {
  if (CTreeViewUI* tree = Tree();
      tree == nullptr || tree->GetCount() == 0 || links_.store->Groups().empty()) {
    OnAddGroup();
  }
  if (group_ < 0 || group_ >= static_cast<int>(links_.store->Groups().size())) return;
  // With a group selected, the group's last macro stands in as the reference: three macros give 2,
  // an empty group gives -1. This matches InsertMacroNode, which appends to the group in that
  // case.
  if (macro_ < 0) macro_ = static_cast<int>(links_.store->Groups()[group_].MacroInfo.size()) - 1;
  const std::u16string name = links_.store->UniqueMacroName(PageText(macro_text::kNewMacro), group_);
  const MacroEditResult added = links_.store->AddMacro(group_, macro_, name);
  if (!added.ok() && added.status != MacroEditStatus::SaveFailed) {
    ReportEdit(added);
    return;
  }
  CTreeViewUI* tree = Tree();
  InsertMacroNode(tree != nullptr ? tree->GetCurSel() : -1, name);
  ReportEdit(added);
  if (CControlUI* edit = Find(macro_page::kRepeatCountEdit)) edit->SetText(u"1");
  // macro_ can still be -1 when the group was empty and no tree node was selected for the new
  // macro; the new macro is then the group's first, index 0.
  if (macro_ < 0) macro_ = 0;
  // A new macro repeats once.
  ReportEdit(links_.store->SetLoopMode(group_, macro_, kCycleTimesOption, 1));
  RefreshActionList();
}

// Places a group node in the flat order of the tree, where a group is followed by its macros, and
// selects it. With no usable node at index the group goes to the end.
void MacroPage::InsertGroupNode(int index, const std::u16string& name) {
  CTreeViewUI* tree = Tree();
  if (tree == nullptr) return;
  CTreeNodeUI* node = CreateMacroTreeNode(kGroupNodeTag, name);
  node->GetFolderButton()->SetVisible(true);
  CTreeNodeUI* at = tree->GetCount() > 0 && index >= 0 ? AsNode(tree->GetItemAt(index)) : nullptr;
  if (at == nullptr) {
    tree->Add(node);
  } else {
    // After the selected group (or the selected macro's group) and its macros.
    CTreeNodeUI* groupNode =
        at->GetTag() == kGroupNodeTag || at->GetParentNode() == nullptr ? at : at->GetParentNode();
    // The first place after the group's block: a group at tree index 3 with two macros covers 3 to
    // 5, so the new group goes to 6. A smaller position would land among that group's macros.
    const int position = groupNode->GetTreeIndex() + groupNode->GetCountChild() + 1;
    // A position equal to the count has no item to insert before, so the node is appended instead.
    if (position == tree->GetCount()) {
      tree->Add(node);
    } else if (position < tree->GetCount()) {
      tree->AddAt(node, position);
    } else {
      LogError(std::string("macro page: no place in the tree for the new ") +
               (at->GetTag() == kGroupNodeTag ? "group's macro" : "macro beside the chosen one"));
      // The tree has not taken the node in this case, so it is still owned here and must be
      // deleted.
      delete node;
      return;
    }
  }
  SelectNode(node);
  pm_->Invalidate();
}

// Adds the node under the selected group, or right after the selected macro. The node is created
// only once a place is known, so the early return leaves nothing to free.
void MacroPage::InsertMacroNode(int index, const std::u16string& name) {
  CTreeViewUI* tree = Tree();
  CTreeNodeUI* at = tree != nullptr && index >= 0 ? AsNode(tree->GetItemAt(index)) : nullptr;
  if (at == nullptr) return;
  CTreeNodeUI* node = CreateMacroTreeNode(kMacroNodeTag, name);
  if (at->GetTag() == kGroupNodeTag || at->GetParentNode() == nullptr) {
    tree->SetItemExpand(true, at);
    at->AddChildNode(node);
  } else {
    CTreeNodeUI* groupNode = at->GetParentNode();
    tree->SetItemExpand(true, groupNode);
    // The child index counts within the group, not the whole tree: beside the macro with child
    // index 1 the new node becomes child 2.
    groupNode->AddChildNodeAt(node, at->GetNodeIndex() + 1);
  }
  node->GetFolderButton()->SetVisible(false);
  SelectNode(node);
  pm_->Invalidate();
}

// ---- the tree's menus --------------------------------------------------------------------------------

void MacroPage::OnMenuAnswer(const CDuiString& item) {
  // Where the insert menu's rows go is chosen even while recording; the commands are not.
  if (item == macro_page::kInsertBeforeItem) {
    insertChoice_ = kInsertBefore;
  } else if (item == macro_page::kInsertAfterItem) {
    insertChoice_ = kInsertAfter;
  } else if (!recording_) {
    OnMacroContextMenu(item);
  }
}

// Hands the group and macro items on to OnMacroMenuCommand. The insert items instead prepare a
// starting action for the popup; nothing enters the macro until the popup is applied. An unknown
// item does nothing.
void MacroPage::OnMacroContextMenu(const CDuiString& item) {
  if (item == macro_page::kGroupRenameItem || item == macro_page::kGroupDeleteItem ||
      item == macro_page::kGroupImportItem || item == macro_page::kGroupExportItem ||
      item == macro_page::kGroupResetItem || item == macro_page::kMacroRenameItem ||
      item == macro_page::kMacroDeleteItem) {
    OnMacroMenuCommand(item);
    return;
  }
  const int mode = insertChoice_ == kInsertBefore ? kInsertBefore : kInsertAfter;
  MacroActionRow row;
  row.delay = 10;
  if (item == u"menu_Macro_InsertMouse") {
    row.code = macro_code::kLeftButton;
    row.status = macro_state::kPressed;
  } else if (item == u"menu_Macro_InsertKB") {
    row.code = 4;
    // The action's code is a usage number while key names are looked up by scan code, so the
    // number is converted before the name is fetched.
    row.text = ScanToKeyName(UsageToScan(4));
    row.status = macro_state::kPressed;
  } else if (item == u"menu_Macro_InsertXY") {
    row.code = macro_code::kMove;
    row.text = "[←]:0,[↓]:1";
    row.status = macro_state::kMoveLeftDown;
  } else {
    return;
  }
  OpenActionPopup(mode, row);
}

void MacroPage::OnMacroMenuCommand(const CDuiString& name) {
  if (name == macro_page::kGroupRenameItem || name == macro_page::kMacroRenameItem) {
    // The rename edit opens once the menu has gone.
    TNotifyUI note;
    note.sType = u"EditFoucs";
    note.sSenderName = name;
    // The true argument posts the notification instead of handling it within this call. The sender
    // name carries the menu item, which tells the handler which rename was asked for.
    pm_->SendNotify(note, true);
  } else if (name == macro_page::kGroupDeleteItem) {
    DeleteGroupCommand();
  } else if (name == macro_page::kMacroDeleteItem) {
    DeleteMacroCommand();
  } else if (name == macro_page::kGroupImportItem) {
    ImportGroupCommand();
  } else if (name == macro_page::kGroupExportItem) {
    const auto& groups = links_.store->Groups();
    if (groups.empty() || group_ < 0 || group_ >= static_cast<int>(groups.size())) return;
    const std::filesystem::path file =
        links_.chooseExportFile ? links_.chooseExportFile(groups[group_].GrpName) : std::filesystem::path();
    // An empty path means that no file was chosen or that no chooser is set; the command then ends
    // without a message.
    if (file.empty()) return;
    if (const MacroSaveResult saved = links_.store->ExportMacroGroup(group_, file); !saved.ok) {
      LogError("macro export: " + saved.error);
      SystemMessageBox(owner_->GetHWND(), CDuiString::FromUtf8(saved.error),
                       CDuiString(PageText(macro_text::kTip)));
    }
  } else if (name == macro_page::kGroupResetItem) {
    ResetGroupsCommand();
  }
}

// The store loses the group first, while the tree still has its old shape; the old node and its
// neighbours are then located by the old index before the node is removed.
void MacroPage::DeleteGroupCommand() {
  const auto& groups = links_.store->Groups();
  const int g = group_;
  if (groups.empty() || g < 0 || g >= static_cast<int>(groups.size())) return;
  bool bound = false;
  // One bound macro is enough to ask the question and mark the bindings changed; a group without
  // bindings goes without asking.
  for (const MacroEntry& macro : groups[g].MacroInfo) bound = bound || !macro.BindKeysInfo.empty();
  if (bound) {
    if (ShowBox(macro_text::kDelMacro, BoxIcon::Question) != 1) return;
    MarkBoundChanged();
  }
  const MacroEditResult deleted = links_.store->DeleteGroup(g);
  if (!deleted.ok() && deleted.status != MacroEditStatus::SaveFailed) {
    ReportEdit(deleted);
    return;
  }
  CTreeViewUI* tree = Tree();
  CTreeNodeUI* groupNode = GroupNodeAt(g);
  // Taken before the removal: the node just above the group is the last macro of the previous
  // group, or that group itself when it is empty. For the first group this is -1.
  const int before = groupNode != nullptr ? groupNode->GetTreeIndex() - 1 : -1;
  // The store is already one group shorter here. Deleting index 2 of three groups leaves a size of
  // 2, so equality means that no group moved up into the freed place.
  const bool wasLast = g == static_cast<int>(links_.store->Groups().size());
  // Both pointers may refer to nodes that the removal below destroys, so they are cleared first.
  renameNode_ = rightClickedNode_ = nullptr;
  rows_.clear();
  if (CListUI* list = ActionList()) list->RemoveAll();
  if (tree != nullptr) {
    tree->SelectItem(-1);
    if (groupNode != nullptr) tree->Remove(groupNode);
  }
  group_ = 0;
  macro_ = -1;
  if (links_.store->Groups().empty()) {
    if (tree != nullptr) tree->RemoveAll();
    ShowGroupSelectedState();
  } else if (tree != nullptr) {
    // After the last group the selection goes to the node above it. Otherwise the group that moved
    // up to index g is selected, found by name.
    CTreeNodeUI* next = wasLast ? AsNode(tree->GetItemAt(std::max(0, before)))
                                : FindGroupNode(links_.store->Groups()[g].GrpName);
    SelectNode(next);
  }
  ReportEdit(deleted);
}

// Follows the order of DeleteGroupCommand: question, store, cleared pointers and rows, then the
// tree node. The indices are copied at the start because selecting nodes later can change group_
// and macro_.
void MacroPage::DeleteMacroCommand() {
  const int g = group_;
  const int m = macro_;
  const auto& groups = links_.store->Groups();
  if (g < 0 || g >= static_cast<int>(groups.size())) return;
  if (m >= 0 && m < static_cast<int>(groups[g].MacroInfo.size()) &&
      !groups[g].MacroInfo[m].BindKeysInfo.empty()) {
    if (ShowBox(macro_text::kDelMacro, BoxIcon::Question) != 1) return;
    MarkBoundChanged();
  }
  const MacroEditResult deleted = links_.store->DeleteMacro(g, m);
  if (!deleted.ok() && deleted.status != MacroEditStatus::SaveFailed) {
    ReportEdit(deleted);
    return;
  }
  CTreeViewUI* tree = Tree();
  CTreeNodeUI* groupNode = GroupNodeAt(g);
  renameNode_ = rightClickedNode_ = nullptr;
  rows_.clear();
  if (CListUI* list = ActionList()) list->RemoveAll();
  if (tree == nullptr || groupNode == nullptr) return;
  tree->SelectItem(-1);
  if (CTreeNodeUI* node = groupNode->GetChildNode(m)) tree->Remove(node);
  const int left = static_cast<int>(links_.store->Groups()[g].MacroInfo.size());
  if (left == 0) {
    SelectNode(groupNode);
  } else {
    // Selects the macro that moved into the freed place, or the new last one: deleting index 2 of
    // three leaves two and selects min(2, 1) = 1.
    SelectNode(groupNode->GetChildNode(std::min(m, left - 1)));
  }
  ReportEdit(deleted);
}

void MacroPage::ImportGroupCommand() {
  // The imported group goes right after the selected one, or to place 0 when there are no groups
  // yet.
  const int position = links_.store->Groups().empty() ? 0 : group_ + 1;
  const std::filesystem::path file =
      links_.chooseImportFile ? links_.chooseImportFile() : std::filesystem::path();
  // An empty path is passed on as well; the status in the result decides below whether a message
  // is shown.
  const MacroImportResult imported = links_.store->ImportMacroGroup(position, file);
  if (imported.imported()) {
    ReloadMacroTree();
    if (imported.group >= 0 && imported.group < static_cast<int>(links_.store->Groups().size())) {
      // ReloadMacroTree comes first and the node is looked up afterwards, so that the selection
      // refers to a node of the reloaded tree.
      SelectNode(FindGroupNode(links_.store->Groups()[imported.group].GrpName));
    }
    return;
  }
  if (!imported.error.empty()) LogWarning("macro import: " + imported.error);
  if (imported.status == MacroImportResult::Status::TooLong) {
    ShowMacroExceedsBox(owner_->GetHWND(), texts_.macro, imported.macroName);
  } else if (imported.showsErrorBox()) {
    ShowMessageModeless(owner_->GetHWND(), CDuiString(PageText(macro_text::kError)),
                        CDuiString(PageText(macro_text::kImportErr)), CDuiString(PageText(macro_text::kMessageOk)),
                        BoxIcon::Error);
  } else if (imported.status == MacroImportResult::Status::SaveFailed) {
    ShowSaveFailure(owner_->GetHWND(), SaveFailureKind::File, imported.written, texts_);
  } else if (imported.status == MacroImportResult::Status::NoGuid) {
    SystemMessageBox(owner_->GetHWND(), CDuiString::FromUtf8(imported.error),
                     CDuiString(PageText(macro_text::kTip)));
  }
}

// Replaces the groups only after the user agrees. A failed reset returns before the tree is
// reloaded, so the page keeps showing what it had.
void MacroPage::ResetGroupsCommand() {
  if (!AskBeforeReplacing(owner_->GetHWND(), texts_.messages, Replacing::FactoryMacros)) return;
  const MacroResetResult reset = links_.store->ResetMacroConfig();
  if (!reset.ok()) {
    LogError("macro reset: " + reset.error);
    SystemMessageBox(owner_->GetHWND(), CDuiString::FromUtf8(reset.error),
                     CDuiString(PageText(macro_text::kTip)));
    return;
  }
  ReportLoad(reset.load);
  ReloadMacroTree();
  // Marked without checking for bindings, unlike the delete commands, since the reset replaces the
  // whole set of macros.
  MarkBoundChanged();
  if (!links_.store->Groups().empty()) SelectNode(FindGroupNode(links_.store->Groups().back().GrpName));
}

// ---- in-place rename and the repeat count --------------------------------------------------------------

void MacroPage::OpenRenameEdit(CTreeNodeUI* node) {
  auto* edit = ControlCast<CEditUI>(Find(macro_page::kRenameEdit));
  // A node that no longer belongs to this tree is refused, so the edit does not open over a place
  // without a node.
  if (edit == nullptr || node == nullptr || node->GetTreeView() != Tree()) return;
  renameNode_ = node;
  RECT rc = node->GetPos();
  // Skips what stands before the name; macros are indented 20 pixels deeper than groups.
  rc.left += node->GetTag() == kGroupNodeTag ? 36 : 56;
  if (CControlUI* parent = edit->GetParent()) {
    const RECT p = parent->GetPos();
    // Node positions are relative to the window, but the pos attribute is relative to the edit's
    // parent. A group node at 100 starts its edit at 136; with a parent at 20 this becomes 116.
    rc = RECT{rc.left - p.left, rc.top - p.top, rc.right - p.left, rc.bottom - p.top};
  }
  edit->SetEnabled(true);
  edit->SetAttribute(u"pos", CDuiString::Formatted(u"%d,%d,%d,%d", rc.left, rc.top, rc.right, rc.bottom));
  edit->SetVisible(true);
  edit->SetText(node->GetItemText());
  // Keeps the old name, which CommitNodeEdit and CloseRenameEdit read back. It must be stored
  // before the node's text is emptied below, or the name would be lost from the tree.
  edit->SetUserData(node->GetItemText());
  // The node's own text would show beside the edit where the edit does not cover it: it is
  // hidden while the name is edited.
  node->SetItemText(u"");
  edit->SetFocus();
  edit->SetSelAll();
}

void MacroPage::CloseRenameEdit() {
  CTreeNodeUI* node = renameNode_;
  // Cleared before the edit is changed, so that a commit arriving while it closes finds no node
  // and returns.
  renameNode_ = nullptr;
  auto* edit = ControlCast<CEditUI>(Find(macro_page::kRenameEdit));
  if (edit == nullptr) return;
  // A name that was not taken: the node shows its name again.
  if (node != nullptr && node->GetItemText().IsEmpty()) node->SetItemText(edit->GetUserData());
  edit->SetEnabled(false);
  edit->SetAttribute(u"pos", u"0,0,0,0");
  edit->SetText(u"");
}

// Takes a finished entry from either the repeat count or the rename edit. Node text that is not
// set here is still empty afterwards, and CloseRenameEdit restores the old name from it; this
// covers both an unchanged name and a refused rename.
void MacroPage::CommitNodeEdit(const CDuiString& senderName) {
  if (senderName == macro_page::kRepeatCountEdit) {
    CControlUI* edit = Find(macro_page::kRepeatCountEdit);
    if (edit == nullptr || macro_ < 0 || group_ < 0 || !edit->IsEnabled()) return;
    const int count = std::max(1, std::min(65535, LeadingNumber(edit->GetText().str())));
    ReportEdit(links_.store->SetLoopMode(group_, macro_, kCycleTimesOption, count));
    return;
  }
  if (senderName != macro_page::kRenameEdit || renameNode_ == nullptr) return;
  CTreeNodeUI* node = renameNode_;
  CControlUI* edit = Find(macro_page::kRenameEdit);
  const std::u16string old = edit->GetUserData().str();
  std::u16string text = Trim(edit->GetText().str());
  if (text.empty() || IsBlank(text)) {
    node->SetItemText(CDuiString(old));
    node->SetUserData(CDuiString(old));
  } else if (text != old) {
    MacroEditResult renamed;
    if (node->GetTag() == kGroupNodeTag || node->GetParentNode() == nullptr) {
      // The indices come from the node being renamed rather than from group_ and macro_, because
      // the selection may have moved since the edit opened.
      const int g = node->GetNodeIndex();
      text = links_.store->UniqueGroupName(text, g);
      renamed = links_.store->RenameGroup(g, text);
    } else {
      const int g = node->GetParentNode()->GetNodeIndex();
      const int m = node->GetNodeIndex();
      text = links_.store->UniqueMacroName(text, g, m);
      renamed = links_.store->RenameMacro(g, m, text);
    }
    if (renamed.ok() || renamed.status == MacroEditStatus::SaveFailed) {
      // Shows the name the store was given, which UniqueGroupName or UniqueMacroName may have
      // altered from what was typed.
      node->SetItemText(CDuiString(text));
      node->SetUserData(CDuiString(text));
    }
    ReportEdit(renamed);
  }
  CloseRenameEdit();
}

// ---- the action-edit popup -------------------------------------------------------------------------------

void MacroPage::OpenActionPopup(int mode, const MacroActionRow& row) {
  auto popup = std::make_unique<CPopMacroSetWnd>(texts_.macroPopUI);
  // Taken before the pointer is moved into RunModalWindow. Moving a unique_ptr does not move the
  // object, so the reference stays good for the setup callback.
  CPopMacroSetWnd& filled = *popup;
  const HWND owner = owner_ != nullptr ? owner_->GetHWND() : nullptr;
  ModalWindowPlace place;
  place.x = place.y = place.cx = place.cy = 0;
  // Either answer makes the window the source of the control texts again (the popup took
  // its own texts).
  filled.SetAnswers({.macSetClose =
                         [this](int applied, const MacroActionRow& edited) {
                           OnActionPopupClosed(applied, edited);
                           Host().ReloadTexts();
                         },
                     .macSetCancel = [this] { Host().ReloadTexts(); }});
  RunModalWindow(std::move(popup), owner, CPopMacroSetWnd::kWindowName, place,
                 [&] { filled.SetupActionEdit(row, links_.store, mode); });
}

// Applies the popup's action to the macro. The mode given back decides between replacing the
// selected action and inserting beside it; another mode ends here without a change.
void MacroPage::OnActionPopupClosed(int mode, const MacroActionRow& row) {
  if (group_ < 0 || macro_ < 0) return;
  CListUI* list = ActionList();
  if (list == nullptr) return;
  if (mode == kActionEditMode) {
    // Without a selection the first row is replaced; the check against rows_ stops this for an
    // empty macro.
    const int s = std::max(0, list->GetCurSel());
    if (s >= static_cast<int>(rows_.size())) return;
    const MacroEditResult replaced = links_.store->ReplaceAction(group_, macro_, s, row);
    if (!replaced.ok() && replaced.status != MacroEditStatus::SaveFailed) {
      ReportEdit(replaced);
      return;
    }
    // A press's release (or a release's press) may have taken the new key with it.
    ShowChangedRows();
    if (CurrentMacroBound()) MarkBoundChanged();
    ReportEdit(replaced);
  } else if (mode == kInsertBefore || mode == kInsertAfter) {
    const int s = list->GetCurSel();
    // The mode constant itself is the offset from the selected row, so its numeric value matters:
    // with an offset of 1, row 2 gives position 3. With no selection the action goes to the front.
    const int position = s < 0 ? 0 : s + mode;
    const MacroEditResult inserted = links_.store->InsertAction(group_, macro_, position, row);
    if (!inserted.ok() && inserted.status != MacroEditStatus::SaveFailed) {
      ReportEdit(inserted);
      return;
    }
    ShowChangedRows();
    const int select = s < 0 ? 0 : position;
    // The new action is selected after the refill, so a further insert continues from it.
    if (select < list->GetCount()) {
      list->SelectItem(select, false, false);
      list->EnsureVisible(select);
    }
    if (CurrentMacroBound()) MarkBoundChanged();
    ReportEdit(inserted);
  } else {
    return;
  }
  const auto& groups = links_.store->Groups();
  // The size check follows the edit, which is kept; the user is only warned. The insert button
  // refuses macros that are already too large, so a single insert can still take one over the
  // limit. The indices are tested again before the macro is read.
  if (group_ < static_cast<int>(groups.size()) &&
      macro_ < static_cast<int>(groups[group_].MacroInfo.size()) &&
      MacroExceedsDevice(groups[group_].MacroInfo[macro_].macData)) {
    ShowBox(macro_text::kExceed, BoxIcon::Warning);
  }
}

}  // namespace zorv
