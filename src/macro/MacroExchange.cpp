// Exchange files of one macro group, and the reset of the macro file to its factory copy.

#include <mutex>

#include "macro/MacroFile.h"
#include "macro/MacroGuid.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {

// Moves a single macro group in and out through exchange files and can put the whole macro file
// back to a starting state. An import parses and checks the file first, then inserts the group
// into groups_ and saves at once, taking the group out again if the save fails. An export writes a
// stripped copy and leaves groups_ alone. A reset backs up the current macros before it replaces
// anything, and ends by loading the result from disk. Edits to groups_ here happen while the
// object from ChangeGroups() is alive.
MacroEditResult CMacroStore::InsertImportedGroup(int position, MacroGroup group) {
  MacroEditResult result;
  const auto guid = NewMacroGuid();
  if (!guid) {
    result.status = MacroEditStatus::NoGuid;
    result.error = "generate guid failed!";
    return result;
  }
  group.GrpName = UniqueGroupName(group.GrpName);
  group.GrpGuid = *guid;
  const int count = static_cast<int>(groups_.size());
  // Any position outside the list appends: with 3 groups, 1 gives index 1, while -1 and 3 both
  // give 3. ImportMacroGroup needs this index to undo the insertion.
  result.group = position >= 0 && position < count ? position : count;
  const auto lock = ChangeGroups();
  groups_.insert(groups_.begin() + result.group, std::move(group));
  return result;
}

MacroImportResult CMacroStore::ImportMacroGroup(int position, const std::filesystem::path& file) {
  MacroImportResult result;
  if (file.empty()) return result;  // the dialog was cancelled
  std::optional<MacroGroupFileContent> read = ReadMacroGroupFile(file);
  if (!read) {
    // The chosen file went away or cannot be read: the user is told it was not imported.
    result.status = MacroImportResult::Status::Refused;
    result.error = "the macro group file " + file.string() + " cannot be opened";
    LogWarning(result.error);
    return result;
  }
  // Here the file was readable but its content broke a reading rule; problem says which one.
  if (!read->group) {
    result.status = MacroImportResult::Status::Refused;
    result.error = "the macro group file " + file.string() + " cannot be imported: " + read->problem;
    LogWarning(result.error);
    return result;
  }
  // A macro no device can hold is refused here, where the user brings it in.
  if (const MacroEntry* macro = FirstMacroExceedingDevice(*read->group)) {
    result.status = MacroImportResult::Status::TooLong;
    result.macroName = macro->MacroName;
    result.error = "the macro group file " + file.string() + " is not imported: its macro \"" +
                   Utf16ToUtf8(macro->MacroName) + "\" is too long for the device";
    LogWarning(result.error);
    return result;
  }
  // Checked before the insertion, so there is nothing to roll back. No write was tried, hence the
  // hand-filled written.
  if (!saveRefused_.empty()) {
    result.status = MacroImportResult::Status::SaveFailed;
    result.error = saveRefused_;
    result.written = {false, saveRefused_, file_, 0};
    LogError("macro group not imported: " + saveRefused_);
    return result;
  }
  MacroGroup group = std::move(*read->group);
  group.bEncrypt = 0;  // marks a group that came in through an exchange file
  const MacroEditResult inserted = InsertImportedGroup(position, std::move(group));
  if (!inserted.ok()) {
    result.status = MacroImportResult::Status::NoGuid;
    result.error = inserted.error;
    return result;
  }
  const MacroSaveResult saved = SaveMacroConfig();
  if (!saved.ok) {
    // The file stays as it was, and so do the groups.
    const auto lock = ChangeGroups();
    // Erasing by index relies on the list not having changed since the insertion: A, N, B with N
    // at 1 becomes A, B again.
    groups_.erase(groups_.begin() + inserted.group);
    result.status = MacroImportResult::Status::SaveFailed;
    result.error = saved.error;
    result.written = saved.written;
    return result;
  }
  result.status = MacroImportResult::Status::Imported;
  result.group = inserted.group;
  return result;
}

MacroSaveResult CMacroStore::ExportMacroGroup(int g, const std::filesystem::path& file) {
  MacroSaveResult result;
  if (file.empty()) return result;  // the dialog was cancelled
  if (!ValidGroup(g)) {
    result.ok = false;
    result.error = "no group " + std::to_string(g);
    return result;
  }
  // Bindings belong to the installation that made them.
  MacroGroup group = groups_[g];
  // Only the copy is stripped, so the group in memory keeps its bindings. With BindKeysInfo empty,
  // the writer leaves that member out and writes BindKeys as 0.
  for (MacroEntry& macro : group.MacroInfo) {
    macro.BindKeys = 0;
    macro.BindKeysInfo.clear();
  }
  const WriteResult written = WriteFileAtomic(file, MacroGroupText(group));
  if (!written) {
    result.ok = false;
    result.error = written.error;
    LogError("macro group not exported to " + file.string() + ": " + written.error);
  }
  return result;
}

MacroResetResult CMacroStore::ResetMacroConfig() {
  MacroResetResult result;
  // Returns a copy of result, so a backup path stored before the failure still reaches the caller.
  auto fail = [&](std::string error) {
    result.status = MacroResetResult::Status::Failed;
    result.error = std::move(error);
    LogError("macro reset not done: " + result.error);
    return result;
  };

  std::string factory;
  if (ReadWholeFile(resetFile_, factory)) {
    // A factory file that is not whole would leave the user with part of it.
    const MacroFileContent content = ReadMacroFileText(factory);
    if (!content.complete())
      return fail("the factory macro file is damaged (" + content.problems.front() + ")");
    std::error_code ec;
    // A missing file is no error and needs no backup; ec is set only when its existence could not
    // be determined.
    if (std::filesystem::exists(file_, ec)) {
      std::string current;
      if (!ReadWholeFile(file_, current)) return fail("the macro file " + file_.string() + " cannot be read");
      const BackupResult kept = WriteBackupFile(backupFile_, current);
      if (!kept) return fail(kept.error);
      result.backup = kept.path;
    } else if (ec) {
      return fail(ec.message());
    }
    // The factory text goes out as it was read, and groups_ stays untouched until LoadMacroConfig
    // below.
    if (const WriteResult written = WriteFileAtomic(file_, factory); !written) return fail(written.error);
    result.status = MacroResetResult::Status::FromFactory;
  } else {
    if (!saveRefused_.empty()) return fail(saveRefused_);
    // This branch backs up the groups in memory, whereas the factory branch keeps the text found
    // on disk.
    const BackupResult kept = WriteBackupFile(backupFile_, MacroFileText(Groups()));
    if (!kept) return fail(kept.error);
    result.backup = kept.path;
    std::vector<MacroGroup> old;
    {
      const auto lock = ChangeGroups();
      // old starts empty, so the swap empties groups_ and keeps the previous groups for the way
      // back if saving fails.
      old.swap(groups_);
    }
    if (const MacroSaveResult saved = SaveMacroConfig(); !saved.ok) {
      const auto lock = ChangeGroups();
      groups_.swap(old);
      return fail(saved.error);
    }
    result.status = MacroResetResult::Status::Emptied;
  }
  result.load = LoadMacroConfig();
  return result;
}

}  // namespace zorv
