/*
 * Runs the popup that edits or creates one macro action. SetupActionEdit fills the controls from a
 * row and keeps two references, the row itself in original_ and what the controls then showed in
 * shown_. ApplyActionEdit reads the controls again, compares them with shown_ and puts just the
 * differences on a copy of original_, which goes to the opener through answers_. A captured key
 * bypasses that comparison: the store holds the key hook, and each press is written into row_ and
 * original_ directly. The window deletes itself at its final message, so the hook and the layout
 * listener are tied to its lifetime.
 */
#include "macro/PopMacroSetWnd.h"

#include "keys/KeyNames.h"
#include "keys/ScanCodes.h"
#include "macro/MacroPage.h"
#include "macro/MacroStore.h"
#include "platform/KeyHook.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextHelpers.h"
#include "ui/MsgWnd.h"
#include "ui/VerticalLayoutEx.h"

namespace zorv {

namespace {

// These values are also the item positions in the kind list: SetupActionEdit selects by them and
// Notify reads them back from wParam, so the list's order and these numbers must change together.
constexpr int kKindMouse = 0;
constexpr int kKindKey = 1;
constexpr int kKindMove = 2;

// The direction texts of a move by its state (3 to 6).
const char* MoveFormat(int state) {
  // States other than the three named ones get the right and down text. SetupActionEdit cuts the
  // distances out by fixed positions, so a change to the bracketed parts must be matched there.
  switch (state) {
    case macro_state::kMoveLeftUp:
      return "[←]:%s,[↑]:%s";
    case macro_state::kMoveLeftDown:
      return "[←]:%s,[↓]:%s";
    case macro_state::kMoveRightUp:
      return "[→]:%s,[↑]:%s";
    default:
      return "[→]:%s,[↓]:%s";
  }
}

// The second search finds the y place because the first has already been replaced; x must
// therefore not contain "%s" itself. State kMoveRightUp with "12" and "5" gives "[→]:12,[↑]:5".
std::string FillMoveFormat(int state, const std::string& x, const std::string& y) {
  std::string out = MoveFormat(state);
  out.replace(out.find("%s"), 2, x);
  out.replace(out.find("%s"), 2, y);
  return out;
}

// The range test relies on the mouse button codes being consecutive from kLeftButton to kButton5,
// as does the list position computed from them in SetupActionEdit.
bool IsMouseCode(int code) { return code >= macro_code::kLeftButton && code <= macro_code::kButton5; }

}  // namespace

CPopMacroSetWnd::CPopMacroSetWnd(TextTable popupTexts) : texts_(std::move(popupTexts)) {}

CPopMacroSetWnd::~CPopMacroSetWnd() {
  *alive_ = false;
  // The listener captures this, so it has to go before the object does; 0 means InitWindow has not
  // registered one.
  if (layoutListener_ != 0) RemoveKeyboardLayoutListener(layoutListener_);
  // No key stays taken once the popup is gone, whichever way it went.
  if (capturing_ && store_ != nullptr) store_->RemoveCaptureHook();
}

// The object owns itself, so it must be created with new, and its opener must not use the pointer
// once the window is destroyed.
void CPopMacroSetWnd::OnFinalMessage(HWND /*hwnd*/) { delete this; }

std::optional<CDuiString> CPopMacroSetWnd::QueryControlText(const CDuiString& key,
                                                            const CDuiString& /*cls*/) {
  if (const std::u16string* text = texts_.Find(key.str())) return CDuiString(*text);
  return std::nullopt;
}

void CPopMacroSetWnd::InitWindow() {
  CResourceManager::ReloadText(m_pm);
  // The key shown is named again when the keyboard layout changes.
  layoutListener_ = AddKeyboardLayoutListener([this] {
    // The name comes from lastScan_, not from the row's text, because the same physical key can
    // have another name in the new layout.
    if (CControlUI* box = Find(kKeyList)) box->SetText(CDuiString::FromUtf8(ScanToKeyName(lastScan_)));
  });
}

void CPopMacroSetWnd::ShowKind(int kind) {
  const auto show = [this](const char16_t* name, bool visible) {
    if (CControlUI* c = Find(name)) c->SetVisible(visible);
  };
  show(kMouseButtonList, kind == kKindMouse);
  show(kKeyList, kind == kKindKey);
  show(kMoveKindList, kind == kKindMove);
  // For a move the row's status holds the direction instead of pressed or released, so the release
  // box has no meaning and is hidden.
  show(u"lab_Motify_StatusText", kind != kKindMove);
  show(kStatusList, kind != kKindMove);
  // A button is released, a key is released: the box says which.
  if (CControlUI* status = Find(kStatusList)) {
    status->SetTextKey(kind == kKindMouse ? u"Button released" : u"Key released");
    status->ReloadText();
  }
  show(u"Layout_Motify_XYValue", kind == kKindMove);
  if (CControlUI* caption = Find(u"lab_Motify_TypeName")) {
    caption->SetTextKey(kind == kKindMouse ? u"MouseType" : kind == kKindKey ? u"KeyboardValue" : u"XYType");
    caption->ReloadText();
  }
}

// Sets the boxes without raising their change event. Notify answers that event by selecting in the
// direction list, which calls this method again, so raising it here would send the two round in a
// circle. An unknown state leaves both boxes as they are.
void CPopMacroSetWnd::ShowMoveState(int state) {
  auto* x = ControlCast<CCheckBoxUI>(Find(kRightBox));
  auto* y = ControlCast<CCheckBoxUI>(Find(kUpBox));
  if (x == nullptr || y == nullptr) return;
  // X checked: right; Y checked: up.
  switch (state) {
    case macro_state::kMoveLeftUp:
      x->SetCheck(false, false);
      y->SetCheck(true, false);
      break;
    case macro_state::kMoveLeftDown:
      x->SetCheck(false, false);
      y->SetCheck(false, false);
      break;
    case macro_state::kMoveRightUp:
      x->SetCheck(true, false);
      y->SetCheck(true, false);
      break;
    case macro_state::kMoveRightDown:
      x->SetCheck(true, false);
      y->SetCheck(false, false);
      break;
    default:
      break;
  }
}

// The controls must exist before this is called, since it fills them by name. The mode affects the
// title here and is otherwise kept to be handed back with the result.
void CPopMacroSetWnd::SetupActionEdit(const MacroActionRow& row, CMacroStore* store, int mode) {
  mode_ = mode;
  row_ = row;
  store_ = store;
  if (CControlUI* title = Find(u"lab_Motify_Title")) {
    title->SetTextKey(mode == kInsertBefore || mode == kInsertAfter ? u"Insert item" : u"Edit item");
  }
  auto* kindCombo = ControlCast<CComboUI>(Find(kKindList));
  const int code = row.code;
  // The kind list has no entry for a DPI action, so the list and the visible controls are left
  // alone; as long as the user does not touch them, ApplyActionEdit keeps the action's code and
  // text.
  if (code != macro_code::kDpi) {
    const int kind = IsMouseCode(code) ? kKindMouse : code == macro_code::kMove ? kKindMove : kKindKey;
    if (kindCombo != nullptr) kindCombo->SelectItem(kind, false, false);
    ShowKind(kind);
  }
  if (IsMouseCode(code)) {
    if (auto* button = ControlCast<CComboUI>(Find(kMouseButtonList))) {
      button->SelectItem(code - macro_code::kLeftButton, false, false);
    }
  } else if (code == macro_code::kMove) {
    if (auto* direction = ControlCast<CComboUI>(Find(kMoveKindList))) {
      // List positions 0 to 3 stand for the states from kMoveLeftUp on, so state 5 selects
      // position 2, right and up.
      direction->SelectItem(row.status - macro_state::kMoveLeftUp, false, false);
    }
  } else if (code != macro_code::kDpi) {
    if (CControlUI* key = Find(kKeyList)) key->SetText(CDuiString::FromUtf8(row.text));
    // A code without a scan code leaves lastScan_ at its earlier value.
    if (const int scan = UsageToScan(code); scan != kNoScanCode) lastScan_ = scan;
  }
  if (code == macro_code::kMove) {
    ShowMoveState(row.status);
    // "[←]:12,[↓]:5": x from position 4 up to the comma, y from 5 past the comma.
    const std::u16string text = Utf8ToUtf16(row.text);
    // Positions are counted in UTF-16 units, where an arrow is one unit; in UTF-8 it takes several
    // bytes and the offsets would be wrong. In the example the comma is at 6, so x is the 2 units
    // from 4, "12", and y starts at 11, "5". A text that does not fit the pattern gives "0".
    const size_t comma = text.find(u',');
    const std::u16string x = comma != std::u16string::npos && comma > 4 ? text.substr(4, comma - 4) : u"0";
    const std::u16string y =
        comma != std::u16string::npos && comma + 5 <= text.size() ? text.substr(comma + 5) : u"0";
    if (CControlUI* c = Find(kXEdit)) c->SetText(CDuiString(x));
    if (CControlUI* c = Find(kYEdit)) c->SetText(CDuiString(y));
  } else if (auto* status = ControlCast<CCheckBoxUI>(Find(kStatusList))) {
    status->SetCheck(row.status != macro_state::kPressed, false);
  }
  if (CControlUI* delay = Find(kDelayEdit)) delay->SetText(CDuiString::Formatted(u"%d", row.delay));
  // The snapshot has to follow the last control filled above; taken earlier, the popup's own
  // filling would look like a change by the user.
  shown_ = ReadShown();
  original_ = row_;
  CResourceManager::ReloadText(m_pm);
}

// ---- key capture -------------------------------------------------------------------------------------

void CPopMacroSetWnd::StartCapture() {
  capturing_ = true;
  if (store_ == nullptr || store_->HasCaptureHook()) return;
  // The hook may still deliver an event while the popup is going away. The weak pointer expires
  // with the popup, and the callback tests it before it touches this.
  std::weak_ptr<bool> alive = alive_;
  store_->SetCaptureHook(InstallKeyHook([this, alive](const HookKeyEvent& event) {
    if (alive.expired()) return;
    const RecordingKeyEvent key = RecordHookProc(event);
    OnCapturedKey(key.message, key.scan);
  }));
}

// Does nothing when no capture runs, so Notify and ApplyActionEdit can call it freely. The key box
// is unchecked without an event.
void CPopMacroSetWnd::EndCapture() {
  if (!capturing_) return;
  capturing_ = false;
  if (store_ != nullptr) store_->RemoveCaptureHook();
  if (auto* box = ControlCast<CCheckBoxUI>(Find(kKeyList))) box->SetCheck(false, false);
}

void CPopMacroSetWnd::OnCapturedKey(int message, int scan) {
  // Releases are ignored, and capture goes on after a press, so when several keys are pressed the
  // last one counts.
  if (!capturing_ || !key_message::IsPress(message)) return;
  lastScan_ = scan;
  // original_ is written too because ApplyActionEdit starts again from it, and ReadShown does not
  // include the key: a key stored in row_ alone would be lost on apply.
  row_.code = original_.code = ScanToUsage(scan) & 0xFF;
  row_.text = original_.text = ScanToKeyName(scan);
  if (CControlUI* box = Find(kKeyList)) box->SetText(CDuiString::FromUtf8(row_.text));
}

LRESULT CPopMacroSetWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/, bool& handled) {
  if (msg == WM_INPUTLANGCHANGE) {
    // The desktop's layout is read again; every listener, this window's too, renames keys.
    ReloadKeyboardLayout();
  } else if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) {
    // While capturing, Enter is a key to take, not a command. Enter and Space are marked handled
    // in either case, so they go no further as ordinary input.
    if (wParam == VK_RETURN && !capturing_) {
      CControlUI* focus = m_pm.GetFocus();
      // Enter in the delay box only leaves it.
      if (focus == nullptr || focus->GetName() != kDelayEdit) ApplyActionEdit();
    }
    handled = true;
  }
  return 0;
}

// ---- notifications -----------------------------------------------------------------------------------

bool CPopMacroSetWnd::LimitEdit(CControlUI* edit, int limit) {
  const std::u16string text = edit->GetText().str();
  const std::u16string fixed = RepeatCountText(text, limit, -1);
  // Stopping when the text is already right also ends the chain of text changes that SetText below
  // may start.
  if (fixed == text) return false;
  edit->SetText(CDuiString(fixed));
  // The text before the correction is measured, so true means the user typed too large a number;
  // other corrections return false and bring no warning.
  return LeadingNumber(text, INT32_MAX) > limit;
}

// A control that is not found reads as -1, false or empty in both snapshots, so it does not count
// as a change.
CPopMacroSetWnd::Shown CPopMacroSetWnd::ReadShown() {
  Shown shown;
  const auto selected = [this](const char16_t* name) {
    auto* combo = ControlCast<CComboUI>(Find(name));
    return combo != nullptr ? combo->GetCurSel() : -1;
  };
  const auto text = [this](const char16_t* name) {
    const CControlUI* c = Find(name);
    return c != nullptr ? c->GetText().str() : std::u16string();
  };
  shown.kind = selected(kKindList);
  shown.mouseButton = selected(kMouseButtonList);
  shown.direction = selected(kMoveKindList);
  auto* status = ControlCast<CCheckBoxUI>(Find(kStatusList));
  shown.released = status != nullptr && status->GetCheck();
  shown.x = text(kXEdit);
  shown.y = text(kYEdit);
  shown.delay = text(kDelayEdit);
  return shown;
}

void CPopMacroSetWnd::Notify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  const CDuiString& name = msg.sSenderName;
  if (type == DUI_MSGTYPE_CLICK) {
    if (name == kKeyList) {
      if (capturing_) {
        // The click toggles the check itself afterwards.
        capturing_ = false;
        // EndCapture is not used here because it would uncheck the box, and the toggle that
        // follows the click would then check it again.
        if (store_ != nullptr) store_->RemoveCaptureHook();
      } else {
        StartCapture();
      }
    } else {
      EndCapture();
      if (name == u"btn_Motify_Cancel") {
        if (answers_.macSetCancel) answers_.macSetCancel();
        Close(0);
        return;
      }
      if (name == u"btn_Motify_Apply") {
        ApplyActionEdit();
        return;
      }
    }
  } else if (type == DUI_MSGTYPE_SELECTCHANGED && (name == kRightBox || name == kUpBox)) {
    // The two boxes choose the move's direction as its list does: right when checked, else
    // left; up when checked, else down.
    auto* right = ControlCast<CCheckBoxUI>(Find(kRightBox));
    auto* up = ControlCast<CCheckBoxUI>(Find(kUpBox));
    // Right adds 2 and down adds 1: right checked with up unchecked gives 3, the last position.
    // The selection is announced, and Notify then sets the boxes silently through ShowMoveState.
    if (auto* list = ControlCast<CComboUI>(Find(kMoveKindList)); list != nullptr && right != nullptr && up != nullptr)
      list->SelectItem((right->GetCheck() ? 2 : 0) + (up->GetCheck() ? 0 : 1), false, true);
  } else if (type == DUI_MSGTYPE_ITEMSELECT || type == DUI_MSGTYPE_SETFOCUS) {
    // Choosing a list item or moving the focus elsewhere ends a capture, but the key box gaining
    // the focus is part of starting one.
    if (!(type == DUI_MSGTYPE_SETFOCUS && name == kKeyList)) EndCapture();
    if (type == DUI_MSGTYPE_ITEMSELECT && name == kMoveKindList) {
      const int item = static_cast<int>(msg.wParam);
      if (item >= 0 && item <= 3) ShowMoveState(item + macro_state::kMoveLeftUp);
    } else if (type == DUI_MSGTYPE_ITEMSELECT && name == kKindList) {
      const int kind = static_cast<int>(msg.wParam);
      ShowKind(kind);
      // A key chosen by kind alone is the A key until another is pressed.
      if (kind == kKindKey && (IsMouseCode(row_.code) || row_.code == macro_code::kMove)) {
        // This serves the display until apply, which starts again from original_ and makes the
        // same choice itself. lastScan_ follows so that a layout change names this key.
        row_.code = 4;
        row_.text = ScanToKeyName(UsageToScan(4));
        lastScan_ = UsageToScan(4);
        if (CControlUI* box = Find(kKeyList)) box->SetText(CDuiString::FromUtf8(row_.text));
      }
    }
  } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
    if (name == kDelayEdit) {
      LimitEdit(msg.pSender, 50000);
    } else if (name == kXEdit || name == kYEdit) {
      if (LimitEdit(msg.pSender, kMaxMoveDistance)) {
        // The device carries a move of at most that many points each way: say so at once.
        const std::u16string* limit = texts_.Find(u"MoveLimit");
        ShowMessageModeless(GetHWND(), CDuiString(),
                            CDuiString(limit != nullptr ? *limit
                                                        : u"A mouse move goes at most 32767 points in each direction."),
                            CDuiString(), BoxIcon::Warning);
      }
    }
  } else if (type == DUI_MSGTYPE_RETURN && name == kDelayEdit) {
    // With the focus out of the delay box, a second Enter reaches ApplyActionEdit through
    // HandleCustomMessage.
    if (CControlUI* temp = Find(u"btn_Motify_Temp")) temp->SetFocus();
  }
  WindowImplBase::Notify(msg);
}

// For a move, row_.status must already hold the direction, as it picks the arrows in the text. For
// other codes the status is taken from the release box, and a missing box counts as pressed.
void CPopMacroSetWnd::ReadActionFromControls(int code) {
  if (code == macro_code::kMove) {
    const CControlUI* x = Find(kXEdit);
    const CControlUI* y = Find(kYEdit);
    const std::string xs = std::to_string(x != nullptr ? LeadingNumber(x->GetText().str(), kMaxMoveDistance) : 0);
    const std::string ys = std::to_string(y != nullptr ? LeadingNumber(y->GetText().str(), kMaxMoveDistance) : 0);
    row_.text = FillMoveFormat(row_.status, xs, ys);
  } else {
    auto* status = ControlCast<CCheckBoxUI>(Find(kStatusList));
    row_.status = status != nullptr && status->GetCheck() ? macro_state::kReleased : macro_state::kPressed;
  }
}

void CPopMacroSetWnd::ApplyActionEdit() {
  EndCapture();
  // Only what the user changed is written back: an action the popup cannot show whole (a DPI
  // or lighting action from a file) keeps its code, text and state.
  const Shown now = ReadShown();
  // Drops what Notify put into row_ for display. If only the delay was changed, the result is the
  // original row with a new delay.
  row_ = original_;
  const bool kindChanged = now.kind != shown_.kind;
  // A key captured after the kind was changed is already in original_, so its code is no longer a
  // mouse or move code and this default does not replace it.
  if (kindChanged && now.kind == kKindKey && (IsMouseCode(row_.code) || row_.code == macro_code::kMove)) {
    row_.code = 4;
    row_.text = ScanToKeyName(UsageToScan(4));
  }
  if ((kindChanged || now.mouseButton != shown_.mouseButton) && now.kind == kKindMouse) {
    // Other list positions leave the code and text untouched.
    if (now.mouseButton >= 0 && now.mouseButton <= 2) {
      row_.code = macro_code::kLeftButton + now.mouseButton;
      row_.text = row_.code == macro_code::kLeftButton     ? "Left Click"
                  : row_.code == macro_code::kMiddleButton ? "Middle Click"
                                                           : "Right Click";
    }
  }
  if (now.kind == kKindMove &&
      (kindChanged || now.direction != shown_.direction || now.x != shown_.x || now.y != shown_.y)) {
    row_.code = macro_code::kMove;
    // Set before the text is built from it. Direction 2 with distances 12 and 5 gives state 5 and
    // "[→]:12,[↑]:5"; without a valid selection the move goes left and down.
    row_.status = now.direction >= 0 && now.direction <= 3 ? now.direction + macro_state::kMoveLeftUp
                                                           : macro_state::kMoveLeftDown;
    ReadActionFromControls(row_.code);
  } else if (now.released != shown_.released || (kindChanged && now.kind != kKindMove)) {
    ReadActionFromControls(row_.code);
  }
  if (now.delay != shown_.delay) {
    if (const CControlUI* delay = Find(kDelayEdit)) row_.delay = LeadingNumber(delay->GetText().str(), 50000);
  }
  // The result goes to the opener before the window closes; the opener may not keep the row.
  if (answers_.macSetClose) answers_.macSetClose(mode_, row_);
  Close(1);
}

}  // namespace zorv
