#pragma once

// The macro model of the whole program: the macro groups loaded from the macro file, the
// macro under edit on the macro page, and the operations that change them. Every change is
// written to the file at once, so the file always mirrors the groups.
//
// Threads: the store belongs to the UI thread (the macro page, the main window, the keyboard
// and mouse pages). A device apply worker may look macros up at the same time, through
// FindMacroActions only; every change of the groups takes the store's lock, so the worker
// never sees a group list in the middle of a change.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "macro/MacroRecorder.h"
#include "macro/MacroRecords.h"
#include "platform/AtomicFile.h"
#include "platform/FileNotice.h"
#include "platform/KeyHook.h"

namespace zorv {

// Where the macro files live, relative to the program folder.
inline constexpr std::string_view kMacroConfigFile = "res/MacroVesk/MacroData/macroConfig.json";
inline constexpr std::string_view kMacroConfigResetFile =
    "res/MacroVesk/MacroDataReset/macroConfigReset.json";
// Every reset keeps the macro file it replaces under this name (the macro file's name + ".bak").
inline constexpr std::string_view kMacroConfigBackupFile = "res/MacroVesk/MacroData/macroConfig.json.bak";

// Exchange files of one macro group: their open and save dialogs show the files of this
// pattern, under the language's name for them, and a name typed without an extension gets
// the default one.
inline constexpr std::string_view kMacroExchangePattern = "*.Macro.Config";
inline constexpr std::string_view kMacroExchangeDefaultExtension = "Macro.Config";

// The English texts of the two warnings of the macro page (the language's [Macro] texts
// "ActionLimit" and "GroupEmpty" take their place): an insertion into a macro that already
// holds the most actions (MacroEditStatus::ActionLimit) and a deletion from a group without
// macros (MacroEditStatus::GroupEmpty).
inline constexpr std::string_view kMacroLimitMessage = "A macro holds at most 500 actions.";
inline constexpr std::string_view kMacroDeleteEmptyMessage = "This group has no macro to delete.";
inline constexpr std::string_view kMacroUnpairedMessage =
    "A press and its release belong together: change the key of both, or delete the pair.";

struct MacroLoadResult {
  enum class Status {
    Loaded,      // the whole file was loaded
    NoFile,      // there is no macro file: the groups stay as they were
    Damaged,     // part of the file could not be loaded; every whole group was, and the file as
                 // it was is kept in keptCopy
    Unreadable,  // the file is there but cannot be read: the groups stay as they were and the
                 // store does not overwrite the file
  };
  Status status = Status::Loaded;
  std::string message;                // what to tell the user; empty when ok()
  std::vector<std::string> problems;  // one line per place that was not loaded
  std::filesystem::path keptCopy;
  int groupsLoaded = 0;
  bool ok() const { return status == Status::Loaded || status == Status::NoFile; }
};

// What the user is told of a load of the macro file `file`: nothing when it loaded; else the
// file, kept aside or left as it is, with the groups that could be read whole in its place.
std::vector<FileNotice> FileNotices(const MacroLoadResult& loaded, const std::filesystem::path& file);

struct MacroSaveResult {
  bool ok = true;
  std::string error;
  WriteResult written;  // when not ok: the write that failed (file, reason)
};

enum class MacroEditStatus {
  Done,
  BadIndex,         // no group or macro or action at that index; nothing changed
  ActionLimit,      // the macro already holds kMaxMacroActions actions: show kMacroLimitMessage
  GroupEmpty,       // a macro deletion in a group without macros: show kMacroDeleteEmptyMessage
  NotCurrentMacro,  // an action edit of a macro that is not the one under edit (SelectMacro first)
  NoGuid,           // no GUID could be made; nothing changed
  SaveFailed,       // the change was made but the file could not be written (error says why)
  NotRecording,     // FinishRecording without a recording
  Unpaired,         // the change would leave a press without its release (or a release without its
                    // press): show kMacroUnpairedMessage; nothing changed
};

struct MacroEditResult {
  MacroEditStatus status = MacroEditStatus::Done;
  std::string error;  // details for the log or a message
  WriteResult written;  // SaveFailed: the write that failed (file, reason)
  // The place the operation made (AddGroup, AddMacro), or the selection that stays valid
  // after a deletion: macro -1 when a group is left selected, group -1 when none is left.
  int group = -1;
  int macro = -1;
  bool ok() const { return status == MacroEditStatus::Done; }
};

// The system message box text of a result, empty when the result asks for none.
std::string_view MacroEditMessage(MacroEditStatus status);

struct MacroImportResult {
  enum class Status {
    Imported,    // the group was added at `group` and the macro file written
    NotOpened,   // no file was chosen: nothing to say
    Refused,     // the file cannot be read or holds no whole macro group: show the import error box (the
                 // store's texts.error as title, texts.importErr as message, texts.messageOk
                 // on its button); error says what is wrong, for the log
    NoGuid,      // no GUID could be made
    SaveFailed,  // the macro file could not be written; the group was not added
    TooLong,     // a macro of the group is too long for the devices (MacroExceedsDevice):
                 // nothing was added; `macroName` names the first such macro
  };
  Status status = Status::NotOpened;
  std::string error;
  WriteResult written;  // SaveFailed: the write that failed (file, reason)
  std::u16string macroName;
  int group = -1;
  bool imported() const { return status == Status::Imported; }
  bool showsErrorBox() const { return status == Status::Refused; }
};

struct MacroResetResult {
  enum class Status {
    FromFactory,  // the macro file is now the factory file; the one before is the backup
    Emptied,      // there is no factory file: the groups went to the backup, the macro file
                  // holds no groups
    Failed,       // nothing changed (error says why)
  };
  Status status = Status::Failed;
  std::string error;
  MacroLoadResult load;  // the reload afterwards (FromFactory, Emptied)
  // Where the macros before the reset are kept: the backup name, or a numbered name beside
  // it when earlier backups hold other macros (none is ever written over).
  std::filesystem::path backup;
  bool ok() const { return status != Status::Failed; }
};

class CMacroStore {
 public:
  // Texts that the macro page copies from its language table for the import's error box.
  struct Texts {
    std::string error;
    std::string importErr;
    std::string messageOk;
    std::string messageCancel;
  };
  Texts texts;

  // Called for every macro a deletion removes, before it goes: the macro page connects it to
  // the keyboard, which releases the macro's place in the device macro memory.
  using ReleaseHandler = std::function<void(const std::string& grpGuid, const std::string& macGuid)>;

  // programFolder: the root the macro file is in (the user's data root); shippedFolder: the
  // shipped tree, where the factory copy is read (empty: programFolder's).
  explicit CMacroStore(const std::filesystem::path& programFolder, const std::filesystem::path& shippedFolder = {});
  CMacroStore(const CMacroStore&) = delete;
  CMacroStore& operator=(const CMacroStore&) = delete;

  const std::filesystem::path& FilePath() const { return file_; }

  // Reads the macro file and replaces the groups with its whole groups. A file that cannot be
  // loaded whole is kept aside as a copy before anything can overwrite it.
  MacroLoadResult LoadMacroConfig();
  const MacroLoadResult& LastLoadResult() const { return lastLoad_; }

  // Writes the groups to the macro file (whole, atomically). Refused while the file is
  // there but could not be read, so that it is never replaced unseen.
  MacroSaveResult SaveMacroConfig();
  // The groups differ from what the macro file holds (changed since the last load or save,
  // or the last save failed).
  bool Unsaved() const { return unsaved_; }

  // Drops what only the file carried (a group's "bEncrypt"); the file is always written from
  // the groups.
  void RebuildMacroDocument();
  // The one call after the keyboard or the mouse changed macro bindings (a key bound, an
  // import, a reset, a profile put into a slot): the document rebuilt, the file written, and
  // whoever shows the macros told (SetBindingsSaved), also when the write failed (logged and
  // returned). When the groups are what the file holds, nothing is written nor told.
  MacroSaveResult SaveBindings();
  // What SaveBindings tells: the macro page shows the selected macro's bindings anew.
  void SetBindingsSaved(std::function<void()> shown) { bindingsSaved_ = std::move(shown); }

  // The groups, for the UI thread.
  const std::vector<MacroGroup>& Groups() const { return groups_; }
  // Changes the groups in place (bindings of the keyboard and mouse), under the store's
  // lock; save afterwards.
  void EditGroups(const std::function<void(std::vector<MacroGroup>&)>& edit);
  // One device's bindings as its pages count them: by (group GUID, macro GUID), the places
  // that play the macro, in the device's order.
  using DeviceBindings = std::map<std::pair<std::string, std::string>, std::vector<MacroBinding>>;
  // Puts one device's bindings into the groups: each macro gets the places listed for it
  // (none when it is not listed) and, with countKeys, their number as its BindKeys. Only the
  // macros whose bindings differ are touched, so that a recount that changes nothing leaves
  // nothing to save. True when a macro changed.
  bool SetDeviceBindings(const std::u16string& device, const DeviceBindings& bindings, bool countKeys);
  void SetReleaseHandler(ReleaseHandler handler) { release_ = std::move(handler); }

  // Lookups by group and macro GUID. FindMacro is for the UI thread; FindMacroActions
  // copies the actions and may be called from any thread.
  const MacroEntry* FindMacro(std::string_view grpGuid, std::string_view macGuid) const;
  std::optional<MacroActions> FindMacroActions(std::string_view grpGuid, std::string_view macGuid) const;
  // The names of macros given by (group GUID, macro GUID), quoted and joined with ", " (a
  // macro that is gone shows its GUID). UI thread.
  std::string MacroNamesText(const std::vector<std::pair<std::string, std::string>>& macros) const;

  // The macro under edit: a copy of the macro selected on the macro page.
  bool SelectMacro(int g, int m);
  const MacroEntry& CurrentMacro() const { return current_; }
  MacroEntry& CurrentMacro() { return current_; }
  MacroActionRow FormatActionRow(int index) const;
  // Copies the macro under edit (name, GUID, actions; the bindings stay those of the
  // group's macro) over macro m of group g and saves.
  MacroEditResult StoreCurrentMacro(int g, int m);

  // Names not yet in use: base itself, or base followed by the lowest free number. The
  // names of group `except` (of macro `except` in group g) do not count, so that a rename
  // can keep its name.
  std::u16string UniqueGroupName(std::u16string_view base, int except = -1) const;
  std::u16string UniqueMacroName(std::u16string_view base, int g, int except = -1) const;

  // A new group right after group g (first when g < 0, last when g is the last index).
  MacroEditResult AddGroup(int g, std::u16string name);
  MacroEditResult RenameGroup(int g, std::u16string name);
  MacroEditResult DeleteGroup(int g);
  // A new empty macro right after macro a of group g (first when a < 0); it becomes the
  // macro under edit.
  MacroEditResult AddMacro(int g, int a, std::u16string name);
  MacroEditResult RenameMacro(int g, int m, std::u16string name);
  // Leaves the next macro, or the one before when the last went, as the macro under edit.
  MacroEditResult DeleteMacro(int g, int m);

  // Edits of the macro under edit, which must be macro m of group g; each stores it.
  MacroEditResult InsertAction(int g, int m, int position, const MacroActionRow& row);
  MacroEditResult ReplaceAction(int g, int m, int position, const MacroActionRow& row);
  MacroEditResult DeleteAction(int g, int m, int position);
  // Loop mode by the page's option name ("opt_Macro_CycleUntilRelease" 1,
  // "opt_Macro_CycleUntilClick" 2, any other 0) and the repeat count (low 16 bits).
  MacroEditResult SetLoopMode(int g, int m, std::string_view optionName, int count);

  // Recording into the macro under edit, which must be macro m of group g. The macro page
  // starts it with the index of its selected loop option (kLoopOptionNames), installs the
  // recorder hook when there is none (SetRecorderHook(InstallKeyHook(...))) and hands every
  // hook event to RecordKeyEvent(RecordHookProc(event)). Starting empties the macro under edit.
  MacroEditResult StartRecording(int g, int m, int loopOption);
  bool IsRecording() const { return recorder_.IsRecording(); }
  RecordedKey RecordKeyEvent(int message, int scan);
  RecordedKey RecordKeyEvent(const RecordingKeyEvent& event) {
    return RecordKeyEvent(event.message, event.scan);
  }
  // The recording so far: the page shows action i as FormatActionRow(Recorder().Actions(), i).
  const MacroRecorder& Recorder() const { return recorder_; }
  // Ends the recording, also after "Over": removes the recorder hook, puts the recorded
  // actions into the macro under edit and macro m of group g with repeat count 1 and the
  // loop mode of the option the recording kept, and saves.
  MacroEditResult FinishRecording(int g, int m);
  // Null: the system clock.
  void SetRecordingClock(std::shared_ptr<RecordingClock> clock) { recorder_.SetClock(std::move(clock)); }

  // The recorder's key hook and the action editor's key capture hook; none when not
  // recording or capturing.
  bool HasRecorderHook() const { return recorderHook_ != nullptr; }
  void SetRecorderHook(std::unique_ptr<KeyHook> hook) { recorderHook_ = std::move(hook); }
  // The recorder hook's held keys are released to its sink (before a recording ends).
  void ReleaseHeldRecorderKeys() {
    if (recorderHook_ != nullptr) recorderHook_->ReleaseHeldKeys();
  }
  bool HasCaptureHook() const { return captureHook_ != nullptr; }
  void SetCaptureHook(std::unique_ptr<KeyHook> hook) { captureHook_ = std::move(hook); }
  void RemoveCaptureHook() { captureHook_.reset(); }

  // Exchange files. ImportMacroGroup reads one group from an exchange file (the macro page
  // chose it in its open dialog; an empty path is a cancelled dialog) and inserts it at
  // position (appended when position is not below the number of groups) under a name not yet
  // in use and a new group GUID; its macros keep their GUIDs, names, actions and bindings.
  // A file that holds no whole group, or a group with a macro too long for the devices,
  // changes nothing.
  MacroImportResult ImportMacroGroup(int position, const std::filesystem::path& file);
  // Adds a group read from another file the way an import does (a free name, a new group
  // GUID) at position, without saving; the keyboard import does this for the groups of its
  // exchange files and saves afterwards. The result names the place.
  MacroEditResult InsertImportedGroup(int position, MacroGroup group);
  // Writes group g, without its bindings, to file (the page's save dialog chose it; an
  // empty path writes nothing).
  MacroSaveResult ExportMacroGroup(int g, const std::filesystem::path& file);
  // Replaces the macro file with the factory file, keeping the old one as the backup; without
  // a factory file the groups go to the backup and the macro file is left without groups.
  // Then loads the macro file.
  MacroResetResult ResetMacroConfig();

 private:
  bool ValidGroup(int g) const;
  bool ValidMacro(int g, int m) const;
  MacroEditResult CheckCurrent(int g, int m) const;
  void CopyCurrentOver(int g, int m);
  MacroEditResult Saved(MacroEditResult result);
  void Release(const MacroGroup& group, const MacroEntry& macro) const;
  // The store's lock for a change of the groups, which the file then no longer mirrors.
  std::unique_lock<std::shared_mutex> ChangeGroups();

  std::filesystem::path file_;
  std::filesystem::path resetFile_;
  std::filesystem::path backupFile_;
  std::vector<MacroGroup> groups_;
  mutable std::shared_mutex lock_;  // held while groups_ changes and by FindMacroActions
  MacroEntry current_;
  std::string currentGroupGuid_;  // the group of the macro under edit
  MacroLoadResult lastLoad_;
  std::string saveRefused_;  // why saves are refused; empty when they are not
  bool unsaved_ = true;      // see Unsaved(); nothing is known of the file before a load or save
  ReleaseHandler release_;
  std::function<void()> bindingsSaved_;
  MacroRecorder recorder_;
  std::unique_ptr<KeyHook> recorderHook_;
  std::unique_ptr<KeyHook> captureHook_;
};

}  // namespace zorv
