// The main window's "small windows" part (see SmallWindows.h).

#include "app/SmallWindows.h"

#include "app/AutoUpdate.h"
#include "app/SoftVersion.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/SleepTimeWnd.h"
#include "macro/PopMacroSetWnd.h"
#include "mouse/MouseController.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/ApplyProgress.h"
#include "ui/LanguageTexts.h"
#include "ui/NamedControls.h"
#include "ui/PopTipWnd.h"

namespace zorv {

SmallWindows::SmallWindows(Links links) : links_(std::move(links)) {}

SmallWindows::~SmallWindows() = default;

// ---- the tip window and the DPI popup ---------------------------------------------------------------------

void SmallWindows::Create() {
  tipWindow_ = std::make_unique<CPopTipWnd>();
  if (tipWindow_->CreateHidden(Window().GetHWND()) == nullptr) {
    LogWarning("the tip window could not be created");
    tipWindow_.reset();
  }
  dpiPopup_ = std::make_unique<DpiPopup>();
  if (dpiPopup_->CreateHidden(Window().GetHWND()) == nullptr) {
    LogWarning("the DPI popup could not be created");
    dpiPopup_.reset();
  }
}

void SmallWindows::HideTipWindow() {
  if (tipWindow_ != nullptr && IsWindow(tipWindow_->GetHWND())) tipWindow_->ShowWindow(false, false);
}

void SmallWindows::SetDpiSliderMax(int gearCount) {
  if (dpiPopup_ != nullptr) dpiPopup_->SetDpiSliderMax(gearCount);
}

void SmallWindows::ShowDpiPopup(const std::string& deviceName, int stage, int gear, const std::string& dpiText,
                                int profile) {
  if (dpiPopup_ == nullptr || links_.settings->Int(setting::kDpiPopEn) == 0) return;
  const LanguageTexts& texts = *links_.texts;
  DpiPopupInfo info;
  info.stage = stage;
  info.sliderValue = gear;
  info.dpiText = CDuiString::FromUtf8(dpiText);
  info.deviceName = CDuiString::FromUtf8(deviceName);
  dpiPopup_->SetCaptionText(CDuiString(texts.mouse.Text(u"Current DPI Position")));
  const std::u16string profileKey = u"Profile" + Utf8ToUtf16(std::to_string(profile + 1));
  dpiPopup_->SetModeText(CDuiString(texts.mouse.Text(profileKey)));
  dpiPopup_->ShowDpiPopup(info);
}

// ---- the windows the main window opens --------------------------------------------------------------------

void SmallWindows::OpenSettingsWindow(int chargeCount, int closeChoice, int remind) {
  Dim(true);
  Setting::Options options;
  options.programFolder = links_.programFolder;
  options.configFolder = links_.userFolders.config;
  options.texts = SettingTexts();
  options.closeChoice = closeChoice;
  options.remind = remind;
  options.chargeCount = chargeCount;
  options.answers = this;
  // The window tells its end with SettingClosed, which takes the dimming away.
  Setting::Open(Window().GetHWND(), std::move(options));
}

std::vector<std::pair<CDuiString, CDuiString>> SmallWindows::SettingTexts() const {
  std::vector<std::pair<CDuiString, CDuiString>> table;
  for (const TextEntry& entry : links_.texts->othersUI.entries) table.emplace_back(entry.key, entry.text);
  // The window's message boxes.
  for (const TextEntry& entry : links_.texts->messages.entries) table.emplace_back(entry.key, entry.text);
  return table;
}

HWND SmallWindows::SettingsWindow() const { return FindWindow(u"setting", {}); }

void SmallWindows::SettingNotSaved(const WriteResult& failed) { links_.host->TellNotSaved(failed, SettingsWindow()); }

void SmallWindows::LanguageChanged() {
  // The settings window that asked speaks the new language too and stays in front of the
  // main window: its flags are left alone (changing them would make a new native window, put
  // behind the main window that its modal run blocks).
  if (HWND hwnd = SettingsWindow()) {
    if (auto* setting = dynamic_cast<Setting*>(CWindowWnd::FromHandle(hwnd))) {
      setting->TakeTexts(SettingTexts());
      setting->RaiseWindow();
    }
  }
}

void SmallWindows::OpenSleepTimeWindow(CControlUI* sender) {
  if (sender == nullptr || (sleepTimeWindow_ != nullptr && IsWindow(sleepTimeWindow_))) return;
  const RECT pos = sender->GetPos();
  const POINT topLeft = Window().ClientToScreen({pos.left, pos.top});
  const RECT onScreen{topLeft.x, topLeft.y, topLeft.x + pos.Width(), topLeft.y + pos.Height()};
  CSleepTimeWnd::Links links;
  links.programFolder = links_.userFolders.config;
  // The value goes to both kinds; the keyboard also hears when res/Set.ini could not keep it
  // (the mouse stores it itself and tells).
  links.setSleepTime = [this](int minutes, const std::optional<WriteResult>& notStored) {
    SendSleepTime(minutes, notStored);
  };
  sleepTimeWindow_ = CSleepTimeWnd::Open(Window().GetHWND(), onScreen, std::move(links));
}

void SmallWindows::CloseSleepTimeWindow() {
  if (sleepTimeWindow_ == nullptr) return;
  // The window object deletes itself when its window is gone.
  if (CWindowWnd* window = CWindowWnd::FromHandle(sleepTimeWindow_)) window->DestroyWindow();
  sleepTimeWindow_ = nullptr;
}

void SmallWindows::OpenVersionWindow() {
  // Dimmed behind it, as behind the other windows that hold the main window.
  Dim(true);
  SoftVersion version(links_.programFolder, *links_.texts, links_.userFolders.cache);
  version.RunModal(Window().GetHWND());
  Dim(false);
}

void SmallWindows::DestroyPopupWindows() {
  for (const char16_t* name : {CPopMacroSetWnd::kWindowName, u"setting"}) {
    HWND hwnd = FindWindow(u"", name);
    CWindowWnd* window = hwnd != nullptr ? CWindowWnd::FromHandle(hwnd) : nullptr;
    if (window == nullptr) continue;
    window->DestroyWindow();
  }
}

// ---- the main window's covers -----------------------------------------------------------------------------

void SmallWindows::Dim(bool dim) { SetControlVisible(Window().PaintManager(), apply_progress::kSettingOverlay, dim); }

void SmallWindows::ShowMask(bool show) {
  if (Window().PaintManager().FindControl(apply_progress::kOverlay) == nullptr) return;
  if (show) {
    Dim(false);
    SetControlVisible(Window().PaintManager(), apply_progress::kOverlay, true);
  } else {
    SetControlVisible(Window().PaintManager(), apply_progress::kOverlay, false);
  }
}

// ---- what the settings window tells ----------------------------------------------------------------------
// The mouse's settings go to its controller, device or not: it keeps what a busy or absent
// mouse is to get.

void SmallWindows::SetPowerSave(int choice) { links_.mouse->RequestPowerSave(choice); }

void SmallWindows::SetSleepTime(int minutes) { SendSleepTime(minutes, std::nullopt); }

void SmallWindows::SendSleepTime(int minutes, const std::optional<WriteResult>& notStored) {
  // res/Set.ini holds one sleep time, which both kinds load: whichever window set it, it
  // reaches both devices. A kind whose configuration is loaded sends it (now, or when its
  // device is back); a kind loaded later reads it from the file and sends it with its full
  // apply.
  if (!links_.keyboard->DataFolder().empty()) links_.keyboard->RequestSleepTime(minutes, notStored);
  if (links_.mouse->LoadedOrLoading()) links_.mouse->RequestSleepTime(minutes);
}

void SmallWindows::SetPowerDownTime(int minutes) { links_.mouse->RequestPowerDownTime(minutes); }

void SmallWindows::SetLineRipple(int straightLine, int ripple) {
  links_.mouse->RequestLineRipple(straightLine, ripple);
}

void SmallWindows::SetLod(int index) { links_.mouse->RequestLiftOff(index); }

void SmallWindows::SetLanguage(const std::string& id) { links_.host->ApplyLanguageId(id); }

void SmallWindows::CheckUpdate() {
  LaunchAutoUpdate(links_.programFolder, Window().GetHWND(), *links_.texts);
}

void SmallWindows::SettingClosed() {
  if (HWND setting = FindWindow(u"", u"setting")) {
    if (CWindowWnd* window = CWindowWnd::FromHandle(setting)) window->DestroyWindow();
  }
  Window().BringToFront();
  Dim(false);
  links_.host->BackFromSettings();
}

void SmallWindows::SetCloseOption(int choice) { links_.host->CloseOptionChosen(choice); }

void SmallWindows::SetRemind(int remind) { links_.host->RemindChosen(remind); }

}  // namespace zorv
