/*
 * Implements the list, its rows and the combo box. Rows are child controls of their owner, which
 * numbers them and holds the look they share in a TListInfoUI. The selection is kept twice, as the
 * owner's m_iCurSel and the row's m_bSelected; SelectItem and Select call each other to keep the
 * two together, and the calls end because each returns at once when its own state already fits.
 * The combo never lays its rows out but copies them into a QMenu when it opens. Handlers of
 * notifications may destroy controls, so SelectItem, row presses and the drop-down hold an
 * AliveToken across such calls.
 */
#include "skin/UIList.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <algorithm>

#include "skin/SkinPrivate.h"
#include "skin/UIManager.h"

namespace zorv {
namespace {

// A menu style that scrolls a menu taller than its room instead of cutting it off.
class ScrollingMenuStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// The two constants are markers around the mouse events and no events themselves, so both ends are
// excluded.
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// GetInterface returns void*, so this cast is right because CListRowUI converts to IListItemUI*
// before handing the pointer out. With several base classes the interface's address can differ
// from the control's, and a plain this would break here.
IListItemUI* AsListItem(CControlUI* c) {
  return c != nullptr ? static_cast<IListItemUI*>(c->GetInterface(u"ListItem")) : nullptr;
}

IListOwnerUI* AsListOwner(CControlUI* c) {
  return c != nullptr ? static_cast<IListOwnerUI*>(c->GetInterface(u"IListOwner")) : nullptr;
}

// Background of a row by its state and its owner's row look.
void PaintRowBk(CPaintContext& ctx, CControlUI* row, IListOwnerUI* owner, bool selected, UINT state,
                DWORD ownBk) {
  // The first state that fits decides: disabled, selected, hot, then the row's own colour, the
  // owner's image and the owner's colour. A row with its own colour therefore still shows
  // selection and hover. For selected and hot, an image that is missing or cannot be drawn gives
  // way to the colour. The line comes last, over the bottom pixel row: with a bottom of 40 it
  // covers 39 to 40.
  const RECT& rc = row->GetPos();
  if (owner == nullptr) {
    if (ownBk != 0) detail::DrawColor(ctx, rc, ownBk);
    return;
  }
  const TListInfoUI* info = owner->GetListInfo();
  if (!row->IsEnabled()) {
    if (info->dwDisabledBkColor != 0) detail::DrawColor(ctx, rc, info->dwDisabledBkColor);
  } else if (selected) {
    if (info->sSelectedImage.IsEmpty() || !detail::DrawImageString(ctx, rc, info->sSelectedImage)) {
      detail::DrawColor(ctx, rc, info->dwSelectedBkColor);
    }
  } else if ((state & UISTATE_HOT) != 0) {
    if (info->sHotImage.IsEmpty() || !detail::DrawImageString(ctx, rc, info->sHotImage)) {
      detail::DrawColor(ctx, rc, info->dwHotBkColor);
    }
  } else if (ownBk != 0) {
    detail::DrawColor(ctx, rc, ownBk);
  } else if (!info->sBkImage.IsEmpty()) {
    detail::DrawImageString(ctx, rc, info->sBkImage);
  } else if (info->dwBkColor != 0) {
    detail::DrawColor(ctx, rc, info->dwBkColor);
  }
  if (info->dwLineColor != 0)
    detail::DrawColor(ctx, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, info->dwLineColor);
}

// Rows of a list or combo: the owner's rows renumbered from `from` on.
void ReindexRows(CContainerUI* owner, int from) {
  // Children that are not rows are skipped but keep their number, so a row's index is its position
  // in the container.
  for (int i = std::max(0, from); i < owner->GetCount(); ++i) {
    if (IListItemUI* item = AsListItem(owner->GetItemAt(i))) item->SetIndex(i);
  }
}

// Adds a row to a list or combo at `index`; the selection index follows.
bool InsertRow(CContainerUI* owner, CControlUI* control, int index, int& curSel) {
  // An index equal to the count appends; anything beyond is refused before the control is touched,
  // so it stays the caller's.
  if (control == nullptr || index < 0 || index > owner->GetCount()) return false;
  if (IListItemUI* item = AsListItem(control)) {
    item->SetOwner(owner);
    item->SetIndex(index);
  }
  // The qualified call bypasses the owner's own AddAt, which would come back to InsertRow without
  // end.
  if (!owner->CContainerUI::AddAt(control, index)) return false;
  ReindexRows(owner, index);
  // With row 2 selected, inserting at 1 makes it row 3, while inserting at 3 leaves it. No
  // selection is -1, below any valid index, and stays so.
  if (curSel >= index) ++curSel;
  return true;
}

// Takes a row out of a list or combo; its former index, or -1 when it was not there.
int RemoveRow(CContainerUI* owner, CControlUI* control) {
  // The index is asked for before the removal, as it cannot be found afterwards. The control
  // itself is not touched once removed, and the selection is left for the caller to adjust.
  const int index = owner->GetItemIndex(control);
  if (index < 0 || !owner->CContainerUI::Remove(control)) return -1;
  ReindexRows(owner, index);
  return index;
}

}  // namespace

// Shared by list and combo. False means the name is not one of the row look's, and the caller goes
// on to its own attributes.
bool SetListInfoAttribute(TListInfoUI& info, const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"itemfont")) {
    info.nFont = attr::ParseInt(value);
  } else if (is(u"itemalign")) {
    // The old alignment is cleared first, or center after right would leave both bits set: 0x22
    // becomes 0x20 and then 0x21. DT_LEFT is 0, so any value without center or right means left.
    info.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (value.Find(u"center") >= 0) info.uTextStyle |= DT_CENTER;
    if (value.Find(u"right") >= 0) info.uTextStyle |= DT_RIGHT;
  } else if (is(u"itemendellipsis")) {
    if (attr::ParseBool(value)) {
      info.uTextStyle |= DT_END_ELLIPSIS;
    } else {
      info.uTextStyle &= ~DT_END_ELLIPSIS;
    }
  } else if (is(u"itemtextpadding")) {
    info.rcTextPadding = attr::ParseRect(value);
  } else if (is(u"itemtextcolor")) {
    info.dwTextColor = attr::ParseColor(value);
  } else if (is(u"itembkcolor")) {
    info.dwBkColor = attr::ParseColor(value);
  } else if (is(u"itembkimage")) {
    info.sBkImage = value;
  } else if (is(u"itemselectedtextcolor")) {
    info.dwSelectedTextColor = attr::ParseColor(value);
  } else if (is(u"itemselectedbkcolor")) {
    info.dwSelectedBkColor = attr::ParseColor(value);
  } else if (is(u"itemselectedimage")) {
    info.sSelectedImage = value;
  } else if (is(u"itemhottextcolor")) {
    info.dwHotTextColor = attr::ParseColor(value);
  } else if (is(u"itemhotbkcolor")) {
    info.dwHotBkColor = attr::ParseColor(value);
  } else if (is(u"itemhotimage")) {
    info.sHotImage = value;
  } else if (is(u"itemdisabledtextcolor")) {
    info.dwDisabledTextColor = attr::ParseColor(value);
  } else if (is(u"itemdisabledbkcolor")) {
    info.dwDisabledBkColor = attr::ParseColor(value);
  } else if (is(u"itemlinecolor")) {
    info.dwLineColor = attr::ParseColor(value);
  } else if (is(u"itemshowhtml")) {
    // Texts are shown as they are.
  } else {
    return false;
  }
  return true;
}

// ---- list ------------------------------------------------------------------------------------

CListUI::CListUI() = default;

CDuiString CListUI::GetClass() const { return u"ListUI"; }

void* CListUI::GetInterface(const CDuiString& name) {
  if (name == u"List") return this;
  if (name == u"IListOwner") return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

// Both ways of adding end in InsertRow, which keeps the row numbers and m_iCurSel right.
bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) { return InsertRow(this, control, index, m_iCurSel); }

bool CListUI::Remove(CControlUI* control) {
  const int index = RemoveRow(this, control);
  if (index < 0) return false;
  if (index == m_iCurSel) {
    // The selection moves to the row that took the removed one's place (or the one before).
    m_iCurSel = -1;
    // m_iCurSel has to be -1 by now: after row 2 is removed its follower is row 2 as well, and
    // SelectItem(2) would otherwise return at once as already selected.
    SelectItem(FindSelectable(index, false));
  } else if (index < m_iCurSel) {
    // With row 4 selected and row 1 removed, the same row is now number 3.
    --m_iCurSel;
  }
  return true;
}

// The selection is forgotten first, so that m_iCurSel does not point at a row that is gone. No
// notification is sent.
void CListUI::RemoveAll() {
  m_iCurSel = -1;
  CVerticalLayoutUI::RemoveAll();
}

// The old row is deselected before the new one is checked, so an index that is negative, hidden,
// disabled or not a row leaves nothing selected and returns false. Asking for the current index
// returns true without a notification, even for -1 when nothing is selected.
bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  if (m_iCurSel >= 0) {
    if (IListItemUI* item = AsListItem(GetItemAt(m_iCurSel))) item->Select(false, triggerEvent);
    m_iCurSel = -1;
  }
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  if (control == nullptr || !control->IsVisible() || !control->IsEnabled()) return false;
  IListItemUI* item = AsListItem(control);
  if (item == nullptr) return false;
  // Set before the row is told, because Select calls back into SelectItem with the same index;
  // finding it already current ends the loop. A row that refuses has it taken back.
  m_iCurSel = index;
  if (!item->Select(true, triggerEvent)) {
    m_iCurSel = -1;
    return false;
  }
  // Setting the focus can run code that destroys this list; after that no member may be read,
  // hence the early return.
  std::shared_ptr<const bool> alive = AliveToken();
  if (takeFocus) control->SetFocus();
  if (!*alive) return true;
  // Carries the new and the former index: going from row 2 to row 5 sends 5 and 2, and a first
  // selection has -1 as the former.
  if (m_pManager != nullptr && triggerEvent)
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

void CListUI::EnsureVisible(int index) { CContainerUI::EnsureVisible(GetItemAt(index)); }

void CListUI::SetItemFont(int font) {
  m_ListInfo.nFont = font;
  Invalidate();
}

void CListUI::SetItemTextColor(DWORD color) {
  m_ListInfo.dwTextColor = color;
  Invalidate();
}

void CListUI::SetItemSelectedBkColor(DWORD color) {
  m_ListInfo.dwSelectedBkColor = color;
  Invalidate();
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
    // Keys also arrive here from rows, which hand theirs to the owner. Each key gives a start and
    // a direction: with row 3 of 10 selected, Down searches forward from 4 and End searches back
    // from 9.
    switch (event.chKey) {
      case VK_UP:
        SelectItem(FindSelectable(m_iCurSel - 1, false), true);
        EnsureVisible(m_iCurSel);
        return;
      case VK_DOWN:
        SelectItem(FindSelectable(m_iCurSel + 1, true), true);
        EnsureVisible(m_iCurSel);
        return;
      case VK_HOME:
        SelectItem(FindSelectable(0, true), true);
        EnsureVisible(m_iCurSel);
        return;
      case VK_END:
        SelectItem(FindSelectable(GetCount() - 1, false), true);
        EnsureVisible(m_iCurSel);
        return;
      default:
        break;
    }
  }
  // A right press beside the rows (the rows answer their own).
  if (event.Type == UIEVENT_RBUTTONDOWN && IsEnabled() && m_pManager != nullptr) {
    // The point is packed into two 16-bit halves. GET_X_LPARAM and GET_Y_LPARAM restore the sign,
    // so -5 travels as 0xFFFB and comes back as -5, which LOWORD would not give.
    m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, 0, MAKELPARAM(event.ptMouse.x, event.ptMouse.y));
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  if (SetListInfoAttribute(m_ListInfo, name, value)) {
    Invalidate();
    return;
  }
  // Accepted without effect, so that the base class does not see them.
  if (name.CompareNoCase(u"header") == 0 || name.CompareNoCase(u"multiexpanding") == 0) return;
  CVerticalLayoutUI::SetAttribute(name, value);
}

// ---- rows ---------------------------------------------------------------------------------

template <typename Base>
void* CListRowUI<Base>::GetInterface(const CDuiString& name) {
  if (name == u"ListItem") return static_cast<IListItemUI*>(this);
  return Base::GetInterface(name);
}

template <typename Base>
void CListRowUI<Base>::SetOwner(CControlUI* owner) {
  // Null when the new owner does not offer IListOwner; the row then paints and handles events on
  // its own.
  m_pOwner = AsListOwner(owner);
}

template <typename Base>
bool CListRowUI<Base>::Select(bool select, bool triggerEvent) {
  // A disabled row refuses deselection as well as selection.
  if (!this->IsEnabled()) return false;
  if (select == m_bSelected) return true;
  // The state changes before the owner is told. A press runs Select, then the owner's SelectItem,
  // which calls Select on this row again; that inner call finds the state already set and returns
  // true. Deselecting does not tell the owner, as SelectItem is what asks for it.
  m_bSelected = select;
  if (select && m_pOwner != nullptr) m_pOwner->SelectItem(m_iIndex, false, triggerEvent);
  this->Invalidate();
  return true;
}

template <typename Base>
bool CListRowUI<Base>::Activate() {
  if (!CControlUI::Activate()) return false;
  if (this->m_pManager != nullptr) this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

template <typename Base>
void CListRowUI<Base>::DoEvent(TEventUI& event) {
  // A row that takes no mouse input lets its owner answer instead, before any hover state is
  // touched.
  if (!this->IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) {
      m_pOwner->DoEvent(event);
    } else {
      Base::DoEvent(event);
    }
    return;
  }
  if (CControlUI::TrackHot(*this, event, m_uRowState)) return;
  CPaintManagerUI* pm = this->m_pManager;
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (this->IsEnabled()) Activate();
      return;
    case UIEVENT_BUTTONDOWN:
      if (this->IsEnabled()) {
        // The selection first ("itemselect" from the owner), then "itemclick".
        std::shared_ptr<const bool> alive = this->AliveToken();
        Select(true);
        // Handlers of the selection may have removed this row, so both the notice and the repaint
        // depend on the token.
        if (*alive && pm != nullptr) pm->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        if (*alive) this->Invalidate();
      }
      return;
    case UIEVENT_RBUTTONDOWN:
      // A right press does not change the selection.
      if (this->IsEnabled() && pm != nullptr) pm->SendNotify(this, DUI_MSGTYPE_ITEMRCLICK);
      return;
    // The press has done the work already, so releases end here and do not reach the base class.
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP:
      return;
    case UIEVENT_KEYDOWN:
      // Moving the selection needs the whole list, so the owner handles the keys; a row without
      // one leaves them to its base class.
      if (m_pOwner != nullptr) {
        m_pOwner->DoEvent(event);
        return;
      }
      break;
    default:
      break;
  }
  Base::DoEvent(event);
}

template <typename Base>
void CListRowUI<Base>::PaintBkColor(CPaintContext& ctx) {
  PaintRowBk(ctx, this, m_pOwner, m_bSelected, m_uRowState, this->m_dwBackColor);
}

template <typename Base>
void CListRowUI<Base>::SetAttribute(const CDuiString& name, const CDuiString& value) {
  if (name.CompareNoCase(u"selected") == 0) {
    // Works while a skin is being built because ParseControl adds the row to its list before
    // setting attributes, so owner and index are known. No notification is sent.
    Select(attr::ParseBool(value), false);
    return;
  }
  Base::SetAttribute(name, value);
}

// The template's bodies are in this source file, so the two bases in use are instantiated here; a
// row on another base needs its own line.
template class CListRowUI<CLabelUI>;
template class CListRowUI<CContainerUI>;

CDuiString CListLabelElementUI::GetClass() const { return u"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const CDuiString& name) {
  if (name == u"ListElement" || name == u"ListLabelElement") return this;
  return CListRowUI<CLabelUI>::GetInterface(name);
}

// A fixed height wins. Otherwise the height comes from the sample text, not the row's own, so
// empty and filled rows come out alike: a text height of 15 gives a row of 23.
SIZE CListLabelElementUI::EstimateSize(SIZE available) {
  if (m_cxyFixed.cy > 0) return m_cxyFixed;
  const int font = m_pOwner != nullptr ? m_pOwner->GetListInfo()->nFont : m_iFont;
  const SIZE text = detail::MeasureText(m_pManager, u"Ag", font, DT_SINGLELINE, std::max(1, available.cx));
  return {m_cxyFixed.cx, text.cy + 8};
}

DWORD CListLabelElementUI::CurrentTextColor() const {
  if (m_pOwner == nullptr) return CLabelUI::CurrentTextColor();
  const TListInfoUI* info = m_pOwner->GetListInfo();
  // A colour of 0 means not set and falls through to the next test. A selected row under the
  // mouse, with no selected text colour, thus takes the hot one if that is set, then its own, then
  // the list's.
  if (!IsEnabled() && info->dwDisabledTextColor != 0) return info->dwDisabledTextColor;
  if (m_bSelected && info->dwSelectedTextColor != 0) return info->dwSelectedTextColor;
  if ((m_uRowState & UISTATE_HOT) != 0 && info->dwHotTextColor != 0) return info->dwHotTextColor;
  if (m_dwTextColor != 0) return m_dwTextColor;
  if (info->dwTextColor != 0) return info->dwTextColor;
  return CLabelUI::CurrentTextColor();
}

void CListLabelElementUI::PaintText(CPaintContext& ctx) {
  const CDuiString text = GetText();
  const std::optional<TextPlacement> placed = GetTextPlacement();
  if (text.IsEmpty() || !placed) return;
  detail::DrawText(ctx, placed->rc, text, CurrentTextColor(), placed->font, placed->style);
}

// The text area is the row less the owner's padding: a row from 0 to 200 with 6 on both sides
// gives 6 to 194. The row's own font wins when it is 0 or more, but the style is the owner's; of
// the row's own just DT_NOPREFIX is kept.
std::optional<CControlUI::TextPlacement> CListLabelElementUI::GetTextPlacement() const {
  if (m_pOwner == nullptr) return CLabelUI::GetTextPlacement();
  const TListInfoUI* info = m_pOwner->GetListInfo();
  const RECT rc{m_rcItem.left + info->rcTextPadding.left, m_rcItem.top + info->rcTextPadding.top,
                m_rcItem.right - info->rcTextPadding.right, m_rcItem.bottom - info->rcTextPadding.bottom};
  return TextPlacement{rc, m_iFont >= 0 ? m_iFont : info->nFont, info->uTextStyle | (m_uTextStyle & DT_NOPREFIX)};
}

CDuiString CListContainerElementUI::GetClass() const { return u"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const CDuiString& name) {
  if (name == u"ListContainerElement") return this;
  return CListRowUI<CContainerUI>::GetInterface(name);
}


// ---- combo ------------------------------------------------------------------------------------

CComboUI::CComboUI() = default;

// The menu's Qt parent is the widget, which can outlive the combo, so the menu is deleted here.
CComboUI::~CComboUI() { delete m_dropDown; }

CDuiString CComboUI::GetClass() const { return u"ComboUI"; }

void* CComboUI::GetInterface(const CDuiString& name) {
  if (name == u"Combo") return this;
  if (name == u"IListOwner") return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
  return InsertRow(this, control, index, m_iCurSel);
}

bool CComboUI::Remove(CControlUI* control) {
  const int index = RemoveRow(this, control);
  if (index < 0) return false;
  // Unlike the list, the combo picks no neighbour; it goes back to showing its own text.
  if (index == m_iCurSel) {
    m_iCurSel = -1;
    Invalidate();
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

void CComboUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
  Invalidate();
}

// Works as in CListUI, with two differences: the focus goes to the combo and not to the row, and
// visibility is asked with IsOwnVisible, the same test Activate uses when it fills the menu.
bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  if (m_iCurSel >= 0) {
    if (IListItemUI* item = AsListItem(GetItemAt(m_iCurSel))) item->Select(false, triggerEvent);
    m_iCurSel = -1;
  }
  // Done before the checks, because the old selection is gone and the shown text changes even when
  // the new index is refused.
  Invalidate();
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  if (control == nullptr || !control->IsOwnVisible() || !control->IsEnabled()) return false;
  IListItemUI* item = AsListItem(control);
  if (item == nullptr) return false;
  m_iCurSel = index;
  item->Select(true, triggerEvent);
  std::shared_ptr<const bool> alive = AliveToken();
  if (takeFocus) SetFocus();
  if (!*alive) return true;
  Invalidate();
  if (m_pManager != nullptr && triggerEvent)
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

CDuiString CComboUI::GetText() const {
  CControlUI* selected = GetItemAt(m_iCurSel);
  return selected != nullptr ? selected->GetText() : CControlUI::GetText();
}

bool CComboUI::IsDropDownOpen() const { return m_dropDown != nullptr && m_dropDown->isVisible(); }

void CComboUI::CloseDropDown() {
  // The menu object stays until the next Activate or the destructor deletes it.
  if (m_dropDown != nullptr) m_dropDown->close();
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  std::shared_ptr<const bool> alive = AliveToken();
  // Sent before the menu is filled, so that rows a handler adds now are still listed. The handler
  // may also destroy the combo or open the menu itself, which the next line checks.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_PREDROPDOWN);
  if (!*alive || IsDropDownOpen() || widget() == nullptr) return true;
  // The menu is made anew at each opening, so later changes of rows, colours or selection need not
  // be carried into it.
  delete m_dropDown;
  m_dropDown = new QMenu(widget());
  // Rows beyond the screen's height are scrolled to, whatever the desktop's style does.
  auto* style = new ScrollingMenuStyle;
  // setStyle does not take ownership; as the menu's child the style is deleted with it.
  style->setParent(m_dropDown);
  m_dropDown->setStyle(style);
  QFont font = detail::FontOf(m_pManager, m_ListInfo.nFont);
  m_dropDown->setFont(font);
  // This is a minimum, so longer row texts can still widen the menu.
  const int width = m_szDropBox.cx > 0 ? m_szDropBox.cx : GetWidth();
  m_dropDown->setMinimumWidth(width);
  // No height of its own: a menu cut at a height cannot be scrolled, so rows beyond it could
  // never be chosen. The menu takes the height its rows need and scrolls only when the screen
  // is too short for them.
  // The drop-down takes the combo's own item colours (the skin set's), not the desktop's;
  // the chosen row shows in the selected colours instead of a check mark.
  const TListInfoUI& info = m_ListInfo;
  // A colour of 0 is not set and falls back step by step: the selected background to the hot one,
  // and that to the plain one. With just a background given, all three and the border are the
  // same.
  const DWORD bk = info.dwBkColor != 0 ? info.dwBkColor : 0xFFFFFFFF;
  const DWORD text = info.dwTextColor != 0 ? info.dwTextColor : 0xFF000000;
  const DWORD hotBk = info.dwHotBkColor != 0 ? info.dwHotBkColor : bk;
  const DWORD hotText = info.dwHotTextColor != 0 ? info.dwHotTextColor : text;
  const DWORD selBk = info.dwSelectedBkColor != 0 ? info.dwSelectedBkColor : hotBk;
  const DWORD selText = info.dwSelectedTextColor != 0 ? info.dwSelectedTextColor : text;
  const DWORD border = info.dwLineColor != 0 ? info.dwLineColor : hotBk;
  // In a Qt menu, selected means the highlighted entry and checked the combo's current row. The
  // checked rule stands later, so its colours win when the current row is highlighted too.
  m_dropDown->setStyleSheet(
      QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 2px; }"
                     "QMenu::item { padding: 6px 12px; }"
                     "QMenu::item:selected { background: %4; color: %5; }"
                     "QMenu::item:checked { background: %6; color: %7; }"
                     "QMenu::indicator { width: 0px; height: 0px; }")
          .arg(detail::Css(bk), detail::Css(text), detail::Css(border), detail::Css(hotBk), detail::Css(hotText),
               detail::Css(selBk), detail::Css(selText)));
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    // Hidden rows get no entry, but i remains the row's index in the combo: with row 1 of three
    // hidden, the second entry selects row 2.
    if (item == nullptr || !item->IsOwnVisible()) continue;
    QAction* action = m_dropDown->addAction(ToQString(item->GetText()));
    action->setCheckable(true);
    action->setChecked(i == m_iCurSel);
    action->setEnabled(item->IsEnabled());
    if (i == m_iCurSel) m_dropDown->setActiveAction(action);
    // A row can be removed while the menu is open, so the handler checks its token as well as the
    // combo's.
    std::shared_ptr<const bool> itemAlive = item->AliveToken();
    QObject::connect(action, &QAction::triggered, m_dropDown, [this, alive, item, itemAlive, i] {
      if (!*alive || !*itemAlive) return;
      SelectItem(i, false, true);
      // Sent even when the current row is chosen again, where SelectItem returns early without a
      // notification.
      if (*alive && *itemAlive && m_pManager != nullptr) m_pManager->SendNotify(item, DUI_MSGTYPE_ITEMCLICK);
    });
  }
  // popup returns at once, so the choice arrives later through the connected handlers and the
  // notice below goes out with the menu open.
  m_dropDown->popup(widget()->mapToGlobal(QPoint(0, GetHeight())));
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  if (*alive) Invalidate();
  return true;
}

void CComboUI::SetPos(RECT rc, bool needInvalidate) {
  // The plain control's SetPos is used so that no container layout gives the rows room.
  CControlUI::SetPos(rc, needInvalidate);
  // The rows show only in the drop-down.
  for (CControlUI* c : m_items) c->SetPos({m_rcItem.left, m_rcItem.top, m_rcItem.left, m_rcItem.top}, false);
}

void CComboUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  // Otherwise a combo disabled while pressed or hot would still look so when enabled again.
  if (!IsEnabled()) m_uButtonState = 0;
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  // The rows are not hit inside the combo box itself.
  if ((flags & UIFIND_HITTEST) != 0) return CControlUI::FindControl(proc, data, flags);
  // Other searches, such as those by name, do reach the rows.
  return CContainerUI::FindControl(proc, data, flags);
}

void CComboUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    return;
  }
  if (TrackHot(*this, event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
        // The menu opens on the press, not the release. The state is set before Activate because
        // handlers run there may destroy the combo.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
        Activate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // A release counts just when the press was taken here.
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_KEYDOWN:
      // Up and Down change the selection without opening the menu.
      if (event.chKey == VK_UP) {
        SelectItem(FindSelectable(m_iCurSel - 1, false));
        return;
      }
      if (event.chKey == VK_DOWN) {
        SelectItem(FindSelectable(m_iCurSel + 1, true));
        return;
      }
      if (event.chKey == VK_RETURN || event.chKey == VK_SPACE) {
        Activate();
        return;
      }
      break;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (SetListInfoAttribute(m_ListInfo, name, value)) return;
  if (is(u"normalimage")) {
    m_sNormalImage = value;
  } else if (is(u"hotimage")) {
    m_sHotImage = value;
  } else if (is(u"pushedimage")) {
    m_sPushedImage = value;
  } else if (is(u"focusedimage")) {
    m_sFocusedImage = value;
  } else if (is(u"disabledimage")) {
    m_sDisabledImage = value;
  } else if (is(u"textpadding")) {
    m_rcTextPadding = attr::ParseRect(value);
  } else if (is(u"textcolor")) {
    m_dwTextColor = attr::ParseColor(value);
  } else if (is(u"font")) {
    m_iFont = attr::ParseInt(value);
  } else if (is(u"dropboxsize")) {
    m_szDropBox = attr::ParseSize(value);
  } else if (is(u"dropbox")) {
    // The drop-down is drawn by the skin library's own menu.
  } else if (is(u"selectedid")) {
    // The value is an index from 0, so 2 picks the third row. It can work from a skin because
    // ParseControl builds the children before setting attributes; no notification is sent.
    SelectItem(attr::ParseInt(value), false, false);
  } else {
    CContainerUI::SetAttribute(name, value);
    return;
  }
  Invalidate();
}

void CComboUI::PaintStatusImage(CPaintContext& ctx) {
  auto draw = [&](const CDuiString& image) { return !image.IsEmpty() && DrawImage(ctx, image); };
  bool drawn = false;
  // One state is picked, in the order disabled, pressed or open, hot, focused; its picture may be
  // missing, and the normal one then stands in.
  if (!IsEnabled()) {
    drawn = draw(m_sDisabledImage);
  } else if ((m_uButtonState & UISTATE_PUSHED) != 0 || IsDropDownOpen()) {
    drawn = draw(m_sPushedImage);
  } else if ((m_uButtonState & UISTATE_HOT) != 0) {
    drawn = draw(m_sHotImage);
  } else if (IsFocused()) {
    drawn = draw(m_sFocusedImage);
  }
  if (!drawn) drawn = draw(m_sNormalImage);
  // The built-in look is for a combo the skin has given neither a picture nor a background.
  if (drawn || m_dwBackColor != 0 || !m_sBkImage.IsEmpty()) return;
  const auto& t = detail::DefaultTheme();
  const DWORD face = !IsEnabled() ? t.window : ((m_uButtonState & UISTATE_HOT) != 0 ? t.faceHot : 0xFFFFFFFF);
  detail::DrawRoundRect(ctx, m_rcItem, 4, face, IsFocused() ? t.accent : t.border);
  // The arrow.
  QPainter& p = ctx.painter;
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(IsEnabled() ? t.text : t.disabled));
  // The arrow is 8 wide and 5 high, centred 10 from the right edge. For a box from 0,0 to 120,24
  // the centre is 110,12 and the corners are 106,10 and 114,10 and 110,15.
  const double cx = m_rcItem.right - 10.0;
  const double cy = m_rcItem.top + m_rcItem.Height() / 2.0;
  p.drawPolygon(QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx + 4, cy - 2), QPointF(cx, cy + 3)}));
  p.restore();
}

// The style is fixed here, so itemalign does not move the closed box's text; a long text ends in
// an ellipsis. Without a font of its own the combo uses the rows' font.
std::optional<CControlUI::TextPlacement> CComboUI::GetTextPlacement() const {
  const RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  return TextPlacement{rc, m_iFont >= 0 ? m_iFont : m_ListInfo.nFont,
                       DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX};
}

void CComboUI::PaintText(CPaintContext& ctx) {
  const CDuiString text = GetText();
  const std::optional<TextPlacement> placed = GetTextPlacement();
  if (text.IsEmpty() || !placed) return;
  DWORD color = m_dwTextColor;
  // The combo's own colour comes first, then the row text colour, then the window's default, or
  // the theme's without a manager.
  if (color == 0) color = m_ListInfo.dwTextColor;
  if (color == 0)
    color = m_pManager != nullptr ? m_pManager->GetDefaultFontColor() : detail::DefaultTheme().text;
  // Tested last, so that the disabled colour wins over one set by the skin.
  if (!IsEnabled())
    color = m_pManager != nullptr ? m_pManager->GetDefaultDisabledColor() : detail::DefaultTheme().disabled;
  detail::DrawText(ctx, placed->rc, text, color, placed->font, placed->style);
}

}  // namespace zorv
