/*
 * Keeps the macro groups in memory, loads them from and saves them to the macro file, and carries
 * out the editor's changes. Action edits, loop settings and recordings work on current_, a copy of
 * one macro that has to be selected first; CheckCurrent confirms it, CopyCurrentOver puts it back
 * into its group and Saved writes the file. Changes to the groups are made under the exclusive
 * lock and mark them unsaved, while FindMacroActions reads under the shared lock. A load that
 * could endanger the file's content sets saveRefused_, which blocks saving until a later load
 * clears it. A failed save does not undo the change in memory.
 */
#include "macro/MacroStore.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>

#include "macro/MacroFile.h"
#include "macro/MacroGuid.h"
#include "macro/MacroPairs.h"
#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// The rest of a name after the base as a number: blanks around an optional sign and
// digits, nothing else, within the signed 32-bit range.
std::optional<int64_t> NumberAfterBase(std::u16string_view rest) {
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == u' ') rest.remove_suffix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == u'+' || rest.front() == u'-')) {
    negative = rest.front() == u'-';
    rest.remove_prefix(1);
  }
  // Blanks alone or a lone sign are not a number.
  if (rest.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char16_t c : rest) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // Stopping here keeps a long run of digits from overflowing the 64-bit value. The extra 1 lets
    // 2147483648 through, which is valid with a minus sign; without one the range check below
    // rejects it.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

// base when it is free, else base followed by the lowest number n >= 0 such that no name
// is base followed by a text that reads as n.
template <class Names>
std::u16string UniqueName(std::u16string_view base, const Names& names) {
  // -1 stands for the bare base. With "Macro", "Macro0" and "Macro 1" present the set is -1, 0 and
  // 1, and the result is "Macro2".
  std::set<int64_t> taken;
  for (const std::u16string& name : names) {
    const std::u16string_view view(name);
    if (view.substr(0, base.size()) != base) continue;
    if (view.size() == base.size()) {
      taken.insert(-1);
    } else if (const auto n = NumberAfterBase(view.substr(base.size()))) {
      taken.insert(*n);
    }
  }
  int64_t n = -1;
  while (taken.count(n) != 0) ++n;
  std::u16string result(base);
  if (n >= 0) {
    for (const char c : std::to_string(n)) result += static_cast<char16_t>(c);
  }
  return result;
}

MacroEditResult Refused(MacroEditStatus status, std::string error) {
  MacroEditResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

// Only these five kinds have a counter; keys, mouse buttons and pauses change none.
void LowerCounter(MacroActions& a, uint8_t code) {
  switch (code) {
    case macro_code::kMove:
      --a.numXY;
      break;
    case macro_code::kWheel:
      --a.numWhl;
      break;
    case macro_code::kDpi:
      --a.numCpi;
      break;
    case macro_code::kLed:
      --a.numLed;
      break;
    case macro_code::kMedia:
      --a.numMedia;
      break;
    default:
      break;
  }
}

// One action is spread over four parallel arrays. They have to move together, or an action ends up
// with another one's state, value or delay.
void MoveAction(MacroActions& a, int from, int to) {
  a.macVal[to] = a.macVal[from];
  a.macSta[to] = a.macSta[from];
  a.extVal[to] = a.extVal[from];
  a.macDly[to] = a.macDly[from];
}

// Needs a position from 0 to num - 1. Later actions move down by one and the freed last slot is
// cleared, so no old action stays behind the new end.
void RemoveAction(MacroActions& a, int position) {
  // The code has to be read before the shift below overwrites this position.
  LowerCounter(a, a.macVal[position]);
  const int last = a.num - 1;
  for (int i = position; i < last; ++i) MoveAction(a, i + 1, i);
  a.macVal[last] = 0;
  a.macSta[last] = 0;
  a.extVal[last] = MacroValue();
  a.macDly[last] = 0;
  --a.num;
}

}  // namespace

std::vector<FileNotice> FileNotices(const MacroLoadResult& loaded, const std::filesystem::path& file) {
  if (loaded.ok()) return {};
  FileNotice notice;
  notice.file = file;
  // An empty keptCopy means no copy was made, so the notice says that the file was left as it is.
  notice.problem = loaded.keptCopy.empty() ? FileNotice::Problem::LeftAsItIs : FileNotice::Problem::KeptAside;
  notice.keptCopy = loaded.keptCopy;
  notice.instead = FileNotice::Instead::WholeGroups;
  return {notice};
}

// Statuses without a fixed text give an empty view; for those only the result's error text says
// what went wrong.
std::string_view MacroEditMessage(MacroEditStatus status) {
  switch (status) {
    case MacroEditStatus::ActionLimit:
      return kMacroLimitMessage;
    case MacroEditStatus::GroupEmpty:
      return kMacroDeleteEmptyMessage;
    case MacroEditStatus::Unpaired:
      return kMacroUnpairedMessage;
    default:
      return {};
  }
}

// The groups are not read here; LoadMacroConfig has to be called for that.
CMacroStore::CMacroStore(const std::filesystem::path& programFolder, const std::filesystem::path& shippedFolder)
    : file_(programFolder / std::filesystem::path(kMacroConfigFile)),
      resetFile_(ShippedFileOf(shippedFolder, programFolder, kMacroConfigResetFile)),
      backupFile_(programFolder / std::filesystem::path(kMacroConfigBackupFile)) {}

// A missing or unreadable file leaves the groups in memory as they were. A file read whole or in
// part replaces them. Each outcome is also kept in lastLoad_.
MacroLoadResult CMacroStore::LoadMacroConfig() {
  MacroLoadResult result;
  std::error_code ec;
  // The error_code overload reports failure without throwing. Only a definite "not found" counts
  // as a missing file; any other failure goes on to the read, so a file that exists but cannot be
  // reached is not taken for absent and overwritten.
  const auto status = std::filesystem::status(file_, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    unsaved_ = true;  // the next save makes the file
    result.status = MacroLoadResult::Status::NoFile;
    result.groupsLoaded = static_cast<int>(groups_.size());
    saveRefused_.clear();
    lastLoad_ = result;
    return result;
  }
  std::optional<MacroFileContent> read = ReadMacroFile(file_);
  if (!read) {
    result.status = MacroLoadResult::Status::Unreadable;
    result.message =
        "The macro file " + file_.string() +
        " cannot be read. It is left as it is, and macro changes are not saved until it can be read.";
    result.groupsLoaded = static_cast<int>(groups_.size());
    // Blocks SaveMacroConfig, since writing the groups in memory would replace content that was
    // never read.
    saveRefused_ = result.message;
    LogError(result.message);
    lastLoad_ = result;
    return result;
  }
  MacroFileContent& content = *read;
  result.groupsLoaded = static_cast<int>(content.groups.size());
  {
    // The lock covers only the swap of the groups. ChangeGroups also sets unsaved_, which is taken
    // back below when the file was read whole.
    const auto lock = ChangeGroups();
    groups_ = std::move(content.groups);
  }
  saveRefused_.clear();
  if (content.complete()) {
    unsaved_ = false;  // the groups are what the file holds
    lastLoad_ = result;
    return result;
  }

  // From here on unsaved_ stays true, because the groups hold less than the file does.
  result.status = MacroLoadResult::Status::Damaged;
  result.problems = std::move(content.problems);
  for (const std::string& problem : result.problems)
    LogWarning("macro file " + file_.string() + ": " + problem);
  // front() needs at least one problem, so an incomplete read must always report one.
  result.message = "The macro file could not be read whole: " + std::to_string(result.groupsLoaded) +
                   " group(s) were loaded, the rest was not (" + result.problems.front() + ").";
  // The copy has to be made before any save replaces the damaged file with the groups that could
  // be read. If no copy can be kept, saving is refused instead, so the unread part is not lost.
  const KeptAside kept = KeepFileAside(file_);
  if (kept.copy) {
    result.keptCopy = *kept.copy;
    result.message += " The file as it was is kept as " + kept.copy->string() + ".";
  } else {
    saveRefused_ = "The macro file " + file_.string() +
                   " could not be read whole and no copy of it could be kept (" + kept.error +
                   "); it is not overwritten.";
    result.message += " " + saveRefused_;
  }
  LogError(result.message);
  lastLoad_ = result;
  return result;
}

// A refusal and a failed write both leave unsaved_ as it was, so a later SaveBindings tries again.
MacroSaveResult CMacroStore::SaveMacroConfig() {
  MacroSaveResult result;
  if (!saveRefused_.empty()) {
    result.ok = false;
    result.error = saveRefused_;
    result.written = {false, saveRefused_, file_, 0};
    LogError("macro file not saved: " + saveRefused_);
    return result;
  }
  const WriteResult written = WriteFileAtomicPieces(
      file_, [this](const AtomicWriteSink& write) { WriteMacroFileText(groups_, write); });
  if (!written) {
    result.ok = false;
    result.error = written.error;
    result.written = written;
    LogError("macro file not saved: " + written.error);
  } else {
    unsaved_ = false;
  }
  return result;
}

// Callers must hold the returned lock for as long as they change groups_; dropping it unlocks at
// once. The mutex is not recursive, so nothing that locks it again, FindMacroActions included, may
// be called meanwhile. The groups count as unsaved from here on, even if the caller then changes
// nothing.
std::unique_lock<std::shared_mutex> CMacroStore::ChangeGroups() {
  unsaved_ = true;
  return std::unique_lock(lock_);
}

// Drops the bEncrypt value from all groups, so the next save no longer writes it.
void CMacroStore::RebuildMacroDocument() {
  const bool carried = std::any_of(groups_.begin(), groups_.end(),
                                   [](const MacroGroup& group) { return group.bEncrypt.has_value(); });
  // Leaving early keeps unsaved_ untouched, which lets SaveBindings skip a needless write.
  if (!carried) return;
  const auto lock = ChangeGroups();
  for (MacroGroup& group : groups_) group.bEncrypt.reset();
}

MacroSaveResult CMacroStore::SaveBindings() {
  // Has to come before the check of unsaved_, because dropping a bEncrypt value is itself a change
  // to be written.
  RebuildMacroDocument();
  // Bindings that came out as the file holds them change nothing: no write, nothing to show
  // (unless the file went away meanwhile).
  std::error_code ec;
  if (!unsaved_ && std::filesystem::exists(file_, ec)) return {};
  const MacroSaveResult saved = SaveMacroConfig();
  if (!saved.ok) LogError("macros: " + saved.error);
  // Called after every attempt to write, a failed one too, but not when the write was skipped.
  if (bindingsSaved_) bindingsSaved_();
  return saved;
}

// edit runs under the exclusive lock and must not call back into a method that takes it. Nothing
// is saved here; that is left to the caller.
void CMacroStore::EditGroups(const std::function<void(std::vector<MacroGroup>&)>& edit) {
  const auto lock = ChangeGroups();
  edit(groups_);
}

// Makes `bindings` the full list for one device: a macro it does not name loses its entry for that
// device, while other devices' entries stay. Returns true when something changed. The file is not
// written; SaveBindings does that.
bool CMacroStore::SetDeviceBindings(const std::u16string& device, const DeviceBindings& bindings,
                                    bool countKeys) {
  static const std::vector<MacroBinding> kNone;
  // Locked only at the first difference and then held to the end, so an unchanged set of bindings
  // neither blocks readers nor marks the groups unsaved.
  std::unique_lock lock(lock_, std::defer_lock);
  std::pair<std::string, std::string> key;
  for (MacroGroup& group : groups_) {
    key.first = group.GrpGuid;
    for (MacroEntry& macro : group.MacroInfo) {
      key.second = macro.MacroGuid;
      const auto listed = bindings.find(key);
      const std::vector<MacroBinding>& places = listed != bindings.end() ? listed->second : kNone;
      const auto held = macro.BindKeysInfo.find(device);
      // No bindings are stored as a missing entry, not as an empty list, so an empty list is the
      // same only if the device has no entry.
      const bool same = places.empty() ? held == macro.BindKeysInfo.end()
                                       : held != macro.BindKeysInfo.end() && held->second == places;
      // The count is the number of places on this device, not a sum over devices: two places give
      // 2 whatever BindKeys held. Without countKeys it stays as it is.
      const int32_t count = countKeys ? static_cast<int32_t>(places.size()) : macro.BindKeys;
      if (same && count == macro.BindKeys) continue;
      if (!lock.owns_lock()) {
        lock.lock();
        unsaved_ = true;
      }
      macro.BindKeys = count;
      if (places.empty()) {
        macro.BindKeysInfo.erase(device);
      } else {
        macro.BindKeysInfo[device] = places;
      }
    }
  }
  return lock.owns_lock();
}

// Takes no lock, and the pointer leads into groups_, so it must not be kept across a change of the
// groups. A miss in one group goes on to later groups with the same GUID.
const MacroEntry* CMacroStore::FindMacro(std::string_view grpGuid, std::string_view macGuid) const {
  for (const MacroGroup& group : groups_) {
    if (group.GrpGuid != grpGuid) continue;
    for (const MacroEntry& macro : group.MacroInfo) {
      if (macro.MacroGuid == macGuid) return &macro;
    }
  }
  return nullptr;
}

std::string CMacroStore::MacroNamesText(const std::vector<std::pair<std::string, std::string>>& macros) const {
  std::string text;
  for (const auto& [grpGuid, macGuid] : macros) {
    if (!text.empty()) text += ", ";
    const MacroEntry* macro = FindMacro(grpGuid, macGuid);
    // A macro that is no longer there is named by its GUID, so each one asked for appears in the
    // text.
    text += "\"" + (macro != nullptr ? Utf16ToUtf8(macro->MacroName) : macGuid) + "\"";
  }
  return text;
}

// The actions are copied while the shared lock is held, so the caller can use the result after the
// groups have changed.
std::optional<MacroActions> CMacroStore::FindMacroActions(std::string_view grpGuid,
                                                          std::string_view macGuid) const {
  std::shared_lock lock(lock_);
  if (const MacroEntry* macro = FindMacro(grpGuid, macGuid)) return macro->macData;
  return std::nullopt;
}

bool CMacroStore::ValidGroup(int g) const { return g >= 0 && g < static_cast<int>(groups_.size()); }

// The group is checked first, since groups_[g] must not be indexed otherwise.
bool CMacroStore::ValidMacro(int g, int m) const {
  return ValidGroup(g) && m >= 0 && m < static_cast<int>(groups_[g].MacroInfo.size());
}

// Makes a copy to work on; later edits reach the group only through CopyCurrentOver. Anything in
// the former copy that was not stored is lost. A bad index leaves the former selection in place.
bool CMacroStore::SelectMacro(int g, int m) {
  if (!ValidMacro(g, m)) return false;
  current_ = groups_[g].MacroInfo[m];
  currentGroupGuid_ = groups_[g].GrpGuid;
  return true;
}

MacroActionRow CMacroStore::FormatActionRow(int index) const {
  // The qualifier is needed because the member function hides the free function of the same name.
  return zorv::FormatActionRow(current_.macData, index);
}

// Every edit of the current macro starts here. On success the result already carries the group and
// macro index for the caller to return.
MacroEditResult CMacroStore::CheckCurrent(int g, int m) const {
  if (!ValidMacro(g, m)) {
    return Refused(MacroEditStatus::BadIndex,
                   "no macro " + std::to_string(m) + " in group " + std::to_string(g));
  }
  // Indexes shift when groups or macros are added or deleted, so the GUIDs decide whether the
  // place still holds the macro under edit. Without this the copy could overwrite a different
  // macro.
  if (groups_[g].GrpGuid != currentGroupGuid_ || groups_[g].MacroInfo[m].MacroGuid != current_.MacroGuid)
    return Refused(MacroEditStatus::NotCurrentMacro,
                   "the macro under edit is not macro " + std::to_string(m));
  MacroEditResult result;
  result.group = g;
  result.macro = m;
  return result;
}

// Leaves the target's BindKeys and BindKeysInfo alone. SetDeviceBindings updates those in the
// groups and not in current_, so copying the whole entry would bring back old bindings. The
// indexes must have passed CheckCurrent.
void CMacroStore::CopyCurrentOver(int g, int m) {
  const auto lock = ChangeGroups();
  MacroEntry& target = groups_[g].MacroInfo[m];
  target.MacroName = current_.MacroName;
  target.MacroGuid = current_.MacroGuid;
  target.macData = current_.macData;
}

// Keeps the group and macro index even when the save fails, because the change itself stands in
// memory.
MacroEditResult CMacroStore::Saved(MacroEditResult result) {
  const MacroSaveResult saved = SaveMacroConfig();
  if (!saved.ok) {
    result.status = MacroEditStatus::SaveFailed;
    result.error = saved.error;
    result.written = saved.written;
  }
  return result;
}

// Must run before the macro is erased, as it passes on the GUIDs held there, and outside
// ChangeGroups, so that the callback can still read the groups.
void CMacroStore::Release(const MacroGroup& group, const MacroEntry& macro) const {
  if (release_) release_(group.GrpGuid, macro.MacroGuid);
}

MacroEditResult CMacroStore::StoreCurrentMacro(int g, int m) {
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) return result;
  CopyCurrentOver(g, m);
  return Saved(result);
}

// `except` is the index of a group whose own name does not count, such as one being renamed; -1
// leaves none out.
std::u16string CMacroStore::UniqueGroupName(std::u16string_view base, int except) const {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (static_cast<int>(i) != except) names.push_back(groups_[i].GrpName);
  }
  return UniqueName(base, names);
}

// Names need to differ only within one group. With an invalid group there is nothing to clash with
// and base comes back unchanged.
std::u16string CMacroStore::UniqueMacroName(std::u16string_view base, int g, int except) const {
  std::vector<std::u16string> names;
  if (ValidGroup(g)) {
    const auto& macros = groups_[g].MacroInfo;
    for (size_t i = 0; i < macros.size(); ++i) {
      if (static_cast<int>(i) != except) names.push_back(macros[i].MacroName);
    }
  }
  return UniqueName(base, names);
}

MacroEditResult CMacroStore::AddGroup(int g, std::u16string name) {
  // Made before anything is touched, so a failure leaves the groups as they were.
  const auto guid = NewMacroGuid();
  if (!guid) return Refused(MacroEditStatus::NoGuid, "generate guid failed!");
  const int count = static_cast<int>(groups_.size());
  // The new group goes after group g, or first when g is negative. With three groups, g = -1 gives
  // 0, g = 0 gives 1, and 2 or anything above gives 3, the end.
  const int position = g < 0 ? 0 : (g >= count - 1 ? count : g + 1);
  MacroGroup group;
  group.GrpGuid = *guid;
  group.GrpName = std::move(name);
  {
    const auto lock = ChangeGroups();
    groups_.insert(groups_.begin() + position, std::move(group));
  }
  MacroEditResult result;
  result.group = position;
  return Saved(result);
}

MacroEditResult CMacroStore::RenameGroup(int g, std::u16string name) {
  if (!ValidGroup(g)) return Refused(MacroEditStatus::BadIndex, "no group " + std::to_string(g));
  {
    const auto lock = ChangeGroups();
    groups_[g].GrpName = std::move(name);
  }
  MacroEditResult result;
  result.group = g;
  return Saved(result);
}

MacroEditResult CMacroStore::DeleteGroup(int g) {
  if (!ValidGroup(g)) return Refused(MacroEditStatus::BadIndex, "no group " + std::to_string(g));
  for (const MacroEntry& macro : groups_[g].MacroInfo) Release(groups_[g], macro);
  // The macro under edit goes away with its group. With the GUIDs cleared, CheckCurrent turns down
  // further edits until a macro is selected.
  if (groups_[g].GrpGuid == currentGroupGuid_) {
    current_ = MacroEntry();
    currentGroupGuid_.clear();
  }
  {
    const auto lock = ChangeGroups();
    groups_.erase(groups_.begin() + g);
  }
  MacroEditResult result;
  const int count = static_cast<int>(groups_.size());
  // The group that moved into the gap, or the new last one: deleting group 2 of three gives 1.
  // When none is left it is -1.
  result.group = g < count ? g : count - 1;
  return Saved(result);
}

// Unlike AddGroup, which leaves the selection alone, this makes the new macro the one under edit.
// It is placed after macro a by the same rule as there.
MacroEditResult CMacroStore::AddMacro(int g, int a, std::u16string name) {
  if (!ValidGroup(g)) return Refused(MacroEditStatus::BadIndex, "no group " + std::to_string(g));
  const auto guid = NewMacroGuid();
  if (!guid) return Refused(MacroEditStatus::NoGuid, "generate guid failed!");
  MacroEntry macro;
  macro.MacroGuid = *guid;
  macro.MacroName = std::move(name);
  auto& macros = groups_[g].MacroInfo;
  const int count = static_cast<int>(macros.size());
  const int position = a < 0 ? 0 : (a >= count - 1 ? count : a + 1);
  // Copied before the insert below moves the entry away.
  current_ = macro;
  currentGroupGuid_ = groups_[g].GrpGuid;
  {
    const auto lock = ChangeGroups();
    macros.insert(macros.begin() + position, std::move(macro));
  }
  MacroEditResult result;
  result.group = g;
  result.macro = position;
  return Saved(result);
}

MacroEditResult CMacroStore::RenameMacro(int g, int m, std::u16string name) {
  if (!ValidMacro(g, m)) {
    return Refused(MacroEditStatus::BadIndex,
                   "no macro " + std::to_string(m) + " in group " + std::to_string(g));
  }
  MacroEntry& macro = groups_[g].MacroInfo[m];
  // The working copy needs the new name as well, or the next CopyCurrentOver would put the old one
  // back.
  if (groups_[g].GrpGuid == currentGroupGuid_ && macro.MacroGuid == current_.MacroGuid)
    current_.MacroName = name;
  {
    const auto lock = ChangeGroups();
    macro.MacroName = std::move(name);
  }
  MacroEditResult result;
  result.group = g;
  result.macro = m;
  return Saved(result);
}

MacroEditResult CMacroStore::DeleteMacro(int g, int m) {
  if (!ValidGroup(g)) return Refused(MacroEditStatus::BadIndex, "no group " + std::to_string(g));
  auto& macros = groups_[g].MacroInfo;
  // Tested ahead of the index, since no index is valid in an empty group and the caller should get
  // GroupEmpty with its own message.
  if (macros.empty()) return Refused(MacroEditStatus::GroupEmpty, "the group holds no macro");
  if (m < 0 || m >= static_cast<int>(macros.size())) {
    return Refused(MacroEditStatus::BadIndex,
                   "no macro " + std::to_string(m) + " in group " + std::to_string(g));
  }
  Release(groups_[g], macros[m]);
  {
    const auto lock = ChangeGroups();
    macros.erase(macros.begin() + m);
  }
  MacroEditResult result;
  result.group = g;
  const int count = static_cast<int>(macros.size());
  result.macro = m < count ? m : count - 1;
  // A neighbour is selected even if the deleted macro was not the one under edit. When the group
  // is left empty, result.macro is -1 and nothing is selected.
  if (result.macro >= 0) {
    SelectMacro(g, result.macro);
  } else {
    current_ = MacroEntry();
    currentGroupGuid_.clear();
  }
  return Saved(result);
}

// Position num appends. The limit check comes first and guarantees that the slot at num exists for
// the shift.
MacroEditResult CMacroStore::InsertAction(int g, int m, int position, const MacroActionRow& row) {
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) return result;
  MacroActions& a = current_.macData;
  if (a.num >= kMaxMacroActions)
    return Refused(MacroEditStatus::ActionLimit, std::string(kMacroLimitMessage));
  if (position < 0 || position > a.num) {
    return Refused(MacroEditStatus::BadIndex, "no place " + std::to_string(position) + " for an action");
  }
  // Runs from the end down so that no action is overwritten before it has been copied: with three
  // actions and position 1, 2 goes to 3 and then 1 to 2.
  for (int i = a.num; i > position; --i) MoveAction(a, i - 1, i);
  ++a.num;
  // The slot still holds the value of the action that was shifted away, and SetActionFromRow sets
  // it only for a move.
  a.extVal[position] = MacroValue();
  SetActionFromRow(a, position, row);
  if (a.macVal[position] == macro_code::kMove) ++a.numXY;
  CopyCurrentOver(g, m);
  return Saved(result);
}

MacroEditResult CMacroStore::ReplaceAction(int g, int m, int position, const MacroActionRow& row) {
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) return result;
  MacroActions& a = current_.macData;
  if (position < 0 || position >= a.num) {
    return Refused(MacroEditStatus::BadIndex, "no action " + std::to_string(position));
  }
  // A press and its release name one key: a new key for one of them is the other's too, so
  // that the macro never leaves a key down nor releases one it did not press. A change that
  // would still part a pair (a press made a release, a key made a pause) is refused.
  MacroActions edited = a;
  // Looked up before the row goes in, because the partner is found by the old code.
  const int partner = PairedAction(edited, position);
  SetActionFromRow(edited, position, row);
  // The partner follows only when the state is unchanged and the new code can pair. Turning the
  // press of a pair at 0 and 1 into another key changes the release at 1 too; turning it into a
  // pause leaves that release alone and is refused below.
  if (partner >= 0 && edited.macSta[position] == a.macSta[position] && edited.macVal[position] != a.macVal[position] &&
      PressOrRelease(edited, position)) {
    edited.macVal[partner] = static_cast<uint8_t>(row.code);
  }
  // Compared with the count before the edit rather than with zero, so a macro that already holds
  // an unpaired action can still be edited.
  if (UnpairedActions(edited) > UnpairedActions(a)) {
    return Refused(MacroEditStatus::Unpaired, "action " + std::to_string(position) + ": " + std::string(kMacroUnpairedMessage));
  }
  // Only now does the working copy change; a refused edit leaves it as it was.
  a = edited;
  CopyCurrentOver(g, m);
  return Saved(result);
}

MacroEditResult CMacroStore::DeleteAction(int g, int m, int position) {
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) return result;
  MacroActions& a = current_.macData;
  // With no actions the position is not checked, and the macro is simply stored again.
  if (a.num > 0) {
    if (position < 0 || position >= a.num) {
      return Refused(MacroEditStatus::BadIndex, "no action " + std::to_string(position));
    }
    // A press and its release leave together: the macro never keeps a key down.
    const int partner = PairedAction(a, position);
    // The higher index goes first so that the lower one stays right: for 1 and 4, action 4 is
    // removed, then 1. Without a partner, -1 makes this the position itself.
    RemoveAction(a, std::max(position, partner));
    if (partner >= 0) RemoveAction(a, std::min(position, partner));
  }
  CopyCurrentOver(g, m);
  return Saved(result);
}

MacroEditResult CMacroStore::SetLoopMode(int g, int m, std::string_view optionName, int count) {
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) return result;
  MacroActions& a = current_.macData;
  // Both cycle modes replace the low three bits and keep bit 3, while the last case clears bits 0,
  // 1 and 3. From 0x0E, until-click gives 0x0A and the last case gives 0x04.
  if (optionName == kCycleUntilReleaseOption) {
    a.rptType = static_cast<uint8_t>((a.rptType & 0xF8) | 1);
  } else if (optionName == kCycleUntilClickOption) {
    a.rptType = static_cast<uint8_t>((a.rptType & 0xF8) | 2);
  } else {
    a.rptType = static_cast<uint8_t>(a.rptType & ~0x0B);  // bit 2 stays, as files may carry it
  }
  // Stored in every mode; the cast keeps the low 16 bits, so 65536 becomes 0.
  a.macRpt = static_cast<uint16_t>(count);
  CopyCurrentOver(g, m);
  return Saved(result);
}

MacroEditResult CMacroStore::StartRecording(int g, int m, int loopOption) {
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) return result;
  // Only the working copy is emptied. The stored macro keeps its actions until FinishRecording, so
  // selecting it again brings them back if the recording is given up.
  current_.macData = MacroActions();
  recorder_.Start(loopOption);
  return result;
}

RecordedKey CMacroStore::RecordKeyEvent(int message, int scan) {
  return recorder_.RecordKeyEvent(message, scan);
}

MacroEditResult CMacroStore::FinishRecording(int g, int m) {
  if (!recorder_.IsRecording()) return Refused(MacroEditStatus::NotRecording, "no recording runs");
  // The recorder is finished before the macro is checked, so a failed check does not leave a
  // recording running; the recorded actions are then dropped.
  const MacroActions recorded = recorder_.Finish();
  recorderHook_.reset();  // keys reach the program again, whatever happens below
  MacroEditResult result = CheckCurrent(g, m);
  if (!result.ok()) {
    LogError("the recorded macro could not be stored: " + result.error);
    return result;
  }
  current_.macData = recorded;
  CopyCurrentOver(g, m);
  // Sets the loop bits from the recorded type with a repeat count of 1. This call also makes the
  // save, so none is needed before it.
  return SetLoopMode(g, m, LoopOptionName(recorded.rptType), 1);
}

}  // namespace zorv
