#pragma once

// The main window's "small windows" part: the keyboard page's tip window and the DPI popup
// (made hidden at "windowinit"), the settings window and what it tells (SettingAnswers), the
// sleep-time window, the version window, the update command, the dimming behind the windows
// that hold the main window, the connection box's mask, and the pop-ups that go when the
// device does.
//
// The part owns its windows; what it needs of the rest of the main window goes through
// SmallWindowsHost (the close choice too, which the tray and exit part keeps). Everything runs
// on the UI thread.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/SettingWnd.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"
#include "skin/Skin.h"

namespace zorv {

class CPopTipWnd;
class DpiPopup;
class KeyboardController;
class MouseController;
struct LanguageTexts;

// What the small windows part asks of the window it belongs to.
class SmallWindowsHost {
 public:
  virtual ~SmallWindowsHost() = default;
  // The language of that id ("lan_en" and so on) for the whole program.
  virtual void ApplyLanguageId(const std::string& id) = 0;
  // A setting the user changed that res/Set.ini could not keep: told over `owner` and on the
  // shown page.
  virtual void TellNotSaved(const WriteResult& failed, HWND owner) = 0;
  // The settings window went: the window is the source of the control texts again, and shows
  // its connection state anew from the event loop.
  virtual void BackFromSettings() = 0;
  // The close choice ([CloseConfig] CloseOption) and its reminder the settings window changed:
  // the tray and exit part keeps them.
  virtual void CloseOptionChosen(int choice) = 0;
  virtual void RemindChosen(int remind) = 0;
};

class SmallWindows final : public SettingAnswers {
 public:
  struct Links {
    WindowImplBase* window = nullptr;
    SmallWindowsHost* host = nullptr;
    SettingsFile* settings = nullptr;
    const LanguageTexts* texts = nullptr;
    std::filesystem::path programFolder;
    UserFolders userFolders;
    KeyboardController* keyboard = nullptr;
    MouseController* mouse = nullptr;
  };
  explicit SmallWindows(Links links);
  ~SmallWindows() override;

  // ---- the tip window and the DPI popup (null until Create)
  void Create();
  CPopTipWnd* TipWindow() { return tipWindow_.get(); }
  DpiPopup* DpiPopupWindow() { return dpiPopup_.get(); }
  void HideTipWindow();
  void SetDpiSliderMax(int gearCount);
  // A device's DPI key: the popup shows the stage, when the settings want it.
  void ShowDpiPopup(const std::string& deviceName, int stage, int gear, const std::string& dpiText, int profile);

  // ---- the windows the main window opens
  void OpenSettingsWindow(int chargeCount, int closeChoice, int remind);
  // Under the button; the sleep time it sets reaches both kinds (SetSleepTime).
  void OpenSleepTimeWindow(CControlUI* sender);
  void CloseSleepTimeWindow();
  void OpenVersionWindow();
  // The action-edit popup and the settings window go (the device changed).
  void DestroyPopupWindows();
  // The language changed: an open settings window takes its texts and stays in front.
  void LanguageChanged();

  // ---- the main window's covers
  // The main window dimmed behind a window that holds it, or not ("tranWnd_setting").
  void Dim(bool dim);
  // The mask over the window while the connection box shows ("tranWnd"), or not.
  void ShowMask(bool show);

  // ---- SettingAnswers: what the settings window tells
  void SetPowerSave(int choice) override;
  void SetSleepTime(int minutes) override;
  void SetPowerDownTime(int minutes) override;
  void SetLineRipple(int straightLine, int ripple) override;
  void SetLod(int index) override;
  void SetLanguage(const std::string& id) override;
  void CheckUpdate() override;
  void SettingClosed() override;
  void SetCloseOption(int choice) override;
  void SetRemind(int remind) override;
  void SettingNotSaved(const WriteResult& failed) override;
  // The settings window, when it is open.
  HWND SettingsWindow() const;

 private:
  WindowImplBase& Window() const { return *links_.window; }
  // The sleep time for both kinds; `notStored`: res/Set.ini could not keep it.
  void SendSleepTime(int minutes, const std::optional<WriteResult>& notStored);
  // The settings window's text table: the language's [OthersUI] and [Messages].
  std::vector<std::pair<CDuiString, CDuiString>> SettingTexts() const;

  Links links_;
  std::unique_ptr<CPopTipWnd> tipWindow_;
  std::unique_ptr<DpiPopup> dpiPopup_;
  HWND sleepTimeWindow_ = nullptr;
};

}  // namespace zorv
