#pragma once

// The notice a user gets when a load found files it could not use as they were: which file,
// where the copy of it is kept, and what stands in for it. The models return these as data
// (the keyboard's and the mouse's configuration reads, the macro file's load); the pages show
// them in one box per load (ui/FileNoticeBoard.h). The start tells the same way of the files
// its recovery put back and of the files it set aside.

#include <filesystem>

namespace zorv {

struct FileNotice {
  enum class Problem {
    KeptAside,    // not read whole; its bytes are kept in `keptCopy`
    PlacesNoKey,  // a key matrix that is missing or places no key
    PlacesFewerKeys,  // a key matrix cut short, or placing fewer keys than the one kept before it
    LeftAsItIs,   // not read whole and no copy could be made: it is not written over
    PutBack,      // put back as it was before a change that an earlier run left unfinished
    JournalNotUsed,  // a record of an unfinished change that was not used; kept as `keptCopy`
    TooLarge,     // larger than a file of its kind can be: not read; moved to `keptCopy`
    Missing,      // not there
  };
  enum class Instead {
    Factory,      // the factory settings
    Backup,       // an earlier copy (`standIn`)
    Nothing,      // nothing: the keys are not written to the keyboard
    PlacedKeysOnly,  // only the keys a key matrix (`standIn`) places are written
    WholeGroups,  // the macro groups that could be read whole
    NoStandIn,    // nothing needs to stand in for it
    NothingToMouse,  // nothing: nothing is written to the mouse
  };
  std::filesystem::path file;
  Problem problem = Problem::KeptAside;
  std::filesystem::path keptCopy;  // Problem::KeptAside
  Instead instead = Instead::Factory;
  std::filesystem::path standIn;  // Instead::Backup, Instead::PlacedKeysOnly
  bool operator==(const FileNotice&) const = default;
};

}  // namespace zorv
