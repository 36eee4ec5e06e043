#pragma once

// The key selection panel of the mouse key page ("ver_mousekeysel" in the main skin): seven
// tabs of mouse functions ("PopMouseKey" with the tab layout "MouseKey_switch"), each a list
// whose items are named "ItemValue<code>_<name>", and a macro tab with a group list and a
// macro list opened from two combo buttons. The user picks a function or a macro for one key
// of the current profile; the choice goes into the key's entry of the model and the page that
// owns the panel is told "PopSetValue" (applied or cancelled): at once for the panel's
// buttons, from the event loop (after the list's own handling) for a list item. A choice the
// key already holds (Apply after the list's click applied it) is not applied again. Cancel
// puts back what the key did when the panel opened or at its last Apply (a list click may
// have applied another function meanwhile): that is applied again, then the panel closes.
//
// A key that is the only left button of its profile keeps it: any other choice is undone and
// a warning box shows once per attempt. A macro too long for the mouse is refused with the
// macro box (ShowMacroExceedsBox) and the key keeps its function.
//
// UI thread only. The object lives with the mouse page for the whole run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skin/Skin.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"

namespace zorv {

class CMacroStore;
struct MouseConfigModel;
struct MouseKeyEntry;

class MouseKeyPopup {
 public:
  // The warning box for the last left button.
  struct Texts {
    CDuiString title;
    CDuiString text;
    CDuiString confirm;
    CDuiString cancel;
  };

  // window: the owner of the panel's boxes. popSetValue: the page's answer.
  MouseKeyPopup(MouseConfigModel& model, CMacroStore* macroStore, CPaintManagerUI& pm,
                std::function<HWND()> window, std::function<void(PopSetResult)> popSetValue);

  void SetTexts(Texts texts) { texts_ = std::move(texts); }
  // The [Macro] texts of the box that refuses a macro the mouse cannot hold.
  void SetMacroTexts(TextTable texts) { macroTexts_ = std::move(texts); }
  // Whether the device writer holds the preset macro a preset or fire function (codes
  // 100..110) plays. Without one such a function would play nothing, so its item is offered
  // only with its preset (or while the key has it), and a tab left without items is not
  // shown. None set: no preset is held.
  void SetPresetQuery(std::function<bool(int code)> query) { presetHeld_ = std::move(query); }
  // Opens the panel for a key ("btn_MouseKey_Click<n>", a mark's name is read as its key's):
  // the tab and the item of the key's function in the current profile are selected.
  void Open(const std::string& keyControl);
  // A notification of one of the panel's controls.
  void OnNotify(TNotifyUI& msg);

  const std::string& KeyControl() const { return keyControl_; }
  // The tab of a function code (0 mouse, 1 shortcut, 2 macro, 3 media, 4 DPI, 5 mode,
  // 6 lighting).
  static int TabOfCode(int code);
  // The code in an item name "ItemValue<code>_<name>"; -1 when it holds none.
  static int CodeOfItemName(std::u16string_view name);

 private:
  MouseKeyEntry* KeyEntry();
  // Shows the preset items that can play and the tabs that have items.
  void OfferWorkingFunctions();
  void SelectCurrentFunction();
  bool SelectTab(int tab);
  void SelectFunctionItem(int code);
  void ClearMacroChoice();
  void FillList(const char16_t* listName, const char16_t* comboName, const char16_t* itemName,
                const std::vector<std::u16string>& texts);
  void RebuildGroupList();
  void RebuildMacroList(int group);
  void ShowList(const char16_t* listName, const char16_t* comboName);
  enum class Choice {
    Changed,    // stored in the key's entry: the mouse gets it
    Unchanged,  // the key holds it already (or nothing is chosen): nothing to send
    Refused,    // a macro too long for the mouse: the key keeps its function
  };
  // Stores the chosen function or macro in the key's entry.
  Choice ApplySelection();
  // Stores a function or macro in the key's entry; the bound-key counts follow.
  Choice Store(int code, std::string text, std::string grp, std::string mac);
  // What the key did when the panel opened or at its last Apply, for Cancel.
  void Commit();
  Choice RestoreCommitted();
  // The macro lists show the entry's macro, or nothing for another function.
  void ShowMacroChoiceOf(const MouseKeyEntry& entry);
  bool LeftButtonRule();
  // Tells the page at once, or from the event loop (deferred).
  void Answer(PopSetResult result, bool deferred);
  CListUI* List(const char16_t* name) const;

  MouseConfigModel& model_;
  CMacroStore* macroStore_;
  CPaintManagerUI& pm_;
  std::function<HWND()> window_;
  std::function<void(PopSetResult)> popSetValue_;
  UiPoster poster_{&UiThreadDispatcher()};  // a deferred answer finds the panel gone
  Texts texts_;
  TextTable macroTexts_;
  std::function<bool(int)> presetHeld_;

  std::string keyControl_;
  int code_ = 0;
  std::string grpGuid_;
  std::string macGuid_;
  bool hadMacro_ = false;
  int macroGroup_ = -1;  // group and macro index of the key's macro at opening
  int macroIndex_ = -1;
  int chosenGroup_ = -1;
  int chosenMacro_ = -1;
  struct Committed {
    int code = 0;
    std::string text;
    std::string grp;
    std::string mac;
  };
  std::optional<Committed> committed_;
  bool ready_ = false;
  bool warning_ = false;
  bool undoing_ = false;
};

}  // namespace zorv
