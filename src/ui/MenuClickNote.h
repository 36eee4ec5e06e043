#pragma once

// "MyMenuClick": the notification that hands a chosen item of a page's menu (profile,
// import and export, macro tree menus) to the page that owns the menu. The main window makes
// it when the menu reports the item; the item's name travels with it as a value.

#include "skin/UIControl.h"

namespace zorv {

inline constexpr const char16_t* kMenuClickNote = u"MyMenuClick";

// A menu click of `item`; the sender's name is left to the caller.
inline TNotifyUI MenuClickNote(const CDuiString& item, LPARAM lParam = 0) {
  TNotifyUI note;
  note.sType = kMenuClickNote;
  note.lParam = lParam;
  note.payload = item;
  return note;
}

// The item of a menu click; null for any other notification.
inline const CDuiString* MenuClickItem(const TNotifyUI& note) {
  return note.sType == kMenuClickNote ? std::any_cast<CDuiString>(&note.payload) : nullptr;
}

}  // namespace zorv
