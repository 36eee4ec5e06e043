/*
 * Lets the user set one sleep time through a slider or an edit, and keeps both and the label in
 * step. Notifications drive it: window initialisation loads the stored minutes, and a finished
 * change is limited to 1 to 60, shown, stored and then handed to the opener's callback. The
 * callback runs even when storing failed, and is given that failed write. The window object is
 * created on the heap by Open and frees itself with its last message.
 */
#include "keyboard/SleepTimeWnd.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/SettingsFile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

constexpr int kMinMinutes = 1;
constexpr int kMaxMinutes = 60;

}  // namespace

// Each initialiser uses the member before it, so links_, settingsPath_ and stored_ must stay
// declared in this order.
CSleepTimeWnd::CSleepTimeWnd(Links links)
    : links_(std::move(links)),
      settingsPath_(links_.programFolder / "res" / "Set.ini"),
      stored_(settingsPath_, setting::kSleepTime) {}

HWND CSleepTimeWnd::Open(HWND owner, const RECT& buttonOnScreen, Links links) {
  auto* window = new CSleepTimeWnd(std::move(links));
  // Under the button, inside the owner: a button near the owner's right edge puts the
  // window's right edge on the owner's.
  int x = buttonOnScreen.left;
  if (const CWindowWnd* ownerWindow = owner != nullptr ? CWindowWnd::FromHandle(owner) : nullptr) {
    const RECT within = ownerWindow->GetWindowRect();
    // With an owner spanning 0 to 1000 and a button at 900, x becomes 700. The outer max wins when
    // the owner is narrower than the window, keeping the left edges together.
    x = std::max(std::min<int>(x, within.right - kWidth), static_cast<int>(within.left));
  }
  const HWND hwnd = window->Create(owner, u"SleepTimeWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, x,
                                   buttonOnScreen.bottom, kWidth, kHeight);
  if (hwnd == nullptr) delete window;
  return hwnd;
}

void CSleepTimeWnd::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  delete this;
}

void CSleepTimeWnd::Show(int minutes, bool slider) {
  const CDuiString text = CDuiString::Formatted(u"%d", minutes);
  if (CControlUI* c = m_pm.FindControl(kEdit)) c->SetText(text);
  if (CControlUI* c = m_pm.FindControl(kValue)) c->SetText(text);
  if (slider) {
    if (auto* s = ControlCast<CSliderUI>(m_pm.FindControl(kSlider))) s->SetValue(minutes);
  }
}

void CSleepTimeWnd::LoadSleepTime() {
  int value = stored_.Load();
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined.
  if (auto* s = ControlCast<CSliderUI>(m_pm.FindControl(kSlider)))
    value = std::clamp(value, s->GetMinValue(), std::max(s->GetMinValue(), s->GetMaxValue()));
  value_ = value;
  Show(value_, true);
}

std::optional<WriteResult> CSleepTimeWnd::Store(int minutes) {
  if (stored_.Store(minutes)) return std::nullopt;
  LogWarning("sleep time: cannot write [Set] SleepTime to " + settingsPath_.string());
  return LastFailedWrite();
}

void CSleepTimeWnd::Send(const std::optional<WriteResult>& notStored) {
  if (links_.setSleepTime) links_.setSleepTime(value_, notStored);
}

void CSleepTimeWnd::Notify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  const CDuiString& name = msg.sSenderName;
  if (type == DUI_MSGTYPE_WINDOWINIT) {
    LoadSleepTime();
  } else if ((type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) && name == kSlider) {
    auto* slider = ControlCast<CSliderUI>(msg.pSender);
    if (slider == nullptr) return;
    value_ = std::clamp(slider->GetValue(), kMinMinutes, kMaxMinutes);
    // The slider already stands at this value, so only the edit and the label are updated.
    Show(value_, false);
    // A drag shows every step; the file is written and the device told once it is let go.
    if (type != DUI_MSGTYPE_VALUECHANGED) return;
    // The released value goes to the device, also while it is busy: its controller keeps it.
    Send(Store(value_));
  } else if ((type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) && name == kEdit) {
    if (msg.pSender == nullptr) return;
    // Typing 90 gives 60 and typing 0 gives 1; Show then replaces the typed text with the limited
    // value.
    value_ = std::clamp(TextToInt(msg.pSender->GetText().str()), kMinMinutes, kMaxMinutes);
    Show(value_, true);
    Send(Store(value_));
  }
}

}  // namespace zorv
