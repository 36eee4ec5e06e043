/*
 * Finds paths whatever the case of their letters, gets unusable files out of the way, and walks
 * folder trees. Both path lookups share one walk, component by component, and differ in what they
 * give back when a component has no match. Setting an oversized file aside builds on the general
 * keeping-aside, may then put a factory copy in its place, and reports the outcome as a notice.
 * Nothing here keeps state between calls.
 */
#include "platform/FolderFiles.h"

#include <set>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

constexpr int kMaxKeptCopies = 100;

// Whether something (a link included) is at the path; a path that cannot be examined
// counts as taken.
bool Taken(const std::filesystem::path& path) {
  // symlink_status does not follow a link, so one whose target is gone still counts as taken.
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// The entry of `folder` named like `name` ignoring ASCII case, as the folder spells it.
std::optional<std::string> MatchInFolder(const std::filesystem::path& folder, const std::string& name) {
  if (Taken(folder / name)) return name;
  std::optional<std::string> best;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string candidate = it->path().filename().string();
    // Folder order is not fixed, so the smallest spelling is kept: of "KBConfig.json" and
    // "KBconfig.json" the first wins, 'C' being 0x43 and 'c' 0x63.
    if (EqualsIgnoreAsciiCase(candidate, name) && (!best || candidate < *best)) best = std::move(candidate);
  }
  return best;
}

// Walks `relative` below `folder`; `matchedAll` tells whether every component was found.
std::filesystem::path Walk(const std::filesystem::path& folder, const std::filesystem::path& relative,
                           bool& matchedAll) {
  std::filesystem::path result = folder;
  matchedAll = true;
  for (const std::filesystem::path& component : relative) {
    const std::string name = component.string();
    // These components name no entry to look up, and below a component without a match there is
    // nothing to search; both are appended as they stand. With only "config" present,
    // "Config/KB/a.json" becomes "config/KB/a.json".
    if (!matchedAll || name.empty() || name == "." || name == ".." || name == "/") {
      result /= component;
      continue;
    }
    if (const auto match = MatchInFolder(result, name)) {
      result /= *match;
    } else {
      matchedAll = false;
      result /= component;
    }
  }
  return result;
}

}  // namespace

std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& folder,
                                                          const std::filesystem::path& relative) {
  bool matchedAll = false;
  std::filesystem::path path = Walk(folder, relative, matchedAll);
  if (!matchedAll) return std::nullopt;
  // An empty `relative` or "." is appended without a lookup and leaves matchedAll true, so the
  // path itself still has to be examined.
  if (!Taken(path)) return std::nullopt;
  return path;
}

std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& folder,
                                              const std::filesystem::path& relative) {
  bool matchedAll = false;
  return Walk(folder, relative, matchedAll);
}

KeptAside KeepFileAside(const std::filesystem::path& file, uint64_t limit) {
  KeptAside kept;
  std::string bytes;
  const bool readable = ReadWholeFile(file, bytes, limit);
  for (int n = 1; n <= kMaxKeptCopies; ++n) {
    std::filesystem::path copy = file;
    copy += n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
    if (Taken(copy)) {
      std::string existing;
      if (readable && ReadWholeFile(copy, existing) && existing == bytes) {
        kept.copy = copy;
        return kept;
      }
      continue;
    }
    if (readable) {
      // The first free name settles it: a failed write ends the search with its error, and the
      // original stays in place either way.
      const WriteResult written = WriteFileAtomic(copy, bytes);
      if (written) {
        kept.copy = copy;
      } else {
        kept.error = written.error;
      }
      return kept;
    }
    std::error_code ec;
    // A rename would replace a file already at the target, so only a name found free may get here.
    std::filesystem::rename(file, copy, ec);
    if (ec) {
      kept.error = "cannot move " + file.string() + " aside: " + ec.message();
    } else {
      kept.copy = copy;
    }
    return kept;
  }
  kept.error = "too many kept copies beside " + file.string();
  return kept;
}

std::optional<FileNotice> SetAsideWhenTooLarge(const std::filesystem::path& file, uint64_t limit,
                                               FileNotice::Instead instead, const std::filesystem::path& factory) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) <= limit)
    return std::nullopt;
  // The file is above the limit, so it is renamed, not copied, which leaves its name free for the
  // factory copy.
  const KeptAside kept = KeepFileAside(file, limit);
  if (!kept.copy) {
    LogError(file.string() + " is too large to be read and cannot be moved aside: " + kept.error);
    return FileNotice{.file = file, .problem = FileNotice::Problem::LeftAsItIs, .instead = instead};
  }
  LogWarning(file.string() + " is too large to be read (" + std::to_string(st.st_size) + " bytes); it is kept as " +
             kept.copy->string());
  if (std::string bytes; !factory.empty() && factory != file && ReadWholeFile(factory, bytes, limit)) {
    if (const WriteResult written = WriteFileAtomic(file, bytes)) {
      // Changed only once the bytes are written; otherwise the notice keeps the caller's
      // `instead`.
      instead = FileNotice::Instead::Factory;
    } else {
      LogError("the factory copy " + factory.string() + " cannot take its place: " + written.error);
    }
  }
  return FileNotice{.file = file, .problem = FileNotice::Problem::TooLarge, .keptCopy = *kept.copy, .instead = instead};
}

void WalkFolder(const std::filesystem::path& root,
                const std::function<void(const std::filesystem::directory_entry& entry)>& visit) {
  // Folders are known by device and inode: the same folder reached twice, through a link or
  // a loop of links, is walked once.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::filesystem::path> pending{root};
  while (!pending.empty()) {
    const std::filesystem::path folder = std::move(pending.back());
    pending.pop_back();
    struct stat st {};
    // stat follows links, so a link and its target give the same pair; the second insert reports
    // false and the folder is not read again. The link itself was still visited as an entry of its
    // parent.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !seen.insert({st.st_dev, st.st_ino}).second)
      continue;
    std::error_code ec;
    auto it = std::filesystem::directory_iterator(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    for (const auto end = std::filesystem::directory_iterator(); !ec && it != end; it.increment(ec)) {
      visit(*it);
      std::error_code typeError;
      // is_directory follows a link: a linked folder is walked like one of its own.
      if (it->is_directory(typeError)) pending.push_back(it->path());
    }
  }
}

}  // namespace zorv
