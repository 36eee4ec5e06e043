#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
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

constexpr off_t kEarlyFlushSize = 8 << 20;

std::string Errno(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

std::string RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  uint64_t v = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(getpid());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out += kDigits[v % 36];
    v /= 36;
  }
  return out;
}

}  // namespace

void SetAtomicWriteHookForTesting(AtomicWriteHook hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

WriteResult WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
  return WriteFileAtomicPieces(target, [bytes](const AtomicWriteSink& write) { write(bytes); });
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

WriteResult WriteFileAtomicPieces(const std::filesystem::path& requested,
                                  const std::function<void(const AtomicWriteSink& write)>& produce) {
  WriteResult result;
  // A link stays a link: the file it names is replaced.
  const std::filesystem::path target = FollowLinks(requested);
  // A file without any write permission is read-only for us too, whoever we run as.
  if (struct stat current {}; stat(target.c_str(), &current) == 0 && (current.st_mode & 0222) == 0) {
    result.error = target.string() + " is read-only";
    return result;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file is created with mode 0666, so the kernel applies the process's umask
  // (asking for the umask would change it for every thread for a moment).
  int fd = -1;
  std::filesystem::path tmp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = folder / ("." + target.filename().string() + ".tmp-" + RandomSuffix());
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    result.error = Errno("cannot create a temporary file for", target);
    return result;
  }
  auto fail = [&](std::string error) {
    close(fd);
    unlink(tmp.c_str());
    result.error = std::move(error);
    return result;
  };

  // Keep the permissions of the file being replaced.
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0) {
    return fail(Errno("cannot set permissions of", tmp));
  }

  std::string writeError;
  off_t written = 0;
  off_t flushedUpTo = 0;
  produce([&](std::string_view bytes) {
    if (!writeError.empty()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        writeError = Errno("cannot write", tmp);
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
  if (!writeError.empty()) return fail(writeError);
  if (fsync(fd) != 0) return fail(Errno("cannot flush", tmp));
  if (close(fd) != 0) {
    unlink(tmp.c_str());
    result.error = Errno("cannot close", tmp);
    return result;
  }

  {
    std::lock_guard lock(HookMutex());
    if (Hook() && !Hook()(target)) {
      unlink(tmp.c_str());
      result.error = "write of " + target.string() + " abandoned before the rename";
      return result;
    }
  }

  if (rename(tmp.c_str(), target.c_str()) != 0) {
    result.error = Errno("cannot rename into", target);
    unlink(tmp.c_str());
    return result;
  }
  // Make the rename itself durable.
  const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  result.ok = true;
  return result;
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

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  bytes = std::move(out);
  return true;
}

}  // namespace zorv
