#pragma once

// A change of several files that lands whole or not at all, even when the process is stopped
// half-way: before a file of the change is first written or removed, its present content is
// kept in an undo journal (".zorv-undo-<8 letters or digits>" beside the change's first file,
// paths relative to it). The files kept are the ones the change writes: every write and
// removal this thread makes while the change is open is watched (SetFileWriteWatch), so that
// no file the change touches is missing from its journal. Commit drops the journal once every
// write went through; Undo puts every file back now (a failed write); the next start finds a
// journal a stopped process left and puts its files back (RecoverInterruptedChanges), so that
// the files hold the old state or the new one, never a mix.
//
// Each write of the change still goes through WriteFileAtomic; the journal itself is written
// whole the same way. One change at a time per thread: one begun inside another on the same
// thread is part of the outer one. UI thread or any one thread per change.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace zorv {

class FileChange {
 public:
  struct Journal;  // what an open change has kept (FileChange.cpp)

  // Opens a change on this thread, keeping the content of `files` (those known to be written;
  // may be none) as it is now, a missing file as missing; every other file is kept before its
  // first write. None, with `failed` saying why, when the journal cannot be written: then
  // nothing may be changed. `shift`: files that RunShifting moves down one place (kept as
  // moves, not as bytes).
  static std::optional<FileChange> Begin(const std::vector<std::filesystem::path>& files, WriteResult& failed,
                                         const std::vector<std::filesystem::path>& shift = {});

  // The whole road: Begin, `write` (the first write that failed, or ok), Commit; a failure
  // anywhere is undone whole. What failed, or ok. Inside an open change of this thread,
  // `write` is part of that one.
  static WriteResult Run(const std::vector<std::filesystem::path>& files, const std::function<WriteResult()>& write);
  static WriteResult Run(const std::function<WriteResult()>& write) { return Run({}, write); }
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
  explicit FileChange(std::shared_ptr<Journal> journal, FileWriteWatch before)
      : journal_(std::move(journal)), before_(std::move(before)) {}
  // Ends the watch of this thread's writes (the one before it watches again).
  void Close();
  std::shared_ptr<Journal> journal_;  // none once committed or undone
  FileWriteWatch before_;
};

// What the start's recovery did below one of the user's folders.
struct Recovery {
  int changes = 0;                                // unfinished changes put back
  std::vector<std::filesystem::path> restored;    // the files that were put back (written or removed)
  // Journals that were not used, each renamed and kept for the user: where it is kept now.
  std::vector<std::filesystem::path> setAside;
  std::vector<std::string> errors;                // what could not be done, for the log
};

// Puts back the files of every journal below `root` (its sub-folders too, and the folders the
// user linked there) and drops the journals: at start, before anything is written.
// A journal is outside input. It is used only when it is a regular file (not a link), its
// header is right (checked before the rest is read), it is no larger than its limit, every
// record is whole and says "1" or "0" for whether the file existed, and every path it names,
// taken lexically from the journal's folder, stays inside `root` ("../MacroVesk" from a device
// folder does; an absolute path or one that climbs out does not). Any other journal changes
// nothing: it is renamed "<journal>.damaged" (numbered when that is taken) and kept.
Recovery RecoverInterruptedChanges(const std::filesystem::path& root);

// Removes a file as part of a change; a test's write hook (SetAtomicWriteHookForTesting)
// stops it as it stops a write. True when the file is gone (or was not there).
bool RemoveFileForChange(const std::filesystem::path& file);
// Renames a file over another as part of a change; the test hook stops it as it stops a
// write of `to`. True when it moved.
bool MoveFileForChange(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zorv
