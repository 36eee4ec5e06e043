#pragma once

// Files inside a device folder are named without regard to letter case: the same file may
// be spelled "Config/KBConfig.json" by one operation and "Config/KBconfig.json" by another.
// These helpers find the file that is there, whatever its spelling, and keep a damaged file
// aside before anything can overwrite it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/FileNotice.h"

namespace zorv {

// The existing path below `folder` whose components match those of `relative` ignoring
// ASCII case. An exact spelling wins; among other spellings the first in byte order. Nothing
// when some component has no match.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& folder,
                                                          const std::filesystem::path& relative);

// The path to read or write: the existing match when there is one; otherwise the matched
// leading folders followed by the remaining components as `relative` spells them.
std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& folder,
                                              const std::filesystem::path& relative);

struct KeptAside {
  std::optional<std::filesystem::path> copy;  // where the file's content now also lives
  std::string error;                          // why it could not be kept; empty when it was
};

// Keeps a file that could not be loaded whole, under a name that holds no other content:
// "<file>.damaged", else "<file>.damaged-2", ... A readable file is copied (a copy with the
// same bytes is reused, so loading the same file again makes no new copy); a file that
// cannot be read, or is larger than `limit`, is renamed, so that nothing can write over it.
KeptAside KeepFileAside(const std::filesystem::path& file, uint64_t limit = read_limit::kDocument);

// A file read at start that is larger than a file of its kind can be (`limit`) is never read:
// it is moved aside (KeepFileAside), so that the program goes on as without it and nothing
// writes over it. When `factory` names a readable file within the limit (the shipped copy of
// a file the user's folder was filled with), its bytes take the file's place. The notice
// tells the user where the file is kept and what stands in for it: the factory copy, else
// `instead`; when the file cannot be moved, that it is left as it is (its reads and writes
// then refuse it). Nothing for a file within its limit, a missing one, or anything but a file.
std::optional<FileNotice> SetAsideWhenTooLarge(const std::filesystem::path& file, uint64_t limit,
                                               FileNotice::Instead instead,
                                               const std::filesystem::path& factory = {});

// Calls `visit` for every entry below `root`, its sub-folders too, in no fixed order; the
// entry's path is spelled through `root`. Links to folders are followed (a device or macro
// folder the user keeps elsewhere, a synced folder, is the user's own), each folder once, so
// that a link that loops back ends the walk there; folders this user may not read are passed
// over. The program's own sweeps at start (unfinished changes, temporary files) walk this way.
void WalkFolder(const std::filesystem::path& root,
                const std::function<void(const std::filesystem::directory_entry& entry)>& visit);

}  // namespace zorv
