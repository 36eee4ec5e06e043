#pragma once

// Tree view: a list whose rows are tree nodes. A node shows an indent, a folder button
// (expand and collapse), a check box and its text (the item button); its child nodes are
// rows of the same list placed after it, shown while the node is expanded. Nodes send the
// list's notifications and "treeitemdbclick" on a double click.

#include <vector>

#include "skin/UIList.h"

namespace zorv {

class CTreeNodeUI;

class CTreeViewUI : public CListUI {
 public:
  CTreeViewUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  // A node joins the tree with all its child nodes (after it, in order).
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  // A node leaves the tree with all its child nodes (and leaves its parent node).
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;

  // Expands or collapses a node (every node when null).
  bool SetItemExpand(bool expanded, CTreeNodeUI* node = nullptr);
  bool GetVisibleFolderBtn() const { return m_bVisibleFolderBtn; }
  void SetVisibleFolderBtn(bool visible);
  bool GetVisibleCheckBtn() const { return m_bVisibleCheckBtn; }
  void SetVisibleCheckBtn(bool visible);
  DWORD GetItemTextColor() const { return m_dwItemTextColor; }
  DWORD GetItemHotTextColor() const { return m_dwItemHotTextColor; }
  DWORD GetSelItemTextColor() const { return m_dwSelItemTextColor; }
  DWORD GetSelItemHotTextColor() const { return m_dwSelItemHotTextColor; }

  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

 private:
  friend class CTreeNodeUI;
  // Puts the node's descendants into the list after it.
  void InsertDescendants(CTreeNodeUI* node);
  bool InsertNodeAt(CTreeNodeUI* node, int index);
  void RemoveNodeRows(CTreeNodeUI* node);

  bool m_bVisibleFolderBtn = true;
  bool m_bVisibleCheckBtn = false;
  DWORD m_dwItemTextColor = 0;
  DWORD m_dwItemHotTextColor = 0;
  DWORD m_dwSelItemTextColor = 0;
  DWORD m_dwSelItemHotTextColor = 0;
};

class CTreeNodeUI : public CListContainerElementUI {
 public:
  explicit CTreeNodeUI(CTreeNodeUI* parent = nullptr);
  ~CTreeNodeUI() override;
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  // A child node is added as a child node; any other control goes into the row.
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;

  bool AddChildNode(CTreeNodeUI* node);
  // Inserts a child node at a position among the children.
  bool AddChildNodeAt(CTreeNodeUI* node, int childIndex);
  bool RemoveChildNode(CTreeNodeUI* node);
  void RemoveAllChildNodes();
  int GetCountChild() const { return static_cast<int>(m_children.size()); }
  CTreeNodeUI* GetChildNode(int index) const;
  bool IsHasChild() const { return !m_children.empty(); }
  CTreeNodeUI* GetParentNode() const { return m_pParentNode; }
  CTreeViewUI* GetTreeView() const { return m_pTreeView; }
  int GetTreeLevel() const;
  // Position in the tree's list of rows (-1 outside a tree).
  int GetTreeIndex() const;
  // Position among the parent's child nodes (or among the tree's top nodes).
  int GetNodeIndex() const;
  // The last row of this node's subtree (the node itself when it has no children).
  CTreeNodeUI* GetLastNode();

  CDuiString GetItemText() const;
  void SetItemText(const CDuiString& text);
  CDuiString GetText() const override { return GetItemText(); }
  void SetText(const CDuiString& text) override { SetItemText(text); }
  void CheckBoxSelected(bool selected);
  bool IsCheckBoxSelected() const;

  bool IsExpanded() const override;
  bool Expand(bool expand = true) override;
  bool Select(bool select = true, bool triggerEvent = true) override;

  CHorizontalLayoutUI* GetTreeNodeHoriznotal() const { return m_pHoriz; }
  CCheckBoxUI* GetFolderButton() const { return m_pFolderButton; }
  CLabelUI* GetDottedLine() const { return m_pDottedLine; }
  CCheckBoxUI* GetCheckBox() const { return m_pCheckBox; }
  COptionUI* GetItemButton() const { return m_pItemButton; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

  // For the tree: the folder button changed.
  void OnFolderChanged();

 private:
  friend class CTreeViewUI;
  void SetTreeView(CTreeViewUI* tree);
  void UpdateIndent();
  // Shows the child rows when this node is shown and expanded.
  void UpdateChildVisibility();
  void UpdateItemTextColor();

  CTreeNodeUI* m_pParentNode = nullptr;
  CTreeViewUI* m_pTreeView = nullptr;
  std::vector<CTreeNodeUI*> m_children;
  CHorizontalLayoutUI* m_pHoriz;
  CCheckBoxUI* m_pFolderButton;
  CLabelUI* m_pDottedLine;
  CCheckBoxUI* m_pCheckBox;
  COptionUI* m_pItemButton;
  bool m_bHot = false;
  DWORD m_dwItemTextColor = 0;
  DWORD m_dwItemHotTextColor = 0;
  DWORD m_dwSelItemTextColor = 0;
  DWORD m_dwSelItemHotTextColor = 0;
};

}  // namespace zorv
