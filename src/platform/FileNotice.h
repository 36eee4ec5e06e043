#pragma once

// The notice a user gets when a load found files it could not use as they were: which file,
// where the copy of it is kept, and what stands in for it. The models return these as data
// (the keyboard's and the mouse's configuration reads, the macro file's load); the pages show
// them in one box per load (ui/FileNoticeBoard.h).

#include <filesystem>

namespace zorv {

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

}  // namespace zorv
