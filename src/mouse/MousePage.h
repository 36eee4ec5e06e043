#pragma once

// The mouse pages of the main window: the page bar (tabs, profile list, "More" menu, apply
// button), the key page with the mouse picture, its keys and marks and the key selection
// panel, the DPI and report page and the lighting page. The controls live in the main
// window's skin (mousepage.xml and the files it includes); the position files of the mouse
// model's skin folder place them and give them their pictures.
//
// The page is the mouse controller's MousePageHooks: the controller changes the model and
// asks the page to show it; the page turns the notifications of its controls into model
// changes and asks the controller for applies (PostApply or RequestApply: an ApplyRequest), which
// keeps what comes while the mouse is busy or away for its next run. No apply is asked for
// while the page fills its own controls.
//
// UI thread only.

#include <array>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mouse/MouseController.h"
#include "mouse/MouseKeyPopup.h"
#include "skin/Skin.h"
#include "ui/ApplyProgress.h"
#include "ui/ControlRows.h"
#include "ui/FileNoticeBoard.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"
#include "ui/MsgWnd.h"

namespace zorv {

class CMacroStore;

// The pages' controls that the page names in more than one place or the main window also uses.
namespace mouse_page {
inline constexpr const char16_t* kRootControl = u"ver_mousepage";
inline constexpr const char16_t* kProfileList = u"btn_Mouse_SelProfile";
inline constexpr const char16_t* kMoreButton = u"btn_Mouse_More";
// The "More" menu (mouse_exmenu.xml).
inline constexpr const char16_t* kImportItem = u"Import";
inline constexpr const char16_t* kExportItem = u"Export";
inline constexpr const char16_t* kResetItem = u"Reset";
// The key page's two animations, hidden while the mouse is away.
inline constexpr const char16_t* kKeyAnimation = u"gif_key";
inline constexpr const char16_t* kLightAnimation = u"gif_light";
// The DPI page: per stage 0..7, the name + the stage.
inline constexpr const char16_t* kStageSwitchPrefix = u"chk_MouseAdv_PDIEn";
inline constexpr const char16_t* kStageOptionPrefix = u"chk_MouseAdv_SelDPI";
inline constexpr const char16_t* kStageColourPrefix = u"btn_MouseAdv_Color";
// The lighting page's settings column, top to bottom.
inline constexpr const char16_t* kModeList = u"btn_MouseLed_LedMode";
inline constexpr const char16_t* kColourButton = u"LedColorButton";
inline constexpr const char16_t* kColourTitle = u"label_MouseLed_ColText";
inline constexpr const char16_t* kColourSwitches[] = {
    u"chk_MouseLed_ColEn0", u"chk_MouseLed_ColEn1", u"chk_MouseLed_ColEn2", u"chk_MouseLed_ColEn3",
    u"chk_MouseLed_ColEn4", u"chk_MouseLed_ColEn5", u"chk_MouseLed_ColEn6"};
inline constexpr const char16_t* kColourValues[] = {
    u"btn_MouseLed_ColVal0", u"btn_MouseLed_ColVal1", u"btn_MouseLed_ColVal2", u"btn_MouseLed_ColVal3",
    u"btn_MouseLed_ColVal4", u"btn_MouseLed_ColVal5", u"btn_MouseLed_ColVal6"};
inline constexpr const char16_t* kBrightButton = u"LedBrightButton";
inline constexpr const char16_t* kBrightTitle = u"label_MouseLed_BrightText";
inline constexpr const char16_t* kBrightSlider = u"slider_MouseLed_BrightVal";
inline constexpr const char16_t* kBrightValue = u"label_MouseLed_BrightValText";
inline constexpr const char16_t* kSpeedButton = u"LedSpeedButton";
inline constexpr const char16_t* kSpeedTitle = u"label_MouseLed_SpeedText";
inline constexpr const char16_t* kSpeedSlider = u"slider_MouseLed_SpeedVal";
inline constexpr const char16_t* kSpeedValue = u"label_MouseLed_SpeedValText";
inline constexpr const char16_t* kSymmetryTitle = u"label_MouseLed_SymmeText";
inline constexpr const char16_t* kSymmetrySwitch = u"Chk_MouseLed_SymnetryVal";
inline constexpr const char16_t* kDirectionButton = u"LedDirectionButton";
inline constexpr const char16_t* kDirectionTitle = u"label_MouseLed_DirtectText";
inline constexpr const char16_t* kDirections[] = {u"opt_MouseLed_BackwardVal", u"opt_MouseLed_PositiveVal",
                                                  u"opt_MouseLed_TwowayVal", u"opt_MouseLed_CoverVal"};
}  // namespace mouse_page

struct MousePageLinks {
  MouseController* controller = nullptr;
  CMacroStore* macroStore = nullptr;
  CPaintManagerUI* pm = nullptr;
  std::function<HWND()> window;         // the main window (applies, pop-up owners)
  std::filesystem::path programFolder;  // PopColor.ini of the colour picker
};

class MousePage : public MainWindowPage, public MousePageHooks {
 public:
  explicit MousePage(MousePageLinks links);
  ~MousePage() override;
  MousePage(const MousePage&) = delete;
  MousePage& operator=(const MousePage&) = delete;

  // ---- MainWindowPage
  void OnPageNotify(TNotifyUI& msg) override;
  // The six position files: the model's skin folder's Position/mousekey.json, mousekey2.json,
  // mouseadv.json, mouselight.json and mousemain.json, and MouseKeySel.json of the folder
  // above it (the skin set's MouseVesk folder).
  void LoadLayouts(const std::filesystem::path& skinFolder) override;
  void RefreshShown() override;
  void RefreshLook() override;
  void TakeTexts(const LanguageTexts& texts) override;
  void ShowNotSaved(const WriteResultLine::Wording& wording) override;
  // Live while the device the window shows can be reached; in front, the DPI page shows the
  // profile's stage again and the animations play while the mouse is there, and a mouse on its
  // linked receiver offers its report rates.
  void ShowConnection(const PageConnection& connection) override;

  // ---- MousePageHooks
  void SelectProfileListItem(int profile) override;
  void ShowMouseKeyTexts() override;
  void RefreshMouseLedModeList(const LedEnableRows& rows) override;
  void RefreshDpiPage() override;
  void RefreshMouseLedPage() override;
  void SelectLedModeListItem(int mode) override;
  void SelectReportRateOption(int rate) override;
  void SelectDpiStageOption(int stage) override;
  void ReopenKeyPopup() override;
  void MouseConfigImported(const MouseExchangeResult& result) override;
  void MouseResetUndone(const WriteResult& failed) override;
  void MouseLoaded(const MouseLoadReport& report) override;
  void ShowApplyProgress(bool full, bool show) override;
  void ShowApplyStep(int done, int total) override;
  void ApplyFinished(const MouseApplyResult& result) override;

  // ---- the answers of the page's pop-ups
  // "PopSetValue" of the key panel: the key shows its new function and is applied, or the
  // panel closes (cancelled).
  void PopSetValue(PopSetResult result);
  // "popcolor_ok": the colour picked for the remembered DPI stage or lighting colour button.
  void PopColorOk(DWORD colour);

  // The "more" menu's answer: an item of it chosen ("Import", "Export", "Reset", ...).
  void OnMenuCommand(const CDuiString& item);

  // ---- what tests read
  const std::set<std::u16string>& KeyPageNames() const { return keyNames_; }
  const std::set<std::u16string>& PopupNames() const { return popupNames_; }
  bool KeyPanelOpen() const;
  int EditedKey() const { return editedKey_; }
  const std::string& ColourButton() const { return colourButton_; }

 private:
  // Whether the device writer holds the preset macro of a preset or fire function.
  bool PresetHeld(int code);
  MouseConfigModel& Model() { return controller_.Model(); }
  int Profile() const { return controller_.CurrentProfile(); }
  // A control of the mouse pages (looked for inside them first: other pages may use the same
  // names), else of the main window.
  CControlUI* Find(const CDuiString& name) const;
  // What a full apply says above its overlay.
  std::u16string WritingText() const;
  CControlUI* Find(const std::u16string& name) const { return Find(CDuiString(name)); }
  CControlUI* Find(const char16_t* name) const { return Find(CDuiString(name)); }
  HWND Window() const { return window_ ? window_() : nullptr; }
  bool LedRefreshing() const;
  // A partial apply of `setting` of the current profile asked of the controller, from the
  // event loop or at once (send), unless the page or the controller fills the page's controls.
  void RequestApply(ApplySetting setting, bool send = false);
  CDuiString MouseText(std::u16string_view key, std::u16string_view fallback) const;
  LanguageTexts texts_;
  WriteResultLine resultLine_;
  FileNoticeBoard fileNotices_;

  // The handlers.
  void OnClick(TNotifyUI& msg);
  void OnSelectChanged(TNotifyUI& msg);
  void OnValueChanged(TNotifyUI& msg);
  void OnItemSelect(TNotifyUI& msg);
  void OnMouseKeyClick(const CDuiString& name);
  void OnDpiStageEnable(CControlUI* box);
  void OnDpiEditorCommit(bool returnKey);
  void OnLedColorEnable(CControlUI* box);
  void OpenColorPicker(CControlUI* button);
  void OpenMoreMenu(CControlUI* button);
  void ShowKeyPanel(bool open);
  void RefreshMouseKeyMarks(const CDuiString& leftName);
  void HighlightKey(int n, bool on);
  void ShowMouseLedModeControls(int mode);
  void ShowCurrentDpiText();
  void ShowDpiSlider();
  void ShowBox(std::u16string_view textKey, std::u16string_view fallback, BoxIcon icon);

  MouseController& controller_;
  CMacroStore* macroStore_;
  CPaintManagerUI& pm_;
  std::function<HWND()> window_;
  std::filesystem::path programFolder_;
  MouseKeyPopup popup_;
  TextTable mouseTexts_;

  std::set<std::u16string> keyNames_;
  std::set<std::u16string> popupNames_;
  std::array<CDuiString, kMousePageKeys> markImages_;
  DWORD highlightColour_ = 0;
  LedEnableRows ledRows_;
  // The lighting settings column: shown rows close up under its top.
  ControlRows ledColumn_{{{mouse_page::kColourButton, mouse_page::kColourTitle},
                          {std::begin(mouse_page::kColourSwitches), std::end(mouse_page::kColourSwitches)},
                          {std::begin(mouse_page::kColourValues), std::end(mouse_page::kColourValues)},
                          {mouse_page::kBrightButton, mouse_page::kBrightTitle},
                          {mouse_page::kBrightSlider, mouse_page::kBrightValue},
                          {mouse_page::kSpeedButton, mouse_page::kSpeedTitle},
                          {mouse_page::kSpeedSlider, mouse_page::kSpeedValue},
                          {mouse_page::kSymmetryTitle, mouse_page::kSymmetrySwitch},
                          {mouse_page::kDirectionButton, mouse_page::kDirectionTitle},
                          {std::begin(mouse_page::kDirections), std::end(mouse_page::kDirections)}}};
  std::unique_ptr<CMenuWnd> moreMenu_;
  int editedKey_ = 0;
  std::string colourButton_;
  RefreshMute ledRefreshing_;
  RefreshMute profileListRefreshing_;
  bool ignoreNextSelection_ = false;
};

}  // namespace zorv
