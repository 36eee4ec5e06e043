/*
 * Fills and runs the program's message boxes, and turns clicks on them into a result code, a
 * callback or the end of the program. The skin type picks the layout and also changes how texts
 * and the close button behave; type 2 is the connection box with two alternative messages.
 * ShowMessageBox fills its box in a callback handed to the modal loop, while ShowMessageModeless
 * creates the window, fills it and then shows it. Texts are set only once the window exists,
 * because they go to controls looked up by name.
 */
#include "ui/MsgWnd.h"

#include "ui/ProgramWindows.h"

namespace zorv {

CMsgWnd::CMsgWnd(int skinType, int boxKind, bool quitOnConfirm)
    : boxKind_(boxKind), skinType_(skinType), quitOnConfirm_(quitOnConfirm) {}

CDuiString CMsgWnd::GetSkinFile() {
  if (skinType_ == 1) return u"msg.xml";
  if (skinType_ == 2) return u"msg3.xml";
  return u"msg2.xml";
}

void CMsgWnd::InitWindow() { closeButton_ = m_pm.FindControl(u"closebtn"); }

void CMsgWnd::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // The object frees itself with its window, so it must come from new and must not be touched
  // after this call.
  delete this;
}

void CMsgWnd::SetTextOf(const char16_t* control, const CDuiString& text) {
  // An empty text means that the skin's own text stays.
  if (text.IsEmpty()) return;
  if (CControlUI* c = m_pm.FindControl(control)) c->SetText(text);
}

void CMsgWnd::SetTitle(const CDuiString& text) {
  SetTextOf(u"MessageTitle", text);
  // The desktop's window lists show the box under its title too.
  if (!text.IsEmpty()) SetWindowText(text);
}

void CMsgWnd::SetMessageText(const CDuiString& text) {
  if (text.IsEmpty()) return;
  if (skinType_ != 2) {
    SetTextOf(u"MessageText", text);
    // Measuring comes after the text is set, as the height needed depends on it.
    FitMessage(m_pm.FindControl(u"MessageText"));
    return;
  }
  // For other box kinds neither of the two messages is touched, so both keep their state from the
  // skin.
  if (boxKind_ != kNoDevice && boxKind_ != kWirelessNotConnected) return;
  CControlUI* noDevice = m_pm.FindControl(u"MessageTextNoDevice");
  CControlUI* wireless = m_pm.FindControl(u"MessageTextWirelessUnconnect");
  CControlUI* shown = boxKind_ == kNoDevice ? noDevice : wireless;
  CControlUI* hidden = boxKind_ == kNoDevice ? wireless : noDevice;
  if (hidden != nullptr) hidden->SetVisible(false);
  if (shown != nullptr) {
    shown->SetVisible(true);
    shown->SetText(text);
  }
}

void CMsgWnd::FitMessage(CControlUI* message) {
  auto* label = ControlCast<CLabelUI>(message);
  if (label == nullptr) return;
  // The text wrapped at the label's width; what it needs beyond the skin's height moves the
  // buttons below it down and makes the window taller by as much.
  const int more = label->EstimateTextSize({label->GetFixedWidth(), 0}).cy - label->GetFixedHeight();
  if (more <= 0) return;
  label->SetFixedHeight(label->GetFixedHeight() + more);
  for (const char16_t* name : {kConfirmButton, kCancelButton}) {
    if (CControlUI* button = m_pm.FindControl(name)) {
      SIZE xy = button->GetFixedXY();
      xy.cy += more;
      button->SetFixedXY(xy);
    }
  }
  const RECT client = GetClientRect();
  ResizeClient(-1, client.bottom - client.top + more);
}

void CMsgWnd::SetButtonTexts(const CDuiString& confirm, const CDuiString& cancel) {
  SetTextOf(kConfirmButton, confirm);
  SetTextOf(kCancelButton, cancel);
}

void CMsgWnd::SetKind(BoxIcon icon) {
  // The value of the icon indexes this array, so the order of the pictures must follow the order
  // of BoxIcon.
  static constexpr const char16_t* kIcons[] = {u"Popup/info.png", u"Popup/warn.png", u"Popup/error.png",
                                               u"Popup/question.png"};
  if (CControlUI* picture = m_pm.FindControl(u"msg_icon"))
    picture->SetBkImage(kIcons[static_cast<int>(icon)]);
  // Only a question offers a choice; the other kinds lose the cancel button, whatever text it was
  // given.
  if (icon == BoxIcon::Question) return;
  if (CControlUI* cancel = m_pm.FindControl(kCancelButton)) cancel->SetVisible(false);
}

void CMsgWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender != nullptr && msg.pSender == closeButton_) {
    if (skinType_ == 2) {
      // The connection box does not close itself here; what happens is up to the msgBoxClosed
      // callback, and without one the click has no effect.
      if (answers_.msgBoxClosed) answers_.msgBoxClosed();
    } else {
      Close(0);
    }
    return;
  }
  if (msg.sSenderName.CompareNoCase(kConfirmButton) == 0) {
    // The owner is fetched before Close, while this window still has one to ask for.
    const HWND owner = GetOwner();
    Close(1);
    bool endProgram = boxKind_ == kNoDevice;
    if (quitOnConfirm_) {
      quitOnConfirm_ = false;
      endProgram = true;
    }
    // Closing the owner is preferred, so that it handles WM_CLOSE itself. The quit message is
    // posted only when there is no owner window or the post fails.
    if (endProgram && !(IsWindow(owner) && zorv::PostMessage(owner, WM_CLOSE, 0, 0))) PostQuitMessage(0);
  } else if (msg.sSenderName.CompareNoCase(kCancelButton) == 0) {
    // "Later" on the connection box: the window it dimmed is the user's again (its header
    // and its empty page say that no device is there; the macro page works without one).
    if (skinType_ == 2 && answers_.hideMask) answers_.hideMask();
    Close(0);
  }
}

int ShowMessageBox(HWND parent, const CDuiString& title, const CDuiString& text, int skinType,
                   const CDuiString& confirmText, const CDuiString& cancelText, BoxIcon icon) {
  auto box = std::make_unique<CMsgWnd>(skinType);
  // The reference is taken before the box is moved away; it still names the same object when the
  // callback fills it.
  CMsgWnd& filled = *box;
  return static_cast<int>(RunModalWindow(std::move(box), parent, CMsgWnd::kWindowName, {}, [&] {
    filled.SetTitle(title);
    filled.SetMessageText(text);
    filled.SetButtonTexts(confirmText, cancelText);
    filled.SetKind(icon);
  }));
}

HWND ShowMessageModeless(HWND parent, const CDuiString& title, const CDuiString& text,
                         const CDuiString& buttonText, BoxIcon icon) {
  auto* box = new CMsgWnd(0);
  const HWND hwnd = box->Create(parent, CMsgWnd::kWindowName, WS_POPUP, 0);
  if (hwnd == nullptr) {
    delete box;
    return nullptr;
  }
  box->CenterWindow();
  box->SetTitle(title);
  box->SetMessageText(text);
  box->SetButtonTexts(buttonText, {});
  // Nobody waits for an answer from a modeless box, so a question is shown as information, which
  // also hides the cancel button.
  box->SetKind(icon == BoxIcon::Question ? BoxIcon::Info : icon);
  box->ShowWindow(true, true);
  return hwnd;
}

void ShowMacroExceedsBox(HWND parent, const TextTable& macroTexts, std::u16string_view macroName,
                         MacroExceedsIn in) {
  std::u16string text;
  // Without a macro name there is nothing to put into the longer wording, so the general text is
  // used and the value of in does not matter.
  if (macroName.empty()) {
    text = macroTexts.Text(u"Exceed", u"The macro is too long for the device.");
  } else {
    const std::u16string format =
        in == MacroExceedsIn::File
            ? macroTexts.Text(u"ImportFileExceed",
                              u"The file was not imported: its macro %s is too long for the device.")
            : macroTexts.Text(u"ImportExceed",
                              u"The group was not imported: its macro %s is too long for the device.");
    text = CDuiString::Formatted(format.c_str(), macroName).str();
  }
  ShowMessageBox(parent, CDuiString(macroTexts.Text(u"Tip", u"Tip")), CDuiString(std::move(text)), 0,
                 CDuiString(macroTexts.Text(u"MessageOK", u"OK")), CDuiString(), BoxIcon::Warning);
}

}  // namespace zorv
