#pragma once

// The controls a device page shows while an apply runs: "gif_vertical" with the small
// "apply_progress" for a partial apply, or "ring" and "text_apply" over the "tranWnd"
// overlay for a full one. Controls the skin lacks are skipped; the overlays are touched only
// when the skin has "ring".

#include <functional>

#include "skin/Skin.h"

namespace zorv {

// `find` is the page's own lookup of a control by name.
void ShowApplyProgressControls(const std::function<CControlUI*(const char16_t*)>& find, bool full, bool show);

}  // namespace zorv
