#pragma once

// Files inside a device folder are named without regard to letter case: the same file may
// be spelled "Config/KBConfig.json" by one operation and "Config/KBconfig.json" by another.
// These helpers find the file that is there, whatever its spelling, and keep a damaged file
// aside before anything can overwrite it.

#include <filesystem>
#include <optional>
#include <string>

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
// cannot be read is renamed, so that nothing can write over it.
KeptAside KeepFileAside(const std::filesystem::path& file);

}  // namespace zorv
