// Keyboard exchange files *.KB.Config, which the user exports and imports:
// - the single-profile form: the current slot as a profile file holds it ("SingleProfile" 1);
// - the all-profiles form: {"KBconfig": {"KBKey": {button: [code in slot 0, in slot 1]},
//   "FnKey", "KBKeyMacro", "FnKeyMacro" alike, "KBled": [the three slot lighting sets],
//   "KBmain": {"ver", "curporfile"}}, "SingleProfile": 0}.
// Both carry every macro group of the macro store under "MacroGrpInfo" (absent when there
// is none): {"GrpGuid", "GrpName" (UTF-16 code units), "MacroInfo": [{"MacroGuid",
// "MacroName", "macData"}]}, "MacroInfo" absent for a group without macros, and "macData"
// without the counters the macro file keeps.

#include "keyboard/KbJson.h"
#include "macro/MacroFile.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

using configjson::json;

// A group object of the macro file without what only that file keeps: "bEncrypt", the
// bindings of each macro, and the counters of its action block.
json ExchangeGroup(const MacroGroup& group) {
  json entry = MacroGroupToJson(group);
  entry.erase("bEncrypt");
  if (const auto macros = entry.find("MacroInfo"); macros != entry.end()) {
    for (json& macro : *macros) {
      macro.erase("BindKeys");
      macro.erase("BindKeysInfo");
      for (const char* counter : {"numXY", "numWhl", "numCpi", "numMedia", "numLed", "YStep", "YStepEn"}) {
        macro["macData"].erase(counter);
      }
    }
  }
  return entry;
}

void AddMacroGroups(const CMacroStore* store, json& document) {
  if (store == nullptr || store->Groups().empty()) return;
  json groups = json::array();
  for (const MacroGroup& group : store->Groups()) groups.push_back(ExchangeGroup(group));
  document["MacroGrpInfo"] = std::move(groups);
}

}  // namespace

json KeyboardConfigModel::BuildExportCurJson() const {
  const int s = currentSlot;
  json document = HasSlot(s)
                      ? ProfileJson(slotMaps[static_cast<size_t>(s)], slotLedSets[static_cast<size_t>(s)], s)
                      : ProfileJson(KeyMap{}, ZeroLedSet(), s);
  AddMacroGroups(macroStore, document);
  return document;
}

json KeyboardConfigModel::BuildExportAllJson() const {
  kbjson::ButtonObjects buttons;
  if (slotMaps.size() >= kUsedSlots) {
    for (const auto& [name, first] : slotMaps[0]) {
      const auto other = slotMaps[1].find(name);
      if (other == slotMaps[1].end()) continue;
      const KeySetting& second = other->second;
      buttons.kbKey[name] = {first.keyCode, second.keyCode};
      buttons.fnKey[name] = {first.fnCode, second.fnCode};
      buttons.kbMacro[name] = {
          configjson::BindingJson(first.grpGuid, first.macGuid, "MemMacId", first.memMacId),
          configjson::BindingJson(second.grpGuid, second.macGuid, "MemMacId", second.memMacId)};
      buttons.fnMacro[name] = {
          configjson::BindingJson(first.fnGrpGuid, first.fnMacGuid, "FnMemMacId", first.fnMemMacId),
          configjson::BindingJson(second.fnGrpGuid, second.fnMacGuid, "FnMemMacId", second.fnMemMacId)};
    }
  }
  json lighting = json::array();
  for (const LedSet& set : slotLedSets) lighting.push_back(configjson::LedSetJson(set, kbjson::kKeyboardColourPrefix));
  json document = kbjson::ConfigDocument(std::move(buttons), std::move(lighting),
                                         {{"ver", ver}, {"curporfile", currentSlot}}, 0);
  AddMacroGroups(macroStore, document);
  return document;
}

WriteResult KeyboardConfigModel::WriteExportCurFile(const std::filesystem::path& file) const {
  if (!HasSlot(currentSlot))
    return {false, "the keyboard configuration has not been loaded; nothing exported"};
  return WriteFileAtomic(file, DumpConfigJson(BuildExportCurJson()));
}

WriteResult KeyboardConfigModel::WriteExportAllFile(const std::filesystem::path& file) const {
  if (!HasSlot(0) || !HasSlot(1))
    return {false, "the keyboard configuration has not been loaded; nothing exported"};
  return WriteFileAtomic(file, DumpConfigJson(BuildExportAllJson()));
}

}  // namespace zorv
