/*
 * Holds and lays out child controls, scrolls them and finds controls among them. The detail
 * functions carry out child insertion, removal, stacking and search on a plain item vector; the
 * container methods wrap them with their own list and flags. A change ends in NeedUpdate or
 * SetPos, and SetPos places the children inside ChildArea, the item rectangle less inset and shown
 * scroll bars. The linear layouts then report the size they needed to ProcessScrollBar, which
 * shows or hides the bars and lays out once more if that changed the area. A tab layout places its
 * current page and visible floating children, and each scroll bar mirrors its state into a Qt one.
 */
#include "skin/UIContainer.h"

#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "skin/SkinPrivate.h"
#include "skin/UIManager.h"

namespace zorv {

namespace detail {

// Works from the parent's whole item rectangle, so inset, scroll bars and scroll position don't
// shift a floating child. With an alignment the child keeps its fixed size; an axis without a
// centre, right or bottom flag falls back to the fixed offset.
RECT FloatChildRect(const CControlUI* child, const RECT& item) {
  const SIZE xy = child->GetFixedXY();
  const int w = child->GetFixedWidth();
  const int h = child->GetFixedHeight();
  const int W = item.Width();
  const int H = item.Height();
  const UINT align = child->GetFloatAlign();
  if (align != 0) {
    // Centre is tested before right, so it wins if both are set. With W = 300 and w = 100, centre
    // gives an offset of 100 and right gives 200.
    const int ox = (align & DT_CENTER) != 0 ? (W - w) / 2 : (align & DT_RIGHT) != 0 ? W - w : xy.cx;
    const int oy = (align & DT_VCENTER) != 0 ? (H - h) / 2 : (align & DT_BOTTOM) != 0 ? H - h : xy.cy;
    return {item.left + ox, item.top + oy, item.left + ox + w, item.top + oy + h};
  }
  const TPercentInfo p = child->GetFloatPercent();
  // A negative offset counts from the right or bottom edge: in an item spanning 0 to 400 with zero
  // percentages, an offset of -30 and a width of 20 give 370 to 390.
  const int ox = xy.cx < 0 ? item.right : item.left;
  const int oy = xy.cy < 0 ? item.bottom : item.top;
  // The percentages move each edge separately and the fixed size is added to the far edge, so the
  // width is W * (right - left) + w, apart from truncation. With left 0, right 1 and no fixed
  // width or offset, the child spans the parent.
  return {ox + static_cast<int>(W * p.left) + xy.cx, oy + static_cast<int>(H * p.top) + xy.cy,
          ox + static_cast<int>(W * p.right) + w + xy.cx, oy + static_cast<int>(H * p.bottom) + h + xy.cy};
}

// Places visible children on top of one another at the client's top left corner, each as large as
// the client within its own limits. Hidden children keep their old rectangle.
void LayoutStacked(const std::vector<CControlUI*>& items, const RECT& itemRect, const RECT& client) {
  for (CControlUI* c : items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      c->SetPos(FloatChildRect(c, itemRect), false);
      continue;
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // doesn't allow. A minimum larger than the maximum therefore wins.
    int cx = std::clamp(client.Width(), c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
    int cy = std::clamp(client.Height(), c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
    c->SetPos({client.left, client.top, client.left + cx, client.top + cy}, false);
  }
}

// Depth-first search shared by containers. For a hit test, data must point to a POINT, since it is
// read as one here as well as being passed to proc. extra1 and extra2 are controls outside the
// item list, here the scroll bars; either may be null.
CControlUI* FindInChildren(CControlUI* self, const std::vector<CControlUI*>& items, const RECT& client,
                           bool mouseChildEnabled, FINDCONTROLPROC proc, void* data, UINT flags,
                           CControlUI* extra1, CControlUI* extra2) {
  if ((flags & UIFIND_VISIBLE) != 0 && !self->IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !self->IsEnabled()) return nullptr;
  const bool hitTest = (flags & UIFIND_HITTEST) != 0;
  const POINT* pt = hitTest ? static_cast<const POINT*>(data) : nullptr;
  if (hitTest) {
    // A point outside this control ends the search for its whole subtree, floating children
    // included.
    if (!self->GetPos().Contains(*pt)) return nullptr;
    // With mouse input to the children switched off, the items are skipped, but the scroll bars
    // can still be hit before the control itself is offered to proc.
    if (!mouseChildEnabled) {
      CControlUI* r = nullptr;
      if (extra1 != nullptr) r = extra1->FindControl(proc, data, flags);
      if (r == nullptr && extra2 != nullptr) r = extra2->FindControl(proc, data, flags);
      if (r == nullptr && self->IsMouseEnabled()) r = proc(self, data);
      return r;
    }
  }
  // Here a match means "skip": when proc accepts the control, its whole subtree is left out of the
  // search.
  if ((flags & UIFIND_UPDATETEST) != 0 && proc(self, data) != nullptr) return nullptr;
  CControlUI* result = nullptr;
  if ((flags & UIFIND_ME_FIRST) != 0 && (!hitTest || self->IsMouseEnabled())) result = proc(self, data);
  // The extras are asked before the items, so a scroll bar wins over a child under the same point.
  // In a hit test they are passed over when the control itself takes no mouse input, while the
  // items are still searched.
  if (result == nullptr && extra1 != nullptr && (!hitTest || self->IsMouseEnabled())) {
    result = extra1->FindControl(proc, data, flags);
  }
  if (result == nullptr && extra2 != nullptr && (!hitTest || self->IsMouseEnabled())) {
    result = extra2->FindControl(proc, data, flags);
  }
  if (result != nullptr) return result;
  auto visit = [&](CControlUI* c) -> CControlUI* {
    CControlUI* found = c->FindControl(proc, data, flags);
    if (found == nullptr) return nullptr;
    // A point in the inset or otherwise outside the client area doesn't reach ordinary children,
    // even if their rectangles extend there. The test looks at the control that was found, not at
    // the direct child, so a floating control deeper down still counts.
    if (hitTest && !found->IsFloat() && !client.Contains(*pt)) return nullptr;
    return found;
  };
  if ((flags & UIFIND_TOP_FIRST) != 0) {
    // Later items lie above earlier ones, as StackChildWidget arranges, so going backwards meets
    // the topmost child first.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (CControlUI* found = visit(*it)) return found;
    }
  } else {
    // A copy: the search may change the tree (for instance by collecting controls).
    const std::vector<CControlUI*> copy = items;
    for (CControlUI* c : copy) {
      if (CControlUI* found = visit(c)) return found;
    }
  }
  // Without UIFIND_ME_FIRST the control comes last, after its descendants have had their chance.
  if ((flags & UIFIND_ME_FIRST) == 0 && (!hitTest || self->IsMouseEnabled())) return proc(self, data);
  return nullptr;
}

// Looks for a visible, enabled list item starting at index itself, which is first brought into
// range. Forward search stops at the end with -1. Backward search that finds nothing turns round
// and searches forward from the first item.
int FindSelectableIn(const std::vector<CControlUI*>& items, int index, bool forward) {
  // Must come before the clamp, whose upper limit would be -1 for an empty list.
  if (items.empty()) return -1;
  const int count = static_cast<int>(items.size());
  index = std::clamp(index, 0, count - 1);
  auto selectable = [](CControlUI* c) {
    return c->GetInterface(u"ListItem") != nullptr && c->IsVisible() && c->IsEnabled();
  };
  if (forward) {
    for (int i = index; i < count; ++i) {
      if (selectable(items[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }
  for (int i = index; i >= 0; --i) {
    if (selectable(items[static_cast<size_t>(i)])) return i;
  }
  // For example, if only item 2 of three is selectable, a backward search from 1 rejects 1 and 0
  // and then returns 2.
  return FindSelectableIn(items, 0, true);
}

// Brings the Qt stacking order in line with the item order after an insertion or a move. Controls
// without a widget need nothing.
void StackChildWidget(const std::vector<CControlUI*>& items, int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  CControlUI* control = items[static_cast<size_t>(index)];
  if (control->widget() == nullptr) return;
  CControlUI* next =
      index + 1 < static_cast<int>(items.size()) ? items[static_cast<size_t>(index + 1)] : nullptr;
  // stackUnder works only between siblings, so the next item's widget must share the parent.
  // Otherwise, and for the last item, the widget is raised to the top.
  if (next != nullptr && next->widget() != nullptr &&
      next->widget()->parentWidget() == control->widget()->parentWidget()) {
    control->widget()->stackUnder(next->widget());
  } else {
    control->widget()->raise();
  }
}

namespace {
// Decides what becomes of a control already taken out of the list. Without autoDestroy it is only
// detached and the caller keeps it; otherwise it goes to the manager's delayed cleanup, or is
// deleted at once when delay is off or there is no manager.
void DropChild(CControlUI* owner, CControlUI* control, bool autoDestroy, bool delayedDestroy) {
  if (!autoDestroy) {
    control->DetachFromParent();
  } else if (delayedDestroy && owner->GetManager() != nullptr) {
    owner->GetManager()->AddDelayedCleanup(control);
  } else {
    delete control;
  }
}
}  // namespace

// Accepts index from 0 up to the item count, where the count appends. On false nothing has changed
// and the control still belongs to the caller.
bool InsertChild(CControlUI* owner, std::vector<CControlUI*>& items, CControlUI* control, int index) {
  if (control == nullptr || index < 0 || index > static_cast<int>(items.size())) return false;
  items.insert(items.begin() + index, control);
  // The control is already in the list when it is initialised. Without a manager only the parent
  // link is set; CContainerUI::SetManager passes a later manager on to the children.
  if (owner->GetManager() != nullptr) {
    owner->GetManager()->InitControls(control, owner);
  } else {
    control->SetManager(nullptr, owner, false);
  }
  StackChildWidget(items, index);
  if (owner->IsVisible()) {
    owner->NeedUpdate();
  } else {
    // A child added to a hidden container has to take over that hidden state, as the container
    // passes visibility down only when its own changes.
    control->SetInternVisible(false);
  }
  return true;
}

// newIndex is the position in the list after the control has been taken out: moving A to 1 in [A,
// B, C] gives [B, A, C]. Values out of range go to the nearest end. The caller has to ask for the
// new layout.
bool MoveChild(std::vector<CControlUI*>& items, CControlUI* control, int newIndex) {
  auto it = std::find(items.begin(), items.end(), control);
  if (it == items.end()) return false;
  items.erase(it);
  newIndex = std::clamp(newIndex, 0, static_cast<int>(items.size()));
  items.insert(items.begin() + newIndex, control);
  StackChildWidget(items, newIndex);
  return true;
}

bool RemoveChild(CControlUI* owner, std::vector<CControlUI*>& items, CControlUI* control, bool autoDestroy,
                 bool delayedDestroy) {
  auto it = std::find(items.begin(), items.end(), control);
  if (it == items.end()) return false;
  // Taken out of the list before it is dropped, so the list doesn't hold a pointer to a deleted
  // control while destructors run.
  items.erase(it);
  owner->NeedUpdate();
  DropChild(owner, control, autoDestroy, delayedDestroy);
  return true;
}

void RemoveAllChildren(CControlUI* owner, std::vector<CControlUI*>& items, bool autoDestroy,
                       bool delayedDestroy) {
  std::vector<CControlUI*> all;
  // The list is emptied first, so code that runs while the children are being destroyed sees a
  // container without items instead of half-deleted ones.
  all.swap(items);
  for (CControlUI* c : all) DropChild(owner, c, autoDestroy, delayedDestroy);
  owner->NeedUpdate();
}

}  // namespace detail

// ---- container -----------------------------------------------------------------------------

CContainerUI::CContainerUI() = default;

// Delayed cleanup is switched off so that RemoveAll deletes the children now, while their parent
// still exists. With m_bAutoDestroy off they are only detached. The scroll bars are not in m_items
// and are deleted separately.
CContainerUI::~CContainerUI() {
  m_bDelayedDestroy = false;
  RemoveAll();
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

CDuiString CContainerUI::GetClass() const { return u"ContainerUI"; }

void* CContainerUI::GetInterface(const CDuiString& name) {
  // The cast matters: the caller gets a void* and converts it back to IContainerUI*, and that base
  // may lie at a different address from the object itself.
  if (name == u"IContainer") return static_cast<IContainerUI*>(this);
  if (name == u"Container") return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int newIndex) {
  if (!detail::MoveChild(m_items, control, newIndex)) return false;
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, static_cast<int>(m_items.size())); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (!detail::InsertChild(this, m_items, control, index)) return false;
  // Inserting a child may have raised its widget to the top, so the scroll bars are raised again
  // to stay above the children.
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar != nullptr && bar->widget() != nullptr) bar->widget()->raise();
  }
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  return detail::RemoveChild(this, m_items, control, m_bAutoDestroy, m_bDelayedDestroy);
}

bool CContainerUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  return control != nullptr && Remove(control);
}

void CContainerUI::RemoveAll() {
  detail::RemoveAllChildren(this, m_items, m_bAutoDestroy, m_bDelayedDestroy);
}

// Removes the control without destroying it, by turning m_bAutoDestroy off for the one call to
// Remove. After true the caller owns the control.
bool CContainerUI::Detach(CControlUI* control) {
  const bool saved = m_bAutoDestroy;
  m_bAutoDestroy = false;
  const bool removed = Remove(control);
  m_bAutoDestroy = saved;
  return removed;
}

void CContainerUI::SetInset(RECT inset) {
  m_rcInset = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

void CContainerUI::SetChildAlign(UINT align) {
  m_iChildAlign = align;
  NeedUpdate();
}

void CContainerUI::SetChildVAlign(UINT align) {
  m_iChildVAlign = align;
  NeedUpdate();
}

int CContainerUI::FindSelectable(int index, bool forward) const {
  return detail::FindSelectableIn(m_items, index, forward);
}

// The area left for children once the inset and the thickness of shown bars are taken off. An item
// from 0 to 100 with an inset of 10 on each side and a vertical bar 16 wide leaves 10 to 74
// across. Since it depends on which bars are shown, it must be read again after one appears or
// goes.
RECT CContainerUI::ChildArea() const {
  RECT rc{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
          m_rcItem.bottom - m_rcInset.bottom};
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsOwnVisible()) {
    rc.right -= m_pVerticalScrollBar->GetThickness();
  }
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsOwnVisible()) {
    rc.bottom -= m_pHorizontalScrollBar->GetThickness();
  }
  // Insets or bars larger than the item would turn the rectangle inside out; it is cut to zero
  // size instead, so widths and heights stay non-negative for the layout code.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

RECT CContainerUI::GetClientPos() const { return ChildArea(); }

void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  if (m_items.empty()) return;
  detail::LayoutStacked(m_items, m_rcItem, ChildArea());
}

void CContainerUI::SetFloatPos(int index) {
  CControlUI* c = GetItemAt(index);
  if (c == nullptr || !c->IsVisible() || !c->IsFloat()) return;
  c->SetPos(detail::FloatChildRect(c, m_rcItem), false);
}

// Shifts the visible children and the bars by the same offset without a new layout, so sizes and
// scroll positions stay as they are.
void CContainerUI::Move(SIZE offset, bool needInvalidate) {
  CControlUI::Move(offset, needInvalidate);
  for (CControlUI* c : m_items) {
    if (c->IsVisible()) c->Move(offset, false);
  }
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar != nullptr) bar->Move(offset, false);
  }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CControlUI::SetManager(manager, parent, init);
  for (CControlUI* c : m_items) c->SetManager(manager, this, init);
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar != nullptr) bar->SetManager(manager, this, init);
  }
}

void CContainerUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  // The children are given IsVisible(), not the argument, so that they follow the container's
  // resulting state rather than this one setting. SetInternVisible does the same when an ancestor
  // changes.
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  CControlUI::SetEnabled(enabled);
  // Each child is set to the same value, and its earlier setting isn't remembered: a child
  // disabled separately is enabled again with the container.
  for (CControlUI* c : m_items) c->SetEnabled(enabled);
  Invalidate();
}

void CContainerUI::SetMouseEnabled(bool enabled) {
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar != nullptr) bar->SetMouseEnabled(enabled);
  }
  CControlUI::SetMouseEnabled(enabled);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  return detail::FindInChildren(this, m_items, ChildArea(), m_bMouseChildEnabled, proc, data, flags,
                                m_pVerticalScrollBar, m_pHorizontalScrollBar);
}

CControlUI* CContainerUI::FindSubControl(const CDuiString& name) {
  if (m_pManager != nullptr) return m_pManager->FindSubControlByName(this, name);
  // Without a manager the tree is walked directly. The search procedure is a static member because
  // FindControl takes a procedure plus a data pointer, and the name is copied because that pointer
  // isn't const.
  struct Search {
    static CControlUI* ByName(CControlUI* c, void* data) {
      return c->GetName() == *static_cast<const CDuiString*>(data) ? c : nullptr;
    }
  };
  CDuiString n = name;
  return FindControl(Search::ByName, &n, UIFIND_ALL);
}

// Turns the wheel into line steps. The vertical bar takes it if shown and enabled, and only
// otherwise does the horizontal one; wParam 0 means up or left. The event counts as handled even
// when the content is already at its end, so it isn't passed to the base class.
void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar != nullptr &&
      m_pVerticalScrollBar->IsOwnVisible() && m_pVerticalScrollBar->IsEnabled()) {
    if (event.wParam == 0) {
      LineUp();
    } else {
      LineDown();
    }
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pHorizontalScrollBar != nullptr &&
      m_pHorizontalScrollBar->IsOwnVisible() && m_pHorizontalScrollBar->IsEnabled()) {
    if (event.wParam == 0) {
      LineLeft();
    } else {
      LineRight();
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"inset")) {
    SetInset(attr::ParseRect(value));
  } else if (is(u"mousechild")) {
    // Anything but "true", in either case, switches mouse input to the children off.
    SetMouseChildEnabled(value.CompareNoCase(u"true") == 0);
  } else if (is(u"vscrollbar")) {
    // EnableScrollBar sets both directions at once, so the present state of the other bar is
    // passed along; a plain false would delete it.
    EnableScrollBar(attr::ParseBool(value), m_pHorizontalScrollBar != nullptr);
  } else if (is(u"hscrollbar")) {
    EnableScrollBar(m_pVerticalScrollBar != nullptr, attr::ParseBool(value));
  } else if (is(u"vscrollbarstyle")) {
    // Kept as well as applied, so the style attribute may come before the one that creates the
    // bar; EnableScrollBar applies it then.
    m_sVerticalScrollBarStyle = value;
    if (m_pVerticalScrollBar != nullptr) m_pVerticalScrollBar->ApplyAttributeList(value);
  } else if (is(u"hscrollbarstyle")) {
    m_sHorizontalScrollBarStyle = value;
    if (m_pHorizontalScrollBar != nullptr) m_pHorizontalScrollBar->ApplyAttributeList(value);
  } else if (is(u"childpadding")) {
    SetChildPadding(attr::ParseInt(value));
  } else if (is(u"childalign")) {
    // A value that matches none of these names leaves the alignment unchanged.
    if (value == u"left") SetChildAlign(DT_LEFT);
    if (value == u"center") SetChildAlign(DT_CENTER);
    if (value == u"right") SetChildAlign(DT_RIGHT);
  } else if (is(u"childvalign")) {
    if (value == u"top") SetChildVAlign(DT_TOP);
    if (value == u"vcenter") SetChildVAlign(DT_VCENTER);
    if (value == u"bottom") SetChildVAlign(DT_BOTTOM);
  } else if (is(u"scrollstepsize")) {
    SetScrollStepSize(attr::ParseInt(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// ---- scrolling ------------------------------------------------------------------------------

SIZE CContainerUI::GetScrollPos() const {
  return {m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsOwnVisible()
              ? m_pHorizontalScrollBar->GetScrollPos()
              : 0,
          m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsOwnVisible()
              ? m_pVerticalScrollBar->GetScrollPos()
              : 0};
}

SIZE CContainerUI::GetScrollRange() const {
  return {m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsOwnVisible()
              ? m_pHorizontalScrollBar->GetScrollRange()
              : 0,
          m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsOwnVisible()
              ? m_pVerticalScrollBar->GetScrollRange()
              : 0};
}

// Each coordinate is limited to its bar's range, and a direction without a shown bar is ignored.
// Children have their scrolled positions written into their rectangles, so a real change needs a
// new layout through SetPos.
void CContainerUI::SetScrollPos(SIZE pos) {
  bool changed = false;
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsOwnVisible()) {
    const int v = std::clamp(pos.cy, 0, m_pVerticalScrollBar->GetScrollRange());
    if (v != m_pVerticalScrollBar->GetScrollPos()) {
      m_pVerticalScrollBar->SetScrollPos(v);
      changed = true;
    }
  }
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsOwnVisible()) {
    const int v = std::clamp(pos.cx, 0, m_pHorizontalScrollBar->GetScrollRange());
    if (v != m_pHorizontalScrollBar->GetScrollPos()) {
      m_pHorizontalScrollBar->SetScrollPos(v);
      changed = true;
    }
  }
  // m_bScrollProcess is shared with ProcessScrollBar: while it is set, neither function starts
  // another layout, which keeps SetPos and the two from calling each other endlessly.
  if (changed && !m_bScrollProcess) {
    m_bScrollProcess = true;
    SetPos(m_rcItem, true);
    m_bScrollProcess = false;
  }
}

void CContainerUI::SetScrollStepSize(int size) {
  // Zero and negative sizes are ignored, so a step once set can be changed but not cleared here.
  if (size > 0) m_nScrollStepSize = size;
}

int CContainerUI::GetScrollStepSize() const { return m_nScrollStepSize; }

namespace {
// The container's own step comes first, then the bar's line size, and 20 when there is no bar.
int LineOf(const CContainerUI* c, const CScrollBarUI* bar) {
  if (c->GetScrollStepSize() > 0) return c->GetScrollStepSize();
  return bar != nullptr ? bar->GetLineSize() : 20;
}
}  // namespace

void CContainerUI::ScrollBy(int dx, int dy) {
  const SIZE p = GetScrollPos();
  SetScrollPos({p.cx + dx, p.cy + dy});
}

void CContainerUI::LineUp() { ScrollBy(0, -LineOf(this, m_pVerticalScrollBar)); }
void CContainerUI::LineDown() { ScrollBy(0, LineOf(this, m_pVerticalScrollBar)); }
// A page is the visible height less one line, so a line of the old view stays in sight: 200 high
// with a line of 20 scrolls by 180. The lower limit of 1 keeps the direction right when the area
// is smaller than a line.
void CContainerUI::PageUp() {
  ScrollBy(0, -std::max(1, ChildArea().Height() - LineOf(this, m_pVerticalScrollBar)));
}
void CContainerUI::PageDown() {
  ScrollBy(0, std::max(1, ChildArea().Height() - LineOf(this, m_pVerticalScrollBar)));
}
void CContainerUI::HomeUp() { SetScrollPos({GetScrollPos().cx, 0}); }

void CContainerUI::EndDown() {
  // The range comes from the last layout, so pending changes are laid out first; otherwise items
  // just added wouldn't count towards the end.
  if (m_pManager != nullptr) m_pManager->UpdateLayout();
  SetScrollPos({GetScrollPos().cx, GetScrollRange().cy});
}

void CContainerUI::LineLeft() { ScrollBy(-LineOf(this, m_pHorizontalScrollBar), 0); }
void CContainerUI::LineRight() { ScrollBy(LineOf(this, m_pHorizontalScrollBar), 0); }
void CContainerUI::PageLeft() {
  ScrollBy(-std::max(1, ChildArea().Width() - LineOf(this, m_pHorizontalScrollBar)), 0);
}
void CContainerUI::PageRight() {
  ScrollBy(std::max(1, ChildArea().Width() - LineOf(this, m_pHorizontalScrollBar)), 0);
}
void CContainerUI::HomeLeft() { SetScrollPos({0, GetScrollPos().cy}); }

void CContainerUI::EndRight() {
  if (m_pManager != nullptr) m_pManager->UpdateLayout();
  SetScrollPos({GetScrollRange().cx, GetScrollPos().cy});
}

// Creates or deletes the bars to match the two flags. A new bar starts hidden and takes no room
// until ProcessScrollBar finds that the content doesn't fit. The owner is set before the style is
// applied, as the bar reads its page step from the owner.
void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
  if (enableVertical && m_pVerticalScrollBar == nullptr) {
    m_pVerticalScrollBar = new CScrollBarUI(false);
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetManager(m_pManager, this, false);
    if (!m_sVerticalScrollBarStyle.IsEmpty())
      m_pVerticalScrollBar->ApplyAttributeList(m_sVerticalScrollBarStyle);
  } else if (!enableVertical && m_pVerticalScrollBar != nullptr) {
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
  }
  if (enableHorizontal && m_pHorizontalScrollBar == nullptr) {
    m_pHorizontalScrollBar = new CScrollBarUI(true);
    m_pHorizontalScrollBar->SetOwner(this);
    m_pHorizontalScrollBar->SetVisible(false);
    m_pHorizontalScrollBar->SetManager(m_pManager, this, false);
    if (!m_sHorizontalScrollBarStyle.IsEmpty()) {
      m_pHorizontalScrollBar->ApplyAttributeList(m_sHorizontalScrollBarStyle);
    }
  } else if (!enableHorizontal && m_pHorizontalScrollBar != nullptr) {
    delete m_pHorizontalScrollBar;
    m_pHorizontalScrollBar = nullptr;
  }
  NeedUpdate();
}

// Scrolls vertically by the least amount that brings the child in; with no vertical bar it does
// nothing. In a client area from 100 to 300, a child at 280 to 340 scrolls the content by 40. The
// top edge is checked first, so a child sticking out at both ends is aligned by its top.
void CContainerUI::EnsureVisible(CControlUI* child) {
  if (child == nullptr || m_pVerticalScrollBar == nullptr) return;
  // Both rectangles compared below are results of the layout, so it has to be up to date.
  if (m_pManager != nullptr) m_pManager->UpdateLayout();
  const RECT client = ChildArea();
  const RECT rc = child->GetPos();
  SIZE pos = GetScrollPos();
  if (rc.top < client.top) {
    pos.cy -= client.top - rc.top;
  } else if (rc.bottom > client.bottom) {
    pos.cy += rc.bottom - client.bottom;
  } else {
    return;
  }
  SetScrollPos(pos);
}

// Called at the end of a layout with the area it used and the size the content needed. Content
// larger than the area gets a bar whose range is the excess: 500 needed in 200 gives 300. Content
// that fits hides the bar and resets range and position to 0.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  bool relayout = false;
  if (m_pVerticalScrollBar != nullptr) {
    if (cyRequired > rc.Height()) {
      m_pVerticalScrollBar->SetScrollRange(cyRequired - rc.Height());
      if (!m_pVerticalScrollBar->IsOwnVisible()) {
        m_pVerticalScrollBar->SetVisible(true);
        relayout = true;
      }
      // rc already leaves out a bar that was shown before, so the bar goes just outside its right
      // edge. A bar that has only now appeared isn't in rc yet; the layout below places it again
      // with the smaller area.
      m_pVerticalScrollBar->SetPos(
          {rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetThickness(), rc.bottom}, false);
    } else if (m_pVerticalScrollBar->IsOwnVisible()) {
      m_pVerticalScrollBar->SetVisible(false);
      m_pVerticalScrollBar->SetScrollRange(0);
      m_pVerticalScrollBar->SetScrollPos(0);
      relayout = true;
    }
  }
  if (m_pHorizontalScrollBar != nullptr) {
    if (cxRequired > rc.Width()) {
      m_pHorizontalScrollBar->SetScrollRange(cxRequired - rc.Width());
      if (!m_pHorizontalScrollBar->IsOwnVisible()) {
        m_pHorizontalScrollBar->SetVisible(true);
        relayout = true;
      }
      m_pHorizontalScrollBar->SetPos(
          {rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetThickness()}, false);
    } else if (m_pHorizontalScrollBar->IsOwnVisible()) {
      m_pHorizontalScrollBar->SetVisible(false);
      m_pHorizontalScrollBar->SetScrollRange(0);
      m_pHorizontalScrollBar->SetScrollPos(0);
      relayout = true;
    }
  }
  // A bar that appeared or went changes ChildArea, so the children are laid out again. The flag
  // limits this to one nested layout, as a bar can otherwise cause the very change that removes it
  // again.
  if (relayout && !m_bScrollProcess) {
    m_bScrollProcess = true;
    SetPos(m_rcItem, false);
    m_bScrollProcess = false;
  }
}

// ---- vertical and horizontal layouts ------------------------------------------------------

namespace {

// One direction of a linear layout: "main" runs along the stacking, "cross" across it.
struct Axis {
  // True when the children are stacked from top to bottom, which makes height the main size and
  // width the cross size.
  bool vertical;
  int Main(SIZE s) const { return vertical ? s.cy : s.cx; }
  int Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
  SIZE Make(int main, int cross) const { return vertical ? SIZE{cross, main} : SIZE{main, cross}; }
  int MainBefore(const RECT& pad) const { return vertical ? pad.top : pad.left; }
  int MainAfter(const RECT& pad) const { return vertical ? pad.bottom : pad.right; }
  int CrossBefore(const RECT& pad) const { return vertical ? pad.left : pad.top; }
  int CrossAfter(const RECT& pad) const { return vertical ? pad.right : pad.bottom; }
  int MinMain(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
  // Not below the minimum, so that it can serve as the upper limit of std::clamp.
  int MaxMain(const CControlUI* c) const {
    return std::max(MinMain(c), vertical ? c->GetMaxHeight() : c->GetMaxWidth());
  }
  int MinCross(const CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
  int MaxCross(const CControlUI* c) const {
    return std::max(MinCross(c), vertical ? c->GetMaxWidth() : c->GetMaxHeight());
  }
  // The room a child may ask for: its fixed size or its maximum.
  SIZE Available(const CControlUI* c, SIZE a) const {
    const int maxW = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : c->GetMaxWidth();
    const int maxH = c->GetFixedHeight() > 0 ? c->GetFixedHeight() : c->GetMaxHeight();
    return {std::min(a.cx, maxW), std::min(a.cy, maxH)};
  }
  RECT Rect(int mainStart, int crossStart, int mainSize, int crossSize) const {
    if (vertical) return {crossStart, mainStart, crossStart + crossSize, mainStart + mainSize};
    return {mainStart, crossStart, mainStart + mainSize, crossStart + crossSize};
  }
};

}  // namespace

// Lays the children out in two passes: the first measures how much is taken, the second shares out
// the rest and places them. A main size of 0 from EstimateSize marks a child as adjustable.
// Floating children are placed apart and count in neither sum.
void CContainerUI::LayoutLinear(bool vertical) {
  const Axis ax{vertical};
  const RECT rc = ChildArea();
  if (m_items.empty()) {
    // Nothing is needed, so bars still shown from earlier content are hidden.
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  CScrollBarUI* mainBar = vertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
  CScrollBarUI* crossBar = vertical ? m_pHorizontalScrollBar : m_pVerticalScrollBar;
  const int crossScroll = crossBar != nullptr && crossBar->IsOwnVisible() ? crossBar->GetScrollPos() : 0;
  const int crossRange = crossBar != nullptr && crossBar->IsOwnVisible() ? crossBar->GetScrollRange() : 0;
  const SIZE client{rc.Width(), rc.Height()};
  const int availMain = ax.Main(client);
  // A shown cross bar means the content is wider than the view by its range. A client width of 200
  // with a range of 100 gives the children 300 to fill, and crossScroll then shifts them.
  const int availCross = ax.Cross(client) + crossRange;

  // First pass: what fixed children, paddings and gaps take; which children adjust.
  int crossNeeded = 0;
  int adjustables = 0;
  int mainFixed = 0;
  int counted = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    const RECT pad = c->GetPadding();
    const SIZE sz = c->EstimateSize(
        ax.Available(c, ax.Make(availMain, availCross - ax.CrossBefore(pad) - ax.CrossAfter(pad))));
    int main = ax.Main(sz);
    // An adjustable child adds only its padding to mainFixed; its size is decided in the second
    // pass.
    if (main == 0) {
      ++adjustables;
    } else {
      main = std::clamp(main, ax.MinMain(c), ax.MaxMain(c));
    }
    mainFixed += main + ax.MainBefore(pad) + ax.MainAfter(pad);
    // A child that stretches across reports 0 and so counts only with its minimum. Counting its
    // stretched size would make the cross bar keep itself alive.
    const int cross = std::clamp(std::max(ax.Cross(sz), 0), ax.MinCross(c), ax.MaxCross(c));
    crossNeeded = std::max(crossNeeded, cross + ax.CrossBefore(pad) + ax.CrossAfter(pad));
    ++counted;
  }
  // Gaps lie only between the children counted, so three children have two gaps.
  mainFixed += std::max(0, counted - 1) * m_iChildPadding;

  // Second pass: adjustable children share what is left, the last one takes the rounding.
  const int expand = adjustables > 0 ? std::max(0, (availMain - mainFixed) / adjustables) : 0;
  const int crossStart = ax.vertical ? rc.left : rc.top;
  const UINT crossAlign = vertical ? m_iChildAlign : m_iChildVAlign;
  const bool centre = vertical ? crossAlign == DT_CENTER : crossAlign == DT_VCENTER;
  const bool end = vertical ? crossAlign == DT_RIGHT : crossAlign == DT_BOTTOM;
  int pos = ax.vertical ? rc.top : rc.left;
  // Scrolling is done here, by starting the children higher up or further left.
  if (mainBar != nullptr && mainBar->IsOwnVisible()) pos -= mainBar->GetScrollPos();
  int adjustable = 0;
  int givenToAdjustables = 0;
  int mainNeeded = 0;
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(static_cast<int>(i));
      continue;
    }
    const RECT pad = c->GetPadding();
    const SIZE avail =
        ax.Available(c, ax.Make(availMain, availCross - ax.CrossBefore(pad) - ax.CrossAfter(pad)));
    // Asked with the same room as in the first pass, so that the same children come out
    // adjustable; the last one is recognised by reaching the count made there.
    const SIZE sz = c->EstimateSize(avail);
    int main = ax.Main(sz);
    if (main == 0) {
      ++adjustable;
      // The last child gets what the others really left after their limits were applied. With 280
      // to share between two and a minimum of 200 for the first, it gets 80 rather than 140.
      main = adjustable == adjustables ? std::max(0, availMain - mainFixed - givenToAdjustables) : expand;
      main = std::clamp(main, ax.MinMain(c), ax.MaxMain(c));
      givenToAdjustables += main;
    } else {
      main = std::clamp(main, ax.MinMain(c), ax.MaxMain(c));
    }
    int cross = std::max(ax.Cross(sz), 0);
    // No cross size means the child fills the direction, less its padding. The next line limits it
    // to its fixed or maximum size, with the minimum having the last word.
    if (cross == 0) cross = availCross - ax.CrossBefore(pad) - ax.CrossAfter(pad);
    cross = std::max(std::min(cross, ax.Cross(avail)), ax.MinCross(c));

    int crossAt = crossStart + ax.CrossBefore(pad) - crossScroll;
    if (centre) {
      // Centring uses the full scrollable extent and leaves the child's padding out of the
      // position. A child 100 wide in an extent of 300 starts 100 from the edge, less the scroll
      // offset.
      crossAt = crossStart + (ax.Cross(client) + crossRange) / 2 - cross / 2 - crossScroll;
    } else if (end) {
      crossAt = crossStart + ax.Cross(client) + crossRange - ax.CrossAfter(pad) - cross - crossScroll;
    }
    c->SetPos(ax.Rect(pos + ax.MainBefore(pad), crossAt, main, cross), false);
    pos += main + m_iChildPadding + ax.MainBefore(pad) + ax.MainAfter(pad);
    // Sums the sizes really given, so minimums that overflow the area show up here and bring in
    // the scroll bar.
    mainNeeded += main + ax.MainBefore(pad) + ax.MainAfter(pad);
  }
  mainNeeded += std::max(0, counted - 1) * m_iChildPadding;
  if (vertical) {
    ProcessScrollBar(rc, crossNeeded, mainNeeded);
  } else {
    ProcessScrollBar(rc, mainNeeded, crossNeeded);
  }
}

CDuiString CVerticalLayoutUI::GetClass() const { return u"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const CDuiString& name) {
  if (name == u"VerticalLayout") return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  // Calls the CControlUI version directly, because CContainerUI::SetPos would first place the
  // children on top of one another.
  CControlUI::SetPos(rc, needInvalidate);
  LayoutLinear(true);
}

CDuiString CHorizontalLayoutUI::GetClass() const { return u"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const CDuiString& name) {
  if (name == u"HorizontalLayout") return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  LayoutLinear(false);
}

// ---- tab layout -------------------------------------------------------------------------

CDuiString CTabLayoutUI::GetClass() const { return u"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(const CDuiString& name) {
  if (name == u"TabLayout") return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// The first page added while none is current becomes current, provided its own visibility is on;
// other new pages are hidden. Inserting at or before the current page moves its index along: with
// page 1 current, an insertion at 0 makes it 2.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (m_iCurSel == -1 && control->IsOwnVisible()) {
    m_iCurSel = index;
  } else {
    if (m_iCurSel != -1 && index <= m_iCurSel) ++m_iCurSel;
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
  // Read before the removal, as afterwards the control is no longer in the list and may be
  // destroyed.
  const int index = GetItemIndex(control);
  if (!CContainerUI::Remove(control)) return false;
  // When the current page goes, the first remaining one is shown in its place without a
  // "tabselect" notification. Removing an earlier page only shifts the index: current 2 becomes 1.
  if (m_iCurSel == index) {
    if (GetCount() > 0) {
      m_iCurSel = 0;
      GetItemAt(0)->SetVisible(true);
    } else {
      m_iCurSel = -1;
    }
    NeedParentUpdate();
  } else if (m_iCurSel > index) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
  NeedParentUpdate();
}

// Returns false only for an index out of range. Selecting the current page succeeds without a
// layout or notification. Otherwise the other pages are hidden, the new one is shown and focused,
// and the layout is brought up to date before the notification goes out.
bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  m_iCurSel = index;
  // Taken before visibility and focus change, since code run by those calls may destroy this
  // layout. The check after SetFocus then returns without touching a member.
  std::shared_ptr<const bool> alive = AliveToken();
  for (int i = 0; i < GetCount(); ++i) {
    if (i != index) GetItemAt(i)->SetVisible(false);
  }
  GetItemAt(index)->SetVisible(true);
  GetItemAt(index)->SetFocus();
  if (!*alive) return true;
  // Pages that aren't current are skipped by SetPos, so the new page may still have an outdated
  // rectangle.
  SetPos(m_rcItem, true);
  NeedParentUpdate();
  if (m_pManager != nullptr && triggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, index, old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
  const int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index, triggerEvent);
}

// Places the current page and visible floating children. Padding comes off the client area, and a
// size of 0 from EstimateSize fills that direction: 0 by 50 in a room of 300 by 200 becomes 300 by
// 50, within the page's limits.
void CTabLayoutUI::SetPos(RECT rcIn, bool needInvalidate) {
  CControlUI::SetPos(rcIn, needInvalidate);
  const RECT client = ChildArea();
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(static_cast<int>(i));
      continue;
    }
    if (static_cast<int>(i) != m_iCurSel) continue;
    const RECT pad = c->GetPadding();
    const RECT rc{client.left + pad.left, client.top + pad.top, client.right - pad.right,
                  client.bottom - pad.bottom};
    const SIZE avail{rc.Width(), rc.Height()};
    SIZE sz = c->EstimateSize(avail);
    if (sz.cx == 0) sz.cx = std::max(0, avail.cx);
    sz.cx = std::clamp(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
    if (sz.cy == 0) sz.cy = std::max(0, avail.cy);
    sz.cy = std::clamp(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
    c->SetPos({rc.left, rc.top, rc.left + sz.cx, rc.top + sz.cy}, false);
  }
}

void CTabLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  if (name.CompareNoCase(u"selectedid") == 0) {
    // Sends no notification, and an index for which no page exists at this point is ignored.
    SelectItem(attr::ParseInt(value), false);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

CDuiString CAnimationTabLayoutUI::GetClass() const { return u"AnimationTabLayoutUI"; }

void* CAnimationTabLayoutUI::GetInterface(const CDuiString& name) {
  if (name == u"AnimationTabLayout") return this;
  return CTabLayoutUI::GetInterface(name);
}

void CAnimationTabLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  // Accepted and dropped, so it doesn't reach the base class; pages change as in a plain tab
  // layout.
  if (name.CompareNoCase(u"animation_direction") == 0) return;
  CTabLayoutUI::SetAttribute(name, value);
}

// ---- scroll bar -------------------------------------------------------------------------------

CScrollBarUI::CScrollBarUI(bool horizontal) : m_bHorizontal(horizontal) {
  m_native = new QScrollBar(horizontal ? Qt::Horizontal : Qt::Vertical, widget());
  detail::StyleQtDrawn(m_native);
  m_nThickness = std::max(8, m_native->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // m_native is also the context object, so the connection ends with it. m_bSyncing filters out
  // changes that SyncNative itself makes.
  QObject::connect(m_native, &QScrollBar::valueChanged, m_native, [this](int v) {
    if (m_bSyncing) return;
    m_nScrollPos = v;
    if (m_pOwner == nullptr) return;
    SIZE pos = m_pOwner->GetScrollPos();
    if (m_bHorizontal) {
      pos.cx = v;
    } else {
      pos.cy = v;
    }
    m_pOwner->SetScrollPos(pos);
  });
  SyncNative();
}

CDuiString CScrollBarUI::GetClass() const { return u"ScrollBarUI"; }

void* CScrollBarUI::GetInterface(const CDuiString& name) {
  if (name == u"ScrollBar") return this;
  return CControlUI::GetInterface(name);
}

// Copies range, steps and position into the Qt bar. The range has to be set before the value,
// because Qt limits a value to the current range. Both calls can emit valueChanged, and m_bSyncing
// keeps those signals from being taken for user input.
void CScrollBarUI::SyncNative() {
  m_bSyncing = true;
  m_native->setRange(0, std::max(0, m_nRange));
  m_native->setSingleStep(std::max(1, m_nLineSize));
  // A page is the owner's visible extent, so Qt can size the handle in proportion. Before an owner
  // is set, the page step is left alone.
  if (m_pOwner != nullptr) {
    const RECT client = m_pOwner->GetClientPos();
    m_native->setPageStep(std::max(1, m_bHorizontal ? client.Width() : client.Height()));
  }
  m_native->setValue(m_nScrollPos);
  m_bSyncing = false;
}

void CScrollBarUI::SetScrollRange(int range) {
  m_nRange = std::max(0, range);
  // A shorter range pulls the position back with it: from position 250, a new range of 100 gives
  // 100. The owner isn't told and has to lay out its children itself.
  if (m_nScrollPos > m_nRange) m_nScrollPos = m_nRange;
  SyncNative();
}

void CScrollBarUI::SetScrollPos(int pos) {
  m_nScrollPos = std::clamp(pos, 0, m_nRange);
  SyncNative();
}

void CScrollBarUI::SetLineSize(int size) {
  if (size > 0) m_nLineSize = size;
  SyncNative();
}

void CScrollBarUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  // The Qt bar's coordinates are relative to this control's widget, so it starts at 0, 0 and fills
  // it. The sync afterwards picks up the page step for the owner's new size.
  m_native->setGeometry(0, 0, rc.Width(), rc.Height());
  SyncNative();
}

void CScrollBarUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  // Only the size across the bar can be set, width for a vertical bar and height for a horizontal
  // one, limited to 4 to 64. The other dimension goes to the base class. The owner's ChildArea
  // uses the new thickness at its next layout.
  if (name.CompareNoCase(u"width") == 0 && !m_bHorizontal) {
    m_nThickness = std::clamp(attr::ParseInt(value), 4, 64);
  } else if (name.CompareNoCase(u"height") == 0 && m_bHorizontal) {
    m_nThickness = std::clamp(attr::ParseInt(value), 4, 64);
  } else if (name.CompareNoCase(u"linesize") == 0) {
    SetLineSize(attr::ParseInt(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// Empty because the Qt scroll bar paints itself.
void CScrollBarUI::DoPaint(CPaintContext& /*ctx*/, const RECT& /*rcPaint*/) {}

}  // namespace zorv
