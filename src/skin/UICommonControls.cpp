/*
 * Implements the skin's everyday controls: texts, buttons, options, progress bars, sliders, a text
 * field and an animated picture. Attributes and events that a class does not handle go on to its
 * base, so a slider falls back to the progress bar and that to the label. Input arrives in
 * DoEvent, changes the state bits or the value, asks for a repaint and is reported through the
 * manager's SendNotify. A handler may destroy the sender, so code after a notice either leaves the
 * object alone or checks an alive token. The text field and the animation wrap a Qt object that
 * can be absent, hence their null checks.
 */
#include "skin/UICommonControls.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "skin/SkinPrivate.h"
#include "skin/UIManager.h"

namespace zorv {
namespace {

// Both bounds are markers and are themselves excluded.
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// Each word replaces the flags of its own axis and leaves the other axis as it was, so "right"
// keeps an earlier vertical setting. When words of one axis conflict, the one tested last wins.
void ParseAlign(const CDuiString& value, UINT& style) {
  if (value.Find(u"left") >= 0) {
    style &= ~(DT_CENTER | DT_RIGHT);
    style |= DT_LEFT;
  }
  // A search for "center" also finds the tail of "vcenter", hence the second test.
  if (value.Find(u"center") >= 0 && value.Find(u"vcenter") < 0) {
    style &= ~(DT_LEFT | DT_RIGHT);
    style |= DT_CENTER;
  }
  if (value.Find(u"right") >= 0) {
    style &= ~(DT_LEFT | DT_CENTER);
    style |= DT_RIGHT;
  }
  if (value.Find(u"top") >= 0) {
    style &= ~(DT_BOTTOM | DT_VCENTER);
    style |= DT_TOP;
  }
  if (value.Find(u"vcenter") >= 0) {
    style &= ~(DT_TOP | DT_BOTTOM);
    style |= DT_VCENTER;
  }
  if (value.Find(u"bottom") >= 0) {
    style &= ~(DT_TOP | DT_VCENTER);
    style |= DT_BOTTOM;
  }
}

}  // namespace

// ---- label ------------------------------------------------------------------------------------

CLabelUI::CLabelUI() : m_uTextStyle(DT_VCENTER | DT_SINGLELINE) {}

CDuiString CLabelUI::GetClass() const { return u"LabelUI"; }

// The pointer comes back untyped, so the caller must cast it to the class whose name it asked for.
// Unknown names go up the chain of base classes.
void* CLabelUI::GetInterface(const CDuiString& name) {
  if (name == u"Label") return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(UINT style) {
  m_uTextStyle = style;
  Invalidate();
}

void CLabelUI::SetTextColor(DWORD color) {
  m_dwTextColor = color;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color) {
  m_dwDisabledTextColor = color;
  Invalidate();
}

void CLabelUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}

void CLabelUI::SetTextPadding(RECT padding) {
  m_rcTextPadding = padding;
  Invalidate();
}

// The width takes part in the parent's layout, so a repaint alone would not be enough.
void CLabelUI::SetAutoCalcWidth(bool autoCalc) {
  m_bAutoCalcWidth = autoCalc;
  NeedParentUpdate();
}

// With automatic width a new text changes the label's size, so the parent has to lay out again.
void CLabelUI::SetText(const CDuiString& text) {
  CControlUI::SetText(text);
  if (m_bAutoCalcWidth) NeedParentUpdate();
}

// The item less its padding. A padding larger than the item gives a rectangle whose right lies
// before its left, and callers have to cope with that.
RECT CLabelUI::TextRect() const {
  return {m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

// Text wraps only with DT_WORDBREAK set and DT_SINGLELINE clear. With 200 available and a padding
// of 10 on each side it wraps at 180. Otherwise the limit is 100000, wide enough that one line is
// measured in full. The padding is added back to the result.
SIZE CLabelUI::EstimateTextSize(SIZE available) {
  const int padX = m_rcTextPadding.left + m_rcTextPadding.right;
  const int padY = m_rcTextPadding.top + m_rcTextPadding.bottom;
  const bool wrap = (m_uTextStyle & DT_WORDBREAK) != 0 && (m_uTextStyle & DT_SINGLELINE) == 0;
  const int maxWidth = wrap ? std::max(1, available.cx - padX) : 100000;
  const SIZE text = detail::MeasureText(m_pManager, GetText(), m_iFont, m_uTextStyle, maxWidth);
  return {text.cx + padX, text.cy + padY};
}

// A fixed size of 0 means "not set". A width that is neither fixed nor calculated stays 0 in the
// result, which leaves it to the caller.
SIZE CLabelUI::EstimateSize(SIZE available) {
  if (m_cxyFixed.cx > 0 && m_cxyFixed.cy > 0) return m_cxyFixed;
  SIZE sz = m_cxyFixed;
  if (sz.cy == 0 || (m_bAutoCalcWidth && sz.cx == 0)) {
    const SIZE text = EstimateTextSize(available);
    if (m_bAutoCalcWidth && sz.cx == 0) sz.cx = text.cx;
    if (sz.cy == 0) {
      const bool wrap = (m_uTextStyle & DT_WORDBREAK) != 0 && (m_uTextStyle & DT_SINGLELINE) == 0;
      // A wrapping label is as high as its text. Otherwise the height comes from the sample "Ag"
      // plus 8 and the padding, so it is the same for every text, the empty one included.
      sz.cy = wrap ? text.cy
                   : detail::MeasureText(m_pManager, u"Ag", m_iFont, DT_SINGLELINE, 1000).cy + 8 +
                         m_rcTextPadding.top + m_rcTextPadding.bottom;
    }
  }
  return sz;
}

void CLabelUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"align")) {
    ParseAlign(value, m_uTextStyle);
    Invalidate();
  } else if (is(u"valign")) {
    // A plain "center" is rewritten here, because ParseAlign would take it for the horizontal
    // axis.
    ParseAlign(value.Find(u"center") >= 0 && value.Find(u"vcenter") < 0 ? CDuiString(u"vcenter") : value,
               m_uTextStyle);
    Invalidate();
  } else if (is(u"endellipsis")) {
    if (attr::ParseBool(value)) {
      m_uTextStyle |= DT_END_ELLIPSIS;
    } else {
      m_uTextStyle &= ~DT_END_ELLIPSIS;
    }
    Invalidate();
  } else if (is(u"wordbreak")) {
    // The two flags are switched together, since EstimateTextSize wraps only when the one is set
    // and the other clear.
    if (attr::ParseBool(value)) {
      m_uTextStyle &= ~DT_SINGLELINE;
      m_uTextStyle |= DT_WORDBREAK;
    } else {
      m_uTextStyle &= ~DT_WORDBREAK;
      m_uTextStyle |= DT_SINGLELINE;
    }
    Invalidate();
  } else if (is(u"multiline")) {
    if (attr::ParseBool(value)) {
      m_uTextStyle &= ~DT_SINGLELINE;
      m_uTextStyle |= DT_WORDBREAK;
    } else {
      // DT_WORDBREAK may stay set: DT_SINGLELINE outweighs it when the size is estimated.
      m_uTextStyle |= DT_SINGLELINE;
    }
    Invalidate();
  } else if (is(u"noprefix")) {
    if (attr::ParseBool(value)) {
      m_uTextStyle |= DT_NOPREFIX;
    } else {
      m_uTextStyle &= ~DT_NOPREFIX;
    }
    Invalidate();
  } else if (is(u"font")) {
    SetFont(attr::ParseInt(value));
  } else if (is(u"textcolor")) {
    SetTextColor(attr::ParseColor(value));
  } else if (is(u"disabledtextcolor")) {
    SetDisabledTextColor(attr::ParseColor(value));
  } else if (is(u"textpadding")) {
    SetTextPadding(attr::ParseRect(value));
  } else if (is(u"autocalcwidth")) {
    SetAutoCalcWidth(attr::ParseBool(value));
  } else if (is(u"showhtml")) {
    // Texts are shown as they are.
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// A colour of 0 means "not set" and falls through to the manager's default, or to the built-in
// theme while the control has no manager.
DWORD CLabelUI::CurrentTextColor() const {
  if (!IsEnabled()) {
    if (m_dwDisabledTextColor != 0) return m_dwDisabledTextColor;
    return m_pManager != nullptr ? m_pManager->GetDefaultDisabledColor() : detail::DefaultTheme().disabled;
  }
  if (m_dwTextColor != 0) return m_dwTextColor;
  return m_pManager != nullptr ? m_pManager->GetDefaultFontColor() : detail::DefaultTheme().text;
}

// Virtual calls supply the placement and the colour, so a derived class can change either without
// painting the text itself.
void CLabelUI::PaintText(CPaintContext& ctx) {
  const CDuiString text = GetText();
  const std::optional<TextPlacement> placed = GetTextPlacement();
  if (text.IsEmpty() || !placed) return;
  detail::DrawText(ctx, placed->rc, text, CurrentTextColor(), placed->font, placed->style);
}

std::optional<CControlUI::TextPlacement> CLabelUI::GetTextPlacement() const {
  // The text stays within the label and within what the containers around it leave of it.
  RECT rc = TextRect();
  // The walk starts at the label, so a negative padding cannot carry the text past its own edges.
  // A label from 0 to 200 in a container that ends at 150 gets a right edge of 150. For a label
  // scrolled out of view the result can be empty or inverted.
  for (const CControlUI* up = this; up != nullptr; up = up->GetParent()) {
    const RECT& outer = up->GetPos();
    rc = {std::max(rc.left, outer.left), std::max(rc.top, outer.top), std::min(rc.right, outer.right),
          std::min(rc.bottom, outer.bottom)};
  }
  return TextPlacement{rc, m_iFont, m_uTextStyle};
}

CDuiString CTextUI::GetClass() const { return u"TextUI"; }

void* CTextUI::GetInterface(const CDuiString& name) {
  if (name == u"Text") return this;
  return CLabelUI::GetInterface(name);
}

// ---- button ---------------------------------------------------------------------------------

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

CDuiString CButtonUI::GetClass() const { return u"ButtonUI"; }

void* CButtonUI::GetInterface(const CDuiString& name) {
  if (name == u"Button") return this;
  return CLabelUI::GetInterface(name);
}

// The tab stop follows the keyboard setting and the cursor follows the enabled state, each
// independent of the other.
UINT CButtonUI::GetControlFlags() const {
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// The base class decides whether activation is allowed, and a refusal sends nothing. The click
// handler may delete the button, so only a constant is returned after the notice.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

// Dropping the captured bit here means that a release after disabling no longer counts as a click.
void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  if (!IsEnabled()) m_uButtonState = 0;
}

// A press sets both the pushed and the captured bit. Captured marks the whole drag, while pushed
// follows whether the pointer is over the button. A release clicks only when a press came first
// and the pointer is still inside.
void CButtonUI::DoEvent(TEventUI& event) {
  // A button closed to the mouse lets its parent handle the event, as if the pointer were over the
  // parent.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) {
      m_pParent->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  // The hot bit is kept in the same word as the pushed and captured bits. A true result means that
  // the event needs no more work here.
  if (TrackHot(*this, event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      CLabelUI::DoEvent(event);
      return;
    case UIEVENT_KEYDOWN:
      // The key press itself activates, without waiting for the key to be released.
      if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    // The second press of a quick pair arrives as a double click. Treating it as a press makes two
    // fast clicks count as two.
    case UIEVENT_DBLCLICK:
      if (m_rcItem.Contains(event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // Sliding off the button shows it released but keeps the capture, so sliding back on pushes
      // it again.
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        if (m_rcItem.Contains(event.ptMouse)) {
          m_uButtonState |= UISTATE_PUSHED;
        } else {
          m_uButtonState &= ~UISTATE_PUSHED;
        }
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // A release without a captured press, such as one that began on another control, is ignored.
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        // The click may remove this control: nothing of it is touched afterwards.
        if (m_rcItem.Contains(event.ptMouse)) Activate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(const CDuiString& image) {
  m_sNormalImage = image;
  Invalidate();
}

void CButtonUI::SetHotImage(const CDuiString& image) {
  m_sHotImage = image;
  Invalidate();
}

void CButtonUI::SetPushedImage(const CDuiString& image) {
  m_sPushedImage = image;
  Invalidate();
}

void CButtonUI::SetFocusedImage(const CDuiString& image) {
  m_sFocusedImage = image;
  Invalidate();
}

void CButtonUI::SetDisabledImage(const CDuiString& image) {
  m_sDisabledImage = image;
  Invalidate();
}

void CButtonUI::SetHotTextColor(DWORD color) {
  m_dwHotTextColor = color;
  Invalidate();
}

void CButtonUI::SetPushedTextColor(DWORD color) {
  m_dwPushedTextColor = color;
  Invalidate();
}

void CButtonUI::SetFocusedTextColor(DWORD color) {
  m_dwFocusedTextColor = color;
  Invalidate();
}

void CButtonUI::SetHotBkColor(DWORD color) {
  m_dwHotBkColor = color;
  Invalidate();
}

void CButtonUI::SetPushedBkColor(DWORD color) {
  m_dwPushedBkColor = color;
  Invalidate();
}

void CButtonUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"normalimage")) {
    SetNormalImage(value);
  } else if (is(u"hotimage")) {
    SetHotImage(value);
  } else if (is(u"pushedimage")) {
    SetPushedImage(value);
  } else if (is(u"focusedimage")) {
    SetFocusedImage(value);
  } else if (is(u"disabledimage")) {
    SetDisabledImage(value);
  } else if (is(u"hottextcolor")) {
    SetHotTextColor(attr::ParseColor(value));
  } else if (is(u"pushedtextcolor")) {
    SetPushedTextColor(attr::ParseColor(value));
  } else if (is(u"focusedtextcolor")) {
    SetFocusedTextColor(attr::ParseColor(value));
  } else if (is(u"hotbkcolor")) {
    SetHotBkColor(attr::ParseColor(value));
  } else if (is(u"pushedbkcolor")) {
    SetPushedBkColor(attr::ParseColor(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

// Pushed comes before hot and hot before focused. A state whose colour is 0 is skipped, so a
// pushed button without a pushed colour shows the hot one if the pointer is over it.
DWORD CButtonUI::CurrentTextColor() const {
  if (!IsEnabled()) return CLabelUI::CurrentTextColor();
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedTextColor != 0) return m_dwPushedTextColor;
  if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotTextColor != 0) return m_dwHotTextColor;
  if (IsFocused() && m_dwFocusedTextColor != 0) return m_dwFocusedTextColor;
  return CLabelUI::CurrentTextColor();
}

// Decides between the skin's look and the built-in one. Focused and disabled pictures do not count
// by themselves, and a border counts only with both a width and a colour.
bool CButtonUI::HasOwnLook() const {
  return !m_sNormalImage.IsEmpty() || !m_sHotImage.IsEmpty() || !m_sPushedImage.IsEmpty() ||
         !m_sBkImage.IsEmpty() || m_dwBackColor != 0 || m_dwHotBkColor != 0 || m_dwPushedBkColor != 0 ||
         (m_nBorderSize > 0 && m_dwBorderColor != 0) || !m_sForeImage.IsEmpty();
}

// State colours replace the ordinary background. A pushed button without a pushed colour can still
// take the hot one, and a disabled button goes straight to the base.
void CButtonUI::PaintBkColor(CPaintContext& ctx) {
  if (IsEnabled()) {
    if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedBkColor != 0) {
      detail::DrawColor(ctx, m_rcItem, m_dwPushedBkColor);
      return;
    }
    if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotBkColor != 0) {
      detail::DrawColor(ctx, m_rcItem, m_dwHotBkColor);
      return;
    }
  }
  CLabelUI::PaintBkColor(ctx);
}

// Focus shows only in the border, so a focused button can still be seen as hot or pushed by its
// face.
void CButtonUI::PaintDefaultLook(CPaintContext& ctx) {
  const auto& t = detail::DefaultTheme();
  DWORD face = t.face;
  if (!IsEnabled()) {
    face = t.window;
  } else if ((m_uButtonState & UISTATE_PUSHED) != 0) {
    face = t.facePushed;
  } else if ((m_uButtonState & UISTATE_HOT) != 0) {
    face = t.faceHot;
  }
  detail::DrawRoundRect(ctx, m_rcItem, 4, face, IsFocused() ? t.accent : t.border);
}

// Tries the picture of the current state and then the normal one. A picture that cannot be drawn
// counts as missing, so a wrong file name still leaves the normal look. The foreground picture
// goes on last, over whichever was drawn.
void CButtonUI::PaintStatusImage(CPaintContext& ctx) {
  if (!HasOwnLook()) {
    PaintDefaultLook(ctx);
    return;
  }
  auto draw = [&](const CDuiString& image) { return !image.IsEmpty() && DrawImage(ctx, image); };
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = draw(m_sDisabledImage);
  } else if ((m_uButtonState & UISTATE_PUSHED) != 0) {
    // A skin without a pushed picture shows the hot one while the button is held down.
    drawn = draw(m_sPushedImage) || draw(m_sHotImage);
  } else if ((m_uButtonState & UISTATE_HOT) != 0) {
    drawn = draw(m_sHotImage);
  } else if (IsFocused()) {
    drawn = draw(m_sFocusedImage);
  }
  if (!drawn) draw(m_sNormalImage);
  if (!m_sForeImage.IsEmpty()) DrawImage(ctx, m_sForeImage);
}

// ---- option and check box -----------------------------------------------------------------

COptionUI::COptionUI() = default;

// The manager's group holds plain pointers, so an option must take itself out before it goes.
// Otherwise the next selection in the group would call a deleted object.
COptionUI::~COptionUI() {
  if (m_pManager != nullptr && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

CDuiString COptionUI::GetClass() const { return u"OptionUI"; }

void* COptionUI::GetInterface(const CDuiString& name) {
  if (name == u"Option") return this;
  return CButtonUI::GetInterface(name);
}

// A group named before there was a manager could not be joined in SetGroup, so it is joined here.
void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
  if (init && manager != nullptr && !m_sGroupName.IsEmpty()) manager->AddOptionGroup(m_sGroupName, this);
}

// The old group has to be left before its name is overwritten, since the name is what finds it.
void COptionUI::SetGroup(const CDuiString& group) {
  if (group == m_sGroupName) return;
  if (m_pManager != nullptr && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = group;
  if (m_pManager != nullptr && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
  Invalidate();
}

// Selecting a member of a group deselects the others, and only the newly selected one sends a
// notice. If A is selected and B is chosen, B sets its own flag, calls A with false, which sends
// nothing, and then sends "selectchanged" with wParam 1. An option without a group reports both
// directions, as 1 or 0.
void COptionUI::Selected(bool selected, bool triggerEvent) {
  // Stops repeated notices and makes the call cheap for group members that are not selected.
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  if (selected) {
    m_uButtonState |= UISTATE_SELECTED;
  } else {
    m_uButtonState &= ~UISTATE_SELECTED;
  }
  // The token outlives the option, so it can still be read after a handler has deleted the object.
  std::shared_ptr<const bool> alive = AliveToken();
  // Without a manager just the option's own state changes: no other member is deselected and no
  // notice is sent.
  if (m_pManager != nullptr) {
    if (!m_sGroupName.IsEmpty()) {
      if (m_bSelected) {
        if (const std::vector<CControlUI*>* group = m_pManager->GetOptionGroup(m_sGroupName)) {
          // A copy, so the loop does not depend on the manager's list staying as it is while
          // members are called.
          const std::vector<CControlUI*> members = *group;
          for (CControlUI* c : members) {
            auto* other = dynamic_cast<COptionUI*>(c);
            if (other != nullptr && other != this) other->Selected(false, triggerEvent);
          }
        }
        if (!*alive) return;
        if (triggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, 1, 0);
      }
    } else if (triggerEvent) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, m_bSelected ? 1 : 0, 0);
    }
  }
  if (*alive) Invalidate();
}

// The click goes out before the selection changes, so a click handler still sees the old state. In
// a group, activation can only select, and activating the selected member again changes nothing.
// Outside a group it toggles.
bool COptionUI::Activate() {
  std::shared_ptr<const bool> alive = AliveToken();
  if (!CButtonUI::Activate()) return false;
  // The click handler deleted the option. The activation did take place, so the result is still
  // true.
  if (!*alive) return true;
  if (!m_sGroupName.IsEmpty()) {
    Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  return true;
}

// Calls CControlUI and not CButtonUI, whose version clears every state bit. The selected bit has
// to survive in step with m_bSelected.
void COptionUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

void COptionUI::SetSelectedImage(const CDuiString& image) {
  m_sSelectedImage = image;
  Invalidate();
}

void COptionUI::SetSelectedHotImage(const CDuiString& image) {
  m_sSelectedHotImage = image;
  Invalidate();
}

void COptionUI::SetSelectedPushedImage(const CDuiString& image) {
  m_sSelectedPushedImage = image;
  Invalidate();
}

void COptionUI::SetSelectedTextColor(DWORD color) {
  m_dwSelectedTextColor = color;
  Invalidate();
}

void COptionUI::SetSelectedBkColor(DWORD color) {
  m_dwSelectedBkColor = color;
  Invalidate();
}

void COptionUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"group")) {
    SetGroup(value);
  } else if (is(u"selected")) {
    Selected(attr::ParseBool(value));
  } else if (is(u"selectedimage")) {
    SetSelectedImage(value);
  } else if (is(u"selectedhotimage")) {
    SetSelectedHotImage(value);
  } else if (is(u"selectedpushedimage")) {
    SetSelectedPushedImage(value);
  } else if (is(u"selectedtextcolor")) {
    SetSelectedTextColor(attr::ParseColor(value));
  } else if (is(u"selectedbkcolor")) {
    SetSelectedBkColor(attr::ParseColor(value));
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

// In the built-in look a selected option is filled with the accent colour, so its text turns
// white. A check box keeps the ordinary colour, because its text stands beside the filled box and
// not on it.
DWORD COptionUI::CurrentTextColor() const {
  if (m_bSelected && IsEnabled()) {
    if (m_dwSelectedTextColor != 0) return m_dwSelectedTextColor;
    if (!HasOwnLook() && !LooksLikeCheckBox()) return 0xFFFFFFFF;
  }
  return CButtonUI::CurrentTextColor();
}

// A picture or colour for the selected state is enough to turn the built-in look off, for the
// unselected state as well.
bool COptionUI::HasOwnLook() const {
  return CButtonUI::HasOwnLook() || !m_sSelectedImage.IsEmpty() || m_dwSelectedBkColor != 0;
}

// Makes room for the drawn box, which starts at 2 and is at most 16 wide. It ends at 18 and the
// text starts at 22. A larger left padding is kept.
RECT COptionUI::TextRect() const {
  RECT rc = CButtonUI::TextRect();
  if (!HasOwnLook() && LooksLikeCheckBox()) rc.left = std::max(rc.left, m_rcItem.left + 22);
  return rc;
}

// An option is drawn as a button that fills up when selected; a check box gets a box with a tick.
void COptionUI::PaintDefaultLook(CPaintContext& ctx) {
  const auto& t = detail::DefaultTheme();
  if (!LooksLikeCheckBox()) {
    if (m_bSelected) {
      detail::DrawRoundRect(ctx, m_rcItem, 4, IsEnabled() ? t.accent : t.disabled, 0);
    } else {
      CButtonUI::PaintDefaultLook(ctx);
    }
    return;
  }
  // The box is 4 less than the item's height, held between 8 and 16, and centred. An item 14 high
  // gets a box of 10 at offset 2, one 30 high a box of 16 at offset 7.
  const int size = std::min(16, std::max(8, m_rcItem.Height() - 4));
  const int top = m_rcItem.top + (m_rcItem.Height() - size) / 2;
  const RECT box{m_rcItem.left + 2, top, m_rcItem.left + 2 + size, top + size};
  const DWORD border =
      !IsEnabled() ? t.disabled : ((m_uButtonState & UISTATE_HOT) != 0 ? t.accent : t.border);
  detail::DrawRoundRect(ctx, box, 3, m_bSelected ? (IsEnabled() ? t.accent : t.disabled) : 0xFFFFFFFF,
                        m_bSelected ? 0 : border);
  if (m_bSelected) {
    QPainter& p = ctx.painter;
    p.save();
    QPen pen(Qt::white);
    pen.setWidthF(2.0);
    p.setPen(pen);
    const double x = box.left;
    const double y = box.top;
    const double s = size;
    // The corners of the tick are fractions of the box, so it scales with the size.
    p.drawPolyline(QPolygonF({QPointF(x + s * 0.22, y + s * 0.52), QPointF(x + s * 0.43, y + s * 0.72),
                              QPointF(x + s * 0.78, y + s * 0.30)}));
    p.restore();
  }
}

// For a selected option the pushed, hot and plain selected pictures are tried in turn, then the
// selected background colour. If none of them can be drawn, the button's own choice applies, so a
// skin may leave the selected state out.
void COptionUI::PaintStatusImage(CPaintContext& ctx) {
  if (!HasOwnLook()) {
    PaintDefaultLook(ctx);
    return;
  }
  if (m_bSelected) {
    bool drawn = false;
    if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sSelectedPushedImage.IsEmpty()) {
      drawn = DrawImage(ctx, m_sSelectedPushedImage);
    }
    if (!drawn && (m_uButtonState & UISTATE_HOT) != 0 && !m_sSelectedHotImage.IsEmpty()) {
      drawn = DrawImage(ctx, m_sSelectedHotImage);
    }
    if (!drawn && !m_sSelectedImage.IsEmpty()) drawn = DrawImage(ctx, m_sSelectedImage);
    // The colour covers the whole item, including a background painted earlier. That is why it is
    // used only when no picture was drawn, and why the foreground picture follows it.
    if (!drawn && m_dwSelectedBkColor != 0) {
      detail::DrawColor(ctx, m_rcItem, m_dwSelectedBkColor);
      drawn = true;
    }
    if (drawn) {
      if (!m_sForeImage.IsEmpty()) DrawImage(ctx, m_sForeImage);
      return;
    }
  }
  CButtonUI::PaintStatusImage(ctx);
}

CDuiString CCheckBoxUI::GetClass() const { return u"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const CDuiString& name) {
  if (name == u"CheckBox") return this;
  return COptionUI::GetInterface(name);
}

// ---- progress and slider ----------------------------------------------------------------------

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }

CDuiString CProgressUI::GetClass() const { return u"ProgressUI"; }

void* CProgressUI::GetInterface(const CDuiString& name) {
  if (name == u"Progress") return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetHorizontal(bool horizontal) {
  m_bHorizontal = horizontal;
  Invalidate();
}

// The bound set last wins and pulls the other one along. With 0 to 100 and a value of 50, a new
// minimum of 120 makes the maximum and the value 120 too. This keeps min <= max, which std::clamp
// requires.
void CProgressUI::SetMinValue(int min) {
  m_nMin = min;
  if (m_nMax < m_nMin) m_nMax = m_nMin;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

// Mirrors SetMinValue: a maximum below the minimum lowers the minimum to it. When both bounds
// change, the order of the two calls can therefore matter.
void CProgressUI::SetMaxValue(int max) {
  m_nMax = max;
  if (m_nMin > m_nMax) m_nMin = m_nMax;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

// Values outside the range are clamped without an error. No notice is sent, so code that sets the
// value does not hear its own change.
void CProgressUI::SetValue(int value) {
  value = std::clamp(value, m_nMin, m_nMax);
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"hor")) {
    SetHorizontal(attr::ParseBool(value));
  } else if (is(u"min")) {
    SetMinValue(attr::ParseInt(value));
  } else if (is(u"max")) {
    SetMaxValue(attr::ParseInt(value));
  } else if (is(u"value")) {
    SetValue(attr::ParseInt(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

// With a range of 0 to 200, a value of 50 and a width of 300, the fill is 50 * 300 / 200 = 75
// wide. A vertical bar grows upwards from the bottom. The range counts as at least 1, so equal
// bounds give an empty fill and no division by zero.
RECT CProgressUI::FilledRect() const {
  const long range = std::max(1L, static_cast<long>(m_nMax) - m_nMin);
  const long part = static_cast<long>(m_nValue) - m_nMin;
  if (m_bHorizontal) {
    return {m_rcItem.left, m_rcItem.top, m_rcItem.left + static_cast<int>(part * m_rcItem.Width() / range),
            m_rcItem.bottom};
  }
  return {m_rcItem.left, m_rcItem.bottom - static_cast<int>(part * m_rcItem.Height() / range), m_rcItem.right,
          m_rcItem.bottom};
}

void CProgressUI::PaintStatusImage(CPaintContext& ctx) {
  const RECT fill = FilledRect();
  if (!m_sForeImage.IsEmpty()) {
    // The dest of a picture is relative to the item: a fill from 10 to 85 in an item that starts
    // at 10 becomes 0 to 75.
    const RECT d = OffsetRect(fill, -m_rcItem.left, -m_rcItem.top);
    DrawImage(ctx, m_sForeImage,
              CDuiString::Formatted(u"dest='%d,%d,%d,%d'", d.left, d.top, d.right, d.bottom));
    return;
  }
  const auto& t = detail::DefaultTheme();
  // The built-in track would hide a background that the skin gave, so it is drawn only when there
  // is neither a colour nor a picture.
  if (m_dwBackColor == 0 && m_sBkImage.IsEmpty()) detail::DrawRoundRect(ctx, m_rcItem, 3, t.track, 0);
  detail::DrawColor(ctx, fill, m_dwForeColor != 0 ? m_dwForeColor : t.accent);
}

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

CDuiString CSliderUI::GetClass() const { return u"SliderUI"; }

void* CSliderUI::GetInterface(const CDuiString& name) {
  if (name == u"Slider") return this;
  return CProgressUI::GetInterface(name);
}

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// Zero and negative steps are ignored and the old step stays, so ValueAt never divides by zero and
// the wheel keeps its direction.
void CSliderUI::SetChangeStep(int step) {
  if (step > 0) m_nStep = step;
}

// A thumb of at least 1 by 1 can still be drawn, even if the skin gives a size of 0.
void CSliderUI::SetThumbSize(SIZE size) {
  m_szThumb = {std::clamp(size.cx, 1, 200), std::clamp(size.cy, 1, 200)};
  Invalidate();
}

// The thumb travels over the item's length less its own, so it stays inside at both ends. With an
// item 210 wide, a thumb of 10 and a value of 50 in 0 to 100, its left edge is at 200 * 50 / 100 =
// 100. A vertical slider has its minimum at the bottom.
RECT CSliderUI::GetThumbRect() const {
  const long range = std::max(1L, static_cast<long>(m_nMax) - m_nMin);
  const long part = static_cast<long>(m_nValue) - m_nMin;
  if (m_bHorizontal) {
    const int left = m_rcItem.left + static_cast<int>((m_rcItem.Width() - m_szThumb.cx) * part / range);
    const int top = m_rcItem.top + (m_rcItem.Height() - m_szThumb.cy) / 2;
    return {left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  }
  const int left = m_rcItem.left + (m_rcItem.Width() - m_szThumb.cx) / 2;
  const int top =
      m_rcItem.bottom - m_szThumb.cy - static_cast<int>((m_rcItem.Height() - m_szThumb.cy) * part / range);
  return {left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

void CSliderUI::SetThumbImage(const CDuiString& image) {
  m_sThumbImage = image;
  Invalidate();
}

void CSliderUI::SetThumbHotImage(const CDuiString& image) {
  m_sThumbHotImage = image;
  Invalidate();
}

void CSliderUI::SetThumbPushedImage(const CDuiString& image) {
  m_sThumbPushedImage = image;
  Invalidate();
}

// Disabling during a drag ends it: later moves and the release find no capture and are ignored.
void CSliderUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  if (!IsEnabled()) m_uButtonState = 0;
}

// The inverse of GetThumbRect, taking the pointer as the middle of the thumb. Doubling both sides
// and adding the span rounds to the nearest value. With a width of 210, a thumb of 10, a range of
// 100 and a pointer at 106, the offset is 101, and (101 * 100 * 2 + 200) / 400 = 51.
int CSliderUI::ValueAt(POINT pt) const {
  const long range = static_cast<long>(m_nMax) - m_nMin;
  long v;
  if (m_bHorizontal) {
    const long span = std::max(1, m_rcItem.Width() - m_szThumb.cx);
    v = m_nMin + ((pt.x - m_rcItem.left - m_szThumb.cx / 2) * range * 2 + span) / (2 * span);
  } else {
    const long span = std::max(1, m_rcItem.Height() - m_szThumb.cy);
    v = m_nMin + ((m_rcItem.bottom - pt.y - m_szThumb.cy / 2) * range * 2 + span) / (2 * span);
  }
  // Rounds to the nearest step, counted from the minimum: with a step of 5, 51 becomes (51 + 2) /
  // 5 * 5 = 50.
  if (m_nStep > 1) v = m_nMin + ((v - m_nMin + m_nStep / 2) / m_nStep) * m_nStep;
  // The pointer may be outside the item, and the rounding can pass the maximum: in 0 to 10 with a
  // step of 4, 10 becomes 12 and is brought back to 10.
  return static_cast<int>(std::clamp(v, static_cast<long>(m_nMin), static_cast<long>(m_nMax)));
}

// A press moves the thumb to the pointer at once and starts the drag. While dragging, each change
// of value sends "movevaluechanged"; the release sends "valuechanged", so a handler that needs
// just the final value can wait for that one.
void CSliderUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    return;
  }
  if (TrackHot(*this, event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_CAPTURED | UISTATE_PUSHED;
        const int v = ValueAt(event.ptMouse);
        // Several pointer positions can map to one value, and those do not send a notice.
        if (v != m_nValue) {
          m_nValue = v;
          Invalidate();
          if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
        }
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        const int v = ValueAt(event.ptMouse);
        if (v != m_nValue) {
          m_nValue = v;
          Invalidate();
          if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        // The release is reported even when the value did not change, so each captured drag has a
        // closing notice.
        m_nValue = ValueAt(event.ptMouse);
        Invalidate();
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      if (IsEnabled()) {
        // A wParam of 0 raises the value by one step, any other lowers it. SetValue keeps it
        // within the range, and the notice goes out even at the end of the range.
        SetValue(m_nValue + (event.wParam == 0 ? m_nStep : -m_nStep));
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    default:
      break;
  }
  CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"thumbimage")) {
    SetThumbImage(value);
  } else if (is(u"thumbhotimage")) {
    SetThumbHotImage(value);
  } else if (is(u"thumbpushedimage")) {
    SetThumbPushedImage(value);
  } else if (is(u"thumbsize")) {
    SetThumbSize(attr::ParseSize(value));
  } else if (is(u"step")) {
    SetChangeStep(attr::ParseInt(value));
  } else {
    CProgressUI::SetAttribute(name, value);
  }
}

// Draws the track first and the thumb over it. A foreground picture is left to the progress bar's
// painting. The built-in track appears only when there are no pictures at all, or when a
// foreground colour asks for it.
void CSliderUI::PaintStatusImage(CPaintContext& ctx) {
  const auto& t = detail::DefaultTheme();
  const RECT thumb = GetThumbRect();
  const bool images = !m_sForeImage.IsEmpty() || !m_sBkImage.IsEmpty() || !m_sThumbImage.IsEmpty();
  if (!m_sForeImage.IsEmpty()) {
    CProgressUI::PaintStatusImage(ctx);
  } else if (!images || m_dwForeColor != 0) {
    // A track across the middle, filled up to the thumb.
    const int thick = 4;
    RECT track;
    RECT fill;
    if (m_bHorizontal) {
      const int y = m_rcItem.top + (m_rcItem.Height() - thick) / 2;
      // The track is shortened by half a thumb at each end, where the thumb's middle comes to
      // rest. With an item of 210 and a thumb of 10 it runs from 5 to 205, and at half the range
      // the fill ends at 105, the middle of the thumb.
      track = {m_rcItem.left + m_szThumb.cx / 2, y, m_rcItem.right - m_szThumb.cx / 2, y + thick};
      fill = {track.left, y, (thumb.left + thumb.right) / 2, y + thick};
    } else {
      const int x = m_rcItem.left + (m_rcItem.Width() - thick) / 2;
      track = {x, m_rcItem.top + m_szThumb.cy / 2, x + thick, m_rcItem.bottom - m_szThumb.cy / 2};
      fill = {x, (thumb.top + thumb.bottom) / 2, x + thick, track.bottom};
    }
    if (m_sBkImage.IsEmpty())
      detail::DrawRoundRect(ctx, track, 2, m_dwBackColor != 0 ? m_dwBackColor : t.track, 0);
    detail::DrawRoundRect(ctx, fill, 2,
                          IsEnabled() ? (m_dwForeColor != 0 ? m_dwForeColor : t.accent) : t.disabled, 0);
  }
  // Picture positions are relative to the item, while the thumb rectangle is in window
  // coordinates.
  const RECT d = OffsetRect(thumb, -m_rcItem.left, -m_rcItem.top);
  const CDuiString dest = CDuiString::Formatted(u"dest='%d,%d,%d,%d'", d.left, d.top, d.right, d.bottom);
  bool drawn = false;
  // The pushed, hot and plain pictures are tried in turn, each only if the one before was missing
  // or could not be drawn. If none is left, a round thumb is painted.
  if ((m_uButtonState & UISTATE_CAPTURED) != 0 && !m_sThumbPushedImage.IsEmpty()) {
    drawn = DrawImage(ctx, m_sThumbPushedImage, dest);
  }
  if (!drawn && (m_uButtonState & UISTATE_HOT) != 0 && !m_sThumbHotImage.IsEmpty()) {
    drawn = DrawImage(ctx, m_sThumbHotImage, dest);
  }
  if (!drawn && !m_sThumbImage.IsEmpty()) drawn = DrawImage(ctx, m_sThumbImage, dest);
  if (!drawn) {
    const DWORD face = !IsEnabled() ? t.disabled
                                    : ((m_uButtonState & (UISTATE_HOT | UISTATE_CAPTURED)) != 0
                                           ? detail::ShadeColor(t.accent, -15)
                                           : t.accent);
    QPainter& p = ctx.painter;
    p.save();
    p.setPen(QPen(ToQColor(0xFFFFFFFF), 2));
    p.setBrush(ToQColor(face));
    // Drawn 1 inside the thumb rectangle, so that the outline, which is 2 wide, stays within it.
    p.drawEllipse(QRectF(thumb.left + 1, thumb.top + 1, thumb.Width() - 2, thumb.Height() - 2));
    p.restore();
  }
}

// ---- edit ----------------------------------------------------------------------------------

namespace {

}  // namespace

// Lets the text field tell its edit that it is gone.
class NativeFieldLink {
 public:
  // From here on the edit's methods find a null pointer and leave the field alone. The edit still
  // holds its text, but MakeNative will not create a second field.
  static void Gone(CEditUI* edit) { edit->m_native = nullptr; }
};

namespace {

// The native text field: tells the edit when Qt moves the keyboard focus by itself, and
// when it goes before the edit does.
class NativeLineEdit : public QLineEdit {
 public:
  NativeLineEdit(CEditUI* owner, QWidget* parent) : QLineEdit(parent), owner_(owner) {}
  // Runs when Qt deletes the field before its edit, for example together with the parent widget.
  // Without it the edit would keep a dangling pointer.
  ~NativeLineEdit() override {
    if (owner_ != nullptr) NativeFieldLink::Gone(owner_);
  }
  // Called by an edit that goes first, so that the field, which may live a little longer, no
  // longer calls back into it.
  void Forget() { owner_ = nullptr; }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    // A click can give the field Qt's focus without the manager knowing, and this brings the two
    // into step. The test for the manager's focus keeps the field and the edit from calling each
    // other in circles.
    QLineEdit::focusInEvent(e);
    if (owner_ != nullptr && owner_->GetManager() != nullptr && owner_->GetManager()->GetFocus() != owner_) {
      owner_->SetFocus();
    }
  }
  // Qt's own menu of the field (cut, copy, paste) in the skin set's look; the field itself
  // keeps the colours the edit gives it.
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The caller owns the menu that Qt creates here. exec returns once the menu is closed, so it
    // can be deleted at the end of the scope.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    detail::StyleQtDrawn(menu.get());
    menu->exec(e->globalPos());
  }

 private:
  CEditUI* owner_;
};

}  // namespace

CEditUI::CEditUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  m_rcTextPadding = {4, 3, 4, 3};
}

// The native field is made when the edit is initialised, from what was set before: a text
// field lays out its text at once, which needs the desktop's fonts, and a window's skin is
// built before then.
void CEditUI::MakeNative() {
  // The flag, and not m_native, guards against a second run, because m_native becomes null again
  // when the field is deleted.
  if (m_nativeMade) return;
  m_nativeMade = true;
  m_native = new NativeLineEdit(this, widget());
  m_native->setFrame(false);
  m_native->setMaxLength(m_nMaxChar);
  m_native->setFocusPolicy(Qt::ClickFocus);
  // Without tracking, Qt reports pointer moves only while a button is held down.
  m_native->setMouseTracking(true);
  m_native->setReadOnly(m_bReadOnly);
  m_native->setEchoMode(m_bPassword ? QLineEdit::Password : QLineEdit::Normal);
  m_native->setPlaceholderText(ToQString(m_sTipValue));
  m_native->setEnabled(IsEnabled());
  // Both calls copy values stored earlier into the new field. They did nothing to it before, as
  // they stop when m_native is null.
  SetNumberOnly(m_bNumberOnly);
  OnTextChanged();
  // Qt emits textEdited for the user's changes and not for setText, so a text set by the program
  // sends no "textchanged". The field is the context object, so the connection ends with it.
  QObject::connect(m_native, &QLineEdit::textEdited, m_native, [this](const QString& text) {
    m_sText = FromQString(text);
    // A typed text drops the key, as SetText does.
    m_sTextKey.Empty();
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  });
  QObject::connect(m_native, &QLineEdit::returnPressed, m_native, [this] {
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
  });
  // The window's input reaches the field as it reaches the controls.
  if (m_pManager != nullptr) detail::AttachInput(m_pManager->GetWindow(), widget());
  // SetPos may have run before the field existed, so its place has to be taken from the current
  // item rectangle.
  PlaceNative();
  m_native->show();
}

CEditUI::~CEditUI() {
  // The field belongs to the control's widget, which is deleted later than the edit. Its callbacks
  // hold a plain pointer to the edit, so they are cut here.
  if (m_native != nullptr) {
    static_cast<NativeLineEdit*>(m_native)->Forget();
    QObject::disconnect(m_native, nullptr, m_native, nullptr);
  }
}

CDuiString CEditUI::GetClass() const { return u"EditUI"; }

void* CEditUI::GetInterface(const CDuiString& name) {
  if (name == u"Edit") return this;
  return CLabelUI::GetInterface(name);
}

UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

// The stored text is the one that counts. It is there before the field is made, and each change by
// the user is copied into it.
CDuiString CEditUI::GetText() const { return m_sText; }

void CEditUI::SetText(const CDuiString& text) {
  m_sTextKey.Empty();
  SetRawText(text);
}

// Copies the stored text into the field. An equal text is not set again, because setText would
// move the cursor to the end and drop the selection.
void CEditUI::OnTextChanged() {
  if (m_native == nullptr) return;
  const QString t = ToQString(m_sText);
  if (m_native->text() != t) {
    // Keeps the field from signalling a change that came from the program.
    const QSignalBlocker block(m_native);
    m_native->setText(t);
  }
}

void CEditUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Qt greys out and blocks its own widget separately, so the field has to be told as well.
  if (m_native != nullptr) m_native->setEnabled(enabled);
  if (!IsEnabled()) m_uButtonState = 0;
  // The text takes the colour of the new state.
  ApplyNativeLook();
}

void CEditUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // A hidden edit must give up the focus, or the manager would go on sending keys to a control
  // that nobody can see.
  if (!visible && m_pManager != nullptr && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

void CEditUI::SetReadOnly(bool readOnly) {
  m_bReadOnly = readOnly;
  if (m_native != nullptr) m_native->setReadOnly(readOnly);
  Invalidate();
}

void CEditUI::SetPasswordMode(bool password) {
  m_bPassword = password;
  if (m_native != nullptr) m_native->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

// At least one character must fit. The upper bound, 32767, is also the default limit of Qt's line
// edit.
void CEditUI::SetMaxChar(int maxChar) {
  m_nMaxChar = std::clamp(maxChar, 1, 32767);
  if (m_native != nullptr) m_native->setMaxLength(m_nMaxChar);
}

// The flag is kept even without a field, and MakeNative calls this again to apply it. The pattern
// also matches the empty text, so the field can be cleared.
void CEditUI::SetNumberOnly(bool numberOnly) {
  m_bNumberOnly = numberOnly;
  if (m_native == nullptr) return;
  if (numberOnly) {
    m_native->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_native));
  } else {
    m_native->setValidator(nullptr);
  }
}

void CEditUI::SetNativeEditBkColor(DWORD color) {
  m_dwNativeBkColor = color;
  ApplyNativeLook();
}

void CEditUI::SetTipValue(const CDuiString& text) {
  m_sTipValue = text;
  if (m_native != nullptr) m_native->setPlaceholderText(ToQString(text));
}

// A negative end means the end of the text: in a text of 5, (2, -1) selects the 3 characters from
// position 2. An end before the start gives a selection of length 0. Before the field exists the
// call does nothing.
void CEditUI::SetSel(int start, int end) {
  if (m_native == nullptr) return;
  const int length = static_cast<int>(m_native->text().size());
  start = std::clamp(start, 0, length);
  end = end < 0 ? length : std::clamp(end, start, length);
  m_native->setSelection(start, end - start);
}

void CEditUI::SetSelAll() {
  if (m_native != nullptr) m_native->selectAll();
}

bool CEditUI::HasNativeFocus() const { return m_native != nullptr && m_native->hasFocus(); }

// The field keeps its own copy of the colours, font and alignment. Whatever changes one of these
// in the edit has to call this again, or the field goes on showing the old look.
void CEditUI::ApplyNativeLook() {
  if (m_native == nullptr) return;
  QPalette pal = m_native->palette();
  pal.setColor(QPalette::Base, ToQColor(m_dwNativeBkColor));
  pal.setColor(QPalette::Text, ToQColor(CurrentTextColor()));
  pal.setColor(QPalette::PlaceholderText, ToQColor(m_dwTipValueColor));
  m_native->setPalette(pal);
  // The field does not fill its own area, so what the edit paints behind it can show through.
  m_native->setAutoFillBackground(false);
  m_native->setFont(detail::FontOf(m_pManager, m_iFont));
  Qt::Alignment align = Qt::AlignVCenter;
  if ((m_uTextStyle & DT_CENTER) != 0) {
    align |= Qt::AlignHCenter;
  } else if ((m_uTextStyle & DT_RIGHT) != 0) {
    align |= Qt::AlignRight;
  } else {
    align |= Qt::AlignLeft;
  }
  m_native->setAlignment(align);
}

// The field is a child of the control's own widget, so its position is relative to the item: with
// the item at 100 and a left padding of 4, x is 4. A padding larger than the item gives a size of
// 0 and not a negative one.
void CEditUI::PlaceNative() {
  if (m_native == nullptr) return;
  const RECT rc = TextRect();
  m_native->setGeometry(rc.left - m_rcItem.left, rc.top - m_rcItem.top, std::max(0, rc.Width()),
                        std::max(0, rc.Height()));
}

void CEditUI::SetPos(RECT rc, bool needInvalidate) {
  // The base has to run first, because PlaceNative works from the new item rectangle.
  CLabelUI::SetPos(rc, needInvalidate);
  PlaceNative();
}

void CEditUI::Move(SIZE offset, bool needInvalidate) {
  CLabelUI::Move(offset, needInvalidate);
  PlaceNative();
}

void CEditUI::DoInit() {
  // The field must exist before its look is applied, since ApplyNativeLook does nothing without
  // one.
  MakeNative();
  ApplyNativeLook();
}

// Keeps two focuses in step, the manager's and Qt's. Mouse presses and moves end here, because the
// field gets them from Qt and places the cursor and selection itself.
void CEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    return;
  }
  if (TrackHot(*this, event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      CLabelUI::DoEvent(event);
      ApplyNativeLook();
      // A field that already has Qt's focus is left alone, which ends the round trip when the
      // change began in focusInEvent.
      if (m_native != nullptr && !m_native->hasFocus() && m_native->isVisible()) m_native->setFocus(Qt::OtherFocusReason);
      return;
    case UIEVENT_KILLFOCUS:
      if (m_native != nullptr) m_native->deselect();
      // Qt's focus goes to the window's widget; otherwise the field would keep taking keys
      // although the manager has moved on.
      if (HasNativeFocus() && m_pManager != nullptr && m_pManager->GetWindow() != nullptr &&
          m_pManager->GetWindow()->widget() != nullptr) {
        m_pManager->GetWindow()->widget()->setFocus(Qt::OtherFocusReason);
      }
      CLabelUI::DoEvent(event);
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"readonly")) {
    SetReadOnly(attr::ParseBool(value));
  } else if (is(u"numberonly")) {
    SetNumberOnly(attr::ParseBool(value));
  } else if (is(u"password")) {
    SetPasswordMode(attr::ParseBool(value));
  } else if (is(u"maxchar")) {
    SetMaxChar(attr::ParseInt(value));
  } else if (is(u"normalimage")) {
    m_sNormalImage = value;
  } else if (is(u"hotimage")) {
    m_sHotImage = value;
  } else if (is(u"focusedimage")) {
    m_sFocusedImage = value;
  } else if (is(u"disabledimage")) {
    m_sDisabledImage = value;
  } else if (is(u"nativebkcolor")) {
    SetNativeEditBkColor(attr::ParseColor(value));
  } else if (is(u"tipvalue")) {
    SetTipValue(value);
  } else if (is(u"tipvaluecolor")) {
    m_dwTipValueColor = attr::ParseColor(value);
    ApplyNativeLook();
  } else {
    CLabelUI::SetAttribute(name, value);
    // The label stores these values, but the field works with copies, so they are passed on after
    // each change.
    if (is(u"textcolor") || is(u"disabledtextcolor") || is(u"font") || is(u"align")) ApplyNativeLook();
    if (is(u"textpadding")) PlaceNative();
  }
}

// Focus comes before hot here, so an edit in use does not change when the pointer passes over it.
// A state without a usable picture falls back to the normal one.
void CEditUI::PaintStatusImage(CPaintContext& ctx) {
  auto draw = [&](const CDuiString& image) { return !image.IsEmpty() && DrawImage(ctx, image); };
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = draw(m_sDisabledImage);
  } else if (IsFocused()) {
    drawn = draw(m_sFocusedImage);
  } else if ((m_uButtonState & UISTATE_HOT) != 0) {
    drawn = draw(m_sHotImage);
  }
  if (!drawn) drawn = draw(m_sNormalImage);
  const bool ownLook =
      drawn || m_dwBackColor != 0 || !m_sBkImage.IsEmpty() || (m_nBorderSize > 0 && m_dwBorderColor != 0);
  // Nothing in the skin gives the edit a frame, so the built-in one is drawn, filled with the
  // field's own background colour.
  if (!ownLook) {
    const auto& t = detail::DefaultTheme();
    detail::DrawRoundRect(ctx, m_rcItem, 4, m_dwNativeBkColor,
                          !IsEnabled() ? t.disabled : (IsFocused() ? t.accent : t.border));
  }
}

void CEditUI::PaintText(CPaintContext& /*ctx*/) {
  // The native field shows the text.
}

// ---- animated picture ---------------------------------------------------------------------------

CGifAnimUI::CGifAnimUI() = default;

// Deleting the movie also ends its connection, as it is the context object of its own signal.
CGifAnimUI::~CGifAnimUI() { delete m_movie; }

CDuiString CGifAnimUI::GetClass() const { return u"GifAnimUI"; }

void* CGifAnimUI::GetInterface(const CDuiString& name) {
  if (name == u"GifAnim") return this;
  return CControlUI::GetInterface(name);
}

void CGifAnimUI::SetBkImage(const CDuiString& image) {
  // The same picture again does not restart a loaded animation. If an earlier load failed, there
  // is no movie and the load is tried once more.
  if (image == m_sBkImage && m_movie != nullptr) return;
  // Has to be read before the movie is deleted, so that a new picture goes on playing when the old
  // one was.
  const bool playing = IsPlaying();
  m_sBkImage = image;
  delete m_movie;
  m_movie = nullptr;
  LoadMovie();
  if (playing || (m_bAutoPlay && m_pManager != nullptr)) PlayGif();
  Invalidate();
}

// Does nothing when a movie is loaded, so it may be called from several places. A path that is not
// found, or a file that Qt cannot play, leaves the movie null, and PaintBkImage then treats it as
// an ordinary picture.
void CGifAnimUI::LoadMovie() {
  if (m_movie != nullptr || m_sBkImage.IsEmpty()) return;
  // The attribute may be a whole drawing text with source and dest; the movie needs just the file
  // in it.
  const detail::DrawInfo info = detail::ParseDrawInfo(m_sBkImage);
  const QString path = detail::ResolveSkinPath(info.file);
  if (path.isEmpty()) return;
  m_movie = new QMovie(path);
  if (!m_movie->isValid()) {
    delete m_movie;
    m_movie = nullptr;
    return;
  }
  std::shared_ptr<const bool> alive = AliveToken();
  QObject::connect(m_movie, &QMovie::frameChanged, m_movie, [this, alive](int) {
    if (*alive) Invalidate();
  });
  // Loads the first frame, so there is something to paint before playing starts and the size below
  // is known.
  m_movie->jumpToFrame(0);
  // Takes effect while loading only: the attribute has to be set before the movie is loaded.
  if (m_bAutoSize) {
    const QSize s = m_movie->currentImage().size();
    SetFixedWidth(s.width());
    SetFixedHeight(s.height());
  }
}

// A paused movie goes on from its frame, a stopped one starts, and a running one is left as it is.
void CGifAnimUI::PlayGif() {
  LoadMovie();
  if (m_movie == nullptr) return;
  if (m_movie->state() == QMovie::Paused) {
    m_movie->setPaused(false);
  } else if (m_movie->state() == QMovie::NotRunning) {
    m_movie->start();
  }
}

void CGifAnimUI::PauseGif() {
  if (m_movie != nullptr && m_movie->state() == QMovie::Running) m_movie->setPaused(true);
}

void CGifAnimUI::StopGif() {
  if (m_movie == nullptr) return;
  // Going back to the first frame makes a stopped picture look the same as one that has not played
  // yet.
  m_movie->stop();
  m_movie->jumpToFrame(0);
  Invalidate();
}

// A paused movie does not count as playing, so SetBkImage will not resume it for a new picture
// unless autoplay is on.
bool CGifAnimUI::IsPlaying() const { return m_movie != nullptr && m_movie->state() == QMovie::Running; }

// Qt also gives 0 when the format cannot tell its number of frames, so 0 does not prove that there
// is no movie.
int CGifAnimUI::GetFrameCount() const { return m_movie != nullptr ? m_movie->frameCount() : 0; }

void CGifAnimUI::DoInit() {
  LoadMovie();
  // An animation that starts hidden waits until SetVisible shows it.
  if (m_bAutoPlay && IsVisible()) PlayGif();
}

// Hiding stops the movie, so it does not go on decoding frames that nobody sees. Showing it again
// starts from the first frame, and only with autoplay.
void CGifAnimUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  if (visible && m_bAutoPlay) {
    PlayGif();
  } else if (!visible) {
    StopGif();
  }
}

void CGifAnimUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  if (name.CompareNoCase(u"bkimage") == 0) {
    SetBkImage(value);
  } else if (name.CompareNoCase(u"autoplay") == 0) {
    m_bAutoPlay = attr::ParseBool(value);
  } else if (name.CompareNoCase(u"autosize") == 0) {
    m_bAutoSize = attr::ParseBool(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// The current frame is stretched over the whole item; source and dest in the attribute have no
// effect on a movie. Without a movie the base draws the picture as a still one.
void CGifAnimUI::PaintBkImage(CPaintContext& ctx) {
  if (m_movie == nullptr) {
    CControlUI::PaintBkImage(ctx);
    return;
  }
  const QImage frame = m_movie->currentImage();
  if (frame.isNull()) return;
  ctx.painter.drawImage(ToQRect(m_rcItem), frame);
}

}  // namespace zorv
