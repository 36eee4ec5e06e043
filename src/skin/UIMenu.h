#pragma once

// Menus from skin files, and the notification-area icon.
//
// A menu file:
//   <Window>
//     <Menu bkcolor="#FF202329" textcolor="#FFE6E8EB" hotbkcolor="#FF2F80ED" hottextcolor="#FFFFFFFF">
//       <MenuElement name="show" text="Show"/>
//       <MenuElement name="opt_InsertAfter" text="After" group="InsertPos" selected="true"/>
//       <MenuSeparator/>
//     </Menu>
//   </Window>
// A menu answers the window or page that opened it: choosing an item calls the MenuAnswer
// given at Load (or Init) with the item, from the event loop once the menu has finished with
// the mouse, and only while the menu object is there. Items of a group are exclusive, keep the
// menu open and stay selected; any other item closes the menu.

#include <functional>
#include <memory>
#include <vector>

#include "skin/UIControl.h"
#include "skin/UIManager.h"

namespace zorv {

struct MenuCmd {
  CDuiString name;
  CDuiString text;
  CDuiString userData;
  bool checked = false;
};

// What a menu tells its opener: the item chosen (`checked`: a group's item is selected).
using MenuAnswer = std::function<void(const MenuCmd& item)>;

// Where the menu goes relative to the point it is shown at.
inline constexpr UINT eMenuAlignment_Left = 1 << 1;    // the point is the menu's left edge
inline constexpr UINT eMenuAlignment_Top = 1 << 2;     // the point is the menu's top edge
inline constexpr UINT eMenuAlignment_Right = 1 << 3;   // the point is the menu's right edge
inline constexpr UINT eMenuAlignment_Bottom = 1 << 4;  // the point is the menu's bottom edge

class CMenuWnd;

// One item of a menu.
class CMenuElementUI : public CControlUI {
 public:
  CMenuElementUI();
  CDuiString GetClass() const override;
  void* GetInterface(const CDuiString& name) override;

  CMenuWnd* GetMenu() const { return m_menu; }
  CDuiString GetGroup() const { return m_sGroup; }
  bool IsSelected() const { return m_bSelected; }
  // Selecting an item of a group deselects the others of the group.
  void Selected(bool selected);
  bool IsSeparator() const { return m_bSeparator; }

  void SetText(const CDuiString& text) override;
  void SetVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  void SetAttribute(const CDuiString& name, const CDuiString& value) override;

 private:
  friend class CMenuWnd;
  void Sync();
  CMenuWnd* m_menu = nullptr;
  void* m_action = nullptr;  // the menu's entry
  CDuiString m_sGroup;
  bool m_bSelected = false;
  bool m_bSeparator = false;
};

class CMenuWnd {
 public:
  CMenuWnd();
  ~CMenuWnd();
  CMenuWnd(const CMenuWnd&) = delete;
  CMenuWnd& operator=(const CMenuWnd&) = delete;

  // Reads the menu file (relative to the resource path, or XML text) for the owner's paint
  // manager (its fonts, its window); false when it cannot be read. Nothing is shown yet.
  // `answer` is told every item chosen.
  bool Load(const CDuiString& xml, CPaintManagerUI* owner, MenuAnswer answer);
  // Shows the menu at a screen point with the alignment flags (default: the point is the
  // menu's top-left corner).
  void Show(POINT pt, UINT align = eMenuAlignment_Left | eMenuAlignment_Top);
  // Load and Show in one.
  bool Init(const CDuiString& xml, POINT pt, CPaintManagerUI* owner, MenuAnswer answer,
            UINT align = eMenuAlignment_Left | eMenuAlignment_Top);
  void Close();
  bool IsOpen() const;
  // The size the menu takes on screen with its items as they are now.
  SIZE GetSize() const;
  RECT GetWindowRect() const;

  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CMenuElementUI* GetItemAt(int index) const;
  CMenuElementUI* FindItem(const CDuiString& name) const;

  // Chooses an item as a click would (for tests and keyboard use).
  void ChooseItem(CMenuElementUI* item);

 private:
  friend class CMenuElementUI;
  void Choose(CMenuElementUI* item);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::vector<std::unique_ptr<CMenuElementUI>> m_items;
  CPaintManagerUI* m_owner = nullptr;
  HWND m_ownerWindow = nullptr;
  MenuAnswer m_answer;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The program's icon in the notification area. Mouse actions on it reach the window as its
// callback message with lParam WM_LBUTTONUP, WM_LBUTTONDBLCLK or WM_RBUTTONUP.
class CTrayIcon {
 public:
  CTrayIcon();
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  void CreateTrayIcon(HWND window, const CDuiString& iconFile, const CDuiString& toolTip,
                      UINT message = WM_TRAYICON);
  void DeleteTrayIcon();
  bool SetTooltipText(const CDuiString& toolTip);
  CDuiString GetTooltipText() const;
  bool IsCreated() const;
  // Whether the desktop shows notification-area icons at all.
  static bool IsAvailable();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace zorv
