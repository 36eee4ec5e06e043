/*
 * Shows two passing windows that are created once, hidden, and then reused. The tip disappears
 * when the mouse moves over it, the DPI popup when its timer fires. For the popup, shown_ decides
 * whether a call to ShowDpiPopup places and shows the window or only refreshes its contents and
 * its time.
 */
#include "ui/PopTipWnd.h"

namespace zorv {

LRESULT CPopTipWnd::HandleCustomMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& handled) {
  if (msg == WM_MOUSEMOVE) ShowWindow(false);
  // The movement is left unhandled even after hiding the tip.
  handled = false;
  return 0;
}

void CPopTipWnd::SetTipText(const CDuiString& text) {
  if (CControlUI* c = m_pm.FindControl(u"displaytext")) {
    c->SetText(text);
    c->Invalidate();
  }
}

HWND CPopTipWnd::CreateHidden(HWND owner) {
  const HWND hwnd = Create(owner, u"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
  ShowWindow(false);
  return hwnd;
}

HWND DpiPopup::CreateHidden(HWND owner) {
  // The popup answers a DPI press, which comes while a game or another program has the
  // focus: it shows over them without taking it.
  const HWND hwnd = Create(owner, u"DpiPopup", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE);
  // ShowDpiPopup takes its size from this rectangle, so CreateHidden has to run first.
  windowRect_ = GetWindowRect();
  return hwnd;
}

LRESULT DpiPopup::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/, bool& handled) {
  handled = false;
  if (msg == WM_TIMER && wParam == kHideTimer) {
    // A Windows timer repeats until it is killed.
    KillTimer(kHideTimer);
    ShowWindow(false);
    shown_ = false;
    handled = true;
  }
  return 0;
}

void DpiPopup::SetDpiSliderMax(int n) {
  if (auto* slider = ControlCast<CSliderUI>(m_pm.FindControl(kSlider))) slider->SetMaxValue(n);
}

void DpiPopup::ShowDpiPopup(const DpiPopupInfo& info) {
  // A popup already on screen is not moved again. With a work area ending at (1920, 1040) and a
  // 300 × 100 window, it goes to (1620, 940).
  if (!shown_ && placeAtCorner_) {
    const RECT work = GetWorkArea();
    const int w = windowRect_.Width() > 0 ? windowRect_.Width() : GetWindowRect().Width();
    const int h = windowRect_.Height() > 0 ? windowRect_.Height() : GetWindowRect().Height();
    MoveWindow(work.right - w, work.bottom - h, w, h);
  }
  const auto set = [&](const char16_t* name, const CDuiString& text) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetText(text);
  };
  set(u"dpilevel", CDuiString::Formatted(u"%d", info.stage));
  set(u"dpivalue", info.dpiText);
  set(u"dev_name", info.deviceName);
  if (auto* slider = ControlCast<CSliderUI>(m_pm.FindControl(kSlider))) slider->SetValue(info.sliderValue);
  set(u"DPIText", captionText_);
  set(u"curmode", modeText_);
  if (!shown_) {
    // The second argument keeps the focus where it is.
    ShowWindow(true, false);
    shown_ = true;
  }
  BringToFront();
  KillTimer(kHideTimer);
  SetTimer(kHideTimer, showMs_);
}

}  // namespace zorv
