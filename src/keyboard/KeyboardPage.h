#pragma once

// The keyboard page of the main window (skin "KeyboardPage.xml", pulled into the main
// window's device page): the key page and, in its second tab, the lighting page.
//
// The key page shows the keyboard as key buttons placed by the model's Position/KBKey.json.
// A key that does something else than its factory setting on the layer shown is marked (its
// button selected) and labelled with its function; the tip over a key names its function.
// Clicking a key opens the key-setting panel (KBSetPopup) below the keyboard. The two
// scroll keys get their function from a menu ("scroll_menu.xml"). The layer buttons switch
// between the base and the Fn layer; the slot buttons "DefaultProfile0/1" switch the
// keyboard's on-board slot, and clicking the current slot's button opens the named profiles
// (choose, add, rename, delete).
//
// Every change is written into the keyboard controller's model and asked of the controller
// (PostApply: kind 4 for a key, 5 for a scroll key), which keeps it while the
// keyboard is busy or away; slot switches and profile choices start a full apply. The lighting page (KeyboardLightPage) and
// the "more" menu (KeyboardProfileMenu) are owned here and get their notifications and the
// controller's lighting calls from this page.
//
// The page is the controller's KeyboardPageHooks: every call comes on the UI thread (the
// controller hands its worker's requests over). UI thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardLightPage.h"
#include "keyboard/KeyboardProfileMenu.h"
#include "skin/Skin.h"
#include "ui/ApplyProgress.h"
#include "ui/FileNoticeBoard.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"

namespace zorv {

class CMacroStore;
class CPopTipWnd;

// The page's controls that others also show, hide or test (the panel, the main window).
namespace kb_page {
// The area under the keyboard: page 0 the hint to choose a key, page 1 the key-setting panel.
inline constexpr const char16_t* kKeyPageAnimation = u"anima_kb";
inline constexpr const char16_t* kBlankCover = u"ver_on_blanks";  // the hint's page
inline constexpr const char16_t* kBaseLayerButton = u"btn_FnEn0";
inline constexpr const char16_t* kFnLayerButton = u"btn_FnEn1";
inline constexpr const char16_t* kKeyPageOption = u"opt_KBPage_Key";
inline constexpr const char16_t* kLightPageOption = u"opt_KBPage_Light";
}  // namespace kb_page

// The scroll keys' functions: menu item name and key code.
struct ScrollFunction {
  std::u16string_view item;
  int code;
};
std::span<const ScrollFunction> ScrollFunctions();

// The configuration a macro binding of the keyboard names: "KBProfile<slot + 1>", and back
// (-1 for any other text).
std::string BindingConfigOfSlot(int slot);
int SlotOfBindingConfig(std::string_view config);

class KeyboardPage final : public MainWindowPage, public KeyboardPageHooks, public KeySettingAnswers {
 public:
  // pm: the main window's paint manager (its window gets the page's messages).
  KeyboardPage(CPaintManagerUI& pm, KeyboardController& controller, CMacroStore& macros,
               std::filesystem::path programFolder);
  ~KeyboardPage() override;
  KeyboardPage(const KeyboardPage&) = delete;
  KeyboardPage& operator=(const KeyboardPage&) = delete;

  // The keyboard's display name: the key under which the macros list their key bindings.
  void SetDeviceName(std::u16string name) { deviceName_ = std::move(name); }
  // Whether a device is open: the page shows only then (else the device page's empty state).
  void SetDeviceOpenQuery(std::function<bool()> query) { deviceOpen_ = std::move(query); }
  // The main window's tip window (the page makes its own when it is given none).
  void SetTipWindow(CPopTipWnd* tip) { sharedTip_ = tip; }

  // ---- MainWindowPage
  void OnPageNotify(TNotifyUI& msg) override { OnKeyboardNotify(msg); }
  // Places the page's controls from the model's skin folder (Position/KBMain.json,
  // KBKey.json and the lighting page's KBlight.json) and the skin set's
  // KeyboardVesk/KBKeySel.json and KBSmallKey.json.
  void LoadLayouts(const std::filesystem::path& skinFolder) override;
  void RefreshShown() override;
  void RefreshLook() override;
  void TakeTexts(const LanguageTexts& texts) override;
  void ShowNotSaved(const WriteResultLine::Wording& wording) override;
  // A profile added, renamed or deleted: a change its files could not keep is told.
  void TellProfileChange(const ProfileOpResult& result);
  void TellProfileReads(const ProfileOpResult& result);

  // ---- KeyboardPageHooks
  void RefreshKeyTexts() override;
  void RefreshMacroBindings() override;
  void ShowSlotProfileNames(int currentSlot,
                            const std::array<std::optional<std::string>, kUsedSlots>& names) override;
  void RefreshScrollKeyMarks() override;
  void RefreshChangedKeyMarks() override;
  void RefreshLedModeList() override { light_.RefreshLedModeList(); }
  void RefreshLedPage() override { light_.RefreshLedPage(); }
  void RefreshFnLayerButtons() override;
  void ResetKeyPageView() override;
  void UpdateMacroUsage() override;
  void ShowApplyProgress(bool full, bool show) override;
  void ShowApplyStep(int done, int total) override;
  void ShowExported(const std::filesystem::path& file) override;
  void KeyNamesChanged() override;
  void SelectSlotUi(int slot) override;
  void SelectLedModeUi(int mode) override { light_.SelectLedModeUi(mode); }
  void SelectLedModeListItem(int mode) override { light_.SelectLedModeListItem(mode); }
  void ApplyFinished(const ApplyResult& result) override;
  void KeyboardLoaded(const KeyboardLoadReport& report) override;

  // ---- KeySettingAnswers: the key-setting panel's answers
  // A key was set: the page shows it, the macro file is saved and the key is applied.
  void PopSetValue(PopSetResult result) override;
  // A profile was chosen for the current slot: the slot takes it and is applied whole.
  void PopSelProfile(int profile) override;

  // Every notification of the page (and the made-up ones of menus).
  void OnKeyboardNotify(TNotifyUI& msg);

  // The text of a key's default function: the default map's base code named ("Unknown Key"
  // when the slot map lacks the key).
  std::string KeyFunctionText(const std::string& buttonName);
  // The text of a macro binding: "M:" + the macro's name, or "Macro_Null" for a macro the
  // store does not hold.
  std::string MacroBindingText(const std::string& grpGuid, const std::string& macGuid) const;

  KBSetPopup& Panel() { return panel_; }
  KeyboardLightPage& LightPage() { return light_; }
  KeyboardProfileMenu& ProfileMenu() { return menu_; }
  const std::vector<CDuiString>& LayoutControlNames() const { return layoutNames_; }
  const std::vector<CDuiString>& KeyButtonNames() const { return keyButtons_; }
  bool ScrollMenuOpen() const;
  bool RenameMode() const { return renameMode_; }
  CPopTipWnd* TipWindow() const { return sharedTip_ != nullptr ? sharedTip_ : tip_.get(); }

 private:
  void UpdatePageShown();
  bool FnLayer() const;
  int Slot() const;
  KeyMap* SlotMap();
  KeyMap* DefaultMap();
  std::string KeyName(int code) const;
  // The text a key shows for its function on the layer shown: the language's name of the
  // function or key, or the macro binding's "M:" text.
  std::string ShownFunction(const KeySetting& key) const;
  // Asks the controller for a partial apply of one setting (kept while the keyboard is busy).
  void PostApply(ApplySetting setting);
  // The macro bindings saved (the macro store's SaveBindings) from the event loop.
  void PostMacroChanged();
  void SetVisible(const char16_t* name, bool visible);
  CControlUI* Find(const CDuiString& name) const;
  // What a full apply says above its overlay.
  std::u16string WritingText() const;
  bool IsVisible(const char16_t* name) const;
  void SelectOption(const CDuiString& name, bool selected);
  // The ring of the key being edited, or of a key bound to a macro (colours from the skin's
  // "mark_edited" and "mark_macro"), or none.
  void ShowKeyLook(COptionUI* key, bool macro);
  void ShowKeyLooks();
  // Marks one key button by the change-mark rule and labels it.
  void MarkKey(const CDuiString& button, const KeySetting* slotKey, const KeySetting* defaultKey,
               bool scroll);

  void LoadLayoutFile(const std::filesystem::path& file, bool modalWarning, std::vector<CDuiString>* names);
  void OnKeyboardPageClick(TNotifyUI& msg);
  void OnKeyboardSelectChanged(TNotifyUI& msg);
  void OnKeyClick(const CDuiString& name);
  void OnLayerSwitch(const CDuiString& name);
  void OnScrollKeyClick(CControlUI* button);
  // The scroll key's menu answers the function chosen.
  void OnScrollMenuAnswer(const CDuiString& item);
  void SetScrollKeyCode(int code);
  void OpenPanel(const std::string& controlName, const std::string& text);
  void SwitchSlot(const CDuiString& optionName);
  // A key-matrix file chosen by the user replaces the model's matrix when it places keys of
  // this keyboard (else the import-error box); the old one is kept as Config/KBConfig_back.ini,
  // or beside it under a numbered name when that holds an earlier one. The slot is written
  // whole by the full apply that follows.
  void ImportMatrix();
  void StartRename(CControlUI* button);
  void EndRename(bool take);
  void DeleteProfileOfRow(CControlUI* button);
  void ShowTip(CControlUI* button);
  void HideTip();
  int ProfileRowOf(CControlUI* control) const;

  CPaintManagerUI& pm_;
  KeyboardController& controller_;
  CMacroStore& macros_;
  std::filesystem::path programFolder_;
  KBSetPopup panel_;
  KeyboardLightPage light_;
  KeyboardProfileMenu menu_;
  CPopTipWnd* sharedTip_ = nullptr;
  std::unique_ptr<CPopTipWnd> tip_;
  std::unique_ptr<CMenuWnd> scrollMenu_;
  LanguageTexts texts_;
  FileNoticeBoard fileNotices_;

  std::u16string deviceName_;
  std::function<bool()> deviceOpen_;
  bool laidOut_ = false;
  std::vector<CDuiString> layoutNames_;
  std::vector<CDuiString> keyButtons_;
  std::map<std::u16string, CDuiString> legends_;  // a key button's own text key (its key cap)
  WriteResultLine resultLine_;
  std::string scrollKeyName_;
  int scrollMenuCode_ = 0;
  std::vector<CDuiString> selectedKeys_;
  int renameRow_ = -1;
  bool renameMode_ = false;
  UiPoster poster_{&UiThreadDispatcher()};  // a posted save finds the page gone
};

}  // namespace zorv
