/*
 * Checks the documents the keyboard model builds for export, the files written from them, and the
 * two places where the model and the macro store meet: saving both, and deleting a macro that a
 * key uses. The fixture first loads a keyboard folder into the model and then gives the model a
 * pointer to the macro store, whose groups the export picks up. Loading has to come first, since
 * an unloaded model refuses to write an export. The exported documents are compared member by
 * member, and the file with both slots is also read back into a second model.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KeyboardFixture.h"
#include "keyboard/KeyboardProfiles.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

using json = nlohmann::json;
using test::KeyboardFolder;
using test::ReadFileBytes;

// Objects of this JSON type keep their members sorted by name, so the expected lists are
// alphabetical. Comparing the complete list also catches a member that should not be exported.
std::vector<std::string> Members(const json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) names.push_back(name);
  return names;
}

class ExchangeFiles : public testing::Test {
 protected:
  ExchangeFiles() {
    EXPECT_TRUE(profiles_.LoadProfiles(folder_.path()).ok());
    model_.macroStore = &store_;
  }
  // One group with a macro and one without, as the two are exported differently. BindKeys,
  // BindKeysInfo and numXY get values so that their absence from the export means something.
  void AddGroups() {
    MacroEntry macro;
    macro.MacroGuid = "11111111-2222-3333-4444-555555555555";
    macro.MacroName = u"Copy";
    macro.BindKeys = 2;
    macro.BindKeysInfo[u"KeyboardA"] = {{"KBProfile1", "A"}};
    macro.macData.num = 3;
    macro.macData.rptType = 1;
    macro.macData.numXY = 7;
    for (int i = 0; i < 3; ++i) {
      macro.macData.macVal[static_cast<size_t>(i)] = static_cast<uint8_t>(4 + i);
      macro.macData.macSta[static_cast<size_t>(i)] = 1;
      macro.macData.macDly[static_cast<size_t>(i)] = 4000000000u;  // unsigned, above 2^31
    }
    store_.EditGroups([&](std::vector<MacroGroup>& groups) {
      // The last character of this name lies beyond 16 bits and takes two code units, so its 7
      // characters become 8 numbers in the export.
      groups.push_back({"AAAAAAAA-0000-0000-0000-000000000001", u"Grüße \U0001F600", {macro}, 1});
      groups.push_back({"AAAAAAAA-0000-0000-0000-000000000002", u"Empty", {}, std::nullopt});
    });
  }

  // The folder comes first because the store is built from its path, and the model before the
  // profiles object that refers to it.
  KeyboardFolder folder_;
  KeyboardConfigModel model_;
  KeyboardProfiles profiles_{model_};
  CMacroStore store_{folder_.path()};
};

TEST_F(ExchangeFiles, AllProfilesFormCarriesBothSlotsThreeLightingSetsAndTheMacroGroups) {
  AddGroups();
  // Only slot 1 is changed, so the two-element arrays below show their order: slot 0's code 4
  // first, then 700.
  KeySetting& a = model_.slotMaps[1].at("btn_KBKey_A");
  a.keyCode = 700;
  a.grpGuid = "G";
  a.macGuid = "M";
  a.memMacId = 3;
  const json document = model_.BuildExportAllJson();
  EXPECT_EQ(Members(document), (std::vector<std::string>{"KBconfig", "MacroGrpInfo", "SingleProfile"}));
  // 0 marks the form with both slots; the export of the current profile carries 1.
  EXPECT_EQ(document["SingleProfile"], 0);
  const json& config = document["KBconfig"];
  EXPECT_EQ(config["KBKey"]["btn_KBKey_A"], json({4, 700}));
  EXPECT_EQ(config["KBKeyMacro"]["btn_KBKey_A"],
            json::parse(R"([{"MemMacId": 0, "grpGuid": "", "macGuid": ""},
                            {"MemMacId": 3, "grpGuid": "G", "macGuid": "M"}])"));
  // Binding the base layer leaves the Fn layer's entry at its defaults; the two are exported
  // separately.
  EXPECT_EQ(config["FnKeyMacro"]["btn_KBKey_A"][1],
            json::parse(R"({"FnMemMacId": 0, "grpGuid": "", "macGuid": ""})"));
  EXPECT_EQ(config["FnKey"].size(), model_.masterKeys.size());
  ASSERT_EQ(config["KBled"].size(), 3u);
  for (const json& set : config["KBled"]) EXPECT_EQ(set.size(), 14u);
  EXPECT_EQ(config["KBmain"], json::parse(R"({"curporfile": 0, "ver": 1})"));

  const json& groups = document["MacroGrpInfo"];
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(Members(groups[0]), (std::vector<std::string>{"GrpGuid", "GrpName", "MacroInfo"}));
  EXPECT_EQ(groups[0]["GrpName"], json({0x47, 0x72, 0xFC, 0xDF, 0x65, 0x20, 0xD83D, 0xDE00}));  // code units
  // A group without macros has no MacroInfo member at all, not an empty array, so a reader must
  // test for it.
  EXPECT_EQ(Members(groups[1]), (std::vector<std::string>{"GrpGuid", "GrpName"}));
  const json& macro = groups[0]["MacroInfo"][0];
  EXPECT_EQ(Members(macro), (std::vector<std::string>{"MacroGuid", "MacroName", "macData"}));
  EXPECT_EQ(Members(macro["macData"]),
            (std::vector<std::string>{"extVal", "macDly", "macRpt", "macSta", "macVal", "num", "rptType"}));
  EXPECT_EQ(macro["macData"]["num"], 3);
  // The arrays are written at their full length of 500; num tells that just the first 3 entries
  // count.
  for (const char* place : {"macSta", "macVal", "extVal", "macDly"})
    EXPECT_EQ(macro["macData"][place].size(), 500u);
  EXPECT_EQ(macro["macData"]["macDly"][0].get<uint64_t>(), 4000000000u);

  // Written whole; the multi-slot reader takes it like a stored configuration.
  const std::filesystem::path file = folder_ / "all.KB.Config";
  ASSERT_TRUE(model_.WriteExportAllFile(file));
  const std::string text = ReadFileBytes(file);
  EXPECT_EQ(text, DumpConfigJson(document));
  EXPECT_LT(text.find("\n    \"KBconfig\""), text.find("\n    \"MacroGrpInfo\""));
  // A copy, so it starts with the same master keys; the load then has to bring back both slots'
  // keys and lighting from the exported text.
  KeyboardConfigModel reader = model_;
  folder_.Write("KBConfig.json", text);
  ASSERT_TRUE(reader.LoadKBConfigJson(folder_.path(), false).ok());
  // Needed before the comparison because a key's matrix position is part of its setting.
  reader.UpdateKeyMatrixPos(false);
  EXPECT_EQ(reader.slotMaps[0], model_.slotMaps[0]);
  EXPECT_EQ(reader.slotMaps[1], model_.slotMaps[1]);
  EXPECT_EQ(reader.slotLedSets, model_.slotLedSets);
}

TEST_F(ExchangeFiles, CurrentProfileFormIsTheProfileDocumentWithTheGroups) {
  ASSERT_TRUE(profiles_.SelectSlot("DefaultProfile1").ok());
  model_.forcedSlotFlag = true;  // neither read nor cleared by the export
  // Slot 0 is forced while slot 1 is current, so an export that followed the forced slot would
  // show the wrong keys.
  model_.forcedSlot = 0;
  json document = model_.BuildExportCurJson();
  EXPECT_FALSE(document.contains("MacroGrpInfo"));  // the store has no groups
  EXPECT_EQ(document, KeyboardConfigModel::ProfileJson(model_.slotMaps[1], model_.slotLedSets[1], 1));
  EXPECT_TRUE(model_.forcedSlotFlag);

  AddGroups();
  document = model_.BuildExportCurJson();
  EXPECT_EQ(document["MacroGrpInfo"].size(), 2u);
  EXPECT_EQ(document["SingleProfile"], 1);
  // Two writes of the same state must give the same bytes, so nothing that varies between calls
  // may enter the document.
  const std::filesystem::path first = folder_ / "one.KB.Config";
  const std::filesystem::path second = folder_ / "two.KB.Config";
  ASSERT_TRUE(model_.WriteExportCurFile(first));
  ASSERT_TRUE(model_.WriteExportCurFile(second));
  EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));
  EXPECT_EQ(ReadFileBytes(first), DumpConfigJson(document));
}

TEST_F(ExchangeFiles, SaveAllSavesTheProfileThenTheMacroFile) {
  model_.slotMaps[0].at("btn_KBKey_B").keyCode = 4;
  std::vector<std::string> calls;
  store_.SetBindingsSaved([&] { calls.push_back("bindings"); });
  std::filesystem::create_directories(store_.FilePath().parent_path());
  // Removed so that finding the file after the save proves the save wrote it.
  std::filesystem::remove(store_.FilePath());
  const ProfileOpResult saved = profiles_.SaveAllAndNotify({[&] { calls.push_back("usage"); }});
  EXPECT_TRUE(saved.ok()) << saved.error;
  // The usage callback must run before the macro file is saved, as that save is what reports the
  // bindings.
  EXPECT_EQ(calls, (std::vector<std::string>{"usage", "bindings"}));
  EXPECT_TRUE(std::filesystem::exists(store_.FilePath()));
  KeyboardConfigModel reader = model_;
  ASSERT_TRUE(reader.LoadProfileFile(folder_.Config("Profile0.json")).ok());
  EXPECT_EQ(reader.workingMap.at("btn_KBKey_B").keyCode, 4);
}

TEST_F(ExchangeFiles, AMacroDeletedOnTheMacroPageLeavesTheCurrentSlotsMemory) {
  AddGroups();
  // The link between the two: deleting a macro makes the store call this handler, and the model
  // then frees the memory entry held for that macro.
  store_.SetReleaseHandler([this](const std::string& grpGuid, const std::string& macGuid) {
    model_.ReleaseMacroMemorySlot(grpGuid, macGuid);
  });
  const MacroGroup& group = store_.Groups()[0];
  KeySetting& key = model_.slotMaps[0].at("btn_KBKey_C");
  key.keyCode = 700;
  key.grpGuid = group.GrpGuid;
  key.macGuid = group.MacroInfo[0].MacroGuid;
  // The key must already carry the macro code and both ids, because this call makes the memory
  // entry from what the key holds.
  model_.UpdateMemInMacro("btn_KBKey_C");
  ASSERT_EQ(model_.macroMemory[0].size(), 1u);
  store_.DeleteMacro(0, 0);
  EXPECT_TRUE(model_.macroMemory[0].empty());
}

TEST(ExchangeFilesUnloaded, NothingIsExportedBeforeTheKeyboardIsLoaded) {
  test::TempDir dir;
  // Built bare, with no folder loaded, so both write calls return false.
  KeyboardConfigModel model;
  EXPECT_FALSE(model.WriteExportAllFile(dir / "a.KB.Config"));
  EXPECT_FALSE(model.WriteExportCurFile(dir / "b.KB.Config"));
  EXPECT_EQ(test::ListFolder(dir.path()), "");
}

}  // namespace
}  // namespace zorv
