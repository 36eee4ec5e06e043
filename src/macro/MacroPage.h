#pragma once

// The macro tab of the main window: the tree of macro groups with their macros, the action
// list of the selected macro, the loop-mode options with the repeat count, the panel that
// tells where the selected macro is bound, the buttons and menus that edit the groups, the
// macros and their actions, and recording from the keyboard.
//
// The page's controls live in the main window's paint manager (skin "tab_mac.xml" with the
// row templates "node.xml", "node2.xml", "listitem.xml", "listBindkeys.xml" and the menus
// "marco_group_menu.xml", "marco_menu.xml", "PopMacroInsert.xml"); the main window hands the
// page every notification of the macro tab. Every change is written to the macro file at
// once by the store. UI thread only.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "macro/MacroStore.h"
#include "skin/Skin.h"
#include "ui/FileNoticeBoard.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"
#include "ui/MsgWnd.h"

namespace zorv {

class CTreeNodeUI;
class CTreeViewUI;

// Keys of the page's texts in the [Macro] table.
namespace macro_text {
inline constexpr const char16_t* kNewMacro = u"New Macro";
inline constexpr const char16_t* kNewGroup = u"New Group";
inline constexpr const char16_t* kJsonWarn = u"Json Warn";
inline constexpr const char16_t* kTip = u"Tip";
inline constexpr const char16_t* kMessageOk = u"MessageOK";
inline constexpr const char16_t* kMessageCancel = u"MessageCancel";
inline constexpr const char16_t* kRecordWarn = u"RecordWarn";
inline constexpr const char16_t* kExceed = u"Exceed";
inline constexpr const char16_t* kSelMacro = u"SelMacro";
inline constexpr const char16_t* kDelMacro = u"DelMacro";
inline constexpr const char16_t* kSelWarn = u"SelWarn";
inline constexpr const char16_t* kSelOne = u"SelOne";
inline constexpr const char16_t* kError = u"Error";
inline constexpr const char16_t* kImportErr = u"ImportErr";
inline constexpr const char16_t* kActionLimit = u"ActionLimit";
inline constexpr const char16_t* kGroupEmpty = u"GroupEmpty";
inline constexpr const char16_t* kUnpaired = u"Unpaired";
}  // namespace macro_text

// The page's controls (tab_mac.xml), its menus' items and its action rows' parts. The
// loop-mode options are named in MacroRecorder.h (kLoopOptionNames): the store takes them.
namespace macro_page {
inline constexpr const char16_t* kTabs = u"tab_macro";
inline constexpr const char16_t* kTree = u"tre_Macro_GroupDisplay";
inline constexpr const char16_t* kActionList = u"list_Macro_KeyDisplay";
inline constexpr const char16_t* kRepeatCountEdit = u"Edit_Macro_Time";
inline constexpr const char16_t* kRenameEdit = u"EditGrpNodeAll";
inline constexpr const char16_t* kFocusSink = u"btn_Macro_Temp";
inline constexpr const char16_t* kRecordButton = u"btn_Macro_Record";
inline constexpr const char16_t* kAddGroupButton = u"opt_Macro_AddMacGroup";
inline constexpr const char16_t* kAddMacroButton = u"opt_Macro_AddNewMac";
inline constexpr const char16_t* kInsertButton = u"btn_Macro_InsertKey";
inline constexpr const char16_t* kDeleteButton = u"btn_Macro_Delete";
inline constexpr const char16_t* kBindingPanel = u"VLayout_BindKeys";
inline constexpr const char16_t* kBindingInfo = u"VLayout_BindKeys_Info";
inline constexpr const char16_t* kBindingLabel = u"label_bindkeys";
inline constexpr const char16_t* kBindingCount = u"label_bindkeys_num";
// The insert menu (PopMacroInsert.xml).
inline constexpr const char16_t* kInsertBeforeItem = u"opt_InsertBefor";
inline constexpr const char16_t* kInsertAfterItem = u"opt_InsertAfter";
// The group menu (marco_group_menu.xml) and the macro menu (marco_menu.xml).
inline constexpr const char16_t* kGroupRenameItem = u"group_rename";
inline constexpr const char16_t* kGroupDeleteItem = u"GroupDelete";
inline constexpr const char16_t* kGroupImportItem = u"group_import";
inline constexpr const char16_t* kGroupExportItem = u"group_export";
inline constexpr const char16_t* kGroupResetItem = u"group_reset";
inline constexpr const char16_t* kMacroRenameItem = u"marco_rename";
inline constexpr const char16_t* kMacroDeleteItem = u"marco_delete";
// Parts of an action row (listitem.xml).
inline constexpr const char16_t* kRowType = u"type";
inline constexpr const char16_t* kRowOption = u"option";
inline constexpr const char16_t* kRowDelay = u"delay";
}  // namespace macro_page

// The loop-mode options as the page's controls, in kLoopOptionNames' order.
const std::array<CDuiString, 3>& LoopOptionControls();

// Shows the macro tab at its page for a new macro: where the header's animated macro button
// and the key panel's "create a macro" link lead.
inline void OpenMacroCreation(const std::function<CControlUI*(const char16_t*)>& find) {
  if (auto* tab = ControlCast<CTabLayoutUI>(find(macro_page::kTabs))) tab->SelectItem(1);
  if (auto* mac = ControlCast<COptionUI>(find(main_wnd::kMacroTab))) mac->Selected(true, true);
}

// Where an insertion goes relative to the selected row.
inline constexpr int kInsertBefore = 0;
inline constexpr int kInsertAfter = 1;
// The action-edit popup's mode for a change of the selected row.
inline constexpr int kActionEditMode = 0xFF;

// Tags of the tree's nodes and of the rows' "type" control.
inline constexpr int kGroupNodeTag = 1;
inline constexpr int kMacroNodeTag = 2;

// The pictures of an action row (relative to the skin folder): the kind by code, the state.
CDuiString ActionTypePicture(int code);
int ActionTypeTag(int code);
// Empty for a state that has no picture of its own.
CDuiString ActionStatePicture(int status);

// The repeat-count rule of "Edit_Macro_Time": the text the edit must show for `text`
// ("65535" above 65535, "1" for 0, the plain decimal form otherwise); the same text when it
// is fine as it is.
std::u16string RepeatCountText(const std::u16string& text, int limit = 65535, int zeroAs = 1);
// The leading decimal digits of a text as a number (0 when there are none), at most `cap`.
int LeadingNumber(std::u16string_view text, int cap = 1000000);

class MacroPage : public MainWindowPage {
 public:
  struct Links {
    CMacroStore* store = nullptr;
    // The main window's bound-macro-changed flag: set when a macro that is bound to keys
    // may have changed, so that the keyboard is written when the user leaves the editor.
    std::function<void()> markBoundMacroChanged;
    // The file dialogs of the group exchange files (an empty path: cancelled).
    std::function<std::filesystem::path()> chooseImportFile;
    std::function<std::filesystem::path(const std::u16string& groupName)> chooseExportFile;
    // The name a binding's configuration shows under (a keyboard slot: the profile it holds);
    // empty: the language's name of the configuration.
    std::function<std::string(const std::string& config)> configName;
  };

  explicit MacroPage(Links links);
  ~MacroPage() override;
  MacroPage(const MacroPage&) = delete;
  MacroPage& operator=(const MacroPage&) = delete;

  // The folder of the skin set ("<program>/res/SkinDark"): the position file is its
  // "MacroVesk/Macro.json". Set before InitMacroPage and after every skin change.
  void SetResourceFolder(std::filesystem::path folder) { resourceFolder_ = std::move(folder); }
  const std::filesystem::path& ResourceFolder() const { return resourceFolder_; }

  // Called by the main window once the page's controls are built: places them, fills the
  // tree from the macro file the store loaded (`loaded` says how that went, and a damaged or
  // unreadable file is reported here). Returns the names of the placed controls.
  std::vector<CDuiString> InitMacroPage(CPaintManagerUI& pm, CWindowWnd& owner, const MacroLoadResult& loaded);
  bool Initialised() const { return pm_ != nullptr; }
  // Places the controls from the position file (again after a skin change).
  void LoadMacroPageLayout();
  // The tree's nodes and the rows of the action and binding lists take the look of the row
  // templates of the skin set now in use; what they show stays.
  void TakeSkinLook();
  const std::vector<CDuiString>& LayoutControlNames() const { return layoutNames_; }
  // Takes the page's texts from the [Macro] table of the active language.
  void LoadMacroPageTexts();

  void FillMacroTree();
  // Empties the action list and the tree, fills the tree and selects the first group.
  void ReloadMacroTree();
  void RefreshActionList();
  // "Bound to keys" of the selected macro: where it is bound, each keyboard binding by the
  // name of the profile its slot holds.
  void ShowBindings();

  // ---- MainWindowPage
  void OnPageNotify(TNotifyUI& msg) override { OnMacroPageNotify(msg); }
  void TakeTexts(const LanguageTexts& texts) override;

  void OnMacroPageNotify(TNotifyUI& msg);
  void OnTreeItemSelect(const CDuiString& senderName);

  // ---- recording
  bool IsRecording() const { return recording_; }
  void CancelRecording();
  // byButton: the record button's own click stops it (the click toggles its check).
  void StopRecording(bool byButton);
  // A key event of the recorder hook (key_message::k... and the scan code).
  void OnRecordingKey(int message, int scan);

  // ---- what the main window and the tests read
  int SelectedGroup() const { return group_; }
  int SelectedMacro() const { return macro_; }
  int InsertChoice() const { return insertChoice_; }
  const std::vector<MacroActionRow>& Rows() const { return rows_; }
  // How often the action row template was read.
  int ActionRowTemplateReads() const { return actionRowTemplate_.Reads(); }
  const LanguageTexts& Texts() const { return texts_; }
  CMacroStore& Store() { return *links_.store; }
  // The page's menu while one is open (the tree's menus, the insert menu).
  CMenuWnd* Menu() const { return menu_ != nullptr && menu_->IsOpen() ? menu_.get() : nullptr; }

  // ---- commands (MacroPageCommands.cpp)
  void OnMacroPageClick(const CDuiString& senderName, CControlUI* sender);
  // What the page's menus (the tree's, the insert menu) answer: the item chosen.
  void OnMenuAnswer(const CDuiString& itemName);
  void OnMacroContextMenu(const CDuiString& itemName);
  void OnMacroMenuCommand(const CDuiString& name);
  void OnAddGroup();
  void OnAddMacro();
  // Ends an in-place rename ("EditGrpNodeAll") or stores the repeat count ("Edit_Macro_Time").
  void CommitNodeEdit(const CDuiString& senderName);
  void OnActionPopupClosed(int mode, const MacroActionRow& row);

 private:
  CControlUI* Find(const char16_t* name) const;
  CTreeViewUI* Tree() const;
  CListUI* ActionList() const;
  std::u16string PageText(const char16_t* key) const;
  // The page's message box (title "Tip"): one button, or OK and Cancel for a question; 1 confirmed.
  int ShowBox(const char16_t* textKey, BoxIcon icon = BoxIcon::Info);
  // The system message box of an edit the store refused; logs other failures.
  void ReportEdit(const MacroEditResult& result);
  // A macro file that could not be loaded whole: the file notice, once.
  void ReportLoad(const MacroLoadResult& loaded);
  bool CurrentMacroBound() const;
  void MarkBoundChanged();
  void ShowGroupSelectedState();
  void AppendActionRow(const MacroActionRow& row);
  // A new row control showing `row` at `index` of the action list; false when none could be made.
  bool AddActionRowAt(int index, const MacroActionRow& row);
  // The action list brought to the macro under edit after an edit of its actions: rows whose
  // action is unchanged keep their controls; the others are made anew, added or taken away.
  void ShowChangedRows();
  void ShowRow(CControlUI* rowControl, const MacroActionRow& row);
  void RebuildRowsFromCurrent();
  CTreeNodeUI* SelectedNode() const;
  // The node of group g (the tree's top nodes in order).
  CTreeNodeUI* GroupNodeAt(int g) const;
  CTreeNodeUI* FindGroupNode(const std::u16string& name) const;
  CTreeNodeUI* FindMacroNode(CTreeNodeUI* groupNode, const std::u16string& name) const;
  void SelectNode(CTreeNodeUI* node);
  CTreeNodeUI* CreateMacroTreeNode(int kind, const std::u16string& text);
  void InsertGroupNode(int index, const std::u16string& name);
  void InsertMacroNode(int index, const std::u16string& name);
  void OpenRenameEdit(CTreeNodeUI* node);
  void CloseRenameEdit();
  void OpenActionPopup(int mode, const MacroActionRow& row);
  void ToggleRecording(CControlUI* recordButton);
  void DeleteSelectedRow();
  void DeleteGroupCommand();
  void DeleteMacroCommand();
  void ImportGroupCommand();
  void ResetGroupsCommand();
  void ApplyRepeatCountRule(CControlUI* edit);
  // Shows the macro page in the main window's page area, or the device page again.
  void ShowPageArea(bool macroTab);
  // The page's menus: one open at a time, kept until the next one opens.
  CMenuWnd* OpenMenu(const char16_t* file, POINT at, UINT align = eMenuAlignment_Left | eMenuAlignment_Top);

  Links links_;
  std::filesystem::path resourceFolder_ = "./res_black";
  CPaintManagerUI* pm_ = nullptr;
  CWindowWnd* owner_ = nullptr;
  std::vector<CDuiString> layoutNames_;
  LanguageTexts texts_;
  FileNoticeBoard fileNotices_;
  bool recording_ = false;
  int group_ = 0;
  int macro_ = -1;
  std::vector<MacroActionRow> rows_;
  // The row templates of the tree, the action list and the bindings panel, read once per skin set.
  CSkinTemplate groupNodeTemplate_{u"node.xml"};
  CSkinTemplate macroNodeTemplate_{u"node2.xml"};
  CSkinTemplate actionRowTemplate_{u"listitem.xml"};
  CSkinTemplate bindingRowTemplate_{u"listBindkeys.xml"};
  CTreeNodeUI* renameNode_ = nullptr;
  CTreeNodeUI* rightClickedNode_ = nullptr;
  int insertChoice_ = 255;
  std::unique_ptr<CMenuWnd> menu_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zorv
