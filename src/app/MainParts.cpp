// Where the main window meets the pieces built elsewhere: the status polls and the device
// keys (battery, charging mark), the tip window and the DPI popup, the input readers, the
// event dispatcher and the wireless link, the connection box, the small windows (close
// prompt, settings, sleep time, version) and the update command, the mouse's apply requests
// and power settings, and the macro page with its recording. Each function hands its work
// to the piece that does it.

#include <any>

#include "app/AutoUpdate.h"
#include "app/CloseWnd.h"
#include "app/MainWindow.h"
#include "app/MainWindowParts.h"
#include "app/SettingWnd.h"
#include "app/SoftVersion.h"
#include "keyboard/SleepTimeWnd.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "skin/FileDialog.h"
#include "ui/MsgWnd.h"
#include "ui/PopTipWnd.h"

namespace zorv {

namespace {

// The box that follows a wireless connection failing again and again: its confirm button
// ends the program.
constexpr int kBoxWirelessFailed = 3;

}  // namespace

// ---- status polls and device keys ---------------------------------------------------------------------

void CZorvMainWnd::KeyboardStatusPoll(WPARAM force, LPARAM takeStatus) {
  keyboardEvents_->OnStatusPoll(force != 0, takeStatus != 0);
}

void CZorvMainWnd::MouseStatusPoll(WPARAM force, LPARAM takeStatus) {
  mouseEvents_->OnStatusPoll(force != 0, takeStatus != 0);
}

bool CZorvMainWnd::EntryIsMouse(LPARAM entry) const {
  const DeviceEntry* e = entry >= 0 ? Entry(static_cast<size_t>(entry)) : nullptr;
  return e != nullptr && e->DevType == kDevTypeMouse;
}

void CZorvMainWnd::OnDeviceDpiKey(WPARAM wParam, LPARAM entry) {
  if (!EntryIsMouse(entry)) return;
  mouseEvents_->OnDpiKey(wParam, static_cast<int>(entry), EntryPresent(static_cast<size_t>(entry)),
                         entry == currentDeviceIndex_);
}

void CZorvMainWnd::OnDeviceProfileKey(WPARAM wParam, LPARAM entry) {
  if (entry < 0 || Entry(static_cast<size_t>(entry)) == nullptr) return;
  const bool present = EntryPresent(static_cast<size_t>(entry));
  const bool current = entry == currentDeviceIndex_;
  if (EntryIsMouse(entry)) {
    mouseEvents_->OnProfileKey(wParam, present, current);
  } else {
    keyboardEvents_->OnProfileKey(static_cast<int>(wParam), present, current);
  }
}

void CZorvMainWnd::OnDeviceFuncKey(WPARAM wParam, LPARAM entry) {
  if (entry < 0 || Entry(static_cast<size_t>(entry)) == nullptr) return;
  const bool present = EntryPresent(static_cast<size_t>(entry));
  if (EntryIsMouse(entry)) {
    mouseEvents_->OnFunctionKey(wParam, present);
  } else {
    keyboardEvents_->OnFunctionKey(static_cast<int>(wParam), present);
  }
}

void CZorvMainWnd::OnDeviceRateKey(WPARAM wParam, LPARAM entry) {
  if (!EntryIsMouse(entry)) return;
  mouseEvents_->OnRateKey(wParam, EntryPresent(static_cast<size_t>(entry)));
}

void CZorvMainWnd::ShowBattery(int level, bool backgroundColour) {
  CControlUI* colours = m_pm.FindControl(u"battery_progress2");
  if (auto* progress = ControlCast<CProgressUI>(m_pm.FindControl(u"battery_progress"))) {
    if (colours != nullptr)
      progress->SetForeColor(backgroundColour ? colours->GetBkColor() : colours->GetForeColor());
    progress->SetValue(level);
  }
  if (CControlUI* text = m_pm.FindControl(u"battery_Text"))
    text->SetText(CDuiString::FromUtf8(std::to_string(level)));
}

void CZorvMainWnd::ShowCharging(bool visible) { SetControlVisible(u"in_charge", visible); }

// ---- the tip window and the DPI popup
// ----------------------------------------------------------------------

void CZorvMainWnd::CreateTipWindow() {
  tipWindow_ = std::make_unique<CPopTipWnd>();
  if (tipWindow_->CreateHidden(GetHWND()) == nullptr) {
    LogWarning("the tip window could not be created");
    tipWindow_.reset();
  }
  dpiPopup_ = std::make_unique<DpiPopup>();
  if (dpiPopup_->CreateHidden(GetHWND()) == nullptr) {
    LogWarning("the DPI popup could not be created");
    dpiPopup_.reset();
  }
}

void CZorvMainWnd::HideTipWindow() {
  if (tipWindow_ != nullptr && IsWindow(tipWindow_->GetHWND())) tipWindow_->ShowWindow(false, false);
}

void CZorvMainWnd::SetDpiSliderMax(int gearCount) {
  if (dpiPopup_ != nullptr) dpiPopup_->SetDpiSliderMax(gearCount);
}

void CZorvMainWnd::ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText,
                                int profile) {
  if (dpiPopup_ == nullptr || settings_.Int(setting::kDpiPopEn) == 0) return;
  const DeviceEntry* entry = entryIndex >= 0 ? Entry(static_cast<size_t>(entryIndex)) : nullptr;
  DpiPopupInfo info;
  info.stage = stage;
  info.sliderValue = gear;
  info.dpiText = CDuiString::FromUtf8(dpiText);
  if (entry != nullptr) info.deviceName = CDuiString::FromUtf8(entry->UITextName);
  dpiPopup_->SetCaptionText(CDuiString(texts_.mouse.Text(u"Current DPI Position")));
  const std::u16string profileKey = u"Profile" + Utf8ToUtf16(std::to_string(profile + 1));
  dpiPopup_->SetModeText(CDuiString(texts_.mouse.Text(profileKey)));
  dpiPopup_->ShowDpiPopup(info);
}

// ---- readers, dispatcher, wireless link -----------------------------------------------------------------

void CZorvMainWnd::StartDispatcher() { deviceEvents_->StartDispatcher(); }
void CZorvMainWnd::StartReaderThreads() { deviceEvents_->StartReaderThreads(); }
void CZorvMainWnd::StopDeviceThreads() { deviceEvents_->Stop(); }

bool CZorvMainWnd::RegisterWirelessComponent() {
  // The component reports from its own threads: its events are posted to the window it was
  // given, and are dropped once that window is gone.
  WirelessEventSink sink = [](uint64_t window, uint32_t message, int32_t code, const std::string& text) {
    zorv::PostMessage(reinterpret_cast<HWND>(window), message, 0, static_cast<LPARAM>(code), std::any(text));
  };
  FeatureTransport& transport = deviceLink_->transport();
  if (makeWirelessComponent_) {
    std::shared_ptr<WirelessLinkComponent> component = makeWirelessComponent_(std::move(sink));
    transport.SetWirelessComponent(component);
    return component != nullptr;
  }
  const std::filesystem::path registration = DefaultWirelessRegistrationFile();
  if (std::shared_ptr<WirelessLinkComponent> component =
          LoadWirelessComponent(registration, std::move(sink))) {
    transport.SetWirelessComponent(std::move(component));
  }
  return zorv::RegisterWirelessComponent(registration, programFolder_) != 0;
}

void CZorvMainWnd::ConnectWireless() { wirelessLink_->ConnectWireless(); }

void CZorvMainWnd::OnWirelessEvent(LPARAM code, const std::string& text) {
  wirelessLink_->OnWirelessEvent(static_cast<int32_t>(code), text);
}

// ---- the connection box ----------------------------------------------------------------------------------

int CZorvMainWnd::ConnectionBoxKind() const {
  return connectionBox_ != nullptr && IsWindow(connectionBox_) ? connectionBoxKind_ : 0;
}

void CZorvMainWnd::ShowConnectionBox(int kind, const CDuiString& title, const CDuiString& text) {
  CloseConnectionBox();
  // The failure box ends the program with its confirm button; the others hide it with their
  // close button (WM_MSGBOX_CLOSED).
  auto* box = kind == kBoxWirelessFailed ? new CMsgWnd(0, CMsgWnd::kOrdinary, true) : new CMsgWnd(2, kind);
  const HWND hwnd =
      box->Create(GetHWND(), CMsgWnd::kWindowName, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
  if (hwnd == nullptr) {
    delete box;
    LogWarning("the connection box could not be created: " + text.ToUtf8());
    return;
  }
  box->SetTitle(title);
  box->SetMessageText(text);
  box->ShowWindow(true, false);
  connectionBox_ = hwnd;
  connectionBoxKind_ = kind;
  connectionBoxText_ = text;
  LogInfo("connection: " + (title.IsEmpty() ? std::string() : title.ToUtf8() + ": ") + text.ToUtf8());
}

void CZorvMainWnd::ShowConnectionMessage(const std::string& text) {
  // Without a wireless link component nothing more is said: the component is no part of the
  // program, and the connection box that the state calls for (no device) tells the user what
  // to do. While the window is hidden no box is made.
  if (WindowHidden() || text == kWirelessUnavailableText) {
    LogInfo("wireless link: " + text);
    return;
  }
  const bool failed = text == kWirelessFailedText;
  const CDuiString shown = failed ? CDuiString(texts_.keyboard.Text(u"WirelessFailed", u"The wireless connection failed. Restart the program."))
                                  : CDuiString::FromUtf8(text);
  ShowConnectionBox(failed ? kBoxWirelessFailed : kBoxNoDevice, CDuiString::FromUtf8(keyboard_.Texts().tip), shown);
  CenterConnectionBox(GetWindowRect());
}

void CZorvMainWnd::CloseConnectionBox() {
  if (connectionBox_ != nullptr) {
    if (CWindowWnd* box = CWindowWnd::FromHandle(connectionBox_)) box->DestroyWindow();
  }
  connectionBox_ = nullptr;
  connectionBoxKind_ = 0;
  connectionBoxText_.Empty();
}

void CZorvMainWnd::SetConnectionBoxTexts(const CDuiString& title, const CDuiString& text) {
  if (ConnectionBoxKind() == 0) return;
  connectionBoxText_ = text;
  if (auto* box = dynamic_cast<CMsgWnd*>(CWindowWnd::FromHandle(connectionBox_))) {
    box->SetTitle(title);
    box->SetMessageText(text);
  }
}

void CZorvMainWnd::CenterConnectionBox(const RECT& on) {
  CWindowWnd* box = connectionBox_ != nullptr ? CWindowWnd::FromHandle(connectionBox_) : nullptr;
  if (box == nullptr) return;
  const RECT own = box->GetWindowRect();
  box->MoveWindow(on.left + (on.Width() - own.Width()) / 2, on.top + (on.Height() - own.Height()) / 2,
                  own.Width(), own.Height());
}

// ---- the small windows ------------------------------------------------------------------------------------

void CZorvMainWnd::OpenClosePrompt() {
  // The choice comes back as WM_SET_CLOSE_CONFIG and WM_CLOSE_CHOSEN while the prompt runs;
  // WM_CLOSEWND_CLOSED takes the overlay away.
  SetControlVisible(u"tranWnd_setting", true);
  CCloseWnd prompt(closeOption_, remind_);
  prompt.SetTrayAvailable(TrayAvailable());
  prompt.RunModal(GetHWND());
}

void CZorvMainWnd::OpenSettingsWindow() {
  SetControlVisible(u"tranWnd_setting", true);
  Setting::Options options;
  options.programFolder = programFolder_;
  options.texts = SettingTexts();
  options.closeChoice = closeOption_;
  options.remind = remind_;
  options.chargeCount = keyboard_.StatusValue();
  // The window tells its end with WM_SETTING_CLOSED, which takes the overlay away.
  Setting::Open(GetHWND(), std::move(options));
}

std::vector<std::pair<CDuiString, CDuiString>> CZorvMainWnd::SettingTexts() const {
  std::vector<std::pair<CDuiString, CDuiString>> table;
  for (const TextEntry& entry : texts_.othersUI.entries) table.emplace_back(entry.key, entry.text);
  // The window's message boxes.
  for (const TextEntry& entry : texts_.messages.entries) table.emplace_back(entry.key, entry.text);
  return table;
}

void CZorvMainWnd::OpenSleepTimeWindow(CControlUI* sender) {
  if (sender == nullptr || (sleepTimeWindow_ != nullptr && IsWindow(sleepTimeWindow_))) return;
  const RECT pos = sender->GetPos();
  const POINT topLeft = ClientToScreen({pos.left, pos.top});
  const RECT onScreen{topLeft.x, topLeft.y, topLeft.x + pos.Width(), topLeft.y + pos.Height()};
  CSleepTimeWnd::Links links;
  links.programFolder = programFolder_;
  // Over the mouse page it sets the mouse's sleep time.
  links.mouse = currentDeviceKind_ == kPageMouse;
  sleepTimeWindow_ = CSleepTimeWnd::Open(GetHWND(), onScreen, std::move(links));
}

void CZorvMainWnd::CloseSleepTimeWindow() {
  if (sleepTimeWindow_ == nullptr) return;
  // The window object deletes itself when its window is gone.
  if (CWindowWnd* window = CWindowWnd::FromHandle(sleepTimeWindow_)) window->DestroyWindow();
  sleepTimeWindow_ = nullptr;
}

void CZorvMainWnd::OpenVersionWindow() {
  SoftVersion version(programFolder_, texts_);
  version.RunModal(GetHWND());
}

void CZorvMainWnd::LaunchAutoUpdate() { zorv::LaunchAutoUpdate(programFolder_, GetHWND()); }

void CZorvMainWnd::DestroyPopupWindows() {
  for (const char16_t* name : {u"MacroMotifyWnd", u"setting"}) {
    HWND hwnd = FindWindow(u"", name);
    CWindowWnd* window = hwnd != nullptr ? CWindowWnd::FromHandle(hwnd) : nullptr;
    if (window == nullptr) continue;
    window->DestroyWindow();
  }
}

// ---- the mouse
// ----------------------------------------------------------------------------------------------

void CZorvMainWnd::RefreshMouseFromDevice() {
  // The page gets the load's report through MouseLoaded, at once or when a running apply ends.
  mouse_.RefreshMouseFromDevice();
  SetDpiSliderMax(static_cast<int>(mouse_.Model().gears.size()));
}

void CZorvMainWnd::SaveMouseSettings() {
  for (const std::string& line : mouse_.SaveMouseSettings()) LogError("mouse: " + line);
}

bool CZorvMainWnd::MouseApplyRunning() const { return mouse_.ApplyRunning(); }
void CZorvMainWnd::StartMouseApply(bool full) { mouse_.StartMouseApply(full); }

void CZorvMainWnd::OnMouseApplyRequest(WPARAM wParam, LPARAM profile) {
  // Nothing is sent without a mouse. While the mouse is busy the controller keeps the
  // request and runs it once the flag is let go, so no change is lost.
  if (!KindOpen(kDevTypeMouse)) return;
  mouse_.RequestApply(static_cast<int>(wParam & (kMouseFireKeysBit | 0xFF)), static_cast<int>(profile));
}

void CZorvMainWnd::OnPowerSetting(UINT msg, WPARAM wParam, LPARAM lParam) {
  const int value = static_cast<int>(wParam);
  MouseConfigModel& model = mouse_.Model();
  if (!KindOpen(kDevTypeMouse)) {
    // Without a mouse the value is only kept: the apply it would ask for is dropped.
    switch (msg) {
      case msg::WM_SET_POWER_SAVE:
        model.powerSave = value;
        break;
      case msg::WM_SET_SLEEP_TIME:
        model.sleepTime = value;
        break;
      case msg::WM_SET_POWERDOWN_TIME:
        model.powerDownTime = value;
        break;
      case msg::WM_SET_LINE_RIPPLE:
        model.straightLine = value;
        model.ripple = static_cast<int>(lParam);
        break;
      case msg::WM_SET_LOD:
        model.liftOffIndex = value;
        break;
      default:
        break;
    }
    return;
  }
  switch (msg) {
    case msg::WM_SET_POWER_SAVE:
      mouse_.RequestPowerSave(value);
      break;
    case msg::WM_SET_SLEEP_TIME:
      mouse_.RequestSleepTime(value);
      break;
    case msg::WM_SET_POWERDOWN_TIME:
      mouse_.RequestPowerDownTime(value);
      break;
    case msg::WM_SET_LINE_RIPPLE:
      mouse_.RequestLineRipple(value, static_cast<int>(lParam));
      break;
    case msg::WM_SET_LOD:
      mouse_.RequestLiftOff(value);
      break;
    default:
      break;
  }
}

// ---- the macro page
// --------------------------------------------------------------------------------------------

MacroPage* CZorvMainWnd::OwnMacroPage() const {
  return ownMacroPage_ != nullptr && macroPage_ == ownMacroPage_.get() ? ownMacroPage_.get() : nullptr;
}

void CZorvMainWnd::InitMacroPage() {
  // A deleted macro gives its place in the keyboard's macro memory back.
  macroStore_.SetReleaseHandler([this](const std::string& grpGuid, const std::string& macGuid) {
    keyboard_.Model().ReleaseMacroMemorySlot(grpGuid, macGuid);
  });
  if (macroPage_ == nullptr) {
    MacroPage::Links links;
    links.store = &macroStore_;
    links.markBoundMacroChanged = [this] { boundMacroChanged_ = true; };
    const auto dialog = [this](bool save) {
      FileDialogRequest request;
      request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
      request.filterText = std::string(kMacroExchangeFilterText);
      request.pattern = std::string(kMacroExchangePattern);
      request.defaultExtension = std::string(kMacroExchangeDefaultExtension);
      return ShowFileDialog(GetHWND(), request);
    };
    links.chooseImportFile = [dialog] { return dialog(false); };
    links.chooseExportFile = [dialog](const std::u16string& /*groupName*/) { return dialog(true); };
    ownMacroPage_ = std::make_unique<MacroPage>(std::move(links));
    ownMacroPage_->TakeTexts(texts_);
    macroPage_ = ownMacroPage_.get();
  }
  if (MacroPage* page = OwnMacroPage()) {
    page->SetResourceFolder(ResolveProgramPath(programFolder_, resourceRoot_));
    page->InitMacroPage(m_pm, *this);
    return;
  }
  // Another page stands in for the macro page: the main window loads the macro file the
  // keyboard needs.
  const MacroLoadResult loaded = macroStore_.LoadMacroConfig();
  if (!loaded.ok()) LogWarning("macros: " + loaded.message);
}

void CZorvMainWnd::RebuildMacroPage() {
  if (MacroPage* page = OwnMacroPage(); page != nullptr && page->Initialised()) {
    page->SetResourceFolder(ResolveProgramPath(programFolder_, resourceRoot_));
    page->LoadMacroPageLayout();
  }
}

bool CZorvMainWnd::MacroRecording() const {
  const MacroPage* page = OwnMacroPage();
  return page != nullptr && page->IsRecording();
}

void CZorvMainWnd::StopRecording() {
  if (MacroPage* page = OwnMacroPage()) page->StopRecording(false);
}

void CZorvMainWnd::CancelRecording() {
  if (MacroPage* page = OwnMacroPage()) page->CancelRecording();
}

void CZorvMainWnd::OnRecordingKey(UINT msg, WPARAM /*wParam*/, LPARAM lParam) {
  if (MacroPage* page = OwnMacroPage()) page->OnRecordingKey(static_cast<int>(msg), static_cast<int>(lParam));
}

void CZorvMainWnd::OnMacroChanged(WPARAM /*side*/) {
  if (const MacroSaveResult saved = macroStore_.SaveMacroConfig(); !saved.ok)
    LogError("macros: " + saved.error);
  // The keyboard or the mouse changed bindings: the selected macro shows them.
  MacroPage* page = OwnMacroPage();
  if (page != nullptr && page->SelectedGroup() >= 0 && page->SelectedMacro() >= 0 &&
      macroStore_.SelectMacro(page->SelectedGroup(), page->SelectedMacro())) {
    page->RefreshActionList();
  }
}

void CZorvMainWnd::OnMacroEditCommit() {
  keyboard_.StartApply(true, {.macrosChanged = true});
  boundMacroChanged_ = false;
}

}  // namespace zorv
