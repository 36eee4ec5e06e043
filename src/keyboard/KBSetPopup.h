#pragma once

// The key-setting panel of the keyboard page ("ver_popset" in the page's skin): what one key
// does on the layer the page shows. Four pages under the option group "KBSet":
//   0  the named profiles (opened for a slot button): choosing one puts it into the slot
//   1  keyboard keys ("opt_KBSet_SoftKb"): value buttons "ItemValue0x<code>_<name>"
//   2  user macros ("opt_KBSet_Macro"): macro groups and their macros
//   3  special functions ("opt_KBSet_Special"): value buttons as on page 1
// A choice is written straight into the key's KeySetting in the current slot's key map and
// told at once to the page that owns the panel (KeySettingAnswers::PopSetValue); a profile
// choice likewise (PopSelProfile, with the profile's row).
//
// Macro bindings keep to the keyboard's macro memory: a slot holds at most 24 distinct
// macros; binding one more is refused with the overflow notice unless the key's own macro
// leaves the memory by it. A macro too long for the device is refused with the macro box
// (ShowMacroExceedsBox); the key keeps its function.
//
// UI thread only; the controls live in the main window's paint manager.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keyboard/KeyboardController.h"
#include "keys/MasterKeyTable.h"
#include "platform/RefreshMute.h"
#include "skin/Skin.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"

namespace zorv {

class CMacroStore;

// The panel's controls.
namespace kb_set {
inline constexpr const char16_t* kRootControl = u"ver_kbpage";  // the keyboard page's own controls
inline constexpr const char16_t* kPanelRoot = u"ver_popset";
inline constexpr const char16_t* kGroup = u"KBSet";
inline constexpr const char16_t* kTabs = u"KB_tab_switch";
inline constexpr const char16_t* kSoftKb = u"opt_KBSet_SoftKb";
inline constexpr const char16_t* kMacro = u"opt_KBSet_Macro";
inline constexpr const char16_t* kSpecial = u"opt_KBSet_Special";
inline constexpr const char16_t* kGroupList = u"list_KBSet_MacroGroupVal";
inline constexpr const char16_t* kMacroList = u"list_KBSet_MacroVal";
inline constexpr const char16_t* kProfileList = u"list_KBSet_ProfileVal";
inline constexpr const char16_t* kGotoCreateMacro = u"Btn_gotoCreateMacro";
inline constexpr const char16_t* kChooseGroupText = u"lab_ChooseMacroGroupText";
inline constexpr const char16_t* kOverflow = u"MacroNumOverflow_Ver";
inline constexpr const char16_t* kGroupArea = u"MacroGrpList_Ver";
inline constexpr const char16_t* kMacroArea = u"MacroList_Ver";
inline constexpr const char16_t* kProfileRow = u"ProfileListItem";
inline constexpr const char16_t* kMacroRow = u"macrolistitem";
inline constexpr const char16_t* kMacroRowName = u"MacroName";          // in a macro row
inline constexpr const char16_t* kMacroRowUsed = u"MacroUsed";          // in a macro row
inline constexpr const char16_t* kProfileRowName = u"ProfileName";      // in a profile row
inline constexpr const char16_t* kProfileRowDelete = u"DeleteProfile";  // in a profile row
inline constexpr const char16_t* kValuePrefix = u"ItemValue0x";
// The key every map holds, looked up when the panel is opened for a slot button.
inline constexpr const char* kProfileModeKey = kKeyPad1Button;
// Distinct macros one slot of the keyboard can hold.
inline constexpr size_t kMaxMacrosPerSlot = 24;
}  // namespace kb_set

// What the panel tells the page that opened it, at once, on the UI thread.
class KeySettingAnswers {
 public:
  virtual ~KeySettingAnswers() = default;
  // "PopSetValue": the key's function on the layer shown was set in the slot's key map.
  virtual void PopSetValue(PopSetResult result) = 0;
  // "PopSelProfile": the profile of list row `profile` was chosen for the current slot.
  virtual void PopSelProfile(int profile) = 0;
};

class KBSetPopup {
 public:
  KBSetPopup(CPaintManagerUI& pm, KeyboardController& controller, CMacroStore& macros, KeySettingAnswers& opener);
  KBSetPopup(const KBSetPopup&) = delete;
  KBSetPopup& operator=(const KBSetPopup&) = delete;

  // The value buttons the page placed (names containing "ItemValue0x"): a value is marked
  // through the button of its code, whatever name the keyboard layout gives the code.
  void SetValueButtons(const std::vector<CDuiString>& names);
  // The key page's last edited key, used when a layer button reopens the panel.
  void SetLayerToggleKeyName(std::string name) { layerToggleKey_ = std::move(name); }
  void TakeTexts(const LanguageTexts& texts);
  // Labels every value button with the shown name of its code (the language's name of a
  // function, the keyboard layout's name of a key).
  void ShowValueButtonTexts();

  // Opens the panel for a key button, "btn_FnEn0"/"btn_FnEn1" (the same key on the other
  // layer) or a slot button "DefaultProfile<n>" (profile page). `defaultText` is the text of
  // the key's default function.
  void OpenKeySettingPanel(const std::string& controlName, const std::string& defaultText);
  // Every notification of the keyboard page passes here first.
  void OnKBSetNotify(TNotifyUI& msg);

  // The profile list rebuilt (one row per profile, the slot's profile selected).
  void FillProfileList();
  // "UpdateProfileList": a profile's delete button shows only while no slot holds it.
  void UpdateProfileList();
  // Sets the profile-list mute around a selection the page makes itself.
  void SelectProfileRow(int row);
  // The rows of the lists the key's macro was found at (-1: none).
  int RememberedGroup() const { return groupIndex_; }
  int RememberedMacro() const { return macroIndex_; }
  // Names of the value buttons shown as chosen.
  const std::vector<CDuiString>& MarkedButtons() const { return marked_; }
  bool ProfileMode() const { return profileMode_; }
  // The key the panel edits (a key-map name).
  const std::string& KeyName() const { return keyName_; }

  // Marks the value button of `name` alone (an "ItemValue0x" name), or clears every mark
  // (an empty name).
  void OnKBSetSelectChanged(const CDuiString& name);

 private:
  bool FnLayer() const;
  int Slot() const;
  KeyMap* SlotMap();
  KeyMap* DefaultMap();
  // Looks the key up; shows the "not found" box when the slot map lacks it.
  bool LookUpKey();
  void FillProfileAndGroupLists();
  void ShowKeySettingValue(int code);
  void OnHandKBSetClick(const CDuiString& name);
  void OnHandleKBSetItemSel(const CDuiString& listName);
  void ApplyKeySetting();
  bool BindMacro();
  // Releases the macro-memory place the key's layer holds; hides the row's mark when asked.
  void ReleaseMacroPlace(int& memId, bool hideMark);
  void FillMacroList(int group);
  void SetMacroUsedMark(int row, bool shown);
  bool MacroInSlot(const std::string& grpGuid, const std::string& macGuid) const;
  void SetVisible(const char16_t* name, bool visible);
  CControlUI* Find(const CDuiString& name) const;
  int SelectedKBSetOption() const;
  CListUI* List(const char16_t* name) const;

  CPaintManagerUI& pm_;
  KeyboardController& controller_;
  CMacroStore& macros_;
  KeySettingAnswers& opener_;
  std::map<int, CDuiString> valueButtons_;  // code -> button name
  std::u16string notFoundText_;
  TextTable keyNames_;
  TextTable macroTexts_;  // the refusal of a macro the keyboard cannot hold

  std::string keyName_;
  std::string layerToggleKey_;
  bool profileMode_ = false;
  int defaultCode_ = 0;
  std::string boundGroup_;
  std::string boundMacro_;
  int groupIndex_ = -1;
  int macroIndex_ = -1;
  int pendingCode_ = 0;
  std::string pendingText_;
  RefreshMute profileListMute_;
  RefreshMute macroListMute_;
  std::vector<CDuiString> marked_;
  // The row templates of the profile and macro lists, read once per skin set.
  CSkinTemplate profileRowTemplate_{u"KBSelProfileListElement.xml"};
  CSkinTemplate macroRowTemplate_{u"KBListElement.xml"};
};

// A control by name, the page's own (under the control `pageRoot`) before any other page's of
// that name.
CControlUI* FindPageControl(CPaintManagerUI& pm, const char16_t* pageRoot, const CDuiString& name);
// A control of the keyboard page by name.
CControlUI* FindKeyboardControl(CPaintManagerUI& pm, const CDuiString& name);

// The current slot's key map and its default key map (null when the model has none).
KeyMap* CurrentSlotMap(KeyboardConfigModel& model);
KeyMap* CurrentDefaultMap(KeyboardConfigModel& model);

// The code of a value button "ItemValue0x<hex>_<name>", or nothing.
std::optional<int> ValueButtonCode(std::u16string_view name);
// The text a value button stands for: the part after the first "_", arrows written as
// "Up", "Down", "Left", "Right" turned into their arrow characters.
std::string ValueButtonText(std::u16string_view name);

}  // namespace zorv
