#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// The folder of the running executable (from /proc/self/exe). Every relative path the
// program uses is resolved against it, never against the working directory; code below
// the entry point takes it as a parameter so that tests can run on a temporary copy.
std::filesystem::path ProgramFolder();

// Turns a path written with "\" separators (as the program's own texts spell them) into
// one with "/" and resolves it against the program folder when it is relative.
std::filesystem::path ResolveProgramPath(const std::filesystem::path& programFolder,
                                         std::string_view windowsStylePath);

// ---- the shipped tree and the user's folders ----------------------------------------------
//
// The shipped tree holds the program's resources as installed (res/, Version/). It is never
// written when it is an installation: what the program writes lives in the user's folders,
// each laid out as the shipped tree is (the same names below the same relative folders), so
// that every path is "<root>/res/...", whichever root holds it:
//   config  res/Set.ini and the colour pickers' PopColor.ini: the user's settings;
//   data    the macro file (res/MacroVesk/), each device's configuration, profiles and
//           backups (res/KeyboardVesk/<model>/Config/, res/MouseVesk/<model>/Config/);
//   cache   the extracted device catalogue and its error log: made again from the shipped
//           archive when they are gone; the version file the version window fetches
//           (Version/SeverVersion.json).
// A portable tree (a runnable build tree its user can write) is all four roots at once.

struct UserFolders {
  std::filesystem::path config;
  std::filesystem::path data;
  std::filesystem::path cache;
};

struct ProgramFolders {
  std::filesystem::path shipped;
  UserFolders user;
  bool portable() const { return user.config == shipped && user.data == shipped && user.cache == shipped; }
};

// The user's folders with each empty one taken as the program folder (a portable tree).
UserFolders WithProgramFolder(UserFolders user, const std::filesystem::path& programFolder);

// Which root a file belongs in, by its path relative to the tree ("res/Set.ini", ...).
// Among the files of the data folders, those the user never changes are the installation's
// (Shipped): the factory-reset configurations (res/MacroVesk/MacroDataReset/,
// Config/ResetKBConfig.json, Config/ResetMouseConfig.json) and a keyboard's extended keys
// (Config/ExtKeys.json). They are not copied to the user's folders and are read from the
// shipped tree (ShippedFileOf), so that an upgrade of the installation reaches every user.
enum class FileRoot { Shipped, Config, Data, Cache };
FileRoot RootOfFile(const std::filesystem::path& relative);

// Where a reader finds a file the installation owns (see RootOfFile): `relative` below
// `shippedFolder` (a folder of the shipped tree: the tree itself, or a model's folder in it)
// when it is there, matched ignoring case; else below the same folder `userFolder` of the
// user's data root, where an earlier start may have left a copy or the user keeps a model the
// installation lacks. An empty `shippedFolder` (a portable tree, tests) reads the user's.
std::optional<std::filesystem::path> FindShippedFile(const std::filesystem::path& shippedFolder,
                                                     const std::filesystem::path& userFolder,
                                                     const std::filesystem::path& relative);
// The same, as a path to read: the user's spelling when neither has the file.
std::filesystem::path ShippedFileOf(const std::filesystem::path& shippedFolder,
                                    const std::filesystem::path& userFolder, const std::filesystem::path& relative);
// A model's folder res/<kind>/<model> of the shipped tree, for the model whose folder in the
// user's data root is `userModelFolder`; empty when `shippedTree` is.
std::filesystem::path ShippedModelFolder(const std::filesystem::path& shippedTree, std::string_view kind,
                                         const std::filesystem::path& userModelFolder);

// The folders of a program started from `programFolder` (its executable's folder):
// - an installation (the program in <prefix>/bin, no res/ beside it, the resources in
//   <prefix>/share/zorv): the shipped tree is <prefix>/share/zorv, the user's folders are
//   UserFoldersFromEnvironment();
// - a runnable tree (res/ beside the program): portable when this user can write its res/,
//   else the user's folders, as an installation.
ProgramFolders LocateProgramFolders(const std::filesystem::path& programFolder);

// $XDG_CONFIG_HOME/zorv, $XDG_DATA_HOME/zorv and $XDG_CACHE_HOME/zorv; a variable that is
// unset, empty or not an absolute path counts as unset and gives ~/.config, ~/.local/share
// and ~/.cache (HOME unset: the user's home from the password database). Empty paths when
// no home is known.
UserFolders UserFoldersFromEnvironment();

// Fills the user's folders from the shipped tree, as at every start:
// - a config file (res/Set.ini, a PopColor.ini) missing in the config root is copied;
// - a data folder (res/MacroVesk, res/KeyboardVesk/<model>, res/MouseVesk/<model>) missing
//   in the data root is copied whole, its data files only. A folder that is there is the
//   user's and is left as it is, so that a profile the user deleted does not come back;
//   a model the shipped tree gains later gets its folder at the next start.
// Each file is written whole under a temporary name and each folder is made under a
// temporary name and renamed into place, so that a start cut short leaves no half fill.
// Nothing is done for a portable tree. The shipped tree is only read.
struct FillResult {
  std::vector<std::filesystem::path> copied;  // relative paths of the files copied
  std::vector<std::string> errors;            // one line for each file or folder not copied
};
FillResult FillUserFolders(const ProgramFolders& folders);

}  // namespace zorv
