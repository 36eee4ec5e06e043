// The mouse pages: layouts, the controller's page calls and the notification handlers.

#include "mouse/MousePage.h"

#include <algorithm>

#include "macro/MacroStore.h"
#include "mouse/MouseDeviceWriter.h"
#include "platform/AtomicFile.h"
#include "platform/FileJob.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/ApplyProgress.h"
#include "ui/ContainerLayout.h"
#include "ui/FileNoticeBoard.h"
#include "ui/LightingRows.h"
#include "ui/MsgWnd.h"
#include "ui/NamedControls.h"
#include "ui/SaveFailure.h"
#include "ui/PopColorWnd.h"
#include "ui/ReplaceQuestion.h"

namespace zorv {
namespace {

// [Mouse] "ApplyIncomplete": an apply could not write everything to the mouse.
constexpr std::u16string_view kMouseApplyIncompleteText =
    u"The mouse did not take all of the settings. They will be written again at the next apply.";
// [Mouse] "MacroNotSent": the mouse does not take a macro bound to a button; %s: the macros' names.
constexpr std::u16string_view kMouseMacroNotSentText =
    u"The mouse does not take the macro %s: it is too long for it. The button does nothing until the "
    u"macro is shortened.";

// A key and its mark share the number after these prefixes; that is how one is found from the
// other. The texts have to match the control names in the layout files.
constexpr std::u16string_view kKeyPrefix = u"btn_MouseKey_Click";
constexpr std::u16string_view kMarkPrefix = u"btn_MouseKey_Mark";
constexpr const char16_t* kKeyPanel = u"ver_mousekeysel";
constexpr const char16_t* kKeyHint = u"ver_mousehid";
constexpr const char16_t* kDpiSlider = u"btn_MouseAdv_DpiSlider";
constexpr const char16_t* kDpiEditor = u"CurrentDpiEditor";
constexpr const char16_t* kDpiValue = u"lab_MouseAdv_DpiSliderValue";
constexpr const char16_t* kFireSlider = u"btn_MouseAdv_FireCtrl";
constexpr const char16_t* kFireValue = u"lab_MouseAdv_FireValue";
// Takes the keyboard focus away from the DPI editor and the colour buttons.
constexpr const char16_t* kTempButton = u"btn_Mouse_Temp";
constexpr const char16_t* kMouseTabGroup = u"navigation_bar2";
constexpr const char16_t* kMouseTabLayout = u"tab_mouse";
// The order is the rate index stored in the profile: index 0 selects "btn_MouseAdv_UsbRate1" and
// index 3 selects "btn_MouseAdv_UsbRate4".
constexpr const char16_t* kRates[] = {u"btn_MouseAdv_UsbRate1", u"btn_MouseAdv_UsbRate2",
                                      u"btn_MouseAdv_UsbRate3", u"btn_MouseAdv_UsbRate4"};
// These are looked for in the skin's "Position" folder. LoadLayouts treats "mousekey.json"
// specially by its name, so renaming it here alone would lose its warning and its name list.
constexpr const char* kPositionFiles[] = {"mousekey.json", "mousekey2.json", "mouseadv.json",
                                          "mouselight.json", "mousemain.json"};

// The lighting settings each element of a mode's row shows or hides.
const std::vector<LightingRowField>& LedRowFields() {
  // Built by the lambda on the first call and then shared; later calls return the same table.
  static const std::vector<LightingRowField> fields = [] {
    namespace row = led_row;
    namespace page = mouse_page;
    std::vector<LightingRowField> f = {{row::kColourTitle, {page::kColourTitle}}};
    // Element kColourPlace + k of a row belongs to colour k, so kColourPlace + 2 governs
    // kColourValues[2].
    for (size_t k = 0; k < 7; ++k) f.push_back({row::kColourPlace + k, {page::kColourValues[k]}});
    // The first switch also carries the colour button along, which is why it stands apart and the
    // loop below starts at 1.
    f.push_back({row::kColourSwitch, {page::kColourButton, page::kColourSwitches[0]}});
    for (size_t k = 1; k < 7; ++k) f.push_back({row::kColourSwitch + k, {page::kColourSwitches[k]}});
    f.insert(f.end(), {{row::kBrightTitle, {page::kBrightButton, page::kBrightTitle}},
                       {row::kBrightSlider, {page::kBrightSlider}},
                       {row::kBrightValue, {page::kBrightValue}},
                       {row::kSpeedTitle, {page::kSpeedButton, page::kSpeedTitle}},
                       {row::kSpeedSlider, {page::kSpeedSlider}},
                       {row::kSpeedValue, {page::kSpeedValue}},
                       {row::kSymmetryTitle, {page::kSymmetryTitle}},
                       {row::kSymmetrySwitch, {page::kSymmetrySwitch}},
                       {row::kDirectionTitle, {page::kDirectionButton, page::kDirectionTitle}}});
    for (size_t k = 0; k < 4; ++k) f.push_back({row::kDirection + k, {page::kDirections[k]}});
    return f;
  }();
  return fields;
}

// The place of a control among `names`, or -1.
template <size_t N>
int PlaceAmong(const CDuiString& name, const char16_t* const (&names)[N]) {
  // N comes from the array itself, so a longer name table needs no change here. The match is
  // exact, unlike the part match in Contains.
  for (size_t k = 0; k < N; ++k) {
    if (name == names[k]) return static_cast<int>(k);
  }
  return -1;
}

std::u16string Numbered(std::u16string_view prefix, int n) {
  return std::u16string(prefix) + Utf8ToUtf16(std::to_string(n));
}

CDuiString Number(int value) { return CDuiString::FromUtf8(std::to_string(value)); }

// The digit at the end of a control name ("chk_MouseAdv_PDIEn3" -> 3); -1 without one.
int LastDigit(const CDuiString& name) {
  const std::u16string& s = name.str();
  if (s.empty() || s.back() < u'0' || s.back() > u'9') return -1;
  return s.back() - u'0';
}

// Colours are shown opaque whatever alpha the file holds.
DWORD Opaque(uint32_t colour) { return 0xFF000000u | colour; }

bool Contains(const CDuiString& text, std::u16string_view part) {
  return text.str().find(part) != std::u16string::npos;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. popup_ is
// built from controller_, macroStore_, pm_ and window_, so it has to be declared after them. It is
// handed window_ and not links.window, which has been moved from by then.
MousePage::MousePage(MousePageLinks links)
    : controller_(*links.controller),
      macroStore_(links.macroStore),
      pm_(*links.pm),
      window_(std::move(links.window)),
      programFolder_(std::move(links.programFolder)),
      popup_(controller_.Model(), macroStore_, pm_, window_, [this](PopSetResult result) { PopSetValue(result); }) {
  popup_.SetPresetQuery([this](int code) { return PresetHeld(code); });
  // Empty tables make the fallbacks apply, so the popup has usable texts before a language is
  // loaded.
  TakeTexts(LanguageTexts{});
}

MousePage::~MousePage() = default;

// Takes over a new language. mouseTexts_ is set first because MouseText reads it for the popup's
// texts, and the result line is told last so that a message already on show changes language too.
void MousePage::TakeTexts(const LanguageTexts& texts) {
  texts_ = texts;
  mouseTexts_ = texts.mouse;
  popup_.SetTexts({MouseText(u"Tip", u"Tip"),
                   MouseText(u"LeftKeyWarn", u"One button has to keep the left click."),
                   MouseText(u"MessageOK", u"OK"), MouseText(u"MessageCancel", u"Cancel")});
  popup_.SetMacroTexts(texts.macro);
  resultLine_.Retell([this](const char16_t* name) { return Find(name); }, texts_);
}

// Gathers the notices of the factory file, the configuration file and, when there is one, the
// feature file, and shows them together in one call.
void MousePage::MouseLoaded(const MouseLoadReport& report) {
  std::vector<FileNotice> notices = FileNotices({report.config.factory, report.config.config});
  if (report.feature.notice) notices.push_back(*report.feature.notice);
  fileNotices_.Show(Window(), notices, texts_);
}

CDuiString MousePage::MouseText(std::u16string_view key, std::u16string_view fallback) const {
  return CDuiString(mouseTexts_.Text(key, fallback));
}

void MousePage::ShowBox(std::u16string_view textKey, std::u16string_view fallback, BoxIcon icon) {
  ShowMessageModeless(Window(), MouseText(u"Tip", u"Tip"), MouseText(textKey, fallback),
                      MouseText(u"MessageOK", u"OK"), icon);
}

// Searches below the mouse page's root first, so that a control of the same name elsewhere in the
// window does not win. The whole window is the second choice, for controls placed outside that
// root. The result can be null, and callers test for it.
CControlUI* MousePage::Find(const CDuiString& name) const {
  if (CControlUI* page = pm_.FindControl(mouse_page::kRootControl)) {
    if (CControlUI* own = pm_.FindSubControlByName(page, name)) return own;
  }
  return pm_.FindControl(name);
}

bool MousePage::KeyPanelOpen() const {
  CControlUI* panel = Find(kKeyPanel);
  return panel != nullptr && panel->IsVisible();
}

// True while this page fills its lighting controls or the controller refreshes the page. The
// lighting handlers ask this before they touch the model; otherwise filling a slider would count
// as a change by the user.
bool MousePage::LedRefreshing() const {
  return ledRefreshing_.On() || controller_.PageRefreshing();
}

// The gate between a changed setting and the controller: the handlers store the new value in the
// model first and then call this. With send the request goes to the controller's RequestApply, as
// the DPI editor asks for; without it, to PostApply.
void MousePage::RequestApply(ApplySetting setting, bool send) {
  // The page filling its own controls makes no changes. A change while the mouse is busy is
  // kept by the controller for its next run.
  if (Mute().On() || controller_.PageRefreshing()) return;
  // The request names the profile that is shown now, so switching profiles later does not redirect
  // it.
  const ApplyRequest request = ApplyRequest::Setting(setting, Profile());
  if (send) {
    controller_.RequestApply(request);
  } else {
    controller_.PostApply(request);
  }
}

// ---- layouts

void MousePage::LoadLayouts(const std::filesystem::path& skinFolder) {
  ledColumn_.Forget();
  std::vector<std::filesystem::path> files;
  for (const char* name : kPositionFiles) files.push_back(skinFolder / "Position" / name);
  // The popup's layout lies beside the skin folder, not in its "Position" folder, and is applied
  // after the page's own files.
  const std::filesystem::path popupFile = skinFolder.parent_path() / "MouseKeySel.json";
  files.push_back(popupFile);
  for (const std::filesystem::path& file : files) {
    std::string bytes;
    // A file that cannot be read is skipped and the others are still applied. Each failure is
    // logged, but the user gets a message box just for "mousekey.json".
    if (!ReadWholeFile(file, bytes)) {
      LogWarning("mouse page: cannot read the layout file " + file.string());
      if (file.filename() == "mousekey.json") {
        ShowMessageBox(Window(), MouseText(u"Tip", u"Tip"),
                       MouseText(u"Json Warn", u"A layout file of the mouse page could not be opened."), 0,
                       MouseText(u"MessageOK", u"OK"), {}, BoxIcon::Warning);
      }
      continue;
    }
    ContainerLayout layout;
    LoadContainerLayout(layout, ParsePositionFile(bytes));
    ApplyContainerLayout(layout, pm_);
    if (file.filename() == "mousekey.json" || file == popupFile) {
      // The popup's names decide in OnPageNotify which notifications go to the popup. Each set is
      // cleared before it is filled, so that loading another skin leaves no names of the former
      // one behind.
      std::set<std::u16string>& names = file == popupFile ? popupNames_ : keyNames_;
      names.clear();
      for (const CDuiString& name : CollectControlNames(layout)) names.insert(name.str());
    }
  }
  // The highlighted look of the marks and keys, as placed.
  for (int i = 0; i < kMousePageKeys; ++i) {
    // HighlightKey overwrites the mark's selected image with the plain one when it turns a mark
    // off. This copy is what it puts back when the mark lights up again.
    if (auto* mark = ControlCast<COptionUI>(Find(Numbered(kMarkPrefix, i))))
      markImages_[static_cast<size_t>(i)] = mark->GetSelectedImage();
  }
  // Key 0 stands for all keys: its selected text colour becomes the highlight of each of them.
  if (auto* key = ControlCast<COptionUI>(Find(Numbered(kKeyPrefix, 0))))
    highlightColour_ = key->GetSelectedTextColor();
  ShowKeyPanel(false);
}

void MousePage::RefreshShown() {
  ShowMouseKeyTexts();
  // An empty name has no key number, so no pair is lit and just the edited key can be highlighted.
  RefreshMouseKeyMarks(CDuiString());
}

// Shows the model again on all parts of the page: key texts and marks, the DPI page with rate and
// fire settings, and lighting.
void MousePage::RefreshLook() {
  RefreshShown();
  RefreshDpiPage();
  RefreshMouseLedPage();
}

// ---- showing the model

void MousePage::SelectProfileListItem(int profile) {
  if (auto* list = ControlCast<CComboUI>(Find(mouse_page::kProfileList))) {
    // While this is held, OnPageNotify drops item selections. Without it, setting the list from
    // code would look like the user's choice and post another profile switch. The hold ends with
    // the block.
    const RefreshMute::Hold muted = profileListRefreshing_.Mute();
    list->SelectItem(profile, false, false);
  }
}

void MousePage::ShowMouseKeyTexts() {
  // An index outside 0 to 2 is pulled to the nearest end, so -1 reads profile 0 and the access
  // stays in range. The other methods that read a profile use the same guard.
  const MouseKeyMap& keys = Model().keyMaps[static_cast<size_t>(std::clamp(Profile(), 0, 2))];
  for (const auto& [name, entry] : keys) {
    // A function's name is a text key of the language tables; a macro's name stays as it is.
    if (CControlUI* key = Find(Utf8ToUtf16(name))) key->SetTextKey(CDuiString::FromUtf8(entry.text));
  }
}

void MousePage::RefreshMouseLedModeList(const LedEnableRows& rows) {
  ShowLightingModeItems(rows, [this](const char16_t* name) { return Find(name); });
  if (CControlUI* list = Find(mouse_page::kModeList)) list->NeedParentUpdate();
}

// Writes the editor even while it has the focus, unlike ShowDpiSlider. It serves the cases where
// typed text has to give way: another stage was chosen, the slider moved, or an entry could not be
// used.
void MousePage::ShowCurrentDpiText() {
  const MouseAdvProfile& adv = Model().adv[static_cast<size_t>(std::clamp(Profile(), 0, 2))];
  const DpiStage& stage = adv.stages[static_cast<size_t>(std::clamp(adv.currentStage, 0, kDpiStages - 1))];
  if (CControlUI* editor = Find(kDpiEditor))
    editor->SetText(CDuiString::FromUtf8(Model().DpiGearText(stage.gear)));
}

// A stage stores a gear, a step number counted from 1, and not a DPI value; DpiGearText turns it
// into the text shown. With 50 gears the slider runs from 1 to 50, and without a gear table from 0
// to 0.
void MousePage::ShowDpiSlider() {
  const MouseConfigModel& model = Model();
  const MouseAdvProfile& adv = model.adv[static_cast<size_t>(std::clamp(Profile(), 0, 2))];
  const int gear = adv.stages[static_cast<size_t>(std::clamp(adv.currentStage, 0, kDpiStages - 1))].gear;
  const int n = model.GearCount();
  if (auto* slider = ControlCast<CSliderUI>(Find(kDpiSlider))) {
    slider->SetMinValue(n >= 1 ? 1 : 0);
    slider->SetMaxValue(n);
    // The limits are set before the value, so that the gear is measured against the present table
    // and not against the range of an earlier one.
    slider->SetValue(gear);
  }
  const CDuiString text = CDuiString::FromUtf8(model.DpiGearText(gear));
  if (CControlUI* c = Find(kDpiValue)) c->SetText(text);
  // What the user is typing stays (a status poll refreshes the page): Return commits it.
  if (CControlUI* c = Find(kDpiEditor); c != nullptr && !c->IsFocused()) c->SetText(text);
  if (CControlUI* c = Find(u"lab_MouseAdv_DpiSliderMin"))
    c->SetText(CDuiString::FromUtf8(n < 1 ? std::string(kNullGearText) : model.DpiGearText(1)));
  if (CControlUI* c = Find(u"lab_MouseAdv_DpiSliderMax"))
    c->SetText(CDuiString::FromUtf8("/ " + model.DpiGearText(n)));
}

// Fills the page from the shown profile's record: the stages, the slider with its labels, the
// report rate and the fire interval. It reads the model through a const reference, so a new
// control on this page needs its line here as well as a handler that stores its changes.
void MousePage::RefreshDpiPage() {
  const MouseConfigModel& model = Model();
  const int p = std::clamp(Profile(), 0, 2);
  const MouseAdvProfile& adv = model.adv[static_cast<size_t>(p)];
  // Stages beyond the count the model offers are not shown.
  const int shown =
      model.pageStageCount >= 1 && model.pageStageCount < kDpiStages ? model.pageStageCount : kDpiStages;
  // Hidden stages are filled in too. If the model offers 4 and kDpiStages is larger, stages 0 to 3
  // are visible; a count below 1, or one not below kDpiStages, shows them all.
  for (int k = 0; k < kDpiStages; ++k) {
    const DpiStage& stage = adv.stages[static_cast<size_t>(k)];
    const bool on = stage.enabled != 0;
    auto* enable = ControlCast<COptionUI>(Find(Numbered(mouse_page::kStageSwitchPrefix, k)));
    auto* select = ControlCast<COptionUI>(Find(Numbered(mouse_page::kStageOptionPrefix, k)));
    CControlUI* colour = Find(Numbered(mouse_page::kStageColourPrefix, k));
    if (enable != nullptr) {
      enable->Selected(on, false);
      enable->SetVisible(k < shown);
    }
    if (select != nullptr) {
      // A stage that is off cannot be chosen, but its option stays in place with its DPI text.
      select->SetEnabled(on);
      select->SetText(CDuiString::FromUtf8(model.DpiGearText(stage.gear)));
      select->SetVisible(k < shown);
    }
    if (colour != nullptr) {
      colour->SetEnabled(on);
      colour->SetBkColor(Opaque(stage.colour));
      colour->SetForeColor(Opaque(stage.colour));
      colour->SetVisible(k < shown);
    }
  }
  if (auto* current =
          ControlCast<COptionUI>(Find(Numbered(mouse_page::kStageOptionPrefix, adv.currentStage))))
    current->Selected(true, false);
  ShowDpiSlider();
  SelectReportRateOption(adv.rateIndex);
  if (auto* fire = ControlCast<CSliderUI>(Find(kFireSlider))) fire->SetValue(adv.fireValue);
  if (CControlUI* c = Find(kFireValue)) c->SetText(Number(adv.fireValue));
  // The interval paces the clicks of the fire preset and nothing else: without the preset a
  // fire key's action is the same whatever the interval, so it is offered only with it.
  // Without it the panel says so rather than stay empty.
  const bool fireKey = PresetHeld(mouse_fn::kFireKey);
  for (const char16_t* name : {kFireSlider, kFireValue, u"lab_MouseAdv_FireHint"}) {
    if (CControlUI* c = Find(name)) c->SetVisible(fireKey);
  }
  if (CControlUI* c = Find(u"lab_MouseAdv_NoFire")) c->SetVisible(!fireKey);
}

// False while the controller has no writer. The same answer decides here whether the fire interval
// is offered and serves the popup through the query set in the constructor.
bool MousePage::PresetHeld(int code) {
  const MouseDeviceWriter* writer = controller_.Writer();
  return writer != nullptr && writer->HasPreset(code);
}

void MousePage::SelectReportRateOption(int rate) {
  // kRates has four entries; a rate outside 0 to 3 leaves the present selection alone rather than
  // index past the table.
  if (rate < 0 || rate > 3) return;
  if (auto* option = ControlCast<COptionUI>(Find(kRates[rate]))) option->Selected(true, false);
}

// Selects the stage's option and brings the texts of all stages and the slider up to date. It does
// not store the stage in the model: the slider shows the profile's currentStage, so that has to be
// set beforehand.
void MousePage::SelectDpiStageOption(int stage) {
  if (stage < 0 || stage >= kDpiStages) return;
  if (auto* option = ControlCast<COptionUI>(Find(Numbered(mouse_page::kStageOptionPrefix, stage)))) {
    // Cleared first, so that the second call is a change of state even if the option was already
    // selected.
    option->Selected(false, false);
    option->Selected(true, false);
  }
  const MouseAdvProfile& adv = Model().adv[static_cast<size_t>(std::clamp(Profile(), 0, 2))];
  for (int k = 0; k < kDpiStages; ++k) {
    if (CControlUI* c = Find(Numbered(mouse_page::kStageOptionPrefix, k)))
      c->SetText(CDuiString::FromUtf8(Model().DpiGearText(adv.stages[static_cast<size_t>(k)].gear)));
  }
  ShowDpiSlider();
}

void MousePage::SelectLedModeListItem(int mode) {
  if (auto* list = ControlCast<CComboUI>(Find(mouse_page::kModeList))) list->SelectItem(mode, false, false);
}

// Shows the current lighting mode of the shown profile. The mute lasts to the end of the method,
// because the sliders, boxes and options set here can raise notifications whose handlers would
// write half-filled values back into the model.
void MousePage::RefreshMouseLedPage() {
  const RefreshMute::Hold muted = ledRefreshing_.Mute();
  const int p = std::clamp(Profile(), 0, 2);
  const int m = std::clamp(controller_.CurrentLedMode(), 0, kLedModes - 1);
  const LedMode& record = Model().lighting[static_cast<size_t>(p)][static_cast<size_t>(m)];
  for (int i = 0; i < 7; ++i) {
    // A record can hold fewer than seven colours. The missing ones are shown as a default
    // LedColour and the record stays as it is; it grows to seven when a colour is changed or
    // switched.
    const LedColour colour =
        static_cast<size_t>(i) < record.colours.size() ? record.colours[static_cast<size_t>(i)] : LedColour{};
    CControlUI* button = Find(mouse_page::kColourValues[i]);
    if (button != nullptr) {
      button->SetBkColor(Opaque(colour.colour));
      button->SetEnabled(colour.enabled != 0);
    }
    if (auto* box = ControlCast<COptionUI>(Find(mouse_page::kColourSwitches[i])))
      box->Selected(colour.enabled != 0, false);
  }
  if (auto* slider = ControlCast<CSliderUI>(Find(mouse_page::kBrightSlider)))
    slider->SetValue(record.brightnessvalue);
  if (CControlUI* c = Find(mouse_page::kBrightValue)) c->SetText(Number(record.brightnessvalue));
  if (auto* slider = ControlCast<CSliderUI>(Find(mouse_page::kSpeedSlider)))
    slider->SetValue(record.frequencyvalue);
  if (CControlUI* c = Find(mouse_page::kSpeedValue)) c->SetText(Number(record.frequencyvalue));
  // The chosen mode of a profile is kept in its mode 0 record, whichever mode it names. With mode
  // 5 chosen in profile 1, lighting[1][0].curselmode is 5, while the colours and speed of that
  // mode are in lighting[1][5].
  const int current = Model().lighting[static_cast<size_t>(p)][0].curselmode;
  SelectLedModeListItem(current);
  // A direction outside 0 to 3 has no option, and the present selection stays.
  if (record.directionsel >= 0 && record.directionsel < 4) {
    if (auto* option = ControlCast<COptionUI>(Find(mouse_page::kDirections[record.directionsel]))) {
      option->Selected(false, false);
      option->Selected(true, false);
    }
  }
  // Fetched before the call below, which looks the mode up in ledRows_.
  ledRows_ = controller_.LedEnable();
  ShowMouseLedModeControls(current);
}

// Shows the controls that the mode's row asks for and hides the others. A mode without a row, or
// one whose row LightingRowCovers does not accept, leaves the controls as the last mode had them.
void MousePage::ShowMouseLedModeControls(int mode) {
  const auto row = ledRows_.find(mode);
  if (row == ledRows_.end() || !LightingRowCovers(LedRowFields(), row->second)) return;
  const std::vector<std::string>& fields = row->second;
  ShowLightingRowFields(LedRowFields(), fields, [this](const char16_t* name) { return Find(name); });
  ledColumn_.CloseUp([this](const char16_t* name) { return Find(name); });
  // The row names the picture file; both animation controls get the same one.
  const CDuiString preview = CDuiString::FromUtf8("./res/MouseVesk/mouseled/" + fields[led_row::kPreview]);
  for (const char16_t* name : {mouse_page::kKeyAnimation, mouse_page::kLightAnimation}) {
    if (CControlUI* c = Find(name)) c->SetBkImage(preview);
  }
}

// Opens the popup again for the same key, so that it follows a change of profile. Nothing happens
// while the panel is closed or before a key was chosen.
void MousePage::ReopenKeyPopup() {
  if (KeyPanelOpen() && !popup_.KeyControl().empty()) popup_.Open(popup_.KeyControl());
}

// Tells the user about a failed import and stays silent on success. The order matters: a write
// failure with a known file gets the detailed message, while one without a file name falls through
// to the general one at the end.
void MousePage::MouseConfigImported(const MouseExchangeResult& result) {
  if (result.status == MouseExchangeResult::Status::WriteFailed && !result.written.file.empty()) {
    ShowSaveFailure(Window(), SaveFailureKind::ImportUndone, result.written, texts_);
  } else if (result.status == MouseExchangeResult::Status::NotConfig ||
      result.status == MouseExchangeResult::Status::OtherMouse) {
    ShowBox(u"ImportErr", u"This file is not a configuration of this mouse.", BoxIcon::Error);
  } else if (!result.ok()) {
    ShowBox(u"ImportFail", u"The configuration could not be imported.", BoxIcon::Error);
  }
}

void MousePage::MouseResetUndone(const WriteResult& failed) { ShowNotSaved(TellNotSaved(Window(), failed, texts_)); }

// The wording is a function of the text tables, not a finished text, so that TakeTexts can have
// the line told again in a new language.
void MousePage::ShowNotSaved(const WriteResultLine::Wording& wording) {
  resultLine_.Show([this](const char16_t* name) { return Find(name); }, texts_, wording, true);
}

// Works in three steps. The page is enabled or disabled for each report; the stage and the
// animations follow when the connection is in front; the report rate follows when its receiver is
// linked as well.
void MousePage::ShowConnection(const PageConnection& connection) {
  // The macro page keeps working while no device can be reached: macros live in the macro
  // file, not on a device.
  EnableControl(pm_, mouse_page::kRootControl, connection.open);
  if (!connection.inFront) return;
  // Loaded() is asked before the model's values are passed on below, so a model that is not loaded
  // yet does not set the stage or the rate.
  const size_t profile = static_cast<size_t>(std::clamp(Profile(), 0, kMouseProfiles - 1));
  // The DPI page shows the profile's stage again.
  if (connection.open && controller_.Loaded()) controller_.SelectDpiStageUi(Model().adv[profile].currentStage);
  for (const char16_t* name : {mouse_page::kKeyAnimation, mouse_page::kLightAnimation}) {
    if (auto* gif = ControlCast<CGifAnimUI>(pm_.FindControl(name))) {
      if (connection.open) {
        gif->PlayGif();
      } else {
        gif->StopGif();
      }
    }
  }
  if (!connection.receiverLinked) return;
  if (controller_.Loaded()) controller_.SelectReportRateUi(Model().adv[profile].rateIndex);
  SetControlVisible(pm_, u"MouseAdv_UsbRate", true);
  for (const char16_t* rate : kRates) SetControlVisible(pm_, rate, true);
}

void MousePage::ShowApplyProgress(bool full, bool show) {
  ShowApplyProgressControls([this](const char16_t* name) { return Find(name); }, full, show, WritingText());
}

// The call is qualified with zorv:: because this method has the same name as the free function and
// would hide it.
void MousePage::ShowApplyStep(int done, int total) {
  zorv::ShowApplyStep([this](const char16_t* name) { return Find(name); }, texts_, WritingText(), done,
                      total);
}

std::u16string MousePage::WritingText() const {
  return mouseTexts_.Text(u"Applying", u"Writing to the mouse\u2026");
}

// Reports the end of an apply in up to two places: one sentence on the result line, and a box when
// the mouse did not take everything.
void MousePage::ApplyFinished(const MouseApplyResult& result) {
  // The page bar says how the write went.
  const bool failed = result.status == MouseApplyResult::Status::Incomplete ||
                      result.status == MouseApplyResult::Status::NotLoaded;
  // Left empty when nothing failed to be saved; the tests below use that as "no such message".
  const WriteResultLine::Wording notSaved =
      result.notSaved ? TellNotSavedOnDevice(Window(), *result.notSaved, texts_) : nullptr;
  WriteResultLine::Wording wording = [](const LanguageTexts& texts) {
    return texts.mouse.Text(u"ApplySaved", u"Saved to the mouse.");
  };
  // A failed write to the mouse outranks a failed save, and both outrank the "Saved" wording. If
  // both failed, the line speaks of the mouse.
  if (failed) {
    wording = [](const LanguageTexts& texts) {
      return texts.mouse.Text(u"ApplyFailed", u"Not saved. Check the mouse's connection and apply again.");
    };
  } else if (notSaved) {
    wording = notSaved;
  }
  resultLine_.Show([this](const char16_t* name) { return Find(name); }, texts_, std::move(wording),
                   failed || notSaved != nullptr);
  // The box comes on top of the line. Without macro names it shows the general text; with names,
  // Words builds the text from the general and the macro wording.
  if (!result.shortfall.Any()) return;
  if (result.shortfall.macroNames.empty()) {
    ShowBox(u"ApplyIncomplete", kMouseApplyIncompleteText, BoxIcon::Warning);
    return;
  }
  const std::u16string text =
      result.shortfall.Words(MouseText(u"ApplyIncomplete", kMouseApplyIncompleteText).str(),
                             MouseText(u"MacroNotSent", kMouseMacroNotSentText).str());
  ShowMessageModeless(Window(), MouseText(u"Tip", u"Tip"), CDuiString(text), MouseText(u"MessageOK", u"OK"),
                      BoxIcon::Warning);
}

// ---- notifications

void MousePage::OnPageNotify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  const CDuiString name = msg.sSenderName;
  if (!name.IsEmpty() && popupNames_.count(name.str()) != 0) {
    popup_.OnNotify(msg);
    return;
  }
  if (type == DUI_MSGTYPE_SETFOCUS) {
    if (Contains(name, mouse_page::kStageColourPrefix) || PlaceAmong(name, mouse_page::kColourValues) >= 0)
      OpenColorPicker(msg.pSender);
  } else if (type == u"mouseleave") {
    // The marks are set afresh from the edited key, and then the partner of the named control is
    // lit.
    RefreshMouseKeyMarks(name);
  } else if ((type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) && name == kDpiEditor) {
    // Return and loss of focus both commit the entry; the flag tells them apart, because Return
    // also moves the focus away.
    OnDpiEditorCommit(type == DUI_MSGTYPE_RETURN);
  } else if (type == DUI_MSGTYPE_CLICK) {
    OnClick(msg);
  } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
    // ignoreNextSelection_ swallows one selection and is then lowered. Selections made while the
    // page is muted are dropped as well, since they come from the page filling itself.
    if (ignoreNextSelection_ || Mute().On()) {
      ignoreNextSelection_ = false;
      return;
    }
    OnSelectChanged(msg);
    ignoreNextSelection_ = false;
  } else if (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) {
    OnValueChanged(msg);
  } else if (type == DUI_MSGTYPE_ITEMSELECT) {
    // Two guards: one for SelectProfileListItem setting the profile list, one for the page as a
    // whole.
    if (!profileListRefreshing_.On() && !Mute().On()) OnItemSelect(msg);
  }
}

void MousePage::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.sSenderName;
  if (name == u"btn_Mouse_Apply") {
    // The settings are saved and the progress is on show before the apply starts.
    controller_.SaveMouseSettings();
    ShowApplyProgress(false, true);
    controller_.StartMouseApply(false);
  } else if (Contains(name, kKeyPrefix) || Contains(name, kMarkPrefix)) {
    // The prefixes match as part of the name, so one branch serves all keys and their marks;
    // OnMouseKeyClick takes the number from the name.
    OnMouseKeyClick(name);
  } else if (Contains(name, mouse_page::kStageSwitchPrefix)) {
    OnDpiStageEnable(msg.pSender);
  } else if (PlaceAmong(name, mouse_page::kColourSwitches) >= 0) {
    if (!LedRefreshing()) OnLedColorEnable(msg.pSender);
  } else if (name == mouse_page::kMoreButton) {
    OpenMoreMenu(msg.pSender);
  }
}

void MousePage::OnSelectChanged(TNotifyUI& msg) {
  auto* option = ControlCast<COptionUI>(msg.pSender);
  // An option that loses the selection can report a change too; just the one that is now selected
  // counts.
  if (option == nullptr || !option->IsSelected()) return;
  const CDuiString group = option->GetGroup();
  // The option's place in its group is stored as it is, as stage, report rate, direction or tab.
  // The options of a group must therefore stand in the order of the values they mean: the second
  // rate option stores 1, which SelectReportRateOption shows as kRates[1].
  const int index = GetOptionGroupSelIndex(pm_, group);
  const int p = std::clamp(Profile(), 0, 2);
  MouseAdvProfile& adv = Model().adv[static_cast<size_t>(p)];
  if (group == u"MouseDPIOption") {
    if (index < 0) return;
    adv.currentStage = index;
    ShowCurrentDpiText();
    ShowDpiSlider();
    RequestApply(ApplySetting::DpiTable);
  } else if (group == u"MouseUsbRate") {
    if (index < 0) return;
    adv.rateIndex = index;
    RequestApply(ApplySetting::ReportRate);
  } else if (group == u"MouseDirect") {
    // RefreshMouseLedPage selects a direction itself; without this test that would be stored and
    // sent as a change.
    if (LedRefreshing() || index < 0) return;
    const int m = std::clamp(controller_.CurrentLedMode(), 0, kLedModes - 1);
    Model().lighting[static_cast<size_t>(p)][static_cast<size_t>(m)].directionsel = index;
    RequestApply(ApplySetting::Lighting);
  } else if (group == kMouseTabGroup) {
    // The key panel belongs to the tab being left, so it is closed before the tab changes.
    if (KeyPanelOpen()) ShowKeyPanel(false);
    if (auto* tabs = ControlCast<CTabLayoutUI>(Find(kMouseTabLayout)); tabs != nullptr && index >= 0)
      tabs->SelectItem(index);
  }
}

void MousePage::OnValueChanged(TNotifyUI& msg) {
  auto* slider = ControlCast<CSliderUI>(msg.pSender);
  if (slider == nullptr) return;
  const CDuiString name = msg.sSenderName;
  // A slider reports its moves during a drag as well as the final value. The model and the labels
  // follow both, but the mouse is written to once, at the end.
  const bool done = msg.sType == DUI_MSGTYPE_VALUECHANGED;
  const int p = std::clamp(Profile(), 0, 2);
  MouseAdvProfile& adv = Model().adv[static_cast<size_t>(p)];
  if (name == kDpiSlider) {
    // Gears count from 1, so 0 is raised. The value is then read back from the slider, so that the
    // stored gear is the one it shows.
    if (slider->GetValue() == 0) slider->SetValue(1);
    const int gear = slider->GetValue();
    const int stage = std::clamp(adv.currentStage, 0, kDpiStages - 1);
    // With stage 2 current and the slider at 12, stages[2].gear becomes 12. The value label, the
    // option of stage 2 and the editor then all show the text of gear 12.
    adv.stages[static_cast<size_t>(stage)].gear = gear;
    const CDuiString text = CDuiString::FromUtf8(Model().DpiGearText(gear));
    if (CControlUI* c = Find(kDpiValue)) c->SetText(text);
    if (CControlUI* c = Find(Numbered(mouse_page::kStageOptionPrefix, stage))) c->SetText(text);
    ShowCurrentDpiText();
    if (done) RequestApply(ApplySetting::DpiTable);
  } else if (name == kFireSlider) {
    // An interval of 0 is not stored; the slider goes to 2 instead.
    if (slider->GetValue() == 0) slider->SetValue(2);
    adv.fireValue = slider->GetValue();
    if (CControlUI* c = Find(kFireValue)) c->SetText(Number(adv.fireValue));
    // Every fire key of the profile is sent again with the new interval.
    if (done) RequestApply(ApplySetting::FireKeys);
  } else if (name == mouse_page::kBrightSlider || name == mouse_page::kSpeedSlider) {
    // The refresh sets these sliders too, and its values must not come back as changes.
    if (LedRefreshing()) return;
    if (slider->GetValue() == 0) slider->SetValue(1);
    const int value = slider->GetValue();
    const int m = std::clamp(controller_.CurrentLedMode(), 0, kLedModes - 1);
    LedMode& record = Model().lighting[static_cast<size_t>(p)][static_cast<size_t>(m)];
    if (name == mouse_page::kBrightSlider) {
      record.brightnessvalue = value;
      if (CControlUI* c = Find(mouse_page::kBrightValue)) c->SetText(Number(value));
    } else {
      record.frequencyvalue = value;
      if (CControlUI* c = Find(mouse_page::kSpeedValue)) c->SetText(Number(value));
    }
    if (done) RequestApply(ApplySetting::Lighting);
  }
}

void MousePage::OnItemSelect(TNotifyUI& msg) {
  const CDuiString name = msg.sSenderName;
  auto* list = dynamic_cast<IListOwnerUI*>(msg.pSender);
  if (list == nullptr) return;
  if (name == mouse_page::kProfileList) {
    // Also while the mouse is busy: the controller keeps the switch for the run after.
    const int p = list->GetCurSel();
    if (p < 0 || p >= kMouseProfiles) return;
    // The profile changes first, because the popup and the marks below are drawn for the profile
    // that is shown. The switch then goes out as its own kind of request, not through
    // RequestApply, which sends settings.
    controller_.SelectMouseProfileUi(p);
    ReopenKeyPopup();
    RefreshMouseKeyMarks(CDuiString());
    controller_.PostApply(ApplyRequest::SlotSwitch(p));
  } else if (name == mouse_page::kModeList) {
    if (LedRefreshing()) return;
    const int m = list->GetCurSel();
    if (m < 0 || m >= kLedModes) return;
    // The choice goes into the profile's mode 0 record, where RefreshMouseLedPage reads it.
    // SetCurrentLedMode has to come before the refresh, which takes the mode to show from the
    // controller.
    Model().lighting[static_cast<size_t>(std::clamp(Profile(), 0, 2))][0].curselmode = m;
    controller_.SetCurrentLedMode(m);
    RefreshMouseLedPage();
    RequestApply(ApplySetting::Lighting);
  }
}

// Called by the popup when the user applies or cancels. After applying, the panel stays open and
// the key's label is taken from the model.
void MousePage::PopSetValue(PopSetResult result) {
  if (result == PopSetResult::Applied) {
    const int n = MouseKeyNumber(popup_.KeyControl());
    const MouseKeyMap& keys = Model().keyMaps[static_cast<size_t>(std::clamp(Profile(), 0, 2))];
    if (const auto it = keys.find(MouseKeyName(n)); it != keys.end()) {
      if (CControlUI* key = Find(Utf8ToUtf16(it->first))) key->SetTextKey(CDuiString::FromUtf8(it->second.text));
    }
    // The request itself carries just the setting and the profile, so the controller has to know
    // the key before the request is made.
    controller_.SetEditedKey(n);
    RequestApply(ApplySetting::Key);
  } else {
    // Cancelled: the panel closes and the key keeps its function.
    ShowKeyPanel(false);
    RefreshMouseKeyMarks(CDuiString());
  }
  // Key labels are set as text keys, so the texts are loaded again afterwards, on both branches.
  Host().ReloadTexts();
}

void MousePage::PopColorOk(DWORD colour) {
  // The button is looked up again by the name OpenColorPicker kept. If it is gone by the time the
  // colour arrives, or its name has no number, the colour is dropped.
  CControlUI* button = Find(Utf8ToUtf16(colourButton_));
  const CDuiString name = CDuiString::FromUtf8(colourButton_);
  const int index = LastDigit(name);
  if (button == nullptr || index < 0) return;
  const int p = std::clamp(Profile(), 0, 2);
  if (Contains(name, mouse_page::kStageColourPrefix) && index < kDpiStages) {
    button->SetBkColor(Opaque(colour));
    button->SetForeColor(Opaque(colour));
    // The model keeps the colour as picked; Opaque changes just what is displayed.
    Model().adv[static_cast<size_t>(p)].stages[static_cast<size_t>(index)].colour = colour;
    RequestApply(ApplySetting::DpiColours);
  } else if (PlaceAmong(name, mouse_page::kColourValues) >= 0) {
    if (LedRefreshing()) return;
    button->SetBkColor(Opaque(colour));
    const int m = std::clamp(controller_.CurrentLedMode(), 0, kLedModes - 1);
    LedMode& record = Model().lighting[static_cast<size_t>(p)][static_cast<size_t>(m)];
    // Grown before the colour is stored, as a record may hold fewer than seven entries.
    if (record.colours.size() < 7) record.colours.resize(7);
    record.colours[static_cast<size_t>(index)].colour = colour;
    RequestApply(ApplySetting::Lighting);
  }
}

void MousePage::OnMenuCommand(const CDuiString& item) {
  FileDialogRequest exchange;
  exchange.filterText = Utf16ToUtf8(texts_.messages.Text(u"FilesMouse", u"Mouse settings"));
  exchange.pattern = "*.Mouse.Config";
  exchange.defaultExtension = "Mouse.Config";
  if (item == mouse_page::kImportItem) {
    const std::filesystem::path chosen = ShowFileDialog(Window(), exchange);
    // An empty path means that no file was chosen.
    if (chosen.empty()) return;
    // The file is read and checked on the mouse's worker; one that would be refused is refused
    // before any question. The import itself follows the check's end.
    controller_.RunFileJob(MakeFileJob<MouseExchangeResult>(
        controller_.CheckMouseConfigAway(chosen),
        [this, alive = std::weak_ptr<int>(alive_), chosen](const MouseExchangeResult& checked) {
          // The weak pointer expires together with the page. It is tested before any member is
          // used, because the check can end after the page is gone.
          if (alive.expired()) return;
          if (!checked.ok()) {
            MouseConfigImported(checked);
            return;
          }
          // The question waits until the worker's hold is let go: the mouse goes on meanwhile.
          controller_.RunWhenIdle([this, alive, chosen] {
            // Tested a second time, since the page can also go between the end of the check and
            // the moment the controller is idle.
            if (alive.expired()) return;
            if (!AskBeforeReplacing(Window(), texts_.messages, Replacing::MouseImport,
                                    {Utf8ToUtf16(chosen.filename().string())})) {
              return;
            }
            // The import can return no result at all; then there is nothing to tell here.
            if (const std::optional<MouseExchangeResult> result = controller_.ImportMouseConfig(chosen))
              MouseConfigImported(*result);
          });
        }));
  } else if (item == mouse_page::kExportItem) {
    exchange.kind = FileDialogRequest::Kind::Save;
    const std::filesystem::path chosen = ShowFileDialog(Window(), exchange);
    if (chosen.empty()) return;
    if (!controller_.ExportMouseConfig(chosen).ok()) {
      ShowBox(u"ExportErr", u"The configuration could not be exported.", BoxIcon::Error);
    } else {
      // The file name is captured by value because the line can be told again in another language,
      // long after chosen is gone. "Exported to %s." with the file "a.Mouse.Config" becomes
      // "Exported to a.Mouse.Config."; a text without %s is shown as it is.
      const auto wording = [name = Utf8ToUtf16(chosen.filename().string())](const LanguageTexts& texts) {
        std::u16string text = texts.mouse.Text(u"ExportDone", u"Exported to %s.");
        if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
        return text;
      };
      resultLine_.Show([this](const char16_t* name) { return Find(name); }, texts_, wording, false);
    }
  } else if (item == mouse_page::kResetItem) {
    if (AskBeforeReplacing(Window(), texts_.messages, Replacing::MouseReset)) controller_.ResetMouseConfig();
  }
}

// ---- keys and marks

void MousePage::ShowKeyPanel(bool open) {
  if (CControlUI* panel = Find(kKeyPanel)) panel->SetVisible(open);
  if (CControlUI* hint = Find(kKeyHint)) hint->SetVisible(!open);
}

// Switches the look of key n and its mark. The highlighted look comes from what LoadLayouts kept,
// the plain look from the twin control "btn_MouseKey2_..." with the same number; without a twin it
// is an empty image or colour 0. n indexes markImages_, so it must be from 0 to kMousePageKeys -
// 1.
void MousePage::HighlightKey(int n, bool on) {
  const auto i = static_cast<size_t>(n);
  auto* mark = ControlCast<COptionUI>(Find(Numbered(kMarkPrefix, n)));
  auto* twinMark = ControlCast<COptionUI>(Find(Numbered(u"btn_MouseKey2_Mark", n)));
  if (mark != nullptr) {
    const CDuiString image =
        on ? markImages_[i] : (twinMark != nullptr ? twinMark->GetSelectedImage() : CDuiString());
    mark->SetSelectedImage(image);
    mark->SetSelectedHotImage(image);
    mark->SetSelectedPushedImage(image);
    mark->Selected(on, false);
  }
  auto* key = ControlCast<COptionUI>(Find(Numbered(kKeyPrefix, n)));
  auto* twinKey = ControlCast<COptionUI>(Find(Numbered(u"btn_MouseKey2_Click", n)));
  // A hidden key keeps its look, while a mark is changed whether it is visible or not.
  if (key != nullptr && key->IsVisible()) {
    const DWORD colour = on ? highlightColour_ : (twinKey != nullptr ? twinKey->GetSelectedTextColor() : 0);
    key->SetSelectedTextColor(colour);
    key->SetHotTextColor(colour);
    key->SetPushedTextColor(colour);
    key->Selected(on, false);
  }
}

// Draws the marks from scratch: each key is set to plain, and the edited one is highlighted again
// if the panel is open. leftName may be empty; otherwise the partner of that control is lit as
// well.
void MousePage::RefreshMouseKeyMarks(const CDuiString& leftName) {
  const bool panel = KeyPanelOpen();
  for (int i = 0; i < kMousePageKeys; ++i) {
    CControlUI* mark = Find(Numbered(kMarkPrefix, i));
    const bool markOn = panel && i == editedKey_ && mark != nullptr && mark->IsVisible();
    // Comes before the highlight below, which would otherwise be wiped out again.
    HighlightKey(i, false);
    if (panel && i == editedKey_) {
      if (markOn) {
        auto* m = ControlCast<COptionUI>(mark);
        m->SetSelectedImage(markImages_[static_cast<size_t>(i)]);
        m->SetSelectedHotImage(markImages_[static_cast<size_t>(i)]);
        m->SetSelectedPushedImage(markImages_[static_cast<size_t>(i)]);
        m->Selected(true, false);
      }
      auto* key = ControlCast<COptionUI>(Find(Numbered(kKeyPrefix, i)));
      if (key != nullptr && key->IsVisible()) {
        key->SetSelectedTextColor(highlightColour_);
        key->SetHotTextColor(highlightColour_);
        key->SetPushedTextColor(highlightColour_);
        key->Selected(true, false);
      }
    }
  }
  // The pair of the control the pointer is on lights up.
  const int n = MouseKeyNumber(leftName.ToUtf8());
  if (n < 0) return;
  const bool leftMark = Contains(leftName, kMarkPrefix);
  // "btn_MouseKey_Mark3" leads to "btn_MouseKey_Click3" and the other way round.
  auto* pair = ControlCast<COptionUI>(Find(Numbered(leftMark ? kKeyPrefix : kMarkPrefix, n)));
  if (pair != nullptr && pair->IsVisible()) pair->Selected(true, false);
}

void MousePage::OnMouseKeyClick(const CDuiString& name) {
  const int n = MouseKeyNumber(name.ToUtf8());
  // Beyond this point n is used as an index, by HighlightKey among others.
  if (n < 0 || n >= kMousePageKeys) return;
  ShowKeyPanel(true);
  // The page keeps the number for drawing the marks; the controller needs it for the key's apply.
  editedKey_ = n;
  controller_.SetEditedKey(n);
  for (int i = 0; i < kMousePageKeys; ++i) HighlightKey(i, i == n);
  // The clicked option toggles itself after this click: it is left unchecked here so that
  // the toggle leaves it checked.
  if (auto* clicked = ControlCast<COptionUI>(Find(name))) clicked->Selected(false, false);
  // The popup is opened with the key's name even if its mark was clicked, so that PopSetValue can
  // find the entry in the key map.
  popup_.Open(MouseKeyName(n));
}

// ---- DPI

void MousePage::OnDpiStageEnable(CControlUI* box) {
  auto* option = ControlCast<COptionUI>(box);
  const int b = option != nullptr ? LastDigit(option->GetName()) : -1;
  if (b < 0) return;
  const int p = std::clamp(Profile(), 0, 2);
  // The click comes before the box toggles: its state after the click is the other one.
  const bool enabled = !option->IsSelected();
  // The model may refuse the change. Then nothing is sent, and the box has to end up checked as
  // before.
  if (!Model().SetDpiStageEnabled(p, b, enabled)) {
    option->Selected(false, false);  // the click's own toggle leaves it checked
    return;
  }
  // Read after the model's call, so that a current stage changed by it is the one selected.
  const MouseAdvProfile& adv = Model().adv[static_cast<size_t>(p)];
  if (auto* current =
          ControlCast<COptionUI>(Find(Numbered(mouse_page::kStageOptionPrefix, adv.currentStage))))
    current->Selected(true, false);
  if (CControlUI* c = Find(Numbered(mouse_page::kStageOptionPrefix, b))) c->SetEnabled(enabled);
  if (CControlUI* c = Find(Numbered(mouse_page::kStageColourPrefix, b))) c->SetEnabled(enabled);
  ShowDpiSlider();
  RequestApply(ApplySetting::DpiTable);
}

// Commits the typed DPI: the nearest gear goes into the current stage, the controls showing it are
// updated, and the change is sent. An entry that gives no gear is replaced by the stage's present
// text.
void MousePage::OnDpiEditorCommit(bool returnKey) {
  // Set when this call comes from the focus change made at the end of a Return entry. That entry
  // is already stored, so this one is skipped.
  if (ignoreNextSelection_) {
    ignoreNextSelection_ = false;
    return;
  }
  CControlUI* editor = Find(kDpiEditor);
  if (editor == nullptr) return;
  std::string text = editor->GetText().ToUtf8();
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  const int gear = Model().NearestDpiGear(Trim(text));
  if (gear < 0) {
    ShowCurrentDpiText();
    return;
  }
  const int p = std::clamp(Profile(), 0, 2);
  MouseAdvProfile& adv = Model().adv[static_cast<size_t>(p)];
  const int stage = std::clamp(adv.currentStage, 0, kDpiStages - 1);
  adv.stages[static_cast<size_t>(stage)].gear = gear;
  const CDuiString gearText = CDuiString::FromUtf8(Model().DpiGearText(gear));
  if (auto* slider = ControlCast<CSliderUI>(Find(kDpiSlider))) slider->SetValue(gear);
  editor->SetText(gearText);
  if (CControlUI* c = Find(Numbered(mouse_page::kStageOptionPrefix, stage))) c->SetText(gearText);
  if (CControlUI* c = Find(kDpiValue)) c->SetText(gearText);
  // Passes send as true, so a typed value goes through the controller's RequestApply instead of
  // being posted.
  RequestApply(ApplySetting::DpiTable, true);
  // A number the sensor has no step for is set to the nearest step: the user is told which.
  const std::string entered = Trim(text);
  // Keeps the leading digits: "850 dpi" gives "850". If the nearest step is 800, the message names
  // 850 and 800; typing "800" gives none, and neither does an entry that does not start with a
  // digit.
  const std::string typed = entered.substr(0, entered.find_first_not_of("0123456789"));
  if (const std::string taken = Model().DpiGearText(gear); !typed.empty() && typed != taken) {
    std::u16string said = mouseTexts_.Text(u"DpiStep", u"The sensor has no step for %1 DPI: %2 DPI is set.");
    // Each placeholder is searched for by itself, so a translation may put them in either order or
    // leave one out.
    for (const auto& [place, value] : {std::pair{u"%1", typed}, std::pair{u"%2", taken}}) {
      if (const size_t at = said.find(place); at != std::u16string::npos) said.replace(at, 2, Utf8ToUtf16(value));
    }
    ShowMessageModeless(Window(), MouseText(u"Tip", u"Tip"), CDuiString(std::move(said)), MouseText(u"MessageOK", u"OK"));
  }
  if (returnKey) {
    // Its killfocus is not a second entry.
    ignoreNextSelection_ = true;
    if (CControlUI* temp = Find(kTempButton)) {
      // Moving the focus makes the editor lose it, which leads back into this method while the
      // flag is up.
      temp->SetFocus();
    } else {
      pm_.SetFocus(nullptr);
    }
  }
  // Lowered again here, so that no later selection or entry is swallowed by mistake.
  ignoreNextSelection_ = false;
}

// ---- lighting

void MousePage::OnLedColorEnable(CControlUI* box) {
  auto* option = ControlCast<COptionUI>(box);
  const int b = option != nullptr ? LastDigit(option->GetName()) : -1;
  // A name without a digit, or with one past the seven colours, is ignored; b is used as an index
  // below.
  if (b < 0 || b >= 7) return;
  const int p = std::clamp(Profile(), 0, 2);
  const int m = std::clamp(controller_.CurrentLedMode(), 0, kLedModes - 1);
  LedMode& record = Model().lighting[static_cast<size_t>(p)][static_cast<size_t>(m)];
  if (record.colours.size() < 7) record.colours.resize(7);
  const bool enabled = !option->IsSelected();
  // Stored first and then tested, so that the test covers the record as it would become.
  record.colours[static_cast<size_t>(b)].enabled = enabled ? 1 : 0;
  const bool any = std::any_of(record.colours.begin(), record.colours.end(),
                               [](const LedColour& c) { return c.enabled != 0; });
  // At least one colour stays on. If colour 2 is the last one and is clicked, it goes to 0, none
  // is left, and it is set back to 1; nothing is sent.
  if (!any) {
    record.colours[static_cast<size_t>(b)].enabled = 1;
    option->Selected(false, false);  // the click's own toggle leaves it checked
    return;
  }
  if (CControlUI* c = Find(mouse_page::kColourValues[b])) c->SetEnabled(enabled);
  RequestApply(ApplySetting::Lighting);
}

// ---- pop-ups

void MousePage::OpenColorPicker(CControlUI* button) {
  if (button == nullptr) return;
  // The picker opens when a colour button gets the focus. Moving the focus away lets a second
  // click on the same button open it again.
  if (CControlUI* temp = Find(kTempButton)) temp->SetFocus();
  // The name is kept instead of the pointer; PopColorOk finds the button by it when the colour
  // arrives.
  colourButton_ = button->GetName().ToUtf8();
  HWND owner = Window();
  CWindowWnd* window = owner != nullptr ? CWindowWnd::FromHandle(owner) : nullptr;
  const RECT rc = window != nullptr ? window->GetWindowRect() : RECT{};
  // The place is counted from the window's corner: with the window at 100, 50 the picker is asked
  // for at 510, 250. Without a window the corner is 0, 0.
  ShowColorPicker(owner, CPopColorWnd::kMouse, button->GetBkColor(), rc.left + 410, rc.top + 200, 374, 480,
                  programFolder_, [this](DWORD colour) { PopColorOk(colour); });
}

void MousePage::OpenMoreMenu(CControlUI* button) {
  // An earlier menu is closed before the assignment below destroys its object.
  if (moreMenu_) moreMenu_->Close();
  moreMenu_ = std::make_unique<CMenuWnd>();
  HWND owner = Window();
  CWindowWnd* window = owner != nullptr ? CWindowWnd::FromHandle(owner) : nullptr;
  const RECT rc = button != nullptr ? button->GetPos() : RECT{};
  // The menu hangs from the button's lower left corner. The button's place is relative to the
  // window, so it is turned into screen coordinates when the window is known.
  POINT pt{rc.left, rc.bottom};
  if (window != nullptr) pt = window->ClientToScreen(pt);
  // If the menu cannot be set up, the object is dropped, and the next call does not try to close
  // it.
  if (!moreMenu_->Init(u"mouse_exmenu.xml", pt, &pm_, [this](const MenuCmd& item) { OnMenuCommand(item.name); }))
    moreMenu_.reset();
}

}  // namespace zorv
