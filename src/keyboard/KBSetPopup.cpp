/*
 * Runs the panel in which the user gives one key of the current slot a function: a value button, a
 * macro or, for a slot button, a profile. OpenKeySettingPanel settles which key is meant, looks it
 * up and shows its present function; OnKBSetNotify then routes the clicks and selections. A
 * clicked value or a selected macro goes straight into the model's key map through
 * ApplyKeySetting, which tells the opener. The slot's macro memory, with a use count per entry,
 * limits which macros can be bound. Control names carry the key codes, so SetValueButtons has to
 * run before a function can be shown on its button.
 */
#include "keyboard/KBSetPopup.h"

#include <algorithm>

#include "keyboard/KeyboardPage.h"
#include "keys/KeyNames.h"
#include "macro/MacroPage.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"

namespace zorv {

namespace {

// Shown until TakeTexts brings the language's wording, and also when the language has no
// NoKeyFunction text.
constexpr std::u16string_view kNotFoundFallback = u"Sorry, no function was found for this key.";

struct ArrowName {
  std::u16string_view word;
  std::u16string_view arrow;
};
// Name tails that ValueButtonText swaps for a symbol. The match is exact, so "up" in lower case
// stays a word.
constexpr ArrowName kArrows[] = {
    {u"Up", u"\u2191"}, {u"Down", u"\u2193"}, {u"Left", u"\u2190"}, {u"Right", u"\u2192"}};

}  // namespace

// Reads the key code out of a control name: the hex digits between the prefix, wherever it stands,
// and the next underscore or the end. "1A_Up" behind the prefix gives 1 * 16 + 10 = 26. A missing
// prefix, no digits or a character that is not hex gives nullopt, which the callers take as "not a
// value button".
std::optional<int> ValueButtonCode(std::u16string_view name) {
  const size_t at = name.find(kb_set::kValuePrefix);
  if (at == std::u16string_view::npos) return std::nullopt;
  std::u16string_view hex = name.substr(at + std::u16string_view(kb_set::kValuePrefix).size());
  hex = hex.substr(0, hex.find(u'_'));
  // Six digits reach at most 0xFFFFFF = 16777215, so the sum below cannot overflow an int.
  if (hex.empty() || hex.size() > 6) return std::nullopt;
  int code = 0;
  for (const char16_t c : hex) {
    int digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else {
      return std::nullopt;
    }
    code = code * 16 + digit;
  }
  return code;
}

// Takes what follows the first underscore of the whole name, further underscores included; a name
// without one gives an empty text. A tail "Left" becomes the left arrow, and since no arrow equals
// a word, the loop never replaces a tail twice.
std::string ValueButtonText(std::u16string_view name) {
  const size_t underscore = name.find(u'_');
  std::u16string_view tail =
      underscore == std::u16string_view::npos ? std::u16string_view() : name.substr(underscore + 1);
  for (const ArrowName& a : kArrows) {
    if (tail == a.word) tail = a.arrow;
  }
  return Utf16ToUtf8(tail);
}

KBSetPopup::KBSetPopup(CPaintManagerUI& pm, KeyboardController& controller, CMacroStore& macros,
                       KeySettingAnswers& opener)
    : pm_(pm), controller_(controller), macros_(macros), opener_(opener), notFoundText_(kNotFoundFallback) {}

// Rebuilds the lookup from code to button name. When two names carry the same code, emplace keeps
// the first, and that button stands for the code when a key's function is shown.
void KBSetPopup::SetValueButtons(const std::vector<CDuiString>& names) {
  valueButtons_.clear();
  for (const CDuiString& name : names) {
    if (const std::optional<int> code = ValueButtonCode(name.str())) valueButtons_.emplace(*code, name);
  }
  ShowValueButtonTexts();
}

// The button texts depend on keyNames_, so they are redone once it is set. SetValueButtons redoes
// them as well, so the two calls may come in either order.
void KBSetPopup::TakeTexts(const LanguageTexts& texts) {
  notFoundText_ = texts.keyboardPopUI.Text(u"NoKeyFunction", kNotFoundFallback);
  keyNames_ = texts.keyNames;
  macroTexts_ = texts.macro;
  ShowValueButtonTexts();
}

void KBSetPopup::ShowValueButtonTexts() {
  const KeyNameMap& names = controller_.KeyNames();
  for (const auto& [code, button] : valueButtons_) {
    const auto name = names.find(code);
    CControlUI* c = Find(button);
    // A button whose code has no key name keeps the text and tool tip it has.
    if (name == names.end() || c == nullptr) continue;
    const CDuiString text = CDuiString::FromUtf8(ShownKeyName(keyNames_, name->second.displayName));
    if (c->GetText() != text) c->SetText(text);
    c->SetToolTip(text);
  }
}

// ---- the model ------------------------------------------------------------------------------

bool KBSetPopup::FnLayer() const { return controller_.Model().fnLayer == 1; }
int KBSetPopup::Slot() const { return controller_.Model().currentSlot; }

// Null when the slot number lies outside the maps, as it does while slotMaps is still empty. The
// pointer leads into the model's vector: loading a configuration replaces the maps, so fetch it
// again instead of keeping it.
KeyMap* CurrentSlotMap(KeyboardConfigModel& model) {
  const int s = model.currentSlot;
  return s >= 0 && s < static_cast<int>(model.slotMaps.size()) ? &model.slotMaps[static_cast<size_t>(s)]
                                                               : nullptr;
}

KeyMap* CurrentDefaultMap(KeyboardConfigModel& model) {
  const int s = model.currentSlot;
  return s >= 0 && s < static_cast<int>(model.defaultMaps.size()) ? &model.defaultMaps[static_cast<size_t>(s)]
                                                                  : nullptr;
}

KeyMap* KBSetPopup::SlotMap() { return CurrentSlotMap(controller_.Model()); }
KeyMap* KBSetPopup::DefaultMap() { return CurrentDefaultMap(controller_.Model()); }

// Finds keyName_ in the current slot and notes the layer's macro binding and factory code for the
// later steps. On failure it shows the message itself and leaves the noted values of the previous
// key, so a caller must stop on false.
bool KBSetPopup::LookUpKey() {
  KeyMap* map = SlotMap();
  const auto it = map != nullptr ? map->find(keyName_) : KeyMap::iterator();
  if (map == nullptr || it == map->end()) {
    HWND owner = FindWindow(u"", u"PopSetWnd");
    SystemMessageBox(owner != nullptr ? owner : pm_.GetPaintWindow(), CDuiString(notFoundText_), u"");
    return false;
  }
  const KeyLayer layer = it->second.Layer(FnLayer());
  boundGroup_ = layer.grpGuid;
  boundMacro_ = layer.macGuid;
  // Stays 0 when the factory maps are not loaded or lack this key.
  defaultCode_ = 0;
  if (KeyMap* defaults = DefaultMap()) {
    if (const auto d = defaults->find(keyName_); d != defaults->end()) {
      defaultCode_ = FnLayer() ? d->second.fnCode : d->second.keyCode;
    }
  }
  return true;
}

// Tells whether the current slot's macro memory already holds this macro. Both GUIDs must match; a
// slot without a memory list counts as holding none.
bool KBSetPopup::MacroInSlot(const std::string& grpGuid, const std::string& macGuid) const {
  const auto& memory = controller_.Model().macroMemory;
  const int s = Slot();
  if (s < 0 || s >= static_cast<int>(memory.size())) return false;
  return std::ranges::any_of(memory[static_cast<size_t>(s)], [&](const MacroMemorySlot& m) {
    return m.grpGuid == grpGuid && m.macGuid == macGuid;
  });
}

// ---- controls ---------------------------------------------------------------------------------

CControlUI* FindPageControl(CPaintManagerUI& pm, const char16_t* pageRoot, const CDuiString& name) {
  // The page's own control first: other pages may use the same names.
  if (CControlUI* page = pm.FindControl(pageRoot)) {
    if (CControlUI* own = pm.FindSubControlByName(page, name)) return own;
  }
  return pm.FindControl(name);
}

CControlUI* FindKeyboardControl(CPaintManagerUI& pm, const CDuiString& name) {
  return FindPageControl(pm, kb_set::kRootControl, name);
}

CControlUI* KBSetPopup::Find(const CDuiString& name) const { return FindKeyboardControl(pm_, name); }

void KBSetPopup::SetVisible(const char16_t* name, bool visible) {
  if (CControlUI* c = Find(name)) c->SetVisible(visible);
}

CListUI* KBSetPopup::List(const char16_t* name) const { return ControlCast<CListUI>(Find(name)); }

int KBSetPopup::SelectedKBSetOption() const { return GetOptionGroupSelIndex(pm_, kb_set::kGroup); }

// Rows outside the list are ignored, so a macroIndex_ of -1 can be passed without a check.
void KBSetPopup::SetMacroUsedMark(int row, bool shown) {
  CListUI* list = List(kb_set::kMacroList);
  if (list == nullptr || row < 0 || row >= list->GetCount()) return;
  if (CControlUI* mark = pm_.FindSubControlByName(list->GetItemAt(row), kb_set::kMacroRowUsed))
    mark->SetVisible(shown);
}

// ---- opening ------------------------------------------------------------------------------------

void KBSetPopup::OpenKeySettingPanel(const std::string& controlName, const std::string& defaultText) {
  // The control name serves as the key name unless it is a layer button, which stands for
  // layerToggleKey_, or a slot button, which stands for the profile mode key. Either substitute
  // must be in the slot's key map too, or LookUpKey below ends the opening.
  keyName_ = controlName;
  if (const std::u16string name = Utf8ToUtf16(controlName);
      name == kb_page::kBaseLayerButton || name == kb_page::kFnLayerButton) {
    keyName_ = layerToggleKey_;
    profileMode_ = false;
  } else if (controlName.find(kSlotOptionPrefix) != std::string::npos) {
    profileMode_ = true;
    keyName_ = kb_set::kProfileModeKey;
  } else {
    profileMode_ = false;
  }
  // For a slot button only the profiles can be chosen: the key pages are not offered.
  for (const char16_t* option : {kb_set::kSoftKb, kb_set::kMacro, kb_set::kSpecial})
    SetVisible(option, !profileMode_);
  if (!LookUpKey()) return;
  KeySetting& key = SlotMap()->at(keyName_);
  const KeyLayer layer = key.Layer(FnLayer());
  const int code = layer.code;

  // The page number serves both as the index in the option group and as the tab index, and
  // ApplyKeySetting relies on 2 being the macro page. Reordering either in the layout means
  // changing the numbers here and there.
  int page = 1;
  if (profileMode_) {
    page = 0;
  } else if (code >= kKeyCodeMacro) {
    page = 2;
  } else if (IsSpecialFunctionCode(code)) {
    page = 3;
  }
  if (page != 0) {
    SelectOptionGroupItem(pm_, kb_set::kGroup, page);
  } else if (const auto* options = pm_.GetOptionGroup(kb_set::kGroup);
             options != nullptr && !options->empty()) {
    if (auto* first = ControlCast<COptionUI>(options->front())) first->Selected(true, false);
  }
  if (auto* tabs = ControlCast<CTabLayoutUI>(Find(kb_set::kTabs))) tabs->SelectItem(page);

  // The pending choice is what ApplyKeySetting stores for a function other than a macro. For a key
  // without a macro it starts as the factory code with the caller's default text, and a click on a
  // value button replaces both.
  pendingCode_ = code;
  pendingText_ = layer.text;
  if (page != 2) {
    pendingCode_ = defaultCode_;
    pendingText_ = defaultText;
  }
  // The lists must be filled first: ShowKeySettingValue selects rows in them and decides by their
  // row counts which hints to show.
  FillProfileAndGroupLists();
  ShowKeySettingValue(code);
}

void KBSetPopup::FillProfileAndGroupLists() {
  if (CListUI* groups = List(kb_set::kGroupList)) {
    groups->RemoveAll();
    for (const MacroGroup& g : macros_.Groups()) {
      auto* row = new CListLabelElementUI();
      row->SetAttribute(u"height", u"30");
      row->SetAttribute(u"width", u"257");
      row->SetText(CDuiString(g.GrpName));
      groups->Add(row);
    }
  }
  FillProfileList();
}

// Rebuilds the rows from the profile store. An applied profile gets no delete button, and the row
// of the slot's own profile is selected last, once all rows exist.
void KBSetPopup::FillProfileList() {
  CListUI* list = List(kb_set::kProfileList);
  if (list == nullptr) return;
  list->RemoveAll();
  const auto& profiles = controller_.Profiles().Profiles();
  for (const ProfileRecord& p : profiles) {
    CControlUI* row = profileRowTemplate_.Create(&pm_);
    if (row == nullptr) continue;
    list->Add(row);
    if (CControlUI* name = pm_.FindSubControlByName(row, kb_set::kProfileRowName))
      name->SetText(CDuiString::FromUtf8(p.displayName));
    if (CControlUI* del = pm_.FindSubControlByName(row, kb_set::kProfileRowDelete))
      del->SetVisible(!p.applied);
  }
  SelectProfileRow(controller_.Profiles().SlotProfile(Slot()));
}

// While the hold lives, OnKBSetNotify ignores clicks on profile rows, so showing the slot's
// profile is not taken for the user choosing it. A row outside the list changes nothing.
void KBSetPopup::SelectProfileRow(int row) {
  CListUI* list = List(kb_set::kProfileList);
  if (list == nullptr || row < 0 || row >= list->GetCount()) return;
  const RefreshMute::Hold muted = profileListMute_.Mute();
  list->SelectItem(row, false, true);
}

// Marks the present function: for a code below kKeyCodeMacro its value button, or none when there
// is no such button; otherwise the group and macro that LookUpKey noted.
void KBSetPopup::ShowKeySettingValue(int code) {
  if (code < kKeyCodeMacro) {
    // The value button of the code; the key-name map's item name gives it under its code,
    // whatever the keyboard layout calls the key.
    const auto& names = controller_.KeyNames();
    const auto named = names.find(code);
    const auto button = valueButtons_.find(code);
    if (named != names.end() && named->second.itemName.find('_') != std::string::npos &&
        button != valueButtons_.end()) {
      OnKBSetSelectChanged(button->second);
    } else {
      OnKBSetSelectChanged(u"");
    }
  } else {
    CListUI* groups = List(kb_set::kGroupList);
    CListUI* macroList = List(kb_set::kMacroList);
    SetVisible(kb_set::kGotoCreateMacro, groups == nullptr || groups->GetCount() == 0);
    SetVisible(kb_set::kChooseGroupText, macroList == nullptr || macroList->GetCount() == 0);
    // Both stay -1 when the bound macro is no longer in the store, even if its group is, so
    // nothing is selected then.
    groupIndex_ = macroIndex_ = -1;
    const auto& all = macros_.Groups();
    for (size_t g = 0; g < all.size() && groupIndex_ < 0; ++g) {
      if (all[g].GrpGuid != boundGroup_) continue;
      for (size_t m = 0; m < all[g].MacroInfo.size(); ++m) {
        if (all[g].MacroInfo[m].MacroGuid == boundMacro_) {
          groupIndex_ = static_cast<int>(g);
          macroIndex_ = static_cast<int>(m);
          break;
        }
      }
    }
    if (groups != nullptr && groupIndex_ >= 0) {
      // Selected without a notification, so the macro list has to be filled by hand before one of
      // its rows can be selected.
      groups->SelectItem(groupIndex_, false, false);
      FillMacroList(groupIndex_);
      if (macroList != nullptr && macroIndex_ >= 0) {
        // Showing the key's own macro stores nothing.
        const RefreshMute::Hold muted = macroListMute_.Mute();
        macroList->SelectItem(macroIndex_, false, true);
      }
    }
  }
  {
    // Over the wireless link the device takes no macros: the macro rows are not offered.
    const bool wireless = controller_.Wireless();
    for (const char16_t* name : {kb_set::kGroupList, kb_set::kMacroList}) {
      if (CListUI* list = List(name)) {
        // Set in both directions, so rows disabled earlier can be chosen again when the link is no
        // longer wireless.
        for (int i = 0; i < list->GetCount(); ++i) list->GetItemAt(i)->SetEnabled(!wireless);
      }
    }
  }
}

// ---- notifications ---------------------------------------------------------------------------------

void KBSetPopup::OnKBSetNotify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  if (type == DUI_MSGTYPE_CLICK) {
    OnHandKBSetClick(msg.sSenderName);
  } else if (type == DUI_MSGTYPE_ITEMCLICK) {
    if (msg.sSenderName == kb_set::kProfileRow && !profileListMute_.On()) {
      CListUI* list = List(kb_set::kProfileList);
      const int index = list != nullptr ? list->GetItemIndex(msg.pSender) : -1;
      opener_.PopSelProfile(index);
      // The key is looked up after the opener has handled the choice, so the panel shows what the
      // model holds by then.
      if (!LookUpKey()) return;
      ShowKeySettingValue(SlotMap()->at(keyName_).Layer(FnLayer()).code);
    }
  } else if (type == DUI_MSGTYPE_ITEMSELECT) {
    if (!macroListMute_.On()) OnHandleKBSetItemSel(msg.sSenderName);
  } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
    OnKBSetSelectChanged(msg.sSenderName);
  }
}

// Refreshes the delete buttons alone, without rebuilding rows or touching the selection. The loop
// ends at the shorter of the list and the store, as either may have changed since the list was
// filled.
void KBSetPopup::UpdateProfileList() {
  CListUI* list = List(kb_set::kProfileList);
  const auto& profiles = controller_.Profiles().Profiles();
  for (int i = 0; list != nullptr && i < list->GetCount() && i < static_cast<int>(profiles.size()); ++i) {
    if (CControlUI* del = pm_.FindSubControlByName(list->GetItemAt(i), kb_set::kProfileRowDelete))
      del->SetVisible(!profiles[static_cast<size_t>(i)].applied);
  }
}

// Keeps the value buttons exclusive: a value name marks that button and clears the others in
// marked_, and an empty name clears them all. ShowKeySettingValue and macro selections call it
// directly, besides the select notifications.
void KBSetPopup::OnKBSetSelectChanged(const CDuiString& name) {
  if (name.Find(kb_set::kValuePrefix) >= 0) {
    for (const CDuiString& other : marked_) {
      if (other == name) continue;
      // Changed without a notification, which would otherwise come back here through
      // OnKBSetNotify.
      if (auto* o = ControlCast<COptionUI>(Find(other))) o->Selected(false, false);
    }
    if (auto* option = ControlCast<COptionUI>(Find(name))) option->Selected(true, false);
    marked_ = {name};
  } else if (name.IsEmpty()) {
    for (const CDuiString& other : marked_) {
      if (auto* o = ControlCast<COptionUI>(Find(other))) o->Selected(false, false);
    }
    marked_.clear();
  } else if (name == kb_set::kMacro) {
    CListUI* groups = List(kb_set::kGroupList);
    CListUI* macroList = List(kb_set::kMacroList);
    SetVisible(kb_set::kGotoCreateMacro, groups == nullptr || groups->GetCount() == 0);
    SetVisible(kb_set::kChooseGroupText, macroList == nullptr || macroList->GetCount() == 0);
  }
  // The option group's page follows its option.
  const int page = SelectedKBSetOption();
  // Runs for whatever name came in; a negative index means no option is selected, and the open
  // page stays.
  if (page >= 0) {
    if (auto* tabs = ControlCast<CTabLayoutUI>(Find(kb_set::kTabs));
        tabs != nullptr && tabs->GetCurSel() != page)
      tabs->SelectItem(page);
  }
}

// A click on a value button is stored at once, with no separate confirmation. Names that carry no
// code are ignored.
void KBSetPopup::OnHandKBSetClick(const CDuiString& name) {
  if (name == kb_set::kGotoCreateMacro) {
    OpenMacroCreation([this](const char16_t* control) { return Find(control); });
    return;
  }
  const std::optional<int> code = ValueButtonCode(name.str());
  if (!code) return;
  pendingCode_ = *code;
  pendingText_ = ValueButtonText(name.str());
  ApplyKeySetting();
}

// Choosing a group only lists its macros; choosing a macro stores it at once, after the value
// buttons are cleared because a key has one function per layer.
void KBSetPopup::OnHandleKBSetItemSel(const CDuiString& listName) {
  if (listName == kb_set::kGroupList) {
    CListUI* groups = List(kb_set::kGroupList);
    FillMacroList(groups != nullptr ? groups->GetCurSel() : -1);
  } else if (listName == kb_set::kMacroList) {
    OnKBSetSelectChanged(u"");
    ApplyKeySetting();
  }
}

// The list is emptied before the group is checked, so an invalid group such as -1 leaves it empty.
// The used mark shows which macros already have a place in the slot's memory.
void KBSetPopup::FillMacroList(int group) {
  CListUI* list = List(kb_set::kMacroList);
  if (list == nullptr) return;
  list->RemoveAll();
  const auto& all = macros_.Groups();
  if (group < 0 || group >= static_cast<int>(all.size())) return;
  const MacroGroup& g = all[static_cast<size_t>(group)];
  for (const MacroEntry& m : g.MacroInfo) {
    CControlUI* row = macroRowTemplate_.Create(&pm_);
    if (row == nullptr) continue;
    list->Add(row);
    if (CControlUI* name = pm_.FindSubControlByName(row, kb_set::kMacroRowName))
      name->SetText(CDuiString(m.MacroName));
    if (CControlUI* used = pm_.FindSubControlByName(row, kb_set::kMacroRowUsed))
      used->SetVisible(MacroInSlot(g.GrpGuid, m.MacroGuid));
  }
  if (list->GetCount() > 0) SetVisible(kb_set::kChooseGroupText, false);
}

// ---- storing a choice --------------------------------------------------------------------------------

void KBSetPopup::ApplyKeySetting() {
  // Opened for a slot button, the panel has no key of its own to set.
  if (profileMode_) return;
  const int option = SelectedKBSetOption();
  // Option 2 is the macro page. When BindMacro refuses, the key is unchanged and the opener is not
  // told that anything was applied.
  if (option == 2) {
    if (!BindMacro()) return;
  } else if (KeyMap* map = SlotMap()) {
    if (const auto it = map->find(keyName_); it != map->end()) {
      const KeyLayer layer = it->second.Layer(FnLayer());
      // Must come before the code is overwritten, as the old code is what tells that the key holds
      // a macro place.
      if (layer.code >= kKeyCodeMacro) ReleaseMacroPlace(layer.memMacId, true);
      // KeyLayer refers to the fields of the key's chosen layer, so assigning through this const
      // object changes the map entry itself.
      layer.code = pendingCode_;
      layer.text = pendingText_;
      layer.grpGuid.clear();
      layer.macGuid.clear();
    }
  }
  opener_.PopSetValue(PopSetResult::Applied);
}

// Gives back one use of a macro's memory place. With a count of 2 it drops to 1 and both the place
// and memId stay; with 1 it reaches 0, the entry is erased and the caller's memId becomes 0. An
// unknown id changes nothing.
void KBSetPopup::ReleaseMacroPlace(int& memId, bool hideMark) {
  auto& memory = controller_.Model().macroMemory;
  const int s = Slot();
  if (s < 0 || s >= static_cast<int>(memory.size())) return;
  auto& list = memory[static_cast<size_t>(s)];
  const auto it = std::ranges::find(list, memId, &MacroMemorySlot::memId);
  if (it == list.end()) return;
  if (it->refCount > 0) --it->refCount;
  if (it->refCount <= 0) {
    list.erase(it);
    memId = 0;
    // macroIndex_ is a row of the group the bound macro belongs to, so callers pass hideMark as
    // true only where the list is taken to show that group.
    if (hideMark) SetMacroUsedMark(macroIndex_, false);
  }
}

// Binds the macro selected in the lists to the key's layer. The refusals all come before the first
// write to the layer, so false means the key is as it was.
bool KBSetPopup::BindMacro() {
  CListUI* groups = List(kb_set::kGroupList);
  CListUI* macroList = List(kb_set::kMacroList);
  const int g = groups != nullptr ? groups->GetCurSel() : -1;
  const int m = macroList != nullptr ? macroList->GetCurSel() : -1;
  const auto& all = macros_.Groups();
  // The rows were filled earlier, so the selected indices are checked against the store as it
  // stands now.
  if (g < 0 || m < 0 || g >= static_cast<int>(all.size()) ||
      m >= static_cast<int>(all[static_cast<size_t>(g)].MacroInfo.size())) {
    return false;
  }
  KeyMap* map = SlotMap();
  const auto key = map != nullptr ? map->find(keyName_) : KeyMap::iterator();
  if (map == nullptr || key == map->end()) return false;
  const KeyLayer layer = key->second.Layer(FnLayer());
  const MacroGroup& group = all[static_cast<size_t>(g)];
  const MacroEntry& macro = group.MacroInfo[static_cast<size_t>(m)];
  if (MacroExceedsDevice(macro.macData)) {
    // Refused: the key keeps its function, and the list shows the key's macro again.
    macroList->SelectItem(g == groupIndex_ ? macroIndex_ : -1, false, false);
    ShowMacroExceedsBox(pm_.GetPaintWindow(), macroTexts_);
    return false;
  }
  const bool inSlot = MacroInSlot(group.GrpGuid, macro.MacroGuid);

  const auto& memory = controller_.Model().macroMemory[static_cast<size_t>(Slot())];
  // In a full memory a macro that already has a place can still be bound, since it needs no new
  // one.
  if (memory.size() >= kb_set::kMaxMacrosPerSlot) {
    SetVisible(kb_set::kOverflow, false);
    SetVisible(kb_set::kGroupArea, true);
    SetVisible(kb_set::kMacroArea, true);
    if (!inSlot) {
      // Allowed only when the key's own macro leaves the memory by this change.
      bool freesPlace = false;
      if (layer.code >= kKeyCodeMacro) {
        const auto own = std::ranges::find(memory, layer.memMacId, &MacroMemorySlot::memId);
        // A count of 1 means this key is the last user, so its place becomes free. With 2, another
        // use would keep it and the new macro would not fit.
        freesPlace = own != memory.end() && own->refCount <= 1;
      }
      if (!freesPlace) {
        // The overflow notice takes the place of both lists until a later choice brings them back.
        SetVisible(kb_set::kOverflow, true);
        SetVisible(kb_set::kGroupArea, false);
        SetVisible(kb_set::kMacroArea, false);
        return false;
      }
    }
  }
  if (!inSlot) {
    if (CControlUI* row = macroList->GetItemAt(m)) {
      if (CControlUI* name = pm_.FindSubControlByName(row, kb_set::kMacroRowName))
        name->SetText(CDuiString(macro.MacroName));
    }
    SetMacroUsedMark(m, true);
  }
  // Kept because layer.code is overwritten below, while the steps after it still need to know
  // whether the key had a macro.
  const int oldCode = layer.code;
  // Copied because group and macro point into the very list that EditGroups hands out for editing.
  const std::string grpGuid = group.GrpGuid;
  const std::string macGuid = macro.MacroGuid;
  layer.code = kKeyCodeMacro;
  layer.grpGuid = grpGuid;
  layer.macGuid = macGuid;
  layer.text = "M:" + Utf16ToUtf8(macro.MacroName);
  // The old macro's mark may be hidden only when the list shows its group. With macro 2 of group 1
  // bound and macro 4 of group 1 chosen, row 4 is already marked and row 2 loses its mark if this
  // was its last use; had group 3 been chosen, row 2 would be another macro's.
  if (oldCode >= kKeyCodeMacro) ReleaseMacroPlace(layer.memMacId, g == groupIndex_);
  // The same macro was chosen again: the release may just have hidden its mark, so it is shown
  // once more. Returning here keeps BindKeys from counting the same binding twice.
  if (oldCode >= kKeyCodeMacro && g == groupIndex_ && m == macroIndex_) {
    SetMacroUsedMark(m, true);
    return true;
  }
  macros_.EditGroups([&](std::vector<MacroGroup>& groupsToEdit) {
    for (MacroGroup& eg : groupsToEdit) {
      if (eg.GrpGuid != grpGuid) continue;
      for (MacroEntry& em : eg.MacroInfo) {
        if (em.MacroGuid == macGuid) ++em.BindKeys;
      }
    }
  });
  // From here on these indices name the new macro, so the next change releases and unmarks the
  // right row.
  groupIndex_ = g;
  macroIndex_ = m;
  return true;
}

}  // namespace zorv
