#pragma once

// The connection box: the message box over the main window that says no device can be
// reached, that the wireless device is not linked, or that the wireless connection failed.
// The main window keeps one at a time (UI thread). The box's own buttons speak to the main
// window: the close button of the first two hides the program and their "Later" takes the
// mask away (the answers the window gives), the confirm button of the failure box ends it.

#include "skin/Skin.h"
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
  // Closes the box there is and shows one of `kind` over `parent`. A `fixedText` (a text that
  // came from outside the program) is kept in every language.
  void Show(HWND parent, int kind, const CDuiString& title, const CDuiString& text, bool fixedText = false);
  void Close();
  // The open box takes other texts (another language); a fixed text stays.
  void SetTexts(const CDuiString& title, const CDuiString& text);
  // Centred over the rectangle (the main window's).
  void CenterOn(const RECT& on);
  void BringToFront();

 private:
  // The box's window, while one was shown and not closed here.
  CWindowWnd* Box() const;

  int kind_ = 0;
  bool fixedText_ = false;
  CDuiString text_;
  HWND hwnd_ = nullptr;
  CMsgWnd::Answers answers_;
};

}  // namespace zorv
