#include "ui/ApplyProgress.h"

namespace zorv {

void ShowApplyProgressControls(const std::function<CControlUI*(const char16_t*)>& find, bool full, bool show) {
  const auto set = [&find](const char16_t* name, bool visible) {
    if (CControlUI* c = find(name)) c->SetVisible(visible);
  };
  if (!show) {
    for (const char16_t* name : {u"gif_vertical", u"apply_progress", u"ring", u"text_apply", u"tranWnd"})
      set(name, false);
    return;
  }
  set(u"gif_vertical", true);
  set(u"apply_progress", !full);
  set(u"ring", full);
  set(u"text_apply", full);
  if (full && find(u"ring") != nullptr) {
    set(u"tranWnd", true);
    if (CControlUI* setting = find(u"tranWnd_setting"); setting != nullptr && setting->IsVisible())
      setting->SetVisible(false);
  }
}

}  // namespace zorv
