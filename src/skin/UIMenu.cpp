/*
 * Builds popup menus from skin XML on top of QMenu, and shows an icon in the notification area
 * through QSystemTrayIcon. CMenuWnd::Load parses the XML and pairs each selectable entry's QAction
 * with a CMenuElementUI, which holds the state and copies it to the action in Sync. A click
 * triggers the action, whose handler calls Choose, and Choose posts the answer to the event loop.
 * The shared flag m_alive tells handlers that run late whether the menu object still exists. Show
 * does nothing until a Load has succeeded, because there is no QMenu before that.
 */
#include "skin/UIMenu.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/Log.h"
#include "skin/SkinPrivate.h"
#include "skin/WindowImplBase.h"

namespace zorv {
namespace {

// A menu whose group items keep it open.
class SkinMenu : public QMenu {
 public:
  SkinMenu() = default;

 protected:
  // QMenu's own release handling closes the menu once an item is chosen, so an enabled action
  // marked zorvKeepOpen is triggered here and the base never sees that release. Load sets the mark
  // on items that have a group. Off the items actionAt gives null, and QMenu handles the release
  // as usual.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QAction* a = actionAt(e->position().toPoint());
    if (a != nullptr && a->isEnabled() && a->property("zorvKeepOpen").toBool()) {
      a->trigger();
      return;
    }
    QMenu::mouseReleaseEvent(e);
  }
};

}  // namespace

// ---- items ---------------------------------------------------------------------------------

CMenuElementUI::CMenuElementUI() = default;

CDuiString CMenuElementUI::GetClass() const { return u"MenuElementUI"; }

void* CMenuElementUI::GetInterface(const CDuiString& name) {
  if (name == u"MenuElement") return this;
  return CControlUI::GetInterface(name);
}

// m_action is the QAction made by Load. It is still null while Load applies the file's attributes,
// so the setters that end here change only the element until Load calls Sync itself.
void CMenuElementUI::Sync() {
  auto* action = static_cast<QAction*>(m_action);
  if (action == nullptr) return;
  action->setText(ToQString(GetText()));
  action->setVisible(IsOwnVisible());
  action->setEnabled(IsEnabled());
  // setChecked does not emit triggered, so copying the state to the action cannot lead back into
  // Choose.
  if (action->isCheckable()) action->setChecked(m_bSelected);
}

// Selecting a grouped item clears its siblings through the same method. The recursion stops after
// one level, because a call with false skips the loop. During Load the new item is not yet in
// m_items but the earlier ones are, so a file that selects A and then B of one group ends with B,
// provided B's group is set before its selection.
void CMenuElementUI::Selected(bool selected) {
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  if (selected && !m_sGroup.IsEmpty() && m_menu != nullptr) {
    for (int i = 0; i < m_menu->GetItemCount(); ++i) {
      CMenuElementUI* other = m_menu->GetItemAt(i);
      if (other != this && other->m_sGroup == m_sGroup) other->Selected(false);
    }
  }
  Sync();
}

void CMenuElementUI::SetText(const CDuiString& text) {
  CControlUI::SetText(text);
  Sync();
}

void CMenuElementUI::SetVisible(bool visible) {
  m_bVisible = visible;
  Sync();
}

void CMenuElementUI::SetEnabled(bool enabled) {
  m_bEnabled = enabled;
  Sync();
}

void CMenuElementUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
  if (name.CompareNoCase(u"group") == 0) {
    m_sGroup = value;
  } else if (name.CompareNoCase(u"selected") == 0 || name.CompareNoCase(u"checked") == 0) {
    Selected(attr::ParseBool(value));
  } else if (name.CompareNoCase(u"line") == 0) {
    m_bSeparator = attr::ParseBool(value);
  } else {
    CControlUI::SetAttribute(name, value);
    if (name.CompareNoCase(u"text") == 0) Sync();
  }
}

// ---- menu -----------------------------------------------------------------------------------

struct CMenuWnd::Impl {
  // QPointer turns null by itself when the QMenu is destroyed, which is why the methods test it
  // before use.
  QPointer<QMenu> menu;
};

CMenuWnd::CMenuWnd() : m_impl(std::make_unique<Impl>()) {}

// The flag is cleared first so that handlers still to run see that the menu is gone. The QMenu is
// hidden now but deleted from the event loop, since this destructor may run inside one of the
// menu's own signals, where a direct delete would destroy the object while it is still executing.
CMenuWnd::~CMenuWnd() {
  *m_alive = false;
  for (auto& item : m_items) {
    item->m_menu = nullptr;
    item->m_action = nullptr;
  }
  if (m_impl->menu != nullptr) {
    m_impl->menu->hide();
    m_impl->menu->deleteLater();
  }
}

// Parsing and the search for the Menu element come before any member changes, so a failed Load
// keeps the earlier menu, items and answer. Menu may be the root or a direct child of it; the
// first such child is used and deeper levels are not searched.
bool CMenuWnd::Load(const CDuiString& xml, CPaintManagerUI* owner, MenuAnswer answer) {
  detail::SkinNode root;
  CDuiString error;
  if (!detail::LoadSkinXml(xml, root, error)) {
    LogWarning("menu: " + error.ToUtf8());
    return false;
  }
  const detail::SkinNode* menuNode = root.Is(u"Menu") ? &root : nullptr;
  for (const detail::SkinNode& c : root.children) {
    if (menuNode == nullptr && c.Is(u"Menu")) menuNode = &c;
  }
  if (menuNode == nullptr) {
    LogWarning("menu: no Menu element in " + xml.ToUtf8());
    return false;
  }
  m_owner = owner;
  m_ownerWindow = owner != nullptr ? owner->GetPaintWindow() : nullptr;
  m_answer = std::move(answer);
  m_items.clear();
  auto* menu = new SkinMenu;
  m_impl->menu = menu;
  const auto& theme = detail::DefaultTheme();
  auto color = [&](const char16_t* key, DWORD fallback) {
    return menuNode->HasAttr(key) ? attr::ParseColor(menuNode->Attr(key)) : fallback;
  };
  const DWORD bk = color(u"bkcolor", 0xFFFFFFFF);
  const DWORD text = color(u"textcolor", theme.text);
  const DWORD hotBk = color(u"hotbkcolor", theme.accent);
  const DWORD hotText = color(u"hottextcolor", 0xFFFFFFFF);
  const DWORD border = color(u"bordercolor", theme.border);
  const DWORD disabled = color(u"disabledtextcolor", theme.disabled);
  // The placeholders are matched by number: %3 appears twice, so bordercolor paints both the frame
  // and the separator lines.
  menu->setStyleSheet(
      QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                     "QMenu::item { padding: 6px 28px 6px 24px; border-radius: 3px; }"
                     "QMenu::item:selected { background: %4; color: %5; }"
                     "QMenu::item:disabled { color: %6; }"
                     "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
          .arg(detail::Css(bk), detail::Css(text), detail::Css(border), detail::Css(hotBk), detail::Css(hotText),
               detail::Css(disabled)));
  const int font = menuNode->HasAttr(u"font") ? attr::ParseInt(menuNode->Attr(u"font")) : -1;
  menu->setFont(detail::FontOf(owner, font));

  for (const detail::SkinNode& n : menuNode->children) {
    if (n.Is(u"MenuSeparator")) {
      menu->addSeparator();
      continue;
    }
    if (!n.Is(u"MenuElement")) continue;
    auto item = std::make_unique<CMenuElementUI>();
    item->m_menu = this;
    for (const auto& [k, v] : n.attrs) item->SetAttribute(k, v);
    // An element with line="true" becomes a plain separator and is dropped here. Separators
    // therefore never enter m_items and do not count in GetItemCount or GetItemAt.
    if (item->IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(ToQString(item->GetText()));
    action->setObjectName(ToQString(item->GetName()));
    // HasAttr tests presence, not value, so checked="false" still gives a checkable entry that
    // starts unticked. This must come before Sync, which sets the check state only on checkable
    // actions.
    action->setCheckable(!item->GetGroup().IsEmpty() || n.HasAttr(u"checked") || n.HasAttr(u"selected"));
    action->setProperty("zorvKeepOpen", !item->GetGroup().IsEmpty());
    item->m_action = action;
    item->Sync();
    CMenuElementUI* raw = item.get();
    std::shared_ptr<bool> alive = m_alive;
    // The handler owns a share of the flag, so it can still read it after the CMenuWnd is gone,
    // while the QAction waits for its deferred deletion.
    QObject::connect(action, &QAction::triggered, action, [this, raw, alive](bool) {
      if (*alive) Choose(raw);
    });
    m_items.push_back(std::move(item));
  }
  return true;
}

// Only the Right and Bottom flags are tested; without them the point is the left or top edge. With
// Right, a point at x 500 and a menu 120 wide, the menu starts at x 380.
void CMenuWnd::Show(POINT pt, UINT align) {
  if (m_impl->menu == nullptr) return;
  const QSize s = m_impl->menu->sizeHint();
  int x = (align & eMenuAlignment_Right) != 0 ? pt.x - s.width() : pt.x;
  int y = (align & eMenuAlignment_Bottom) != 0 ? pt.y - s.height() : pt.y;
  // A menu opened from a window's control stays inside that window wherever it fits there
  // (the desktop keeps it on the screen), so that no item opens past the window's edge. One
  // opened elsewhere (the notification-area icon's) stays where it was asked for.
  const CWindowWnd* owner = m_ownerWindow != nullptr ? CWindowWnd::FromHandle(m_ownerWindow) : nullptr;
  const RECT r = owner != nullptr ? owner->GetWindowRect() : RECT{};
  if (owner != nullptr && owner->IsWindowVisible() && pt.x >= r.left && pt.x < r.right && pt.y >= r.top &&
      pt.y < r.bottom) {
    // The width test keeps the upper bound of clamp from falling below the lower one, which would
    // be undefined. In a window from 0 to 800, a menu 200 wide asked for at 750 moves to 600; one
    // 900 wide keeps its x.
    if (s.width() <= r.right - r.left) x = std::clamp<int>(x, r.left, r.right - s.width());
    if (s.height() <= r.bottom - r.top) y = std::clamp<int>(y, r.top, r.bottom - s.height());
  }
  m_impl->menu->popup(QPoint(x, y));
}

bool CMenuWnd::Init(const CDuiString& xml, POINT pt, CPaintManagerUI* owner, MenuAnswer answer, UINT align) {
  if (!Load(xml, owner, std::move(answer))) return false;
  Show(pt, align);
  return true;
}

void CMenuWnd::Close() {
  if (m_impl->menu != nullptr) m_impl->menu->close();
}

bool CMenuWnd::IsOpen() const { return m_impl->menu != nullptr && m_impl->menu->isVisible(); }

SIZE CMenuWnd::GetSize() const {
  if (m_impl->menu == nullptr) return {};
  const QSize s = m_impl->menu->sizeHint();
  return {s.width(), s.height()};
}

RECT CMenuWnd::GetWindowRect() const {
  if (m_impl->menu == nullptr) return {};
  return FromQRect(m_impl->menu->geometry());
}

CMenuElementUI* CMenuWnd::GetItemAt(int index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return m_items[static_cast<size_t>(index)].get();
}

CMenuElementUI* CMenuWnd::FindItem(const CDuiString& name) const {
  for (const auto& item : m_items) {
    if (item->GetName() == name) return item.get();
  }
  return nullptr;
}

// Calls Choose directly, without going through the QAction. Null, disabled items and items of
// another menu are ignored.
void CMenuWnd::ChooseItem(CMenuElementUI* item) {
  if (item != nullptr && item->IsEnabled() && item->m_menu == this) Choose(item);
}

// A grouped item is selected before the command is built, so `checked` already reports the new
// state. The command holds copies of the item's values, so the posted answer does not need the
// item to exist any more.
void CMenuWnd::Choose(CMenuElementUI* item) {
  const bool grouped = !item->GetGroup().IsEmpty();
  if (grouped) item->Selected(true);
  MenuCmd cmd{item->GetName(), item->GetText(), item->GetUserData(), item->IsSelected()};
  // Delivered from the event loop, after the menu has finished with the mouse. The answer is
  // a copy: the opener may let the menu go while it answers.
  PostToUiThread([alive = std::weak_ptr<bool>(m_alive), answer = m_answer, cmd = std::move(cmd)] {
    // Both tests are needed: the handlers on the QActions also hold shares of the flag, so the
    // lock can succeed after the menu object is gone, and then the value is false.
    const std::shared_ptr<bool> menu = alive.lock();
    if (menu != nullptr && *menu && answer) answer(cmd);
  });
  if (!grouped) Close();
}

// ---- notification-area icon -------------------------------------------------------------

struct CTrayIcon::Impl {
  std::unique_ptr<QSystemTrayIcon> icon;
  CDuiString tip;
};

CTrayIcon::CTrayIcon() : m_impl(std::make_unique<Impl>()) {}

CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

void CTrayIcon::CreateTrayIcon(HWND window, const CDuiString& iconFile, const CDuiString& toolTip,
                               UINT message) {
  // A second call replaces the icon instead of adding another.
  DeleteTrayIcon();
  QIcon icon;
  const QString path = detail::ResolveSkinPath(iconFile);
  if (!path.isEmpty()) icon = QIcon(path);
  // With no usable icon, for example when the path resolves to nothing, a 32 by 32 square in the
  // theme's accent colour takes its place.
  if (icon.isNull()) {
    QPixmap pm(32, 32);
    pm.fill(ToQColor(detail::DefaultTheme().accent));
    icon = QIcon(pm);
  }
  m_impl->icon = std::make_unique<QSystemTrayIcon>(icon);
  m_impl->tip = toolTip;
  m_impl->icon->setToolTip(ToQString(toolTip));
  QObject::connect(m_impl->icon.get(), &QSystemTrayIcon::activated, m_impl->icon.get(),
                   [window, message](QSystemTrayIcon::ActivationReason reason) {
                     LPARAM mouse = 0;
                     switch (reason) {
                       case QSystemTrayIcon::Context:
                         mouse = WM_RBUTTONUP;
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         mouse = WM_LBUTTONDBLCLK;
                         break;
                       case QSystemTrayIcon::Trigger:
                         mouse = WM_LBUTTONUP;
                         break;
                       // Other reasons, such as a middle click, post no message.
                       default:
                         return;
                     }
                     PostMessage(window, message, 0, mouse);
                   });
  m_impl->icon->show();
}

void CTrayIcon::DeleteTrayIcon() {
  if (m_impl->icon != nullptr) {
    m_impl->icon->hide();
    m_impl->icon.reset();
  }
}

// The text is remembered even without an icon, though the result is then false. CreateTrayIcon
// overwrites it with its own argument, and DeleteTrayIcon leaves it in place.
bool CTrayIcon::SetTooltipText(const CDuiString& toolTip) {
  m_impl->tip = toolTip;
  if (m_impl->icon == nullptr) return false;
  m_impl->icon->setToolTip(ToQString(toolTip));
  return true;
}

CDuiString CTrayIcon::GetTooltipText() const { return m_impl->tip; }

bool CTrayIcon::IsCreated() const { return m_impl->icon != nullptr; }

bool CTrayIcon::IsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace zorv
