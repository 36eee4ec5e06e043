#pragma once

// The notice a user gets when a load found files it could not use as they were: which file,
// where the copy of it is kept, and what stands in for it. One message box per load lists
// every such file; the keyboard, mouse and macro pages show it.

#include <filesystem>
#include <string>
#include <vector>

#include "skin/UIDefs.h"

namespace zorv {

struct LanguageTexts;

struct FileNotice {
  enum class Problem {
    KeptAside,    // not read whole; its bytes are kept in `keptCopy`
    PlacesNoKey,  // a key matrix that is missing or places no key
    PlacesFewerKeys,  // a key matrix cut short, or placing fewer keys than the one kept before it
    LeftAsItIs,   // not read whole and no copy could be made: it is not written over
  };
  enum class Instead {
    Factory,      // the factory settings
    Backup,       // an earlier copy (`standIn`)
    Nothing,      // nothing: the keys are not written to the keyboard
    PlacedKeysOnly,  // only the keys a key matrix (`standIn`) places are written
    WholeGroups,  // the macro groups that could be read whole
  };
  std::filesystem::path file;
  Problem problem = Problem::KeptAside;
  std::filesystem::path keptCopy;  // Problem::KeptAside
  Instead instead = Instead::Factory;
  std::filesystem::path standIn;  // Instead::Backup, Instead::PlacedKeysOnly
  bool operator==(const FileNotice&) const = default;
};

// The box's text in the language of `texts` ([OthersUI]; English where a text is missing),
// one line per file, with the files' full paths.
std::u16string FileNoticeText(const std::vector<FileNotice>& notices, const LanguageTexts& texts);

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
