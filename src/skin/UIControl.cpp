/*
 * Turns skin attribute strings into control state and shows each control through a Qt widget of
 * its own. SetAttribute parses a value and calls a setter; setters that change only the look ask
 * for a repaint, while those that change size or place ask the parent, or the control itself when
 * it has none, for a new layout. A layout answers with SetPos, which stores m_rcItem and moves the
 * widget, and Qt's paint event then leads to DoPaint. The widget needs a Qt parent before geometry
 * or visibility can be synced, so SetManager has to come first. Control and widget point at each
 * other, and whichever dies first clears the other's pointer.
 */
#include "skin/UIControl.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QToolTip>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "skin/SkinPrivate.h"
#include "skin/UIManager.h"

namespace zorv {

namespace attr {

namespace {
// Largest magnitude a parsed number can have. It fits an int with plenty of room, so differences
// such as right minus left cannot overflow.
constexpr long kAttrLimit = 100000;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads an optionally signed decimal number at `i`; false when there is none.
bool ReadNumber(const std::u16string& s, size_t& i, long& out) {
  // Reading works on a copy of the position, so a failed read leaves both `i` and `out` as they
  // were.
  size_t j = i;
  while (j < s.size() && (s[j] == u' ' || s[j] == u'\t')) ++j;
  bool negative = false;
  if (j < s.size() && (s[j] == u'-' || s[j] == u'+')) {
    negative = s[j] == u'-';
    ++j;
  }
  if (j >= s.size() || !IsDigit(s[j])) return false;
  long v = 0;
  while (j < s.size() && IsDigit(s[j])) {
    // Digits past this bound are consumed but not added. The value therefore stays at or below
    // 9999999, which cannot overflow even a 32-bit long, and `i` still ends up behind the whole
    // number.
    if (v < kAttrLimit * 10) v = v * 10 + (s[j] - u'0');
    ++j;
  }
  // Clamping comes before the sign, so both directions share the limit: "-2500000" reads as
  // -100000.
  v = std::min(v, kAttrLimit);
  out = negative ? -v : v;
  i = j;
  return true;
}
}  // namespace

// Any text that does not equal "true" counts as false, the empty string and "1" included.
bool ParseBool(const CDuiString& value) { return value == u"true"; }

// Reads up to four numbers and stops at the first place where none is found; the rest stay 0, so
// "10,20,30" gives {10, 20, 30, 0}. Exactly one character of whatever kind is skipped after each
// number as the separator.
RECT ParseRect(const CDuiString& value) {
  long n[4] = {0, 0, 0, 0};
  const std::u16string& s = value.str();
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    if (!ReadNumber(s, i, n[k])) break;
    if (i < s.size()) ++i;  // the separator
  }
  return {static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3])};
}

// Takes the first two numbers as cx and cy; a lone "6" gives {6, 0}.
SIZE ParseSize(const CDuiString& value) {
  const RECT r = ParseRect(value);
  return {r.left, r.top};
}

// Text after the number is ignored, so "12px" is 12. Text that does not start with a number gives
// 0, which callers cannot tell from a real 0.
int ParseInt(const CDuiString& value) {
  long v = 0;
  size_t i = 0;
  if (!ReadNumber(value.str(), i, v)) return 0;
  return static_cast<int>(v);
}

// Accepts hex digits with a "#" or "0x" prefix or with none, and stops at the first other
// character or after eight digits. Eight digits carry their own alpha: "0x80FF0000" stays
// 0x80FF0000, while "#FF8000" becomes 0xFFFF8000.
DWORD ParseColor(const CDuiString& value) {
  std::u16string s = value.str();
  while (!s.empty() && s.front() == u' ') s.erase(0, 1);
  size_t start = 0;
  if (!s.empty() && s[0] == u'#') {
    start = 1;
  } else if (s.size() > 1 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    start = 2;
  }
  DWORD v = 0;
  // Digits are counted rather than judged by the value, so leading zeros matter: "#000000" has six
  // and becomes 0xFF000000, opaque black, which stays distinct from 0, the value the painting code
  // treats as no colour.
  size_t digits = 0;
  for (size_t i = start; i < s.size() && digits < 8; ++i, ++digits) {
    const char16_t c = s[i];
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    if (d < 0) break;
    v = (v << 4) | static_cast<DWORD>(d);
  }
  if (digits == 6) v |= 0xFF000000u;  // #RRGGBB: opaque
  return v;
}

}  // namespace attr

// ---- widget ---------------------------------------------------------------------------------

namespace detail {

// Mouse tracking delivers move events with no button down. Qt is kept from giving the widget focus
// by click or Tab, as focus goes through the paint manager's SetFocus. Mouse events the widget
// does not accept may pass on to the parent widget.
ControlWidget::ControlWidget(CControlUI* c) : control(c) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_NoMousePropagation, false);
}

// Qt deletes child widgets together with their parent, so the widget can go before its control.
// The control then has to drop its pointer; the other methods test it for null.
ControlWidget::~ControlWidget() {
  if (control != nullptr) ForgetWidget(control);
}

bool ControlWidget::event(QEvent* event) {
  // The tooltip is asked for when it is due: a text cut since the last layout shows whole.
  if (event->type() == QEvent::ToolTip && control != nullptr) {
    const CDuiString tip = control->ShownToolTip();
    if (tip.IsEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ToQString(tip), this);
    }
    // Returning here keeps QWidget's own handling from running, which would show the text stored
    // by setToolTip instead of the one worked out just now.
    return true;
  }
  return QWidget::event(event);
}

// Controls draw in the coordinates of m_rcItem, not in those of their widget, so the painter is
// shifted by the item's origin. For a control at (100, 40), drawing at (100, 40) lands on widget
// pixel (0, 0), and a dirty rectangle starting at (5, 5) is passed on as starting at (105, 45).
void ControlWidget::paintEvent(QPaintEvent* event) {
  if (control == nullptr) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const RECT& rc = control->GetPos();
  painter.translate(-rc.left, -rc.top);
  const QRect dirty = event->rect().translated(rc.left, rc.top);
  CPaintContext ctx(painter, control->GetManager(), FromQRect(dirty));
  control->DoPaint(ctx, ctx.rcPaint);
}

}  // namespace detail

// ---- control --------------------------------------------------------------------------------

CControlUI::CControlUI() : m_widget(new detail::ControlWidget(this)) {}

CControlUI::~CControlUI() {
  *m_alive = false;
  // The manager is told while the widget still exists, so it can drop what it holds for this
  // control.
  if (m_pManager != nullptr) m_pManager->ReapObjects(this);
  if (m_widget != nullptr) {
    // The back pointer is cleared before the widget is given up: its destructor must not reach
    // into a dead control, and events that arrive before the deferred deletion find null.
    // deleteLater is used because this destructor may be running inside one of the widget's own
    // event handlers.
    m_widget->control = nullptr;
    m_widget->hide();
    m_widget->deleteLater();
    m_widget = nullptr;
  }
}

// Only clears the pointer; the widget is already being destroyed by Qt when its destructor calls
// this.
void detail::ForgetWidget(CControlUI* control) { control->m_widget = nullptr; }

CDuiString CControlUI::GetClass() const { return u"ControlUI"; }

// The result is a bare void*, so a caller must cast it to exactly the type the name stands for,
// here CControlUI*. An unknown name gives null.
void* CControlUI::GetInterface(const CDuiString& name) {
  if (name == u"Control") return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

void CControlUI::SetName(const CDuiString& name) {
  if (name == m_sName) return;
  // The old name is copied before it is overwritten, because the manager needs it to find the
  // existing entry.
  const CDuiString old = m_sName;
  m_sName = name;
  if (m_pManager != nullptr) m_pManager->RenameControl(this, old);
}

// Links the control to its manager and parent and hangs its widget under the parent's widget, or
// under the window's when there is no parent widget. With neither, the widget stays unparented and
// both sync calls are left out.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  m_pManager = manager;
  m_pParent = parent;
  if (m_widget != nullptr) {
    QWidget* host = nullptr;
    if (parent != nullptr && parent->widget() != nullptr) {
      host = parent->widget();
    } else if (manager != nullptr && manager->GetWindow() != nullptr) {
      host = manager->GetWindow()->widget();
    }
    // Reparenting hides a widget in Qt, so it is skipped when the host is unchanged, and
    // visibility is synced again afterwards.
    if (host != nullptr && m_widget->parentWidget() != host) m_widget->setParent(host);
    if (manager != nullptr && manager->GetWindow() != nullptr)
      detail::AttachInput(manager->GetWindow(), m_widget);
    if (host != nullptr) {
      SyncWidgetGeometry();
      SyncWidgetVisibility();
    }
  }
  // Init runs last, when manager, parent and widget are in place. A control without a parent is
  // not initialised here.
  if (init && m_pParent != nullptr) Init();
}

// Drops the parent link but keeps m_pManager and the widget's Qt parent, so the widget has to be
// hidden or it would stay on screen inside its old host.
void CControlUI::DetachFromParent() {
  m_pParent = nullptr;
  if (m_widget != nullptr) m_widget->hide();
}

CDuiString CControlUI::GetText() const { return m_sText; }

// Literal text replaces a key: with the key emptied, a later ReloadText leaves this text alone.
void CControlUI::SetText(const CDuiString& text) {
  m_sTextKey.Empty();
  SetRawText(text);
}

// Leaves the key untouched, which lets SetTextKey and ReloadText share it. Equal text returns
// early, without OnTextChanged or a repaint.
void CControlUI::SetRawText(const CDuiString& text) {
  if (m_sText == text) return;
  m_sText = text;
  OnTextChanged();
  Invalidate();
}

// The key is kept beside the text it resolves to, so ReloadText can look it up again. An empty key
// gives empty text without a lookup.
void CControlUI::SetTextKey(const CDuiString& key) {
  m_sTextKey = key;
  SetRawText(key.IsEmpty() ? key : CResourceManager::GetInstance()->TextFor(key, GetClass(), m_pManager));
}

void CControlUI::ReloadText() {
  if (!m_sTextKey.IsEmpty()) SetRawText(CResourceManager::GetInstance()->TextFor(m_sTextKey, GetClass(), m_pManager));
  // The key is passed as a copy because SetToolTipKey calls SetToolTip, which empties
  // m_sToolTipKey. A reference to the member would be empty by the time it is stored back.
  if (!m_sToolTipKey.IsEmpty()) SetToolTipKey(CDuiString(m_sToolTipKey));
}

// A tooltip set explicitly wins. Otherwise the control's own text is returned, but only when
// laying it out in its current rectangle shows that it does not fit whole. Without text or a
// usable placement the result is empty.
CDuiString CControlUI::ShownToolTip() const {
  if (!m_sToolTip.IsEmpty()) return m_sToolTip;
  const CDuiString text = GetText();
  const std::optional<TextPlacement> placed = GetTextPlacement();
  if (text.IsEmpty() || !placed || placed->rc.IsEmpty()) return {};
  const detail::TextLayout shown = detail::LayOutText(detail::FontOf(m_pManager, placed->font),
                                                      ToQRect(placed->rc), ToQString(text), placed->style);
  return shown.whole ? CDuiString() : text;
}

void CControlUI::SetToolTipKey(const CDuiString& key) {
  SetToolTip(key.IsEmpty() ? key : CResourceManager::GetInstance()->TextFor(key, GetClass(), m_pManager));
  // Stored after SetToolTip, which clears the key; the other way round the key would be lost.
  m_sToolTipKey = key;
}

void CControlUI::SetToolTip(const CDuiString& text) {
  m_sToolTipKey.Empty();
  m_sToolTip = text;
  if (m_widget != nullptr) m_widget->setToolTip(ToQString(text));
}

void CControlUI::SetBkColor(DWORD color) {
  if (m_dwBackColor == color) return;
  m_dwBackColor = color;
  Invalidate();
}

void CControlUI::SetBkColor2(DWORD color) {
  if (m_dwBackColor2 == color) return;
  m_dwBackColor2 = color;
  Invalidate();
}

void CControlUI::SetForeColor(DWORD color) {
  if (m_dwForeColor == color) return;
  m_dwForeColor = color;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD color) {
  if (m_dwBorderColor == color) return;
  m_dwBorderColor = color;
  Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD color) {
  if (m_dwFocusBorderColor == color) return;
  m_dwFocusBorderColor = color;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  if (m_nBorderSize == size) return;
  m_nBorderSize = size;
  Invalidate();
}

void CControlUI::SetBorderRound(SIZE round) {
  m_cxyBorderRound = round;
  Invalidate();
}

void CControlUI::SetBkImage(const CDuiString& image) {
  if (m_sBkImage == image) return;
  m_sBkImage = image;
  Invalidate();
}

void CControlUI::SetForeImage(const CDuiString& image) {
  if (m_sForeImage == image) return;
  m_sForeImage = image;
  Invalidate();
}

// A control without a parent returns its rectangle unchanged. With one, an item at left 120 inside
// a parent at left 100 gives 20.
RECT CControlUI::GetRelativePos() const {
  if (m_pParent == nullptr) return m_rcItem;
  const RECT& p = m_pParent->GetPos();
  return OffsetRect(m_rcItem, -p.left, -p.top);
}

// Qt places a widget relative to its parent widget. The parent control's origin is subtracted only
// when that control's widget really is the Qt parent; under the window's widget, m_rcItem is used
// as it stands.
void CControlUI::SyncWidgetGeometry() {
  if (m_widget == nullptr || m_widget->parentWidget() == nullptr) return;
  RECT rc = m_rcItem;
  if (m_pParent != nullptr && m_widget->parentWidget() == m_pParent->widget()) {
    const RECT& p = m_pParent->GetPos();
    rc = OffsetRect(rc, -p.left, -p.top);
  }
  const QRect target(rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()));
  if (m_widget->geometry() != target) m_widget->setGeometry(target);
}

// Visibility is compared relative to the parent widget, not to the screen, so the check also holds
// while the window itself is hidden. Both flags must be set for the widget to show.
void CControlUI::SyncWidgetVisibility() {
  if (m_widget == nullptr || m_widget->parentWidget() == nullptr) return;
  const bool show = m_bVisible && m_bInternVisible;
  if (m_widget->isVisibleTo(m_widget->parentWidget()) != show || m_widget->isHidden() == show) {
    m_widget->setVisible(show);
  }
}

// An inverted rectangle collapses to zero size at its left or top edge. A repaint is requested
// before a change of place and again after it, and the pending layout flag is cleared, so
// overrides that lay out children can build on this.
void CControlUI::SetPos(RECT rc, bool needInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  if (needInvalidate && !(rc == m_rcItem)) Invalidate();
  m_rcItem = rc;
  m_bUpdateNeeded = false;
  SyncWidgetGeometry();
  if (needInvalidate) Invalidate();
}

// The size does not change, so the pending layout flag is left as it is.
void CControlUI::Move(SIZE offset, bool needInvalidate) {
  m_rcItem = OffsetRect(m_rcItem, offset.cx, offset.cy);
  SyncWidgetGeometry();
  if (needInvalidate) Invalidate();
}

// The parent places this control, so it is the parent that is asked for a new layout. The setters
// below for position, float and size do the same.
void CControlUI::SetPadding(RECT padding) {
  m_rcPadding = padding;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE xy) {
  m_cXY = xy;
  NeedParentUpdate();
}

void CControlUI::SetFloatPercent(TPercentInfo percent) {
  m_piFloatPercent = percent;
  NeedParentUpdate();
}

void CControlUI::SetFloatAlign(UINT align) {
  m_uFloatAlign = align;
  NeedParentUpdate();
}

// A negative width is ignored and the former one kept; 0 is accepted.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  if (m_cxyMin.cx == cx || cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (m_cxyMax.cx == cx || cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (m_cxyMin.cy == cy || cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (m_cxyMax.cy == cy || cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

// The base control ignores the space on offer and answers with its fixed size.
SIZE CControlUI::EstimateSize(SIZE /*available*/) { return m_cxyFixed; }

void CControlUI::SetFloat(bool isFloat) {
  if (m_bFloat == isFloat) return;
  m_bFloat = isFloat;
  NeedParentUpdate();
}

void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  // Sampled before the flag changes, so the parent is laid out again only when the visibility that
  // counts really differs.
  const bool wasVisible = IsVisible();
  m_bVisible = visible;
  if (m_bFocused) m_bFocused = false;
  // A hidden control must not keep the keyboard focus, so the manager is told to drop it.
  if (!visible && m_pManager != nullptr && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  SyncWidgetVisibility();
  if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Unlike SetVisible, this asks for no new layout; a caller that needs one must request it.
void CControlUI::SetInternVisible(bool visible) {
  m_bInternVisible = visible;
  if (!visible && m_pManager != nullptr && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  SyncWidgetVisibility();
}

void CControlUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  m_bEnabled = enabled;
  Invalidate();
}

void CControlUI::SetMouseEnabled(bool enabled) { m_bMouseEnabled = enabled; }

void CControlUI::SetKeyboardEnabled(bool enabled) { m_bKeyboardEnabled = enabled; }

void CControlUI::SetFocus() {
  if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

// The base control has no action of its own and only reports whether it could act now.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// The flags filter first, and `proc` decides only about a control that passes them. With
// UIFIND_HITTEST, `data` is read as a POINT in the coordinates of m_rcItem, so the caller must
// pass one.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) != 0 &&
      (!m_bMouseEnabled || !m_rcItem.Contains(*static_cast<const POINT*>(data)))) {
    return nullptr;
  }
  return proc(this, data);
}

// A widget that is not on screen needs no request, as Qt paints it when it is shown.
void CControlUI::Invalidate() {
  if (m_widget != nullptr && m_widget->isVisible()) m_widget->update();
}

// A control that is not visible is not marked and does not wake the manager.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  if (m_pParent != nullptr) {
    m_pParent->NeedUpdate();
    m_pParent->Invalidate();
  } else {
    NeedUpdate();
  }
  // Also called directly, because NeedUpdate returns early for an invisible control or parent, and
  // the manager would otherwise not hear of a control that has just been hidden.
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

// Keeps the hot bit of a state owned by the caller. Only an enabled control becomes hot, but
// leaving clears the bit in any case, so a control disabled under the mouse does not stay hot.
// True means the event was an enter or leave, even if nothing changed.
bool CControlUI::TrackHot(CControlUI& control, const TEventUI& event, UINT& state) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (control.IsEnabled()) {
      state |= UISTATE_HOT;
      control.Invalidate();
    }
    return true;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if ((state & UISTATE_HOT) != 0) {
      state &= ~UISTATE_HOT;
      control.Invalidate();
    }
    return true;
  }
  return false;
}

void CControlUI::Init() { DoInit(); }

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// Focus and timer events end here, since they concern this control alone. The rest climb from
// parent to parent until one handles them or there is no parent left.
void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
    return;
  }
  // Anything else goes on to the parent (a click on a label inside a list row selects
  // the row).
  if (m_pParent != nullptr) m_pParent->DoEvent(event);
}

// Names match without regard to case, and an unknown name is ignored. Overrides can handle their
// own names and hand the rest to this one.
void CControlUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"pos")) {
    const RECT rc = attr::ParseRect(value);
    // Negative left or top measure from the parent's right or bottom edge.
    m_cXY = {rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom};
    // The size comes from the raw corners: "-110,10,-10,40" gives the position {-10, 10} and a
    // size of 100 by 30. A right edge left of the left one gives 0.
    m_cxyFixed = {std::max(0, rc.right - rc.left), std::max(0, rc.bottom - rc.top)};
    NeedParentUpdate();
  } else if (is(u"float")) {
    // The comma tells the two forms apart: without one the value is a plain true or false.
    if (value.Find(u',') < 0) {
      SetFloat(attr::ParseBool(value));
    } else {
      // Percentages "0.5,0,0.5,0" of the parent's size added to the fixed position.
      TPercentInfo p;
      double* parts[4] = {&p.left, &p.top, &p.right, &p.bottom};
      std::string text = value.ToUtf8();
      size_t start = 0;
      for (double* part : parts) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        // A piece without a number gives 0, and so does an infinite or NaN one; the others are
        // limited to ten times the size either way. Pieces missing at the end keep the defaults of
        // TPercentInfo.
        const double v = std::strtod(piece.c_str(), &end);
        *part = std::isfinite(v) ? std::clamp(v, -10.0, 10.0) : 0.0;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      SetFloatPercent(p);
      // Percentages imply floating, so a skin need not set "float" twice.
      SetFloat(true);
    }
  } else if (is(u"floatalign")) {
    // Words are searched for anywhere in the value, so they combine: "right,bottom" gives DT_RIGHT
    // | DT_BOTTOM.
    UINT align = 0;
    if (value.Find(u"left") >= 0) align |= DT_LEFT;
    if (value.Find(u"center") >= 0) align |= DT_CENTER;
    if (value.Find(u"right") >= 0) align |= DT_RIGHT;
    if (value.Find(u"top") >= 0) align |= DT_TOP;
    if (value.Find(u"vcenter") >= 0) align |= DT_VCENTER;
    if (value.Find(u"bottom") >= 0) align |= DT_BOTTOM;
    SetFloatAlign(align);
  } else if (is(u"padding")) {
    SetPadding(attr::ParseRect(value));
  } else if (is(u"bkcolor") || is(u"bkcolor1")) {
    SetBkColor(attr::ParseColor(value));
  } else if (is(u"bkcolor2")) {
    SetBkColor2(attr::ParseColor(value));
  } else if (is(u"forecolor")) {
    SetForeColor(attr::ParseColor(value));
  } else if (is(u"bordercolor")) {
    SetBorderColor(attr::ParseColor(value));
  } else if (is(u"focusbordercolor")) {
    SetFocusBorderColor(attr::ParseColor(value));
  } else if (is(u"bordersize")) {
    SetBorderSize(attr::ParseInt(value));
  } else if (is(u"borderround")) {
    SetBorderRound(attr::ParseSize(value));
  } else if (is(u"bkimage")) {
    SetBkImage(value);
  } else if (is(u"foreimage")) {
    SetForeImage(value);
  } else if (is(u"width")) {
    SetFixedWidth(attr::ParseInt(value));
  } else if (is(u"height")) {
    SetFixedHeight(attr::ParseInt(value));
  } else if (is(u"minwidth")) {
    SetMinWidth(attr::ParseInt(value));
  } else if (is(u"minheight")) {
    SetMinHeight(attr::ParseInt(value));
  } else if (is(u"maxwidth")) {
    SetMaxWidth(attr::ParseInt(value));
  } else if (is(u"maxheight")) {
    SetMaxHeight(attr::ParseInt(value));
  } else if (is(u"name")) {
    SetName(value);
  } else if (is(u"text")) {
    // Skin text is treated as a key and looked up in the resources, unlike text given to SetText.
    // The tooltip below works the same way.
    SetTextKey(value);
  } else if (is(u"tooltip")) {
    SetToolTipKey(value);
  } else if (is(u"userdata")) {
    SetUserData(value);
  } else if (is(u"tag")) {
    // Negative numbers become 0, as the unsigned conversion would turn them into huge tags.
    SetTag(static_cast<std::uintptr_t>(std::max(0, attr::ParseInt(value))));
  } else if (is(u"enabled")) {
    SetEnabled(attr::ParseBool(value));
  } else if (is(u"mouse")) {
    SetMouseEnabled(attr::ParseBool(value));
  } else if (is(u"keyboard")) {
    SetKeyboardEnabled(attr::ParseBool(value));
  } else if (is(u"visible")) {
    SetVisible(attr::ParseBool(value));
  } else if (is(u"cursor")) {
    // Any other cursor name leaves the present cursor in place.
    if (m_widget != nullptr) {
      if (value.CompareNoCase(u"hand") == 0) m_widget->setCursor(Qt::PointingHandCursor);
      if (value.CompareNoCase(u"arrow") == 0) m_widget->setCursor(Qt::ArrowCursor);
      if (value.CompareNoCase(u"ibeam") == 0) m_widget->setCursor(Qt::IBeamCursor);
    }
  }
}

CControlUI* CControlUI::ApplyAttributeList(const CDuiString& list) { return ApplyAttributeList(list, nullptr); }

// Reads name="value" pairs and applies them in list order, so a later pair overrides an earlier
// one. With a filter, only names for which `keep` returns true are applied.
CControlUI* CControlUI::ApplyAttributeList(const CDuiString& list, bool (*keep)(const CDuiString& name)) {
  const std::u16string& s = list.str();
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
    const size_t nameStart = i;
    while (i < s.size() && s[i] != u'=' && s[i] != u' ') ++i;
    const std::u16string name = s.substr(nameStart, i - nameStart);
    while (i < s.size() && s[i] == u' ') ++i;
    // A missing "=" or opening quote ends the reading; pairs before it stay applied.
    if (i >= s.size() || s[i] != u'=') break;
    ++i;
    while (i < s.size() && s[i] == u' ') ++i;
    if (i >= s.size() || (s[i] != u'"' && s[i] != u'\'')) break;
    // Either quote may open a value and only the same one closes it, so text="it's" yields it's.
    // There is no escape character.
    const char16_t quote = s[i++];
    const size_t valueStart = i;
    while (i < s.size() && s[i] != quote) ++i;
    const std::u16string value = s.substr(valueStart, i - valueStart);
    // Steps over the closing quote. A value that is never closed runs to the end of the list and
    // is still applied.
    if (i < s.size()) ++i;
    if (!name.empty() && (keep == nullptr || keep(CDuiString(name)))) SetAttribute(name, value);
  }
  return this;
}

// Paints from back to front: colour, background image, status image, text, border. Each later
// layer covers the earlier ones.
void CControlUI::DoPaint(CPaintContext& ctx, const RECT& /*rcPaint*/) {
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    // Rounded controls clip their content to the rounded rectangle.
    QPainterPath path;
    path.addRoundedRect(ToQRect(m_rcItem), m_cxyBorderRound.cx, m_cxyBorderRound.cy);
    ctx.painter.save();
    // Intersecting keeps the clip already in force, so a rounded control cannot draw outside the
    // area it was given.
    ctx.painter.setClipPath(path, Qt::IntersectClip);
    PaintBkColor(ctx);
    PaintBkImage(ctx);
    PaintStatusImage(ctx);
    PaintText(ctx);
    ctx.painter.restore();
    // Drawn after the clip is restored, since the rounded clip would cut away the part of the line
    // that lies on the edge.
    PaintBorder(ctx);
    return;
  }
  PaintBkColor(ctx);
  PaintBkImage(ctx);
  PaintStatusImage(ctx);
  PaintText(ctx);
  PaintBorder(ctx);
}

// A colour of 0 means no fill. The second colour counts only when the first is set, and then turns
// the fill into a gradient.
void CControlUI::PaintBkColor(CPaintContext& ctx) {
  if (m_dwBackColor == 0) return;
  if (m_dwBackColor2 != 0) {
    detail::DrawGradient(ctx, m_rcItem, m_dwBackColor, m_dwBackColor2, true);
  } else {
    detail::DrawColor(ctx, m_rcItem, m_dwBackColor);
  }
}

void CControlUI::PaintBkImage(CPaintContext& ctx) {
  if (m_sBkImage.IsEmpty()) return;
  DrawImage(ctx, m_sBkImage);
}

void CControlUI::PaintStatusImage(CPaintContext& ctx) {
  if (!m_sForeImage.IsEmpty()) DrawImage(ctx, m_sForeImage);
}

// The base control stores text but draws none; derived controls paint it.
void CControlUI::PaintText(CPaintContext& /*ctx*/) {}

// The focus colour replaces the normal one only while the control has focus and such a colour is
// set. A border size of 0 draws nothing, whatever the colour.
void CControlUI::PaintBorder(CPaintContext& ctx) {
  const DWORD color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0 || m_nBorderSize <= 0) return;
  detail::DrawBorder(ctx, m_rcItem, m_nBorderSize, m_cxyBorderRound, color);
}

bool CControlUI::DrawImage(CPaintContext& ctx, const CDuiString& image, const CDuiString& modify) {
  return detail::DrawImageString(ctx, m_rcItem, image, modify);
}

}  // namespace zorv
