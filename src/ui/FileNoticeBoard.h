#pragma once

// The box that shows the file notices a load returned (platform/FileNotice.h): one message
// box per load lists every such file; the keyboard, mouse and macro pages show it.

#include <string>
#include <vector>

#include "platform/FileNotice.h"
#include "skin/UIDefs.h"

namespace zorv {

struct LanguageTexts;

// The box's text in the language of `texts` ([OthersUI]; English where a text is missing),
// one line per file, with the files' full paths.
std::u16string FileNoticeText(const std::vector<FileNotice>& notices, const LanguageTexts& texts);

// One box (modeless, over `owner`) for `notices`; nothing when there are none.
void ShowFileNotices(HWND owner, const std::vector<FileNotice>& notices, const LanguageTexts& texts);

// The notices of one kind of load (a device's configuration, the macro file), told once: the
// same file is loaded again in the same state (a device loaded at start and again when its
// page opens, a reconnection) without a second box; a load that finds it whole forgets it,
// so that a later damage is told again.
class FileNoticeBoard {
 public:
  // One box (modeless, over `owner`) for the files not told yet; nothing when there are none.
  void Show(HWND owner, const std::vector<FileNotice>& notices, const LanguageTexts& texts);

 private:
  std::vector<FileNotice> told_;
};

}  // namespace zorv
