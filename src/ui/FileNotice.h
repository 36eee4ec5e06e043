#pragma once

// The notice a user gets when a load found files it could not use as they were: which file,
// where the copy of it is kept, and what stands in for it. One message box per load lists
// every such file; the keyboard and the mouse pages both show it.

#include <filesystem>
#include <string>
#include <vector>

#include "skin/UIDefs.h"

namespace zorv {

struct LanguageTexts;

struct FileNotice {
  enum class Instead {
    Factory,  // the factory settings
    Backup,   // an earlier copy (`standIn`)
    Nothing,  // nothing: the keys are not written to the keyboard
  };
  std::filesystem::path file;
  std::filesystem::path keptCopy;  // empty: the file was missing or places nothing, no copy
  Instead instead = Instead::Factory;
  std::filesystem::path standIn;  // Instead::Backup
};

// The box's text in the language of `texts` ([OthersUI]; English where a text is missing),
// one line per file, with the files' full paths.
std::u16string FileNoticeText(const std::vector<FileNotice>& notices, const LanguageTexts& texts);

// Shows one box (modeless, over `owner`) for all the files; nothing when there are none.
void ShowFileNotice(HWND owner, const std::vector<FileNotice>& notices, const LanguageTexts& texts);

}  // namespace zorv
