// The main window's "tray and exit" part (see MainTray.h).

#include "app/MainTray.h"

#include "keyboard/KeyboardController.h"
#include "mouse/MouseController.h"
#include "platform/Log.h"
#include "ui/ProgramWindows.h"

namespace zorv {

TrayAndExit::~TrayAndExit() { RemoveTrayIcon(); }

WindowImplBase& TrayAndExit::Window() const { return *links_.window; }

void TrayAndExit::CreateTrayIcon(const CDuiString& toolTip) {
  trayIcon_.DeleteTrayIcon();
  trayIcon_.CreateTrayIcon(Window().GetHWND(), u"res/Home/zorv.png", toolTip, WM_TRAYICON);
}

void TrayAndExit::RemoveTrayIcon() {
  trayMenu_.reset();
  trayIcon_.DeleteTrayIcon();
}

void TrayAndExit::OnTrayIcon(LPARAM mouseMessage) {
  if (exiting_) return;
  if (mouseMessage == WM_RBUTTONUP) {
    trayMenu_.reset();
    trayMenu_ = std::make_unique<CMenuWnd>();
    POINT pt = GetCursorPos();
    pt.y -= 50;
    if (!trayMenu_->Init(u"tray_menu.xml", pt, &Window().PaintManager(),
                         [this](const MenuCmd& item) { OnTrayMenu(item.name); }))
      trayMenu_.reset();
  } else if (mouseMessage == WM_LBUTTONDBLCLK || mouseMessage == WM_LBUTTONUP) {
    // Hosts of status-notifier icons deliver single clicks only: one brings the window back
    // as a double click does.
    RestoreFromTray(true);
  }
}

void TrayAndExit::OnTrayMenu(const CDuiString& item) {
  if (exiting_) return;
  if (item == u"exit") {
    ExitApplication();
  } else if (item == u"show") {
    RestoreFromTray(false);
  }
}

bool TrayAndExit::TrayAvailable() const { return trayAvailable_.value_or(CTrayIcon::IsAvailable()); }

// ---- hiding and coming back ------------------------------------------------------------------------------

void TrayAndExit::ReturnToWindow(bool quiet) {
  hidden_ = false;
  minimised_ = false;
  links_.host->ShowCurrentDevice(quiet);
}

void TrayAndExit::RestoreFromTray(bool doubleClick) {
  // The window is on screen before the box that the state calls for is placed over it.
  Window().Restore();
  ReturnToWindow(doubleClick);
  if (doubleClick) {
    Window().BringToFront();
    links_.host->RaiseConnectionBox();
  }
  links_.host->ShowRunningApply();
}

void TrayAndExit::BringBackForLaterStart() {
  if (exiting_) return;
  LogInfo("a later start asked for the window");
  Window().Restore();
  Window().BringToFront();
  ReturnToWindow(true);
}

void TrayAndExit::OnActivate(WPARAM w) {
  // The return from minimised: activated while minimised (as Windows tells it), or the
  // first activation after the window was minimised (X11 and Wayland restore first).
  if (LOWORD(w) != 0 && (HIWORD(w) != 0 || minimised_) && !exiting_) {
    ReturnToWindow(false);
  } else if (LOWORD(w) == 0 && Window().IsMinimized()) {
    minimised_ = true;
  }
}

void TrayAndExit::AutoHide(bool silentStart) {
  const SettingsFile& settings = *links_.settings;
  if (settings.Int(setting::kAutomaticallyOpenEn) != 0 && settings.Int(setting::kAutomaticallyHideEn) != 0 &&
      silentStart) {
    // The user cannot see the window from now on: no box pops up until it comes back.
    HideWindow();
  }
}

void TrayAndExit::HideToTray() {
  SaveCurrentProfile();
  HideWindow();
}

void TrayAndExit::Minimise() {
  minimised_ = true;
  Window().Minimize();
}

void TrayAndExit::HideWindow() {
  // Without a notification area a hidden window could only be reached by starting the
  // program again: it is minimised instead.
  if (!TrayAvailable()) {
    LogInfo("no notification area: the window is minimised instead of hidden");
    links_.host->CloseConnectionBox();
    Minimise();
    return;
  }
  hidden_ = true;
  links_.host->CloseConnectionBox();
  Window().ShowWindow(false);
  // The notification area may go (its host ends or crashes) while the window is hidden in it:
  // then the window comes back, since nothing else would lead to it.
  trayWatchTimer_.StartEvery(kTrayWatchMs, [this] { WatchTray(); });
}

void TrayAndExit::WatchTray() {
  if (!hidden_ || exiting_) {
    trayWatchTimer_.Stop();
    return;
  }
  if (TrayAvailable()) return;
  trayWatchTimer_.Stop();
  LogInfo("the notification area went away while the window was hidden in it: the window comes back");
  RestoreFromTray(false);
}

// ---- the close button and its configuration ---------------------------------------------------------------

void TrayAndExit::LoadCloseConfig() {
  closeOption_ = links_.settings->Int(setting::kCloseOption);
  remind_ = links_.settings->Int(setting::kRemind);
}

void TrayAndExit::CloseButton() {
  links_.host->CloseConnectionBox();
  if (remind_ != 0) {
    OpenClosePrompt();
  } else if (closeOption_ != 0) {
    ExitApplication();
  } else {
    HideToTray();
  }
}

void TrayAndExit::OpenClosePrompt() {
  // The choice comes back through CloseAnswers while the prompt runs; CloseWndClosed takes
  // the dimming away.
  links_.host->DimWindow(true);
  CCloseWnd prompt(closeOption_, remind_, *this);
  prompt.SetTrayAvailable(TrayAvailable());
  prompt.RunModal(Window().GetHWND());
}

void TrayAndExit::SetCloseOption(int choice) {
  closeOption_ = choice;
  if (!links_.settings->Write(setting::kCloseOption, closeOption_)) links_.host->TellNotSaved(LastFailedWrite());
}

void TrayAndExit::SetRemind(int remind) {
  remind_ = remind;
  if (!links_.settings->Write(setting::kRemind, remind_)) links_.host->TellNotSaved(LastFailedWrite());
}

void TrayAndExit::CloseChosen() {
  if (closeOption_ != 0) {
    ExitApplication();
  } else {
    HideToTray();
  }
}

void TrayAndExit::CloseWndClosed() { links_.host->DimWindow(false); }

// ---- the end ----------------------------------------------------------------------------------------------

void TrayAndExit::SaveCurrentProfile() {
  KeyboardProfiles& profiles = links_.keyboard->Profiles();
  // Nothing to save before the keyboard configuration was loaded.
  if (profiles.DataFolder().empty()) return;
  const ProfileOpResult saved = profiles.SaveCurrentProfile();
  if (saved.status == ProfileOpStatus::WriteFailed) LogError("keyboard: " + saved.error);
}

void TrayAndExit::ExitApplication() {
  if (exiting_) return;
  exiting_ = true;
  SaveCurrentProfile();
  // Changes kept for a mouse that is away are saved by no apply's end: the files keep them
  // for the next start, whose apply gives them to the mouse.
  if (links_.mouse->KeepsRequests()) {
    for (const std::string& line : links_.mouse->SaveMouseSettings()) LogError("mouse: " + line);
  }
  RemoveTrayIcon();
  if (AppliesRunning()) {
    Window().ShowWindow(false);
    exitWaitTimer_.StartEvery(kExitWaitMs, [this] {
      if (!AppliesRunning()) FinishExit();
    });
    exitDeadlineTimer_.Start(kExitDeadlineMs, [this] {
      LogWarning("exit: an apply was still running; the program ends without waiting longer");
      FinishExit();
    });
    return;
  }
  FinishExit();
}

bool TrayAndExit::AppliesRunning() const { return links_.keyboard->ApplyRunning() || links_.mouse->ApplyRunning(); }

void TrayAndExit::FinishExit() {
  if (exitFinished_) return;
  exitFinished_ = true;
  exitWaitTimer_.Stop();
  exitDeadlineTimer_.Stop();
  // An apply that ended meanwhile changed the model (its slot, its marks): saved once more.
  SaveCurrentProfile();
  // The small windows (sleep time, settings, colour picker, boxes, popups) end with it;
  // a modal one ends its run.
  DestroyOwnedWindows(Window().GetHWND());
  links_.host->EndProgram();
  PostQuitMessage(0);
}

}  // namespace zorv
