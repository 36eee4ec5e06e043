// HandleCustomMessage: the window messages of the skin that the main window acts on (the
// tray icon, close, move, activation, keys, the hover and click roads of the mouse) and the
// window's timers. The program's parts talk through typed calls, not here.
//
// The small windows (settings, close prompt, sleep time, the connection box), the pages'
// pop-ups and every menu answer through typed calls of their opener, not through messages.

#include "app/MainWindow.h"
#include "app/SettingWnd.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardPage.h"
#include "keys/MasterKeyTable.h"
#include "macro/MacroPage.h"
#include "platform/KeyboardLayout.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/ApplyProgress.h"
#include "ui/MainWindowPage.h"
#include "ui/MsgWnd.h"
#include "ui/NamedControls.h"

namespace zorv {

namespace {

bool IsLayoutControl(CControlUI* c) {
  const CDuiString cls = c->GetClass();
  return cls == u"VerticalLayoutUI" || cls == u"HorizontalLayoutUI" || cls == u"AnimationTabLayoutUI";
}

}  // namespace

void CZorvMainWnd::KeyboardLayoutChanged() {
  keyboard_.KeyboardLayoutChanged();
  pages_.KeyboardLayoutChanged();
}

void CZorvMainWnd::ReloadTexts() {
  CResourceManager::GetInstance()->SetTextQueryInterface(this);
  CResourceManager::GetInstance()->ReloadText();
}

LRESULT CZorvMainWnd::HandleCustomMessage(UINT m, WPARAM w, LPARAM l, bool& handled) {
  handled = false;
  switch (m) {
    // ---- notification area
    case WM_TRAYICON:
      tray_.OnTrayIcon(l);
      handled = true;
      break;

    // ---- system messages
    case WM_CLOSE:
      // The program decides: the window itself stays until the program ends.
      tray_.ExitApplication();
      handled = true;
      break;
    case WM_MOVE:
      OnMoveWindow();
      break;
    case WM_ACTIVATE:
    case WM_INPUTLANGCHANGE:
      // The desktop changed its keyboard layout: it is read again, and every place that names
      // keys follows (KeyboardLayoutChanged).
      if (m == WM_INPUTLANGCHANGE) ReloadKeyboardLayout();
      // The return from minimised (TrayAndExit).
      tray_.OnActivate(w);
      break;
    case WM_MOUSEACTIVATE:
      if (GetOptionGroupSelIndex(m_pm, kNavigationGroup) == 0 && pages_.CurrentPage() == DevicePage::Keyboard) {
        smallWindows_.HideTipWindow();
        ReloadTexts();
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      pages_.OnRecordingKey(m, l);
      if (m == WM_KEYDOWN && (w == VK_RETURN || w == VK_SPACE)) handled = true;
      break;
    case WM_MOUSEMOVE:
      OnMouseMove(l);
      break;
    case WM_LBUTTONDOWN:
      handled = OnLeftButtonDown(l);
      break;
    case WM_LBUTTONUP:
      handled = OnLeftButtonUpWhileRecording(l);
      break;
    default:
      break;
  }
  return 0;
}

// ---- the language ---------------------------------------------------------------------------------------

void CZorvMainWnd::ApplyLanguageId(const std::string& id) {
  const std::optional<int> index = LanguageIdToIndex(id);
  if (!index) return;
  std::optional<WriteResult> notKept;
  requestedLanguage_ = *index;
  if (requestedLanguage_ != appliedLanguage_) {
    ApplyLanguage(requestedLanguage_);
    // Told in the new language, once its texts are in.
    if (!settings_.Write(setting::kLanguage, requestedLanguage_)) notKept = LastFailedWrite();
    appliedLanguage_ = requestedLanguage_;
  }
  ReloadTexts();
  m_pm.Invalidate();
  // The settings window that asked speaks the new language too.
  smallWindows_.LanguageChanged();
  // A kept box stays of its kind: it takes that kind's text in the new language.
  connection_.LanguageChanged();
  if (notKept) pages_.TellNotSaved(*notKept, smallWindows_.SettingsWindow());
  m_pm.NeedUpdate();
}

// ---- the window moves -----------------------------------------------------------------------------------

void CZorvMainWnd::OnMoveWindow() {
  const RECT rc = GetWindowRect();
  connection_.WindowMoved(rc);
  if (HWND progress = FindWindow(u"", u"popApplyProgress")) {
    if (CWindowWnd* window = CWindowWnd::FromHandle(progress)) {
      const RECT own = window->GetWindowRect();
      window->MoveWindow(rc.left + (rc.Width() - own.Width()) / 2, rc.top + (rc.Height() - own.Height()) / 2,
                         own.Width(), own.Height());
    }
  }
}

// ---- the mouse over the window ----------------------------------------------------------------------------

void CZorvMainWnd::OnMouseMove(LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  CControlUI* control = m_pm.FindControl(pt);
  if (control == nullptr) return;
  TNotifyUI note;
  note.pSender = control;
  note.sSenderName = control->GetName();
  note.ptMouse = pt;
  if (pages_.CurrentPage() == DevicePage::Mouse) {
    CControlUI* click = m_pm.FindControl(u"mouse_click");
    CControlUI* back = m_pm.FindControl(u"mouse_click_back");
    const bool inside = (click != nullptr && click->IsVisible() && click->GetPos().Contains(pt)) ||
                        (back != nullptr && back->GetPos().Contains(pt));
    auto* tab = ControlCast<CAnimationTabLayoutUI>(m_pm.FindControl(main_wnd::kMainTabs));
    // The mouse page refreshes its key marks on this "mouseleave".
    if (inside && (tab == nullptr || !tab->IsAnimationRunning())) note.sType = u"mouseleave";
    pages_.MainNotifyRouter(note);
  } else if (pages_.CurrentPage() == DevicePage::Keyboard) {
    const CDuiString& name = note.sSenderName;
    if (name.Find(u"btn_KBKey") >= 0 || name.Find(u"btn_KB_Scr") >= 0) {
      note.sType = control->IsVisible() ? u"mouseenter" : u"mouseleave";
    } else {
      note.sType = u"mouseleave";
      smallWindows_.HideTipWindow();
    }
    pages_.MainNotifyRouter(note);
  }
}

bool CZorvMainWnd::OnLeftButtonUpWhileRecording(LPARAM lParam) {
  if (!pages_.MacroRecording()) return false;
  CControlUI* control = m_pm.FindControl(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (control != nullptr && control->GetName() == macro_page::kRecordButton) return false;
  // A click elsewhere while the recording runs: the user is told how to get on.
  const TextTable& t = texts_.macro;
  ShowMessageBox(GetHWND(), CDuiString(t.Text(u"Tip", u"Tip")),
                 CDuiString(t.Text(u"MacroRecord", u"Stop the recording first.")), 0,
                 CDuiString(t.Text(u"MessageOK", u"OK")), {}, BoxIcon::Info);
  return true;
}

bool CZorvMainWnd::OnLeftButtonDown(LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  CControlUI* control = m_pm.FindControl(pt);
  if (control == nullptr) return false;
  const CDuiString name = control->GetName();
  if (pages_.MacroRecording()) return name != macro_page::kRecordButton;

  // A bound macro edited on the macro tab is written to the keyboard at the next press
  // outside the macro editor.
  pages_.OnLeftButtonDown(name, pt);

  smallWindows_.CloseSleepTimeWindow();

  if (ControlVisible(m_pm, u"ver_on_kb") || ControlVisible(m_pm, kb_set::kPanelRoot)) {
    if (name == u"KBKeyLabel" || IsLayoutControl(control)) {
      CControlUI* first = m_pm.FindControl(CDuiString::FromUtf8(kEscButton));
      CControlUI* last = m_pm.FindControl(CDuiString::FromUtf8(kKeyPadEnterButton));
      CControlUI* popset = m_pm.FindControl(kb_set::kPanelRoot);
      const bool inBlock =
          first != nullptr && last != nullptr &&
          RECT{first->GetPos().left, first->GetPos().top, last->GetPos().right, last->GetPos().bottom}
              .Contains(pt);
      if (inBlock) {
        keyboard_.Page().RefreshScrollKeyMarks();
      } else if (ControlVisible(m_pm, kb_page::kBlankCover) || popset == nullptr ||
                 !popset->GetPos().Contains(pt)) {
        keyboard_.Page().ResetKeyPageView();
      }
    }
  }
  return false;
}

}  // namespace zorv
