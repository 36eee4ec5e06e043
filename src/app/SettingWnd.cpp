/*
 * Fills the settings dialog from the [Set] section and turns what the user does in it into stored
 * values and calls to the opener. Initialise reads the section once into the fields and shows
 * them; after that Notify sorts control messages by type and hands them to the handlers for
 * selections, edits, sliders and clicks. The handlers keep the new state in the fields, since a
 * click arrives before its box toggles and the box alone cannot be trusted then. Tell calls the
 * opener inside the handler, while TellLater queues the call on the owner window so that it can
 * still run after this object is gone.
 */
#include "app/SettingWnd.h"

#include <algorithm>
#include <array>

#include "app/CloseWnd.h"
#include "keyboard/SleepTimeWnd.h"
#include "platform/AutoStart.h"
#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/SettingsFile.h"
#include "platform/TextHelpers.h"
#include "skin/OptionGroups.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"
#include "ui/ProgramWindows.h"

namespace zorv {
namespace {

// Limits in minutes for the sleep time, applied alike to the stored, the typed and the dragged
// value: 0 becomes 1 and 90 becomes 60.
constexpr int kSleepMin = 1;
constexpr int kSleepMax = 60;

}  // namespace

// Turning auto-hide on or off also comes here with `enable` true, because the hidden start is only
// the "-silent" argument inside the same entry. On removal `silent` plays no part and the
// remover's result is passed on unchanged.
int SetAutoStart(bool enable, std::string_view valueName, bool silent) {
  if (!enable) return RemoveAutoStartEntry(valueName);
  std::vector<std::string> args;
  if (silent) args.emplace_back("-silent");
  return WriteAutoStartEntry(valueName, ProgramFile(), args) ? 1 : 0;
}

// The initialisers depend on the order in which the header declares the members: options_ takes
// over the argument first, settingsPath_ is built from it, and the two stored times are then given
// that path. Moving a declaration would let one of them read a member that is not built yet.
Setting::Setting(Options options)
    : options_(std::move(options)),
      settingsPath_((options_.configFolder.empty() ? options_.programFolder : options_.configFolder) / "res" /
                    "Set.ini"),
      closeChoice_(options_.closeChoice),
      remind_(options_.remind),
      storedSleep_(settingsPath_, setting::kSleepTime),
      storedPowerDown_(settingsPath_, setting::kPDTime) {}

// The object has to come from new, because OnFinalMessage deletes it. HandleClick closes the
// window with 0 for "btn_close" and with 1 for "btn_update".
UINT Setting::Open(HWND owner, Options options) {
  // The main window's style, created hidden.
  ModalWindowPlace place;
  place.style = kMainWindowStyle & ~WS_VISIBLE;
  place.exStyle = 0;
  return RunModalWindow(std::unique_ptr<Setting>(new Setting(std::move(options))), owner, u"setting", place);
}

LRESULT Setting::HandleCustomMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& handled) {
  // However the window closes ("btn_close", "btn_update" or the window's own close), the
  // main window hears of it, so that it takes its overlay away and its texts back.
  if (msg == WM_CLOSE) TellLater([](SettingAnswers& a) { a.SettingClosed(); });
  // The message is only listened to here; left unhandled, WM_CLOSE goes on to the normal
  // processing that closes the window.
  handled = false;
  return 0;
}

// The call is over before this returns, so the callers' lambdas may capture locals and fields by
// reference.
void Setting::Tell(const std::function<void(SettingAnswers&)>& call) {
  if (options_.answers != nullptr) call(*options_.answers);
}

// The call runs after the handler has returned and perhaps after this window is deleted. It is
// therefore posted to the owner, takes a copy of the answers pointer instead of `this`, and must
// hold its own data by value, as the reminder's lambda does.
void Setting::TellLater(std::function<void(SettingAnswers&)> call) {
  if (options_.answers == nullptr) return;
  PostToWindow(GetOwner(), [answers = options_.answers, call = std::move(call)] { call(*answers); });
}

// The base class finishes first because the object ends here; no member may be touched after the
// delete.
void Setting::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  delete this;
}

// Keys match without regard to case, and the first of two equal keys wins. An empty optional means
// the table lacks the key, which differs from a key whose text is empty.
std::optional<CDuiString> Setting::QueryControlText(const CDuiString& key, const CDuiString& /*cls*/) {
  for (const auto& [k, text] : options_.texts) {
    if (k.CompareNoCase(key) == 0) return text;
  }
  return std::nullopt;
}

void Setting::InitWindow() {
  // The window's own table answers its controls; the main window keeps its texts.
  CResourceManager::ReloadText(m_pm);
}

// The new table must be in place before the reload, since the reload asks QueryControlText for the
// controls' texts.
void Setting::TakeTexts(std::vector<std::pair<CDuiString, CDuiString>> texts) {
  options_.texts = std::move(texts);
  CResourceManager::ReloadText(m_pm);
  m_pm.Invalidate();
}

COptionUI* Setting::Option(const char16_t* name) { return ControlCast<COptionUI>(m_pm.FindControl(name)); }

// The false keeps the option from raising a select-changed message, so setting a box from code
// does not come back as a user's change.
void Setting::SelectQuietly(const char16_t* name, bool selected) {
  if (COptionUI* o = Option(name)) o->Selected(selected, false);
}

// An option the skin lacks counts as off.
bool Setting::IsOn(const char16_t* name) {
  COptionUI* o = Option(name);
  return o != nullptr && o->IsSelected();
}

void Setting::Write(std::string_view key, int value, bool told) {
  SettingsFile settings(settingsPath_);
  if (settings.WriteInt("Set", key, value)) return;
  LogWarning("settings: cannot write [Set] " + std::string(key) + " to " + settingsPath_.string());
  if (told) Tell([failed = LastFailedWrite()](SettingAnswers& a) { a.SettingNotSaved(failed); });
}

void Setting::StoreFinished(SettledSetting& stored, int value) {
  if (!stored.Store(value)) LogWarning("settings: cannot write a time to " + settingsPath_.string());
}

void Setting::RaiseWindow() { BringToFront(); }

// Removing an entry that was not there returns -1 and still leaves things as asked, so for
// disabling only 0 is a failure. For enabling only 1 is a success.
bool Setting::StartEntryWritten(int result, bool enable) { return enable ? result == 1 : result != 0; }

// For example, to end on off the box is set on here, and the click's own toggle then turns it off.
void Setting::ShowAfterClick(const char16_t* name, bool selected) {
  // The click comes before the box toggles: it is set to the other state now, so that it ends
  // showing `selected`.
  SelectQuietly(name, !selected);
}

// Looks up like QueryControlText, but falls back to the key. HandleClick relies on this: getting
// the key back tells it that the text is missing.
CDuiString Setting::Text(std::u16string_view key) const {
  for (const auto& [k, text] : options_.texts) {
    if (k.CompareNoCase(CDuiString(key)) == 0) return text;
  }
  return CDuiString(key);
}

void Setting::TellStartEntryFailed() {
  LogWarning("settings: the desktop-session start entry cannot be written or removed");
  ShowMessageBox(GetHWND(), Text(u"Tip"), Text(u"StartEntryFailed"), 0, Text(u"OK"), {}, BoxIcon::Error);
}

void Setting::ShowPage(int index) {
  if (auto* tab = ControlCast<CTabLayoutUI>(m_pm.FindControl(u"setting_tab"))) tab->SelectItem(index);
}

void Setting::ShowMinutes(const char16_t* edit, const char16_t* slider, const char16_t* label, int value) {
  const CDuiString text = CDuiString::Formatted(u"%d", value);
  if (CControlUI* c = m_pm.FindControl(edit)) c->SetText(text);
  if (CControlUI* c = m_pm.FindControl(label)) c->SetText(text);
  if (auto* s = ControlCast<CSliderUI>(m_pm.FindControl(slider))) s->SetValue(value);
}

// Runs on the window-init message, when the skin's controls exist and can be found by name.
void Setting::Initialise() {
  // Every value the window shows is in [Set]: the section is read once.
  const SettingsFile::Section settings = SettingsFile(settingsPath_).ReadSection("Set");
  autoOpen_ = settings.Int(setting::kAutomaticallyOpenEn) != 0;
  autoHide_ = settings.Int(setting::kAutomaticallyHideEn) != 0;
  dpiPopupEnabled_ = settings.Int(setting::kDpiPopEn) != 0;
  overallLight_ = settings.Int(setting::kOverallLightControlEn) != 0;
  languageIndex_ = settings.Int(setting::kLanguage);
  if (CControlUI* c = m_pm.FindControl(u"setting_red_point")) c->SetVisible(false);

  {
    // Held to the end of this block. Without it, a select-changed message raised while stored
    // values are shown would write them back and send them to the mouse. Notify checks the mute
    // for that message type only.
    const RefreshMute::Hold quiet = showingStored_.Mute();
    if (auto* combo = ControlCast<CComboUI>(m_pm.FindControl(kLanguageList))) {
      const CDuiString id = CDuiString::FromUtf8(LanguageIndexToId(languageIndex_));
      for (int i = 0; i < combo->GetCount(); ++i) {
        // The entry is found by its name, not its position, so the list's order is free. If no
        // name matches, the list's selection stays as it was.
        if (combo->GetItemAt(i)->GetName() == id) {
          combo->SelectItem(i, false, false);
          break;
        }
      }
    }
    SelectQuietly(kAutoStartOption, autoOpen_);
    if (COptionUI* hide = Option(kAutoHideOption)) hide->SetEnabled(autoOpen_);
    SelectQuietly(kAutoHideOption, autoHide_);
    SelectQuietly(kDpiPopupOption, dpiPopupEnabled_);
    SelectQuietly(kLightModeOption, overallLight_);
    // Only the low byte is shown: a count of 300 would appear as 44.
    if (CControlUI* c = m_pm.FindControl(u"ChargeCntLabel"))
      c->SetText(CDuiString::Formatted(u"%d", options_.chargeCount & 0xFF));

    // The mouse's settings as they are stored, so that the window shows what is in effect.
    savePower_ = settings.Int(setting::kSavePowerSelect) != 0 ? 1 : 0;
    straightLine_ = settings.Int(setting::kStraightLineCorrectEn) != 0 ? 1 : 0;
    ripple_ = settings.Int(setting::kRippleCtrlEn) != 0 ? 1 : 0;
    SelectQuietly(kPowerSaveOption, savePower_ != 0);
    SelectQuietly(kStraightLineOption, straightLine_ != 0);
    SelectQuietly(kRippleOption, ripple_ != 0);
    // An index outside the group is ignored: lodIndex_ stays 0 and no option is selected here.
    // With two options, a stored 2 is such a value.
    if (const std::vector<CControlUI*>* group = m_pm.GetOptionGroup(kLodGroup)) {
      const int lod = settings.Int(setting::kLODHeight);
      if (lod >= 0 && lod < static_cast<int>(group->size())) {
        lodIndex_ = lod;
        if (auto* o = ControlCast<COptionUI>((*group)[static_cast<size_t>(lod)])) o->Selected(true, false);
      }
    }
    // A stored value out of range is corrected for display only; the file keeps it until the user
    // finishes a change.
    sleepMinutes_ = std::clamp(storedSleep_.Load(), kSleepMin, kSleepMax);
    ShowMinutes(CSleepTimeWnd::kEdit, CSleepTimeWnd::kSlider, CSleepTimeWnd::kValue, sleepMinutes_);
    // The power-down limits belong to the skin's slider, so without that slider the stored time is
    // not loaded and the field stays 0.
    if (auto* slider = ControlCast<CSliderUI>(m_pm.FindControl(kPowerDownSlider))) {
      powerDownTime_ = std::clamp(storedPowerDown_.Load(), slider->GetMinValue(), slider->GetMaxValue());
      ShowMinutes(kPowerDownEdit, kPowerDownSlider, kPowerDownValue, powerDownTime_);
    }
  }

  // These three come from the owner through Options, not from the section read above. A close
  // choice other than 0 shows as exit.
  SelectQuietly(CCloseWnd::kMinimiseOption, closeChoice_ == 0);
  SelectQuietly(CCloseWnd::kExitOption, closeChoice_ != 0);
  SelectQuietly(kRemindOption, remind_ != 0);
}

void Setting::Notify(TNotifyUI& msg) {
  const CDuiString& name = msg.sSenderName;
  const CDuiString& type = msg.sType;
  if (type == DUI_MSGTYPE_WINDOWINIT) {
    Initialise();
  } else if (type == DUI_MSGTYPE_ITEMSELECT) {
    if (name != kLanguageList) return;
    auto* combo = ControlCast<CComboUI>(msg.pSender);
    if (combo == nullptr || combo->GetCurSel() < 0) return;
    const CDuiString id = combo->GetItemAt(combo->GetCurSel())->GetName();
    // The window neither stores the language nor updates languageIndex_; the opener does the
    // switch and may call TakeTexts during this call. The id is a local copy, so it outlasts that.
    Tell([&](SettingAnswers& a) { a.SetLanguage(id.ToUtf8()); });
    m_pm.Invalidate();
  } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
    if (!showingStored_.On()) OnSelectChanged(name);
  } else if (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) {
    // Enter and a later loss of focus both arrive here, so one edit can be handled twice; the
    // second pass clamps and shows the same value again.
    OnEditDone(name);
  } else if (type == DUI_MSGTYPE_MOVEVALUECHANGED || type == DUI_MSGTYPE_VALUECHANGED) {
    OnSliderMoved(name, type == DUI_MSGTYPE_VALUECHANGED);
  } else if (type == DUI_MSGTYPE_CLICK) {
    HandleClick(name);
  }
}

// Unlike a click, this message comes after the option has changed, so IsOn already gives the new
// state. Boxes that HandleClick looks after have no branch here and are ignored.
void Setting::OnSelectChanged(const CDuiString& name) {
  if (name == kPowerSaveOption) {
    savePower_ = IsOn(kPowerSaveOption) ? 1 : 0;
    Write("SavePowerSelect", savePower_, false);
    Tell([&](SettingAnswers& a) { a.SetPowerSave(savePower_); });
  } else if (name == kStraightLineOption || name == kRippleOption) {
    // Both values are read and stored whichever box changed, because the opener takes them as a
    // pair.
    straightLine_ = IsOn(kStraightLineOption) ? 1 : 0;
    ripple_ = IsOn(kRippleOption) ? 1 : 0;
    Write("StraightLineCorrectEn", straightLine_, false);
    Write("RippleCtrlEn", ripple_, false);
    Tell([&](SettingAnswers& a) { a.SetLineRipple(straightLine_, ripple_); });
  } else if (name.Find(kLodGroup) >= 0) {
    const int index = GetOptionGroupSelIndex(m_pm, kLodGroup);
    // An index other than 0 or 1 keeps the last valid one, which is then written and told again.
    if (index == 0 || index == 1) lodIndex_ = index;
    Write("LODHeight", lodIndex_, false);
    Tell([&](SettingAnswers& a) { a.SetLod(lodIndex_); });
  }
}

void Setting::OnEditDone(const CDuiString& name) {
  if (name == CSleepTimeWnd::kEdit) {
    CControlUI* edit = m_pm.FindControl(name);
    // The clamped number is shown again in the edit, so typing 90 leaves 60 there as well as on
    // the slider and the label.
    sleepMinutes_ = std::clamp(TextToInt(edit->GetText().str()), kSleepMin, kSleepMax);
    ShowMinutes(CSleepTimeWnd::kEdit, CSleepTimeWnd::kSlider, CSleepTimeWnd::kValue, sleepMinutes_);
    StoreFinished(storedSleep_, sleepMinutes_);
    Tell([&](SettingAnswers& a) { a.SetSleepTime(sleepMinutes_); });
  } else if (name == kPowerDownEdit) {
    CControlUI* edit = m_pm.FindControl(name);
    auto* slider = ControlCast<CSliderUI>(m_pm.FindControl(kPowerDownSlider));
    const int lo = slider != nullptr ? slider->GetMinValue() : 0;
    const int hi = slider != nullptr ? slider->GetMaxValue() : 0;
    // std::clamp needs its lower bound not to exceed the upper one, which std::max ensures: limits
    // of 5 and 0 become 5 and 5. Without a slider both are 0, and so is the result.
    powerDownTime_ = std::clamp(TextToInt(edit->GetText().str()), lo, std::max(lo, hi));
    ShowMinutes(kPowerDownEdit, kPowerDownSlider, kPowerDownValue, powerDownTime_);
    StoreFinished(storedPowerDown_, powerDownTime_);
    Tell([&](SettingAnswers& a) { a.SetPowerDownTime(powerDownTime_); });
  }
}

void Setting::OnSliderMoved(const CDuiString& name, bool released) {
  auto* slider = ControlCast<CSliderUI>(m_pm.FindControl(name));
  if (slider == nullptr) return;
  if (name == CSleepTimeWnd::kSlider) {
    // The sleep time keeps to the fixed limits even if the skin gives its slider a wider range;
    // the power-down time below follows its slider's own range.
    sleepMinutes_ = std::clamp(slider->GetValue(), kSleepMin, kSleepMax);
    ShowMinutes(CSleepTimeWnd::kEdit, u"", CSleepTimeWnd::kValue, sleepMinutes_);
    // A drag shows every step; the file is written and the device told once it is let go.
    if (!released) return;
    StoreFinished(storedSleep_, sleepMinutes_);
    Tell([&](SettingAnswers& a) { a.SetSleepTime(sleepMinutes_); });
  } else if (name == kPowerDownSlider) {
    powerDownTime_ = std::clamp(slider->GetValue(), slider->GetMinValue(), slider->GetMaxValue());
    ShowMinutes(kPowerDownEdit, u"", kPowerDownValue, powerDownTime_);
    if (!released) return;
    StoreFinished(storedPowerDown_, powerDownTime_);
    Tell([&](SettingAnswers& a) { a.SetPowerDownTime(powerDownTime_); });
  }
}

void Setting::HandleClick(const CDuiString& name) {
  const SettingsFile settings(settingsPath_);
  if (name == u"btn_close") {
    Close(0);
  } else if (name == CCloseWnd::kMinimiseOption || name == CCloseWnd::kExitOption) {
    closeChoice_ = name == CCloseWnd::kMinimiseOption ? 0 : 1;
    SelectQuietly(CCloseWnd::kMinimiseOption, closeChoice_ == 0);
    SelectQuietly(CCloseWnd::kExitOption, closeChoice_ != 0);
    Tell([&](SettingAnswers& a) { a.SetCloseOption(closeChoice_); });
  } else if (name == kRemindOption) {
    // The click comes before the box changes: it is about to take the other state.
    remind_ = IsOn(kRemindOption) ? 0 : 1;
    TellLater([remind = remind_](SettingAnswers& a) { a.SetRemind(remind); });
  } else if (name == u"opt_routine") {
    // The boxes are set from the fields again each time a page is opened, so they agree with the
    // state the handlers hold.
    ShowPage(0);
    SelectQuietly(kAutoStartOption, autoOpen_);
    SelectQuietly(kAutoHideOption, autoHide_);
    SelectQuietly(kDpiPopupOption, dpiPopupEnabled_);
  } else if (name == u"opt_more") {
    ShowPage(1);
    SelectQuietly(kLightModeOption, overallLight_);
  } else if (name == u"opt_about") {
    ShowPage(2);
    if (CControlUI* c = m_pm.FindControl(u"setting_about_red_point")) c->SetVisible(false);
  } else if (name == kAutoStartOption) {
    const bool wanted = !autoOpen_;
    // The start entry is changed before the field and the file, so a failure leaves both at the
    // old state. "-silent" goes in only when the entry is being written and auto-hide is on.
    if (!StartEntryWritten(SetAutoStart(wanted, settings.Text(setting::kSoftName), wanted && autoHide_), wanted)) {
      // Nothing changed: the box keeps showing the truth, and the user hears why.
      ShowAfterClick(kAutoStartOption, autoOpen_);
      TellStartEntryFailed();
      return;
    }
    autoOpen_ = wanted;
    if (COptionUI* hide = Option(kAutoHideOption)) {
      hide->SetEnabled(autoOpen_);
      if (!autoOpen_) hide->Selected(false);
    }
    // Hiding at start exists only as an argument of the entry just removed, so it is dropped too,
    // with or without its box. Turning auto-start on later writes an entry without "-silent".
    if (!autoOpen_) autoHide_ = false;
    Write("AutomaticallyOpenEn", autoOpen_ ? 1 : 0);
    RaiseWindow();
    Write("AutomaticallyHideEn", autoHide_ ? 1 : 0);
    RaiseWindow();
  } else if (name == kAutoHideOption) {
    // The entry is rewritten with the opposite of the current auto-hide state; the field follows
    // only once that has worked.
    if (!StartEntryWritten(SetAutoStart(true, settings.Text(setting::kSoftName), !autoHide_), true)) {
      ShowAfterClick(kAutoHideOption, autoHide_);
      TellStartEntryFailed();
      return;
    }
    autoHide_ = !autoHide_;
    Write("AutomaticallyHideEn", autoHide_ ? 1 : 0);
    RaiseWindow();
  } else if (name == kDpiPopupOption) {
    dpiPopupEnabled_ = !dpiPopupEnabled_;
    Write("DpiPopEn", dpiPopupEnabled_ ? 1 : 0);
    RaiseWindow();
  } else if (name == kLightModeOption) {
    overallLight_ = !overallLight_;
    Write("OverallLightControlEn", overallLight_ ? 1 : 0);
    RaiseWindow();
  } else if (name.Find(u"link_") >= 0) {
    // A document or an address kept in the settings file, handed to the desktop's opener as
    // its only argument; never run as a program.
    const std::string target = settings.ReadText("Set", name.ToUtf8());
    if (!OpenDocumentOrAddress(target, options_.programFolder)) {
      constexpr std::u16string_view kOpenFailed = u"OpenFailed";
      std::u16string text = Text(kOpenFailed).str();
      if (text == kOpenFailed) text = u"%s could not be opened: the desktop has no program set up to open it.";
      // Only the first "%s" is replaced: "help.pdf" gives "help.pdf could not be opened: ...". A
      // translation without the mark is shown as it is.
      if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, Utf8ToUtf16(target));
      ShowMessageBox(GetHWND(), Text(u"Tip"), CDuiString(std::move(text)), 0, Text(u"OK"), {}, BoxIcon::Warning);
    }
  } else if (name == u"btn_update") {
    // Told at once, while SettingClosed is posted, so the opener hears of the update command
    // before it hears that the window closed.
    Tell([](SettingAnswers& a) { a.CheckUpdate(); });
    Close(1);
  }
}

}  // namespace zorv
