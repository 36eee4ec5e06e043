#pragma once

// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the target's folder, are flushed to disk, and the temporary file is
// renamed over the target. Until the rename, the old file stays as it was.
// A target that is a symbolic link stays one: the file it names is replaced. A target
// without any write permission is read-only: the write fails and the file stays.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zorv {

struct WriteResult {
  bool ok = false;
  std::string error;  // what went wrong, for a log line or a message; empty when ok
  explicit operator bool() const { return ok; }
};

WriteResult WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// The same for a file too large to hold in memory at once: produce hands the bytes to
// write() piece by piece, in order; write() returns false once writing has failed (produce
// may stop then). Large files are handed to the disk while they are written.
using AtomicWriteSink = std::function<bool(std::string_view piece)>;
WriteResult WriteFileAtomicPieces(const std::filesystem::path& target,
                                  const std::function<void(const AtomicWriteSink& write)>& produce);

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

// Reads a whole file. Returns false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

// For tests: called after the temporary file is complete and before the rename. Returning
// false abandons the write as if the process had stopped there (the temporary file is
// removed, the target is left alone). Pass an empty function to remove the hook.
using AtomicWriteHook = std::function<bool(const std::filesystem::path& target)>;
void SetAtomicWriteHookForTesting(AtomicWriteHook hook);

}  // namespace zorv
