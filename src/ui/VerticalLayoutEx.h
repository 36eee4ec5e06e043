#pragma once

// CVerticalLayoutExUI (skin tag "VerticalLayoutEx"): a selectable option that also holds
// child controls. It behaves, looks and joins option groups like an option; every
// non-floating child fills its client area (the control less its inset) and floating
// children keep their own positions. Padding and alignment are kept but play no part; it
// never scrolls. Windows that use the tag make the control in their CreateControl.

#include <vector>

#include "skin/UICommonControls.h"

namespace zorv {

class CScrollBarUI;

class CVerticalLayoutExUI : public COptionUI, public IContainerUI {
 public:
  CVerticalLayoutExUI();
  ~CVerticalLayoutExUI() override;

  // Reported to the skin as a container.
  CDuiString GetClass() const override;
  // "IContainer" gives the child list, "COptionUI" and "CVerticalLayoutExUI" the control;
  // any other name is answered as a plain control answers it.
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

  RECT GetInset() const;
  void SetInset(RECT inset);
  int GetChildPadding() const;
  void SetChildPadding(int padding);
  UINT GetChildAlign() const { return m_iChildAlign; }
  void SetChildAlign(UINT align);
  UINT GetChildVAlign() const { return m_iChildVAlign; }
  void SetChildVAlign(UINT align);
  bool IsAutoDestroy() const { return m_bAutoDestroy; }
  void SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }
  bool IsDelayedDestroy() const { return m_bDelayedDestroy; }
  void SetDelayedDestroy(bool delayed) { m_bDelayedDestroy = delayed; }
  bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
  void SetMouseChildEnabled(bool enabled = true) { m_bMouseChildEnabled = enabled; }
  int FindSelectable(int index, bool forward = true) const;

  // No scroll bar is ever made: positions and ranges are 0 and nothing scrolls.
  SIZE GetScrollPos() const { return {}; }
  SIZE GetScrollRange() const { return {}; }
  void SetScrollPos(SIZE /*pos*/) {}
  void SetScrollStepSize(int size);
  int GetScrollStepSize() const;
  void LineUp() {}
  void LineDown() {}
  void PageUp() {}
  void PageDown() {}
  void HomeUp() {}
  void EndDown();
  void LineLeft() {}
  void LineRight() {}
  void PageLeft() {}
  void PageRight() {}
  void HomeLeft() {}
  void EndRight();
  CScrollBarUI* GetVerticalScrollBar() const { return nullptr; }
  CScrollBarUI* GetHorizontalScrollBar() const { return nullptr; }
  void SetFloatPos(int index);
  void ProcessScrollBar(RECT /*rc*/, int /*cxRequired*/, int /*cyRequired*/) {}
  CDuiString GetVScrollBarStyle() const { return m_sVScrollBarStyle; }
  CDuiString GetHScrollBarStyle() const { return m_sHScrollBarStyle; }

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  RECT GetClientPos() const override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void Move(SIZE offset, bool needInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  void SetMouseEnabled(bool enabled = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

 private:
  std::vector<CControlUI*> m_items;
  RECT m_rcInset;
  int m_iChildPadding = 0;
  UINT m_iChildAlign = DT_LEFT;
  UINT m_iChildVAlign = DT_TOP;
  bool m_bAutoDestroy = true;
  bool m_bDelayedDestroy = true;
  bool m_bMouseChildEnabled = true;
  int m_nScrollStepSize = 0;
  CDuiString m_sVScrollBarStyle;
  CDuiString m_sHScrollBarStyle;
};

}  // namespace zorv
