#include "platform/FileChange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>

#include "platform/FolderFiles.h"
#include "platform/Log.h"

namespace zorv {
namespace {

void SyncFolderNames(const std::filesystem::path& folder) {
  const int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  fsync(dfd);
  close(dfd);
}

constexpr std::string_view kJournalPrefix = ".zorv-undo-";
constexpr std::string_view kJournalHeader = "zorv undo journal 1\n";

// One kept file: whether it existed and its bytes then. Or a shift (RunShifting): the files
// `shift` names (the first is `file`) moved down one place each.
struct Kept {
  std::filesystem::path file;  // as the journal's folder names it, taken lexically
  bool existed = false;
  std::string bytes;
  std::vector<std::filesystem::path> shift;  // a shift's places, in order; empty for a kept file
};

// A shift's record: its first place as the path, this mark, the other places a line each.
constexpr std::string_view kShiftMark = "s";

bool Missing(const std::filesystem::path& file) {
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

// A shift undone: the one place it left empty (the hole) is filled from the place above it,
// down to the first, whose bytes the journal keeps beside the shift. Stopped half-way, the
// undo finds the hole where it stopped.
WriteResult UndoShift(const std::vector<std::filesystem::path>& paths, std::vector<std::filesystem::path>* restored) {
  size_t hole = 0;
  while (hole < paths.size() && !Missing(paths[hole])) ++hole;
  if (hole == paths.size()) return {true, {}, {}, 0};
  for (size_t j = hole; j > 0; --j) {
    if (!MoveFileForChange(paths[j - 1], paths[j]))
      return {false, "cannot move " + paths[j - 1].string() + " back", paths[j], errno};
    if (restored != nullptr) restored->push_back(paths[j]);
  }
  return {true, {}, {}, 0};
}

std::string JournalName() {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(kJournalPrefix);
  uint64_t v = random() ^ static_cast<uint64_t>(getpid());
  for (int i = 0; i < 8; ++i) {
    name += kDigits[v % 36];
    v /= 36;
  }
  return name;
}

// "<length> " then the bytes, for each text: a path or content of any bytes reads back whole.
void Put(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ' ';
  out += text;
}

bool Take(std::string_view& in, std::string_view& text) {
  const size_t blank = in.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank > 19) return false;
  size_t length = 0;
  const auto [end, error] = std::from_chars(in.data(), in.data() + blank, length);
  if (error != std::errc() || end != in.data() + blank || length > in.size() - blank - 1) return false;
  text = in.substr(blank + 1, length);
  in.remove_prefix(blank + 1 + length);
  return true;
}

// Whether a file name is a journal's: the prefix and eight letters or digits, as JournalName
// makes it (a journal kept aside, "<journal>.damaged", is not one).
bool IsJournalName(std::string_view name) {
  if (!name.starts_with(kJournalPrefix) || name.size() != kJournalPrefix.size() + 8) return false;
  for (const char c : name.substr(kJournalPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Whether `file` (lexically normal) is `root` or lies below it.
bool Inside(const std::filesystem::path& file, const std::filesystem::path& root) {
  const std::filesystem::path relative = file.lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The files a journal keeps, each at its path taken lexically from the journal's folder; none,
// with `why`, when the journal is not one this program wrote whole or names a file outside
// `root` (empty: its own journal, which names what it wrote).
std::optional<std::vector<Kept>> ReadJournal(const std::filesystem::path& journal, const std::filesystem::path& root,
                                             std::string& why) {
  std::string bytes;
  if (!ReadWholeFile(journal, bytes, read_limit::kJournal, {kJournalHeader, true})) {
    const int error = errno;
    why = error == ELOOP    ? "it is a link"
          : error == EBADMSG ? "its header is not a journal's"
          : error == EFBIG   ? "it is larger than a journal can be"
                             : std::string("it cannot be read: ") + std::strerror(error);
    return std::nullopt;
  }
  std::string_view in = bytes;
  in.remove_prefix(kJournalHeader.size());
  const std::filesystem::path folder = journal.parent_path();
  std::vector<Kept> files;
  while (!in.empty()) {
    std::string_view path;
    std::string_view existed;
    std::string_view content;
    if (!Take(in, path) || !Take(in, existed) || !Take(in, content) || path.empty() ||
        path.find('\0') != std::string_view::npos) {
      why = "a record is not whole";
      return std::nullopt;
    }
    if (existed != "1" && existed != "0" && existed != kShiftMark) {
      why = "a record says neither that its file existed nor that it did not";
      return std::nullopt;
    }
    // Paths are relative to the journal's folder, as Begin writes them.
    const auto place = [&](std::string_view text) -> std::optional<std::filesystem::path> {
      const std::filesystem::path relative(text);
      const std::filesystem::path file = (folder / relative).lexically_normal();
      if (text.empty() || relative.is_absolute() || relative.has_root_name() || file.filename().empty() ||
          (!root.empty() && !Inside(file, root))) {
        why = "it names a file outside " + (root.empty() ? folder : root).string();
        return std::nullopt;
      }
      return file;
    };
    const std::optional<std::filesystem::path> file = place(path);
    if (!file) return std::nullopt;
    Kept kept{*file, existed == "1", {}, {}};
    if (existed == kShiftMark) {
      kept.shift.push_back(*file);
      for (std::string_view rest = content; !rest.empty();) {
        const size_t end = rest.find('\n');
        const std::optional<std::filesystem::path> next = place(rest.substr(0, end));
        if (!next) return std::nullopt;
        kept.shift.push_back(*next);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      }
    } else {
      kept.bytes = std::string(content);
    }
    files.push_back(std::move(kept));
  }
  return files;
}

// Renames a journal that is not used to "<journal>.damaged" (or "-2", ...), never over a file.
std::optional<std::filesystem::path> SetJournalAside(const std::filesystem::path& journal) {
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path kept = journal;
    kept += n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(kept, ec))) continue;
    if (renameat2(AT_FDCWD, journal.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
    // A file system without the no-replace rename: the free name was checked just now.
    if (errno == EINVAL && rename(journal.c_str(), kept.c_str()) == 0) return kept;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Puts back the files a journal keeps and drops it. `restored` gets the files changed.
WriteResult PutBack(const std::vector<Kept>& files, const std::filesystem::path& journal,
                    std::vector<std::filesystem::path>* restored) {
  WriteResult result;
  for (const Kept& kept : files) {
    const std::filesystem::path& file = kept.file;
    std::error_code ec;
    if (!kept.shift.empty()) {
      if (const WriteResult undone = UndoShift(kept.shift, restored); !undone) return undone;
      continue;
    }
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    if (kept.existed) {
      std::string now;
      if (there && ReadWholeFile(file, now, read_limit::kJournal) && now == kept.bytes) continue;
      if (const WriteResult written = WriteFileAtomic(file, kept.bytes); !written) return written;
    } else if (!there) {
      continue;
    } else if (!RemoveFileForChange(file)) {
      result.error = "cannot remove " + file.string();
      return result;
    }
    if (restored != nullptr) restored->push_back(file);
  }
  if (!RemoveFileForChange(journal)) {
    result.error = "cannot remove " + journal.string();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace

bool RemoveFileForChange(const std::filesystem::path& file) {
  if (!WatchFileWrite(file) || !AtomicWriteMayGoOn(file)) return false;
  return unlink(file.c_str()) == 0 || errno == ENOENT;
}

bool MoveFileForChange(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!AtomicWriteMayGoOn(to)) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

// What an open change has kept so far: the journal's bytes as written, and which files.
struct FileChange::Journal {
  std::filesystem::path folder;  // the first kept file's; the journal's paths are relative to it
  std::filesystem::path path;    // empty until the first file is kept
  std::string bytes{kJournalHeader};
  std::set<std::filesystem::path> kept;

  // Keeps the files not kept yet, then writes the journal whole: only after that may they
  // change. What failed (the first file's failure), or ok.
  WriteResult Keep(const std::vector<std::filesystem::path>& files) {
    std::error_code ec;
    std::string more;
    std::vector<std::filesystem::path> adding;
    for (const std::filesystem::path& file : files) {
      const std::filesystem::path absolute = std::filesystem::absolute(file, ec).lexically_normal();
      if (kept.contains(absolute) ||
          std::find(adding.begin(), adding.end(), absolute) != adding.end())
        continue;
      if (folder.empty()) folder = absolute.parent_path();
      std::string content;
      const bool existed = std::filesystem::exists(std::filesystem::symlink_status(absolute, ec));
      if (existed && !ReadWholeFile(absolute, content))
        return {false, absolute.string() + " cannot be read to keep it", file, EACCES};
      Put(more, absolute.lexically_relative(folder).string());
      Put(more, existed ? "1" : "0");
      Put(more, content);
      adding.push_back(absolute);
    }
    if (adding.empty()) return {true, {}, {}, 0};
    if (path.empty()) path = folder / JournalName();
    if (WriteResult written = WriteFileAtomic(path, bytes + more); !written) {
      // The journal goes where the change's first file goes: its failure is that file's.
      written.file = files.front();
      return written;
    }
    bytes += more;
    kept.insert(adding.begin(), adding.end());
    return {true, {}, {}, 0};
  }
};

namespace {
// The change open on this thread, if any.
thread_local FileChange::Journal* openChange = nullptr;
}  // namespace

std::optional<FileChange> FileChange::Begin(const std::vector<std::filesystem::path>& files, WriteResult& failed,
                                            const std::vector<std::filesystem::path>& shift) {
  auto journal = std::make_shared<Journal>();
  // The shift first: put back, it leaves its first place empty for that file's kept bytes
  // (shift[0] is among `files`).
  if (!shift.empty() && !files.empty()) {
    std::error_code ec;
    journal->folder = std::filesystem::absolute(files.front(), ec).lexically_normal().parent_path();
    const auto relative = [&](const std::filesystem::path& p) {
      return std::filesystem::absolute(p, ec).lexically_normal().lexically_relative(journal->folder).string();
    };
    std::string rest;
    for (size_t i = 1; i < shift.size(); ++i) {
      if (i > 1) rest += '\n';
      rest += relative(shift[i]);
    }
    Put(journal->bytes, relative(shift.front()));
    Put(journal->bytes, kShiftMark);
    Put(journal->bytes, rest);
  }
  if (WriteResult kept = journal->Keep(files); !kept) {
    failed = std::move(kept);
    return std::nullopt;
  }
  FileWriteWatch before = SetFileWriteWatch([journal](const std::filesystem::path& target) {
    return journal->Keep({target});
  });
  openChange = journal.get();
  return FileChange(std::move(journal), std::move(before));
}

WriteResult FileChange::Run(const std::vector<std::filesystem::path>& files,
                            const std::function<WriteResult()>& write) {
  if (openChange != nullptr) {
    // Part of the change this thread has open: its journal keeps these files too.
    if (WriteResult kept = openChange->Keep(files); !kept) return kept;
    return write();
  }
  WriteResult result;
  std::optional<FileChange> change = Begin(files, result);
  if (!change) return result;
  result = write();
  if (result && !change->Commit()) {
    const std::filesystem::path first = files.empty() ? change->journal_->path : files.front();
    result = {false, "the change could not be finished", first, 0};
  }
  if (!result) {
    if (const WriteResult undone = change->Undo(); !undone) LogError("a change could not be undone: " + undone.error);
  }
  return result;
}

WriteResult FileChange::RunShifting(const std::vector<std::filesystem::path>& files,
                                    const std::vector<std::filesystem::path>& shift,
                                    const std::function<WriteResult()>& write) {
  for (const std::filesystem::path& file : shift) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)))
      return {false, file.string() + " is not a file that can be moved", file, ENOENT};
  }
  WriteResult result;
  std::optional<FileChange> change = Begin(files, result, shift);
  if (!change) return result;
  result = {true, {}, {}, 0};
  for (size_t i = 1; i < shift.size() && result; ++i) {
    if (!MoveFileForChange(shift[i], shift[i - 1]))
      result = {false, "cannot move " + shift[i].string() + " to " + shift[i - 1].string(), shift[i - 1], errno};
  }
  // A shift of one file empties its one place.
  if (result && shift.size() == 1 && !RemoveFileForChange(shift.front()))
    result = {false, "cannot remove " + shift.front().string(), shift.front(), errno};
  // The moves reach the disk before anything counts on them.
  if (result && !shift.empty()) SyncFolderNames(shift.front().parent_path());
  if (result) result = write();
  if (result && !change->Commit()) result = {false, "the change could not be finished", files.front(), 0};
  if (!result) {
    if (const WriteResult undone = change->Undo(); !undone) LogError("a change could not be undone: " + undone.error);
  }
  return result;
}

FileChange::FileChange(FileChange&& other) noexcept
    : journal_(std::move(other.journal_)), before_(std::move(other.before_)) {
  other.journal_.reset();
}

FileChange::~FileChange() {
  if (!journal_) return;
  if (const WriteResult undone = Undo(); !undone) LogError("an unfinished change could not be undone: " + undone.error);
}

void FileChange::Close() {
  if (openChange == journal_.get()) {
    SetFileWriteWatch(std::move(before_));
    openChange = nullptr;
  }
}

bool FileChange::Commit() {
  if (!journal_) return true;
  Close();
  if (!journal_->path.empty() && !RemoveFileForChange(journal_->path)) return false;
  journal_.reset();
  return true;
}

WriteResult FileChange::Undo() {
  if (!journal_) return {true, {}};
  // Putting back is no part of the change.
  Close();
  if (journal_->path.empty()) {
    journal_.reset();
    return {true, {}};
  }
  std::string why;
  const std::optional<std::vector<Kept>> files = ReadJournal(journal_->path, {}, why);
  if (!files) return {false, journal_->path.string() + " cannot be used: " + why, {}, 0};
  WriteResult undone = PutBack(*files, journal_->path, nullptr);
  if (undone) journal_.reset();
  return undone;
}

Recovery RecoverInterruptedChanges(const std::filesystem::path& root) {
  Recovery recovery;
  std::error_code ec;
  const std::filesystem::path normalRoot = std::filesystem::absolute(root, ec).lexically_normal();
  std::vector<std::filesystem::path> journals;
  WalkFolder(normalRoot, [&journals](const std::filesystem::directory_entry& entry) {
    std::error_code typeError;
    // A link named like a journal is found too, to be set aside.
    if (IsJournalName(entry.path().filename().string()) &&
        (entry.is_symlink(typeError) || entry.is_regular_file(typeError)))
      journals.push_back(entry.path());
  });
  for (const std::filesystem::path& journal : journals) {
    std::string why;
    const std::optional<std::vector<Kept>> files = ReadJournal(journal, normalRoot, why);
    if (!files) {
      if (const std::optional<std::filesystem::path> kept = SetJournalAside(journal)) {
        LogWarning("the undo journal " + journal.string() + " was not used (" + why + "); it is kept as " +
                   kept->string());
        recovery.setAside.push_back(*kept);
      } else {
        recovery.errors.push_back("the undo journal " + journal.string() + " was not used (" + why +
                                  ") and cannot be set aside");
      }
      continue;
    }
    if (const WriteResult put = PutBack(*files, journal, &recovery.restored); put) {
      ++recovery.changes;
    } else {
      recovery.errors.push_back("an interrupted change could not be undone: " + put.error);
    }
  }
  for (const std::string& error : recovery.errors) LogError(error);
  return recovery;
}

}  // namespace zorv
