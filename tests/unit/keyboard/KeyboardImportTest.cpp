// Importing keyboard exchange files into a loaded configuration: what an exported file
// brings back into another installation, the single-profile form, and files refused whole.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KeyboardFixture.h"
#include "keyboard/KeyboardImport.h"
#include "keyboard/KeyboardProfiles.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

using json = nlohmann::json;
using test::KeyboardFolder;

// A loaded sample keyboard with a macro store of its own.
struct Installation {
  // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor does not
  // allow that. A failed load is therefore reported, but the test goes on.
  Installation() {
    EXPECT_TRUE(profiles.LoadProfiles(folder.path()).ok());
    // The import is handed only the model, so this pointer is how it reaches the macro groups. It
    // points into the same object, so a copied Installation would still use the first one's store.
    model.macroStore = &store;
  }
  // Declaration order matters: the store is built from the folder's path and the profiles from the
  // model. Being first, the folder is also destroyed last.
  KeyboardFolder folder;
  KeyboardConfigModel model;
  KeyboardProfiles profiles{model};
  CMacroStore store{folder.path()};
};

// Two groups made here differ only in GUID and name. Their macro is identical, macro GUID
// included, so a test that needs different content has to edit the macro afterwards.
MacroGroup Group(std::string guid, std::u16string name) {
  MacroEntry macro;
  macro.MacroGuid = "11111111-2222-3333-4444-555555555555";
  macro.MacroName = u"Copy";
  macro.macData.num = 1;
  macro.macData.macVal[0] = 4;
  macro.macData.macSta[0] = 1;
  return {std::move(guid), std::move(name), {macro}, std::nullopt};
}

// The store's group "Office" ("GROUP-OLD") with its macro bound to key A of the slot.
KeySetting& BindAToOffice(Installation& source, int slot) {
  source.store.EditGroups([](std::vector<MacroGroup>& g) { g.push_back(Group("GROUP-OLD", u"Office")); });
  // at() throws for a key the sample lacks instead of quietly adding one. The returned reference
  // points into the source's map and lets a caller set more fields.
  KeySetting& a = source.model.slotMaps[static_cast<size_t>(slot)].at("btn_KBKey_A");
  a.keyCode = 700;
  // Both GUIDs must repeat what Group() was given and sets, or the binding would name no macro in
  // the store.
  a.grpGuid = "GROUP-OLD";
  a.macGuid = "11111111-2222-3333-4444-555555555555";
  return a;
}

TEST(KeyboardImport, AnExportOfBothSlotsComesBackWithItsMacroGroupUnderANewGuid) {
  Installation source;
  BindAToOffice(source, 1).memMacId = 3;
  // Slot 0 gets a change too, so an import that skipped or swapped a slot would show up in the
  // comparison below.
  source.model.slotMaps[0].at("btn_KBKey_B").fnCode = 41;
  source.model.slotLedSets[1][2].brightnessvalue = 5;
  source.model.slotLedSets[1][2].colours[6] = {1, 0xFF123456u};
  // Goes through text and back, as an exchange file does.
  const json exported = json::parse(DumpConfigJson(source.model.BuildExportAllJson()));

  Installation target;
  // The macro's name has to differ as well: with equal macros the import would use this group
  // again and add none.
  target.store.EditGroups([](std::vector<MacroGroup>& g) {
    g.push_back(Group("GROUP-MINE", u"Office"));
    g.back().MacroInfo[0].MacroName = u"Paste";  // another group of the same name
  });
  const KeyboardImportResult result = ImportKeyboardExchange(target.model, exported, 0);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.slots, (std::vector<int>{0, 1}));
  // Only the codes are compared for every key. The group GUID of key A in slot 1 is meant to
  // change, so it is checked separately below.
  for (int s = 0; s < kUsedSlots; ++s) {
    for (const auto& [name, key] : source.model.slotMaps[static_cast<size_t>(s)]) {
      const KeySetting& got = target.model.slotMaps[static_cast<size_t>(s)].at(name);
      EXPECT_EQ(got.keyCode, key.keyCode) << name;
      EXPECT_EQ(got.fnCode, key.fnCode) << name;
    }
    EXPECT_EQ(target.model.slotLedSets[static_cast<size_t>(s)],
              source.model.slotLedSets[static_cast<size_t>(s)]);
  }
  // ASSERT, since the next line reads index 1.
  ASSERT_EQ(target.store.Groups().size(), 2u);
  const MacroGroup& added = target.store.Groups()[1];
  EXPECT_NE(added.GrpName, u"Office");
  EXPECT_NE(added.GrpGuid, "GROUP-OLD");
  const KeySetting& a = target.model.slotMaps[1].at("btn_KBKey_A");
  // Both groups hold a macro with the same GUID, so the group GUID alone tells which of them the
  // key is bound to.
  EXPECT_EQ(a.grpGuid, added.GrpGuid);
  EXPECT_EQ(a.macGuid, "11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(a.memMacId, 3);
  // Keys without a macro stay without one.
  EXPECT_EQ(target.model.slotMaps[0].at("btn_KBKey_A").grpGuid, "");
}

// A group the store already holds (the same macros, whatever its name) is not added again:
// importing one file twice, or a file exported from this store, adds no copies, and the keys
// follow the group that is there.
TEST(KeyboardImport, AGroupTheStoreHoldsIsNotAddedAgain) {
  Installation source;
  BindAToOffice(source, 0);
  // The binding was made in slot 0 because this exports the current slot, which is slot 0 after
  // loading the sample.
  const json exported = json::parse(DumpConfigJson(source.model.BuildExportCurJson()));

  // Back into the store it came from: nothing added.
  ASSERT_TRUE(ImportKeyboardExchange(source.model, exported, 0).ok());
  ASSERT_EQ(source.store.Groups().size(), 1u);
  EXPECT_EQ(source.model.slotMaps[0].at("btn_KBKey_A").grpGuid, "GROUP-OLD");

  // Into another store, twice: one copy.
  Installation target;
  // The first pass adds the group (groupsAdded 1), the second finds it (groupsAdded 0), and the
  // store holds one group after each.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const KeyboardImportResult result = ImportKeyboardExchange(target.model, exported, 0);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(target.store.Groups().size(), 1u);
    EXPECT_EQ(result.groupsAdded, i == 0 ? 1 : 0);
    EXPECT_EQ(target.model.slotMaps[0].at("btn_KBKey_A").grpGuid, target.store.Groups()[0].GrpGuid);
  }
}

TEST(KeyboardImport, ASingleProfileFillsTheGivenSlotOnly) {
  Installation source;
  source.model.slotMaps[0].at("btn_KBKey_A").keyCode = 41;
  const json exported = source.model.BuildExportCurJson();

  Installation target;
  // Copies taken before the import, so the checks below compare with the earlier state.
  const KeyMap slot0 = target.model.slotMaps[0];
  const LedSet lighting0 = target.model.slotLedSets[0];
  ASSERT_TRUE(ImportKeyboardExchange(target.model, exported, 1).ok());
  EXPECT_EQ(target.model.slotMaps[1].at("btn_KBKey_A").keyCode, 41);
  EXPECT_EQ(target.model.slotMaps[0], slot0);
  EXPECT_EQ(target.model.slotLedSets[0], lighting0);
  EXPECT_EQ(target.store.Groups().size(), 0u);
}

TEST(KeyboardImport, ADocumentWithAnyBadPartChangesNothing) {
  Installation source;
  // Gives the exports a macro group, which the last case needs to damage.
  source.store.EditGroups([](std::vector<MacroGroup>& g) { g.push_back(Group("G", u"Office")); });
  const json single = source.model.BuildExportCurJson();
  const json all = source.model.BuildExportAllJson();
  // Takes the document by value, so each case starts from an intact export and has just its own
  // part damaged.
  auto edited = [](json document, const std::function<void(json&)>& edit) {
    edit(document);
    return document;
  };
  const std::vector<std::pair<const char*, json>> documents = {
      {"empty", json::object()},
      {"no number under SingleProfile", edited(single, [](json& d) { d["SingleProfile"] = "1"; })},
      {"no KBconfig", edited(single, [](json& d) { d.erase("KBconfig"); })},
      {"none of this keyboard's keys", edited(single,
                                              [](json& d) {
                                                d["KBconfig"]["KBKey"] = {{"btn_X", 4}};
                                              })},
      {"a code that is no number",
       edited(single, [](json& d) { d["KBconfig"]["FnKey"]["btn_KBKey_A"] = "x"; })},
      {"one value where both slots' are due",
       edited(all, [](json& d) { d["KBconfig"]["KBKey"]["btn_KBKey_A"] = 4; })},
      {"a binding without GUIDs",
       edited(single, [](json& d) { d["KBconfig"]["KBKeyMacro"]["btn_KBKey_A"] = 1; })},
      {"lighting that is no list", edited(single, [](json& d) { d["KBconfig"]["KBled"] = 3; })},
      {"one lighting set only", edited(all,
                                       [](json& d) {
                                         // The second erase removes what moved down to index 1, so
                                         // the elements first at 1 and 2 both go.
                                         d["KBconfig"]["KBled"].erase(1);
                                         d["KBconfig"]["KBled"].erase(1);
                                       })},
      {"a lighting record short of a value",
       edited(single, [](json& d) { d["KBconfig"]["KBled"][3].erase("directionsel"); })},
      {"a malformed macro group",
       edited(single, [](json& d) { d["MacroGrpInfo"][0]["MacroInfo"][0].erase("macData"); })},
  };
  Installation target;
  // With a group already present, the check on the store also catches one that is lost or altered,
  // not only one added.
  target.store.EditGroups([](std::vector<MacroGroup>& g) { g.push_back(Group("MINE", u"Mine")); });
  const std::vector<KeyMap> maps = target.model.slotMaps;
  const auto lighting = target.model.slotLedSets;
  const std::vector<MacroGroup> groups = target.store.Groups();
  // All cases share one target and one set of copies, so each document must leave it exactly as it
  // was before the first.
  for (const auto& [what, document] : documents) {
    SCOPED_TRACE(what);
    const KeyboardImportResult result = ImportKeyboardExchange(target.model, document, 0);
    EXPECT_EQ(result.status, KeyboardImportResult::Status::Refused);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(target.model.slotMaps, maps);
    EXPECT_EQ(target.model.slotLedSets, lighting);
    EXPECT_EQ(target.store.Groups(), groups);
  }
}

TEST(KeyboardImport, NothingIsImportedBeforeTheKeyboardIsLoaded) {
  Installation source;
  // Never given to LoadProfiles. The document itself is a valid export, so the status comes from
  // the model's state.
  KeyboardConfigModel empty;
  EXPECT_EQ(ImportKeyboardExchange(empty, source.model.BuildExportAllJson(), 0).status,
            KeyboardImportResult::Status::NotLoaded);
}

}  // namespace
}  // namespace zorv
