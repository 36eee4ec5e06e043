/*
 * Drives the panel that binds one mouse key of the current profile to a function or a macro. Open
 * copies the key's entry and selects the matching tab and item; after that OnNotify turns clicks
 * into ApplySelection, which reads the choice back from the controls and hands it to Store. Store
 * changes the entry and the macros' bound-key counts together, and Cancel goes through it as well,
 * so the counts follow in both directions. Answer then tells the page. The flags ready_ and
 * undoing_ keep selections made by the panel itself from being handled as the user's.
 */
#include "mouse/MouseKeyPopup.h"

#include <algorithm>
#include <array>

#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "mouse/MouseConfigModel.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

constexpr int kMacroTab = 2;
// The position in this array is the tab number that TabOfCode returns and SelectTab takes. kLists
// runs parallel to it, with a null at kMacroTab, so a tab added or moved here has to change in
// kLists, kMacroTab and TabOfCode too.
constexpr std::array<const char16_t*, 7> kTabs = {
    u"opt_MouseKey_Mouse", u"opt_MouseKey_ShortCut", u"opt_KBSet_Macro", u"opt_MouseKey_Media",
    u"opt_MouseKey_DPI",   u"opt_MouseKey_Mode",     u"opt_MouseKey_Led"};
constexpr std::array<const char16_t*, 7> kLists = {
    u"list_MouseKey_Mouse", u"list_MouseKey_ShortCut", nullptr, u"list_MouseKey_Media", u"list_MouseKey_DPI",
    u"list_MouseKey_Mode",  u"list_MouseKey_Led"};
constexpr const char16_t* kTabGroup = u"PopMouseKey";
constexpr const char16_t* kSwitch = u"MouseKey_switch";
constexpr const char16_t* kGroupCombo = u"btn_MouseKey_MacroGroupVal";
constexpr const char16_t* kMacroCombo = u"btn_MouseKey_MacroVal";
constexpr const char16_t* kGroupList = u"macrogrp_list_layout";
constexpr const char16_t* kMacroList = u"macro_list_layout";
constexpr const char16_t* kGroupItem = u"mac_grp_list_items";
constexpr const char16_t* kMacroItem = u"mac_list_items";

// "btn_MouseKey_Mark<n>" is read as its key "btn_MouseKey_Click<n>".
std::string KeyNameOf(const std::string& control) {
  const int n = MouseKeyNumber(control);
  return n >= 0 ? MouseKeyName(n) : control;
}

}  // namespace

// The model and the paint manager are held by reference and must outlive the panel. A null
// macroStore is accepted: the macro lists then stay unfilled and the macro tab applies nothing.
MouseKeyPopup::MouseKeyPopup(MouseConfigModel& model, CMacroStore* macroStore, CPaintManagerUI& pm,
                             std::function<HWND()> window, std::function<void(PopSetResult)> popSetValue)
    : model_(model),
      macroStore_(macroStore),
      pm_(pm),
      window_(std::move(window)),
      popSetValue_(std::move(popSetValue)) {}

// The user macro test comes first and takes every code from kUserMacro upwards. Codes 101 and 102
// are left out of the shortcut range on purpose of the test below, and a code that matches no
// range lands on tab 0.
int MouseKeyPopup::TabOfCode(int code) {
  if (code >= mouse_fn::kUserMacro) return kMacroTab;
  if (code == 100 || (code >= 103 && code <= mouse_fn::kLastPreset)) return 1;
  if (code >= mouse_fn::kFirstMedia && code <= mouse_fn::kLastMedia) return 3;
  if (code == mouse_fn::kDpiCycle || code == mouse_fn::kDpiUp || code == mouse_fn::kDpiDown) return 4;
  if ((code >= mouse_fn::kProfileCycle && code <= mouse_fn::kProfile4) || code == mouse_fn::kNextProfile ||
      code == mouse_fn::kPreviousProfile) {
    return 5;
  }
  if (code == mouse_fn::kLighting4 || code == mouse_fn::kLighting1Key) return 6;
  return 0;
}

// Reads the digits between the prefix and the first underscore, so "ItemValue10_ReportRate" gives
// 10. "ItemValue_x" has no digits and gives -1, as does any other character among them. A seventh
// digit is refused too, which keeps the result at 999999 or less and the multiplication within
// int.
int MouseKeyPopup::CodeOfItemName(std::u16string_view name) {
  constexpr std::u16string_view kPrefix = u"ItemValue";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return -1;
  int code = 0;
  size_t digits = 0;
  for (size_t i = kPrefix.size(); i < name.size() && name[i] != u'_'; ++i, ++digits) {
    if (name[i] < u'0' || name[i] > u'9' || digits >= 6) return -1;
    code = code * 10 + (name[i] - u'0');
  }
  return digits == 0 ? -1 : code;
}

// Passing the null name of the macro tab's kLists entry is allowed and gives null, so callers need
// one check for both a tab without a list and a list missing from the skin.
CListUI* MouseKeyPopup::List(const char16_t* name) const {
  return name == nullptr ? nullptr : ControlCast<CListUI>(pm_.FindControl(name));
}

// The entry is looked up anew on each call, in the profile that is current at that moment. The
// result is null when that profile has no entry for the key, and callers have to check for it.
MouseKeyEntry* MouseKeyPopup::KeyEntry() {
  const int p = std::clamp(model_.currentProfile, 0, kMouseProfiles - 1);
  MouseKeyMap& keys = model_.keyMaps[static_cast<size_t>(p)];
  const auto it = keys.find(KeyNameOf(keyControl_));
  return it == keys.end() ? nullptr : &it->second;
}

// ---- opening

void MouseKeyPopup::Open(const std::string& keyControl) {
  keyControl_ = keyControl;
  if (CControlUI* rate = pm_.FindControl(u"ItemValue10_ReportRate")) rate->SetVisible(true);
  for (const char16_t* combo : {kGroupCombo, kMacroCombo}) {
    if (CControlUI* c = pm_.FindControl(combo)) c->SetEnabled(true);
  }
  // While this is false, OnNotify ignores item selections, so the ones made below to show the
  // key's function do not set off the left button rule.
  ready_ = false;
  const MouseKeyEntry* entry = KeyEntry();
  code_ = entry != nullptr ? entry->code : 0;
  grpGuid_ = entry != nullptr ? entry->grpGuid : std::string();
  macGuid_ = entry != nullptr ? entry->macGuid : std::string();
  // Stays false unless SelectCurrentFunction finds the key's macro in the store. Store lowers a
  // bound-key count only when it is true, so a key whose macro no longer exists takes nothing from
  // the counts.
  hadMacro_ = false;
  macroGroup_ = macroIndex_ = -1;
  // Taken before any control is touched, so that Cancel has the entry as it was at opening. The
  // steps after it depend on code_, which is already set: OfferWorkingFunctions keeps the item of
  // that code visible, and the tab and item are chosen by it.
  Commit();
  ClearMacroChoice();
  OfferWorkingFunctions();
  SelectTab(TabOfCode(code_));
  SelectCurrentFunction();
  ready_ = true;
  // The first attempt to take the last left button away already shows the warning.
  warning_ = true;
}

// A tab is shown when at least one item of its list is visible. The macro tab, and a tab whose
// list is not found, have no items to judge by and are shown in any case.
void MouseKeyPopup::OfferWorkingFunctions() {
  std::array<bool, kTabs.size()> tabShown{};
  for (size_t t = 0; t < kTabs.size(); ++t) {
    CListUI* list = kLists[t] != nullptr ? List(kLists[t]) : nullptr;
    if (list == nullptr) {
      tabShown[t] = true;
      continue;
    }
    for (int i = 0; i < list->GetCount(); ++i) {
      CControlUI* item = list->GetItemAt(i);
      const int code = CodeOfItemName(item->GetName().str());
      if (code >= mouse_fn::kFirstPreset && code <= mouse_fn::kLastPreset)
        item->SetVisible(code == code_ || (presetHeld_ && presetHeld_(code)));
      // A profile the mouse does not have is offered to no key (a key a file gave it keeps it).
      if (code >= mouse_fn::kProfile1 + kMouseProfiles && code <= mouse_fn::kProfile4) item->SetVisible(code == code_);
      // Counted after the visibility changes above, so an item hidden a moment ago no longer keeps
      // its tab.
      tabShown[t] = tabShown[t] || item->IsOwnVisible();
    }
  }
  for (size_t t = 0; t < kTabs.size(); ++t) {
    if (CControlUI* tab = pm_.FindControl(kTabs[t])) tab->SetVisible(tabShown[t]);
  }
}

bool MouseKeyPopup::SelectTab(int tab) {
  auto* option = ControlCast<COptionUI>(pm_.FindControl(kTabs[static_cast<size_t>(tab)]));
  if (option != nullptr) option->Selected(true, false);
  if (auto* pages = ControlCast<CTabLayoutUI>(pm_.FindControl(kSwitch))) pages->SelectItem(tab, false);
  return option != nullptr;
}

// When no item bears the name, the index stays -1 and is passed on, so no earlier row stays
// selected. If several items share the name, the last one is taken. A macro code has no list here
// and returns early.
void MouseKeyPopup::SelectFunctionItem(int code) {
  CListUI* list = List(kLists[static_cast<size_t>(TabOfCode(code))]);
  if (list == nullptr) return;
  const CDuiString item = CDuiString::FromUtf8(model_.MouseKeyItemName(code));
  int index = -1;
  for (int i = 0; i < list->GetCount(); ++i) {
    if (list->GetItemAt(i)->GetName() == item) index = i;
  }
  list->SelectItem(index, false, false);
  if (index >= 0) list->EnsureVisible(index);
}

// A plain function is selected in its tab's list; a macro is searched by group GUID and then by
// macro GUID. If it is not found, the lists and combos stay as the caller left them, which is why
// both callers run ClearMacroChoice first.
void MouseKeyPopup::SelectCurrentFunction() {
  if (code_ < mouse_fn::kUserMacro) {
    SelectFunctionItem(code_);
    return;
  }
  if (macroStore_ == nullptr) return;
  const std::vector<MacroGroup>& groups = macroStore_->Groups();
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].GrpGuid != grpGuid_) continue;
    const auto& macros = groups[g].MacroInfo;
    for (size_t h = 0; h < macros.size(); ++h) {
      if (macros[h].MacroGuid != macGuid_) continue;
      // Each list is rebuilt before its row is selected, because FillList drops the selection and
      // removes the rows.
      RebuildGroupList();
      if (CListUI* list = List(kGroupList)) list->SelectItem(static_cast<int>(g), false, false);
      RebuildMacroList(static_cast<int>(g));
      if (CListUI* list = List(kMacroList)) list->SelectItem(static_cast<int>(h), false, false);
      if (CControlUI* c = pm_.FindControl(kGroupCombo)) c->SetText(CDuiString(groups[g].GrpName));
      if (CControlUI* c = pm_.FindControl(kMacroCombo)) c->SetText(CDuiString(macros[h].MacroName));
      hadMacro_ = true;
      macroGroup_ = chosenGroup_ = static_cast<int>(g);
      macroIndex_ = chosenMacro_ = static_cast<int>(h);
      return;
    }
    break;  // the first group with the GUID decides
  }
}

void MouseKeyPopup::ShowMacroChoiceOf(const MouseKeyEntry& entry) {
  ClearMacroChoice();
  if (entry.code < mouse_fn::kUserMacro) return;
  code_ = entry.code;
  grpGuid_ = entry.grpGuid;
  macGuid_ = entry.macGuid;
  SelectCurrentFunction();
}

// The list selections and the chosen indexes are cleared together. ApplySelection falls back on
// chosenGroup_ and chosenMacro_ when a list has no selection, so clearing only one of them would
// leave the old macro to be applied.
void MouseKeyPopup::ClearMacroChoice() {
  for (const char16_t* combo : {kGroupCombo, kMacroCombo}) {
    if (CControlUI* c = pm_.FindControl(combo)) c->SetText(u"");
  }
  for (const char16_t* name : {kGroupList, kMacroList}) {
    if (CListUI* list = List(name)) {
      list->SelectItem(-1, false, false);
      list->SetVisible(false);
    }
  }
  chosenGroup_ = chosenMacro_ = -1;
}

// ---- the group and macro lists

void MouseKeyPopup::FillList(const char16_t* listName, const char16_t* comboName, const char16_t* itemName,
                             const std::vector<std::u16string>& texts) {
  CListUI* list = List(listName);
  CControlUI* combo = pm_.FindControl(comboName);
  if (list == nullptr || combo == nullptr) return;
  // Filling loses the selection, so a caller that wants to keep it saves the index first and
  // selects it again, as the two combo clicks in OnNotify do.
  list->SelectItem(-1, false, false);
  list->RemoveAll();
  // Rows of the combo's size.
  const RECT rc = combo->GetPos();
  for (const std::u16string& text : texts) {
    auto* item = new CListLabelElementUI();
    item->SetName(itemName);
    item->SetText(CDuiString(text));
    item->SetFixedWidth(rc.Width());
    item->SetFixedHeight(rc.Height());
    list->Add(item);
  }
}

void MouseKeyPopup::RebuildGroupList() {
  if (macroStore_ == nullptr) return;
  std::vector<std::u16string> names;
  for (const MacroGroup& group : macroStore_->Groups()) names.push_back(group.GrpName);
  FillList(kGroupList, kGroupCombo, kGroupItem, names);
}

// A group index outside the store's groups, such as -1, empties the list instead of keeping the
// rows of another group.
void MouseKeyPopup::RebuildMacroList(int group) {
  if (macroStore_ == nullptr) return;
  const std::vector<MacroGroup>& groups = macroStore_->Groups();
  std::vector<std::u16string> names;
  if (group >= 0 && group < static_cast<int>(groups.size())) {
    for (const MacroEntry& macro : groups[static_cast<size_t>(group)].MacroInfo)
      names.push_back(macro.MacroName);
  }
  FillList(kMacroList, kMacroCombo, kMacroItem, names);
}

void MouseKeyPopup::ShowList(const char16_t* listName, const char16_t* comboName) {
  CListUI* list = List(listName);
  CControlUI* combo = pm_.FindControl(comboName);
  if (list == nullptr || combo == nullptr) return;
  list->SetVisible(true);
  list->SetFocus();
}

// ---- notifications

void MouseKeyPopup::OnNotify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  const CDuiString name = msg.sSenderName;
  if (type == DUI_MSGTYPE_CLICK) {
    if (name == u"btn_MouseKey_Apply") {
      warning_ = true;
      const Choice choice = ApplySelection();
      // An unchanged choice is committed too: a list click may have stored it already, and Apply
      // makes it the state Cancel returns to. A refused macro leaves the committed state alone.
      if (choice != Choice::Refused) Commit();
      if (choice == Choice::Changed) Answer(PopSetResult::Applied, false);
    } else if (name == u"btn_MouseKey_Cancel") {
      warning_ = true;
      // A list click applied at once: the key gets back what it did before, on the mouse too.
      if (RestoreCommitted() == Choice::Changed) Answer(PopSetResult::Applied, false);
      Answer(PopSetResult::Cancelled, false);
    } else if (name == kGroupCombo) {
      warning_ = true;
      if (CListUI* list = List(kMacroList)) list->SetVisible(false);
      const int previous = chosenGroup_;
      RebuildGroupList();
      if (CListUI* list = List(kGroupList)) list->SelectItem(previous, false, false);
      ShowList(kGroupList, kGroupCombo);
    } else if (name == kMacroCombo) {
      warning_ = true;
      // Without a chosen group there are no macros to offer, so the list stays closed.
      if (chosenGroup_ < 0) return;
      if (CListUI* list = List(kGroupList)) list->SetVisible(false);
      const int previous = chosenMacro_;
      RebuildMacroList(chosenGroup_);
      if (CListUI* list = List(kMacroList)) list->SelectItem(previous, false, false);
      ShowList(kMacroList, kMacroCombo);
    }
  } else if (type == DUI_MSGTYPE_ITEMCLICK) {
    if (name == kGroupItem) {
      CListUI* list = List(kGroupList);
      auto* item = dynamic_cast<IListItemUI*>(msg.pSender);
      // The row comes from the clicked item itself; the list's own selection is used only when the
      // sender is not a list item.
      const int g = item != nullptr ? item->GetIndex() : (list != nullptr ? list->GetCurSel() : -1);
      if (list != nullptr) list->SelectItem(g, false, false);
      chosenGroup_ = g;
      if (msg.pSender != nullptr) {
        if (CControlUI* combo = pm_.FindControl(kGroupCombo)) combo->SetText(msg.pSender->GetText());
      }
      if (list != nullptr) list->SetVisible(false);
      // A macro index has meaning only within its group, so a new group drops the chosen macro.
      // Nothing is applied here: the key keeps its function until a macro of the new group is
      // picked.
      chosenMacro_ = -1;
      if (CListUI* macros = List(kMacroList)) macros->SelectItem(-1, false, false);
      if (CControlUI* combo = pm_.FindControl(kMacroCombo)) combo->SetText(u"");
    } else if (name != kGroupCombo) {
      if (name == kMacroItem) {
        auto* item = dynamic_cast<IListItemUI*>(msg.pSender);
        if (item != nullptr) chosenMacro_ = item->GetIndex();
        if (CListUI* list = List(kMacroList)) list->SetVisible(false);
      }
      // Reached by function items and macro items alike. A click on the item the key already holds
      // gives Unchanged, and the page is not told.
      if (ApplySelection() == Choice::Changed) Answer(PopSetResult::Applied, true);
    }
  } else if (type == DUI_MSGTYPE_DROPDOWN) {
    LogInfo("dropdown");
  } else if (type == DUI_MSGTYPE_ITEMSELECT) {
    if (!ready_) return;
    LeftButtonRule();
    warning_ = true;
  } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
    // The tab change is undone only while warning_ is set. When the flag is off, the change goes
    // through to the page switch, and the flag is set again for the next attempt.
    if (warning_ && LeftButtonRule()) {
      warning_ = true;
      return;
    }
    warning_ = true;
    // A tab chosen by the user shows its page.
    for (size_t i = 0; i < kTabs.size(); ++i) {
      if (name == kTabs[i]) {
        if (auto* pages = ControlCast<CTabLayoutUI>(pm_.FindControl(kSwitch)))
          pages->SelectItem(static_cast<int>(i), false);
      }
    }
  }
}

// Applies when the key is stored as the left button and is the only one in its profile; with two
// such keys the count is 2 and either may change. It acts on the controls, not on the entry: it
// selects the left button's tab and item again, so an ApplySelection that follows reads the left
// button and finds nothing to change. It returns true when it has put the selection back.
bool MouseKeyPopup::LeftButtonRule() {
  if (undoing_) return false;
  const MouseKeyEntry* entry = KeyEntry();
  if (entry == nullptr || entry->code != mouse_fn::kLeftButton) return false;
  const MouseKeyMap& keys = model_.keyMaps[static_cast<size_t>(std::clamp(model_.currentProfile, 0, 2))];
  const auto lefts = std::count_if(keys.begin(), keys.end(),
                                   [](const auto& k) { return k.second.code == mouse_fn::kLeftButton; });
  if (lefts != 1) return false;
  // Selecting the tab and the item below can raise notifications that lead back here; the flag
  // makes such a nested call return at once.
  undoing_ = true;
  ClearMacroChoice();
  SelectTab(TabOfCode(mouse_fn::kLeftButton));
  SelectFunctionItem(mouse_fn::kLeftButton);
  undoing_ = false;
  if (warning_) {
    // Cleared before the box opens, so that a call arriving while it is on screen does not open a
    // second one.
    warning_ = false;
    ShowMessageBox(window_ ? window_() : nullptr, texts_.title, texts_.text, 0, texts_.confirm, {},
                   BoxIcon::Warning);
  }
  return true;
}

// ---- applying

MouseKeyPopup::Choice MouseKeyPopup::ApplySelection() {
  MouseKeyEntry* entry = KeyEntry();
  if (entry == nullptr) return Choice::Unchanged;
  // The selected tab decides which list is read; a selection left in another tab's list has no
  // effect.
  const int tab = GetOptionGroupSelIndex(pm_, kTabGroup);
  if (tab < 0 || tab >= static_cast<int>(kTabs.size())) return Choice::Unchanged;
  int code = 0;
  std::string text;
  std::string grp;
  std::string mac;
  if (tab != kMacroTab) {
    CListUI* list = List(kLists[static_cast<size_t>(tab)]);
    const int sel = list != nullptr ? list->GetCurSel() : -1;
    if (sel < 0) return Choice::Unchanged;
    code = CodeOfItemName(list->GetItemAt(sel)->GetName().str());
    if (code < 0) return Choice::Unchanged;
    text = model_.MouseKeyDisplayName(code);
    ClearMacroChoice();
  } else {
    CListUI* groupList = List(kGroupList);
    CListUI* macroList = List(kMacroList);
    // The list's selection comes first and the remembered index is the fallback. Either can be
    // older than the store's content, so both indexes are checked against the current groups and
    // macros before use.
    const int g = groupList != nullptr && groupList->GetCurSel() >= 0 ? groupList->GetCurSel() : chosenGroup_;
    const int h = macroList != nullptr && macroList->GetCurSel() >= 0 ? macroList->GetCurSel() : chosenMacro_;
    if (g < 0 || h < 0 || macroStore_ == nullptr) return Choice::Unchanged;
    const std::vector<MacroGroup>& groups = macroStore_->Groups();
    if (g >= static_cast<int>(groups.size())) return Choice::Unchanged;
    const MacroGroup& group = groups[static_cast<size_t>(g)];
    if (h >= static_cast<int>(group.MacroInfo.size())) return Choice::Unchanged;
    const MacroEntry& macro = group.MacroInfo[static_cast<size_t>(h)];
    // Checked before anything is stored or shown, so a refusal leaves the entry and the bound-key
    // counts as they were.
    if (MacroExceedsDevice(macro.macData)) {
      // Refused: the key keeps its function, and the lists show the macro it has, if any.
      ShowMacroChoiceOf(*entry);
      ShowMacroExceedsBox(window_ ? window_() : nullptr, macroTexts_);
      return Choice::Refused;
    }
    if (CControlUI* c = pm_.FindControl(kMacroCombo)) c->SetText(CDuiString(macro.MacroName));
    code = mouse_fn::kUserMacro;
    text = "M:" + Utf16ToUtf8(macro.MacroName);
    // The name and GUIDs are copied out of the store's group, since Store goes on to edit those
    // groups while it still compares with these values.
    grp = group.GrpGuid;
    mac = macro.MacroGuid;
  }
  return Store(code, std::move(text), std::move(grp), std::move(mac));
}

// Keeps copies of the values, not a pointer, because Store overwrites the entry in place. A key
// without an entry clears the state, and Cancel then has nothing to restore.
void MouseKeyPopup::Commit() {
  const MouseKeyEntry* entry = KeyEntry();
  if (entry == nullptr) {
    committed_.reset();
    return;
  }
  committed_ = Committed{entry->code, entry->text, entry->grpGuid, entry->macGuid};
}

MouseKeyPopup::Choice MouseKeyPopup::RestoreCommitted() {
  if (!committed_) return Choice::Unchanged;
  const Committed c = *committed_;
  return Store(c.code, c.text, c.grp, c.mac);
}

// The display text is not part of the comparison below: a macro that was only renamed keeps its
// GUIDs, so choosing it again is Unchanged and the entry keeps its old text.
MouseKeyPopup::Choice MouseKeyPopup::Store(int code, std::string text, std::string grp, std::string mac) {
  MouseKeyEntry* entry = KeyEntry();
  if (entry == nullptr) return Choice::Unchanged;
  // The key holds this already (the list's click applied it, or it had it when the panel
  // opened): nothing to store or send again.
  if (entry->code == code && entry->grpGuid == grp && entry->macGuid == mac) return Choice::Unchanged;
  // The bound-key counts follow the binding: the old macro loses this key, a new one gains it.
  const bool newMacro = code >= mouse_fn::kUserMacro;
  const bool sameMacro = newMacro && hadMacro_ && grp == grpGuid_ && mac == macGuid_;
  if (macroStore_ != nullptr && !sameMacro && (hadMacro_ || newMacro)) {
    // One pass handles both sides. Moving a key from a macro with 3 bound keys to one with 0
    // leaves them at 2 and 1; going from a macro to a plain function only lowers the first. The
    // count never drops below 0.
    macroStore_->EditGroups([&](std::vector<MacroGroup>& groups) {
      for (MacroGroup& group : groups) {
        for (MacroEntry& macro : group.MacroInfo) {
          if (hadMacro_ && group.GrpGuid == grpGuid_ && macro.MacroGuid == macGuid_)
            macro.BindKeys = std::max(0, macro.BindKeys - 1);
          if (newMacro && group.GrpGuid == grp && macro.MacroGuid == mac) ++macro.BindKeys;
        }
      }
    });
  }
  // The binding remembered for the next application is the one just made, so that applying
  // twice without opening again does not count a binding twice.
  hadMacro_ = newMacro;
  // These follow the edit above, which still needs the old GUIDs to find the macro that loses the
  // key. They also precede the moves below, after which grp and mac no longer hold their values.
  grpGuid_ = grp;
  macGuid_ = mac;
  entry->code = code;
  entry->text = std::move(text);
  entry->grpGuid = std::move(grp);
  entry->macGuid = std::move(mac);
  return Choice::Changed;
}

void MouseKeyPopup::Answer(PopSetResult result, bool deferred) {
  if (!popSetValue_) return;
  if (!deferred) {
    popSetValue_(result);
    return;
  }
  // The result is captured by value because this call has returned by the time the posted function
  // runs.
  poster_.Post([this, result] { popSetValue_(result); });
}

}  // namespace zorv
