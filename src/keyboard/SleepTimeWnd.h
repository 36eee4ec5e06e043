#pragma once

// The sleep-time window (skin "SleepTimeWnd.xml", class "SleepTimeWnd"): a slider
// ("Slider_Sleep_Time", its range from the skin), an edit ("Edit_Sleep_Time") and a label
// ("Value_Sleep_Time") for the sleep time in minutes, 1 to 60. It opens with res/Set.ini
// [Set] SleepTime (limited to the slider's range); every change is written there at once and
// sent to the owner when a value is entered or the slider is released (dragging writes the
// file but tells nothing): to the opener's setSleepTime, at once, which hands it to the
// keyboard (SetKbSleep) or, opened over the mouse page, to the mouse. The keyboard and the
// mouse share the one value, and the hint ("kbsleep_hint") says so on both pages. The
// device's controller keeps the value while the device is busy.
//
// The main window opens it under its "KbSet" button (not modal, at most one) and closes it on
// its next left-button press; the object deletes itself when its window is gone.

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/SettingsFile.h"
#include "skin/Skin.h"

namespace zorv {

class CSleepTimeWnd : public WindowImplBase {
 public:
  // The sleep time's controls; the settings window shows the sleep time with the same ones.
  static constexpr const char16_t* kSlider = u"Slider_Sleep_Time";
  static constexpr const char16_t* kEdit = u"Edit_Sleep_Time";
  static constexpr const char16_t* kValue = u"Value_Sleep_Time";
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 350;
  struct Links {
    std::filesystem::path programFolder;  // holds res/Set.ini
    // Takes a finished value for the device (minutes), with the failed write when res/Set.ini
    // could not keep it; empty: nobody is told.
    std::function<void(int minutes, const std::optional<WriteResult>& notStored)> setSleepTime;
  };

  explicit CSleepTimeWnd(Links links);

  CDuiString GetWindowClassName() const override { return u"SleepTimeWnd"; }
  CDuiString GetSkinFile() override { return u"SleepTimeWnd.xml"; }
  void Notify(TNotifyUI& msg) override;
  void OnFinalMessage(HWND hwnd) override;

  // Fills the controls from the settings file.
  void LoadSleepTime();
  int Value() const { return value_; }

  // Opens the window as the main window does: a visible pop-up tool window of 300 × 350
  // owned by `owner` whose top-left corner is the bottom-left corner of `buttonOnScreen`.
  // Returns its window (the object lives until the window is gone).
  static HWND Open(HWND owner, const RECT& buttonOnScreen, Links links);

 private:
  // The failed write when the file could not keep it.
  std::optional<WriteResult> Store(int minutes);
  // Hands the value to the opener for its device.
  void Send(const std::optional<WriteResult>& notStored);
  void Show(int minutes, bool slider);

  Links links_;
  std::filesystem::path settingsPath_;
  int value_ = 0;
  // Written once per finished change: the slider let go, Enter or the focus leaving the edit.
  SettledSetting stored_;
};

}  // namespace zorv
