/*
 * Decides in which folder each of the program's files lives. LocateProgramFolders tells a writable
 * program folder, which then serves for everything, from a read-only or installed one, where the
 * user's files go below the XDG base directories. RootOfFile sorts a relative path by its parts
 * alone, without touching the disk. FillUserFolders combines the two: it walks the shipped
 * resources and copies the settings and device data that the user's folders lack. The lookups for
 * shipped files try the shipped tree first and the user's folder second.
 */
#include "ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "AtomicFile.h"
#include "FolderFiles.h"
#include "TextHelpers.h"

namespace zorv {

namespace fs = std::filesystem;

// The link names the running program itself, so the result does not depend on the directory it was
// started from. Only when the link cannot be read does the current directory stand in.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path ResolveProgramPath(const std::filesystem::path& programFolder,
                                         std::string_view windowsStylePath) {
  // On Linux a backslash is an ordinary character in a file name, so it must be turned into "/"
  // before the path is built. "res\Home\..\a.png" then gives res/a.png below the program folder;
  // the ".." is resolved in the text only, without following links.
  std::string p(windowsStylePath);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path path(p);
  if (path.is_absolute()) return path.lexically_normal();
  return (programFolder / path).lexically_normal();
}

namespace {

// The name of the program's folder below each XDG base directory and below <prefix>/share.
constexpr const char* kFolderName = "zorv";

// Normalising first makes the positions reliable: "res/./Home//Icons" gives the same three parts
// as "res/Home/Icons".
std::vector<std::string> Parts(const fs::path& relative) {
  std::vector<std::string> parts;
  for (const fs::path& part : relative.lexically_normal()) parts.push_back(part.string());
  return parts;
}

bool IsDeviceKindFolder(const std::string& name) { return name == "KeyboardVesk" || name == "MouseVesk"; }

// The data folder a data file is copied with: res/MacroVesk or res/<kind>/<model>.
fs::path DataUnitOf(const std::vector<std::string>& parts) {
  if (parts.size() >= 2 && parts[1] == "MacroVesk") return fs::path("res") / "MacroVesk";
  // Only for paths that RootOfFile puts under Data: outside MacroVesk these have at least five
  // parts, so the indexes 1 and 2 exist.
  return fs::path("res") / parts[1] / parts[2];
}

// A relative value in the XDG variable is ignored, as the XDG rules ask. Next comes HOME, then the
// home folder of the user database. With HOME=/home/me and no XDG_CONFIG_HOME the config folder is
// /home/me/.config/zorv. The result is empty when no absolute folder is found, which callers must
// check.
fs::path BaseFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return fs::path(value) / kFolderName;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return fs::path(home) / underHome / kFolderName;
}

bool Writable(const fs::path& folder) { return access(folder.c_str(), W_OK) == 0; }

}  // namespace

FileRoot RootOfFile(const std::filesystem::path& relative) {
  const std::vector<std::string> p = Parts(relative);
  // The version file the version window fetches; the installed one is shipped.
  if (p.size() == 2 && p[0] == "Version" && p[1] == "SeverVersion.json") return FileRoot::Cache;
  if (p.size() < 2 || p[0] != "res") return FileRoot::Shipped;
  if (p.size() == 2 && p[1] == "Set.ini") return FileRoot::Config;
  if (p.size() == 2 && p[1] == "file_error.txt") return FileRoot::Cache;
  if (p.size() >= 4 && p[1] == "Home" && p[2] == "Icons") {
    // Only the archive directly in Icons is shipped; the other files at or below that folder
    // belong to the cache.
    return p.size() == 4 && p[3] == "Ndevice.zip" ? FileRoot::Shipped : FileRoot::Cache;
  }
  if (p.size() >= 3 && p[1] == "MacroVesk") {
    // The size test asks for a file inside the reset folder: res/MacroVesk/MacroDataReset/a is
    // shipped, while res/MacroVesk/a is data.
    return p.size() >= 4 && EqualsIgnoreAsciiCase(p[2], "MacroDataReset") ? FileRoot::Shipped : FileRoot::Data;
  }
  // res/<kind>/<model>/Config/...: the colour picker's colours are a setting, the factory
  // copy and the extended keys the installation's, the rest the device's configuration.
  // Pictures elsewhere below res/<kind> are shipped.
  if (p.size() >= 5 && IsDeviceKindFolder(p[1]) && p[3] == "Config") {
    // Tested before the shipped names and at any depth below Config, since it looks at the last
    // part.
    if (p.back() == "PopColor.ini") return FileRoot::Config;
    const bool keyboard = p[1] == "KeyboardVesk";
    // Five parts mean a file directly in Config; one of the same name in a subfolder counts as
    // data.
    if (p.size() == 5 && (EqualsIgnoreAsciiCase(p[4], keyboard ? "ResetKBConfig.json" : "ResetMouseConfig.json") ||
                          (keyboard && EqualsIgnoreAsciiCase(p[4], "ExtKeys.json")))) {
      return FileRoot::Shipped;
    }
    return FileRoot::Data;
  }
  return FileRoot::Shipped;
}

std::optional<std::filesystem::path> FindShippedFile(const std::filesystem::path& shippedFolder,
                                                     const std::filesystem::path& userFolder,
                                                     const std::filesystem::path& relative) {
  if (!shippedFolder.empty()) {
    if (auto found = FindPathIgnoringCase(shippedFolder, relative)) return found;
  }
  return FindPathIgnoringCase(userFolder, relative);
}

// Takes only the last part of the user's folder: a folder ending in M1 with kind MouseVesk gives
// res/MouseVesk/M1 in the shipped tree. An empty tree gives an empty path, which FindShippedFile
// skips.
std::filesystem::path ShippedModelFolder(const std::filesystem::path& shippedTree, std::string_view kind,
                                         const std::filesystem::path& userModelFolder) {
  if (shippedTree.empty()) return {};
  return shippedTree / "res" / kind / userModelFolder.filename();
}

std::filesystem::path ShippedFileOf(const std::filesystem::path& shippedFolder,
                                    const std::filesystem::path& userFolder, const std::filesystem::path& relative) {
  if (auto found = FindShippedFile(shippedFolder, userFolder, relative)) return *found;
  return ResolvePathIgnoringCase(userFolder, relative);
}

// Works on its own copy and replaces only the empty folders, so roots that were found stay as they
// are.
UserFolders WithProgramFolder(UserFolders user, const std::filesystem::path& programFolder) {
  for (fs::path* folder : {&user.config, &user.data, &user.cache}) {
    if (folder->empty()) *folder = programFolder;
  }
  return user;
}

UserFolders UserFoldersFromEnvironment() {
  return {BaseFolder("XDG_CONFIG_HOME", ".config"), BaseFolder("XDG_DATA_HOME", ".local/share"),
          BaseFolder("XDG_CACHE_HOME", ".cache")};
}

ProgramFolders LocateProgramFolders(const std::filesystem::path& programFolder) {
  std::error_code ec;
  const fs::path res = programFolder / "res";
  if (fs::is_directory(res, ec)) {
    // A writable "res" beside the program makes all four roots the same folder, and nothing needs
    // to be copied.
    if (Writable(res)) return {programFolder, {programFolder, programFolder, programFolder}};
    return {programFolder, UserFoldersFromEnvironment()};
  }
  const fs::path installed = programFolder.parent_path() / "share" / kFolderName;
  // The installed layout: a program in /usr/bin finds its resources in /usr/share/zorv/res.
  if (programFolder.filename() == "bin" && fs::is_directory(installed / "res", ec))
    return {installed, UserFoldersFromEnvironment()};
  // No resources anywhere: the program says what is missing when its skin does not load.
  return {programFolder, {programFolder, programFolder, programFolder}};
}

// Settings are copied file by file, device data only as whole folders: once a data folder exists
// it is left alone, so a file the user removed from it does not come back. A failed copy is noted
// in `errors` and the others go on.
FillResult FillUserFolders(const ProgramFolders& folders) {
  FillResult result;
  if (folders.portable()) return result;
  if (folders.user.config.empty() || folders.user.data.empty()) {
    result.errors.push_back("no home folder: neither HOME nor the XDG base directories name one");
    return result;
  }
  std::error_code ec;
  const fs::path shippedRes = folders.shipped / "res";
  std::vector<fs::path> configFiles;
  std::vector<fs::path> dataUnits;  // missing in the data root, in the order met
  std::vector<std::vector<fs::path>> unitFiles;
  for (auto it = fs::recursive_directory_iterator(shippedRes, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Kept apart from `ec`, which the loop condition watches: a failed check of one file must not
    // end the walk.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const fs::path relative = it->path().lexically_relative(folders.shipped);
    switch (RootOfFile(relative)) {
      case FileRoot::Config:
        if (!fs::exists(folders.user.config / relative, fileEc)) configFiles.push_back(relative);
        break;
      case FileRoot::Data: {
        const fs::path unit = DataUnitOf(Parts(relative));
        if (fs::exists(folders.user.data / unit, fileEc)) break;
        size_t i = 0;
        while (i < dataUnits.size() && dataUnits[i] != unit) ++i;
        // dataUnits[i] and unitFiles[i] belong together, so both lists grow in the same step.
        if (i == dataUnits.size()) {
          dataUnits.push_back(unit);
          unitFiles.emplace_back();
        }
        unitFiles[i].push_back(relative);
        break;
      }
      default:
        break;
    }
  }
  if (ec) result.errors.push_back(shippedRes.string() + " cannot be read: " + ec.message());

  const auto copy = [&](const fs::path& from, const fs::path& to) {
    std::string bytes;
    std::error_code made;
    fs::create_directories(to.parent_path(), made);
    if (!ReadWholeFile(from, bytes)) {
      result.errors.push_back(from.string() + " cannot be read");
      return false;
    }
    if (const WriteResult w = WriteFileAtomic(to, bytes); !w) {
      result.errors.push_back(w.error);
      return false;
    }
    return true;
  };
  for (const fs::path& relative : configFiles) {
    if (copy(folders.shipped / relative, folders.user.config / relative)) result.copied.push_back(relative);
  }
  for (size_t i = 0; i < dataUnits.size(); ++i) {
    const fs::path target = folders.user.data / dataUnits[i];
    // The folder is filled under a neighbouring name and renamed when whole. A half-filled folder
    // under the final name would count as present in the next run and never be completed.
    fs::path staging = target;
    staging += ".filling";
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(staging, ec);
    bool whole = true;
    for (const fs::path& relative : unitFiles[i]) {
      // The copy stands before "&& whole", so that after one failure the remaining files are still
      // tried and their errors listed.
      whole = copy(folders.shipped / relative, staging / relative.lexically_relative(dataUnits[i])) && whole;
    }
    std::error_code renamed;
    if (whole) fs::rename(staging, target, renamed);
    if (!whole || renamed) {
      if (renamed) result.errors.push_back(target.string() + " cannot be made: " + renamed.message());
      fs::remove_all(staging, ec);
      continue;
    }
    // The files count as copied only now, after the rename has put them in place.
    result.copied.insert(result.copied.end(), unitFiles[i].begin(), unitFiles[i].end());
  }
  return result;
}

}  // namespace zorv
