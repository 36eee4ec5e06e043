/*
 * Combines an option with a list of child controls. Changes to the list go through the shared
 * detail helpers, which get m_items and, for removals, the two destroy flags. Calls that concern
 * the whole control, such as position, visibility, enabling and the manager, run the COptionUI
 * version first and are then passed on to the children. SetPos leads to GetClientPos, whose
 * rectangle serves both the layout of the children and the search for a control.
 */
#include "ui/VerticalLayoutEx.h"

#include <algorithm>

#include "skin/UIContainer.h"
#include "skin/UIManager.h"

namespace zorv {

CVerticalLayoutExUI::CVerticalLayoutExUI() = default;

CVerticalLayoutExUI::~CVerticalLayoutExUI() {
  // Must come before RemoveAll, which passes the flag to the helper: the children are then not
  // left to a delayed destruction that would outlast this control.
  m_bDelayedDestroy = false;
  RemoveAll();
}

CDuiString CVerticalLayoutExUI::GetClass() const { return u"ContainerUI"; }

void* CVerticalLayoutExUI::GetInterface(const CDuiString& name) {
  // The cast matters because the result is a void pointer: IContainerUI is the second base, so its
  // part of the object lies at another address than `this`.
  if (name == u"IContainer") return static_cast<IContainerUI*>(this);
  if (name == u"COptionUI" || name == u"CVerticalLayoutExUI") return this;
  return CControlUI::GetInterface(name);
}

// An index out of range gives null, which RemoveAt and SetFloatPos rely on instead of checking the
// range themselves.
CControlUI* CVerticalLayoutExUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

// Gives -1 for a control that is not a direct child.
int CVerticalLayoutExUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CVerticalLayoutExUI::SetItemIndex(CControlUI* control, int newIndex) {
  if (!detail::MoveChild(m_items, control, newIndex)) return false;
  NeedUpdate();
  return true;
}

int CVerticalLayoutExUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CVerticalLayoutExUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CVerticalLayoutExUI::AddAt(CControlUI* control, int index) {
  return detail::InsertChild(this, m_items, control, index);
}

bool CVerticalLayoutExUI::Remove(CControlUI* control) {
  return detail::RemoveChild(this, m_items, control, m_bAutoDestroy, m_bDelayedDestroy);
}

bool CVerticalLayoutExUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  return control != nullptr && Remove(control);
}

void CVerticalLayoutExUI::RemoveAll() {
  detail::RemoveAllChildren(this, m_items, m_bAutoDestroy, m_bDelayedDestroy);
}

// The paint manager's scale for the screen is 1: pixel ratios are Qt's business.
RECT CVerticalLayoutExUI::GetInset() const { return m_rcInset; }

void CVerticalLayoutExUI::SetInset(RECT inset) {
  m_rcInset = inset;
  NeedUpdate();
}

int CVerticalLayoutExUI::GetChildPadding() const { return m_iChildPadding; }

void CVerticalLayoutExUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

void CVerticalLayoutExUI::SetChildAlign(UINT align) {
  m_iChildAlign = align;
  NeedUpdate();
}

void CVerticalLayoutExUI::SetChildVAlign(UINT align) {
  m_iChildVAlign = align;
  NeedUpdate();
}

int CVerticalLayoutExUI::FindSelectable(int index, bool forward) const {
  return detail::FindSelectableIn(m_items, index, forward);
}

// Zero and negative sizes are ignored and the former step stays, so a bad skin value cannot clear
// it.
void CVerticalLayoutExUI::SetScrollStepSize(int size) {
  if (size > 0) m_nScrollStepSize = size;
}

int CVerticalLayoutExUI::GetScrollStepSize() const { return m_nScrollStepSize; }

// Nothing scrolls, so all that is left is a repaint; before the control has a manager the call
// does nothing.
void CVerticalLayoutExUI::EndDown() {
  if (m_pManager != nullptr) m_pManager->Invalidate();
}

void CVerticalLayoutExUI::EndRight() {
  if (m_pManager != nullptr) m_pManager->Invalidate();
}

void CVerticalLayoutExUI::SetFloatPos(int index) {
  CControlUI* c = GetItemAt(index);
  if (c == nullptr || !c->IsVisible() || !c->IsFloat()) return;
  // A floating child is placed against the whole control, not the client area, so the inset does
  // not shift it.
  c->SetPos(detail::FloatChildRect(c, m_rcItem), false);
}

void CVerticalLayoutExUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  COptionUI::SetManager(manager, parent, init);
  // Children may have been added before this control had a manager, so each gets it here, with
  // this control as its parent.
  for (CControlUI* c : m_items) c->SetManager(manager, this, init);
}

RECT CVerticalLayoutExUI::GetClientPos() const {
  const RECT inset = GetInset();
  RECT rc{m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
          m_rcItem.bottom - inset.bottom};
  // Insets wider than the control would turn the rectangle inside out. With left 0 and right 10,
  // insets of 8 and 6 give 8 and 4; right is then raised to 8, an empty width instead of a
  // negative one.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CVerticalLayoutExUI::SetPos(RECT rc, bool needInvalidate) {
  // The base call comes first because the layout below reads the m_rcItem it sets.
  COptionUI::SetPos(rc, needInvalidate);
  if (m_items.empty()) return;
  detail::LayoutStacked(m_items, m_rcItem, GetClientPos());
}

void CVerticalLayoutExUI::Move(SIZE offset, bool needInvalidate) {
  COptionUI::Move(offset, needInvalidate);
  for (CControlUI* c : m_items) {
    // Children move without asking for a repaint of their own; the caller's choice went to the
    // base call. Hidden children are skipped.
    if (c->IsVisible()) c->Move(offset, false);
  }
}

void CVerticalLayoutExUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  COptionUI::SetVisible(visible);
  // The children get IsVisible(), not the argument: this control may be switched on and still be
  // hidden through its parent, and then they must stay hidden too.
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CVerticalLayoutExUI::SetInternVisible(bool visible) {
  COptionUI::SetInternVisible(visible);
  // The same in the other direction: when the parent appears, a control switched off by its own
  // flag keeps its children hidden.
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CVerticalLayoutExUI::SetEnabled(bool enabled) {
  // Setting the same state again does not reach the children, so one that was disabled by itself
  // stays so. A real change overwrites the state of every child.
  if (m_bEnabled == enabled) return;
  COptionUI::SetEnabled(enabled);
  for (CControlUI* c : m_items) c->SetEnabled(enabled);
  Invalidate();
}

void CVerticalLayoutExUI::SetMouseEnabled(bool enabled) { COptionUI::SetMouseEnabled(enabled); }

CControlUI* CVerticalLayoutExUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  return detail::FindInChildren(this, m_items, GetClientPos(), m_bMouseChildEnabled, proc, data, flags);
}

void CVerticalLayoutExUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  // Names tested through this ignore case; "childalign" and "childvalign" below, and their values,
  // must match exactly.
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"inset")) {
    SetInset(attr::ParseRect(value));
  } else if (is(u"mousechild")) {
    // Any value other than "true" switches the children's mouse input off.
    SetMouseChildEnabled(value.CompareNoCase(u"true") == 0);
  } else if (is(u"vscrollbar") || is(u"hscrollbar")) {
    // No scroll bar is made.
  } else if (is(u"vscrollbarstyle")) {
    m_sVScrollBarStyle = value;
  } else if (is(u"hscrollbarstyle")) {
    m_sHScrollBarStyle = value;
  } else if (is(u"childpadding")) {
    SetChildPadding(attr::ParseInt(value));
  } else if (name == u"childalign") {
    // The numbers are the Win32 DT_LEFT, DT_CENTER and DT_RIGHT; an unknown value leaves the
    // alignment as it was.
    if (value == u"left") SetChildAlign(0);
    if (value == u"center") SetChildAlign(1);
    if (value == u"right") SetChildAlign(2);
  } else if (name == u"childvalign") {
    // Likewise DT_TOP, DT_VCENTER and DT_BOTTOM.
    if (value == u"top") SetChildVAlign(0);
    if (value == u"vcenter") SetChildVAlign(4);
    if (value == u"bottom") SetChildVAlign(8);
  } else if (is(u"scrollstepsize")) {
    SetScrollStepSize(attr::ParseInt(value));
  } else {
    COptionUI::SetAttribute(name, value);
  }
}

}  // namespace zorv
