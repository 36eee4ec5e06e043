#pragma once

// A window's control by name, shown, hidden, enabled or asked whether it shows; a name the
// window's skin does not have is left alone (and does not show).

#include "skin/Skin.h"

namespace zorv {

inline void SetControlVisible(CPaintManagerUI& pm, const char16_t* name, bool visible) {
  if (CControlUI* c = pm.FindControl(name)) c->SetVisible(visible);
}

inline void EnableControl(CPaintManagerUI& pm, const char16_t* name, bool enabled) {
  if (CControlUI* c = pm.FindControl(name)) c->SetEnabled(enabled);
}

inline bool ControlVisible(CPaintManagerUI& pm, const char16_t* name) {
  const CControlUI* c = pm.FindControl(name);
  return c != nullptr && c->IsVisible();
}

}  // namespace zorv
