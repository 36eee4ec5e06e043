#pragma once

// A change of several files that lands whole or not at all, even when the process is stopped
// half-way: before the first file is written, the present content of every file the change
// touches is kept in an undo journal (".zorv-undo-<8 letters or digits>" beside the first
// file, paths relative to it). Commit drops the journal once every write went through; Undo
// puts every file back now (a failed write); the next start finds a journal a stopped process
// left and puts its files back (RecoverInterruptedChanges), so that the files hold the old
// state or the new one, never a mix.
//
// Each write of the change still goes through WriteFileAtomic; the journal itself is written
// whole the same way. UI thread or any one thread per change.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace zorv {

class FileChange {
 public:
  // Keeps the content of `files` as it is now (a missing file is kept as missing). None, with
  // `failed` saying why, when the journal cannot be written: then nothing may be changed.
  // `shift`: files that RunShifting moves down one place (kept as moves, not as bytes).
  static std::optional<FileChange> Begin(const std::vector<std::filesystem::path>& files, WriteResult& failed,
                                         const std::vector<std::filesystem::path>& shift = {});

  // The whole road: Begin, `write` (the first write that failed, or ok), Commit; a failure
  // anywhere is undone whole. What failed, or ok.
  static WriteResult Run(const std::vector<std::filesystem::path>& files, const std::function<WriteResult()>& write);
  // The same road, where the files of `shift` first move down one place each by renames
  // (shift[1]'s file becomes shift[0], ..., the last place is left empty; a shift of one file
  // removes it), their bytes untouched and not copied: only shift[0], whose file the move
  // replaces, is kept whole in the journal (it must be among `files`). Every file of `shift`
  // must exist (else nothing changes and the result says so). Undone, the moves are reversed.
  static WriteResult RunShifting(const std::vector<std::filesystem::path>& files,
                                 const std::vector<std::filesystem::path>& shift,
                                 const std::function<WriteResult()>& write);

  FileChange(FileChange&& other) noexcept;
  FileChange& operator=(FileChange&&) = delete;
  FileChange(const FileChange&) = delete;
  // A change neither committed nor undone is undone.
  ~FileChange();

  // Every write went through: the journal is dropped. False when it could not be removed
  // (the next start would put the old files back: the caller reports it as a failed save).
  bool Commit();
  // Every file back as it was, the journal dropped when all are.
  WriteResult Undo();

 private:
  explicit FileChange(std::filesystem::path journal) : journal_(std::move(journal)) {}
  std::filesystem::path journal_;  // empty once committed or undone
};

// Puts back the files of every journal below `folder` (its sub-folders too) and drops the
// journals: at start, before anything is written. The number of changes undone.
int RecoverInterruptedChanges(const std::filesystem::path& folder);

// Removes a file as part of a change; a test's write hook (SetAtomicWriteHookForTesting)
// stops it as it stops a write. True when the file is gone (or was not there).
bool RemoveFileForChange(const std::filesystem::path& file);
// Renames a file over another as part of a change; the test hook stops it as it stops a
// write of `to`. True when it moved.
bool MoveFileForChange(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zorv
