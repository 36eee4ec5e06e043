/*
 * Holds the user's pick in closeChoice_ and remind_ while the prompt is open, and hands both to
 * the opener only on confirmation. InitWindow finds the controls, the window-init notice shows the
 * stored state on them, and later clicks change the two fields.
 */
#include "app/CloseWnd.h"

#include "ui/ProgramWindows.h"

namespace zorv {

void CCloseWnd::InitWindow() {
  minimize_ = ControlCast<COptionUI>(m_pm.FindControl(kMinimiseOption));
  exit_ = ControlCast<COptionUI>(m_pm.FindControl(kExitOption));
  notRemind_ = ControlCast<COptionUI>(m_pm.FindControl(kNotRemindOption));
  // Without a notification area the first choice minimises the window, and says so.
  if (!trayAvailable_ && minimize_ != nullptr) minimize_->SetTextKey(kMinimiseChoiceText);
}

void CCloseWnd::ShowChoice() {
  if (minimize_ != nullptr) minimize_->Selected(closeChoice_ == 0);
  if (exit_ != nullptr) exit_->Selected(closeChoice_ != 0);
}

// A control the skin lacks leaves a null pointer, so each use is guarded.
void CCloseWnd::Notify(TNotifyUI& msg) {
  const CDuiString& name = msg.sSenderName;
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    ShowChoice();
    if (notRemind_ != nullptr) notRemind_->Selected(remind_ == 0);
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK) return;
  if (name == u"btn_close" || name == kCancelButton) {
    Close(0);
  } else if (name == kMinimiseOption || name == kExitOption) {
    closeChoice_ = name == kMinimiseOption ? 0 : 1;
    ShowChoice();
  } else if (name == kNotRemindOption) {
    // The click comes before the box changes: it is about to take the other state.
    const bool willBeChecked = notRemind_ != nullptr && !notRemind_->IsSelected();
    // With the box unticked, a click makes willBeChecked true and remind_ 0; the next click brings
    // back 1.
    remind_ = willBeChecked ? 0 : 1;
  } else if (name == kOkButton) {
    answers_.SetCloseOption(closeChoice_);
    answers_.SetRemind(remind_);
    answers_.CloseChosen();
    Close(1);
  }
}

LRESULT CCloseWnd::HandleCustomMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& handled) {
  // Posted, so the opener hears of it after this handler has returned. The lambda captures the
  // answers object and not this window, which may be gone by then.
  if (msg == WM_CLOSE) PostToWindow(GetOwner(), [&answers = answers_] { answers.CloseWndClosed(); });
  handled = false;
  return 0;
}

UINT CCloseWnd::RunModal(HWND owner) {
  ModalWindowPlace place;
  place.exStyle = 0;
  return RunModalWindow(*this, owner, u"CloseWnd", place);
}

}  // namespace zorv
