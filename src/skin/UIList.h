#pragma once

// Lists and combos. A list holds rows (list elements): plain text rows (ListLabelElement)
// or rows that hold other controls (ListContainerElement), usually built from a row
// template file with CDialogBuilder. A combo holds the same rows and shows them in its
// drop-down.
//
// Notifications: pressing a row selects it, which makes the list send "itemselect"
// (sender the list, wParam the new index, lParam the old one), and then the row sends
// "itemclick"; a right press sends "itemrclick" from the row, and "menu" from the list when
// it lands beside the rows (an empty list, say); a double click
// "itemactivate". A combo sends "predropdown" and "dropdown" when it opens and
// "itemselect" when another row is chosen.

#include <vector>

#include "skin/UICommonControls.h"
#include "skin/UIContainer.h"

class QMenu;

namespace zorv {

// How the rows of a list or combo look.
struct TListInfoUI {
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{4, 0, 4, 0};
  DWORD dwTextColor = 0;
  DWORD dwBkColor = 0;
  CDuiString sBkImage;
  DWORD dwSelectedTextColor = 0;
  DWORD dwSelectedBkColor = 0xFFBAE4FF;
  CDuiString sSelectedImage;
  DWORD dwHotTextColor = 0;
  DWORD dwHotBkColor = 0xFFE9F5FF;
  CDuiString sHotImage;
  DWORD dwDisabledTextColor = 0;
  DWORD dwDisabledBkColor = 0;
  DWORD dwLineColor = 0;
};

class IListOwnerUI {
 public:
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
  virtual void DoEvent(TEventUI& event) = 0;

 protected:
  ~IListOwnerUI() = default;
};

// What every row answers to (GetInterface("ListItem")).
class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true, bool triggerEvent = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool expand = true) = 0;

 protected:
  ~IListItemUI() = default;
};

// Attributes "item..." of lists and combos (itemfont, itemtextcolor, itemselectedbkcolor...).
bool SetListInfoAttribute(TListInfoUI& info, const CDuiString& name, const CDuiString& value);

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  UINT GetControlFlags() const override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;

  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  // Selects row `index` (-1 clears the selection without a notification).
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  // Scrolls so that row `index` is shown.
  void EnsureVisible(int index);
  using CContainerUI::EnsureVisible;

  void SetItemFont(int font);
  void SetItemTextColor(DWORD color);
  void SetItemSelectedBkColor(DWORD color);

  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

 protected:
  int m_iCurSel = -1;
  TListInfoUI m_ListInfo;
};

// What text rows and container rows share: index, owner, selection and the row events.
template <typename Base>
class CListRowUI : public Base, public IListItemUI {
 public:
  void* GetInterface(const CDuiString& name) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }

  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int index) override { m_iIndex = index; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(CControlUI* owner) override;
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool select = true, bool triggerEvent = true) override;
  bool IsExpanded() const override { return false; }
  bool Expand(bool /*expand*/ = true) override { return false; }
  // Sends "itemactivate".
  bool Activate() override;

  void DoEvent(TEventUI& event) override;
  void PaintBkColor(CPaintContext& ctx) override;
  // "selected" selects the row in its list (without a notification).
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

 protected:
  int m_iIndex = -1;
  bool m_bSelected = false;
  UINT m_uRowState = 0;
  IListOwnerUI* m_pOwner = nullptr;
};

extern template class CListRowUI<CLabelUI>;
extern template class CListRowUI<CContainerUI>;

// A plain text row.
class CListLabelElementUI : public CListRowUI<CLabelUI> {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintText(CPaintContext& ctx) override;
  std::optional<TextPlacement> GetTextPlacement() const override;

 protected:
  DWORD CurrentTextColor() const override;
};

// A row that holds other controls (laid out like a plain container).
class CListContainerElementUI : public CListRowUI<CContainerUI> {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
};

class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;
  UINT GetControlFlags() const override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;

  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  // The shown text: the selected row's text, else the combo's own text.
  CDuiString GetText() const override;
  // Opens the drop-down (like a click).
  bool Activate() override;
  bool IsDropDownOpen() const;
  void CloseDropDown();
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE size) { m_szDropBox = size; }

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;
  void PaintStatusImage(CPaintContext& ctx) override;
  void PaintText(CPaintContext& ctx) override;
  std::optional<TextPlacement> GetTextPlacement() const override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;

 private:
  int m_iCurSel = -1;
  UINT m_uButtonState = 0;
  TListInfoUI m_ListInfo;
  SIZE m_szDropBox{0, 150};  // cx: the drop-down's least width (0: the combo's); the height is the rows'
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  RECT m_rcTextPadding{4, 0, 20, 0};
  DWORD m_dwTextColor = 0;
  int m_iFont = -1;
  QMenu* m_dropDown = nullptr;
};

}  // namespace zorv
