/*
 * The tests load a sample keyboard folder through KeyboardProfiles into a KeyboardConfigModel, run
 * profile and slot operations, and check that the profile list, the slots of the model and the
 * files on disk still agree. State flows from the files into the model and list at load, and back
 * to the files when an operation saves. A shared helper rereads the files through a copy of the
 * model, so an operation that updates only one side is caught. Tests that make writes fail or
 * count them install a process-wide write hook and take it away again before the final checks. The
 * last tests cover the random stamps that a load draws when the feature file holds only zeros.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>

#include "KeyboardFixture.h"
#include "LogCapture.h"
#include "keyboard/KeyboardProfiles.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using test::KeyboardFolder;
using test::ReadFileBytes;
using ::testing::HasSubstr;

// The save and reload test compares these files byte for byte, so a configuration file missing
// from this list could change there unnoticed.
const char* const kConfigFiles[] = {"DeviceFeature.ini",  "KBconfig.ini",  "KBConfig.json",
                                    "ResetKBConfig.json", "Profile0.json", "Profile1.json",
                                    "ExtKeys.json"};

// GoogleTest builds a new fixture for each test, so edits to the folder, the model or the list do
// not reach the next test. Nothing is loaded until a test calls Load, which lets it damage the
// files first.
class Profiles : public testing::Test {
 protected:
  KeyboardLoadReport Load() { return profiles_.LoadProfiles(folder_.path()); }
  std::filesystem::path Ini() const { return folder_.Config("DeviceFeature.ini"); }
  std::string IniValue(const std::string& section, const std::string& key) const {
    return PrivateProfile::GetString(Ini(), section, key, "<none>");
  }

  // Every profile of the list is on disk as the list holds it, and nothing else is.
  void ExpectDiskMatchesModel() {
    const int count = profiles_.ProfileCount();
    EXPECT_EQ(IniValue("AddProfile", "ProfileNum"), std::to_string(count));
    // The entry just past the end must be gone: with 3 profiles, a leftover "Profile3" key would
    // mean that a delete shortened the count but not the list.
    EXPECT_EQ(IniValue("AddProfile", "Profile" + std::to_string(count)), "<none>");
    for (int s = 0; s < kUsedSlots; ++s) {
      EXPECT_EQ(IniValue("AddProfile", "ApplyProfile" + std::to_string(s)),
                profiles_.ApplyProfiles()[static_cast<size_t>(s)]);
    }
    std::set<std::string> expected;  // the profile files, and nothing a move left behind
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE("profile " + std::to_string(i));
      const ProfileRecord& profile = profiles_.Profiles()[static_cast<size_t>(i)];
      EXPECT_EQ(profile.internalName, "Profile" + std::to_string(i));
      EXPECT_EQ(IniValue("AddProfile", profile.internalName), profile.displayName);
      // The applied flag is stored apart from the slot assignments, so it is worked out again here
      // from the two slots. It has to follow when a profile is renumbered or a slot changes hands.
      EXPECT_EQ(profile.applied, profiles_.SlotProfile(0) == i || profiles_.SlotProfile(1) == i);
      expected.insert(profile.internalName + ".json");
      // Loading a profile file fills workingMap, workingLedSet and workingSlot. A copy takes them,
      // so the check leaves model_ as the running test set it up.
      KeyboardConfigModel scratch = model_;
      // A failed ASSERT returns from this helper only; the calling test goes on with its next
      // statement.
      ASSERT_TRUE(scratch.LoadProfileFile(folder_.Config(profile.internalName + ".json")).ok());
      // The keys in the list carry their matrix places, so the places are set in the loaded map
      // before the two are compared.
      scratch.SetKeyMatrixPos(scratch.workingMap);
      EXPECT_EQ(scratch.workingMap, profile.keys);
      EXPECT_EQ(scratch.workingLedSet, profile.lighting);
      EXPECT_EQ(scratch.workingSlot, profile.slot);
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "Config")) {
      const std::string name = entry.path().filename().string();
      // The prefix also matches a name such as "Profile1.json.damaged", so this helper reports a
      // broken file that was kept aside as an unexpected one. Undo journals start with
      // ".zorv-undo-" and are not seen here.
      if (name.starts_with("Profile")) present.insert(name);
    }
    EXPECT_EQ(present, expected);
  }

  // Members are initialised in the order they are declared, and profiles_ is given model_, so
  // model_ has to stay above it.
  KeyboardFolder folder_;
  KeyboardConfigModel model_;
  KeyboardProfiles profiles_{model_};
};

TEST_F(Profiles, TheSampleKeyboardLoadsWhole) {
  // Read before the load, because loading this sample writes new stamps into the feature file.
  const std::string featureBefore = folder_.Read("DeviceFeature.ini");
  test::LogCapture log;
  const KeyboardLoadReport report = Load();
  EXPECT_TRUE(report.ok()) << testing::PrintToString(report.Messages());
  EXPECT_EQ(log.text(), "");

  // The model: every button of the master table and the extended scroll keys, in four slot
  // maps and four factory maps, three lighting sets of 14 modes with seven colours each.
  EXPECT_EQ(model_.masterKeys.size(), FixedKeyRows().size() + 4);
  // The size checks are ASSERTs because the code below indexes into the vectors.
  ASSERT_EQ(model_.slotMaps.size(), 4u);
  ASSERT_EQ(model_.defaultMaps.size(), 4u);
  for (const auto* sets : {&model_.slotLedSets, &model_.defaultLedSets}) {
    for (const LedSet& set : *sets) {
      for (const LedMode& mode : set) EXPECT_EQ(mode.colours.size(), 7u);
    }
  }
  // A full-size keyboard: 104 keys, each at its own matrix place holding its default code.
  std::set<std::string> places;
  // "Null1" marks a key without a place in the matrix, and such keys are skipped. For the others,
  // insert(...).second is false when two keys claim the same place, which names the second of them
  // in the failure.
  for (const auto& [name, key] : model_.slotMaps[0]) {
    if (key.matrixPos == "Null1") continue;
    EXPECT_TRUE(places.insert(key.matrixPos).second) << name;
    EXPECT_EQ(model_.matrixMap.at(key.matrixPos), key.defaultCode) << name;
    EXPECT_EQ(model_.defaultMaps[1].at(name).matrixPos, key.matrixPos);
    EXPECT_NE(key.fnCode, 0) << name << " has no Fn-layer function";
  }
  EXPECT_EQ(places.size(), 104u);
  for (const char* name : {"btn_KBKey_Esc", "btn_KBKey_Fn", "btn_KBKey_KeyPadEnter", "btn_KBKey_Space",
                           "btn_KBKey_Pause", "btn_KBKey_App", "btn_KBKey_KeyPadPoint"}) {
    EXPECT_NE(model_.slotMaps[1].at(name).matrixPos, "Null1") << name;
  }
  // The scroll keys come from the extended key file and have a code but no matrix place, so they
  // do not count among the 104 keys above.
  EXPECT_EQ(model_.slotMaps[0].at("btn_KB_Scr_Up0").keyCode, 233);
  EXPECT_EQ(model_.slotMaps[0].at("btn_KB_Scr_Up0").matrixPos, "Null1");

  // The feature file: lighting modes, repeat count, profiles, and four new stamps.
  EXPECT_EQ(model_.deviceModeMask, 0x3FFF);
  EXPECT_EQ(model_.ledModeMap.at(0), 0x81);
  EXPECT_EQ(model_.ledModeMap.at(3), 0x84);
  EXPECT_EQ(model_.writeTimes, 2);
  EXPECT_TRUE(report.newStamps);
  // The sample file holds 0 for all four stamps, which makes the load draw new ones. They must be
  // nonzero and equal in memory and on disk, or the next load would not find the same stamps.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(model_.configStamps[static_cast<size_t>(i)], 0);
    EXPECT_EQ(IniValue("RANDOM", "Profile" + std::to_string(i)),
              std::to_string(model_.configStamps[static_cast<size_t>(i)]));
  }
  ASSERT_EQ(profiles_.ProfileCount(), 2);
  EXPECT_EQ(profiles_.Profiles()[0].displayName, "Office");
  EXPECT_EQ(profiles_.Profiles()[1].displayName, "Gaming");
  EXPECT_TRUE(profiles_.Profiles()[0].applied && profiles_.Profiles()[1].applied);
  EXPECT_EQ(model_.slotMaps[0], profiles_.Profiles()[0].keys);
  EXPECT_EQ(model_.slotMaps[1], profiles_.Profiles()[1].keys);
  EXPECT_EQ(model_.slotLedSets[1], profiles_.Profiles()[1].lighting);
  // The built-in table gives this key 227, so 255 shows that slot 1 holds stored content and not
  // the defaults.
  EXPECT_EQ(model_.slotMaps[1].at("btn_KBKey_LWin").keyCode, 255);
  EXPECT_EQ(model_.slotMaps[2], model_.defaultMaps[2]);
  EXPECT_EQ(model_.currentSlot, 0);
  ExpectDiskMatchesModel();

  // Only the stamps changed in the feature file.
  std::string feature = folder_.Read("DeviceFeature.ini");
  // Each new stamp is put back to 0 so that the rest of the file can be compared whole. If a stamp
  // line were missing, find would return npos and replace would throw, failing the test.
  for (int i = 0; i < 4; ++i) {
    const std::string line =
        "Profile" + std::to_string(i) + "=" + std::to_string(model_.configStamps[static_cast<size_t>(i)]);
    feature.replace(feature.find(line), line.size(), "Profile" + std::to_string(i) + "=0");
  }
  EXPECT_EQ(feature, featureBefore);
}

TEST_F(Profiles, SavingAndReloadingGivesTheSameModelAndTheSameFiles) {
  std::map<std::string, std::string> before;
  // These bytes are taken before the load, while the feature file is read again after it, since
  // the load itself changes the stamps there.
  for (const char* name : kConfigFiles) before[name] = folder_.Read(name);
  Load();
  const KeyboardConfigModel first = model_;
  const std::vector<ProfileRecord> firstProfiles = profiles_.Profiles();
  const std::string feature = folder_.Read("DeviceFeature.ini");

  // Both slots are saved, and slot 0 is selected again at the end. Selecting a slot writes
  // CurProfile, so stopping at slot 1 would leave the feature file different from the one read
  // above.
  ASSERT_TRUE(profiles_.SaveCurrentProfile().ok());
  ASSERT_TRUE(profiles_.SelectSlot("DefaultProfile1").ok());
  ASSERT_TRUE(profiles_.SaveSlotProfile().ok());
  ASSERT_TRUE(profiles_.SelectSlot("DefaultProfile0").ok());
  for (const char* name : kConfigFiles) {
    EXPECT_EQ(folder_.Read(name), name == std::string("DeviceFeature.ini") ? feature : before[name]) << name;
  }

  // A second model and list read the folder from scratch, so what they hold can only have come
  // from the files and not from the first pair's memory.
  KeyboardConfigModel again;
  KeyboardProfiles againProfiles(again);
  EXPECT_TRUE(againProfiles.LoadProfiles(folder_.path()).ok());
  EXPECT_EQ(again.slotMaps, first.slotMaps);
  EXPECT_EQ(again.defaultMaps, first.defaultMaps);
  EXPECT_EQ(again.slotLedSets, first.slotLedSets);
  EXPECT_EQ(again.defaultLedSets, first.defaultLedSets);
  // Equal stamps also show that a load keeps nonzero stamps instead of drawing new ones.
  EXPECT_EQ(again.configStamps, first.configStamps);
  EXPECT_EQ(again.currentSlot, first.currentSlot);
  EXPECT_EQ(againProfiles.Profiles(), firstProfiles);
  EXPECT_EQ(folder_.Read("DeviceFeature.ini"), feature);
}

// The steps form one sequence: each starts from the list the previous one left, so moving or
// removing a step changes the counts, indexes and names expected later.
TEST_F(Profiles, ProfileOperationsKeepTheFilesEqualToTheList) {
  Load();
  struct Step {
    const char* name;
    std::function<ProfileOpResult()> run;
    ProfileOpStatus status;
    int count;  // profiles afterwards
  };
  auto& p = profiles_;
  // After the second add the list is Office, Gaming, Profile2, Profile3. The renames make it
  // Office, Gaming, Profile4, Office, and the next add, at index 4, would be called "Profile4" and
  // so becomes "Profile4(1)".
  const Step steps[] = {
      {"add", [&] { return p.AddProfile(); }, ProfileOpStatus::Done, 3},
      {"add another", [&] { return p.AddProfile(); }, ProfileOpStatus::Done, 4},
      {"rename to an existing name", [&] { return p.RenameProfile(3, "Office"); }, ProfileOpStatus::Done, 4},
      {"rename to the same name", [&] { return p.RenameProfile(3, "Office"); }, ProfileOpStatus::Unchanged,
       4},
      {"rename to nothing", [&] { return p.RenameProfile(3, ""); }, ProfileOpStatus::Unchanged, 4},
      {"rename a profile that is not there", [&] { return p.RenameProfile(4, "x"); },
       ProfileOpStatus::BadIndex, 4},
      {"rename so that the next name is taken", [&] { return p.RenameProfile(2, "Profile4"); },
       ProfileOpStatus::Done, 4},
      {"add under a unique name", [&] { return p.AddProfile(); }, ProfileOpStatus::Done, 5},
      {"delete an applied profile", [&] { return p.DeleteProfile(0); }, ProfileOpStatus::Applied, 5},
      {"delete a profile that is not there", [&] { return p.DeleteProfile(5); }, ProfileOpStatus::BadIndex,
       5},
      {"choose profile 3 for slot 1",
       [&] {
         // ChooseProfileForSlot works on the current slot, so the slot has to be selected within
         // the same step.
         EXPECT_TRUE(p.SelectSlot("DefaultProfile1").ok());
         return p.ChooseProfileForSlot(3);
       },
       ProfileOpStatus::Done, 5},
      {"choose a profile that is not there", [&] { return p.ChooseProfileForSlot(9); },
       ProfileOpStatus::BadIndex, 5},
      {"choose profile 2 for slot 0",
       [&] {
         EXPECT_TRUE(p.SelectSlot("DefaultProfile0").ok());
         return p.ChooseProfileForSlot(2);
       },
       ProfileOpStatus::Done, 5},
      {"delete the first", [&] { return p.DeleteProfile(0); }, ProfileOpStatus::Done, 4},
      {"delete the last", [&] { return p.DeleteProfile(3); }, ProfileOpStatus::Done, 3},
      {"add again", [&] { return p.AddProfile(); }, ProfileOpStatus::Done, 4},
      {"add once more", [&] { return p.AddProfile(); }, ProfileOpStatus::Done, 5},
      {"delete the middle", [&] { return p.DeleteProfile(3); }, ProfileOpStatus::Done, 4},
  };
  // The disk is compared after refused steps too, so an operation that returns BadIndex, Applied
  // or Unchanged must not leave a partial change behind.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const ProfileOpResult result = step.run();
    EXPECT_EQ(result.status, step.status) << result.error;
    EXPECT_EQ(p.ProfileCount(), step.count);
    ExpectDiskMatchesModel();
  }
  // Where the profiles ended up: the two applied ones were renumbered with their slots.
  std::vector<std::string> names;
  // Deleting index 0 moved Gaming to 0, Profile4 to 1 and the renamed Office to 2. Slot 0 had
  // chosen index 2 and slot 1 index 3, so they now name Profile1 and Profile2.
  for (const ProfileRecord& profile : p.Profiles()) names.push_back(profile.displayName);
  EXPECT_EQ(names, (std::vector<std::string>{"Gaming", "Profile4", "Office", "Profile4(1)"}));
  EXPECT_EQ(p.ApplyProfiles()[0], "Profile1");
  EXPECT_EQ(p.ApplyProfiles()[1], "Profile2");
  EXPECT_EQ(model_.slotMaps[1], p.Profiles()[2].keys);
  EXPECT_EQ(model_.slotMaps[0], p.Profiles()[1].keys);

  // Up to the limit, and no further.
  while (p.ProfileCount() < kMaxProfiles) ASSERT_TRUE(p.AddProfile().ok());
  // At kMaxProfiles the add is refused, and the disk check after it shows that no extra file or
  // list entry was made.
  EXPECT_EQ(p.AddProfile().status, ProfileOpStatus::LimitReached);
  ExpectDiskMatchesModel();
}

TEST_F(Profiles, AddedProfileHoldsTheSlotsFactoryContentInMemoryAndOnDisk) {
  Load();
  model_.slotMaps[0].at("btn_KBKey_A").keyCode = 5;  // the slot was edited
  // The next profile gets index 2 and would be called "Profile2". Giving that name to profile 0
  // forces the numbered form.
  ASSERT_TRUE(profiles_.RenameProfile(0, "Profile2").ok());
  const ProfileOpResult added = profiles_.AddProfile();
  ASSERT_TRUE(added.ok());
  const ProfileRecord& profile = profiles_.Profiles()[2];
  EXPECT_EQ(profile.displayName, "Profile2(1)");
  EXPECT_FALSE(profile.applied);
  // The comparison is with the factory map and not with the slot, whose A key was just changed to
  // 5. An add that copied the edited slot would fail here.
  EXPECT_EQ(profile.keys, model_.defaultMaps[0]);
  EXPECT_EQ(profile.lighting, model_.defaultLedSets[0]);
  ExpectDiskMatchesModel();
  // "Profile2" and "Profile2(1)" are both taken, so a search that begins at 1 ends at 2. In the
  // next call the number 1 stands for the "(1)" form.
  EXPECT_EQ(profiles_.UniqueProfileName("Profile2", 1), 2);
  EXPECT_TRUE(profiles_.ProfileNameExists("Profile2", 1));
  EXPECT_FALSE(profiles_.ProfileNameExists("profile2", 0));  // exact comparison
}

TEST_F(Profiles, DeletingRenumbersFilesAndSlotNames) {
  Load();
  ASSERT_TRUE(profiles_.AddProfile().ok());
  ASSERT_TRUE(profiles_.AddProfile().ok());
  // A profile held by a slot cannot be deleted. Slot 1 is moved from profile 1 to profile 3, which
  // frees profile 1 and leaves the slot on a profile that will be renumbered.
  ASSERT_TRUE(profiles_.SelectSlot("DefaultProfile1").ok());
  ASSERT_TRUE(profiles_.ChooseProfileForSlot(3).ok());  // slot 1 holds Profile3
  const std::string second = folder_.Read("Profile2.json");
  const std::string third = folder_.Read("Profile3.json");

  // Deleting 1 shifts 2 to 1 and 3 to 2. Slot 1 has to follow its profile from "Profile3" to
  // "Profile2", while slot 0 lies before the gap and stays.
  ASSERT_TRUE(profiles_.DeleteProfile(1).ok());
  EXPECT_EQ(folder_.Read("Profile1.json"), second);
  EXPECT_EQ(folder_.Read("Profile2.json"), third);
  EXPECT_FALSE(std::filesystem::exists(folder_.Config("Profile3.json")));
  EXPECT_EQ(IniValue("AddProfile", "ProfileNum"), "3");
  EXPECT_EQ(IniValue("AddProfile", "Profile3"), "<none>");
  EXPECT_EQ(IniValue("AddProfile", "ApplyProfile1"), "Profile2");
  EXPECT_EQ(IniValue("AddProfile", "ApplyProfile0"), "Profile0");
  ExpectDiskMatchesModel();
}

TEST_F(Profiles, AFailedDeleteUndoesEveryMove) {
  Load();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(profiles_.AddProfile().ok());  // profiles 0..4
  // Profile 4 has no file any more, so the delete must write it from memory, and that fails.
  folder_.Remove("Profile4.json");
  std::map<std::string, std::string> before;
  for (int i = 0; i < 4; ++i)
    before["Profile" + std::to_string(i) + ".json"] = folder_.Read("Profile" + std::to_string(i) + ".json");
  const std::string feature = folder_.Read("DeviceFeature.ini");
  const std::vector<ProfileRecord> list = profiles_.Profiles();

  // A hook that returns false makes the atomic write fail for any target. It stays installed until
  // it is replaced, so it is cleared right after the delete; otherwise the retry below would fail
  // as well.
  SetAtomicWriteHookForTesting([](const std::filesystem::path&) { return false; });
  const ProfileOpResult result = profiles_.DeleteProfile(2);
  SetAtomicWriteHookForTesting({});
  EXPECT_EQ(result.status, ProfileOpStatus::WriteFailed);
  EXPECT_THAT(result.error, HasSubstr("not deleted"));
  for (const auto& [name, bytes] : before) EXPECT_EQ(folder_.Read(name), bytes) << name;
  // Undoing means restoring the state before the call, including that this file did not exist.
  EXPECT_FALSE(std::filesystem::exists(folder_.Config("Profile4.json")));
  EXPECT_EQ(folder_.Read("DeviceFeature.ini"), feature);
  EXPECT_EQ(profiles_.Profiles(), list);

  // The same delete goes through once the disk takes writes again.
  ASSERT_TRUE(profiles_.DeleteProfile(2).ok());
  ExpectDiskMatchesModel();
}

// A delete among a hundred profiles moves the later profiles' files to their new names (their
// bytes are not written again, nor kept for the undo) and writes the list and its undo
// journal only.
TEST_F(Profiles, DeletingAmongAHundredMovesTheLaterFilesAndWritesOnlyTheList) {
  Load();
  while (profiles_.ProfileCount() < kMaxProfiles) ASSERT_TRUE(profiles_.AddProfile().ok());
  constexpr int kDeleted = 10;
  // A rename keeps a file's inode, while writing a new file and putting it in place gives another.
  // Equal inodes therefore tell a move from a rewrite, which equal bytes could not. A file that
  // cannot be examined gives 0.
  const auto inode = [&](int n) {
    struct stat st {};
    return stat(folder_.Config("Profile" + std::to_string(n) + ".json").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  std::map<int, ino_t> before;
  for (int n = kDeleted + 1; n < kMaxProfiles; ++n) before[n] = inode(n);
  std::map<std::string, int> changed;  // every file written, moved into or removed, and how often
  // The hook only counts and returns true, so the writes go ahead. Undo journals are counted under
  // one key, whatever follows the prefix in their names.
  SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    ++changed[name.starts_with(".zorv-undo-") ? "journal" : name];
    return true;
  });
  ASSERT_TRUE(profiles_.DeleteProfile(kDeleted).ok());
  SetAtomicWriteHookForTesting({});

  // The number of writes to the feature file is not fixed by this test, so the expected value is
  // copied from the count itself and only checked to be at least 1 below.
  std::map<std::string, int> expected{{"journal", 2}, {"DeviceFeature.ini", changed["DeviceFeature.ini"]}};
  // With 100 profiles, the targets are Profile10.json to Profile98.json, once each. Profile99.json
  // is only moved away and is no target, so an entry for it would fail the comparison.
  for (int n = kDeleted; n < kMaxProfiles - 1; ++n) expected["Profile" + std::to_string(n) + ".json"] = 1;
  EXPECT_EQ(changed, expected) << "the journal written and removed, the moves, the list";
  EXPECT_GE(changed["DeviceFeature.ini"], 1);
  // Each file must have the inode its successor had before: Profile10.json that of the old
  // Profile11.json, and so on to the end.
  for (int n = kDeleted; n < kMaxProfiles - 1; ++n) EXPECT_EQ(inode(n), before[n + 1]) << "profile " << n;
  ExpectDiskMatchesModel();
}

TEST_F(Profiles, SlotSwitchSavesTheSlotBeingLeft) {
  Load();
  // The edits go straight into the slot, as yet unknown to the list and the disk. Only the save
  // that SelectSlot makes on leaving slot 0 can carry them there.
  model_.slotMaps[0].at("btn_KBKey_A").keyCode = 5;
  model_.slotLedSets[0][0].curselmode = 7;
  const ProfileOpResult result = profiles_.SelectSlot("DefaultProfile1");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.index, 1);
  EXPECT_EQ(profiles_.CurrentSlot(), 1);
  EXPECT_EQ(IniValue("AddProfile", "CurProfile"), "1");
  EXPECT_EQ(profiles_.Profiles()[0].keys.at("btn_KBKey_A").keyCode, 5);
  ExpectDiskMatchesModel();

  // Only 0 and 1 are accepted after the prefix. A name without a number is refused here, whereas
  // "Profile" alone in the feature file counts as profile 0.
  for (const char* bad : {"DefaultProfile2", "DefaultProfile-1", "DefaultProfile", "x"}) {
    EXPECT_EQ(profiles_.SelectSlot(bad).status, ProfileOpStatus::BadIndex) << bad;
  }
  EXPECT_EQ(profiles_.CurrentSlot(), 1);
}

TEST_F(Profiles, ChoosingAProfileForASlotCopiesItAndMarksItApplied) {
  Load();
  // Profiles 0 and 1 are already held by the slots, so a third is added for slot 0 to take.
  ASSERT_TRUE(profiles_.AddProfile().ok());
  model_.slotMaps[0].at("btn_KBKey_B").keyCode = 6;  // kept in Office when the slot is given away
  ASSERT_TRUE(profiles_.ChooseProfileForSlot(2).ok());
  EXPECT_EQ(profiles_.ApplyProfiles()[0], "Profile2");
  EXPECT_EQ(model_.slotMaps[0], profiles_.Profiles()[2].keys);
  EXPECT_EQ(model_.slotLedSets[0], profiles_.Profiles()[2].lighting);
  EXPECT_FALSE(profiles_.Profiles()[0].applied);
  EXPECT_TRUE(profiles_.Profiles()[2].applied);
  EXPECT_EQ(profiles_.Profiles()[0].keys.at("btn_KBKey_B").keyCode, 6);
  ExpectDiskMatchesModel();
}

TEST_F(Profiles, IndexesInTheFeatureFileAreCheckedAgainstTheModel) {
  // A null note means that the load must report no notes at all; otherwise one of the notes must
  // contain the text. A slot0Profile of -1 means that slot 0 has no profile.
  struct Case {
    const char* name;
    std::vector<PrivateProfile::Entry> entries;
    int count;
    int slot0Profile;
    int current;
    const char* note;
  };
  const Case cases[] = {
      {"profile count negative", {{"ProfileNum", "-4"}}, 0, -1, 0, "ProfileNum -4"},
      {"profile count too large", {{"ProfileNum", "100000"}}, kMaxProfiles, 0, 0, "ProfileNum 100000"},
      {"slot profile beyond the list",
       {{"ApplyProfile0", "Profile7"}},
       2,
       -1,
       0,
       "\"Profile7\" names no profile"},
      {"slot profile negative", {{"ApplyProfile0", "Profile-1"}}, 2, -1, 0, "names no profile"},
      {"current slot beyond the writer's slots", {{"CurProfile", "2"}}, 2, 0, 0, "CurProfile 2"},
      {"current slot negative", {{"CurProfile", "-1"}}, 2, 0, 0, "CurProfile -1"},
      {"current slot 1", {{"CurProfile", "1"}}, 2, 0, 1, nullptr},
      // ... which slot 0 holds: slot 1 gets a copy of its own (a third profile).
      {"\"Profile\" alone names profile 0", {{"ApplyProfile1", "Profile"}}, 3, 0, 0, "both held the profile"},
  };
  const std::string feature = folder_.Read("DeviceFeature.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The original text is written back first, so one case's bad values do not carry over into the
    // next.
    folder_.Write("DeviceFeature.ini", feature);
    ASSERT_TRUE(PrivateProfile::WriteEntries(Ini(), "AddProfile", c.entries));
    const KeyboardLoadReport report = Load();
    EXPECT_EQ(profiles_.ProfileCount(), c.count);
    EXPECT_EQ(profiles_.SlotProfile(0), c.slot0Profile);
    EXPECT_EQ(model_.currentSlot, c.current);
    if (c.note) {
      EXPECT_THAT(report.notes, testing::Contains(HasSubstr(c.note)));
    } else {
      EXPECT_THAT(report.notes, testing::IsEmpty());
    }
    if (c.slot0Profile < 0) {
      // The slot keeps the stored configuration's content.
      KeyboardConfigModel stored = model_;
      // The copy's slots are overwritten from the stored configuration and given their matrix
      // places, which yields what slot 0 should hold when no profile is applied to it.
      stored.LoadKBConfigJson(folder_.path(), false);
      stored.UpdateKeyMatrixPos(false);
      EXPECT_EQ(model_.slotMaps[0], stored.slotMaps[0]);
    }
  }
}

TEST_F(Profiles, UnreadableProfileFilesLoadTheFactoryCopyAndAreKept) {
  folder_.Write("Profile1.json", "{ broken");
  folder_.Remove("Profile0.json");
  const KeyboardLoadReport report = Load();
  // The report lists the files that had trouble, in profile order: the missing Profile0.json, then
  // the broken Profile1.json.
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[0].status, ConfigFileRead::Status::NoFile);
  EXPECT_EQ(report.files[1].status, ConfigFileRead::Status::NotJson);
  EXPECT_EQ(profiles_.Profiles()[0].keys, profiles_.Profiles()[1].keys);
  // Both unreadable profiles take the factory content of slot 0, so slot 1 is compared with index
  // 0 as well and not with its own factory map.
  EXPECT_EQ(model_.slotMaps[1], model_.defaultMaps[0]);
  EXPECT_EQ(model_.slotLedSets[1], model_.defaultLedSets[0]);
  // Saving the slot now writes the factory content, but the broken file is kept aside.
  ASSERT_TRUE(profiles_.SelectSlot("DefaultProfile1").ok());
  ASSERT_TRUE(profiles_.SaveCurrentProfile().ok());
  // The user's broken text must survive byte for byte, since the save has replaced Profile1.json.
  // The message below has to name the kept file so that it can be found.
  EXPECT_EQ(folder_.Read("Profile1.json.damaged"), "{ broken");
  EXPECT_THAT(report.Messages()[1], HasSubstr("Profile1.json.damaged"));
}

TEST_F(Profiles, AMissingFactoryCopyStillGivesAUsableKeyboard) {
  folder_.Remove("ResetKBConfig.json");
  const KeyboardLoadReport report = Load();
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].status, ConfigFileRead::Status::NoFile);
  ASSERT_EQ(model_.defaultMaps.size(), 4u);
  // Without the factory copy, the default maps must still hold usable key codes and matrix places,
  // because adding a profile copies them.
  EXPECT_EQ(model_.defaultMaps[0].at("btn_KBKey_Esc").keyCode, 41);
  EXPECT_NE(model_.defaultMaps[0].at("btn_KBKey_Esc").matrixPos, "Null1");
  EXPECT_EQ(model_.slotMaps[1].at("btn_KBKey_LWin").keyCode, 255);
  ASSERT_TRUE(profiles_.AddProfile().ok());
  EXPECT_EQ(profiles_.Profiles()[2].keys, model_.defaultMaps[0]);
  ExpectDiskMatchesModel();
}

TEST_F(Profiles, ALoadOfAnotherKeyboardKeepsNothingOfThePreviousOne) {
  Load();
  ASSERT_TRUE(profiles_.AddProfile().ok());
  KeyboardFolder other;
  // The same profiles_ object loads a second folder that lacks most of its files, so a value not
  // reset between loads would show up below.
  for (const char* name : {"KBConfig.json", "ResetKBConfig.json", "Profile0.json", "Profile1.json"})
    other.Remove(name);
  std::filesystem::remove(other.Config("ExtKeys.json"));
  other.Write("ExtKeys.json", "not json");
  other.Write("DeviceFeature.ini", "[AddProfile]\nProfileNum=1\nApplyProfile0=Profile0\n");
  const KeyboardLoadReport report = profiles_.LoadProfiles(other.path());
  EXPECT_FALSE(report.ok());
  EXPECT_TRUE(model_.extKeys.empty());
  // The sample has four extended keys on top of the fixed rows. Here the extended key file is
  // unreadable, so exactly the fixed rows must remain.
  EXPECT_EQ(model_.masterKeys.size(), FixedKeyRows().size());
  EXPECT_EQ(profiles_.ProfileCount(), 1);
  // 227 is the built-in code; 255 in any slot would be left over from the first keyboard.
  for (const KeyMap& map : model_.slotMaps) EXPECT_EQ(map.at("btn_KBKey_LWin").keyCode, 227);
  EXPECT_EQ(model_.slotLedSets[1], ZeroLedSet());
}

TEST_F(Profiles, AnUnreadableFeatureFileIsReportedAndNeverWritten) {
  folder_.Remove("DeviceFeature.ini");
  // A directory under the file's name makes both reading and writing fail, without depending on
  // file permissions.
  std::filesystem::create_directories(Ini());  // there, but not readable as a file
  const KeyboardLoadReport report = Load();
  EXPECT_THAT(report.notes, testing::Contains(HasSubstr("DeviceFeature.ini cannot be read")));
  EXPECT_THAT(report.notes, testing::Contains(HasSubstr("stamps could not be written")));
  EXPECT_EQ(profiles_.ProfileCount(), 0);
  // Profile0.json is not listed now, but still holds a profile: adding never loses it.
  const std::string profile0 = folder_.Read("Profile0.json");
  // The list is empty, so a new profile would get index 0 and the name of a file that already
  // exists. As the list cannot be written, the add must fail and leave that file's bytes alone.
  EXPECT_EQ(profiles_.AddProfile().status, ProfileOpStatus::WriteFailed);
  EXPECT_EQ(profiles_.ProfileCount(), 0);
  EXPECT_EQ(folder_.Read("Profile0.json"), profile0);
  EXPECT_TRUE(std::filesystem::is_directory(Ini()));
}

// Zero is outside the range because a load takes four zero stamps as a sign that new ones are
// needed.
TEST(ConfigStamp, NewStampsAreUniformOverOneTo65535) {
  std::array<int, 4> quarters{};
  int lowest = 65536;
  int highest = 0;
  for (int i = 0; i < 20000; ++i) {
    const int stamp = KeyboardProfiles::NewConfigStamp();
    ASSERT_GE(stamp, 1);
    ASSERT_LE(stamp, 65535);
    lowest = std::min(lowest, stamp);
    highest = std::max(highest, stamp);
    // Subtracting 1 maps stamps 1 to 16384 to quarter 0, and 65535 to 65534 / 16384 = 3, so the
    // index stays within the array. The last quarter has one value fewer, too little to matter
    // here.
    ++quarters[static_cast<size_t>((stamp - 1) / 16384)];
  }
  // About 61 of the 20000 draws should fall below 200, and about as many above 65335, so missing
  // either end by chance is practically impossible.
  EXPECT_LT(lowest, 200);
  EXPECT_GT(highest, 65335);
  for (const int n : quarters) EXPECT_NEAR(n, 5000, 400);  // about 6 standard deviations
}

TEST_F(Profiles, StampsAreStoredInTheModelAndTheFeatureFile) {
  Load();
  // A copy, not a reference, so that the untouched fourth stamp can be compared after the model
  // has changed.
  const auto before = model_.configStamps;
  ASSERT_TRUE(profiles_.StoreNewStamps({0, 1, 2}));
  EXPECT_EQ(model_.configStamps[3], before[3]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(IniValue("RANDOM", "Profile" + std::to_string(i)),
              std::to_string(model_.configStamps[static_cast<size_t>(i)]));
  }
  // This call sets all four stamps to one value, unlike StoreNewStamps, which draws new ones for
  // the listed slots only.
  ASSERT_TRUE(profiles_.StoreStamps(255));
  EXPECT_EQ(IniValue("RANDOM", "Profile3"), "255");
  EXPECT_EQ(model_.configStamps, (std::array<uint16_t, 4>{255, 255, 255, 255}));
  // A later load keeps stamps that are not all 0.
  EXPECT_FALSE(Load().newStamps);
  EXPECT_EQ(model_.configStamps[0], 255);
}

}  // namespace
}  // namespace zorv
