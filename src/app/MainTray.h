#pragma once

// The main window's "tray and exit" part: the notification-area icon and its menu, hiding the
// window there (or minimising it on a desktop without one) and bringing it back, the stored
// close configuration with the close prompt, and the end of the program.
//
// Every hide and the exit save the keyboard's current profile first. An exit while an
// apply is writing to a device waits (window hidden, icon gone) until the apply has ended,
// so that the stamps and the profile file it stores at its end are not lost; a device that
// never lets the apply end holds the exit at most kExitDeadlineMs.
//
// The part owns its state (hidden, minimised, exiting, the close choice); what it needs of the
// rest of the window goes through TrayHost. Everything runs on the UI thread.

#include <optional>

#include "app/CloseWnd.h"
#include "platform/PartTimer.h"
#include "platform/SettingsFile.h"
#include "skin/Skin.h"

namespace zorv {

class KeyboardController;
class MouseController;

// The periods of this part's timers.
inline constexpr int kExitWaitMs = 100;  // an exit looks whether the applies have ended
inline constexpr int kExitDeadlineMs = 30000;  // the longest an exit waits for an apply
inline constexpr int kTrayWatchMs = 1000;  // while hidden: whether the notification area is still there

// What the tray and exit part asks of the window it belongs to.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // The return to the window: the current device and the connection state, with the box the
  // state calls for (quiet: as a start does).
  virtual void ShowCurrentDevice(bool quiet) = 0;
  virtual void CloseConnectionBox() = 0;
  virtual void RaiseConnectionBox() = 0;
  // The window dimmed behind a window that holds it (the close prompt), or not.
  virtual void DimWindow(bool dim) = 0;
  // A restored window shows the apply that is still running again.
  virtual void ShowRunningApply() = 0;
  // A choice the user made that res/Set.ini could not keep.
  virtual void TellNotSaved(const WriteResult& failed) = 0;
  // The last steps of the program's end: no device thread outlives it, the fonts go.
  virtual void EndProgram() = 0;
};

class TrayAndExit final : private CloseAnswers {
 public:
  struct Links {
    WindowImplBase* window = nullptr;
    TrayHost* host = nullptr;
    SettingsFile* settings = nullptr;
    KeyboardController* keyboard = nullptr;
    MouseController* mouse = nullptr;
  };
  explicit TrayAndExit(Links links) : links_(links) {}
  ~TrayAndExit() override;

  // ---- the icon and its menu's "show" and "exit"
  void CreateTrayIcon(const CDuiString& toolTip);
  void RemoveTrayIcon();
  // The icon's mouse message (WM_TRAYICON's lParam).
  void OnTrayIcon(LPARAM mouseMessage);
  // The desktop has a notification area (tests may say otherwise).
  bool TrayAvailable() const;
  void SetTrayAvailableForTesting(std::optional<bool> available) { trayAvailable_ = available; }
  CTrayIcon& TrayIcon() { return trayIcon_; }

  // ---- hiding and coming back
  void HideToTray();
  // Hides the window to the notification area, or minimises it when there is none.
  void HideWindow();
  // The window's own minimise button.
  void Minimise();
  // The restore road: from the icon's double-click (quiet) or the menu's "show".
  void RestoreFromTray(bool doubleClick);
  // A later start of the program asked for the window: shown, restored and raised; the
  // hidden state is left as it is.
  void BringBackForLaterStart();
  // The return to the window (restore from minimised or the tray, a later start).
  void ReturnToWindow(bool quiet);
  // The window's activation changed (WM_ACTIVATE's wParam).
  void OnActivate(WPARAM wParam);
  // After a silent start: the window is hidden when the settings ask to start hidden.
  void AutoHide(bool silentStart);
  void SetHidden(bool hidden) { hidden_ = hidden; }
  bool Hidden() const { return hidden_; }
  // The user cannot see the window: hidden to the tray, hidden after a silent start,
  // minimised, or an exit in progress.
  bool WindowHidden() const { return hidden_ || exiting_ || minimised_; }

  // ---- the close button and its configuration
  // The stored [CloseConfig] values, read at start-up.
  void LoadCloseConfig();
  // The close button: the prompt when it is to ask, else the stored choice.
  void CloseButton();
  int CloseOption() const { return closeOption_; }
  int Remind() const { return remind_; }
  // What the settings window and the close prompt tell.
  CloseAnswers& Answers() { return *this; }

  // ---- the end
  void ExitApplication();
  bool Exiting() const { return exiting_; }
  // The exit has gone all the way: the event loop was asked to end.
  bool ExitFinished() const { return exitFinished_; }

 private:
  // CloseAnswers
  void SetCloseOption(int choice) override;
  void SetRemind(int remind) override;
  void CloseChosen() override;
  void CloseWndClosed() override;

  WindowImplBase& Window() const;
  // The icon's menu answers "show" or "exit" (nothing once the exit has begun).
  void OnTrayMenu(const CDuiString& item);
  void OpenClosePrompt();
  // While hidden in the notification area: brings the window back when the area is gone.
  void WatchTray();
  void SaveCurrentProfile();
  bool AppliesRunning() const;
  void FinishExit();

  Links links_;
  CTrayIcon trayIcon_;
  std::unique_ptr<CMenuWnd> trayMenu_;
  std::optional<bool> trayAvailable_;
  // Its timers: the watch of the notification area while hidden, the exit's look at the
  // applies and its deadline.
  PartTimer trayWatchTimer_;
  PartTimer exitWaitTimer_;
  PartTimer exitDeadlineTimer_;
  int closeOption_ = 0;
  int remind_ = 1;
  bool hidden_ = false;
  bool minimised_ = false;  // the window was minimised: its activation is a return
  bool exiting_ = false;
  bool exitFinished_ = false;
};

}  // namespace zorv
