#pragma once

// Containers: the plain container (every non-floating child fills the client area), the
// vertical and horizontal layouts, the tab layout (one child shown at a time) and the
// scroll bar that containers with vscrollbar/hscrollbar show when their children need more
// room. Floating children ("float" true) keep their own "pos" relative to the container.

#include <vector>

#include "skin/UIControl.h"

class QScrollBar;

namespace zorv {

class CScrollBarUI;

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  // IContainerUI
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int newIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  // Takes a child out without destroying it (the caller owns it afterwards).
  bool Detach(CControlUI* control);

  virtual RECT GetInset() const { return m_rcInset; }
  virtual void SetInset(RECT inset);
  virtual int GetChildPadding() const { return m_iChildPadding; }
  virtual void SetChildPadding(int padding);
  virtual UINT GetChildAlign() const { return m_iChildAlign; }
  virtual void SetChildAlign(UINT align);
  virtual UINT GetChildVAlign() const { return m_iChildVAlign; }
  virtual void SetChildVAlign(UINT align);
  virtual bool IsAutoDestroy() const { return m_bAutoDestroy; }
  virtual void SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }
  virtual bool IsDelayedDestroy() const { return m_bDelayedDestroy; }
  virtual void SetDelayedDestroy(bool delayed) { m_bDelayedDestroy = delayed; }
  virtual bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
  virtual void SetMouseChildEnabled(bool enabled = true) { m_bMouseChildEnabled = enabled; }
  // The nearest visible, enabled list item at or after (forward) / before the index.
  virtual int FindSelectable(int index, bool forward = true) const;

  RECT GetClientPos() const override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void Move(SIZE offset, bool needInvalidate = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  void SetMouseEnabled(bool enabled = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

  // The first child (at any depth) of that name.
  CControlUI* FindSubControl(const CDuiString& name);

  // Scrolling (when the skin gives the container scroll bars).
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE pos);
  virtual void SetScrollStepSize(int size);
  virtual int GetScrollStepSize() const;
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  virtual void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
  // Scrolls by a distance (clamped to the range).
  void ScrollBy(int dx, int dy);
  // Scrolls so that the child's rectangle is inside the client area.
  void EnsureVisible(CControlUI* child);

  // Places floating child `index` (nothing when it is hidden or not floating).
  virtual void SetFloatPos(int index);

 protected:
  // Sets the scroll bars after a layout that needed cxRequired × cyRequired.
  virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
  // Client area for the children: item rectangle less inset and visible scroll bars.
  RECT ChildArea() const;
  // Stacks the children from top to bottom (vertical) or left to right; children without a
  // size in that direction share what the others leave.
  void LayoutLinear(bool vertical);

  std::vector<CControlUI*> m_items;
  RECT m_rcInset;
  int m_iChildPadding = 0;
  UINT m_iChildAlign = DT_LEFT;
  UINT m_iChildVAlign = DT_TOP;
  bool m_bAutoDestroy = true;
  bool m_bDelayedDestroy = true;
  bool m_bMouseChildEnabled = true;
  bool m_bScrollProcess = false;
  int m_nScrollStepSize = 0;
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  CScrollBarUI* m_pHorizontalScrollBar = nullptr;
  CDuiString m_sVerticalScrollBarStyle;
  CDuiString m_sHorizontalScrollBarStyle;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
};

class CTabLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  // Shows child `index` and hides the others; sends "tabselect" (wParam new, lParam old).
  virtual bool SelectItem(int index, bool triggerEvent = true);
  bool SelectItem(CControlUI* control, bool triggerEvent = true);

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

 protected:
  int m_iCurSel = -1;
};

// A tab layout whose skin asks for an animated change. The change is shown at once; no
// animation ever runs.
class CAnimationTabLayoutUI : public CTabLayoutUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  bool IsAnimationRunning() const { return false; }
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
};

// A scroll bar of a container (a Qt scroll bar under the skin's control).
class CScrollBarUI : public CControlUI {
 public:
  explicit CScrollBarUI(bool horizontal = false);
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
  bool IsHorizontal() const { return m_bHorizontal; }
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int pos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int size);
  int GetThickness() const { return m_nThickness; }

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void DoPaint(CPaintContext& ctx, const RECT& rcPaint) override;

 private:
  void SyncNative();
  CContainerUI* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int m_nRange = 100;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  int m_nThickness = 10;
  bool m_bSyncing = false;
  QScrollBar* m_native = nullptr;
};

namespace detail {
// Where a floating child sits inside an item rectangle: its "pos" offset and size, moved
// by its float alignment or its float percentages of the item's size.
RECT FloatChildRect(const CControlUI* child, const RECT& item);
// Places non-floating children over the whole client area (each clamped to its own
// minimum and maximum), floating children by FloatChildRect. Hidden children are skipped.
void LayoutStacked(const std::vector<CControlUI*>& items, const RECT& itemRect, const RECT& client);
// The children search of containers (FindControl with the UIFIND_* flags).
CControlUI* FindInChildren(CControlUI* self, const std::vector<CControlUI*>& items, const RECT& client,
                           bool mouseChildEnabled, FINDCONTROLPROC proc, void* data, UINT flags,
                           CControlUI* extra1 = nullptr, CControlUI* extra2 = nullptr);
// The nearest visible, enabled list item at or after (forward) / before an index; -1 when
// none (a backward search that finds none searches forward from 0).
int FindSelectableIn(const std::vector<CControlUI*>& items, int index, bool forward);
// Stacks the widget of child `index` under the next child's, so that widgets stack in list
// order.
void StackChildWidget(const std::vector<CControlUI*>& items, int index);
// The child-list operations of controls that hold children. Inserting gives the child the
// owner's manager (or the owner as parent); removing destroys the child when autoDestroy,
// through the manager's delayed clean-up when delayed and there is a manager.
bool InsertChild(CControlUI* owner, std::vector<CControlUI*>& items, CControlUI* control, int index);
bool MoveChild(std::vector<CControlUI*>& items, CControlUI* control, int newIndex);
bool RemoveChild(CControlUI* owner, std::vector<CControlUI*>& items, CControlUI* control, bool autoDestroy,
                 bool delayedDestroy);
void RemoveAllChildren(CControlUI* owner, std::vector<CControlUI*>& items, bool autoDestroy,
                       bool delayedDestroy);
}  // namespace detail

}  // namespace zorv
