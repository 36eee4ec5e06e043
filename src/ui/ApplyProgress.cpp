#include "ui/ApplyProgress.h"

namespace zorv {

namespace {

void SetVisible(const FindControl& find, const char16_t* name, bool visible) {
  if (CControlUI* c = find(name)) c->SetVisible(visible);
}

}  // namespace

void ShowApplyProgressControls(const FindControl& find, bool full, bool show, std::u16string_view writing) {
  if (!show) {
    for (const char16_t* name :
         {u"gif_vertical", u"apply_progress", u"ring", u"text_apply", u"tranWnd", u"apply_status"})
      SetVisible(find, name, false);
    return;
  }
  // The result of the write before goes.
  SetVisible(find, u"apply_result", false);
  SetVisible(find, u"apply_failed", false);
  SetVisible(find, u"gif_vertical", true);
  SetVisible(find, u"apply_progress", !full);
  SetVisible(find, u"ring", full);
  SetVisible(find, u"text_apply", full);
  if (full && find(u"ring") != nullptr) {
    SetVisible(find, u"tranWnd", true);
    if (CControlUI* setting = find(u"tranWnd_setting"); setting != nullptr && setting->IsVisible())
      setting->SetVisible(false);
    // The overlay dims the page bar: what is being written shows above it.
    if (CControlUI* status = find(u"apply_status"); status != nullptr && !writing.empty()) {
      status->SetText(CDuiString(std::u16string(writing)));
      status->SetVisible(true);
    }
  }
}

void ShowApplyStep(const FindControl& find, const LanguageTexts& texts, std::u16string_view writing, int done,
                   int total) {
  CControlUI* status = find(u"apply_status");
  if (status == nullptr || !status->IsVisible() || total <= 0) return;
  std::u16string text(writing);
  if (!text.empty()) text += u'\n';
  text +=
      CDuiString::Formatted(texts.messages.Text(u"ApplyStep", u"Step %d of %d").c_str(), done, total).str();
  status->SetText(CDuiString(std::move(text)));
}

void ShowWriteResult(const FindControl& find, std::u16string_view text, bool failed) {
  CControlUI* shown = find(failed ? u"apply_failed" : u"apply_result");
  SetVisible(find, failed ? u"apply_result" : u"apply_failed", false);
  if (shown == nullptr) return;
  const CDuiString label{std::u16string(text)};
  shown->SetText(label);
  shown->SetToolTip(label);
  shown->SetVisible(!text.empty());
}

}  // namespace zorv
