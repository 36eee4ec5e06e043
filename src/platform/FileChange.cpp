#include "platform/FileChange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>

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
// `relative` and those `bytes` names (one relative path a line) moved down one place each.
struct Kept {
  std::filesystem::path relative;
  bool existed = false;
  std::string bytes;
  bool shift = false;
};

constexpr std::string_view kShiftMark = "s";

std::vector<std::filesystem::path> ShiftPaths(const std::filesystem::path& folder, const Kept& kept) {
  std::vector<std::filesystem::path> paths{folder / kept.relative};
  std::string_view rest = kept.bytes;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    paths.push_back(folder / std::filesystem::path(std::string(rest.substr(0, end))));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return paths;
}

bool Missing(const std::filesystem::path& file) {
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

// A shift undone: the one place it left empty (the hole) is filled from the place above it,
// down to the first, whose bytes the journal keeps beside the shift. Stopped half-way, the
// undo finds the hole where it stopped.
WriteResult UndoShift(const std::vector<std::filesystem::path>& paths) {
  size_t hole = 0;
  while (hole < paths.size() && !Missing(paths[hole])) ++hole;
  if (hole == paths.size()) return {true, {}, {}, 0};
  for (size_t j = hole; j > 0; --j) {
    if (!MoveFileForChange(paths[j - 1], paths[j]))
      return {false, "cannot move " + paths[j - 1].string() + " back", paths[j], errno};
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

std::optional<std::vector<Kept>> ReadJournal(const std::filesystem::path& journal) {
  std::string bytes;
  if (!ReadWholeFile(journal, bytes)) return std::nullopt;
  std::string_view in = bytes;
  if (!in.starts_with(kJournalHeader)) return std::nullopt;
  in.remove_prefix(kJournalHeader.size());
  std::vector<Kept> files;
  while (!in.empty()) {
    std::string_view path;
    std::string_view existed;
    std::string_view content;
    if (!Take(in, path) || !Take(in, existed) || !Take(in, content) || path.empty()) return std::nullopt;
    const std::filesystem::path relative(path);
    // Paths are relative to the journal's folder, as Begin writes them.
    if (relative.is_absolute()) return std::nullopt;
    files.push_back({relative, existed == "1", std::string(content), existed == kShiftMark});
    if (files.back().shift) {
      for (const std::filesystem::path& p : ShiftPaths({}, files.back()))
        if (p.empty() || p.is_absolute()) return std::nullopt;
    }
  }
  return files;
}

WriteResult PutBack(const std::filesystem::path& journal) {
  WriteResult result;
  const std::optional<std::vector<Kept>> files = ReadJournal(journal);
  if (!files) {
    result.error = journal.string() + " is not an undo journal; it is left as it is";
    return result;
  }
  const std::filesystem::path folder = journal.parent_path();
  for (const Kept& kept : *files) {
    const std::filesystem::path file = folder / kept.relative;
    if (kept.shift) {
      if (const WriteResult undone = UndoShift(ShiftPaths(folder, kept)); !undone) return undone;
    } else if (kept.existed) {
      std::string now;
      if (ReadWholeFile(file, now) && now == kept.bytes) continue;
      if (const WriteResult written = WriteFileAtomic(file, kept.bytes); !written) return written;
    } else if (!RemoveFileForChange(file)) {
      result.error = "cannot remove " + file.string();
      return result;
    }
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
  if (!AtomicWriteMayGoOn(file)) return false;
  return unlink(file.c_str()) == 0 || errno == ENOENT;
}

bool MoveFileForChange(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!AtomicWriteMayGoOn(to)) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

std::optional<FileChange> FileChange::Begin(const std::vector<std::filesystem::path>& files, WriteResult& failed,
                                            const std::vector<std::filesystem::path>& shift) {
  if (files.empty()) {
    failed = {false, "no file to change", {}, 0};
    return std::nullopt;
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(files.front(), ec).parent_path();
  std::string journal(kJournalHeader);
  // The shift first: put back, it leaves its first place empty for that file's kept bytes.
  if (!shift.empty()) {
    std::string rest;
    for (size_t i = 1; i < shift.size(); ++i) {
      if (i > 1) rest += '\n';
      rest += std::filesystem::absolute(shift[i], ec).lexically_relative(folder).string();
    }
    Put(journal, std::filesystem::absolute(shift.front(), ec).lexically_relative(folder).string());
    Put(journal, kShiftMark);
    Put(journal, rest);
  }
  for (const std::filesystem::path& file : files) {
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    std::string bytes;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(absolute, ec));
    if (existed && !ReadWholeFile(absolute, bytes)) {
      failed = {false, absolute.string() + " cannot be read to keep it", file, EACCES};
      return std::nullopt;
    }
    Put(journal, absolute.lexically_relative(folder).string());
    Put(journal, existed ? "1" : "0");
    Put(journal, bytes);
  }
  const std::filesystem::path path = folder / JournalName();
  if (WriteResult written = WriteFileAtomic(path, journal); !written) {
    // The journal goes where the first file goes: its failure is that file's.
    written.file = files.front();
    failed = std::move(written);
    return std::nullopt;
  }
  return FileChange(path);
}

WriteResult FileChange::Run(const std::vector<std::filesystem::path>& files,
                            const std::function<WriteResult()>& write) {
  WriteResult result;
  std::optional<FileChange> change = Begin(files, result);
  if (!change) return result;
  result = write();
  if (result && !change->Commit()) result = {false, "the change could not be finished", files.front(), 0};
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

FileChange::FileChange(FileChange&& other) noexcept : journal_(std::move(other.journal_)) { other.journal_.clear(); }

FileChange::~FileChange() {
  if (journal_.empty()) return;
  if (const WriteResult undone = Undo(); !undone) LogError("an unfinished change could not be undone: " + undone.error);
}

bool FileChange::Commit() {
  if (journal_.empty()) return true;
  if (!RemoveFileForChange(journal_)) return false;
  journal_.clear();
  return true;
}

WriteResult FileChange::Undo() {
  if (journal_.empty()) return {true, {}};
  WriteResult undone = PutBack(journal_);
  if (undone) journal_.clear();
  return undone;
}

int RecoverInterruptedChanges(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> journals;
  std::error_code ec;
  auto it = std::filesystem::recursive_directory_iterator(
      folder, std::filesystem::directory_options::skip_permission_denied, ec);
  for (const auto end = std::filesystem::recursive_directory_iterator(); !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && it->path().filename().string().starts_with(kJournalPrefix))
      journals.push_back(it->path());
  }
  int undone = 0;
  for (const std::filesystem::path& journal : journals) {
    if (const WriteResult put = PutBack(journal); put) {
      ++undone;
    } else {
      LogError("an interrupted change could not be undone: " + put.error);
    }
  }
  return undone;
}

}  // namespace zorv
