// The macro page: texts, layout, the tree, the selection, the action list, the bindings
// panel, the loop-mode controls, the notifications and recording. The commands are in
// MacroPageCommands.cpp.

#include "macro/MacroPage.h"

#include <algorithm>

#include "keys/KeyNames.h"
#include "keys/ScanCodes.h"
#include "platform/AtomicFile.h"
#include "platform/KeyHook.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/ContainerLayout.h"
#include "ui/MenuClickNote.h"
#include "ui/MsgWnd.h"
#include "ui/SaveFailure.h"

namespace zorv {

namespace {

CDuiString FromUtf16(const std::u16string& text) { return CDuiString(text); }

}  // namespace

// The array is built on the first call and lives until the program ends, so the reference stays
// valid. The order is a contract: ToggleRecording uses the option group's selected index to pick
// from it, and RefreshActionList picks index 0 for repeat mode 1 and index 1 for mode 2.
const std::array<CDuiString, 3>& LoopOptionControls() {
  static const std::array<CDuiString, 3> controls = {CDuiString::FromUtf8(kLoopOptionNames[0]),
                                                     CDuiString::FromUtf8(kLoopOptionNames[1]),
                                                     CDuiString::FromUtf8(kLoopOptionNames[2])};
  return controls;
}

// ---- row pictures and the repeat-count rule ------------------------------------------------------

CDuiString ActionTypePicture(int code) {
  // The move code is tested before the button range, as in ActionTypeTag, so a row's picture and
  // its tag agree. Any code that is neither a move nor a button counts as a keyboard key.
  if (code == macro_code::kMove) return u"MacroVesk/png/move.png";
  if (code >= macro_code::kLeftButton && code <= macro_code::kButton5) return u"MacroVesk/png/mouse.png";
  return u"MacroVesk/png/KB2.png";
}

// The number ShowRow stores as the tag of the row's type picture: 2 for a move, 1 for a mouse
// button, 0 for a key. OnRecordingKey writes the same 0 for a recorded row.
int ActionTypeTag(int code) {
  if (code == macro_code::kMove) return 2;
  if (code >= macro_code::kLeftButton && code <= macro_code::kButton5) return 1;
  return 0;
}

// A status outside 1 to 6 gives an empty name. ShowRow takes that as "leave the picture alone" and
// does not clear the control.
CDuiString ActionStatePicture(int status) {
  switch (status) {
    case 1:
      return u"MacroVesk/png/KeyDown.png";
    case 2:
      return u"MacroVesk/png/KeyUp.png";
    case 3:
      return u"MacroVesk/png/2.png";
    case 4:
      return u"MacroVesk/png/1.png";
    case 5:
      return u"MacroVesk/png/4.png";
    case 6:
      return u"MacroVesk/png/3.png";
    default:
      return {};
  }
}

// Reads digits up to the first other character, so "12a3" gives 12, and "" or "a1" gives 0.
// Clamping after each digit keeps a long run of digits from overflowing: with a cap of 1000,
// "99999" goes 9, 99, 999, 1000, 1000. The product is formed before the clamp, so cap * 10 + 9
// must still fit an int.
int LeadingNumber(std::u16string_view text, int cap) {
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = std::min(cap, value * 10 + (c - u'0'));
  }
  return value;
}

// Returns the text the edit should hold. With a limit of 100, "250" becomes "100", "007" becomes
// "7" and "12a" becomes "12", while "42" comes back as it is. A negative zeroAs leaves zero to the
// ordinary path, where empty text becomes "0"; otherwise zero becomes zeroAs.
std::u16string RepeatCountText(const std::u16string& text, int limit, int zeroAs) {
  const int value = LeadingNumber(text);
  // This test can tell a number above the limit only while LeadingNumber's default cap is higher
  // than limit, because the value never exceeds that cap.
  if (value > limit) return Utf8ToUtf16(std::to_string(limit));
  if (value == 0 && zeroAs >= 0) return Utf8ToUtf16(std::to_string(zeroAs));
  const std::u16string plain = Utf8ToUtf16(std::to_string(value));
  // A different length shows that leading zeros or characters after the digits were dropped. When
  // nothing has to change, the caller gets its own text back and can skip setting the edit.
  return plain.size() != text.size() ? plain : text;
}

// ---- the page ----------------------------------------------------------------------------------

MacroPage::MacroPage(Links links) : links_(std::move(links)) {}

// The recorder hook's callback captures this page. It holds a weak reference to the shared flag
// and does nothing once that has expired, which happens when the flag's last owner goes. A hook
// still serving a recording is taken out here, before the members are destroyed.
MacroPage::~MacroPage() {
  *alive_ = false;
  if (recording_ && links_.store != nullptr) links_.store->SetRecorderHook(nullptr);
}

// Null until InitMacroPage has set the paint manager, and null for a name the window lacks.
// Callers therefore test what they get, which lets the page run with parts of the layout absent.
CControlUI* MacroPage::Find(const char16_t* name) const {
  return pm_ != nullptr ? pm_->FindControl(name) : nullptr;
}

CTreeViewUI* MacroPage::Tree() const { return ControlCast<CTreeViewUI>(Find(macro_page::kTree)); }

CListUI* MacroPage::ActionList() const { return ControlCast<CListUI>(Find(macro_page::kActionList)); }

std::u16string MacroPage::PageText(const char16_t* key) const { return texts_.macro.Text(key); }

// A question gets two buttons and a cancel caption; each other icon gets the OK button alone. The
// result is what ShowMessageBox returns, so the caller can tell the answers to a question apart.
int MacroPage::ShowBox(const char16_t* textKey, BoxIcon icon) {
  const HWND owner = owner_ != nullptr ? owner_->GetHWND() : nullptr;
  const bool question = icon == BoxIcon::Question;
  return ShowMessageBox(owner, FromUtf16(PageText(macro_text::kTip)), FromUtf16(PageText(textKey)), question ? 1 : 0,
                        FromUtf16(PageText(macro_text::kMessageOk)),
                        question ? FromUtf16(PageText(macro_text::kMessageCancel)) : CDuiString(), icon);
}

// Failures take one of two routes. A status that has a message for the user is shown in a box and
// ends there; the rest go to the log, and a failed save is shown to the user as well.
void MacroPage::ReportEdit(const MacroEditResult& result) {
  if (result.ok()) return;
  const std::string_view message = MacroEditMessage(result.status);
  if (!message.empty()) {
    // A status that has a message but is not named here is shown under the group-empty text, so a
    // new status with its own message also needs its own branch.
    const char16_t* key = result.status == MacroEditStatus::ActionLimit ? macro_text::kActionLimit
                          : result.status == MacroEditStatus::Unpaired  ? macro_text::kUnpaired
                                                                        : macro_text::kGroupEmpty;
    SystemMessageBox(owner_ != nullptr ? owner_->GetHWND() : nullptr,
                     FromUtf16(texts_.macro.Text(key, Utf8ToUtf16(message))), FromUtf16(PageText(macro_text::kTip)));
    return;
  }
  LogError("macro page: " + result.error);
  if (result.status == MacroEditStatus::SaveFailed)
    ShowSaveFailure(owner_ != nullptr ? owner_->GetHWND() : nullptr, SaveFailureKind::File, result.written, texts_);
}

void MacroPage::ReportLoad(const MacroLoadResult& loaded) {
  // A damaged or unreadable macro file: what could be loaded shows, the file is kept.
  if (!loaded.ok()) LogWarning("macros: " + loaded.message);
  fileNotices_.Show(owner_ != nullptr ? owner_->GetHWND() : nullptr, FileNotices(loaded, links_.store->FilePath()),
                    texts_);
}

bool MacroPage::CurrentMacroBound() const { return !links_.store->CurrentMacro().BindKeysInfo.empty(); }

// The callback is optional; without it the change of a bound macro is not passed on from here.
void MacroPage::MarkBoundChanged() {
  if (links_.markBoundMacroChanged) links_.markBoundMacroChanged();
}

// ---- start-up, layout and texts --------------------------------------------------------------------

std::vector<CDuiString> MacroPage::InitMacroPage(CPaintManagerUI& pm, CWindowWnd& owner,
                                                 const MacroLoadResult& loaded) {
  // These two come first: Find works through pm_, and the boxes shown while loading take owner_ as
  // their parent.
  pm_ = &pm;
  owner_ = &owner;
  LoadMacroPageLayout();
  if (CTreeViewUI* tree = Tree()) tree->RemoveAll();
  FillMacroTree();
  if (CListUI* list = ActionList()) list->RemoveAll();
  LoadMacroPageTexts();
  ReportLoad(loaded);
  // These defaults have to hold even when the tree is empty and no node gets selected below. A
  // macro_ of -1 means that no macro is selected, only a group.
  group_ = 0;
  macro_ = -1;
  if (CTreeViewUI* tree = Tree(); tree != nullptr && tree->GetCount() > 0) {
    SelectNode(static_cast<CTreeNodeUI*>(tree->GetItemAt(0)->GetInterface(u"TreeNode")));
  }
  ShowGroupSelectedState();
  return layoutNames_;
}

void MacroPage::LoadMacroPageLayout() {
  if (pm_ == nullptr) return;
  std::string bytes;
  if (!ReadWholeFile(resourceFolder_ / "MacroVesk" / "Macro.json", bytes)) {
    // The early return leaves layoutNames_ as it was and the controls where the window's own
    // layout put them. InitMacroPage carries on with the tree and the texts.
    ShowBox(macro_text::kJsonWarn, BoxIcon::Warning);
    return;
  }
  ContainerLayout layout;
  LoadContainerLayout(layout, ParsePositionFile(bytes));
  ApplyContainerLayout(layout, *pm_);
  layoutNames_ = CollectControlNames(layout);
}

// Restyles the controls that exist instead of building them again, so the tree, the action rows
// and rows_ keep their contents. The node's tag decides between the group and the macro look.
void MacroPage::TakeSkinLook() {
  if (pm_ == nullptr) return;
  if (CTreeViewUI* tree = Tree()) {
    for (int i = 0; i < tree->GetCount(); ++i) {
      CControlUI* node = tree->GetItemAt(i);
      CDialogBuilder::ApplySkinLook(node->GetTag() == kGroupNodeTag ? u"node.xml" : u"node2.xml", *pm_, node);
    }
  }
  if (CListUI* list = ActionList()) {
    for (int i = 0; i < list->GetCount(); ++i) {
      CControlUI* row = list->GetItemAt(i);
      CDialogBuilder::ApplySkinLook(u"listitem.xml", *pm_, row);
      // The pictures of the row's action.
      if (static_cast<size_t>(i) < rows_.size()) ShowRow(row, rows_[static_cast<size_t>(i)]);
    }
  }
  if (auto* panel = ControlCast<CContainerUI>(Find(macro_page::kBindingPanel))) {
    for (int i = 0; i < panel->GetCount(); ++i)
      CDialogBuilder::ApplySkinLook(u"listBindkeys.xml", *pm_, panel->GetItemAt(i));
  }
}

// The store keeps its own UTF-8 copies of these texts, so they have to be handed over again
// whenever texts_ changes, as TakeTexts does.
void MacroPage::LoadMacroPageTexts() {
  CMacroStore::Texts& t = links_.store->texts;
  t.error = Utf16ToUtf8(PageText(macro_text::kError));
  t.importErr = Utf16ToUtf8(PageText(macro_text::kImportErr));
  t.messageOk = Utf16ToUtf8(PageText(macro_text::kMessageOk));
  t.messageCancel = Utf16ToUtf8(PageText(macro_text::kMessageCancel));
}

// Rows already on the page keep the names they were given; the new texts reach them when ShowRow
// or ShowBindings runs again.
void MacroPage::TakeTexts(const LanguageTexts& texts) {
  texts_ = texts;
  LoadMacroPageTexts();
}

// The page owns the menu, and opening another one destroys the one before. The returned pointer is
// therefore borrowed until the next call, and null when the menu's file cannot be read.
CMenuWnd* MacroPage::OpenMenu(const char16_t* file, POINT at, UINT align) {
  menu_ = std::make_unique<CMenuWnd>();
  if (!menu_->Init(file, at, pm_, align)) {
    LogError("macro page: the menu " + CDuiString(file).ToUtf8() + " cannot be read");
    menu_.reset();
  }
  return menu_.get();
}

void MacroPage::ShowPageArea(bool macroTab) {
  auto* tab = ControlCast<CTabLayoutUI>(Find(main_wnd::kMainTabs));
  CControlUI* area = Find(macroTab ? main_wnd::kMacroPageArea : main_wnd::kDevicePageArea);
  if (tab != nullptr && area != nullptr) tab->SelectItem(area, false);
  if (auto* inner = ControlCast<CTabLayoutUI>(Find(macro_page::kTabs)); inner != nullptr && macroTab) {
    if (CControlUI* page = Find(u"macro_page1")) inner->SelectItem(page, false);
  }
  // The tree shows the page's selection (rows can only be selected while they are shown).
  CTreeViewUI* tree = Tree();
  if (macroTab && tree != nullptr && tree->GetCurSel() < 0 && tree->GetCount() > 0) {
    // Restores the selection from group_ and macro_. If macro_ is -1 or past the group's last
    // macro, the group node itself is selected: with macro_ 2 in a group of two macros, the group
    // is.
    CTreeNodeUI* node = GroupNodeAt(group_);
    if (node != nullptr && macro_ >= 0 && macro_ < node->GetCountChild()) node = node->GetChildNode(macro_);
    SelectNode(node);
  }
  // What the device pages changed meanwhile: the bindings and the names of the profiles
  // that hold them.
  if (macroTab && macro_ >= 0) ShowBindings();
  // Back on the device page, its navigation option is the selected one again.
  if (!macroTab) {
    if (auto* device = ControlCast<COptionUI>(Find(main_wnd::kDeviceTab))) device->Selected(true, false);
  }
}

// ---- the tree --------------------------------------------------------------------------------------

CTreeNodeUI* MacroPage::CreateMacroTreeNode(int kind, const std::u16string& text) {
  // Null is returned for an unknown kind alone. For the two known kinds there is always a node,
  // which FillMacroTree relies on when it uses the result untested.
  if (kind != kGroupNodeTag && kind != kMacroNodeTag) return nullptr;
  CControlUI* made = (kind == kGroupNodeTag ? groupNodeTemplate_ : macroNodeTemplate_).Create(pm_);
  auto* node = made != nullptr ? static_cast<CTreeNodeUI*>(made->GetInterface(u"TreeNode")) : nullptr;
  // The template failed or its root is not a tree node. Whatever was made is deleted here, since
  // nothing else owns it, and a plain node stands in so that the entry still shows.
  if (node == nullptr) {
    delete made;
    node = new CTreeNodeUI();
  }
  node->SetItemText(FromUtf16(text));
  node->CheckBoxSelected(false);
  node->SetTag(static_cast<std::uintptr_t>(kind));
  node->GetItemButton()->SetAttribute(u"noprefix", u"true");
  // The node's name stays in its user data, not in its control name: a group or macro may be
  // called like any control of the window.
  node->SetUserData(FromUtf16(text));
  return node;
}

// Appends to what the tree holds, so callers empty it first. Nodes are added in the order of the
// store's groups and macros, and OnTreeItemSelect depends on that when it uses node indexes as
// group and macro indexes.
void MacroPage::FillMacroTree() {
  CTreeViewUI* tree = Tree();
  if (tree == nullptr) return;
  for (const MacroGroup& group : links_.store->Groups()) {
    CTreeNodeUI* groupNode = CreateMacroTreeNode(kGroupNodeTag, PageText(macro_text::kNewGroup));
    groupNode->SetItemText(FromUtf16(group.GrpName));
    groupNode->SetUserData(FromUtf16(group.GrpName));
    for (const MacroEntry& macro : group.MacroInfo) {
      CTreeNodeUI* macroNode = CreateMacroTreeNode(kMacroNodeTag, PageText(macro_text::kNewMacro));
      macroNode->SetItemText(FromUtf16(macro.MacroName));
      macroNode->SetUserData(FromUtf16(macro.MacroName));
      groupNode->AddChildNode(macroNode);
    }
    tree->Add(groupNode);
    groupNode->GetFolderButton()->SetVisible(true);
    // Macros have nothing to fold.
    for (int i = 0; i < groupNode->GetCountChild(); ++i)
      groupNode->GetChildNode(i)->GetFolderButton()->SetVisible(false);
  }
}

void MacroPage::ReloadMacroTree() {
  if (CListUI* list = ActionList()) list->RemoveAll();
  rows_.clear();
  if (CTreeViewUI* tree = Tree()) tree->RemoveAll();
  // Both pointers refer to nodes just removed from the tree. They must be cleared before a node is
  // selected again, because an item-select notification closes the rename edit whenever
  // renameNode_ is set.
  renameNode_ = rightClickedNode_ = nullptr;
  FillMacroTree();
  group_ = 0;
  macro_ = -1;
  ShowGroupSelectedState();
  if (CTreeViewUI* tree = Tree(); tree != nullptr && tree->GetCount() > 0) {
    SelectNode(static_cast<CTreeNodeUI*>(tree->GetItemAt(0)->GetInterface(u"TreeNode")));
  }
}

CTreeNodeUI* MacroPage::SelectedNode() const {
  CTreeViewUI* tree = Tree();
  if (tree == nullptr || tree->GetCurSel() < 0) return nullptr;
  CControlUI* item = tree->GetItemAt(tree->GetCurSel());
  return item != nullptr ? static_cast<CTreeNodeUI*>(item->GetInterface(u"TreeNode")) : nullptr;
}

// The tree lists groups and macros in one flat sequence, so g counts the nodes without a parent.
// For a group with two macros followed by a second group, GroupNodeAt(1) passes items 1 and 2 and
// returns item 3. Null when g is negative or too large.
CTreeNodeUI* MacroPage::GroupNodeAt(int g) const {
  CTreeViewUI* tree = Tree();
  for (int i = 0, n = 0; tree != nullptr && i < tree->GetCount(); ++i) {
    auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(u"TreeNode"));
    if (node != nullptr && node->GetParentNode() == nullptr && n++ == g) return node;
  }
  return nullptr;
}

// Compares the name kept in the user data. The tag test keeps a macro of the same name from
// matching, and of two groups with equal names the first is returned.
CTreeNodeUI* MacroPage::FindGroupNode(const std::u16string& name) const {
  CTreeViewUI* tree = Tree();
  if (tree == nullptr) return nullptr;
  for (int i = 0; i < tree->GetCount(); ++i) {
    auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(u"TreeNode"));
    if (node != nullptr && node->GetTag() == kGroupNodeTag && node->GetUserData().str() == name) return node;
  }
  return nullptr;
}

CTreeNodeUI* MacroPage::FindMacroNode(CTreeNodeUI* groupNode, const std::u16string& name) const {
  if (groupNode == nullptr) return nullptr;
  for (int i = 0; i < groupNode->GetCountChild(); ++i) {
    CTreeNodeUI* node = groupNode->GetChildNode(i);
    if (node->GetUserData().str() == name) return node;
  }
  return nullptr;
}

// Does not set group_ or macro_ itself; those follow in OnTreeItemSelect when the tree reports the
// selection. A folded parent is opened first, because a row can only be selected while it is
// shown.
void MacroPage::SelectNode(CTreeNodeUI* node) {
  CTreeViewUI* tree = Tree();
  if (tree == nullptr || node == nullptr) return;
  if (CTreeNodeUI* parent = node->GetParentNode(); parent != nullptr && !parent->IsExpanded()) {
    tree->SetItemExpand(true, parent);
  }
  const int index = node->GetTreeIndex();
  if (index < 0) return;
  tree->SelectItem(index, false, true);
  tree->EnsureVisible(index);
}

// ---- selection ---------------------------------------------------------------------------------------

void MacroPage::ShowGroupSelectedState() {
  for (const char16_t* name :
       {macro_page::kBindingLabel, macro_page::kBindingCount, macro_page::kBindingInfo}) {
    if (CControlUI* c = Find(name)) c->SetVisible(false);
  }
  for (const CDuiString& name : LoopOptionControls()) {
    if (CControlUI* c = Find(name.GetData())) c->SetVisible(false);
  }
  // A group has no playback of its own: the repeat count goes with the options it belongs to.
  if (CControlUI* edit = Find(macro_page::kRepeatCountEdit)) {
    // Clears away the count of the macro shown before. RefreshActionList enables the edit and
    // fills in the count again when a macro that repeats by count is selected.
    edit->SetVisible(false);
    edit->SetText(u"1");
    edit->SetEnabled(false);
  }
}

// Takes the tree's selection over into group_, macro_ and the store, then shows it. A macro node
// goes through SelectMacro and RefreshActionList; a group node empties the action list and hides
// the macro's controls.
void MacroPage::OnTreeItemSelect(const CDuiString& senderName) {
  if (senderName != macro_page::kTree) return;
  CTreeNodeUI* node = SelectedNode();
  if (node == nullptr) return;
  if (node->GetTag() == kMacroNodeTag && node->GetParentNode() != nullptr) {
    for (const CDuiString& name : LoopOptionControls()) {
      if (CControlUI* c = Find(name.GetData())) c->SetVisible(true);
    }
    if (CControlUI* edit = Find(macro_page::kRepeatCountEdit)) edit->SetVisible(true);
    // The node's place in the tree is its place in the groups: the tree is built from them
    // and changes with them.
    group_ = node->GetParentNode()->GetNodeIndex();
    macro_ = node->GetNodeIndex();
    // Must come before RefreshActionList, which reads the store's current macro and not group_ and
    // macro_. A refusal means the indexes do not fit the store's groups; the rebuild then starts
    // again from the first group.
    if (!links_.store->SelectMacro(group_, macro_)) {
      LogWarning("macro page: the tree and the macro groups differ; the tree is built again");
      ReloadMacroTree();
      return;
    }
    RefreshActionList();
  } else {
    // SelectMacro is not called for a group, so the store's current macro is not changed from
    // here. The -1 in macro_ is what tells the page that no macro is selected, and ShowPageArea
    // tests it before showing bindings.
    group_ = node->GetNodeIndex();
    macro_ = -1;
    rows_.clear();
    if (CListUI* list = ActionList()) list->RemoveAll();
    ShowGroupSelectedState();
  }
}

// ---- the action list ---------------------------------------------------------------------------------

void MacroPage::ShowRow(CControlUI* rowControl, const MacroActionRow& row) {
  if (rowControl == nullptr || pm_ == nullptr) return;
  if (CControlUI* type = pm_->FindSubControlByName(rowControl, macro_page::kRowType)) {
    type->SetBkImage(ActionTypePicture(row.code));
    type->SetTag(static_cast<std::uintptr_t>(ActionTypeTag(row.code)));
  }
  if (CControlUI* option = pm_->FindSubControlByName(rowControl, macro_page::kRowOption)) {
    // A status without a picture keeps the image the row already has.
    if (const CDuiString picture = ActionStatePicture(row.status); !picture.IsEmpty())
      option->SetBkImage(picture);
  }
  // A key is called as the key page calls it.
  if (CControlUI* key = pm_->FindSubControlByName(rowControl, u"key"))
    key->SetText(CDuiString::FromUtf8(ShownKeyName(texts_.keyNames, row.text)));
  if (CControlUI* delay = pm_->FindSubControlByName(rowControl, macro_page::kRowDelay)) {
    delay->SetText(CDuiString::Formatted(u"%d ms", row.delay));
  }
}

// Adds the control alone. The caller puts the same row into rows_, which has to match the list
// index by index.
void MacroPage::AppendActionRow(const MacroActionRow& row) {
  if (CListUI* list = ActionList()) AddActionRowAt(list->GetCount(), row);
}

// An index at or past the end appends. On failure the list is unchanged; if the caller has counted
// the row in rows_, the two lengths now differ, which ShowChangedRows detects and mends with a
// full refresh.
bool MacroPage::AddActionRowAt(int index, const MacroActionRow& row) {
  CListUI* list = ActionList();
  if (list == nullptr) return false;
  CControlUI* rowControl = actionRowTemplate_.Create(pm_);
  if (rowControl == nullptr) {
    LogError("macro page: listitem.xml: " + actionRowTemplate_.GetLastError().ToUtf8());
    return false;
  }
  const bool added = index >= list->GetCount() ? list->Add(rowControl) : list->AddAt(rowControl, index);
  if (!added) {
    // The list did not take the control, so it still belongs to this method.
    delete rowControl;
    return false;
  }
  ShowRow(rowControl, row);
  return true;
}

// Brings the list to the store's current macro after an edit while touching few controls. It
// compares rows_, the rows last shown, with freshly formatted ones, keeps the equal rows at both
// ends and replaces, removes or inserts in between.
void MacroPage::ShowChangedRows() {
  std::vector<MacroActionRow> now;
  const MacroEntry& macro = links_.store->CurrentMacro();
  for (int i = 0; i < macro.macData.num && i < kMaxMacroActions; ++i) now.push_back(links_.store->FormatActionRow(i));
  CListUI* list = ActionList();
  if (list == nullptr || list->GetCount() != static_cast<int>(rows_.size())) {
    // The rows and the list's controls went apart: the list is shown whole.
    RefreshActionList();
    return;
  }
  // The rows the edit left alone at either end keep their controls.
  const size_t before = rows_.size();
  size_t head = 0;
  while (head < before && head < now.size() && rows_[head] == now[head]) ++head;
  // The tail may not reach into the head, or equal neighbours would be counted twice. Going from A
  // A to A, the head is 1 and no new rows remain, so the tail stays 0 and one old row is left to
  // remove.
  size_t tail = 0;
  while (tail < before - head && tail < now.size() - head && rows_[before - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  // From A B C D to A D, the head and the tail are 1 each, so oldMiddle is 2 and newMiddle is 0:
  // two rows go and none is added. From A B C to A X C both are 1, and row 1 is replaced.
  const size_t oldMiddle = before - head - tail;
  const size_t newMiddle = now.size() - head - tail;
  const int selected = list->GetCurSel();
  for (size_t i = head; i < head + std::min(oldMiddle, newMiddle); ++i) {
    if (rows_[i] == now[i]) continue;
    list->RemoveAt(static_cast<int>(i));
    AddActionRowAt(static_cast<int>(i), now[i]);
  }
  // The index stays the same on each pass because the rows below move up. In the A B C D to A D
  // case, row 1 is removed twice, first B and then C.
  for (size_t i = newMiddle; i < oldMiddle; ++i) list->RemoveAt(static_cast<int>(head + newMiddle));
  for (size_t i = oldMiddle; i < newMiddle; ++i) AddActionRowAt(static_cast<int>(head + i), now[head + i]);
  // Only now may rows_ change: the loops above compare against the rows as they were shown.
  rows_ = std::move(now);
  // A row that could not be created leaves the list short, and then the whole list is built again.
  if (list->GetCount() != static_cast<int>(rows_.size())) {
    RefreshActionList();
    return;
  }
  // Replacing rows can disturb the selection, so it is put back by position, not by content: after
  // the selected row is deleted, the one that moved into its place is selected.
  if (selected >= 0 && selected < list->GetCount() && list->GetCurSel() != selected)
    list->SelectItem(selected, false, false);
}

void MacroPage::ShowBindings() {
  const MacroEntry& macro = links_.store->CurrentMacro();
  // Where the macro is bound.
  int bindings = 0;
  // Adds up the places over all devices: one device with two keys and another with one key give 3.
  for (const auto& [device, list2] : macro.BindKeysInfo) bindings += static_cast<int>(list2.size());
  const bool bound = !macro.BindKeysInfo.empty();
  if (CControlUI* c = Find(macro_page::kBindingLabel)) c->SetVisible(bound);
  if (CControlUI* c = Find(macro_page::kBindingCount)) {
    c->SetVisible(bound);
    c->SetText(CDuiString::Formatted(u"%d", bindings));
  }
  if (auto* panel = ControlCast<CContainerUI>(Find(macro_page::kBindingPanel)); panel != nullptr) {
    // The panel is filled from nothing on each call, so repeated calls do not pile up rows.
    panel->RemoveAll();
    for (const auto& [device, places] : macro.BindKeysInfo) {
      for (const MacroBinding& place : places) {
        CControlUI* row = bindingRowTemplate_.Create(pm_);
        if (row == nullptr) break;
        panel->Add(row);
        if (CControlUI* c = pm_->FindSubControlByName(row, u"DeviceName")) c->SetText(CDuiString(device));
        if (CControlUI* c = pm_->FindSubControlByName(row, u"DeviceConfig")) {
          // The link can supply a profile's display name. Without the link, or when it returns
          // nothing, the stored config text goes through the key-name lookup instead.
          std::string config = links_.configName ? links_.configName(place.Config) : std::string();
          if (config.empty()) config = ShownKeyName(texts_.keyNames, place.Config);
          c->SetText(CDuiString::FromUtf8(config));
        }
        if (CControlUI* c = pm_->FindSubControlByName(row, u"DeviceKey")) {
          // A keyboard key by the names of keys and functions, a mouse button by the mouse's.
          std::string key = ShownKeyName(texts_.keyNames, place.KeyName);
          // An unchanged name means the key names had no other wording for it, so the mouse texts
          // are tried next. If they lack it too, the stored name is shown as it is.
          if (key == place.KeyName) {
            if (const std::u16string* mouse = texts_.mouseUI.Find(Utf8ToUtf16(key))) key = Utf16ToUtf8(*mouse);
          }
          c->SetText(CDuiString::FromUtf8(key));
        }
      }
    }
  }
  if (CControlUI* info = Find(macro_page::kBindingInfo)) {
    info->SetVisible(bound);
    info->NeedUpdate();
  }
}

// Shows the store's current macro whole: bindings, loop mode, repeat count and action rows. It is
// also the fallback when the list and rows_ no longer match, so it relies on neither.
void MacroPage::RefreshActionList() {
  CListUI* list = ActionList();
  if (list != nullptr) list->RemoveAll();
  const MacroEntry& macro = links_.store->CurrentMacro();
  ShowBindings();

  // Loop mode.
  const int mode = macro.macData.rptType & 0x03;
  // Only the low two bits give the mode: 1 selects the first option, 2 the second, and both 0 and
  // 3 mean a number of cycles. An rptType of 5 is therefore mode 1.
  const CDuiString& option = LoopOptionControls()[mode == 1 ? 0 : mode == 2 ? 1 : kLoopOptionCycleTimes];
  if (auto* o = ControlCast<COptionUI>(Find(option.GetData()))) o->Selected(true, false);
  if (CControlUI* edit = Find(macro_page::kRepeatCountEdit)) {
    edit->SetEnabled(mode != 1 && mode != 2);
    if (mode != 1 && mode != 2)
      edit->SetText(CDuiString::Formatted(u"%d", static_cast<int>(macro.macData.macRpt)));
  }

  // The rows.
  rows_.clear();
  // The second bound keeps a num larger than the action arrays from running past their end.
  for (int i = 0; i < macro.macData.num && i < kMaxMacroActions; ++i) {
    rows_.push_back(links_.store->FormatActionRow(i));
    AppendActionRow(rows_.back());
  }
}

// Renews rows_ without touching the list's controls, so it suits a caller that has already brought
// the controls to the same state. ShowChangedRows notices a difference in length but not in
// content.
void MacroPage::RebuildRowsFromCurrent() {
  rows_.clear();
  const MacroEntry& macro = links_.store->CurrentMacro();
  for (int i = 0; i < macro.macData.num && i < kMaxMacroActions; ++i)
    rows_.push_back(links_.store->FormatActionRow(i));
}

// ---- notifications ------------------------------------------------------------------------------------

void MacroPage::OnMacroPageNotify(TNotifyUI& msg) {
  if (pm_ == nullptr) return;
  const CDuiString& type = msg.sType;
  const CDuiString& name = msg.sSenderName;
  // Clicks come before the recording test below, because the record button's own click is what
  // ends a recording.
  if (type == DUI_MSGTYPE_CLICK) {
    OnMacroPageClick(name, msg.pSender);
    return;
  }
  if (type == DUI_MSGTYPE_SELECTCHANGED && name == main_wnd::kMacroTab) {
    ShowPageArea(true);
    return;
  }
  // From here on nothing is handled while recording. Selecting, renaming or editing the count
  // could otherwise change group_ and macro_, into which StopRecording finishes the recorded
  // macro.
  if (recording_) return;
  if (type == DUI_MSGTYPE_ITEMRCLICK) {
    auto* node =
        msg.pSender != nullptr ? static_cast<CTreeNodeUI*>(msg.pSender->GetInterface(u"TreeNode")) : nullptr;
    if (node == nullptr || node->GetTreeView() != Tree()) return;
    // The menu's commands act on the page's selection: the node clicked becomes it first.
    if (SelectedNode() != node) SelectNode(node);
    rightClickedNode_ = node;
    OpenMenu(node->GetTag() == kGroupNodeTag ? u"marco_group_menu.xml" : u"marco_menu.xml", GetCursorPos());
  } else if (type == DUI_MSGTYPE_MENU && msg.pSender != nullptr && msg.pSender == Tree()) {
    // Beside the groups (an empty tree, say): what needs no group, importing one and the
    // factory macros.
    rightClickedNode_ = nullptr;
    OpenMenu(u"marco_tree_menu.xml", GetCursorPos());
  } else if (type == kMenuClickNote) {
    if (const CDuiString* item = MenuClickItem(msg)) OnMacroContextMenu(*item);
  } else if (type == DUI_MSGTYPE_ITEMSELECT) {
    // The rename edit belongs to the node selected so far, so it is closed before the page turns
    // to the new one.
    if (renameNode_ != nullptr) CloseRenameEdit();
    OnTreeItemSelect(name);
  } else if (type == DUI_MSGTYPE_SELECTCHANGED && name.IsEmpty()) {
    // The sender is an unnamed control inside a tree row. Walking up its parents finds the node it
    // sits in, and the nearest one is selected.
    for (CControlUI* c = msg.pSender; c != nullptr; c = c->GetParent()) {
      if (auto* node = static_cast<CTreeNodeUI*>(c->GetInterface(u"TreeNode"))) {
        SelectNode(node);
        break;
      }
    }
  } else if (type == DUI_MSGTYPE_KILLFOCUS) {
    CommitNodeEdit(name);
  } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
    if (name == macro_page::kRepeatCountEdit) ApplyRepeatCountRule(msg.pSender);
  } else if (type == DUI_MSGTYPE_RETURN) {
    if (name == macro_page::kRepeatCountEdit) {
      CommitNodeEdit(name);
      if (CControlUI* temp = Find(macro_page::kFocusSink)) temp->SetFocus();
    } else if (name == macro_page::kRenameEdit) {
      CommitNodeEdit(name);
    }
  } else if (type == u"EditFoucs") {
    // Both rename items open the same edit, on the node that the right-click branch stored when it
    // opened the menu.
    if (name == macro_page::kGroupRenameItem || name == macro_page::kMacroRenameItem)
      OpenRenameEdit(rightClickedNode_);
  }
}

void MacroPage::ApplyRepeatCountRule(CControlUI* edit) {
  if (edit == nullptr) return;
  const std::u16string text = edit->GetText().str();
  const std::u16string fixed = RepeatCountText(text);
  // The text is set only when it differs. Should setting it raise another change notification, the
  // corrected text passes the rule unchanged and the chain ends there.
  if (fixed != text) edit->SetText(CDuiString(fixed));
}

// ---- recording --------------------------------------------------------------------------------------

void MacroPage::ToggleRecording(CControlUI* recordButton) {
  // Starts a recording, or ends the one in progress. A click goes on to toggle the button after
  // this handler, so each path that must leave it unchecked sets the check first.
  auto* check = ControlCast<COptionUI>(recordButton);
  CTreeNodeUI* node = SelectedNode();
  if (node == nullptr || node->GetTag() != kMacroNodeTag) {
    // The click is about to toggle the check: set it, so that it ends cleared.
    if (check != nullptr) check->Selected(true, false);
    if (node != nullptr) ShowBox(macro_text::kSelMacro);
    return;
  }
  if (recording_) {
    StopRecording(true);
    return;
  }
  // This is an index into LoopOptionControls, not the mode in rptType. With no option selected, or
  // an index out of range, the recording uses a number of cycles.
  int loop = GetOptionGroupSelIndex(*pm_, u"MacroLoopMode");
  if (loop < 0 || loop > kLoopOptionCycleTimes) loop = kLoopOptionCycleTimes;
  if (auto* o = ControlCast<COptionUI>(Find(LoopOptionControls()[loop].GetData()))) o->Selected(true, false);
  if (loop == kLoopOptionCycleTimes) {
    if (CControlUI* edit = Find(macro_page::kRepeatCountEdit)) {
      edit->SetText(u"1");
      edit->SetVisible(true);
      edit->SetEnabled(true);
    }
  }
  // The store is asked before the rows are cleared, so a refusal leaves the action list as it was.
  const MacroEditResult started = links_.store->StartRecording(group_, macro_, loop);
  if (!started.ok()) {
    if (check != nullptr) check->Selected(true, false);
    ReportEdit(started);
    return;
  }
  if (CListUI* list = ActionList()) list->RemoveAll();
  rows_.clear();
  // A hook that is already in place is used again; a second one would deliver each key twice.
  if (!links_.store->HasRecorderHook()) {
    std::weak_ptr<bool> alive = alive_;
    // The keyboard is grabbed, so that desktop shortcuts are recorded too.
    links_.store->SetRecorderHook(InstallKeyHook(
        [this, alive](const HookKeyEvent& event) {
          if (alive.expired()) return;
          const RecordingKeyEvent key = RecordHookProc(event);
          OnRecordingKey(key.message, key.scan);
        },
        true));
  }
  // OnRecordingKey drops keys until this is set, so it is set once the store and the hook are both
  // ready.
  recording_ = true;
  if (CControlUI* temp = Find(macro_page::kFocusSink)) temp->SetFocus();
}

// Ends a recording for the button, for a cancel or when the budget is used up. byButton says that
// a click is about to toggle the record button itself; in the other cases the check is cleared
// here.
void MacroPage::StopRecording(bool byButton) {
  if (!recording_) return;
  // A key still held ends released, so that the macro leaves no key down.
  links_.store->ReleaseHeldRecorderKeys();
  if (!recording_) return;  // a release went over the device's budget and ended it already
  // Cleared before the store finishes, so a key or a nested stop arriving during the rest of this
  // method is ignored.
  recording_ = false;
  const MacroEditResult finished = links_.store->FinishRecording(group_, macro_);
  if (!finished.ok()) ReportEdit(finished);
  if (CurrentMacroBound()) MarkBoundChanged();
  if (!byButton) {
    if (auto* check = ControlCast<COptionUI>(Find(macro_page::kRecordButton))) check->Selected(false, false);
  }
  // Replaces the rows added during recording with the macro as the store now holds it, and this
  // happens even when finishing failed.
  RefreshActionList();
}

void MacroPage::CancelRecording() { StopRecording(false); }

void MacroPage::OnRecordingKey(int message, int scan) {
  if (!recording_) return;
  const RecordedKey recorded = links_.store->RecordKeyEvent(message, scan);
  if (recorded.status == RecordedKey::Status::Ignored) return;
  if (recorded.status == RecordedKey::Status::Over) {
    // The recording ends before the box opens, so keys pressed to answer the box are not recorded.
    StopRecording(false);
    ShowBox(macro_text::kRecordWarn, BoxIcon::Warning);
    return;
  }
  const MacroActions& actions = links_.store->Recorder().Actions();
  const int i = recorded.index;
  MacroActionRow row;
  row.code = actions.macVal[i];
  row.status = key_message::IsPress(message) ? macro_state::kPressed : macro_state::kReleased;
  row.delay = static_cast<int>(kRecordedLastDelay);
  row.text = ScanToKeyName(UsageToScan(actions.macVal[i]));
  if (row.code == macro_code::kUnknownKey) row.text = recorded.text;
  rows_.push_back(row);
  AppendActionRow(row);
  CListUI* list = ActionList();
  if (list == nullptr) return;
  // The row before now knows its delay.
  if (list->GetCount() >= 2 && i >= 1) {
    // The recorder fills in the previous action's delay when the next key arrives. At index 3, for
    // example, the row of action 2 takes macDly[2], both in rows_ and in its control.
    rows_[rows_.size() - 2].delay = static_cast<int>(actions.macDly[i - 1]);
    if (CControlUI* delay =
            pm_->FindSubControlByName(list->GetItemAt(list->GetCount() - 2), macro_page::kRowDelay)) {
      delay->SetText(CDuiString::Formatted(u"%d ms", static_cast<int>(actions.macDly[i - 1])));
    }
  }
  if (CControlUI* type =
          pm_->FindSubControlByName(list->GetItemAt(list->GetCount() - 1), macro_page::kRowType))
    type->SetTag(0);
  list->SelectItem(list->GetCount() - 1, false, false);
  list->EnsureVisible(list->GetCount() - 1);
  pm_->Invalidate();
}

}  // namespace zorv
