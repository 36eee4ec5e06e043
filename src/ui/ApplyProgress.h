#pragma once

// What a device page shows of a write to its device. While an apply runs: "gif_vertical"
// with the small "apply_progress" for a partial apply, or "ring" and "text_apply" over the
// "tranWnd" overlay for a full one, with "apply_status" above the overlay saying what is
// being written. When a write has ended, the page bar says how it went: "apply_result" (it
// reached the device, or a file was exported) or "apply_failed" (it did not, and what to do),
// the text also as the label's tooltip, until the next write. While a full apply writes, the
// status counts the settings it has sent. Controls the skin lacks are
// skipped; the overlays are touched only when the skin has "ring".

#include <functional>
#include <string_view>

#include "skin/Skin.h"
#include "ui/LanguageTexts.h"

namespace zorv {

// The controls named above; the main window also hides the overlays and tests them.
namespace apply_progress {
inline constexpr const char16_t* kPartialAnimation = u"gif_vertical";
inline constexpr const char16_t* kPartialProgress = u"apply_progress";
inline constexpr const char16_t* kFullRing = u"ring";
inline constexpr const char16_t* kFullText = u"text_apply";
inline constexpr const char16_t* kOverlay = u"tranWnd";
inline constexpr const char16_t* kSettingOverlay = u"tranWnd_setting";  // while the settings window is open
inline constexpr const char16_t* kStatus = u"apply_status";
inline constexpr const char16_t* kResult = u"apply_result";
inline constexpr const char16_t* kFailed = u"apply_failed";
}  // namespace apply_progress

using FindControl = std::function<CControlUI*(const char16_t*)>;

// `find` is the page's own lookup of a control by name. `writing` is the text shown above
// the overlay of a full apply.
void ShowApplyProgressControls(const FindControl& find, bool full, bool show, std::u16string_view writing = {});

// How far a full apply has come, under what it writes in "apply_status": `writing`, then on
// a line of its own the step ([Messages] ApplyStep, "Step %d of %d" with `done` and `total`).
// Only while the status shows.
void ShowApplyStep(const FindControl& find, const LanguageTexts& texts, std::u16string_view writing, int done,
                   int total);

// The outcome of a write in the page bar.
void ShowWriteResult(const FindControl& find, std::u16string_view text, bool failed);

// A page's outcome line, kept as how it is said: after a language change the line says it
// again in the new language, also on a page that is not shown then (it shows when the page
// does).
class WriteResultLine {
 public:
  // Words the outcome in a language.
  using Wording = std::function<std::u16string(const LanguageTexts&)>;
  void Show(const FindControl& find, const LanguageTexts& texts, Wording wording, bool failed);
  // The outcome line in `texts`, its visibility unchanged (a line a later write took away
  // stays away).
  void Retell(const FindControl& find, const LanguageTexts& texts) const;

 private:
  Wording wording_;
  bool failed_ = false;
};

}  // namespace zorv
