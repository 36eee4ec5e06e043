// The notification-area icon and its menu, hiding the window there, bringing it back, the
// stored close configuration, and the end of the program.
//
// Every hide and the exit save the keyboard's current profile first. An exit while an
// apply is writing to a device waits (window hidden, icon gone) until the apply has ended,
// so that the stamps and the profile file it stores at its end are not lost; a device that
// never lets the apply end holds the exit at most kExitDeadlineMs.

#include "app/MainWindow.h"
#include "platform/Log.h"
#include "ui/ApplyProgress.h"
#include "ui/MenuClickNote.h"

namespace zorv {

void CZorvMainWnd::CreateTrayIcon() {
  trayIcon_.DeleteTrayIcon();
  trayIcon_.CreateTrayIcon(GetHWND(), u"res/Home/zorv.png", CDuiString(texts_.windowName), WM_TRAYICON);
}

void CZorvMainWnd::OnTrayIcon(LPARAM mouseMessage) {
  if (exiting_) return;
  if (mouseMessage == WM_RBUTTONUP) {
    trayMenu_.reset();
    trayMenu_ = std::make_unique<CMenuWnd>();
    POINT pt = GetCursorPos();
    pt.y -= 50;
    if (!trayMenu_->Init(u"tray_menu.xml", pt, &m_pm)) trayMenu_.reset();
  } else if (mouseMessage == WM_LBUTTONDBLCLK || mouseMessage == WM_LBUTTONUP) {
    // Hosts of status-notifier icons deliver single clicks only: one brings the window back
    // as a double click does.
    RestoreFromTray(true);
  }
}

void CZorvMainWnd::OnMenuClick(const MenuCmd* cmd, LPARAM lParam) {
  if (cmd == nullptr || exiting_) return;
  if (cmd->name == u"exit") {
    ExitApplication();
  } else if (cmd->name == u"show") {
    RestoreFromTray(false);
  } else if (cmd->name.str().rfind(kDeviceMenuItem, 0) == 0) {
    // The header's device menu: its items carry the entry index.
    const std::u16string index = cmd->name.str().substr(kDeviceMenuItem.size());
    deviceMenu_.reset();
    int entry = 0;
    for (const char16_t c : index) entry = c >= u'0' && c <= u'9' && entry < 1000 ? entry * 10 + (c - u'0') : -1;
    if (!index.empty() && entry >= 0) ChooseDevice(entry);
  } else {
    // Every other menu of the program (the pages' profile, import and export menus) reports
    // its item to the page that owns the menu.
    TNotifyUI note = MenuClickNote(cmd->name, lParam);
    const DeviceEntry* entry = Entry(static_cast<size_t>(currentDeviceIndex_));
    const int type = entry != nullptr ? entry->DevType : 0;
    note.sSenderName = type == 1 ? u"MouseDevice" : type == 2 ? u"KBDevice" : type == 3 ? u"PadDevice" : u"";
    MainNotifyRouter(note);
  }
}

void CZorvMainWnd::ReturnToWindow(bool quiet) {
  hidden_ = 0;
  minimised_ = false;
  if (WirelessMode()) return;
  // The current device and its connection state again: the box the state calls for shows now.
  SelectCurrentDevice(quiet);
  RefreshKindConnection(ShownKind(), false);
}

void CZorvMainWnd::RestoreFromTray(bool doubleClick) {
  // The window is on screen before the box that the state calls for is placed over it.
  Restore();
  ReturnToWindow(doubleClick);
  if (doubleClick) {
    BringToFront();
    connectionBox_.BringToFront();
  }
  if (ControlVisible(apply_progress::kOverlay)) {
    if (HWND progress = FindWindow(u"", u"popApplyProgress")) {
      if (auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(progress))) {
        window->Restore();
        for (const char16_t* name : {apply_progress::kFullRing, apply_progress::kFullText}) {
          if (CControlUI* c = window->PaintManager().FindControl(name)) c->SetVisible(true);
        }
      }
    }
  }
}

void CZorvMainWnd::BringBackForLaterStart() {
  if (exiting_) return;
  LogInfo("a later start asked for the window");
  Restore();
  BringToFront();
  ReturnToWindow(true);
}

bool CZorvMainWnd::TrayAvailable() const { return trayAvailable_.value_or(CTrayIcon::IsAvailable()); }

void CZorvMainWnd::HideToTray() {
  SaveCurrentProfile();
  HideWindow();
}

void CZorvMainWnd::HideWindow() {
  // Without a notification area a hidden window could only be reached by starting the
  // program again: it is minimised instead.
  if (!TrayAvailable()) {
    LogInfo("no notification area: the window is minimised instead of hidden");
    connectionBox_.Close();
    minimised_ = true;
    Minimize();
    return;
  }
  hidden_ = 1;
  connectionBox_.Close();
  ShowWindow(false);
  // The notification area may go (its host ends or crashes) while the window is hidden in it:
  // then the window comes back, since nothing else would lead to it.
  SetTimer(kTrayWatchTimer, kTrayWatchMs);
}

void CZorvMainWnd::WatchTray() {
  if (hidden_ == 0 || exiting_) {
    KillTimer(kTrayWatchTimer);
    return;
  }
  if (TrayAvailable()) return;
  KillTimer(kTrayWatchTimer);
  LogInfo("the notification area went away while the window was hidden in it: the window comes back");
  RestoreFromTray(false);
}

// ---- the close configuration -----------------------------------------------------------------------------

void CZorvMainWnd::SetCloseOption(int choice) {
  closeOption_ = choice;
  settings_.Write(setting::kCloseOption, closeOption_);
}

void CZorvMainWnd::SetRemind(int remind) {
  remind_ = remind;
  settings_.Write(setting::kRemind, remind_);
}

void CZorvMainWnd::CloseChosen() {
  if (closeOption_ != 0) {
    ExitApplication();
  } else {
    HideToTray();
  }
}

// ---- the end
// -------------------------------------------------------------------------------------------------

void CZorvMainWnd::SaveCurrentProfile() {
  // Nothing to save before the keyboard configuration was loaded.
  if (keyboard_.Profiles().DataFolder().empty()) return;
  const ProfileOpResult saved = keyboard_.Profiles().SaveCurrentProfile();
  if (saved.status == ProfileOpStatus::WriteFailed) LogError("keyboard: " + saved.error);
}

void CZorvMainWnd::ExitApplication() {
  if (exiting_) return;
  exiting_ = true;
  SaveCurrentProfile();
  // Changes kept for a mouse that is away are saved by no apply's end: the files keep them
  // for the next start, whose apply gives them to the mouse.
  if (mouse_.KeepsRequests()) SaveMouseSettings();
  trayMenu_.reset();
  trayIcon_.DeleteTrayIcon();
  if (AppliesRunning()) {
    ShowWindow(false);
    SetTimer(kExitWaitTimer, kExitWaitMs);
    SetTimer(kExitDeadlineTimer, kExitDeadlineMs);
    return;
  }
  FinishExit();
}

bool CZorvMainWnd::AppliesRunning() const { return keyboard_.ApplyRunning() || MouseApplyRunning(); }

void CZorvMainWnd::FinishExit() {
  if (exitFinished_) return;
  exitFinished_ = true;
  KillTimer(kExitWaitTimer);
  KillTimer(kExitDeadlineTimer);
  // An apply that ended meanwhile changed the model (its slot, its marks): saved once more.
  SaveCurrentProfile();
  // The small windows (sleep time, settings, colour picker, boxes, popups) end with it;
  // a modal one ends its run.
  DestroyOwnedWindows(GetHWND());
  // No reader or dispatcher outlives the exit.
  StopDeviceThreads();
  RemoveFonts();
  PostQuitMessage(0);
}

}  // namespace zorv
