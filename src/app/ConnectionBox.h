#pragma once

// The connection box: the message box over the main window that says no device can be
// reached, that the wireless device is not linked, or that the wireless connection failed.
// The main window keeps one at a time (UI thread). The box's own buttons speak to the main
// window: the close button of the first two hides the program and their "Later" takes the
// mask away (the answers the window gives), the confirm button of the failure box ends it.
// The box chooses its words from the language's [Keyboard] texts by its kind.

#include "skin/Skin.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"

namespace zorv {

// The connection box's kinds.
inline constexpr int kBoxNoDevice = 1;
inline constexpr int kBoxWirelessUnconnected = 2;
// The box that follows a wireless connection failing again and again.
inline constexpr int kBoxWirelessFailed = 3;

class ConnectionBox {
 public:
  // The kind of the box while its window is open, else 0.
  int Kind() const;
  // A box was shown and not closed here since (its window may have gone without that).
  bool Kept() const { return kind_ != 0; }
  // The box's window while it is open, else null.
  HWND Window() const { return Kind() != 0 ? hwnd_ : nullptr; }
  // The message text of the box shown last (empty once closed).
  const CDuiString& Text() const { return text_; }

  // What the first two kinds' buttons tell (every box shown from now on).
  void SetAnswers(CMsgWnd::Answers answers) { answers_ = std::move(answers); }
  // Closes the box there is and shows one of `kind` over `parent`, in the words of `texts`.
  void Show(HWND parent, int kind, const LanguageTexts& texts);
  void Close();
  // The open box takes the words of another language.
  void SetTexts(const LanguageTexts& texts);
  // Centred over the rectangle (the main window's).
  void CenterOn(const RECT& on);
  void BringToFront();

 private:
  // The box's window, while one was shown and not closed here.
  CWindowWnd* Box() const;
  // The box's title and the message of a kind.
  static CDuiString Title(const LanguageTexts& texts);
  static CDuiString Message(int kind, const LanguageTexts& texts);

  int kind_ = 0;
  CDuiString text_;
  HWND hwnd_ = nullptr;
  CMsgWnd::Answers answers_;
};

}  // namespace zorv
