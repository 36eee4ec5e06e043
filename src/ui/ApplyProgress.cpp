/*
 * Shows and hides a page's named controls around a device write, looking them up through `find` on
 * each call so that no control pointer is kept. ShowApplyProgressControls starts the display and
 * clears the previous outcome, and ShowApplyStep then rewrites the status text while that label is
 * visible. Ending the progress display leaves the outcome labels alone, so ShowWriteResult may run
 * before or after it. WriteResultLine stores a wording function instead of finished text, which
 * lets Retell rebuild the line in another language.
 */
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
         {apply_progress::kPartialAnimation, apply_progress::kPartialProgress, apply_progress::kFullRing,
          apply_progress::kFullText, apply_progress::kOverlay, apply_progress::kStatus})
      SetVisible(find, name, false);
    return;
  }
  // The result of the write before goes.
  SetVisible(find, apply_progress::kResult, false);
  SetVisible(find, apply_progress::kFailed, false);
  SetVisible(find, apply_progress::kPartialAnimation, true);
  SetVisible(find, apply_progress::kPartialProgress, !full);
  SetVisible(find, apply_progress::kFullRing, full);
  SetVisible(find, apply_progress::kFullText, full);
  // Without the ring this call does not show the status, and ShowApplyStep skips a hidden one.
  if (full && find(apply_progress::kFullRing) != nullptr) {
    SetVisible(find, apply_progress::kOverlay, true);
    if (CControlUI* setting = find(apply_progress::kSettingOverlay);
        setting != nullptr && setting->IsVisible())
      setting->SetVisible(false);
    // The overlay dims the page bar: what is being written shows above it.
    if (CControlUI* status = find(apply_progress::kStatus); status != nullptr && !writing.empty()) {
      status->SetText(CDuiString(std::u16string(writing)));
      status->SetVisible(true);
    }
  }
}

void ShowApplyStep(const FindControl& find, const LanguageTexts& texts, std::u16string_view writing, int done,
                   int total) {
  CControlUI* status = find(apply_progress::kStatus);
  if (status == nullptr || !status->IsVisible() || total <= 0) return;
  std::u16string text(writing);
  // With `writing` "Lighting", step 3 of 8 and the fallback pattern, the label reads "Lighting",
  // then "Step 3 of 8" below it.
  if (!text.empty()) text += u'\n';
  text +=
      CDuiString::Formatted(texts.messages.Text(u"ApplyStep", u"Step %d of %d").c_str(), done, total).str();
  status->SetText(CDuiString(std::move(text)));
}

void ShowWriteResult(const FindControl& find, std::u16string_view text, bool failed) {
  CControlUI* shown = find(failed ? apply_progress::kFailed : apply_progress::kResult);
  // Hidden before the null check, so the opposite outcome goes even if the skin lacks the wanted
  // label.
  SetVisible(find, failed ? apply_progress::kResult : apply_progress::kFailed, false);
  if (shown == nullptr) return;
  const CDuiString label{std::u16string(text)};
  shown->SetText(label);
  shown->SetToolTip(label);
  shown->SetVisible(!text.empty());
}

void WriteResultLine::Show(const FindControl& find, const LanguageTexts& texts, Wording wording, bool failed) {
  wording_ = std::move(wording);
  failed_ = failed;
  // Calling an empty std::function would throw; the empty text used instead hides the label.
  ShowWriteResult(find, wording_ ? wording_(texts) : std::u16string(), failed);
}

void WriteResultLine::Retell(const FindControl& find, const LanguageTexts& texts) const {
  // Not only while it is visible: the page may be hidden behind another one.
  CControlUI* line = find(failed_ ? apply_progress::kFailed : apply_progress::kResult);
  if (!wording_ || line == nullptr) return;
  const CDuiString label{wording_(texts)};
  line->SetText(label);
  line->SetToolTip(label);
}

}  // namespace zorv
