#pragma once

// The keyboard's lighting page: the lighting mode of the current slot, its colours with their
// switches (or one chosen colour in the two single-colour modes), brightness, speed and
// direction. Which modes the keyboard offers, and which controls a mode shows, come from the
// [LEDEN] rows of the device folder's DeviceFeature.ini:
//   [LEDEN] <mode 0..13> = "<combo item>,<unused>,<shown>,<38 more show flags: below>"
// Every change is stored into the current slot's lighting set of the controller's model and
// asked of the device with the controller's PostApply of kind 9 (lighting) on
// the current slot.
//
// The page's controls live in the main window's paint manager ("KeyboardLightPage.xml",
// placed by Position/KBlight.json of the model's skin folder). The keyboard page owns this
// object and hands it every notification (OnNotify answers whether it was one of its own)
// and the controller's lighting calls. UI thread only.

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "keyboard/KeyboardController.h"
#include "platform/RefreshMute.h"
#include "skin/Skin.h"
#include "ui/ControlRows.h"
#include "ui/LanguageTexts.h"

namespace zorv {


// The controls of the lighting page.
namespace kb_led {
inline constexpr const char16_t* kRootControl = u"KBLightPage";
inline constexpr const char16_t* kModeCombo = u"btn_KBLed_LedMode";
inline constexpr const char16_t* kDirectionGroup = u"KBLedDirtect";
inline constexpr const char16_t* kSingleColourGroup = u"SingleColorGroup";
inline constexpr const char16_t* kColourTitleButton = u"KBLedColorButton";
inline constexpr const char16_t* kColourTitle = u"label_KBLed_ColText";
// Says that the mode has no settings, where they would show.
inline constexpr const char16_t* kNoSettings = u"label_KBLed_NoSettings";
inline constexpr const char16_t* kBrightButton = u"KBLedBrightButton";
inline constexpr const char16_t* kBrightTitle = u"label_KBLed_BrightText";
inline constexpr const char16_t* kBrightSlider = u"slider_KBLed_BrightVal";
inline constexpr const char16_t* kBrightText = u"label_KBLed_BrightValText";
inline constexpr const char16_t* kSpeedButton = u"KBLedSpeedButton";
inline constexpr const char16_t* kSpeedTitle = u"label_KBLed_SpeedText";
inline constexpr const char16_t* kSpeedSlider = u"slider_KBLed_SpeedVal";
inline constexpr const char16_t* kSpeedText = u"label_KBLed_SpeedValText";
inline constexpr const char16_t* kSymmetryTitle = u"label_KBLed_SymmeText";
inline constexpr const char16_t* kSymmetrySwitch = u"Chk_KBLed_SymnetryVal";
inline constexpr const char16_t* kDirectionButton = u"KBLedDirectionButton";
inline constexpr const char16_t* kDirectionTitle = u"label_KBLed_DirtectText";
inline constexpr const char16_t* kDirections[] = {u"opt_KBLed_BackwardVal", u"opt_KBLed_PositiveVal",
                                                  u"opt_KBLed_TwowayVal", u"opt_KBLed_CoverVal"};
static_assert(std::size(kDirections) == kLedDirections);
inline constexpr const char16_t* kColourButton = u"btn_KBLed_ColVal";  // + place 0..6
inline constexpr const char16_t* kColourSwitch = u"chk_KBLed_ColEn";   // + place 0..6
inline constexpr const char16_t* kColourChoice = u"opt_KBLed_ColSel";  // + place 0..6
inline constexpr const char16_t* kFocusSink = u"btn_KB_Temp";
// The device mode codes of the two single-colour modes.
inline constexpr int kSingleColourCodeA = 0x81;
inline constexpr int kSingleColourCodeB = 0x84;
// Where the colour picker opens, relative to the main window, and its size.
inline constexpr int kPickerX = 410;
inline constexpr int kPickerY = 200;
inline constexpr int kPickerWidth = 374;
inline constexpr int kPickerHeight = 480;
}  // namespace kb_led


class KeyboardLightPage {
 public:
  // pm: the main window's paint manager (its window owns the colour picker). programFolder: where the colour picker finds its PopColor.ini.
  // pageMute: the keyboard page's mute, under which the rebuilt controls' selections are no
  // changes.
  KeyboardLightPage(CPaintManagerUI& pm, KeyboardController& controller, std::filesystem::path programFolder,
                    const RefreshMute& pageMute);
  KeyboardLightPage(const KeyboardLightPage&) = delete;
  KeyboardLightPage& operator=(const KeyboardLightPage&) = delete;

  // Places the page's controls from skinFolder + "/Position/KBlight.json". A file that cannot
  // be read shows the "Json Warn" box; the controls then stay where the skin puts them.
  void LoadLayouts(const std::filesystem::path& skinFolder);
  // The controls the position file placed, in its order.
  const std::vector<CDuiString>& LayoutControlNames() const { return layoutNames_; }

  // A notification of the page: true when it was one of the lighting page's controls and was
  // handled here.
  bool OnNotify(TNotifyUI& msg);
  // "popcolor_ok": the colour picker opened for the last edited colour button answers with
  // `colour`; false when that key is no colour button of this page.
  bool PopColorOk(DWORD colour);

  // The controller's lighting calls.
  void RefreshLedModeList();
  void RefreshLedPage();
  void SelectLedModeUi(int mode);
  void SelectLedModeListItem(int mode);

  // The lighting-selection mute: while it is on, nothing asks for an apply (the key page holds
  // it while it shows another slot).
  RefreshMute& SelectionMute() { return selectionMute_; }

  // The [Keyboard] texts of the page's messages.
  void TakeTexts(const LanguageTexts& texts);


 private:
  // Record m of the current slot's lighting set, m = the current lighting mode; null while
  // nothing is loaded. Its colour list holds seven places.
  LedMode* EditedRecord();
  // The current mode that the current slot's lighting set records.
  int SetMode() const;
  // The model's single-colour modes A and B from its mode map (-1: the model has none).
  void FindSingleColourModes();
  // The chosen place of a single-colour mode, or null for any other mode.
  int* SingleColourOf(int mode);
  // PostApply (lighting, current slot), unless a selection is being shown.
  void RequestApply();
  // A control of this page by name (the page's own before another page's of that name).
  CControlUI* Find(const CDuiString& name) const;
  void ShowLedModeControls(int mode);
  void ShowSliderValue(const char16_t* slider, const char16_t* label, int value);
  void SelectModeItem(int mode);

  void OnModeChosen();
  void OpenColorPicker(const CDuiString& button);
  void OnColourChosen(const CDuiString& button, DWORD colour);
  void OnLedColorEnable(int place, COptionUI* box);
  void OnLedSlider(TNotifyUI& msg);
  void OnLedSelectChanged(const CDuiString& group);

  CPaintManagerUI& pm_;
  KeyboardController& controller_;
  std::filesystem::path programFolder_;
  std::vector<CDuiString> layoutNames_;
  TextTable messages_;  // the language's [Keyboard] texts
  LedRows ledRows_;
  // The settings column: shown rows close up under the mode list.
  ControlRows rows_{{{kb_led::kBrightButton, kb_led::kBrightTitle},
                     {kb_led::kBrightSlider, kb_led::kBrightText},
                     {kb_led::kSpeedButton, kb_led::kSpeedTitle},
                     {kb_led::kSpeedSlider, kb_led::kSpeedText},
                     {kb_led::kDirectionButton, kb_led::kDirectionTitle},
                     {std::begin(kb_led::kDirections), std::end(kb_led::kDirections)},
                     {kb_led::kSymmetryTitle, kb_led::kSymmetrySwitch}}};
  const RefreshMute& pageMute_;
  RefreshMute selectionMute_;
  // The mode list selecting the mode the set records.
  RefreshMute ledRefresh_;
};

}  // namespace zorv
