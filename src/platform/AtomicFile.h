#pragma once

// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the target's folder, are flushed to disk, and the temporary file is
// renamed over the target. Until the rename, the old file stays as it was.
// A target that is a symbolic link stays one: the file it names is replaced. A target this
// user may not write (access()), or without any write permission at all, is read-only: the
// write fails and the file stays. A target that is not a regular file (a FIFO, a device) is
// never written over. When the folder takes no temporary file (this user may not create
// files there) but the target may be written, the target is written in place: space for
// the bytes is reserved first, so a full disk leaves it as it was.
// Temporary files are named ".<target's name>.tmp-<8 letters or digits>", the name cut so
// that the whole fits the file-name limit; RemoveStaleTemporaryFiles removes the ones a
// stopped process left behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zorv {

struct WriteResult {
  bool ok = false;
  std::string error;  // what went wrong, for a log line or a message; empty when ok
  // When not ok: the user's file that was not written (never a temporary one), and the
  // system's reason (errno: ENOSPC a full disk, EACCES read-only, ...; 0 when none).
  std::filesystem::path file;
  int errorNumber = 0;
  explicit operator bool() const { return ok; }
};

WriteResult WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// The write that failed last on this thread (its file and reason), for the message of a
// failed save whose own result says no more than that it failed (an INI write, say).
WriteResult LastFailedWrite();

// The same for a file too large to hold in memory at once: produce hands the bytes to
// write() piece by piece, in order; write() returns false once writing has failed (produce
// may stop then). Large files are handed to the disk while they are written.
using AtomicWriteSink = std::function<bool(std::string_view piece)>;
WriteResult WriteFileAtomicPieces(const std::filesystem::path& target,
                                  const std::function<void(const AtomicWriteSink& write)>& produce);

// The same write without flushing: the file is renamed into place unflushed, for many files
// of one folder whose writer flushes them together afterwards (SyncFolder) and records them
// as written only then. Until then a stopped system may leave such a file empty or old.
WriteResult WriteFileAtomicUnsynced(const std::filesystem::path& target, std::string_view bytes);
// Flushes what was written to the folder's file system and the folder's names, once for every
// file written there unflushed. False when the folder cannot be opened or flushed.
bool SyncFolder(const std::filesystem::path& folder);

// Keeps `bytes` as a backup without ever writing over an earlier one: at `wanted` when that
// name is free, else at the first free "<stem>_<n><extension>" beside it (n = 2, 3, ...).
// When one of those files holds the same bytes already, nothing is written and its path is
// given.
struct BackupResult {
  bool ok = false;
  std::filesystem::path path;  // where the bytes are kept
  std::string error;
  explicit operator bool() const { return ok; }
};
BackupResult WriteBackupFile(const std::filesystem::path& wanted, std::string_view bytes);
// A backup of a file as it is now, beside it as "<stem>_back<extension>" (numbered as above).
// Nothing to keep (no such file) counts as done, with an empty path.
BackupResult BackUpFile(const std::filesystem::path& file);

// The most bytes a file of each kind may hold: a larger file is refused unread, whatever its
// size claims (a sparse file of a terabyte takes no room on the disk), so that no file can
// take the program's memory. Every read of a user's file goes through ReadWholeFile with one
// of these.
namespace read_limit {
inline constexpr uint64_t kIni = uint64_t{4} << 20;         // settings, colours, key matrices, feature files
inline constexpr uint64_t kDocument = uint64_t{64} << 20;   // a configuration, profile, exchange or macro file
inline constexpr uint64_t kJournal = uint64_t{512} << 20;   // an undo journal: the documents of one change
inline constexpr uint64_t kArchive = uint64_t{256} << 20;   // the device catalogue archive
}  // namespace read_limit

// Reads a whole file of at most `limit` bytes. Returns false when it cannot be opened or read,
// for anything but a regular file (a FIFO is never waited on), and for a file larger than
// `limit` (errno is EFBIG then).
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes,
                   uint64_t limit = read_limit::kDocument);
// The same for a file whose form is checked before it is read whole: its first bytes must be
// `head` (only those are read when they differ; errno EBADMSG), and with `refuseLink` a
// symbolic link is refused (errno ELOOP): a record that names files must be the file itself.
struct ReadCheck {
  std::string_view head;
  bool refuseLink = false;
};
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, uint64_t limit, const ReadCheck& check);

// Whether a file name is one of the temporary names above.
bool IsTemporaryFileName(std::string_view name);
// Removes the temporary files below `folder` (its sub-folders too) that an interrupted write
// left: only while no other write of this program runs, that is at start. The number removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

// A change of several files in progress on this thread (FileChange) watches every write and
// removal of a file made on this thread: the watch runs before the file is touched (never for
// the writes the watch itself makes), to keep the file as it is; a failed result fails the
// write, which then touches nothing. Sets this thread's watch (empty: none) and gives back the
// one it replaces.
using FileWriteWatch = std::function<WriteResult(const std::filesystem::path& target)>;
FileWriteWatch SetFileWriteWatch(FileWriteWatch watch);
// Runs this thread's watch for `target` (ok without one): for the other file changes of this
// layer (removals).
WriteResult WatchFileWrite(const std::filesystem::path& target);

// For tests: called after the temporary file is complete and before the rename. Returning
// false abandons the write as if the process had stopped there (the temporary file is
// removed, the target is left alone). Pass an empty function to remove the hook.
using AtomicWriteHook = std::function<bool(const std::filesystem::path& target)>;
void SetAtomicWriteHookForTesting(AtomicWriteHook hook);
// Whether the hook lets a change of `target` go on (always, without a hook): for the other
// file changes of this layer (removals), which a test stops the same way.
bool AtomicWriteMayGoOn(const std::filesystem::path& target);

// For tests: the system's answers a write meets, as errno values (0: as the system answers).
// CreateTemporary: creating the temporary file (EACCES: a folder this user cannot write);
// Write: writing the bytes (ENOSPC: a full disk), in a temporary file or in place.
enum class AtomicWriteStage { CreateTemporary, Write };
using AtomicWriteErrorHook = std::function<int(const std::filesystem::path& target, AtomicWriteStage stage)>;
void SetAtomicWriteErrorsForTesting(AtomicWriteErrorHook hook);

}  // namespace zorv
