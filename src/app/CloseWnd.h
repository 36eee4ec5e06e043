#pragma once

// The close prompt (skin "ClosePop.xml"): asked when the main window's close button is
// pressed and [CloseConfig] Remind is set. The user chooses between hiding to the
// notification area ("Minimize", choice 0) and exiting ("Exit", choice 1) and may tick
// "NotRemindAgain". "OkButton" tells the opener's CloseAnswers, in this order and at once,
//   SetCloseOption (choice), SetRemind (remind), CloseChosen ()
// and closes with 1; "CancelButton" and "btn_close" close with 0 and tell nothing. Whenever
// the window is asked to close, CloseWndClosed follows from the event loop.

#include "skin/Skin.h"

namespace zorv {

// The text (and language key) of the first choice on a desktop without a notification area.
inline constexpr const char16_t* kMinimiseChoiceText = u"Minimise the window (this desktop has no notification area)";

// The stored close configuration as the settings window and the close prompt change it:
// [CloseConfig] CloseOption (0 hide to the notification area, otherwise exit) and Remind
// (non-zero: the close button asks with the prompt).
class CloseConfig {
 public:
  virtual ~CloseConfig() = default;
  virtual void SetCloseOption(int choice) = 0;
  virtual void SetRemind(int remind) = 0;
};

// What the close prompt tells the window that opened it (UI thread).
class CloseAnswers : public CloseConfig {
 public:
  // The prompt was confirmed: the stored choice takes effect.
  virtual void CloseChosen() = 0;
  // The prompt is closing (confirmed or not); from the event loop.
  virtual void CloseWndClosed() = 0;
};

class CCloseWnd : public WindowImplBase {
 public:
  // The close choice; the settings window offers it with the same options.
  static constexpr const char16_t* kMinimiseOption = u"Minimize";
  static constexpr const char16_t* kExitOption = u"Exit";
  static constexpr const char16_t* kNotRemindOption = u"NotRemindAgain";
  static constexpr const char16_t* kOkButton = u"OkButton";
  static constexpr const char16_t* kCancelButton = u"CancelButton";

  // closeChoice: [CloseConfig] CloseOption (0 hide, otherwise exit); remind: [CloseConfig]
  // Remind (non-zero asks again).
  CCloseWnd(int closeChoice, int remind, CloseAnswers& answers)
      : closeChoice_(closeChoice), remind_(remind), answers_(answers) {}

  CDuiString GetWindowClassName() const override { return u"CloseWnd"; }
  CDuiString GetSkinFile() override { return u"ClosePop.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Whether the desktop has a notification area (set before the window is made).
  void SetTrayAvailable(bool available) { trayAvailable_ = available; }

  int CloseChoice() const { return closeChoice_; }
  int Remind() const { return remind_; }

  // Creates the window owned by `owner` (window name "CloseWnd", visible pop-up), centres it
  // and runs it modally; the modal result (1 confirmed, 0 cancelled).
  UINT RunModal(HWND owner);

 private:
  void ShowChoice();

  int closeChoice_;
  int remind_;
  CloseAnswers& answers_;
  bool trayAvailable_ = true;
  COptionUI* minimize_ = nullptr;
  COptionUI* exit_ = nullptr;
  COptionUI* notRemind_ = nullptr;
};

}  // namespace zorv
