#pragma once

// The keyboard's named profiles, which profile each on-board slot holds, the current slot
// and the configuration stamps, over a KeyboardConfigModel; and the file half of the
// keyboard load. The keyboard controller holds one beside its model; the pages call the
// operations and turn their results into messages and refreshes.
//
// Files: the device folder's Config/Profile<N>.json hold the profiles (N = position in the
// list); Config/DeviceFeature.ini keeps
//   [AddProfile] ProfileNum, Profile<N> (display names), ApplyProfile0/1 (internal names of
//                the profiles in slots 0 and 1), CurProfile (the current slot)
//   [RANDOM]     Profile0..3 (the configuration stamps)
// Every operation writes its files at once, each whole through a temporary file.
//
// Threads: UI thread only. The apply worker hands its new stamps and the profile save to the
// UI thread, so that the feature file is only ever written from there.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/ApplyRequests.h"
#include "deviceconfig/ConfigJsonAhead.h"
#include "keyboard/KeyboardConfigModel.h"
#include "platform/FileNotice.h"

namespace zorv {

// At most this many named profiles; a larger [AddProfile] ProfileNum is read as this.
inline constexpr int kMaxProfiles = 100;

// What one keyboard load found.
struct KeyboardLoadReport {
  std::filesystem::path dataFolder;
  std::vector<ConfigFileRead> files;   // every configuration file that was not read whole
  std::vector<std::string> notes;  // other things set right: indexes out of range, ...
  std::vector<FileNotice> setAside;    // files too large to be read, moved aside (logged then)
  ExtKeysLoad extKeys = ExtKeysLoad::Loaded;
  // Where the key matrix came from (KeyboardConfigModel::matrixSource and what it names).
  KeyboardConfigModel::MatrixSource matrix = KeyboardConfigModel::MatrixSource::File;
  std::filesystem::path matrixStandIn;
  bool matrixFilePlacesKeys = true;
  bool newStamps = false;  // the four stamps were 0 and were made anew
  bool ok() const {
    return files.empty() && notes.empty() && setAside.empty() && matrix == KeyboardConfigModel::MatrixSource::File;
  }
  // The lines worth showing, one per problem; empty when ok().
  std::vector<std::string> Messages() const;
  // What the user is told: every file kept aside, and a key matrix that was not taken whole.
  std::vector<FileNotice> Notices() const;
};

enum class ProfileOpStatus {
  Done,
  Unchanged,        // nothing to do (a rename to the same or an empty name)
  BadIndex,         // no profile, slot or option of that number; nothing changed
  Applied,          // an applied profile cannot be deleted; nothing changed
  InOtherSlot,      // the profile is the other slot's: one profile serves one slot; nothing changed
  LimitReached,     // kMaxProfiles profiles exist already; nothing changed
  NoProfileInSlot,  // the slot's ApplyProfile names no profile: nothing was written
  NotLoaded,        // the keyboard has not been loaded; nothing changed
  WriteFailed,      // a file could not be written (error says which and why)
};

// The keyboard page's slot options are named "DefaultProfile<slot>", in one option group.
inline constexpr std::string_view kSlotOptionPrefix = "DefaultProfile";
inline constexpr const char16_t* kSlotOptionGroup = u"DefaultProfileGroup";
// The slot a slot option's name gives: the text after the prefix by the text-to-integer rule;
// -1 when the name is no longer than the prefix.
int SlotOptionNumber(std::string_view optionName);

struct ProfileOpResult {
  ProfileOpStatus status = ProfileOpStatus::Done;
  std::string error;
  int index = -1;  // the profile or slot concerned
  // The profile files the operation read first (ReadProfile) and found not whole: the user
  // is told of them as a load tells of its files.
  std::vector<ConfigFileRead> reads;
  bool ok() const { return status == ProfileOpStatus::Done; }
};

class KeyboardProfiles {
 public:
  explicit KeyboardProfiles(KeyboardConfigModel& model) : model_(model) {}
  KeyboardProfiles(const KeyboardProfiles&) = delete;
  KeyboardProfiles& operator=(const KeyboardProfiles&) = delete;

  // ---- the keyboard load

  // Fills the model and the profiles from the device folder: DeviceFeature.ini (unless the
  // keyboard is reached wirelessly, which keeps the model's values of the previous load),
  // the matrix and the extended keys, the master key table, the factory copy and the stored
  // configuration, the matrix places, the list of profiles (their names, from the feature
  // file), the files of the profiles of slots 0 and 1, the current slot, and four new stamps
  // when all four are 0. The other profiles' files are read when first used (ReadProfile). Key texts, macro bindings, memory
  // lists and the sleep time are the controller's next steps.
  // `ahead`: the documents' parse started earlier (ReadAhead); started here when none is given.
  KeyboardLoadReport LoadProfiles(const std::filesystem::path& dataFolder, bool readDeviceFeature = true,
                                  std::unique_ptr<configjson::ConfigJsonAhead> ahead = nullptr);
  // The JSON documents a load of `dataFolder` reads (the stored configuration, its factory
  // copy, found as the load finds it with the model's shipped folder, the profiles its
  // DeviceFeature.ini puts in slots 0 and 1), read and parsed on worker threads.
  static std::unique_ptr<configjson::ConfigJsonAhead> ReadAhead(const std::filesystem::path& dataFolder,
                                                                const std::filesystem::path& shippedFolder = {});

  const std::filesystem::path& DataFolder() const { return dataFolder_; }
  // Files of the device folder, spelled as they are on disk when they exist.
  std::filesystem::path FeatureFile() const;
  std::filesystem::path ProfileFile(int n) const;

  // ---- the profiles and slots

  // The list: every profile's names and applied flag; keys, lighting and slot only where
  // `read` (ReadProfile reads the rest).
  const std::vector<ProfileRecord>& Profiles() const { return profiles_; }
  std::vector<ProfileRecord>& Profiles() { return profiles_; }
  int ProfileCount() const { return static_cast<int>(profiles_.size()); }
  // Profile n with its content: its file is read the first time, starting from the factory
  // values of the slot it names, as the load reads the slots' profiles. A file not read whole
  // is added to `reads` (nullptr: only logged). nullptr when there is no profile n.
  const ProfileRecord* ReadProfile(int n, std::vector<ConfigFileRead>* reads = nullptr,
                                   configjson::ConfigJsonAhead* ahead = nullptr);
  // The internal names of the profiles held by slots 0 and 1 ([AddProfile] ApplyProfile0/1).
  const std::array<std::string, kUsedSlots>& ApplyProfiles() const { return applyProfile_; }
  int CurrentSlot() const { return model_.currentSlot; }
  // The profile held by a slot, or -1 when its ApplyProfile names none.
  int SlotProfile(int slot) const;
  // The number in an internal name "Profile<N>" (from its eighth character on).
  static int ProfileNumber(std::string_view internalName);
  static std::string InternalName(int n) { return "Profile" + std::to_string(n); }

  // Copies the current slot into the profile it holds and writes that profile's file.
  ProfileOpResult SaveSlotProfile();
  // Writes the current slot's content to the file of the profile it holds, and CurProfile.
  ProfileOpResult SaveCurrentProfile();
  // A slot option ("DefaultProfile<n>") was chosen: the slot being left is saved to its
  // profile, then slot n becomes the current slot (CurProfile written). index = n.
  ProfileOpResult SelectSlot(std::string_view optionName);
  // Profile d goes into the current slot: the slot's old profile is saved first, the slot
  // takes a copy of profile d's keys and lighting (its file read first when it has not been:
  // `reads` of the result). Refused (InOtherSlot) when the other slot
  // holds profile d: one profile never serves both slots. The caller refreshes the page, rebuilds
  // the macro usage, and starts a full apply that writes the slot.
  ProfileOpResult ChooseProfileForSlot(int d);
  // Every profile's applied flag: whether a slot holds it.
  void MarkAppliedProfiles();
  // Whether a profile is named `name` (n = 0) or `name(n)`.
  bool ProfileNameExists(std::string_view name, int n) const;
  // The smallest m >= n for which ProfileNameExists(name, m) is false.
  int UniqueProfileName(std::string_view name, int n) const;
  // A new profile "Profile<count>" at the end, holding the current slot's factory keys and
  // lighting (its file holds the same). index = its position. Its display name is
  // `displayName` (the page passes the language's "Profile <n>"; empty: the internal name),
  // with "(n)" added when another profile has that name.
  ProfileOpResult AddProfile(std::string_view displayName = {});
  // A profile file and list entry for `profile` at the end ("Profile<count>"), named, for a
  // copy, by the name of its original with a number, else by `newName` or its internal name.
  ProfileOpResult AppendProfile(ProfileRecord profile, const std::string& copyOf, std::string_view newName = {});
  // Deletes profile m (not one a slot holds); the later profiles move down one number, their
  // files with them. Every profile's content stays on disk at every moment.
  ProfileOpResult DeleteProfile(int m);
  // Whether profile m exists and may be deleted (no slot holds it).
  bool CanDeleteProfile(int m) const;
  // A new display name for profile i; an empty name or the same name changes nothing.
  ProfileOpResult RenameProfile(int i, std::string_view newName);

  // ---- configuration stamps

  // A new stamp, uniform in 1..65535.
  static uint16_t NewConfigStamp();
  // New stamps for the given slots, into the model and [RANDOM]. False when the file could
  // not be written (the model has the new stamps all the same).
  bool StoreNewStamps(std::initializer_list<int> slots);
  // All four stamps = value (255 after a reset of the whole configuration).
  bool StoreStamps(uint16_t value);
  // Given stamps of given slots, into the model and [RANDOM] (the apply's new stamps, which
  // the device may already hold). False when the file could not be written.
  using SlotStamp = RenewedStamp;
  bool StoreStamps(const std::vector<SlotStamp>& stamps);
  // The two halves of that: new stamps for slots, the stamps into [RANDOM] alone (any thread:
  // nothing of the model is read or changed), and into the model.
  static std::vector<SlotStamp> NewStamps(std::initializer_list<int> slots);
  bool WriteStamps(const std::vector<SlotStamp>& stamps) const;
  void TakeStamps(const std::vector<SlotStamp>& stamps);

  // ---- saving everything

  struct SaveAllHooks {
    std::function<void()> updateMacroUsage;  // the key page's count of every macro's key bindings
  };
  // SaveCurrentProfile, the macro usage, then the macro bindings (the macro store's
  // SaveBindings). Returns what SaveCurrentProfile returned.
  ProfileOpResult SaveAllAndNotify(const SaveAllHooks& hooks);

 private:
  bool WriteApplyProfile(int slot);
  ProfileOpResult WriteProfile(const ProfileRecord& profile, int n) const;

  KeyboardConfigModel& model_;
  std::filesystem::path dataFolder_;
  std::vector<ProfileRecord> profiles_;
  std::array<std::string, kUsedSlots> applyProfile_;
};

}  // namespace zorv
