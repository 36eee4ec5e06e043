/*
 * Keeps the lighting controls and the current slot's lighting set in step, in both directions.
 * RefreshLedPage copies the edited record into the controls. OnNotify sorts what the user does by
 * message type and control name, and its handlers store the change in the model and then call
 * RequestApply. Two mutes stop the page from answering itself: ledRefresh_ while controls are
 * being filled, selectionMute_ around selections that must not reach the device.
 * RefreshLedModeList has to run before a refresh, since it reads the feature rows that decide
 * which controls a mode shows.
 */
#include "keyboard/KeyboardLightPage.h"

#include <algorithm>

#include "deviceconfig/ModelCapabilities.h"
#include "keyboard/KBSetPopup.h"
#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/Log.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/OptionGroups.h"
#include "ui/ContainerLayout.h"
#include "ui/LightingRows.h"
#include "ui/MsgWnd.h"
#include "ui/PopColorWnd.h"

namespace zorv {
namespace {

// Builds the names PlaceOf takes apart again: prefix "btn_KBLed_ColVal" and 3 give
// "btn_KBLed_ColVal3".
CDuiString Numbered(const char16_t* prefix, int k) {
  return CDuiString(prefix) + CDuiString::FromUtf8(std::to_string(k));
}

// The place k of a control name ending in one digit 0..6, or -1.
int PlaceOf(const CDuiString& name, const char16_t* prefix) {
  const CDuiString p(prefix);
  // Exactly one character may follow the prefix, so "btn_KBLed_ColVal12" gives -1 and the digit
  // read below is there.
  if (name.GetLength() != p.GetLength() + 1 || name.Left(p.GetLength()) != p) return -1;
  const char16_t digit = name.GetAt(p.GetLength());
  return digit >= u'0' && digit < u'0' + kLedColours ? digit - u'0' : -1;
}

// The lighting settings each element of a mode's row shows or hides.
const std::vector<LightingRowField>& LedRowFields() {
  // Built once, on the first call, and shared by later ones; a row's flags are matched against
  // this same list when they are checked, shown and tested for being empty.
  static const std::vector<LightingRowField> fields = [] {
    namespace row = led_row;
    std::vector<LightingRowField> f;
    f.push_back({row::kColourTitle, {kb_led::kColourTitleButton, kb_led::kColourTitle}});
    for (int k = 0; k < kLedColours; ++k) {
      // The button, switch and choice flags are three separate runs, each indexed by the place:
      // place 2 uses kColourPlace + 2, kColourSwitch + 2 and kColourChoice + 2.
      const auto place = static_cast<size_t>(k);
      f.push_back({row::kColourPlace + place, {Numbered(kb_led::kColourButton, k).str()}});
      f.push_back({row::kColourSwitch + place, {Numbered(kb_led::kColourSwitch, k).str()}});
      f.push_back({row::kColourChoice + place, {Numbered(kb_led::kColourChoice, k).str()}});
    }
    f.push_back({row::kBrightTitle, {kb_led::kBrightButton, kb_led::kBrightTitle}});
    f.push_back({row::kBrightSlider, {kb_led::kBrightSlider}});
    f.push_back({row::kBrightValue, {kb_led::kBrightText}});
    f.push_back({row::kSpeedTitle, {kb_led::kSpeedButton, kb_led::kSpeedTitle}});
    f.push_back({row::kSpeedSlider, {kb_led::kSpeedSlider}});
    f.push_back({row::kSpeedValue, {kb_led::kSpeedText}});
    f.push_back({row::kSymmetryTitle, {kb_led::kSymmetryTitle}});
    f.push_back({row::kSymmetrySwitch, {kb_led::kSymmetrySwitch}});
    f.push_back({row::kDirectionTitle, {kb_led::kDirectionButton, kb_led::kDirectionTitle}});
    for (size_t k = 0; k < std::size(kb_led::kDirections); ++k)
      f.push_back({row::kDirection + k, {kb_led::kDirections[k]}});
    return f;
  }();
  return fields;
}

}  // namespace

KeyboardLightPage::KeyboardLightPage(CPaintManagerUI& pm, KeyboardController& controller,
                                     std::filesystem::path programFolder, const RefreshMute& pageMute)
    : pm_(pm), controller_(controller), programFolder_(std::move(programFolder)), pageMute_(pageMute) {}

void KeyboardLightPage::TakeTexts(const LanguageTexts& texts) {
  // The controls take their texts by their keys.
  messages_ = texts.keyboard;
}

// ---- the model's side -----------------------------------------------------------------------

LedMode* KeyboardLightPage::EditedRecord() {
  KeyboardConfigModel& model = controller_.Model();
  const int slot = controller_.CurrentSlot();
  const int mode = controller_.CurrentLedMode();
  // Both indexes are checked before the arrays are touched; callers take null as nothing to show
  // or store.
  if (slot < 0 || slot >= kLedSetSlots || mode < 0 || mode >= kLedModes || !model.HasSlot(slot))
    return nullptr;
  LedMode& record = model.slotLedSets[static_cast<size_t>(slot)][static_cast<size_t>(mode)];
  // Brings the list to seven places, so callers may index 0..6 unchecked. This changes the model
  // even when the caller only wants to read.
  record.colours.resize(kLedColours);
  return &record;
}

// The chosen mode of a whole set is kept in its record 0, whichever mode that is. The value comes
// back as stored, so callers that use it as an index check its range first.
int KeyboardLightPage::SetMode() const {
  const KeyboardConfigModel& model = controller_.Model();
  const int slot = controller_.CurrentSlot();
  if (slot < 0 || slot >= kLedSetSlots) return 0;
  return model.slotLedSets[static_cast<size_t>(slot)][0].curselmode;
}

void KeyboardLightPage::FindSingleColourModes() {
  // A model without one of these modes has none: -1 matches no page mode.
  KeyboardConfigModel& model = controller_.Model();
  // Cleared first so that a mode found for an earlier map does not linger. If two modes carry the
  // same code, the later one in the map's order stays.
  model.singleColourModeA = -1;
  model.singleColourModeB = -1;
  for (const auto& [mode, code] : model.ledModeMap) {
    if (code == kb_led::kSingleColourCodeA) model.singleColourModeA = mode;
    if (code == kb_led::kSingleColourCodeB) model.singleColourModeB = mode;
  }
}

// Returns a pointer into the model so that a refresh and a user's choice update the same
// remembered place. It relies on FindSingleColourModes having run for the present mode map.
int* KeyboardLightPage::SingleColourOf(int mode) {
  KeyboardConfigModel& model = controller_.Model();
  if (mode == model.singleColourModeA) return &model.singleColourA;
  if (mode == model.singleColourModeB) return &model.singleColourB;
  return nullptr;
}

void KeyboardLightPage::RequestApply() {
  // The page's own selections are no changes. A change while the keyboard is busy is kept
  // by the controller for its next run.
  if (selectionMute_.On()) return;
  controller_.PostApply(ApplyRequest::Setting(ApplySetting::Lighting, controller_.CurrentSlot()));
}

CControlUI* KeyboardLightPage::Find(const CDuiString& name) const {
  return FindPageControl(pm_, kb_led::kRootControl, name);
}

// ---- position file ----------------------------------------------------------------------------

void KeyboardLightPage::LoadLayouts(const std::filesystem::path& skinFolder) {
  // Emptied before the file is read: after a failed read the page reports no placed controls
  // instead of those of the previous skin.
  layoutNames_.clear();
  rows_.Forget();
  const std::filesystem::path file = ResolvePathIgnoringCase(skinFolder, "Position/KBlight.json");
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    LogWarning("keyboard lighting page: cannot open " + file.string());
    ShowMessageModeless(pm_.GetPaintWindow(), CDuiString(messages_.Text(u"Tip")),
                        CDuiString(messages_.Text(u"Json Warn")), CDuiString(messages_.Text(u"MessageOK")),
                        BoxIcon::Warning);
    return;
  }
  ContainerLayout layout;
  LoadContainerLayout(layout, ParsePositionFile(bytes));
  ApplyContainerLayout(layout, pm_);
  layoutNames_ = CollectControlNames(layout);
}

// ---- refreshing the controls ------------------------------------------------------------------

void KeyboardLightPage::RefreshLedModeList() {
  // Read anew on each call, because the feature file belongs to the controller's present device.
  // ShowLedModeControls works from this copy.
  ledRows_ = ReadModelCapabilities(controller_.FeatureFile()).ledRows;
  auto* combo = ControlCast<CComboUI>(Find(kb_led::kModeCombo));
  ShowLightingModeItems(ledRows_, [this](const char16_t* name) { return Find(name); });
  const int mode = SetMode();
  // A recorded mode outside the range makes mode 0 the current one; the value in the set itself is
  // left alone.
  controller_.SetCurrentLedMode(mode >= 0 && mode < kLedModes ? mode : 0);
  if (combo != nullptr) combo->NeedUpdate();
}

void KeyboardLightPage::ShowLedModeControls(int mode) {
  // A mode the device takes as its header alone has nothing else to set.
  const std::map<int, int>& codes = controller_.Model().ledModeMap;
  const auto code = codes.find(mode);
  // A mode missing from the map counts as one whose record is sent, so its controls are not hidden
  // merely for lack of a code.
  const bool recordSent =
      code == codes.end() || LightingRecordAddress(static_cast<uint8_t>(code->second)).has_value();
  const auto row = ledRows_.find(mode);
  const bool rowRead = row != ledRows_.end() && LightingRowCovers(LedRowFields(), row->second);
  // Without a usable row there is no telling what to show, so the controls stay as they are. A
  // mode sent as its header alone needs no row and goes on.
  if (!rowRead && recordSent) return;
  // Reading row->second is valid here: if the record is sent, the return above has ruled out a
  // missing row. Otherwise the list is empty, which hides the settings.
  const std::vector<std::string> shown = recordSent ? row->second : std::vector<std::string>{};
  ShowLightingRowFields(LedRowFields(), shown, [this](const char16_t* name) { return Find(name); });
  // Runs after the fields are shown or hidden, since closing up depends on which rows are visible.
  rows_.CloseUp([this](const char16_t* name) { return Find(name); });
  if (CControlUI* none = Find(kb_led::kNoSettings)) none->SetVisible(!LightingRowShowsAny(LedRowFields(), shown));
}

void KeyboardLightPage::RefreshLedPage() {
  // Selecting options and moving sliders below can raise the same notifications as the user does;
  // while this is held, OnNotify and OnLedSlider do not store them.
  const RefreshMute::Hold muted = ledRefresh_.Mute();
  // Has to come before SingleColourOf, which compares against the modes found here.
  FindSingleColourModes();
  const int mode = controller_.CurrentLedMode();
  if (LedMode* record = EditedRecord()) {
    int* single = SingleColourOf(mode);
    for (int k = 0; k < kLedColours; ++k) {
      const LedColour& place = record->colours[static_cast<size_t>(k)];
      CControlUI* button = Find(Numbered(kb_led::kColourButton, k));
      if (button != nullptr) button->SetBkColor(place.colour);
      // In an ordinary mode each place has its own switch, and a place that is off also has its
      // colour button disabled.
      if (single == nullptr) {
        if (auto* box = ControlCast<COptionUI>(Find(Numbered(kb_led::kColourSwitch, k))))
          box->Selected(place.enabled != 0, false);
        if (button != nullptr) button->SetEnabled(place.enabled != 0);
      } else if (place.enabled != 0) {
        *single = k;
        // The lit place becomes the remembered choice. With places 2 and 5 both lit, the loop ends
        // with 5; with none lit, the earlier choice stays.
        if (auto* option = ControlCast<COptionUI>(Find(Numbered(kb_led::kColourChoice, k))))
          option->Selected(true, false);
      }
    }
    // An ordinary mode shown before may have left some of these buttons disabled.
    if (single != nullptr) {
      // Every place can be chosen in a single-colour mode.
      for (int k = 0; k < kLedColours; ++k) {
        if (CControlUI* button = Find(Numbered(kb_led::kColourButton, k))) button->SetEnabled(true);
      }
    }
    ShowSliderValue(kb_led::kBrightSlider, kb_led::kBrightText, record->brightnessvalue);
    ShowSliderValue(kb_led::kSpeedSlider, kb_led::kSpeedText, record->frequencyvalue);
    SelectModeItem(SetMode());
    SelectOptionGroupItem(pm_, kb_led::kDirectionGroup, record->directionsel);
  }
  // Also done without a record, so the visible rows still follow the mode.
  ShowLedModeControls(SetMode());
}

void KeyboardLightPage::ShowSliderValue(const char16_t* slider, const char16_t* label, int value) {
  if (auto* s = ControlCast<CSliderUI>(Find(slider))) s->SetValue(value);
  if (CControlUI* l = Find(label)) l->SetText(CDuiString::FromUtf8(std::to_string(value)));
}

void KeyboardLightPage::SelectModeItem(int mode) {
  auto* combo = ControlCast<CComboUI>(Find(kb_led::kModeCombo));
  // The mode number is used directly as the item index, so a mode beyond the list's items leaves
  // the selection unchanged.
  if (combo != nullptr && mode >= 0 && mode < combo->GetCount()) combo->SelectItem(mode);
}

void KeyboardLightPage::SelectLedModeUi(int mode) {
  // Holds only the selection mute: an item selection raised here can still reach OnModeChosen and
  // be stored in the model, but RequestApply then does nothing.
  const RefreshMute::Hold muted = selectionMute_.Mute();
  SelectModeItem(mode);
  RefreshLedPage();
}

void KeyboardLightPage::SelectLedModeListItem(int mode) {
  // Holds the refresh mute instead, so OnNotify claims the item selection without calling
  // OnModeChosen, and the model keeps its mode.
  const RefreshMute::Hold muted = ledRefresh_.Mute();
  SelectModeItem(mode);
}

// ---- the user's changes -----------------------------------------------------------------------

bool KeyboardLightPage::OnNotify(TNotifyUI& msg) {
  // The result says whose control it was, not whether anything changed: a notification dropped
  // because of a mute still returns true, which keeps it from being offered elsewhere.
  const CDuiString& name = msg.sSenderName;
  if (msg.sType == DUI_MSGTYPE_SETFOCUS) {
    // A colour button opens the picker when it gains the focus, not on a click.
    if (PlaceOf(name, kb_led::kColourButton) < 0) return false;
    OpenColorPicker(name);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    const int k = PlaceOf(name, kb_led::kColourSwitch);
    if (k < 0) return false;
    OnLedColorEnable(k, ControlCast<COptionUI>(msg.pSender));
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_MOVEVALUECHANGED || msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    if (name != kb_led::kBrightSlider && name != kb_led::kSpeedSlider) return false;
    OnLedSlider(msg);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    auto* option = ControlCast<COptionUI>(msg.pSender);
    if (option == nullptr) return false;
    const CDuiString group = option->GetGroup();
    if (group != kb_led::kDirectionGroup && group != kb_led::kSingleColourGroup) {
      // A colour switch was already dealt with at its click, so its change of selection is claimed
      // here and nothing more is done.
      return PlaceOf(name, kb_led::kColourSwitch) >= 0;
    }
    // When a choice moves within a group, the option losing it is ignored; only the one now
    // selected is stored.
    if (!pageMute_.On() && !ledRefresh_.On() && option->IsSelected()) OnLedSelectChanged(group);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    if (name != kb_led::kModeCombo) return false;
    if (!pageMute_.On() && !ledRefresh_.On() && !controller_.Refreshing()) OnModeChosen();
    return true;
  }
  return false;
}

bool KeyboardLightPage::PopColorOk(DWORD colour) {
  // The picker answers with a colour alone; the button it belongs to is the key OpenColorPicker
  // left in the controller. The check below also guarantees OnColourChosen a valid place.
  const CDuiString key = CDuiString::FromUtf8(controller_.LastEditedKey());
  if (PlaceOf(key, kb_led::kColourButton) < 0) return false;
  OnColourChosen(key, colour);
  return true;
}

void KeyboardLightPage::OnModeChosen() {
  auto* combo = ControlCast<CComboUI>(Find(kb_led::kModeCombo));
  const int mode = combo != nullptr ? combo->GetCurSel() : -1;
  const int slot = controller_.CurrentSlot();
  if (mode < 0 || mode >= kLedModes || slot < 0 || slot >= kLedSetSlots || !controller_.Model().HasSlot(slot))
    return;
  // Stored in record 0, where SetMode reads it. Choosing mode 5 writes 5 there, and the current
  // mode set next makes EditedRecord return record 5, so both must be set before the refresh.
  controller_.Model().slotLedSets[static_cast<size_t>(slot)][0].curselmode = mode;
  controller_.SetCurrentLedMode(mode);
  RefreshLedPage();
  RequestApply();
}

void KeyboardLightPage::OpenColorPicker(const CDuiString& button) {
  CControlUI* control = Find(button);
  if (control == nullptr) return;
  // Moves the focus off the button, so that choosing the same button again gives a new focus
  // notification and reopens the picker.
  if (CControlUI* sink = Find(kb_led::kFocusSink)) sink->SetFocus();
  controller_.SetLastEditedKey(button.ToUtf8());
  const HWND owner = pm_.GetPaintWindow();
  RECT at{0, 0, 0, 0};
  // The picker is placed relative to the window: with its corner at 100, 50 it opens at 510, 250.
  // Without a window the offsets count from 0, 0.
  if (CWindowWnd* window = CWindowWnd::FromHandle(owner)) at = window->GetWindowRect();
  // The callback uses this page, so the page has to outlive any answer from the picker.
  ShowColorPicker(owner, CPopColorWnd::kKeyboard, control->GetBkColor(), at.left + kb_led::kPickerX,
                  at.top + kb_led::kPickerY, kb_led::kPickerWidth, kb_led::kPickerHeight, programFolder_,
                  [this](DWORD colour) { PopColorOk(colour); });
}

void KeyboardLightPage::OnColourChosen(const CDuiString& button, DWORD colour) {
  const int k = PlaceOf(button, kb_led::kColourButton);
  if (CControlUI* control = Find(button)) control->SetBkColor(colour);
  if (ledRefresh_.On()) return;
  LedMode* record = EditedRecord();
  if (record == nullptr) return;
  record->colours[static_cast<size_t>(k)].colour = colour;
  // Written at once, also a place a single-colour mode does not light now: the keyboard and
  // the profile file hold it when the user chooses that place later.
  RequestApply();
}

void KeyboardLightPage::OnLedColorEnable(int k, COptionUI* box) {
  LedMode* record = EditedRecord();
  if (record == nullptr || box == nullptr) return;
  // The click comes before the box changes: it is about to take the other state.
  LedColour& place = record->colours[static_cast<size_t>(k)];
  // A box still selected at the click is being switched off, so 0 is stored; an unselected one
  // stores 1.
  place.enabled = box->IsSelected() ? 0 : 1;
  const bool anyLit = std::any_of(record->colours.begin(), record->colours.end(),
                                  [](const LedColour& c) { return c.enabled != 0; });
  if (!anyLit) {
    // The last lit colour stays on: the box is cleared so that the pending change checks it.
    place.enabled = 1;
    box->Selected(false, false);
  } else if (CControlUI* button = Find(Numbered(kb_led::kColourButton, k))) {
    // Reached only when some place stays lit; when the last one is refused, its button is still
    // enabled and needs no change.
    button->SetEnabled(place.enabled != 0);
  }
  RequestApply();
}

void KeyboardLightPage::OnLedSlider(TNotifyUI& msg) {
  if (ledRefresh_.On()) return;
  auto* slider = ControlCast<CSliderUI>(msg.pSender);
  LedMode* record = EditedRecord();
  if (slider == nullptr || record == nullptr) return;
  int value = slider->GetValue();
  // The lowest value stored is 1: a slider dragged to 0 is put back to 1, so the control, the
  // label and the record agree.
  if (value < 1) {
    value = 1;
    slider->SetValue(value);
  }
  // OnNotify lets only the two sliders through, so whatever is not brightness is speed.
  const bool bright = msg.sSenderName == kb_led::kBrightSlider;
  (bright ? record->brightnessvalue : record->frequencyvalue) = value;
  if (CControlUI* label = Find(bright ? kb_led::kBrightText : kb_led::kSpeedText))
    label->SetText(CDuiString::FromUtf8(std::to_string(value)));
  // While the slider moves, the record and label follow each step, but the device is asked only on
  // the final value.
  if (msg.sType == DUI_MSGTYPE_VALUECHANGED) RequestApply();
}

void KeyboardLightPage::OnLedSelectChanged(const CDuiString& group) {
  LedMode* record = EditedRecord();
  if (record == nullptr) return;
  // The index is the option's position in its group, and it is stored as the direction or used as
  // the colour place.
  const int index = GetOptionGroupSelIndex(pm_, group);
  if (index < 0) return;
  if (group == kb_led::kDirectionGroup) {
    record->directionsel = index;
  } else {
    if (index >= kLedColours) return;
    if (int* single = SingleColourOf(controller_.CurrentLedMode())) {
      // Puts out the former choice so that one place stays lit: going from 2 to 5 clears place 2,
      // remembers 5 and lights 5 below. The range check covers a remembered value that is no
      // place.
      if (*single >= 0 && *single < kLedColours) record->colours[static_cast<size_t>(*single)].enabled = 0;
      *single = index;
    }
    record->colours[static_cast<size_t>(index)].enabled = 1;
  }
  RequestApply();
}

}  // namespace zorv
