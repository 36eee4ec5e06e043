#include "AtomicFile.h"

#include "platform/FolderFiles.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorv {
namespace {

std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
AtomicWriteHook& Hook() {
  static AtomicWriteHook hook;
  return hook;
}
AtomicWriteErrorHook& ErrorHook() {
  static AtomicWriteErrorHook hook;
  return hook;
}

// The errno a test makes this stage of the write meet; 0 when none.
int InjectedError(const std::filesystem::path& target, AtomicWriteStage stage) {
  std::lock_guard lock(HookMutex());
  return ErrorHook() ? ErrorHook()(target, stage) : 0;
}

// Whether a test stops the write here, as if the process had stopped.
bool StoppedByHook(const std::filesystem::path& target) {
  std::lock_guard lock(HookMutex());
  return Hook() && !Hook()(target);
}

constexpr off_t kEarlyFlushSize = 8 << 20;
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kSuffixLetters = 8;

// Every message names the user's file, never the temporary one.
std::string Errno(const char* what, const std::filesystem::path& p, int error = errno) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(error);
}

std::string RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  uint64_t v = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(getpid());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (size_t i = 0; i < kSuffixLetters; ++i) {
    out += kDigits[v % 36];
    v /= 36;
  }
  return out;
}

// ".<name>.tmp-<suffix>", the name cut so that the whole fits the folder's name limit.
std::string TemporaryName(const std::filesystem::path& folder, const std::string& name) {
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const size_t room = static_cast<size_t>(limit) - 1 - kTemporaryMark.size() - kSuffixLetters;
  return "." + name.substr(0, std::min(name.size(), room)) + std::string(kTemporaryMark) + RandomSuffix();
}

// Writes what `produce` hands over to `fd`, starting the disk early on large files. The error,
// naming `target`; empty when everything was written.
std::string WriteProduced(int fd, const std::filesystem::path& target,
                          const std::function<void(const AtomicWriteSink& write)>& produce, int& errorNumber) {
  std::string writeError;
  off_t written = 0;
  off_t flushedUpTo = 0;
  const int injected = InjectedError(target, AtomicWriteStage::Write);
  produce([&](std::string_view bytes) {
    if (!writeError.empty()) return false;
    if (injected != 0) {
      errorNumber = injected;
      writeError = Errno("cannot write", target, injected);
      return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        errorNumber = errno;
        writeError = Errno("cannot write", target);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    written += static_cast<off_t>(bytes.size());
    // Start the disk on what is written so far, so that the final flush has less to wait for.
    if (written - flushedUpTo >= kEarlyFlushSize) {
      sync_file_range(fd, flushedUpTo, written - flushedUpTo, SYNC_FILE_RANGE_WRITE);
      flushedUpTo = written;
    }
    return true;
  });
  if (writeError.empty() && injected != 0) {
    errorNumber = injected;
    writeError = Errno("cannot write", target, injected);
  }
  return writeError;
}

// The target written over where it is, for a folder that takes no temporary file. The bytes
// are gathered first and their room on the disk reserved, so that a full disk leaves the
// file as it was. New bytes shorter than the old ones are padded with blanks to the old
// length and go over them in one write, and only then is the file cut: a stop between the
// two leaves the new content followed by blanks (which the JSON and INI readers take as the
// new content), never the old content's tail after the new.
WriteResult WriteInPlace(const std::filesystem::path& target,
                         const std::function<void(const AtomicWriteSink& write)>& produce) {
  WriteResult result;
  result.file = target;
  std::string bytes;
  produce([&bytes](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    result.errorNumber = errno;
    result.error = Errno("cannot write", target);
    return result;
  }
  auto fail = [&](std::string error, int number = errno) {
    close(fd);
    result.errorNumber = number;
    result.error = std::move(error);
    return result;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(target.string() + " is not a regular file", EINVAL);
  const size_t length = bytes.size();
  if (static_cast<uint64_t>(st.st_size) > length) bytes.append(static_cast<size_t>(st.st_size) - length, ' ');
  if (!bytes.empty()) {
    if (const int injected = InjectedError(target, AtomicWriteStage::Write); injected != 0)
      return fail(Errno("cannot write", target, injected), injected);
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP)
      return fail(Errno("cannot write", target));
  }
  if (StoppedByHook(target)) return fail("write of " + target.string() + " abandoned before it began", 0);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Errno("cannot write", target));
    }
    done += static_cast<size_t>(n);
  }
  if (fdatasync(fd) != 0) return fail(Errno("cannot flush", target));
  if (StoppedByHook(target)) return fail("write of " + target.string() + " abandoned before the padding was cut", 0);
  if (ftruncate(fd, static_cast<off_t>(length)) != 0) return fail(Errno("cannot write", target));
  if (fsync(fd) != 0) return fail(Errno("cannot flush", target));
  if (close(fd) != 0) {
    result.errorNumber = errno;
    result.error = Errno("cannot close", target);
    return result;
  }
  result = WriteResult{true, {}, {}, 0};
  return result;
}

}  // namespace

void SetAtomicWriteHookForTesting(AtomicWriteHook hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

bool AtomicWriteMayGoOn(const std::filesystem::path& target) { return !StoppedByHook(target); }

void SetAtomicWriteErrorsForTesting(AtomicWriteErrorHook hook) {
  std::lock_guard lock(HookMutex());
  ErrorHook() = std::move(hook);
}

WriteResult WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
  return WriteFileAtomicPieces(target, [bytes](const AtomicWriteSink& write) { write(bytes); });
}

namespace {
thread_local WriteResult lastFailedWrite;
thread_local FileWriteWatch writeWatch;
thread_local bool watching = false;  // the watch runs: its own writes are not watched
}  // namespace

WriteResult LastFailedWrite() { return lastFailedWrite; }

FileWriteWatch SetFileWriteWatch(FileWriteWatch watch) { return std::exchange(writeWatch, std::move(watch)); }

WriteResult WatchFileWrite(const std::filesystem::path& target) {
  if (!writeWatch || watching) return {true, {}, {}, 0};
  watching = true;
  WriteResult kept = writeWatch(target);
  watching = false;
  if (!kept && kept.file.empty()) kept.file = target;
  return kept;
}

// The file a path names at the end of its symbolic links (the path itself when it is none).
std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(at, ec); ++hops) {
    const std::filesystem::path link = std::filesystem::read_symlink(at, ec);
    if (ec) break;
    at = link.is_absolute() ? link : at.parent_path() / link;
  }
  return at;
}

namespace {
WriteResult WritePieces(const std::filesystem::path& requested,
                        const std::function<void(const AtomicWriteSink& write)>& produce, bool sync = true);
}  // namespace

WriteResult WriteFileAtomicPieces(const std::filesystem::path& requested,
                                  const std::function<void(const AtomicWriteSink& write)>& produce) {
  WriteResult result = WatchFileWrite(requested);
  if (result) result = WritePieces(requested, produce);
  if (!result) lastFailedWrite = result;
  return result;
}

WriteResult WriteFileAtomicUnsynced(const std::filesystem::path& target, std::string_view bytes) {
  WriteResult result =
      WritePieces(target, [bytes](const AtomicWriteSink& write) { write(bytes); }, false);
  if (!result) lastFailedWrite = result;
  return result;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  // The files' data (of the folder's file system), then the folder's names.
  const bool synced = syncfs(dfd) == 0 && fsync(dfd) == 0;
  close(dfd);
  return synced;
}

namespace {

WriteResult WritePieces(const std::filesystem::path& requested,
                        const std::function<void(const AtomicWriteSink& write)>& produce, bool sync) {
  WriteResult result;
  // A link stays a link: the file it names is replaced.
  const std::filesystem::path target = FollowLinks(requested);
  result.file = requested;
  struct stat current {};
  const bool exists = stat(target.c_str(), &current) == 0;
  if (exists && !S_ISREG(current.st_mode)) {
    result.errorNumber = EINVAL;
    result.error = target.string() + " is not a regular file";
    return result;
  }
  // Read-only is what this user may not write; a file without any write permission is
  // read-only for us too, whoever we run as. Replacing another user's file because the
  // folder is ours would take it from its owner.
  if (exists && ((current.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
    result.errorNumber = EACCES;
    result.error = target.string() + " is read-only";
    return result;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file is created with mode 0666, so the kernel applies the process's umask
  // (asking for the umask would change it for every thread for a moment).
  int fd = -1;
  std::filesystem::path tmp;
  if (const int injected = InjectedError(target, AtomicWriteStage::CreateTemporary); injected != 0) {
    errno = injected;
  } else {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      tmp = folder / TemporaryName(folder, target.filename().string());
      fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    // A folder this user may not add to, holding a file this user may write: written there.
    if (exists && (errno == EACCES || errno == EPERM)) {
      WriteResult inPlace = WriteInPlace(target, produce);
      inPlace.file = requested;
      return inPlace;
    }
    result.errorNumber = errno;
    result.error = Errno("cannot create a temporary file for", target);
    return result;
  }
  auto fail = [&](std::string error, int number = errno) {
    close(fd);
    unlink(tmp.c_str());
    result.errorNumber = number;
    result.error = std::move(error);
    return result;
  };

  // Keep the permissions of the file being replaced.
  if (exists && fchmod(fd, current.st_mode & 07777) != 0) return fail(Errno("cannot set permissions of", target));

  int writeErrno = 0;
  if (std::string writeError = WriteProduced(fd, target, produce, writeErrno); !writeError.empty())
    return fail(writeError, writeErrno);
  if (sync && fsync(fd) != 0) return fail(Errno("cannot flush", target));
  if (close(fd) != 0) {
    result.errorNumber = errno;
    unlink(tmp.c_str());
    result.error = Errno("cannot close", target);
    return result;
  }

  if (StoppedByHook(target)) {
    unlink(tmp.c_str());
    result.error = "write of " + target.string() + " abandoned before the rename";
    return result;
  }

  if (rename(tmp.c_str(), target.c_str()) != 0) {
    result.errorNumber = errno;
    result.error = Errno("cannot rename into", target);
    unlink(tmp.c_str());
    return result;
  }
  // Make the rename itself durable.
  const int dfd = sync ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  result = WriteResult{true, {}, {}, 0};
  return result;
}

}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  const size_t tail = kTemporaryMark.size() + kSuffixLetters;
  if (name.size() < 2 + tail || name.front() != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (!end.starts_with(kTemporaryMark)) return false;
  for (const char c : end.substr(kTemporaryMark.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& folder) {
  int removed = 0;
  WalkFolder(folder, [&removed](const std::filesystem::directory_entry& entry) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) return;
    if (!IsTemporaryFileName(entry.path().filename().string())) return;
    if (unlink(entry.path().c_str()) == 0) ++removed;
  });
  return removed;
}

BackupResult WriteBackupFile(const std::filesystem::path& wanted, std::string_view bytes) {
  BackupResult result;
  const std::string stem = wanted.stem().string();
  const std::string extension = wanted.extension().string();
  for (int n = 1; n < 10000; ++n) {
    const std::filesystem::path candidate =
        n == 1 ? wanted : wanted.parent_path() / (stem + "_" + std::to_string(n) + extension);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) {
      std::string held;
      if (ReadWholeFile(candidate, held) && held == bytes) {
        result.ok = true;  // kept already
        result.path = candidate;
        return result;
      }
      continue;
    }
    const WriteResult written = WriteFileAtomic(candidate, bytes);
    result.ok = written.ok;
    result.error = written.error;
    result.path = candidate;
    return result;
  }
  result.error = "no free backup name beside " + wanted.string();
  return result;
}

BackupResult BackUpFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {true, {}, {}};
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return {false, {}, "cannot read " + file.string() + " to keep a backup"};
  return WriteBackupFile(
      file.parent_path() / (file.stem().string() + "_back" + file.extension().string()), bytes);
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, uint64_t limit) {
  return ReadWholeFile(file, bytes, limit, ReadCheck{});
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, uint64_t limit, const ReadCheck& check) {
  // Not blocking: opening a FIFO would wait for a writer.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (check.refuseLink ? O_NOFOLLOW : 0));
  if (fd < 0) return false;
  const auto refuse = [fd](int error) {
    close(fd);
    errno = error;
    return false;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(EINVAL);
  std::string out;
  char buf[65536];
  // The head first: a file of another form is not read further, whatever its size.
  while (out.size() < check.head.size()) {
    const ssize_t n = read(fd, buf, check.head.size() - out.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(errno);
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  if (out != check.head) return refuse(EBADMSG);
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) return refuse(EFBIG);
  out.reserve(static_cast<size_t>(st.st_size));
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(errno);
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (static_cast<uint64_t>(n) > limit - out.size()) return refuse(EFBIG);
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  bytes = std::move(out);
  return true;
}

}  // namespace zorv
