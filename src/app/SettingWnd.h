#pragma once

// The settings window (skin "setting.xml", class and window name "setting"): starting with
// the desktop session and starting hidden, the interface language, what the close button
// does and whether to ask, the DPI popup, the overall lighting switch, the mouse's power,
// sleep, power-down, straight-line, ripple and lift-off settings, the "link_" buttons and the
// update command. Every change is written at once to res/Set.ini and, where the running
// program must react, told to the opener's SettingAnswers, at once unless noted:
//
//   CheckUpdate ()                      "btn_update"; the window then closes itself
//   SetLanguage (id)                    a language chosen in "btn_language"
//   SettingClosed (), from the loop     whenever the window closes ("btn_close", "btn_update",
//                                       the window's own close); the opener may destroy it first
//   SetPowerSave (choice)               "intell_save_power"
//   SetSleepTime (minutes)              sleep time entered, or its slider released
//   SetLineRipple (line, ripple)        "StraightLineCorrection" or "RippleControlEn"
//   SetLod (index)                      an option of group "LODHeight"
//   SetPowerDownTime (minutes)          as the sleep time, for "Slider_PD_Time"/"Edit_PD_Time"
//   SetCloseOption (choice)             "Minimize" or "Exit"
//   SetRemind (remind), from the loop   "RemindAgain"
//
// The controls of the mouse's settings show the values res/Set.ini holds when the window
// opens. The window's control texts come from its own copy of the language's [OthersUI]
// table (the main window hands it the new table when the language changes); the other
// windows keep theirs. The object deletes itself when its window is gone.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/CloseWnd.h"
#include "platform/AtomicFile.h"
#include "platform/RefreshMute.h"
#include "platform/SettingsFile.h"
#include "skin/Skin.h"

namespace zorv {

// What the settings window tells the window that opened it (UI thread); the close choice and
// the reminder as CloseConfig.
class SettingAnswers : public CloseConfig {
 public:
  // The mouse's settings.
  virtual void SetPowerSave(int choice) = 0;
  virtual void SetSleepTime(int minutes) = 0;
  virtual void SetPowerDownTime(int minutes) = 0;
  virtual void SetLineRipple(int straightLine, int ripple) = 0;
  virtual void SetLod(int index) = 0;
  // The language of that id ("lan_en" and so on).
  virtual void SetLanguage(const std::string& id) = 0;
  virtual void CheckUpdate() = 0;
  virtual void SettingClosed() = 0;
  // A value of the window's own that res/Set.ini could not keep (the mouse's values are told
  // by the mouse, which stores them too).
  virtual void SettingNotSaved(const WriteResult& failed) = 0;
};

// Keeps the desktop-session start entry named `valueName` ([Set] SoftName): enable writes it
// to start this program (with " -silent" when `silent`) and returns 1, or 0 when it cannot be
// written; disable removes it and returns 1, -1 when there was none, 0 on a failure.
int SetAutoStart(bool enable, std::string_view valueName, bool silent);

class Setting : public WindowImplBase {
 public:
  // The window's own controls named in more than one place (the sleep time's are
  // CSleepTimeWnd's, the close choice's CCloseWnd's).
  static constexpr const char16_t* kAutoStartOption = u"opt_automaticallyOpen";
  static constexpr const char16_t* kAutoHideOption = u"opt_automaticallyHide";
  static constexpr const char16_t* kDpiPopupOption = u"opt_dpipopck";
  static constexpr const char16_t* kLightModeOption = u"opt_lightmode";
  static constexpr const char16_t* kPowerSaveOption = u"intell_save_power";
  static constexpr const char16_t* kStraightLineOption = u"StraightLineCorrection";
  static constexpr const char16_t* kRippleOption = u"RippleControlEn";
  static constexpr const char16_t* kLodGroup = u"LODHeight";
  static constexpr const char16_t* kPowerDownSlider = u"Slider_PD_Time";
  static constexpr const char16_t* kPowerDownEdit = u"Edit_PD_Time";
  static constexpr const char16_t* kPowerDownValue = u"Value_PD_Time";
  static constexpr const char16_t* kRemindOption = u"RemindAgain";
  static constexpr const char16_t* kLanguageList = u"btn_language";

  using TextTable = std::vector<std::pair<CDuiString, CDuiString>>;

  struct Options {
    std::filesystem::path programFolder;      // documents named by relative paths are below it
    std::filesystem::path configFolder;       // holds res/Set.ini; empty: programFolder
    TextTable texts;                          // a copy of the language's [OthersUI]
    int closeChoice = 0;                      // [CloseConfig] CloseOption as the owner holds it
    int remind = 1;                           // [CloseConfig] Remind as the owner holds it
    int chargeCount = 0;                      // the keyboard's status value, shown as the charge count
    SettingAnswers* answers = nullptr;        // the opener's side; null: nobody is told
  };

  explicit Setting(Options options);

  CDuiString GetWindowClassName() const override { return u"setting"; }
  CDuiString GetSkinFile() override { return u"setting.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnFinalMessage(HWND hwnd) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::optional<CDuiString> QueryControlText(const CDuiString& key, const CDuiString& controlClass) override;

  // Creates the window owned by `owner` with the main window's style, centred, and runs it
  // modally; the object is deleted when the window is gone. Returns the modal result.
  static UINT Open(HWND owner, Options options);

  // The language changed while the window is open: the new [OthersUI] table.
  void TakeTexts(TextTable texts);
  // Raises the window over its owner (no window flags change).
  void RaiseWindow();

  int CloseChoice() const { return closeChoice_; }
  int RemindValue() const { return remind_; }

 private:
  void Initialise();
  void OnSelectChanged(const CDuiString& name);
  void OnEditDone(const CDuiString& name);
  void OnSliderMoved(const CDuiString& name, bool released);
  void HandleClick(const CDuiString& name);
  // Shows a minute value in an edit, a slider and a label.
  void ShowMinutes(const char16_t* edit, const char16_t* slider, const char16_t* label, int value);
  // A value into res/Set.ini; one it cannot keep is told (`told`), else only logged: the
  // mouse's values are told by the mouse, which stores them too.
  void Write(std::string_view key, int value, bool told = true);
  void StoreFinished(SettledSetting& stored, int value);
  // Whether SetAutoStart's result means the entry is as asked.
  static bool StartEntryWritten(int result, bool enable);
  // Keeps a check box showing `selected` through the click being handled.
  void ShowAfterClick(const char16_t* name, bool selected);
  void TellStartEntryFailed();
  // Tells the opener at once, or from the event loop (while the opener's window is there).
  void Tell(const std::function<void(SettingAnswers&)>& call);
  void TellLater(std::function<void(SettingAnswers&)> call);
  // The window's text for a key (the key itself when the table lacks it).
  CDuiString Text(std::u16string_view key) const;
  // The page of a tab option in "setting_tab".
  void ShowPage(int index);
  COptionUI* Option(const char16_t* name);
  void SelectQuietly(const char16_t* name, bool selected);
  bool IsOn(const char16_t* name);

  Options options_;
  std::filesystem::path settingsPath_;
  int closeChoice_;
  int remind_;
  int languageIndex_ = 0;
  bool autoOpen_ = false;
  bool autoHide_ = false;
  bool dpiPopupEnabled_ = false;
  bool overallLight_ = false;
  int savePower_ = 0;
  int straightLine_ = 0;
  int ripple_ = 0;
  int lodIndex_ = 0;
  int sleepMinutes_ = 0;
  int powerDownTime_ = 0;
  // Written once per finished change: a slider let go, Enter or the focus leaving an edit.
  SettledSetting storedSleep_;
  SettledSetting storedPowerDown_;
  // On while the window shows the stored values: their selections are not the user's changes.
  RefreshMute showingStored_;
};

}  // namespace zorv
