#pragma once

// Two small borderless windows that show passing information.
//
// CPopTipWnd (skin "poptip.xml", one text control "displaytext"): the keyboard key page's
// tip. The main window creates it hidden at start-up and keeps it for the whole run; the
// page sets the text, places the window next to the hovered key and shows it. A mouse
// movement over the tip hides it.
//
// DpiPopup (skin "dpipop.xml"): the on-screen display of the DPI stage pressed on the mouse.
// The main window creates it hidden (CreateHidden), sets its caption and mode texts and calls
// ShowDpiPopup for each DPI key: the first show moves it to the bottom-right corner of the
// primary screen's work area; every show restarts its two-second timer (timer 1), and when
// the timer fires the popup hides itself until the next show.

#include <string>

#include "skin/Skin.h"

namespace zorv {

class CPopTipWnd : public WindowImplBase {
 public:
  CDuiString GetWindowClassName() const override { return u"PopTipWnd"; }
  CDuiString GetSkinFile() override { return u"poptip.xml"; }
  void Notify(TNotifyUI& /*msg*/) override {}
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // "displaytext" shows the text (an empty text empties it).
  void SetTipText(const CDuiString& text);
  // The window as the start-up makes it: owned by `owner`, at (0, 0) with 800 × 572, hidden.
  HWND CreateHidden(HWND owner);
};

// What the DPI popup shows, filled by the main window before each show.
struct DpiPopupInfo {
  int stage = 0;  // 1-based
  CDuiString dpiText;
  CDuiString deviceName;
  int sliderValue = 0;
};

class DpiPopup : public WindowImplBase {
 public:
  static constexpr UINT kHideTimer = 1;
  static constexpr UINT kShowMs = 2000;
  static constexpr const char16_t* kSlider = u"slider_dpi";

  // showMs: how long the popup stays after the last show (tests shorten it).
  explicit DpiPopup(UINT showMs = kShowMs) : showMs_(showMs) {}

  CDuiString GetWindowClassName() const override { return u"DpiPopup"; }
  CDuiString GetSkinFile() override { return u"dpipop.xml"; }
  void Notify(TNotifyUI& /*msg*/) override {}
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Owned by `owner`, a topmost tool window at the skin's size, hidden; its rectangle then
  // is the one the popup keeps.
  HWND CreateHidden(HWND owner);

  // "DPIText" and "curmode" texts for the next show.
  void SetCaptionText(const CDuiString& text) { captionText_ = text; }
  void SetModeText(const CDuiString& text) { modeText_ = text; }
  // The maximum of "slider_dpi".
  void SetDpiSliderMax(int n);
  void ShowDpiPopup(const DpiPopupInfo& info);

  bool Shown() const { return shown_; }

 private:
  bool shown_ = false;
  bool placeAtCorner_ = true;
  RECT windowRect_;
  CDuiString captionText_;
  CDuiString modeText_;
  UINT showMs_;
};

}  // namespace zorv
