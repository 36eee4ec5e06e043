/*
 * Keeps the numbered list of keyboard profiles and binds two of them to the key map slots the user
 * switches between. The feature file's [AddProfile] section holds the list, the slots' profiles
 * and the current slot; every profile has a file of its own under the same number as its place in
 * profiles_. LoadProfiles has to run first, as it sets the folder and fills the list the other
 * methods work on. Edits live in the model's slot maps, and SaveSlotProfile carries them back into
 * the profile's record and file before a slot or profile is changed. Adding, deleting and renaming
 * touch memory only once the disk has changed, while slot choices and stamps hold in memory even
 * when their write fails.
 */
#include "keyboard/KeyboardProfiles.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "device/ApplyRequests.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/FileChange.h"
#include "platform/FolderFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/Log.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

// Read and written by exact key: "ProfileNum", "CurProfile", one "ApplyProfile" key for each used
// slot and one internal name for each profile.
constexpr std::string_view kAddProfile = "AddProfile";
// Section of the configuration stamps. Its "Profile" keys are numbered by slot, 0 to kKeyMapSlots
// - 1, and have nothing to do with the profile numbers in [AddProfile].
constexpr std::string_view kRandom = "RANDOM";

std::string ApplyProfileKey(int slot) { return "ApplyProfile" + std::to_string(slot); }

// Logs and passes on the same text. An empty error logs nothing, so NotLoaded reaches the caller
// by its status alone.
ProfileOpResult Failed(ProfileOpStatus status, std::string error = {}, int index = -1) {
  if (!error.empty()) LogError(error);
  return {status, std::move(error), index};
}

}  // namespace

// The order is fixed: files that failed to read, then the key matrix, then the notes. Files moved
// aside appear only in Notices, and the notes appear only here.
std::vector<std::string> KeyboardLoadReport::Messages() const {
  std::vector<std::string> lines;
  for (const ConfigFileRead& read : files) lines.push_back(read.Message());
  // The line is built in two halves, what is wrong and what is used instead. A matrix that places
  // no key and has a backup gives "... places no key; <backup path> is used".
  if (matrix != KeyboardConfigModel::MatrixSource::File) {
    std::string line = std::string(kb_file::kMatrix) +
                       (matrixFilePlacesKeys ? " is cut short or places fewer keys than the kept key matrix" : " places no key");
    switch (matrix) {
      case KeyboardConfigModel::MatrixSource::Backup:
        line += "; " + matrixStandIn.string() + " is used";
        break;
      case KeyboardConfigModel::MatrixSource::Partial:
        line += "; only the keys " + matrixStandIn.string() + " places are written to the keyboard";
        break;
      default:
        line += "; no key is written to the keyboard";
        break;
    }
    lines.push_back(std::move(line));
  }
  lines.insert(lines.end(), notes.begin(), notes.end());
  return lines;
}

// Carries the file and matrix problems of Messages as values instead of sentences, so that the
// caller can word them. A new MatrixSource needs a case in both switches, else it falls to the
// default and reads as "no key is written".
std::vector<FileNotice> KeyboardLoadReport::Notices() const {
  std::vector<FileNotice> notices = FileNotices(files);
  notices.insert(notices.end(), setAside.begin(), setAside.end());
  if (matrix != KeyboardConfigModel::MatrixSource::File) {
    FileNotice notice;
    notice.file = ResolvePathIgnoringCase(dataFolder, kb_file::kMatrix);
    notice.problem = matrixFilePlacesKeys ? FileNotice::Problem::PlacesFewerKeys : FileNotice::Problem::PlacesNoKey;
    notice.standIn = matrixStandIn;
    switch (matrix) {
      case KeyboardConfigModel::MatrixSource::Backup:
        notice.instead = FileNotice::Instead::Backup;
        break;
      case KeyboardConfigModel::MatrixSource::Partial:
        notice.instead = FileNotice::Instead::PlacedKeysOnly;
        break;
      default:
        notice.instead = FileNotice::Instead::Nothing;
        break;
    }
    notices.push_back(std::move(notice));
  }
  return notices;
}

// Resolved anew at each call from dataFolder_, so it follows the folder of the last LoadProfiles.
std::filesystem::path KeyboardProfiles::FeatureFile() const {
  return ResolvePathIgnoringCase(dataFolder_, kb_file::kDeviceFeature);
}

std::filesystem::path KeyboardProfiles::ProfileFile(int n) const {
  return ResolvePathIgnoringCase(dataFolder_, kb_file::ProfileFile(n));
}

// Reads the number behind a seven-character prefix: "Profile3" gives 3. A shorter text, such as
// the empty name of an unset slot, gives -1.
int KeyboardProfiles::ProfileNumber(std::string_view internalName) {
  constexpr size_t kPrefix = 7;  // "Profile"
  if (internalName.size() < kPrefix) return -1;
  return TextToInt(internalName.substr(kPrefix));
}

// Gives -1 for a slot out of range, an unset name or a number beyond the list. The check against
// ProfileCount means that profiles_ must be filled before this is asked; with an empty list no
// slot holds a profile.
int KeyboardProfiles::SlotProfile(int slot) const {
  if (slot < 0 || slot >= kUsedSlots) return -1;
  const int n = ProfileNumber(applyProfile_[static_cast<size_t>(slot)]);
  return n >= 0 && n < ProfileCount() ? n : -1;
}

// Works out which documents a load will want by reading the feature file on its own, before the
// profile list exists. A wrong guess costs only time, because the load still parses what it does
// not find here.
std::unique_ptr<configjson::ConfigJsonAhead> KeyboardProfiles::ReadAhead(const std::filesystem::path& dataFolder,
                                                                         const std::filesystem::path& shippedFolder) {
  // In the load's order, and the paths as the load spells them (LoadKBConfigJson,
  // ProfileFile): a path spelled otherwise is parsed where it is read.
  std::vector<std::filesystem::path> files{ShippedFileOf(shippedFolder, dataFolder, kb_file::kResetConfig),
                                           ResolvePathIgnoringCase(dataFolder, kb_file::kConfig)};
  const PrivateProfileSection list(ResolvePathIgnoringCase(dataFolder, kb_file::kDeviceFeature), kAddProfile);
  // Only the upper end needs a limit here: with a negative ProfileNum no n passes the test n <
  // count below, and no profile file is listed.
  const int count = std::min(list.Int("ProfileNum"), kMaxProfiles);
  std::vector<int> slotProfiles;
  for (int s = 0; s < kUsedSlots; ++s) {
    const int n = ProfileNumber(list.Text(ApplyProfileKey(s), kIniValueChars));
    if (n >= 0 && n < count && std::find(slotProfiles.begin(), slotProfiles.end(), n) == slotProfiles.end())
      slotProfiles.push_back(n);
  }
  // Matches the order in which LoadProfiles reads them: slots holding 5 and 2 give the files of 2,
  // then 5. A profile held by both slots is listed once.
  std::sort(slotProfiles.begin(), slotProfiles.end());
  for (const int n : slotProfiles) files.push_back(ResolvePathIgnoringCase(dataFolder, kb_file::ProfileFile(n)));
  return std::make_unique<configjson::ConfigJsonAhead>(files);
}

// Fills the model and the profile list from one keyboard's folder. Trouble with a file does not
// end the load; it goes into the report and the load carries on with what it has. The steps build
// on each other: the key matrix and key table come before the configurations, the profile list
// before the slots' profiles, and those before the slots' maps.
KeyboardLoadReport KeyboardProfiles::LoadProfiles(const std::filesystem::path& dataFolder, bool readDeviceFeature,
                                                  std::unique_ptr<configjson::ConfigJsonAhead> ahead) {
  KeyboardLoadReport report;
  report.dataFolder = dataFolder;
  // Files that were read without trouble are dropped, so report.files holds problems only.
  auto keep = [&report](ConfigFileRead read) {
    if (!read.ok()) report.files.push_back(std::move(read));
  };
  // Must be set before the first FeatureFile or ProfileFile call, as both build their paths from
  // it.
  dataFolder_ = dataFolder;
  // A feature file larger than one can be is moved aside before anything reads it; the
  // shipped one takes its place, else it is made anew.
  if (auto notice = SetAsideWhenTooLarge(
          FeatureFile(), read_limit::kIni, FileNotice::Instead::Factory,
          model_.shippedFolder.empty() ? std::filesystem::path()
                                       : ResolvePathIgnoringCase(model_.shippedFolder, kb_file::kDeviceFeature)))
    report.setAside.push_back(std::move(*notice));
  // The documents (about 1 MB of JSON for a keyboard) are parsed side by side while the
  // matrix and the key table are read; each is taken below where it was read before.
  if (ahead == nullptr) ahead = ReadAhead(dataFolder, model_.shippedFolder);
  if (readDeviceFeature) model_.ReadDeviceFeature(dataFolder);

  report.extKeys = model_.LoadKBMatrixIni(dataFolder);
  report.matrix = model_.matrixSource;
  report.matrixStandIn = model_.matrixStandIn;
  report.matrixFilePlacesKeys = model_.matrixFilePlacesKeys;
  if (report.extKeys == ExtKeysLoad::Unreadable || report.extKeys == ExtKeysLoad::InvalidJson) {
    // Extended keys of an earlier load (maybe another keyboard) must not become buttons here.
    model_.extKeys.clear();
    report.notes.push_back("Config/ExtKeys.json of " + dataFolder.string() +
                           " cannot be read; the keyboard has no extended keys");
  } else if (report.extKeys == ExtKeysLoad::InvalidEntry) {
    report.notes.push_back("Config/ExtKeys.json of " + dataFolder.string() +
                           " could not be read whole; only the extended keys before the damage are used");
  }
  InitKBKeyTable(model_.masterKeys, model_.extKeys);
  keep(model_.LoadKBConfigJson(dataFolder, true, ahead.get()));
  keep(model_.LoadKBConfigJson(dataFolder, false, ahead.get()));
  model_.UpdateKeyMatrixPos(false);
  model_.UpdateKeyMatrixPos(true);

  const std::filesystem::path feature = FeatureFile();
  // A feature file that does not exist gives no note; only one that is there and cannot be read
  // does.
  std::error_code ec;
  // One that cannot be read for another reason than its size is left alone.
  if (std::string bytes; std::filesystem::exists(feature, ec) && !ReadWholeFile(feature, bytes, read_limit::kIni)) {
    report.notes.push_back(feature.string() + " cannot be read; its values read as missing and it is not written");
  }
  // [AddProfile], read once: the list's names and the slots' profiles.
  const PrivateProfileSection list(feature, kAddProfile);
  // An impossible count is brought to the nearer end of the range: -4 becomes 0, and one above
  // kMaxProfiles becomes kMaxProfiles.
  int count = list.Int("ProfileNum");
  if (count < 0 || count > kMaxProfiles) {
    const int used = count < 0 ? 0 : kMaxProfiles;
    report.notes.push_back("[AddProfile] ProfileNum " + std::to_string(count) + " is outside 0.." +
                           std::to_string(kMaxProfiles) + "; " + std::to_string(used) +
                           " profile(s) are read");
    count = used;
  }
  // The list is the feature file's: the names the menu shows. Only the slots' profiles are
  // read now (in the order of their numbers); the others when first used.
  profiles_.clear();
  profiles_.reserve(static_cast<size_t>(count));
  for (int p = 0; p < count; ++p) {
    ProfileRecord profile;
    profile.internalName = InternalName(p);
    profile.displayName = list.Text(profile.internalName, kIniValueChars);
    profiles_.push_back(std::move(profile));
  }
  // Taken after the list is filled, since SlotProfile checks these names against its length.
  for (int s = 0; s < kUsedSlots; ++s) {
    applyProfile_[static_cast<size_t>(s)] = list.Text(ApplyProfileKey(s), kIniValueChars);
  }
  // Lower number first. A slot without a profile yields -1 and is skipped, and when both slots
  // hold the same profile the second ReadProfile returns at once because the record is already
  // read.
  for (const int n : {std::min(SlotProfile(0), SlotProfile(1)), std::max(SlotProfile(0), SlotProfile(1))}) {
    if (n >= 0) ReadProfile(n, &report.files, ahead.get());
  }

  for (int s = 0; s < kUsedSlots; ++s) {
    const std::string& name = applyProfile_[static_cast<size_t>(s)];
    const int n = SlotProfile(s);
    // An unset slot is passed over in silence; a name that leads nowhere is noted. Either way the
    // slot's map stays as the configuration files filled it.
    if (n < 0) {
      if (!name.empty()) {
        report.notes.push_back("[AddProfile] " + ApplyProfileKey(s) + " \"" + name +
                               "\" names no profile; slot " + std::to_string(s) +
                               " keeps the stored configuration");
      }
      continue;
    }
    ProfileRecord& profile = profiles_[static_cast<size_t>(n)];
    profile.applied = true;
    // Copies, not references: later edits change the slot's map alone, and the record stays behind
    // until SaveSlotProfile brings it up to date.
    model_.slotMaps[static_cast<size_t>(s)] = profile.keys;
    model_.slotLedSets[static_cast<size_t>(s)] = profile.lighting;
  }
  // One profile never serves both slots (the one slot's edits would overwrite the other's in
  // the shared file): slot 1 gets a copy of its own.
  if (const int shared = SlotProfile(0); shared >= 0 && shared == SlotProfile(1)) {
    // A copy by value is needed, because AppendProfile grows profiles_ and may move every record
    // in it. The slot's own map was filled above and is already right, so only the record, its
    // file and the slot's name are made here.
    ProfileRecord copy = profiles_[static_cast<size_t>(shared)];
    copy.slot = 1;
    // Kept as a separate string because the copy is moved away in the next call, while its name is
    // still needed as the base of the new one and for the note.
    const std::string original = copy.displayName;
    const ProfileOpResult added = AppendProfile(std::move(copy), original);
    if (added.ok()) {
      applyProfile_[1] = profiles_[static_cast<size_t>(added.index)].internalName;
      profiles_[static_cast<size_t>(added.index)].applied = true;
    }
    report.notes.push_back(
        "slots 0 and 1 both held the profile \"" + original + "\"; " +
        (added.ok() && WriteApplyProfile(1) ? "slot 1 now holds a copy of it, \"" +
                                                  profiles_[static_cast<size_t>(added.index)].displayName + "\""
                                            : "a copy for slot 1 could not be made (" + added.error + ")"));
  }

  int current = list.Int("CurProfile");
  if (current < 0 || current >= kUsedSlots) {
    report.notes.push_back("[AddProfile] CurProfile " + std::to_string(current) +
                           " is not 0 or 1; slot 0 is current");
    current = 0;
  }
  model_.currentSlot = current;

  // One stamp other than 0 is enough to leave all four as they are; new ones are drawn only when
  // every stamp is 0.
  bool noStamps = true;
  for (const uint16_t stamp : model_.configStamps) noStamps = noStamps && stamp == 0;
  if (noStamps) {
    report.newStamps = true;
    if (!StoreNewStamps({0, 1, 2, 3})) {
      report.notes.push_back("the new configuration stamps could not be written to " + feature.string());
    }
  }
  for (const std::string& note : report.notes) LogWarning("keyboard load: " + note);
  return report;
}

// Loads a profile the first time it is wanted and answers from memory afterwards. Null is returned
// only for a number outside the list. The pointer leads into profiles_, so it must not be kept
// across an AppendProfile or DeleteProfile.
const ProfileRecord* KeyboardProfiles::ReadProfile(int n, std::vector<ConfigFileRead>* reads,
                                                  configjson::ConfigJsonAhead* ahead) {
  if (n < 0 || n >= ProfileCount()) return nullptr;
  ProfileRecord& profile = profiles_[static_cast<size_t>(n)];
  if (profile.read) return &profile;
  ConfigFileRead read = model_.LoadProfileFile(ProfileFile(n), ahead);
  // LoadProfileFile leaves its result in the model's working fields. They are moved out at once,
  // which leaves them without usable content for anyone reading them next.
  profile.slot = model_.workingSlot;
  profile.keys = std::move(model_.workingMap);
  model_.SetKeyMatrixPos(profile.keys);
  profile.lighting = std::move(model_.workingLedSet);
  // Set after a failed read too, so a damaged file is tried and reported once and not at every
  // use.
  profile.read = true;
  if (!read.ok() && reads != nullptr) reads->push_back(std::move(read));
  return &profile;
}

// Rebuilds the flags from the slot names: all are cleared first, so a profile that has just left a
// slot becomes free to delete.
void KeyboardProfiles::MarkAppliedProfiles() {
  for (ProfileRecord& profile : profiles_) profile.applied = false;
  for (int s = 0; s < kUsedSlots; ++s) {
    const int n = SlotProfile(s);
    if (n >= 0) profiles_[static_cast<size_t>(n)].applied = true;
  }
}

// Brings the current slot's edits back into the record of its profile and then writes the file. It
// finds both through the current slot and applyProfile_, so callers run it before they change
// either.
ProfileOpResult KeyboardProfiles::SaveSlotProfile() {
  const int s = CurrentSlot();
  const int n = SlotProfile(s);
  // The index is the slot here, as there is no profile number to give; the later returns of a
  // found profile carry the profile's number, except NotLoaded, which carries the slot too.
  if (n < 0) return {ProfileOpStatus::NoProfileInSlot, {}, s};
  if (!model_.HasSlot(s)) return Failed(ProfileOpStatus::NotLoaded, {}, s);
  ProfileRecord& profile = profiles_[static_cast<size_t>(n)];
  profile.slot = s;
  // The record is updated before the write, so after a failed write the edits are still in memory
  // for the next attempt.
  profile.keys = model_.slotMaps[static_cast<size_t>(s)];
  profile.lighting = model_.slotLedSets[static_cast<size_t>(s)];
  profile.read = true;
  const WriteResult written = model_.WriteKbConfigFile(ProfileFile(n));
  if (!written) return Failed(ProfileOpStatus::WriteFailed, "profile not saved: " + written.error, n);
  return {ProfileOpStatus::Done, {}, n};
}

// Writes the current slot's profile file and, where needed, CurProfile; the records in profiles_
// are not touched. A slot without a profile does not stop CurProfile from being stored.
ProfileOpResult KeyboardProfiles::SaveCurrentProfile() {
  const int s = CurrentSlot();
  const int n = SlotProfile(s);
  ProfileOpResult result{ProfileOpStatus::Done, {}, n};
  if (n < 0) {
    result.status = ProfileOpStatus::NoProfileInSlot;
  } else if (const WriteResult written = model_.WriteKbConfigFile(ProfileFile(n)); !written) {
    result = Failed(ProfileOpStatus::WriteFailed, "profile not saved: " + written.error, n);
  }
  // Called after every apply: the feature file is rewritten only when CurProfile changes.
  if (s >= 0 && s < kUsedSlots && PrivateProfile::GetInt(FeatureFile(), kAddProfile, "CurProfile", -1) != s &&
      !PrivateProfile::WriteInt(FeatureFile(), kAddProfile, "CurProfile", s)) {
    result = Failed(ProfileOpStatus::WriteFailed,
                    "the current slot could not be written to " + FeatureFile().string(), n);
  }
  return result;
}

// Takes the number behind the option prefix; a name no longer than the prefix gives -1, which
// SelectSlot refuses as BadIndex.
int SlotOptionNumber(std::string_view optionName) {
  if (optionName.size() <= kSlotOptionPrefix.size()) return -1;
  return TextToInt(optionName.substr(kSlotOptionPrefix.size()));
}

// Saves the slot being left, then makes the new one current. The order matters, since
// SaveSlotProfile works on whichever slot is current and would otherwise save the new one. A
// failed write is reported but does not stop the switch.
ProfileOpResult KeyboardProfiles::SelectSlot(std::string_view optionName) {
  const int slot = SlotOptionNumber(optionName);
  if (slot < 0 || slot >= kUsedSlots) return {ProfileOpStatus::BadIndex, {}, slot};
  ProfileOpResult result = SaveSlotProfile();
  // Only a failed write is worth telling; leaving a slot that has no profile or no loaded map is
  // no reason to report anything, so those results are cleared.
  if (result.status != ProfileOpStatus::WriteFailed) result = {};
  result.index = slot;
  model_.currentSlot = slot;
  if (!PrivateProfile::WriteInt(FeatureFile(), kAddProfile, "CurProfile", slot)) {
    result = Failed(ProfileOpStatus::WriteFailed,
                    "the current slot could not be written to " + FeatureFile().string(), slot);
  }
  return result;
}

// Puts profile d into the current slot. The old profile is saved while applyProfile_ still names
// it; if the name changed first, the old slot content would be written into the file of d.
ProfileOpResult KeyboardProfiles::ChooseProfileForSlot(int d) {
  const int s = CurrentSlot();
  if (d < 0 || d >= ProfileCount() || s < 0 || s >= kUsedSlots) return {ProfileOpStatus::BadIndex, {}, d};
  if (!model_.HasSlot(s)) return Failed(ProfileOpStatus::NotLoaded, {}, d);
  // A profile serves one slot only.
  for (int other = 0; other < kUsedSlots; ++other) {
    if (other != s && SlotProfile(other) == d) return {ProfileOpStatus::InOtherSlot, {}, d};
  }
  std::vector<ConfigFileRead> reads;
  // The dereference relies on the range check of d above. The reference stays good to the end,
  // since nothing below adds or removes a record.
  const ProfileRecord& profile = *ReadProfile(d, &reads);
  ProfileOpResult result = SaveSlotProfile();
  if (result.status != ProfileOpStatus::WriteFailed) result = {};
  result.index = d;
  result.reads = std::move(reads);

  applyProfile_[static_cast<size_t>(s)] = profile.internalName;
  // When this write fails the slot still takes the new profile for this session, and the result
  // tells that the choice was not stored.
  if (!WriteApplyProfile(s)) {
    result = Failed(
        ProfileOpStatus::WriteFailed,
        "[AddProfile] " + ApplyProfileKey(s) + " could not be written to " + FeatureFile().string(), d);
  }
  model_.slotMaps[static_cast<size_t>(s)] = profile.keys;
  model_.slotLedSets[static_cast<size_t>(s)] = profile.lighting;
  MarkAppliedProfiles();
  return result;
}

bool KeyboardProfiles::WriteApplyProfile(int slot) {
  return PrivateProfile::WriteString(FeatureFile(), kAddProfile, ApplyProfileKey(slot),
                                     applyProfile_[static_cast<size_t>(slot)]);
}

// Asks for the bare name when n is 0 and for "name(n)" otherwise. The comparison is exact, so
// upper and lower case make different names.
bool KeyboardProfiles::ProfileNameExists(std::string_view name, int n) const {
  const std::string candidate =
      n == 0 ? std::string(name) : std::string(name) + "(" + std::to_string(n) + ")";
  for (const ProfileRecord& profile : profiles_) {
    if (profile.displayName == candidate) return true;
  }
  return false;
}

// Counts up from n to the first free number: with "Game" and "Game(1)" in the list, a start of 1
// gives 2. It ends because the list is finite.
int KeyboardProfiles::UniqueProfileName(std::string_view name, int n) const {
  int m = n;
  while (ProfileNameExists(name, m)) ++m;
  return m;
}

// Writes the record it is handed, not the model's slot, so AppendProfile can store a profile that
// is not yet in the list.
ProfileOpResult KeyboardProfiles::WriteProfile(const ProfileRecord& profile, int n) const {
  const std::filesystem::path file = ProfileFile(n);
  const WriteResult written =
      WriteFileAtomic(file, KeyboardConfigModel::ProfileText(profile.keys, profile.lighting, profile.slot));
  if (!written) return Failed(ProfileOpStatus::WriteFailed, written.error, n);
  return {ProfileOpStatus::Done, {}, n};
}

// A new profile starts from the default keys and lighting of the current slot, not from the slot's
// present edits. It joins the list without being put into a slot.
ProfileOpResult KeyboardProfiles::AddProfile(std::string_view displayName) {
  const int s = CurrentSlot();
  if (!model_.HasSlot(s) || static_cast<size_t>(s) >= model_.defaultMaps.size()) {
    return {ProfileOpStatus::NotLoaded};
  }
  ProfileRecord profile;
  profile.slot = s;
  profile.keys = model_.defaultMaps[static_cast<size_t>(s)];
  profile.lighting = model_.defaultLedSets[static_cast<size_t>(s)];
  // Gives each mode exactly kLedColours colours: a shorter list is filled up with default colours,
  // a longer one is cut.
  for (LedMode& mode : profile.lighting) mode.colours.resize(kLedColours);
  return AppendProfile(std::move(profile), {}, displayName);
}

// Adds the profile at the end of the list, under the number count, which becomes its file number
// and internal name as well. LoadProfiles uses it for the second slot's copy and AddProfile for a
// new profile; the profile must already carry its slot, keys and lighting.
ProfileOpResult KeyboardProfiles::AppendProfile(ProfileRecord profile, const std::string& copyOf,
                                                std::string_view newName) {
  const int count = ProfileCount();
  if (count >= kMaxProfiles) return {ProfileOpStatus::LimitReached};
  const int s = profile.slot;
  profile.internalName = InternalName(count);
  profile.read = true;
  // A copy is named by the name of its original; a new profile by the name it is given, else
  // by its internal name.
  const std::string base = !copyOf.empty()    ? copyOf
                           : !newName.empty() ? std::string(newName)
                                              : profile.internalName;
  profile.displayName = base;
  // A taken name gets the first free number from 1, so a copy of "Game" becomes "Game(1)". The
  // name is never split, so a copy of "Game(1)" becomes "Game(1)(1)".
  if (ProfileNameExists(base, 0)) profile.displayName += "(" + std::to_string(UniqueProfileName(base, 1)) + ")";

  // A file the list does not name may still hold a profile (the feature file was lost, say):
  // it is kept aside before the new profile takes its name.
  const std::filesystem::path file = ProfileFile(count);
  std::optional<std::filesystem::path> old;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone also counts as
  // occupying the name.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    const KeptAside kept = KeepFileAside(file);
    if (!kept.copy) {
      return Failed(ProfileOpStatus::WriteFailed, "profile not added: " + file.string() +
                                                      " holds a file that cannot be kept aside (" +
                                                      kept.error + ")");
    }
    old = kept.copy;
    LogWarning(file.string() + " was not a listed profile; it is kept as " + old->string());
  }
  // The new file and the list change together: stopped at any point, the next start finds
  // neither.
  const WriteResult done = FileChange::Run({FeatureFile(), file}, [&]() -> WriteResult {
    if (ProfileOpResult written = WriteProfile(profile, count); !written.ok())
      return {false, written.error, file, 0};
    // The count and the name go out in one call; a count without its name would list a profile
    // with an empty one.
    if (!PrivateProfile::WriteEntries(
            FeatureFile(), kAddProfile,
            {{"ProfileNum", std::to_string(count + 1)}, {profile.internalName, profile.displayName}}))
      return LastFailedWrite();
    return {true, {}, {}, 0};
  });
  if (!done) {
    // Gives the unlisted file its own name back, as the profile that was to replace it does not
    // exist.
    if (old) std::filesystem::rename(*old, file, ec);
    return Failed(ProfileOpStatus::WriteFailed, "profile not added: " + done.error, count);
  }
  model_.workingSlot = s;
  // Comes last, so a failure above leaves the list in memory as it was.
  profiles_.push_back(std::move(profile));
  return {ProfileOpStatus::Done, {}, count};
}

// The flag and the slot names are both asked, and either one is enough to keep the profile.
bool KeyboardProfiles::CanDeleteProfile(int m) const {
  return m >= 0 && m < ProfileCount() && !profiles_[static_cast<size_t>(m)].applied && SlotProfile(0) != m &&
         SlotProfile(1) != m;
}

// Closes the gap a deleted profile leaves, because list place, file number and internal name must
// stay the same number. With five profiles and m = 2, the names of 3 and 4 move to InternalName(2)
// and InternalName(3), ProfileNum becomes 4, InternalName(4) is removed, and a slot that held 4
// now names 3.
ProfileOpResult KeyboardProfiles::DeleteProfile(int m) {
  const int count = ProfileCount();
  if (m < 0 || m >= count) return {ProfileOpStatus::BadIndex, {}, m};
  if (!CanDeleteProfile(m)) return {ProfileOpStatus::Applied, {}, m};

  // The feature file's list after the delete.
  const int newCount = count - 1;
  std::vector<PrivateProfile::Entry> entries;
  for (int i = m; i < newCount; ++i) {
    entries.emplace_back(InternalName(i), profiles_[static_cast<size_t>(i) + 1].displayName);
  }
  // Changed on a copy, so that applyProfile_ stays valid if the files cannot be changed.
  auto slots = applyProfile_;
  for (int s = 0; s < kUsedSlots; ++s) {
    const int n = SlotProfile(s);
    // n == m cannot occur, as CanDeleteProfile refused it above; a slot holding a lower number
    // keeps its name.
    if (n > m) {
      slots[static_cast<size_t>(s)] = InternalName(n - 1);
      entries.emplace_back(ApplyProfileKey(s), slots[static_cast<size_t>(s)]);
    }
  }
  entries.emplace_back("ProfileNum", std::to_string(newCount));

  // The files of the profiles from the deleted one on and the feature file change together:
  // stopped at any point, the next start finds them all as they were. Every later profile
  // moves down one number, its file's bytes as they are, the last number's file goes, and
  // the list follows. When every one of those files is there they are renamed, and only the
  // deleted profile's bytes and the feature file are kept for the undo; otherwise the later
  // profiles are written again (from memory when one has no file).
  std::vector<std::filesystem::path> shift;
  for (int i = m; i < count; ++i) shift.push_back(ProfileFile(i));
  const auto writeList = [&]() -> WriteResult {
    // The entries end at newCount - 1, so the old last name has to be deleted by a call of its
    // own. Both calls must succeed for the change to stand.
    if (!PrivateProfile::WriteEntries(FeatureFile(), kAddProfile, entries) ||
        !PrivateProfile::DeleteKey(FeatureFile(), kAddProfile, InternalName(newCount)))
      return LastFailedWrite();
    return {true, {}, {}, 0};
  };
  // A link is not a regular file here, so one linked or missing profile file sends the whole
  // delete down the rewriting path.
  const bool allFiles = std::all_of(shift.begin(), shift.end(), [](const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec));
  });
  std::vector<std::filesystem::path> files{FeatureFile()};
  std::vector<ConfigFileRead> reads;
  WriteResult done;
  if (allFiles) {
    files.push_back(shift.front());
    done = FileChange::RunShifting(files, shift, writeList);
  } else {
    files.insert(files.end(), shift.begin(), shift.end());
    done = FileChange::Run(files, [&]() -> WriteResult {
      // Goes upward so that each file is read before the next round overwrites it; going downward
      // would carry the last profile's bytes into every earlier file. When m is the last profile
      // the loop does nothing.
      for (int i = m + 1; i < count; ++i) {
        std::string bytes;
        if (!ReadWholeFile(ProfileFile(i), bytes)) {
          const ProfileRecord& profile = *ReadProfile(i, &reads);
          bytes = KeyboardConfigModel::ProfileText(profile.keys, profile.lighting, profile.slot);
        }
        if (WriteResult written = WriteFileAtomic(ProfileFile(i - 1), bytes); !written) return written;
      }
      // Its bytes are already in the file one number lower, unless it is the deleted profile
      // itself.
      if (!RemoveFileForChange(ProfileFile(count - 1)))
        return {false, "cannot remove " + ProfileFile(count - 1).string(), ProfileFile(count - 1), errno};
      return writeList();
    });
  }
  if (!done) {
    ProfileOpResult failed = Failed(ProfileOpStatus::WriteFailed, "profile not deleted: " + done.error, m);
    failed.reads = std::move(reads);
    return failed;
  }
  // The list in memory follows only a change that landed.
  applyProfile_ = slots;
  profiles_.erase(profiles_.begin() + m);
  // The erase moved the records down but left their old names, which must match their new places
  // again.
  for (int i = m; i < newCount; ++i) profiles_[static_cast<size_t>(i)].internalName = InternalName(i);
  return {ProfileOpStatus::Done, {}, m, std::move(reads)};
}

// Changes the display name only. Files and slots go by the internal name, so neither needs a
// change.
ProfileOpResult KeyboardProfiles::RenameProfile(int i, std::string_view newName) {
  if (i < 0 || i >= ProfileCount()) return {ProfileOpStatus::BadIndex, {}, i};
  ProfileRecord& profile = profiles_[static_cast<size_t>(i)];
  if (newName.empty() || newName == profile.displayName) return {ProfileOpStatus::Unchanged, {}, i};
  if (!PrivateProfile::WriteString(FeatureFile(), kAddProfile, profile.internalName, std::string(newName))) {
    // The profile keeps the name its file keeps.
    return Failed(ProfileOpStatus::WriteFailed,
                  "the new name could not be written to " + FeatureFile().string(), i);
  }
  profile.displayName = std::string(newName);
  return {ProfileOpStatus::Done, {}, i};
}

// The zorv:: prefix picks the free function; without it the method would call itself for ever.
uint16_t KeyboardProfiles::NewConfigStamp() { return zorv::NewConfigStamp(); }

bool KeyboardProfiles::StoreNewStamps(std::initializer_list<int> slots) { return StoreStamps(NewStamps(slots)); }

// Only draws the values. Writing and taking them are separate steps, so a caller can put the write
// inside a larger change and take the stamps once that has landed.
std::vector<KeyboardProfiles::SlotStamp> KeyboardProfiles::NewStamps(std::initializer_list<int> slots) {
  std::vector<SlotStamp> stamps;
  for (const int slot : slots) stamps.push_back({slot, NewConfigStamp()});
  return stamps;
}

// The model takes the stamps before the write, and keeps them when the write fails; false then
// means only that the file lags behind.
bool KeyboardProfiles::StoreStamps(const std::vector<SlotStamp>& stamps) {
  TakeStamps(stamps);
  return WriteStamps(stamps);
}

// Leaves the model alone. Slots outside 0 to kKeyMapSlots - 1 are skipped without an error, here
// and in TakeStamps, so both act on the same set.
bool KeyboardProfiles::WriteStamps(const std::vector<SlotStamp>& stamps) const {
  std::vector<PrivateProfile::Entry> entries;
  for (const SlotStamp& s : stamps) {
    if (s.slot < 0 || s.slot >= kKeyMapSlots) continue;
    entries.emplace_back("Profile" + std::to_string(s.slot), std::to_string(s.stamp));
  }
  return PrivateProfile::WriteEntries(FeatureFile(), kRandom, entries);
}

void KeyboardProfiles::TakeStamps(const std::vector<SlotStamp>& stamps) {
  for (const SlotStamp& s : stamps) {
    if (s.slot < 0 || s.slot >= kKeyMapSlots) continue;
    model_.configStamps[static_cast<size_t>(s.slot)] = s.stamp;
  }
}

// Gives all key map slots the same value, unlike the overload above, which takes one stamp for
// each named slot. The model holds the value even when the write fails.
bool KeyboardProfiles::StoreStamps(uint16_t value) {
  std::vector<PrivateProfile::Entry> entries;
  for (int slot = 0; slot < kKeyMapSlots; ++slot) {
    model_.configStamps[static_cast<size_t>(slot)] = value;
    entries.emplace_back("Profile" + std::to_string(slot), std::to_string(value));
  }
  return PrivateProfile::WriteEntries(FeatureFile(), kRandom, entries);
}

// Macro usage and bindings are brought up to date whether or not the profile could be saved; the
// result speaks only of the profile and the current slot. An unset hook or a missing macro store
// is passed over.
ProfileOpResult KeyboardProfiles::SaveAllAndNotify(const SaveAllHooks& hooks) {
  ProfileOpResult result = SaveCurrentProfile();
  if (hooks.updateMacroUsage) hooks.updateMacroUsage();
  if (model_.macroStore != nullptr) model_.macroStore->SaveBindings();
  return result;
}

}  // namespace zorv
