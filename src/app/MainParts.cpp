// The call points of the pieces that other parts of the program build: the status polls and
// the device keys, the input readers and the event dispatcher, the wireless link, the small
// windows (message boxes, close prompt, settings, sleep time, version, tip window), the
// mouse, the macro page and the update command.
//
// Each function here is where its piece plugs in. Until a piece is wired, its function does
// the least that keeps the main window sound, as its comment says.

#include "app/MainWindow.h"
#include "app/MainWindowParts.h"
#include "platform/Log.h"

namespace zorv {

// ---- status polls and device keys ---------------------------------------------------------------------

void CZorvMainWnd::KeyboardStatusPoll(WPARAM force, LPARAM /*takeStatus*/) {
  // Until the status read is wired: the link state as the device list and the readers give
  // it, and the connection refresh when it changed, is asked for, or the keyboard is to
  // take the device's slot.
  const int link = LinkState();
  if (lastLinkState_ != link || force != 0 || keyboard_.AdoptDeviceSlotPending()) RefreshConnectionUI(true);
  lastLinkState_ = link;
}

void CZorvMainWnd::MouseStatusPoll(WPARAM force, LPARAM /*takeStatus*/) {
  const int link = MouseLinkState();
  if (lastLinkState_ != link || force != 0) RefreshMouseConnectionUI();
  lastLinkState_ = link;
}

void CZorvMainWnd::OnDeviceDpiKey(WPARAM /*wParam*/, LPARAM /*entry*/) {}
void CZorvMainWnd::OnDeviceProfileKey(WPARAM /*wParam*/, LPARAM /*entry*/) {}
void CZorvMainWnd::OnDeviceFuncKey(WPARAM /*wParam*/, LPARAM /*entry*/) {}
void CZorvMainWnd::OnDeviceRateKey(WPARAM /*wParam*/, LPARAM /*entry*/) {}

// ---- readers, dispatcher, wireless link -----------------------------------------------------------------

void CZorvMainWnd::StartDispatcher() {}
void CZorvMainWnd::StartReaderThreads() {}

// No wireless link component is installed until its piece is wired: it counts as absent.
bool CZorvMainWnd::RegisterWirelessComponent() { return false; }
void CZorvMainWnd::ConnectWireless() {}
void CZorvMainWnd::OnWirelessEvent(LPARAM /*code*/, const std::string& /*text*/) {}

// ---- the connection box ----------------------------------------------------------------------------------

void CZorvMainWnd::ShowConnectionBox(int kind, const CDuiString& title, const CDuiString& text) {
  connectionBoxKind_ = kind;
  connectionBoxText_ = text;
  LogInfo("connection: " + (title.IsEmpty() ? std::string() : title.ToUtf8() + ": ") + text.ToUtf8());
}

void CZorvMainWnd::CloseConnectionBox() {
  if (connectionBox_ != nullptr) {
    if (CWindowWnd* box = CWindowWnd::FromHandle(connectionBox_)) box->DestroyWindow();
  }
  connectionBox_ = nullptr;
  connectionBoxKind_ = 0;
  connectionBoxText_.Empty();
}

void CZorvMainWnd::SetConnectionBoxTexts(const CDuiString& /*title*/, const CDuiString& text) {
  if (connectionBoxKind_ != 0) connectionBoxText_ = text;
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
  // Until the close prompt is wired, the close button follows the stored choice.
  if (closeOption_ != 0) {
    ExitApplication();
  } else {
    HideToTray();
  }
}

void CZorvMainWnd::OpenSettingsWindow() {}
void CZorvMainWnd::OpenSleepTimeWindow(CControlUI* /*sender*/) {}
void CZorvMainWnd::CloseSleepTimeWindow() {}
void CZorvMainWnd::OpenVersionWindow() {}
void CZorvMainWnd::LaunchAutoUpdate() {}
void CZorvMainWnd::CreateTipWindow() {}
void CZorvMainWnd::HideTipWindow() {}

void CZorvMainWnd::DestroyPopupWindows() {
  for (const char16_t* name : {u"MacroMotifyWnd", u"setting"}) {
    HWND hwnd = FindWindow(u"", name);
    CWindowWnd* window = hwnd != nullptr ? CWindowWnd::FromHandle(hwnd) : nullptr;
    if (window == nullptr) continue;
    window->DestroyWindow();
    // The settings window was the text source while it was open.
    if (CDuiString(name) == u"setting") ReloadTexts();
  }
}

// ---- the mouse
// ----------------------------------------------------------------------------------------------

void CZorvMainWnd::RefreshMouseFromDevice() {
  // The page gets the load's report through MouseLoaded, at once or when a running apply ends.
  mouse_.RefreshMouseFromDevice();
}

void CZorvMainWnd::SaveMouseSettings() {
  for (const std::string& line : mouse_.SaveMouseSettings()) LogError("mouse: " + line);
}

bool CZorvMainWnd::MouseBusy() const { return mouse_.IsBusy(); }
bool CZorvMainWnd::MouseApplyRunning() const { return mouse_.ApplyRunning(); }
void CZorvMainWnd::StartMouseApply(bool full) { mouse_.StartMouseApply(full); }

void CZorvMainWnd::OnMouseApplyRequest(WPARAM wParam, LPARAM profile) {
  // Dropped, not kept, while the mouse is busy or no device is open.
  if (MouseBusy() || deviceOpen_ == 0) return;
  mouse_.RequestApply(static_cast<int>(wParam & 0xFF), static_cast<int>(profile));
}

void CZorvMainWnd::OnPowerSetting(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (MouseBusy() || mouse_.ProfileSwitchPending()) return;
  const int value = static_cast<int>(wParam);
  MouseConfigModel& model = mouse_.Model();
  if (deviceOpen_ == 0) {
    // Without a device the value is only kept: the apply it would ask for is dropped.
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

void CZorvMainWnd::InitMacroPage() {
  // Until the macro page is wired, the main window loads the macro file the keyboard needs.
  const MacroLoadResult loaded = macroStore_.LoadMacroConfig();
  if (!loaded.ok()) LogWarning("macros: " + loaded.message);
}

void CZorvMainWnd::RebuildMacroPage() {}
bool CZorvMainWnd::MacroRecording() const { return false; }
void CZorvMainWnd::StopRecording() {}
void CZorvMainWnd::CancelRecording() {}
void CZorvMainWnd::OnRecordingKey(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

void CZorvMainWnd::OnMacroChanged(WPARAM /*side*/) {
  if (const MacroSaveResult saved = macroStore_.SaveMacroConfig(); !saved.ok)
    LogError("macros: " + saved.error);
}

void CZorvMainWnd::OnMacroEditCommit() {
  keyboard_.StartApply(true);
  boundMacroChanged_ = false;
}

}  // namespace zorv
