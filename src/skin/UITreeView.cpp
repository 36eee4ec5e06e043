/*
 * Shows a tree as a flat list in which a node's descendants are meant to follow it depth first.
 * The hierarchy itself lives in the nodes, through m_children and m_pParentNode, while CTreeViewUI
 * holds the rows. Adding a child to a node that belongs to a tree works out its row and calls
 * InsertNodeAt, which then brings in any descendants the child already has. Collapsing removes
 * nothing: the folder button calls OnFolderChanged, which hides the rows below. Removal takes out
 * the descendants' rows and cuts the links before the node's own row goes.
 */
#include "skin/UITreeView.h"

#include <algorithm>

#include "skin/SkinPrivate.h"
#include "skin/UIManager.h"

namespace zorv {
namespace {

constexpr int kIndentStep = 16;

// Null for a null control and for one that does not answer to "TreeNode". The cast back from void*
// is valid only because CTreeNodeUI::GetInterface returns its own `this` for that name.
CTreeNodeUI* AsNode(CControlUI* c) {
  return c != nullptr ? static_cast<CTreeNodeUI*>(c->GetInterface(u"TreeNode")) : nullptr;
}

// The folder button of a node: checked means collapsed. Its built-in look is an arrow.
class TreeFolderButton : public CCheckBoxUI {
 public:
  explicit TreeFolderButton(CTreeNodeUI* node) : node_(node) {}
  // Called from the node's destructor, so that a later state change of the button cannot reach a
  // node that is being destroyed.
  void Forget() { node_ = nullptr; }
  // Clicks that change the state and CTreeNodeUI::Expand both end here, so the child rows follow
  // either way, whatever triggerEvent says. The base call may notify listeners, and one of them
  // may destroy this button; the token is therefore taken before the call and checked before node_
  // is read.
  void Selected(bool selected, bool triggerEvent = true) override {
    if (selected == IsSelected()) return;
    std::shared_ptr<const bool> alive = AliveToken();
    CCheckBoxUI::Selected(selected, triggerEvent);
    if (*alive && node_ != nullptr) node_->OnFolderChanged();
  }

 protected:
  bool HasOwnLook() const override { return CCheckBoxUI::HasOwnLook(); }
  void PaintDefaultLook(CPaintContext& ctx) override {
    const auto& t = detail::DefaultTheme();
    QPainter& p = ctx.painter;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(IsEnabled() ? t.text : t.disabled));
    const double cx = m_rcItem.left + m_rcItem.Width() / 2.0;
    const double cy = m_rcItem.top + m_rcItem.Height() / 2.0;
    // Selected means collapsed: the tip at cx + 3 points right. Expanded, the tip at cy + 3 points
    // down.
    if (IsSelected()) {
      p.drawPolygon(QPolygonF({QPointF(cx - 2, cy - 4), QPointF(cx + 3, cy), QPointF(cx - 2, cy + 4)}));
    } else {
      p.drawPolygon(QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx + 4, cy - 2), QPointF(cx, cy + 3)}));
    }
    p.restore();
  }
  RECT TextRect() const override { return m_rcItem; }

 private:
  CTreeNodeUI* node_;
};

// The text of a node: no button face of its own, the row shows the selection.
class TreeItemButton : public COptionUI {
 protected:
  void PaintDefaultLook(CPaintContext& /*ctx*/) override {}
  RECT TextRect() const override { return CButtonUI::TextRect(); }
  // Bypasses COptionUI's colour choice, because the node picks the colour for its selected and hot
  // states in UpdateItemTextColor.
  DWORD CurrentTextColor() const override { return CButtonUI::CurrentTextColor(); }
};

}  // namespace

// ---- tree view ---------------------------------------------------------------------------------

CTreeViewUI::CTreeViewUI() = default;

CDuiString CTreeViewUI::GetClass() const { return u"TreeViewUI"; }

void* CTreeViewUI::GetInterface(const CDuiString& name) {
  if (name == u"TreeView") return this;
  return CListUI::GetInterface(name);
}

// The tree is set first, as the indent and the colours depend on it. The visibility of the two
// buttons comes from the tree's flags, so nodes added after SetVisibleFolderBtn or
// SetVisibleCheckBtn match the older rows. The node must not be null.
bool CTreeViewUI::InsertNodeAt(CTreeNodeUI* node, int index) {
  node->SetTreeView(this);
  node->GetFolderButton()->SetVisible(m_bVisibleFolderBtn);
  node->GetCheckBox()->SetVisible(m_bVisibleCheckBtn);
  if (!CListUI::AddAt(node, index)) return false;
  node->UpdateItemTextColor();
  InsertDescendants(node);
  return true;
}

// Gives rows to children that were attached before the node joined the tree. With the node at row
// 4 and children A (which has a child A1) and B, A goes to row 5, the nested InsertNodeAt puts A1
// at 6, and A's last node then yields row 7 for B.
void CTreeViewUI::InsertDescendants(CTreeNodeUI* node) {
  int pos = node->GetTreeIndex() + 1;
  for (CTreeNodeUI* child : node->m_children) {
    if (GetItemIndex(child) >= 0) continue;
    InsertNodeAt(child, pos);
    child->SetVisible(node->IsOwnVisible() && node->IsExpanded());
    pos = child->GetLastNode()->GetTreeIndex() + 1;
  }
}

bool CTreeViewUI::Add(CControlUI* control) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr) return CListUI::Add(control);
  return InsertNodeAt(node, GetCount());
}

// The index counts rows of the flat list, nested nodes included, and GetCount() itself is allowed
// and appends. No parent is set here; use AddChildNodeAt on a node to insert below it.
bool CTreeViewUI::AddAt(CControlUI* control, int index) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr) return CListUI::AddAt(control, index);
  if (index < 0 || index > GetCount()) return false;
  return InsertNodeAt(node, index);
}

// Removes the rows below the node but not the node's own. The child list is copied and emptied,
// and each parent link cut, before any row goes, because a node's destructor edits its parent's
// m_children and would otherwise change the vector during the walk.
void CTreeViewUI::RemoveNodeRows(CTreeNodeUI* node) {
  const std::vector<CTreeNodeUI*> children = node->m_children;
  node->m_children.clear();
  for (CTreeNodeUI* child : children) {
    child->m_pParentNode = nullptr;
    RemoveNodeRows(child);
    CListUI::Remove(child);
  }
}

// A node without a row here goes straight to the list's own Remove. For the others the parent is
// unlinked before the final call, since the node may no longer exist after it.
bool CTreeViewUI::Remove(CControlUI* control) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr || GetItemIndex(node) < 0) return CListUI::Remove(control);
  RemoveNodeRows(node);
  if (CTreeNodeUI* parent = node->m_pParentNode) {
    auto& siblings = parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    node->m_pParentNode = nullptr;
  }
  return CListUI::Remove(node);
}

// All links are cut before the rows go. A node's destructor follows its parent and child pointers,
// and these could otherwise lead to nodes destroyed a moment earlier.
void CTreeViewUI::RemoveAll() {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* node = AsNode(GetItemAt(i))) {
      node->m_children.clear();
      node->m_pParentNode = nullptr;
    }
  }
  CListUI::RemoveAll();
}

// A null node means every node in the list.
bool CTreeViewUI::SetItemExpand(bool expanded, CTreeNodeUI* node) {
  if (node != nullptr) return node->Expand(expanded);
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = AsNode(GetItemAt(i))) n->Expand(expanded);
  }
  return true;
}

void CTreeViewUI::SetVisibleFolderBtn(bool visible) {
  m_bVisibleFolderBtn = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = AsNode(GetItemAt(i))) n->GetFolderButton()->SetVisible(visible);
  }
}

void CTreeViewUI::SetVisibleCheckBtn(bool visible) {
  m_bVisibleCheckBtn = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = AsNode(GetItemAt(i))) n->GetCheckBox()->SetVisible(visible);
  }
}

// The colours are only stored here. A row reads them the next time its UpdateItemTextColor runs,
// for instance on insertion, hover or selection.
void CTreeViewUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"visiblefolderbtn")) {
    SetVisibleFolderBtn(attr::ParseBool(value));
  } else if (is(u"visiblecheckbtn")) {
    SetVisibleCheckBtn(attr::ParseBool(value));
  } else if (is(u"itemtextcolor")) {
    m_dwItemTextColor = attr::ParseColor(value);
  } else if (is(u"itemhottextcolor")) {
    m_dwItemHotTextColor = attr::ParseColor(value);
  } else if (is(u"selitemtextcolor")) {
    m_dwSelItemTextColor = attr::ParseColor(value);
  } else if (is(u"selitemhottextcolor")) {
    m_dwSelItemHotTextColor = attr::ParseColor(value);
  } else if (is(u"itemminwidth")) {
    // Rows take the tree's width.
  } else {
    CListUI::SetAttribute(name, value);
  }
}

// ---- tree node -----------------------------------------------------------------------------------

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* parent)
    : m_pHoriz(new CHorizontalLayoutUI),
      m_pFolderButton(new TreeFolderButton(this)),
      m_pDottedLine(new CLabelUI),
      m_pCheckBox(new CCheckBoxUI),
      m_pItemButton(new TreeItemButton) {
  // A row is one horizontal strip: indent spacer, folder button, check box, text. The mouse is
  // switched off for the strip, the spacer and the text, which leaves hover and clicks there to
  // the row itself.
  SetFixedHeight(24);
  m_pFolderButton->SetFixedWidth(20);
  m_pCheckBox->SetFixedWidth(20);
  m_pCheckBox->SetVisible(false);
  m_pDottedLine->SetFixedWidth(2);
  m_pDottedLine->SetMouseEnabled(false);
  m_pItemButton->SetAttribute(u"align", u"left");
  m_pItemButton->SetMouseEnabled(false);
  m_pItemButton->SetAttribute(u"textpadding", u"2,0,2,0");
  m_pHoriz->SetChildVAlign(DT_VCENTER);
  m_pHoriz->SetMouseEnabled(false);
  m_pHoriz->Add(m_pDottedLine);
  m_pHoriz->Add(m_pFolderButton);
  m_pHoriz->Add(m_pCheckBox);
  m_pHoriz->Add(m_pItemButton);
  // The base version is named on purpose: the node's own AddAt puts ordinary controls into
  // m_pHoriz and would add the strip to itself.
  CContainerUI::AddAt(m_pHoriz, 0);
  // Must come last, because joining a parent sets the indent and may insert the row into a tree,
  // which uses the parts created above.
  if (parent != nullptr) parent->AddChildNode(this);
}

// Cuts the links in both directions, so neither the parent nor the children keep a pointer to this
// node.
CTreeNodeUI::~CTreeNodeUI() {
  static_cast<TreeFolderButton*>(m_pFolderButton)->Forget();
  if (m_pParentNode != nullptr) {
    auto& siblings = m_pParentNode->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (CTreeNodeUI* child : m_children) child->m_pParentNode = nullptr;
}

CDuiString CTreeNodeUI::GetClass() const { return u"TreeNodeUI"; }

void* CTreeNodeUI::GetInterface(const CDuiString& name) {
  if (name == u"TreeNode") return this;
  return CListContainerElementUI::GetInterface(name);
}

bool CTreeNodeUI::Add(CControlUI* control) {
  if (CTreeNodeUI* node = AsNode(control)) return AddChildNode(node);
  return m_pHoriz->Add(control);
}

// The index has two meanings: for a node it is the place among the child nodes, for any other
// control the place in the strip. The strip starts with four built-in parts, so index 4 is just
// after the text.
bool CTreeNodeUI::AddAt(CControlUI* control, int index) {
  if (CTreeNodeUI* node = AsNode(control)) return AddChildNodeAt(node, index);
  return m_pHoriz->AddAt(control, index);
}

bool CTreeNodeUI::Remove(CControlUI* control) {
  if (CTreeNodeUI* node = AsNode(control)) return RemoveChildNode(node);
  return CListContainerElementUI::Remove(control);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* node) { return AddChildNodeAt(node, GetCountChild()); }

// Refuses null, the node itself and a node that already has a parent. An index out of range is
// clamped: with two children, 9 becomes 2 and -1 becomes 0.
bool CTreeNodeUI::AddChildNodeAt(CTreeNodeUI* node, int childIndex) {
  if (node == nullptr || node == this || node->m_pParentNode != nullptr) return false;
  childIndex = std::clamp(childIndex, 0, GetCountChild());
  int listPos = -1;
  if (m_pTreeView != nullptr) {
    // The new row follows the last descendant of the preceding sibling, or the parent itself for
    // the first child. With the parent at row 3, A at 4 and A1 below it at 5, child index 1 gives
    // row 6 and child index 0 gives row 4.
    CTreeNodeUI* before =
        childIndex == 0 ? this : m_children[static_cast<size_t>(childIndex - 1)]->GetLastNode();
    listPos = before->GetTreeIndex() + 1;
  }
  // The parent is set before the indent is computed, since the level is counted along the parent
  // links.
  node->m_pParentNode = this;
  node->UpdateIndent();
  m_children.insert(m_children.begin() + childIndex, node);
  if (m_pTreeView != nullptr && listPos >= 0) m_pTreeView->InsertNodeAt(node, listPos);
  // Runs after the insertion so that the parent's state has the last word: below a collapsed or
  // hidden parent the new node and its whole subtree are hidden.
  node->SetVisible(IsOwnVisible() && IsExpanded());
  node->UpdateChildVisibility();
  return true;
}

// Accepts direct children only. A node with a row is removed through the tree, which also takes
// out the rows below it; one without a row is unlinked and deleted here, so the caller's pointer
// is no longer valid.
bool CTreeNodeUI::RemoveChildNode(CTreeNodeUI* node) {
  if (std::find(m_children.begin(), m_children.end(), node) == m_children.end()) return false;
  if (m_pTreeView != nullptr && m_pTreeView->GetItemIndex(node) >= 0) return m_pTreeView->Remove(node);
  m_children.erase(std::remove(m_children.begin(), m_children.end(), node), m_children.end());
  node->m_pParentNode = nullptr;
  delete node;
  return true;
}

void CTreeNodeUI::RemoveAllChildNodes() {
  // Works on a copy, because RemoveChildNode erases from m_children.
  const std::vector<CTreeNodeUI*> children = m_children;
  for (CTreeNodeUI* c : children) RemoveChildNode(c);
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const {
  if (index < 0 || index >= GetCountChild()) return nullptr;
  return m_children[static_cast<size_t>(index)];
}

int CTreeNodeUI::GetTreeLevel() const {
  int level = 0;
  for (const CTreeNodeUI* p = m_pParentNode; p != nullptr; p = p->m_pParentNode) ++level;
  return level;
}

int CTreeNodeUI::GetTreeIndex() const {
  return m_pTreeView != nullptr ? m_pTreeView->GetItemIndex(const_cast<CTreeNodeUI*>(this)) : -1;
}

// Position among the siblings. A node without a parent is counted among the top-level nodes,
// skipping nested rows and rows that are not nodes: in the rows R1, R1a, R2, the node R2 has index
// 1. The result is -1 when there is no tree or no row.
int CTreeNodeUI::GetNodeIndex() const {
  if (m_pParentNode != nullptr) {
    const auto& s = m_pParentNode->m_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
  }
  if (m_pTreeView == nullptr) return -1;
  int index = 0;
  for (int i = 0; i < m_pTreeView->GetCount(); ++i) {
    CTreeNodeUI* n = AsNode(m_pTreeView->GetItemAt(i));
    if (n == this) return index;
    if (n != nullptr && n->m_pParentNode == nullptr) ++index;
  }
  return -1;
}

// Follows the last child down to the end of the subtree, and returns the node itself when it has
// no children. The row after it is where the next sibling belongs.
CTreeNodeUI* CTreeNodeUI::GetLastNode() {
  if (m_children.empty()) return this;
  return m_children.back()->GetLastNode();
}

CDuiString CTreeNodeUI::GetItemText() const { return m_pItemButton->GetText(); }

void CTreeNodeUI::SetItemText(const CDuiString& text) { m_pItemButton->SetText(text); }

void CTreeNodeUI::CheckBoxSelected(bool selected) { m_pCheckBox->Selected(selected); }

bool CTreeNodeUI::IsCheckBoxSelected() const { return m_pCheckBox->IsSelected(); }

bool CTreeNodeUI::IsExpanded() const { return !m_pFolderButton->IsSelected(); }

// Inverted, because a selected folder button means collapsed. Passing false for triggerEvent
// suppresses the button's event, yet the child rows still update through
// TreeFolderButton::Selected. The result is true even when nothing changes.
bool CTreeNodeUI::Expand(bool expand) {
  if (expand == IsExpanded()) return true;
  m_pFolderButton->Selected(!expand, false);
  return true;
}

void CTreeNodeUI::OnFolderChanged() {
  UpdateChildVisibility();
  if (m_pTreeView != nullptr) m_pTreeView->NeedUpdate();
}

// A child is hidden before its own children are visited, so a collapsed node hides the whole
// subtree, even below an expanded child. The folder buttons are not touched, and expanding again
// brings back the earlier shape.
void CTreeNodeUI::UpdateChildVisibility() {
  const bool show = IsOwnVisible() && IsExpanded();
  for (CTreeNodeUI* child : m_children) {
    child->SetVisible(show);
    child->UpdateChildVisibility();
  }
}

void CTreeNodeUI::SetTreeView(CTreeViewUI* tree) {
  m_pTreeView = tree;
  UpdateIndent();
  for (CTreeNodeUI* child : m_children) child->SetTreeView(tree);
}

void CTreeNodeUI::UpdateIndent() {
  // A top-level node gets a width of 2, and one two levels down gets 2 + 16 * 2 = 34.
  m_pDottedLine->SetFixedWidth(2 + kIndentStep * GetTreeLevel());
  for (CTreeNodeUI* child : m_children) child->UpdateIndent();
}

// Zero means not set: the node's own colour comes first, then the tree's. A selected node under
// the mouse tries the selected hot colour, then the selected one, then the normal one, but not the
// plain hot colour. If the outcome is zero, the button's colour is left alone.
void CTreeNodeUI::UpdateItemTextColor() {
  auto pick = [](DWORD own, DWORD tree) { return own != 0 ? own : tree; };
  const CTreeViewUI* t = m_pTreeView;
  const DWORD normal = pick(m_dwItemTextColor, t != nullptr ? t->GetItemTextColor() : 0);
  const DWORD hot = pick(m_dwItemHotTextColor, t != nullptr ? t->GetItemHotTextColor() : 0);
  const DWORD sel = pick(m_dwSelItemTextColor, t != nullptr ? t->GetSelItemTextColor() : 0);
  const DWORD selHot = pick(m_dwSelItemHotTextColor, t != nullptr ? t->GetSelItemHotTextColor() : 0);
  DWORD color = normal;
  if (m_bSelected) {
    color = (m_bHot && selHot != 0) ? selHot : (sel != 0 ? sel : normal);
  } else if (m_bHot && hot != 0) {
    color = hot;
  }
  if (color != 0) m_pItemButton->SetTextColor(color);
}

bool CTreeNodeUI::Select(bool select, bool triggerEvent) {
  // The base call may notify a listener that deletes this node, so members are touched afterwards
  // only if the token still says the node is there.
  std::shared_ptr<const bool> alive = AliveToken();
  const bool result = CListContainerElementUI::Select(select, triggerEvent);
  if (*alive) UpdateItemTextColor();
  return result;
}

void CTreeNodeUI::DoEvent(TEventUI& event) {
  // A double click ends here and does not reach the base class; an enabled node with a manager
  // reports it as DUI_MSGTYPE_TREEITEMDBCLICK.
  if (event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled() && m_pManager != nullptr) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_TREEITEMDBCLICK);
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
    // A disabled node never becomes hot, and leaving clears the flag in either case. The event
    // then goes on to the base class.
    m_bHot = event.Type == UIEVENT_MOUSEENTER && IsEnabled();
    UpdateItemTextColor();
  }
  CListContainerElementUI::DoEvent(event);
}

void CTreeNodeUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  const auto is = [&](const char16_t* n) { return name.CompareNoCase(n) == 0; };
  if (is(u"text")) {
    m_pItemButton->SetTextKey(value);
  } else if (is(u"horizattr")) {
    m_pHoriz->ApplyAttributeList(value);
  } else if (is(u"dotlineattr")) {
    m_pDottedLine->ApplyAttributeList(value);
  } else if (is(u"folderattr")) {
    m_pFolderButton->ApplyAttributeList(value);
  } else if (is(u"checkboxattr")) {
    m_pCheckBox->ApplyAttributeList(value);
  } else if (is(u"itemattr")) {
    m_pItemButton->ApplyAttributeList(value);
  } else if (is(u"itemtextcolor") || is(u"itemhottextcolor") || is(u"selitemtextcolor") ||
             is(u"selitemhottextcolor")) {
    // Only the four colour names reach this point, so the last arm can stand for
    // selitemhottextcolor without a test.
    DWORD& colour = is(u"itemtextcolor")      ? m_dwItemTextColor
                    : is(u"itemhottextcolor") ? m_dwItemHotTextColor
                    : is(u"selitemtextcolor") ? m_dwSelItemTextColor
                                              : m_dwSelItemHotTextColor;
    colour = attr::ParseColor(value);
    // The text shows the colour of the node's state at once.
    UpdateItemTextColor();
  } else if (is(u"expand")) {
    // Takes effect for children added later too, since AddChildNodeAt reads IsExpanded when it
    // sets their visibility.
    Expand(attr::ParseBool(value));
  } else {
    CListContainerElementUI::SetAttribute(name, value);
  }
}

}  // namespace zorv
