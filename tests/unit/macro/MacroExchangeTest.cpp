// Exchange files of one macro group (export, import, hostile and malformed files) and the
// reset of the macro file to its factory copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "LogCapture.h"
#include "MacroTestData.h"
#include "TempDir.h"
#include "macro/MacroFile.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"

namespace zorv {
namespace {

using test::Guid;
using test::MakeActions;
using test::MakeGroup;
using test::MakeMacro;
using test::ReadFileBytes;
using test::WriteFileBytes;
using testing::HasSubstr;
using ImportStatus = MacroImportResult::Status;
using ResetStatus = MacroResetResult::Status;

// Holds characters outside ASCII and one outside the basic plane. The last one takes two UTF-16
// units, so the name is 11 units long, and a path that handled units one byte at a time or split
// the pair would change it.
const std::u16string kGroupName = u"Gr\u00FCppe \u20AC \U0001F600";

// A group with a bound macro and non-ASCII names.
MacroGroup BoundGroup() {
  // The actions are given as code, state, delay and an optional pair of extra values, followed by
  // the repeat type and the repeat count. The middle one carries the pair 3, 4, so a copy that
  // lost the extra values would compare unequal.
  MacroEntry bound = MakeMacro(Guid(21), u"\u0645\u0627\u0643\u0631\u0648",
                               MakeActions({{0x04, 1, 30}, {0xF6, 6, 10, 3, 4}, {0x04, 2, 20}}, 1, 1));
  // The count matches the two key entries below. Export has to clear both the count and the
  // entries, while an import keeps whatever the file says of them.
  bound.BindKeys = 2;
  bound.BindKeysInfo[u"KeyboardA"] = {{"Profile1", "A"}, {"Profile2", "B"}};
  return MakeGroup(Guid(2), kGroupName, {MakeMacro(Guid(20), u"\u00C4"), bound});
}

// Gives each test its own installation folder, a separate folder for exchange files, and a store
// over the first. Tests compare three views of the macros: the bytes on disk, the groups parsed
// from disk, and the groups the store holds in memory. The store is declared last because it is
// built from the path of dir_, and so it is also destroyed before the folders are.
class MacroExchangeTest : public testing::Test {
 protected:
  // Members are initialised before this body runs, so the store is constructed before the data
  // folder exists. The folder has to be there before Fill writes the macro file into it.
  MacroExchangeTest() { std::filesystem::create_directories(dir_ / "res/MacroVesk/MacroData"); }

  std::filesystem::path File() const { return dir_ / std::string(kMacroConfigFile); }
  std::filesystem::path Backup() const { return dir_ / std::string(kMacroConfigBackupFile); }
  std::filesystem::path Factory() const { return dir_ / std::string(kMacroConfigResetFile); }

  // Writes the file behind the store's back and then loads it, so that disk and memory agree when
  // a test begins. An empty list gives the text "{}", which must load as well. A failed ASSERT
  // here leaves this helper but not the calling test.
  void Fill(const std::vector<MacroGroup>& groups) {
    WriteFileBytes(File(), MacroFileText(groups));
    ASSERT_EQ(store_.LoadMacroConfig().status, MacroLoadResult::Status::Loaded);
  }

  // Parses the file afresh instead of asking the store, so a change that reached memory but not
  // the disk shows up. The check is an EXPECT because ASSERT needs a function returning void;
  // after a failure the caller gets an empty list.
  std::vector<MacroGroup> GroupsIn(const std::filesystem::path& file) const {
    const std::optional<MacroFileContent> content = ReadMacroFile(file);
    EXPECT_TRUE(content && content->complete());
    return content ? content->groups : std::vector<MacroGroup>();
  }

  std::filesystem::path Exchange(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = exchange_ / name;
    WriteFileBytes(file, text);
    return file;
  }

  test::TempDir dir_;
  test::TempDir exchange_;
  test::LogCapture log_;
  CMacroStore store_{dir_.path()};
};

// Follows one group out of a store, through a file with a non-ASCII name, and into a second store
// that has loaded nothing.
TEST_F(MacroExchangeTest, ExportedGroupImportsIntoAnotherInstallation) {
  Fill({MakeGroup(Guid(1), u"First"), BoundGroup()});
  const std::filesystem::path file = exchange_ / "\u00DCbung.Macro.Config";
  ASSERT_TRUE(store_.ExportMacroGroup(1, file).ok);

  // One group object in the macro file's form, without bindings.
  const std::string text = ReadFileBytes(file);
  const nlohmann::json object = nlohmann::json::parse(text);
  // The JSON library keeps object members sorted by key, so equality with its own dump fixes the
  // member order, the four-blank indentation and the lack of a final newline all at once.
  EXPECT_EQ(object.dump(4), text);
  EXPECT_EQ(object["GrpGuid"], Guid(2));
  for (const nlohmann::json& macro : object["MacroInfo"]) {
    EXPECT_EQ(macro["BindKeys"], 0);
    EXPECT_FALSE(macro.contains("BindKeysInfo"));
  }
  // Names are stored as arrays of UTF-16 code units, not as strings: U+00C4 becomes the single
  // number 196.
  EXPECT_EQ(object["MacroInfo"][0]["MacroName"], nlohmann::json::array({196}));

  // Into an installation without groups: the group comes first.
  test::TempDir other;
  std::filesystem::create_directories(other / "res/MacroVesk/MacroData");
  CMacroStore fresh(other.path());
  const MacroImportResult imported = fresh.ImportMacroGroup(0, file);
  ASSERT_TRUE(imported.imported()) << imported.error;
  EXPECT_EQ(imported.group, 0);
  const std::vector<MacroGroup> groups = GroupsIn(other / std::string(kMacroConfigFile));
  ASSERT_EQ(groups.size(), 1u);
  // The expected group starts as the original and takes on the changes of the round trip: export
  // removed the bindings, and import sets bEncrypt to 0 and gives a new GUID. That GUID cannot be
  // foretold, so it is copied from the result.
  MacroGroup expected = BoundGroup();
  for (MacroEntry& macro : expected.MacroInfo) {
    macro.BindKeys = 0;
    macro.BindKeysInfo.clear();
  }
  expected.GrpGuid = groups[0].GrpGuid;
  expected.bEncrypt = 0;
  EXPECT_EQ(groups[0], expected);
  // Needed on its own, since copying the GUID into the expected group made the comparison above
  // blind to it.
  EXPECT_NE(groups[0].GrpGuid, Guid(2));
  EXPECT_EQ(fresh.Groups(), groups);
}

TEST_F(MacroExchangeTest, ImportedGroupsGetFreeNamesAndNewGuidsAndKeepTheirMacros) {
  Fill({BoundGroup(), MakeGroup(Guid(3), u"Last")});
  // This text comes straight from the group and not through an export, so it still carries the
  // bindings. That is what lets the test show that import itself leaves them alone.
  const std::filesystem::path file = Exchange("g.Macro.Config", MacroGroupText(BoundGroup()));

  // After the first group; the second import after that.
  ASSERT_EQ(store_.ImportMacroGroup(1, file).group, 1);
  ASSERT_EQ(store_.ImportMacroGroup(2, file).group, 2);
  // Past the end: appended.
  ASSERT_EQ(store_.ImportMacroGroup(99, file).group, 4);

  // Starting from [group, Last], the import at 1 gives [group, new, Last], the one at 2 gives
  // [group, new, new, Last], and position 99 is cut to the end, index 4. "Last" therefore finishes
  // at index 3.
  const std::vector<MacroGroup> groups = GroupsIn(File());
  ASSERT_EQ(groups.size(), 5u);
  // The plain name is taken by the first group, so a number is appended, beginning at 0. Each
  // import finds the earlier ones in the way and takes the next number.
  EXPECT_EQ(groups[1].GrpName, kGroupName + u"0");
  EXPECT_EQ(groups[2].GrpName, kGroupName + u"1");
  EXPECT_EQ(groups[3].GrpName, u"Last");
  EXPECT_EQ(groups[4].GrpName, kGroupName + u"2");
  // A set drops duplicates, so five entries mean that the three copies differ from each other as
  // well as from the group they were made from.
  std::set<std::string> guids;
  for (const MacroGroup& g : groups) guids.insert(g.GrpGuid);
  EXPECT_EQ(guids.size(), 5u);
  for (int g : {1, 2, 4}) {
    EXPECT_EQ(groups[g].bEncrypt, 0);
    // Macros keep their GUIDs, names, actions and what the file says of their bindings.
    EXPECT_EQ(groups[g].MacroInfo, BoundGroup().MacroInfo);
  }
  EXPECT_EQ(store_.Groups(), groups);
}

TEST_F(MacroExchangeTest, HostileAndMalformedFilesChangeNothing) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  nlohmann::json group = nlohmann::json::parse(MacroGroupText(BoundGroup()));
  // Each variant changes a fresh copy of a good group, so a case holds one fault and its refusal
  // can be put down to that fault.
  auto variant = [&](auto change) {
    nlohmann::json copy = group;
    change(copy);
    return copy.dump(4);
  };
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  // Messages count macros from one, so index 1 is "macro 2". The limit is 500 actions and the
  // arrays must have 500 places: a count of 501 is too many, and erasing one place leaves 499,
  // which is too few.
  const Case cases[] = {
      {"not json", "{\"GrpName\": [65], ", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"an array", "[1, 2]", "type must be object, but is array"},
      {"nested too deeply", "{\"GrpName\": [65], \"x\": " + deep + "}", "nested too deeply"},
      {"no name", variant([](nlohmann::json& g) { g.erase("GrpName"); }), "no \"GrpName\""},
      {"name of text", variant([](nlohmann::json& g) { g["GrpName"] = {"x"}; }),
       "type must be number, but is string"},
      {"name not an array", variant([](nlohmann::json& g) { g["GrpName"] = 7; }), "type must be array"},
      {"too many actions", variant([](nlohmann::json& g) { g["MacroInfo"][1]["macData"]["num"] = 501; }),
       "macro 2: action count 501"},
      {"short action array",
       variant([](nlohmann::json& g) { g["MacroInfo"][0]["macData"]["macVal"].erase(0); }),
       "\"macVal\" holds 499 values"},
      {"no actions", variant([](nlohmann::json& g) { g["MacroInfo"][0].erase("macData"); }),
       "no \"macData\""},
      {"text after the group", MacroGroupText(BoundGroup()) + "{}", "unexpected text"},
  };
  Fill({MakeGroup(Guid(1), u"Mine", {MakeMacro(Guid(10), u"m")})});
  const std::string before = ReadFileBytes(File());
  const std::vector<MacroGroup> groups = store_.Groups();
  // Position 1 is a valid place after the single group, so the refusal has to come from the file's
  // contents. Bytes and memory are both compared after every case, since a partial import could
  // touch just one of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacroImportResult result = store_.ImportMacroGroup(1, Exchange("bad.Macro.Config", c.text));
    EXPECT_EQ(result.status, ImportStatus::Refused);
    EXPECT_TRUE(result.showsErrorBox());
    EXPECT_THAT(result.error, HasSubstr(c.problem));
    EXPECT_EQ(ReadFileBytes(File()), before);
    EXPECT_EQ(store_.Groups(), groups);
  }

  // No name chosen: nothing to say. A name that cannot be opened is refused with the box.
  EXPECT_EQ(store_.ImportMacroGroup(0, {}).status, ImportStatus::NotOpened);
  EXPECT_FALSE(store_.ImportMacroGroup(0, {}).showsErrorBox());
  // Opening a FIFO for reading in the ordinary way waits for a writer. As no writer exists here,
  // an import that did not check the file type first would hang the test instead of failing it.
  const std::string fifo = (exchange_ / "fifo.Macro.Config").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& file :
       {exchange_ / "missing.Macro.Config", exchange_.path(), std::filesystem::path(fifo)}) {
    SCOPED_TRACE(file.string());
    const MacroImportResult result = store_.ImportMacroGroup(0, file);
    EXPECT_EQ(result.status, ImportStatus::Refused);
    EXPECT_TRUE(result.showsErrorBox());
  }
  EXPECT_EQ(ReadFileBytes(File()), before);
  // The listing also shows that no temporary file was left beside the macro file.
  EXPECT_EQ(test::ListFolder(dir_ / "res/MacroVesk/MacroData"), "macroConfig.json");
}

TEST_F(MacroExchangeTest, NamesAndGuidsOfTheFileStayInsideTheMacroFile) {
  // The file's group GUID is replaced and may be missing; names are names, never paths.
  nlohmann::json group = nlohmann::json::parse(MacroGroupText(BoundGroup()));
  group.erase("GrpGuid");
  // The length 15 is given because the name contains U+0000, where a plain literal would end: 13
  // units of "../../escape/", then the null unit, then "x". Each unit is stored as a number.
  group["GrpName"] = nlohmann::json::array();
  for (char16_t c : std::u16string(u"../../escape/\u0000x", 15)) group["GrpName"].push_back(unsigned(c));
  group["MacroInfo"][0]["MacroGuid"] = "../../macro";
  Fill({});
  const MacroImportResult result = store_.ImportMacroGroup(0, Exchange("odd.Macro.Config", group.dump(4)));
  ASSERT_TRUE(result.imported()) << result.error;
  const std::vector<MacroGroup> groups = GroupsIn(File());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].GrpName, std::u16string(u"../../escape/\u0000x", 15));
  EXPECT_EQ(groups[0].MacroInfo[0].MacroGuid, "../../macro");
  // A GUID in text form has 32 hexadecimal digits and four hyphens. The file had no group GUID, so
  // this one was made by the import, whereas the odd macro GUID above is kept as it stood.
  EXPECT_EQ(groups[0].GrpGuid.size(), 36u);
  EXPECT_EQ(test::ListFolder(dir_ / "res/MacroVesk/MacroData"), "macroConfig.json");
  EXPECT_EQ(test::ListFolder(dir_ / "res/MacroVesk"), "MacroData");
}

TEST_F(MacroExchangeTest, ImportThatCannotBeSavedLeavesGroupsAndFile) {
  Fill({MakeGroup(Guid(1), u"Mine")});
  const std::string before = ReadFileBytes(File());
  const std::filesystem::path file = Exchange("g.Macro.Config", MacroGroupText(BoundGroup()));
  // The hook makes the atomic write fail although the exchange file is good. It is set through a
  // free function and not on the store, so it must be cleared before anything else saves.
  SetAtomicWriteHookForTesting([](const std::filesystem::path&) { return false; });
  const MacroImportResult result = store_.ImportMacroGroup(0, file);
  SetAtomicWriteHookForTesting({});
  EXPECT_EQ(result.status, ImportStatus::SaveFailed);
  EXPECT_FALSE(result.imported());
  // The group must not stay in memory when the save fails, or the store would show a group that is
  // gone after the next start.
  EXPECT_EQ(store_.Groups().size(), 1u);
  EXPECT_EQ(ReadFileBytes(File()), before);
}

TEST_F(MacroExchangeTest, ExportOfNoFileOrNoGroupWritesNothing) {
  Fill({BoundGroup()});
  EXPECT_TRUE(store_.ExportMacroGroup(0, {}).ok);  // a cancelled dialog
  // With one group present, index 1 is just past the end. The next call has a valid group but a
  // folder that does not exist, and the empty listing shows that the export did not create it.
  EXPECT_FALSE(store_.ExportMacroGroup(1, exchange_ / "x.Macro.Config").ok);
  EXPECT_FALSE(store_.ExportMacroGroup(0, exchange_ / "no/such/folder/x.Macro.Config").ok);
  EXPECT_EQ(test::ListFolder(exchange_.path()), "");
}

// ---------------------------------------------------------------------------------------
// Reset.

TEST_F(MacroExchangeTest, ResetInstallsTheFactoryFileAndKeepsThePreviousOneByteForByte) {
  std::filesystem::create_directories(Factory().parent_path());
  std::filesystem::copy_file(std::filesystem::path(ZORV_SOURCE_DIR) / kMacroConfigResetFile, Factory());
  Fill({BoundGroup()});
  // The extra newline is valid JSON whitespace, so the file still loads. A backup made by writing
  // the parsed groups out again would lack it, so the later comparison proves a copy of the bytes.
  const std::string previous = ReadFileBytes(File()) + "\n";  // bytes of its own, not the writer's
  WriteFileBytes(File(), previous);
  // Occupies the first backup name, which forces the reset to choose the next one, ending in
  // "_2.bak".
  WriteFileBytes(Backup(), "an older backup");

  const MacroResetResult result = store_.ResetMacroConfig();
  ASSERT_EQ(result.status, ResetStatus::FromFactory) << result.error;
  EXPECT_EQ(result.load.status, MacroLoadResult::Status::Loaded);
  // The older backup stays; the macros before this reset are kept beside it.
  EXPECT_EQ(ReadFileBytes(Backup()), "an older backup");
  const std::filesystem::path second = Backup().parent_path() / "macroConfig.json_2.bak";
  EXPECT_EQ(result.backup, second);
  EXPECT_EQ(ReadFileBytes(second), previous);
  EXPECT_EQ(ReadFileBytes(File()), ReadFileBytes(Factory()));
  EXPECT_EQ(store_.Groups(), GroupsIn(Factory()));
  EXPECT_FALSE(store_.Groups().empty());

  // A second reset keeps the user's macros of both times: the factory file's own bytes are
  // kept once more only under a name of their own.
  const MacroResetResult again = store_.ResetMacroConfig();
  // By now the macro file holds the factory bytes, which match neither existing backup, so this
  // reset saves them under a third name.
  ASSERT_EQ(again.status, ResetStatus::FromFactory) << again.error;
  EXPECT_EQ(ReadFileBytes(Backup()), "an older backup");
  EXPECT_EQ(ReadFileBytes(second), previous);
  EXPECT_EQ(ReadFileBytes(again.backup), ReadFileBytes(Factory()));
  // Nothing new when the same macros are reset again.
  EXPECT_EQ(store_.ResetMacroConfig().backup, again.backup);
}

TEST_F(MacroExchangeTest, ResetWithoutFactoryFileKeepsTheGroupsOnlyInTheBackup) {
  Fill({BoundGroup(), MakeGroup(Guid(3), u"Last")});
  const std::vector<MacroGroup> groups = store_.Groups();
  const MacroResetResult result = store_.ResetMacroConfig();
  // The fixture creates no factory file, so the reset leaves an empty store and "{}" on disk, the
  // text written for no groups.
  ASSERT_EQ(result.status, ResetStatus::Emptied) << result.error;
  EXPECT_TRUE(store_.Groups().empty());
  EXPECT_EQ(ReadFileBytes(File()), "{}");
  EXPECT_EQ(GroupsIn(Backup()), groups);

  // Macros made afterwards and reset again go beside the first backup, never over it.
  Fill({MakeGroup(Guid(5), u"Later")});
  const std::vector<MacroGroup> later = store_.Groups();
  const MacroResetResult second = store_.ResetMacroConfig();
  ASSERT_EQ(second.status, ResetStatus::Emptied) << second.error;
  EXPECT_EQ(GroupsIn(Backup()), groups);
  EXPECT_NE(second.backup, Backup());
  EXPECT_EQ(GroupsIn(second.backup), later);
}

TEST_F(MacroExchangeTest, ResetThatCannotBeDoneWholeChangesNothing) {
  Fill({BoundGroup()});
  const std::string before = ReadFileBytes(File());
  const std::vector<MacroGroup> groups = store_.Groups();
  // Every failed reset must leave the file's bytes and the store's groups as they were at the
  // start. The blocks share this baseline, so each one has to restore what it disturbed before the
  // next begins.
  auto unchanged = [&](const MacroResetResult& result) {
    EXPECT_EQ(result.status, ResetStatus::Failed);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(ReadFileBytes(File()), before);
    EXPECT_EQ(store_.Groups(), groups);
  };

  {
    SCOPED_TRACE("without factory file, the macro file cannot be written");
    // The hook refuses just the macro file, so the backup can still be written before the reset
    // fails.
    SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) { return target != File(); });
    unchanged(store_.ResetMacroConfig());
    SetAtomicWriteHookForTesting({});
  }
  {
    SCOPED_TRACE("without factory file, the backup cannot be written");
    // The block before may have left a backup, which would make the check for its absence at the
    // end of this block meaningless.
    std::filesystem::remove(Backup());
    SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) { return target != Backup(); });
    unchanged(store_.ResetMacroConfig());
    SetAtomicWriteHookForTesting({});
    EXPECT_FALSE(std::filesystem::exists(Backup()));
  }

  std::filesystem::create_directories(Factory().parent_path());
  {
    SCOPED_TRACE("damaged factory file");
    // The group has no "GrpGuid" and is therefore malformed. A reset must refuse such a factory
    // file as a whole instead of installing the part of it that can be read.
    WriteFileBytes(Factory(), "{\"MacroGrpInfo\": [{\"GrpName\": [65]}]}");
    unchanged(store_.ResetMacroConfig());
    EXPECT_FALSE(std::filesystem::exists(Backup()));
  }
  WriteFileBytes(Factory(), MacroFileText({MakeGroup(Guid(9), u"Factory")}));
  {
    SCOPED_TRACE("the backup cannot be written");
    SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) { return target != Backup(); });
    unchanged(store_.ResetMacroConfig());
    SetAtomicWriteHookForTesting({});
  }
  {
    SCOPED_TRACE("the macro file cannot be read");
    std::filesystem::rename(File(), dir_ / "saved");
    // A folder at the file's path stands for a macro file that exists but cannot be read. The
    // reset must fail here, because it could not back up what it is about to replace. The shared
    // lambda does not fit, as it would read the folder as a file.
    std::filesystem::create_directory(File());
    const MacroResetResult result = store_.ResetMacroConfig();
    EXPECT_EQ(result.status, ResetStatus::Failed);
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    // Removes the folder, which must still be empty for this to work, and puts the real file back
    // for the block that follows.
    std::filesystem::remove(File());
    std::filesystem::rename(dir_ / "saved", File());
  }
  {
    SCOPED_TRACE("with a factory file and no macro file");
    // A missing macro file is not an unreadable one: there is nothing to keep, so the reset
    // succeeds and makes no backup.
    std::filesystem::remove(File());
    const MacroResetResult result = store_.ResetMacroConfig();
    EXPECT_EQ(result.status, ResetStatus::FromFactory);
    EXPECT_EQ(store_.Groups().at(0).GrpName, u"Factory");
    EXPECT_FALSE(std::filesystem::exists(Backup()));
  }
}

}  // namespace
}  // namespace zorv
