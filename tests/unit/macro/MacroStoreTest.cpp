// The macro store: loading and saving the macro file, keeping a damaged file, and the
// editing operations of the macro page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>

#include "LogCapture.h"
#include "MacroTestData.h"
#include "TempDir.h"
#include "macro/MacroFile.h"
#include "macro/MacroGuid.h"
#include "macro/MacroPairs.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"

namespace zorv {
namespace {

using test::Action;
using test::Guid;
using test::MakeActions;
using test::MakeGroup;
using test::MakeMacro;
using test::ReadFileBytes;
using test::WriteFileBytes;
using testing::HasSubstr;

// Runs the macro store against a temporary folder and checks memory and file together. Fill writes
// groups with MacroFileText and loads them; a test then edits through store_ and compares the
// result with Groups(), with the raw file text or with what a fresh store reads back. Besides its
// groups the store holds one macro under edit, chosen by SelectMacro, and action edits are
// accepted for that one only, so a test selects before it edits. The last two tests need no
// fixture: they check the source tree's macro files and the GUID generator.
class MacroStoreTest : public testing::Test {
 protected:
  MacroStoreTest() { std::filesystem::create_directories(dir_ / "res/MacroVesk/MacroData"); }

  std::filesystem::path File() const { return dir_ / std::string(kMacroConfigFile); }
  void WriteFile(const std::string& text) const { WriteFileBytes(File(), text); }
  std::string ReadFile() const { return ReadFileBytes(File()); }

  // A store holding these groups, loaded from a file written with them.
  void Fill(const std::vector<MacroGroup>& groups) {
    // A failed ASSERT in here returns from Fill only; the calling test goes on.
    WriteFile(MacroFileText(groups));
    ASSERT_EQ(store_.LoadMacroConfig().status, MacroLoadResult::Status::Loaded);
  }

  // What a fresh store reads from the file.
  std::vector<MacroGroup> GroupsInFile() const {
    // A second store shares nothing with store_ but the folder, so what it returns has come from
    // the file.
    CMacroStore fresh(dir_.path());
    EXPECT_TRUE(fresh.LoadMacroConfig().ok());
    return fresh.Groups();
  }

  std::vector<std::u16string> MacroNames(int g) const {
    std::vector<std::u16string> names;
    for (const MacroEntry& m : store_.Groups()[g].MacroInfo) names.push_back(m.MacroName);
    return names;
  }

  test::TempDir dir_;
  test::LogCapture log_;
  CMacroStore store_{dir_.path()};
};

// One group with several macros, one with none and one with a single macro, so that first, middle,
// last and missing positions can be reached. Macro GUID numbers start at ten times the number of
// their group.
std::vector<MacroGroup> ThreeGroups() {
  return {MakeGroup(Guid(1), u"A",
                    {MakeMacro(Guid(10), u"a0"), MakeMacro(Guid(11), u"a1"), MakeMacro(Guid(12), u"a2")}),
          MakeGroup(Guid(2), u"B"), MakeGroup(Guid(3), u"C", {MakeMacro(Guid(30), u"c0")})};
}

TEST_F(MacroStoreTest, SavedStoreLoadsBackEqual) {
  // Not a playable macro: 0xF1 is pressed and not released, 0xF2 released without a press. It
  // still has to load as it stands, so pairing is no condition for a file to count as whole.
  std::vector<Action> every = {{0x00, 0, 5},       {0x04, 1, 20},          {0x04, 2, 128}, {0xF1, 1, 1},
                               {0xF2, 2, 1},       {0xF3, 1, 1},           {0xF4, 2, 1},   {0xF5, 1, 1},
                               {0xF6, 3, 1, 1, 2}, {0xF6, 6, 9, 100, 200}, {0xF7, 0, 1},   {0xF8, 9, 0, 5},
                               {0xF8, 10, 0},      {0xF9, 14, 0, 2},       {0xFA, 0, 3},   {0xFF, 2, 50000}};
  std::vector<Action> full;
  for (int i = 0; i < kMaxMacroActions; ++i) full.push_back(every[i % every.size()]);
  // The emoji lies above U+FFFF and takes two char16_t units, so the name also shows that a
  // surrogate pair survives the file.
  MacroEntry bound =
      MakeMacro(Guid(12), u"\u0645\u0627\u0643\u0631\u0648 \U0001F600", MakeActions(every, 2, 1));
  bound.BindKeys = 2;
  bound.BindKeysInfo[u"KeyboardA"] = {{"Profile1", "A"}, {"Profile2", "\u2193"}};
  const std::vector<MacroGroup> groups = {
      MakeGroup(Guid(1), u"\u5B8F\u7EC4",
                {MakeMacro(Guid(10), u"none"),
                 MakeMacro(Guid(11), u"one", MakeActions({{0x04, 1, 20}}, 1, 1)), bound}),
      MakeGroup(Guid(2), u"\U0001F3AE\u0639\u0631\u0628\u064A",
                {MakeMacro(Guid(20), u"full", MakeActions(full, 0, 65535))}),
      MakeGroup(Guid(3), u"")};
  store_.EditGroups([&](std::vector<MacroGroup>& g) { g = groups; });
  ASSERT_TRUE(store_.SaveMacroConfig().ok);

  CMacroStore loaded(dir_.path());
  EXPECT_EQ(loaded.LoadMacroConfig().status, MacroLoadResult::Status::Loaded);
  EXPECT_EQ(loaded.Groups(), groups);
  EXPECT_EQ(ReadFile(), MacroFileText(groups));
}

TEST_F(MacroStoreTest, MissingOrEmptyFile) {
  EXPECT_EQ(store_.LoadMacroConfig().status, MacroLoadResult::Status::NoFile);
  EXPECT_TRUE(store_.Groups().empty());
  // Index 0 names no group in an empty list, yet the group is added. A missing file does not block
  // saving, so this call creates it.
  ASSERT_TRUE(store_.AddGroup(0, u"G").ok());
  EXPECT_EQ(GroupsInFile().size(), 1u);

  WriteFile("{}");
  EXPECT_EQ(store_.LoadMacroConfig().status, MacroLoadResult::Status::Loaded);
  EXPECT_TRUE(store_.Groups().empty());
  ASSERT_TRUE(store_.AddGroup(0, u"G").ok());
  const std::vector<MacroGroup> inFile = GroupsInFile();
  ASSERT_EQ(inFile.size(), 1u);
  EXPECT_EQ(inFile[0].GrpName, u"G");
  EXPECT_THAT(ReadFile(), HasSubstr("\"MacroGrpInfo\": ["));
}

TEST_F(MacroStoreTest, DamagedFileIsKeptAsideAndTheWholeGroupsLoad) {
  const std::string a = MacroFileText({MakeGroup(Guid(1), u"A", {MakeMacro(Guid(10), u"a")})});
  // Cuts the group object out by its 8-space indent: the first such brace opens it, the last one
  // closes it, and 9 is the length of the closing pattern. This depends on the 4-space layout that
  // MacroFileText writes.
  const std::string goodGroup = a.substr(a.find("        {"), a.rfind("        }") + 9 - a.find("        {"));
  // The good group stands on both sides of the bad one, so loading has to go on after the damage.
  // Both copies carry the same GUIDs and both are expected to load.
  auto file = [&](const std::string& bad) {
    return "{\"MacroGrpInfo\": [" + goodGroup + ",\n" + bad + ",\n" + goodGroup + "]}";
  };
  std::string over500 = goodGroup;
  // The replaced text is 8 characters long. One macro with too many actions costs its whole group,
  // which leaves the two good ones.
  over500.replace(over500.find("\"num\": 0"), 8, "\"num\": 501");
  struct Case {
    const char* name;
    std::string text;
    size_t groups;
  };
  // A text cut off in the middle still yields the group that was complete before the cut. GrpName
  // has to be an array of numbers, so the string in the last case makes its group bad, as does the
  // numeric GUID.
  const Case cases[] = {
      {"not JSON", "{\"MacroGrpInfo\": [" + goodGroup + ", {\"GrpGuid\": ", 1},
      {"bad group among good ones", file("{\"GrpName\": [65]}"), 2},
      {"action count over 500", file(over500), 2},
      {"wrong types", file("{\"GrpGuid\": 7, \"GrpName\": \"A\"}"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the copy kept by the round before; if it stayed, this round's different text would
    // get a copy with another name and the check of keptCopy would fail.
    std::filesystem::remove_all(dir_ / "res");
    std::filesystem::create_directories(dir_ / "res/MacroVesk/MacroData");
    WriteFile(c.text);

    const MacroLoadResult result = store_.LoadMacroConfig();
    EXPECT_EQ(result.status, MacroLoadResult::Status::Damaged);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(store_.Groups().size(), c.groups);
    EXPECT_EQ(ReadFile(), c.text);  // untouched by the load
    ASSERT_EQ(result.keptCopy, std::filesystem::path(File().string() + ".damaged"));
    EXPECT_EQ(ReadFileBytes(result.keptCopy), c.text);

    // The next change rewrites the file with what was loaded; the copy stays as it was.
    ASSERT_TRUE(store_.AddGroup(0, u"new").ok());
    EXPECT_EQ(GroupsInFile().size(), c.groups + 1);
    EXPECT_EQ(ReadFileBytes(result.keptCopy), c.text);
  }

  // The same damaged text again reuses its copy; other damaged text gets a copy of its own.
  WriteFile(cases[3].text);
  // The folder still holds the copy from the loop's last round, whose text was cases[3], so this
  // load finds it.
  EXPECT_EQ(store_.LoadMacroConfig().keptCopy.filename(), "macroConfig.json.damaged");
  WriteFile(cases[2].text);
  EXPECT_EQ(store_.LoadMacroConfig().keptCopy.filename(), "macroConfig.json.damaged-2");
  // No temporary file is left behind.
  EXPECT_THAT(test::ListFolder(dir_ / "res/MacroVesk/MacroData"), testing::Not(HasSubstr("tmp")));
}

TEST_F(MacroStoreTest, FileThatCannotBeKeptOrReadIsNeverOverwritten) {
  // A damaged file whose copy cannot be written.
  const std::string damaged = "{\"MacroGrpInfo\": [{\"GrpGuid\": ";
  WriteFile(damaged);
  // A hook that returns false makes the atomic write fail. It is taken away right after the load,
  // so the refusal of AddGroup below comes from what the store remembers of that load and not from
  // another failing write.
  SetAtomicWriteHookForTesting([](const std::filesystem::path&) { return false; });
  const MacroLoadResult result = store_.LoadMacroConfig();
  SetAtomicWriteHookForTesting({});
  EXPECT_EQ(result.status, MacroLoadResult::Status::Damaged);
  EXPECT_TRUE(result.keptCopy.empty());
  EXPECT_THAT(result.message, HasSubstr("not overwritten"));
  EXPECT_EQ(store_.AddGroup(0, u"G").status, MacroEditStatus::SaveFailed);
  EXPECT_EQ(ReadFile(), damaged);

  // A file that is there but cannot be read.
  std::filesystem::remove(File());
  // A folder under the file's name exists but cannot be read as a file, whatever rights the test
  // runs with.
  std::filesystem::create_directory(File());
  EXPECT_EQ(store_.LoadMacroConfig().status, MacroLoadResult::Status::Unreadable);
  EXPECT_FALSE(store_.SaveMacroConfig().ok);
  EXPECT_TRUE(std::filesystem::is_directory(File()));

  // A clean load allows saving again.
  std::filesystem::remove(File());
  WriteFile("{}");
  EXPECT_TRUE(store_.LoadMacroConfig().ok());
  EXPECT_TRUE(store_.SaveMacroConfig().ok);
}

TEST_F(MacroStoreTest, UniqueNamesAreNeverInUse) {
  struct Case {
    std::vector<std::u16string> names;
    std::u16string result;
  };
  // The bare name is used if it is free, otherwise the lowest number not taken is added. A number
  // is taken by any name whose rest reads as that number: "B 0 " reads as 0 and "B+1" as 1, so the
  // result is B2 although neither B0 nor B1 is there. A rest that is no number, is negative or is
  // too large takes nothing. Case matters, so b leaves B free.
  const Case cases[] = {
      {{u"B", u"B0"}, u"B1"},
      {{u"B", u"B1"}, u"B0"},
      {{u"B", u"B x"}, u"B0"},
      {{u"B0", u"B1"}, u"B"},
      {{u"C"}, u"B"},
      {{u"B", u"B 0 ", u"B+1"}, u"B2"},
      {{u"B", u"B0", u"B00", u"B1"}, u"B2"},  // two names reading as 0
      {{u"B", u"B-1"}, u"B0"},
      {{u"b"}, u"B"},
      {{u"B", u"B99999999999"}, u"B0"},
  };
  for (const Case& c : cases) {
    std::vector<MacroGroup> groups;
    std::vector<MacroEntry> macros;
    for (size_t i = 0; i < c.names.size(); ++i) {
      groups.push_back(MakeGroup(Guid(static_cast<int>(i)), c.names[i]));
      macros.push_back(MakeMacro(Guid(100 + static_cast<int>(i)), c.names[i]));
    }
    // The names go in as groups and again as the macros of one last group, so one table serves
    // both functions.
    groups.push_back(MakeGroup(Guid(99), u"other", macros));
    store_.EditGroups([&](std::vector<MacroGroup>& g) { g = groups; });
    EXPECT_EQ(store_.UniqueGroupName(u"B"), c.result);
    EXPECT_EQ(store_.UniqueMacroName(u"B", static_cast<int>(groups.size()) - 1), c.result);
    EXPECT_EQ(store_.UniqueMacroName(u"B", 0), u"B");  // other groups' macros do not count
  }

  // A rename may keep its own name.
  store_.EditGroups([](std::vector<MacroGroup>& g) {
    g = {MakeGroup(Guid(1), u"B"), MakeGroup(Guid(2), u"B0")};
  });
  // The second argument is the group being renamed, whose own name is left out. For group 1, B is
  // taken by group 0 and 0 is free again, so B0 comes back.
  EXPECT_EQ(store_.UniqueGroupName(u"B", 0), u"B");
  EXPECT_EQ(store_.UniqueGroupName(u"B", 1), u"B0");

  // Any set of names: the result is free.
  std::mt19937 random(7);
  const std::u16string pieces[] = {u"B", u"0", u"1", u"2", u" ", u"-", u"+", u"00", u"x"};
  for (int round = 0; round < 300; ++round) {
    std::vector<MacroGroup> groups;
    std::set<std::u16string> used;
    for (int i = 0; i < 8; ++i) {
      std::u16string name;
      // A name gets 1 to 4 pieces, since k counts down to 0 inclusive. The fixed seed gives the
      // same names in each run.
      for (int k = static_cast<int>(random() % 4); k >= 0; --k) name += pieces[random() % std::size(pieces)];
      used.insert(name);
      groups.push_back(MakeGroup(Guid(i), name));
    }
    store_.EditGroups([&](std::vector<MacroGroup>& g) { g = groups; });
    EXPECT_EQ(used.count(store_.UniqueGroupName(u"B")), 0u);
  }
}

TEST_F(MacroStoreTest, AddedGroupsAndMacrosGoAfterTheSelection) {
  Fill(ThreeGroups());
  struct Case {
    int after;
    int position;
  };
  // The new group goes one behind the given index, held within the list: 99 ends at 3 and -1 at
  // the front. Each round erases its group again, so the next one also starts from three.
  for (const Case c : {Case{0, 1}, Case{2, 3}, Case{99, 3}, Case{-1, 0}}) {
    const MacroEditResult r = store_.AddGroup(c.after, u"N");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.group, c.position);
    EXPECT_EQ(store_.Groups()[c.position].GrpName, u"N");
    EXPECT_EQ(store_.Groups()[c.position].GrpGuid.size(), 36u);
    store_.EditGroups([&](std::vector<MacroGroup>& g) { g.erase(g.begin() + c.position); });
  }

  Fill(ThreeGroups());
  // Nothing is erased here, so the positions build on each other: a0 n a1 a2, then a0 n a1 a2 n,
  // then one more n in front. Adding also makes the new macro the one under edit.
  for (const Case c : {Case{0, 1}, Case{3, 4}, Case{-1, 0}}) {
    const MacroEditResult r = store_.AddMacro(0, c.after, u"n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.macro, c.position);
    const MacroEntry& added = store_.Groups()[0].MacroInfo[c.position];
    EXPECT_EQ(added.MacroName, u"n");
    EXPECT_EQ(store_.CurrentMacro(), added);
    EXPECT_EQ(added.macData, MacroActions());
  }
  EXPECT_EQ(MacroNames(0), (std::vector<std::u16string>{u"n", u"a0", u"n", u"a1", u"a2", u"n"}));
  const MacroEditResult first = store_.AddMacro(1, -1, u"only");
  EXPECT_EQ(first.macro, 0);
  EXPECT_EQ(store_.AddMacro(5, 0, u"x").status, MacroEditStatus::BadIndex);
  EXPECT_EQ(ReadFile(), MacroFileText(store_.Groups()));
}

TEST_F(MacroStoreTest, RenamesReachTheFileAndTheMacroUnderEdit) {
  Fill(ThreeGroups());
  ASSERT_TRUE(store_.SelectMacro(0, 1));
  ASSERT_TRUE(store_.RenameGroup(2, u"\u00C4").ok());
  ASSERT_TRUE(store_.RenameMacro(0, 1, u"renamed").ok());
  ASSERT_TRUE(store_.RenameMacro(0, 2, u"other").ok());
  // Macro 1 is under edit and macro 2 is not, so the second rename must not show here.
  EXPECT_EQ(store_.CurrentMacro().MacroName, u"renamed");
  EXPECT_EQ(MacroNames(0), (std::vector<std::u16string>{u"a0", u"renamed", u"other"}));
  EXPECT_EQ(ReadFile(), MacroFileText(store_.Groups()));
  // Names are stored as arrays of code units, and U+00C4 is 196.
  EXPECT_THAT(ReadFile(), HasSubstr("\"GrpName\": [\n                196\n            ]"));
  EXPECT_EQ(store_.RenameGroup(3, u"x").status, MacroEditStatus::BadIndex);
  EXPECT_EQ(store_.RenameMacro(1, 0, u"x").status, MacroEditStatus::BadIndex);
}

TEST_F(MacroStoreTest, DeletionsLeaveAValidSelection) {
  std::vector<std::pair<std::string, std::string>> released;
  // The handler gets the GUIDs of the group and the macro for each macro that goes, also when its
  // whole group is deleted.
  store_.SetReleaseHandler([&](const std::string& g, const std::string& m) { released.emplace_back(g, m); });
  Fill(ThreeGroups());

  struct Case {
    int g, m;
    int group, macro;
    std::vector<std::u16string> left;
  };
  // Group A holds a0 a1 a2: deleting the middle selects the next, the last the one before,
  // the only one leaves the group selected.
  const Case cases[] = {
      {0, 1, 0, 1, {u"a0", u"a2"}},
      {0, 1, 0, 0, {u"a0"}},
      {0, 0, 0, -1, {}},
  };
  // The rounds build on each other: deleting a1 puts a2 at index 1, deleting that leaves a0 at 0,
  // and deleting a0 leaves no macro, reported as -1 with an empty macro under edit.
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.SelectMacro(c.g, c.m));
    const MacroEditResult r = store_.DeleteMacro(c.g, c.m);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.group, c.group);
    EXPECT_EQ(r.macro, c.macro);
    EXPECT_EQ(MacroNames(c.g), c.left);
    if (c.macro >= 0) {
      EXPECT_EQ(store_.CurrentMacro(), store_.Groups()[c.group].MacroInfo[c.macro]);
    } else {
      EXPECT_EQ(store_.CurrentMacro(), MacroEntry());
    }
  }
  EXPECT_EQ(released, (std::vector<std::pair<std::string, std::string>>{
                          {Guid(1), Guid(11)}, {Guid(1), Guid(12)}, {Guid(1), Guid(10)}}));
  // Deleting from an empty group has a status and message of its own; BadIndex is for a wrong
  // index in a group that still has macros.
  EXPECT_EQ(store_.DeleteMacro(0, 0).status, MacroEditStatus::GroupEmpty);
  EXPECT_EQ(MacroEditMessage(MacroEditStatus::GroupEmpty), kMacroDeleteEmptyMessage);
  EXPECT_EQ(store_.DeleteMacro(2, 1).status, MacroEditStatus::BadIndex);
  EXPECT_EQ(ReadFile(), MacroFileText(store_.Groups()));

  // Groups A B C: deleting C (the last) selects B; deleting A selects the group now first;
  // deleting the only group leaves none.
  released.clear();
  const MacroEditResult last = store_.DeleteGroup(2);
  EXPECT_EQ(last.group, 1);
  EXPECT_EQ(released, (std::vector<std::pair<std::string, std::string>>{{Guid(3), Guid(30)}}));
  EXPECT_EQ(store_.DeleteGroup(0).group, 0);
  EXPECT_EQ(store_.Groups()[0].GrpName, u"B");
  const MacroEditResult none = store_.DeleteGroup(0);
  EXPECT_EQ(none.group, -1);
  EXPECT_EQ(none.macro, -1);
  EXPECT_EQ(store_.DeleteGroup(0).status, MacroEditStatus::BadIndex);
  EXPECT_TRUE(GroupsInFile().empty());
  // With no groups left the file is a bare object, without an empty MacroGrpInfo array.
  EXPECT_EQ(ReadFile(), "{}");
}

TEST_F(MacroStoreTest, InsertingActions) {
  Fill({MakeGroup(Guid(1), u"G", {MakeMacro(Guid(10), u"m", MakeActions({{0x04, 1, 20}, {0x05, 2, 30}}))})});
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  ASSERT_TRUE(store_.InsertAction(0, 0, 0, {0xF6, "[→]:7,[↓]:8", 6, 10}).ok());
  // Position 3 equals num, so this appends; further down, position 6 with four actions is refused.
  ASSERT_TRUE(store_.InsertAction(0, 0, 3, {0x06, "C", 1, 40}).ok());
  const MacroActions& a = store_.Groups()[0].MacroInfo[0].macData;
  EXPECT_EQ(a.num, 4);
  EXPECT_EQ(a.numXY, 1);
  // The parallel arrays have to shift together: code 4 moves from slot 0 to slot 1, and its delay
  // 20 with it. The fifth code is 0 because slot 4 lies past num.
  EXPECT_EQ(std::vector<int>(a.macVal.begin(), a.macVal.begin() + 5), (std::vector<int>{0xF6, 4, 5, 6, 0}));
  EXPECT_EQ(std::vector<int>(a.macDly.begin(), a.macDly.begin() + 4), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(a.extVal[0], (MacroValue{7, 8}));
  EXPECT_EQ(store_.CurrentMacro().macData, a);
  EXPECT_EQ(store_.InsertAction(0, 0, 6, {4, "A", 1, 1}).status, MacroEditStatus::BadIndex);

  // 499 actions take one more; then the limit.
  std::vector<Action> many(499, Action{0x04, 1, 10});
  store_.EditGroups([&](std::vector<MacroGroup>& g) { g[0].MacroInfo[0].macData = MakeActions(many); });
  // EditGroups changed the group's macro and not the one under edit, so the macro is selected
  // again before the next insert.
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  EXPECT_TRUE(store_.InsertAction(0, 0, 499, {0x05, "B", 2, 10}).ok());
  EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData.num, 500);
  const MacroEditResult limit = store_.InsertAction(0, 0, 0, {0x05, "B", 2, 10});
  EXPECT_EQ(limit.status, MacroEditStatus::ActionLimit);
  EXPECT_EQ(MacroEditMessage(limit.status), kMacroLimitMessage);
  EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData.num, 500);
  EXPECT_EQ(GroupsInFile()[0].MacroInfo[0].macData.num, 500);
}

TEST_F(MacroStoreTest, DeletingActions) {
  Fill({MakeGroup(
      Guid(1), u"G",
      {MakeMacro(Guid(10), u"m", MakeActions({{0x04, 1, 20}, {0xF6, 6, 30, 1, 2}, {0xF9, 13, 5, 3}})),
       MakeMacro(Guid(11), u"empty")})});
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  // Counters start at 0 after a load: deleting a move leaves 65535, an LED action 255.
  ASSERT_TRUE(store_.DeleteAction(0, 0, 1).ok());
  // The LED action has moved up from 2 to 1, so the same position now deletes it.
  ASSERT_TRUE(store_.DeleteAction(0, 0, 1).ok());
  const MacroActions& a = store_.Groups()[0].MacroInfo[0].macData;
  EXPECT_EQ(a.num, 1);
  EXPECT_EQ(a.numXY, 65535);
  EXPECT_EQ(a.numLed, 255);
  EXPECT_THAT(ReadFile(), HasSubstr("\"numXY\": 65535"));
  EXPECT_EQ(store_.DeleteAction(0, 0, 1).status, MacroEditStatus::BadIndex);
  ASSERT_TRUE(store_.DeleteAction(0, 0, 0).ok());
  EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData.num, 0);
  // The comparison covers the whole arrays, so freed slots have to be back at their defaults and
  // not merely lie past num.
  MacroActions zero;
  zero.numXY = 65535;
  zero.numLed = 255;
  zero.macRpt = 1;
  EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData, zero);

  // Deleting from an empty macro changes nothing and still writes the file.
  ASSERT_TRUE(store_.SelectMacro(0, 1));
  // With the file gone, finding it again proves that the call wrote it.
  std::filesystem::remove(File());
  ASSERT_TRUE(store_.DeleteAction(0, 1, 0).ok());
  EXPECT_EQ(ReadFile(), MacroFileText(store_.Groups()));
}

TEST_F(MacroStoreTest, EditsNeedTheMacroUnderEdit) {
  Fill(ThreeGroups());
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  // The indexes are valid, but macro 0 is under edit, and the edit is refused rather than
  // switching to macro 1.
  EXPECT_EQ(store_.InsertAction(0, 1, 0, {4, "A", 1, 1}).status, MacroEditStatus::NotCurrentMacro);
  EXPECT_EQ(store_.StoreCurrentMacro(2, 0).status, MacroEditStatus::NotCurrentMacro);
  EXPECT_EQ(store_.SetLoopMode(0, 3, "opt_Macro_CycleTimes", 1).status, MacroEditStatus::BadIndex);
  // Group B has no macro to select. The selection stays at group 0, macro 0, which the insert
  // below relies on.
  EXPECT_FALSE(store_.SelectMacro(1, 0));
  EXPECT_EQ(store_.Groups(), ThreeGroups());

  // Replacing an action; the stored bindings stay those of the group's macro.
  ASSERT_TRUE(store_.InsertAction(0, 0, 0, {4, "A", 1, 1}).ok());
  // The binding count changes in the group only, so 4 surviving the replace shows that an action
  // edit does not write back the older bindings of the macro under edit.
  store_.EditGroups([](std::vector<MacroGroup>& g) { g[0].MacroInfo[0].BindKeys = 4; });
  ASSERT_TRUE(store_.ReplaceAction(0, 0, 0, {0xF1, "Left Click", 2, 99}).ok());
  const MacroEntry& m = store_.Groups()[0].MacroInfo[0];
  EXPECT_EQ(m.macData.macVal[0], 0xF1);
  EXPECT_EQ(m.macData.macDly[0], 99u);
  EXPECT_EQ(m.BindKeys, 4);
  // Position 1 equals num, which an insert takes as appending; a replace has no action there.
  EXPECT_EQ(store_.ReplaceAction(0, 0, 1, {4, "A", 1, 1}).status, MacroEditStatus::BadIndex);
}

// A new key for a press is its release's too, and back, so that the macro releases what it
// pressed; a press turned into a release would part two pairs and is refused.
TEST_F(MacroStoreTest, ANewKeyForAPressOrAReleaseIsItsPartnersToo) {
  constexpr uint8_t kA = 4, kB = 5, kC = 6, kD = 7;
  Fill({MakeGroup(Guid(1), u"G",
                  {MakeMacro(Guid(10), u"m", test::MakeActions({{kA, 1, 5}, {kB, 1, 5}, {kB, 2, 5}, {kA, 2, 5}}))})});
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  const auto codes = [&] {
    const MacroActions& a = store_.Groups()[0].MacroInfo[0].macData;
    return std::vector<int>{a.macVal[0], a.macVal[1], a.macVal[2], a.macVal[3]};
  };
  struct Case {
    int position;
    MacroActionRow row;
    std::vector<int> codes;
    MacroEditStatus status = MacroEditStatus::Done;
  };
  // The cases follow on from one another. C at 0 also goes to the release at 3, and D at 2 also
  // goes to the press at 1. The last one asks for a release where that press is, so the codes stay
  // as the second case left them.
  for (const Case& c : {Case{0, {kC, "", 1, 5}, {kC, kB, kB, kC}}, Case{2, {kD, "", 2, 5}, {kC, kD, kD, kC}},
                        Case{1, {kA, "", 2, 5}, {kC, kD, kD, kC}, MacroEditStatus::Unpaired}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(store_.ReplaceAction(0, 0, c.position, c.row).status, c.status);
    EXPECT_EQ(codes(), c.codes);
  }
}

// No edit leaves a key down: a press or release deleted takes its partner with it (nested
// pairs of one key included), and a change that would part a pair (a release made a press, a
// press made a release, a key made a pause) is refused, the macro and its file unchanged.
TEST_F(MacroStoreTest, NoEditPartsAPressFromItsRelease) {
  constexpr uint8_t kA = 4, kB = 5;
  // A down, B down, B up, A up, A down, A up.
  const std::vector<test::Action> actions = {{kA, 1, 1}, {kB, 1, 2}, {kB, 2, 3}, {kA, 2, 4}, {kA, 1, 5}, {kA, 2, 6}};
  const auto fill = [&] {
    Fill({MakeGroup(Guid(1), u"G", {MakeMacro(Guid(10), u"m", test::MakeActions(actions))})});
    ASSERT_TRUE(store_.SelectMacro(0, 0));
  };
  // The actions left, by delay (each action's delay names it).
  const auto left = [&] {
    const MacroActions& a = store_.Groups()[0].MacroInfo[0].macData;
    std::vector<uint32_t> delays;
    for (int i = 0; i < a.num; ++i) delays.push_back(a.macDly[i]);
    return delays;
  };
  struct Deletion {
    int position;
    std::vector<uint32_t> left;
  };
  // The release at 3 belongs to the press at 0 and not to the one at 4 right after it, so deleting
  // either 0 or 3 drops delays 1 and 4 and leaves 2, 3, 5, 6.
  for (const Deletion& d : {Deletion{3, {2, 3, 5, 6}}, Deletion{0, {2, 3, 5, 6}}, Deletion{2, {1, 4, 5, 6}},
                            Deletion{4, {1, 2, 3, 4}}, Deletion{5, {1, 2, 3, 4}}}) {
    SCOPED_TRACE("delete " + std::to_string(d.position));
    fill();
    ASSERT_TRUE(store_.DeleteAction(0, 0, d.position).ok());
    EXPECT_EQ(left(), d.left);
    EXPECT_EQ(UnpairedActions(store_.Groups()[0].MacroInfo[0].macData), 0);
    EXPECT_EQ(ReadFile(), MacroFileText(store_.Groups()));
  }
  struct Refusal {
    std::string name;
    int position;
    MacroActionRow row;
  };
  // Each row keeps the delay of the action it replaces, so the changed state or code alone causes
  // the refusal.
  for (const Refusal& r : {Refusal{"release unticked", 3, {kA, "", 1, 4}}, Refusal{"press ticked", 1, {kB, "", 2, 2}},
                           Refusal{"press made a pause", 4, {macro_code::kPause, "", 0, 5}}}) {
    SCOPED_TRACE(r.name);
    fill();
    const MacroActions before = store_.Groups()[0].MacroInfo[0].macData;
    const std::string file = ReadFile();
    const MacroEditResult refused = store_.ReplaceAction(0, 0, r.position, r.row);
    EXPECT_EQ(refused.status, MacroEditStatus::Unpaired);
    EXPECT_EQ(MacroEditMessage(refused.status), kMacroUnpairedMessage);
    EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData, before);
    // The macro under edit has to be unchanged too; a change left there could reach the group with
    // the next edit.
    EXPECT_EQ(store_.CurrentMacro().macData, before);
    EXPECT_EQ(ReadFile(), file);
  }
}

TEST_F(MacroStoreTest, LoopModeAndRepeatCount) {
  Fill({MakeGroup(Guid(1), u"G", {MakeMacro(Guid(10), u"m")})});
  ASSERT_TRUE(store_.SelectMacro(0, 0));
  struct Case {
    uint8_t before;
    const char* option;
    int count;
    uint8_t rptType;
    uint16_t macRpt;
  };
  // 70000 is kept as 16 bits, 70000 - 65536 = 4464. The rows that start from 0xFF show which bits
  // an option touches: CycleUntilRelease clears bits 1 and 2 (0xF9), CycleUntilClick bits 0 and 2
  // (0xFA), CycleTimes bits 0, 1 and 3 (0xF4), and the upper four stay. Starting from 0, the first
  // two set bit 0 or bit 1. The count is stored with each option, not just with CycleTimes.
  const Case cases[] = {
      {0, "opt_Macro_CycleTimes", 70000, 0, 4464},
      {0, "opt_Macro_CycleUntilRelease", 1, 1, 1},
      {0, "opt_Macro_CycleUntilClick", 1, 2, 1},
      {0xFF, "opt_Macro_CycleUntilRelease", 1, 0xF9, 1},
      {0xFF, "opt_Macro_CycleUntilClick", 5, 0xFA, 5},
      {0xFF, "opt_Macro_CycleTimes", 3, 0xF4, 3},
      {2, "anything else", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Set on the macro under edit, because SetLoopMode starts from that one and then stores the
    // result in the group.
    store_.CurrentMacro().macData.rptType = c.before;
    ASSERT_TRUE(store_.SetLoopMode(0, 0, c.option, c.count).ok());
    EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData.rptType, c.rptType);
    EXPECT_EQ(store_.Groups()[0].MacroInfo[0].macData.macRpt, c.macRpt);
    EXPECT_EQ(GroupsInFile()[0].MacroInfo[0].macData.macRpt, c.macRpt);
  }
}

TEST_F(MacroStoreTest, RebuildDropsTheImportMarker) {
  MacroGroup imported = MakeGroup(Guid(1), u"I");
  imported.bEncrypt = 0;
  Fill({imported});
  // True although the value is 0: the check is whether a value is present at all.
  EXPECT_TRUE(store_.Groups()[0].bEncrypt);
  store_.RebuildMacroDocument();
  ASSERT_TRUE(store_.SaveMacroConfig().ok);
  EXPECT_THAT(ReadFile(), testing::Not(HasSubstr("bEncrypt")));
}

TEST_F(MacroStoreTest, LookupsByGuid) {
  Fill(ThreeGroups());
  ASSERT_TRUE(store_.SelectMacro(2, 0));
  ASSERT_TRUE(store_.InsertAction(2, 0, 0, {0x04, "A", 1, 20}).ok());
  // Addresses are compared, so the result points into the store's own groups and not at a copy;
  // adding or deleting groups or macros can leave such a pointer dangling.
  EXPECT_EQ(store_.FindMacro(Guid(3), Guid(30)), &store_.Groups()[2].MacroInfo[0]);
  EXPECT_EQ(store_.FindMacro(Guid(1), Guid(30)), nullptr);
  EXPECT_EQ(store_.FindMacroActions(Guid(3), Guid(30))->num, 1);
  EXPECT_FALSE(store_.FindMacroActions(Guid(3), Guid(31)));
}

TEST(MacroSampleFiles, ShippedMacroFileAndFactoryCopyLoadWhole) {
  const std::filesystem::path root = ZORV_SOURCE_DIR;
  // Works on the files in the source tree, so the test loads and never saves.
  CMacroStore store(root);
  ASSERT_EQ(store.LoadMacroConfig().status, MacroLoadResult::Status::Loaded);
  const std::optional<MacroFileContent> reset = ReadMacroFile(root / std::string(kMacroConfigResetFile));
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset->complete());
  EXPECT_EQ(reset->groups, store.Groups());
  ASSERT_EQ(store.Groups().size(), 2u);
  for (const MacroGroup& group : store.Groups()) {
    EXPECT_EQ(group.MacroInfo.size(), 2u);
    for (const MacroEntry& macro : group.MacroInfo) {
      EXPECT_GT(macro.macData.num, 0);
      EXPECT_FALSE(MacroExceedsDevice(macro.macData));
    }
  }
  EXPECT_EQ(store.Groups()[1].GrpName, u"Gaming");
  // Written in the program's own layout.
  const std::string text = ReadFileBytes(store.FilePath());
  // nlohmann::json keeps object keys sorted, so equal text means sorted keys, a 4-space indent and
  // no newline at the end.
  EXPECT_EQ(nlohmann::json::parse(text).dump(4), text);
}

TEST(MacroGuid, UpperCaseGroupsOf8_4_4_4_12AndUnique) {
  // The form of a random UUID: the third group starts with the version, 4, and the fourth with 8,
  // 9, A or B for the variant.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const auto guid = NewMacroGuid();
    ASSERT_TRUE(guid);
    ASSERT_TRUE(std::regex_match(*guid, form)) << *guid;
    seen.insert(*guid);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace zorv
