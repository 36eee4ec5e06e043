#pragma once

// The close prompt (skin "ClosePop.xml"): asked when the main window's close button is
// pressed and [CloseConfig] Remind is set. The user chooses between hiding to the
// notification area ("Minimize", choice 0) and exiting ("Exit", choice 1) and may tick
// "NotRemindAgain". "OkButton" sends to the owner, in this order and synchronously,
//   WM_SET_CLOSE_CONFIG (choice, -1), WM_SET_CLOSE_CONFIG (-1, remind), WM_CLOSE_CHOSEN (0, 0)
// and closes with 1; "CancelButton" and "btn_close" close with 0 and send nothing. Whenever
// the window is asked to close, WM_CLOSEWND_CLOSED is posted to the owner, which then
// deletes the prompt object. The -1 arguments travel as (WPARAM)-1 and (LPARAM)-1.

#include "skin/Skin.h"

namespace zorv {

// The text (and language key) of the first choice on a desktop without a notification area.
inline constexpr const char16_t* kMinimiseChoiceText = u"Minimise the window (this desktop has no notification area)";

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
  CCloseWnd(int closeChoice, int remind) : closeChoice_(closeChoice), remind_(remind) {}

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
  bool trayAvailable_ = true;
  COptionUI* minimize_ = nullptr;
  COptionUI* exit_ = nullptr;
  COptionUI* notRemind_ = nullptr;
};

}  // namespace zorv
