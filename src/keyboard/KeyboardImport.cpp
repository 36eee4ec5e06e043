// Importing keyboard exchange files; the forms are described in ExchangeFile.cpp.

#include "keyboard/KeyboardImport.h"

#include <map>

#include "keyboard/KbJson.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

using configjson::json;
using configjson::Member;
using configjson::Problems;

using ImportPlan = KeyboardImportPlan;

// A macro group element of the document converted while the document was parsed, and taken
// out of it: the group, or why it is not one.
struct ConvertedGroup {
  // Empty when the element was no usable group. The error text may then be empty too, for an
  // element without "GrpName"; ReadPlan puts its own wording in that case.
  std::optional<MacroGroup> group;
  std::string error;
};
// Per element of "MacroGrpInfo": converted, or left in the document (not an object).
using ConvertedGroups = std::vector<std::optional<ConvertedGroup>>;

ConvertedGroup ConvertGroup(const json& element) {
  ConvertedGroup converted;
  if (Member(element, "GrpName") != nullptr) converted.group = MacroGroupFromJson(element, &converted.error);
  return converted;
}

// Codes that would leave a key without a function on the device: numbers outside the code
// space, and macro codes without a macro binding.
void CheckCodes(const std::vector<KeyMap>& maps, Problems& problems) {
  for (size_t i = 0; i < maps.size(); ++i) {
    for (const auto& [name, key] : maps[i]) {
      for (const bool fn : {false, true}) {
        // Both layers of a key are checked, since each carries its own code and macro binding.
        const ConstKeyLayer layer = key.Layer(fn);
        // The slot index is added only when several maps are checked: a key X of the second map is
        // reported as "KBKey.X[1]", in a single-profile file as "KBKey.X".
        const std::string where =
            (fn ? "FnKey." : "KBKey.") + name + (maps.size() > 1 ? "[" + std::to_string(i) + "]" : "");
        if (layer.code < 0 || layer.code > 0xFFFF) {
          problems.Add(where, "not a key code");
        } else if (IsMacroCode(layer.code) && layer.code != kKeyCodeExtendedButton &&
                   (layer.grpGuid.empty() || layer.macGuid.empty())) {
          problems.Add(where, "a macro code without a macro binding");
        }
      }
    }
  }
}

// Lighting values the lighting page never offers: the device would get whatever they wrap to.
void CheckLighting(const std::vector<LedSet>& sets, Problems& problems) {
  for (size_t i = 0; i < sets.size(); ++i) {
    for (size_t m = 0; m < sets[i].size(); ++m) {
      const LedMode& mode = sets[i][m];
      const std::string where =
          "KBled" + (sets.size() > 1 ? "[" + std::to_string(i) + "]" : std::string()) + "[" + std::to_string(m) + "]";
      // The upper bound is inclusive, so values that index a table pass the table's size less one,
      // while the brightness and speed limits go in as they are.
      const auto check = [&](const char* name, int value, int high) {
        if (value < 0 || value > high)
          problems.Add(where + "." + name, std::to_string(value) + " is outside 0.." + std::to_string(high));
      };
      check("curselmode", mode.curselmode, kLedModes - 1);
      check("brightnessvalue", mode.brightnessvalue, kMaxLedBrightness);
      check("frequencyvalue", mode.frequencyvalue, kMaxLedSpeed);
      check("directionsel", mode.directionsel, kLedDirections - 1);
    }
  }
}

// Names the first three problems and counts the rest, so the message stays short: five problems
// give "a; b; c; and 2 more".
std::string JoinProblems(const Problems& problems) {
  std::string text;
  for (size_t i = 0; i < problems.lines.size() && i < 3; ++i)
    text += (i == 0 ? "" : "; ") + problems.lines[i];
  if (problems.lines.size() > 3) text += "; and " + std::to_string(problems.lines.size() - 3) + " more";
  return text;
}

// Builds the whole import in `plan` without touching the model or the macro store, so a refused
// file leaves nothing to undo. With `converted`, the macro groups come from there, by the index of
// their element, and are moved out, so the list serves one call.
KeyboardImportResult ReadPlan(const KeyboardConfigModel& model, const json& document, bool single, int slot,
                              ImportPlan& plan, ConvertedGroups* converted = nullptr) {
  KeyboardImportResult result;
  plan.single = single;
  // The all-profiles form covers slots 0 and 1 and ignores `slot`.
  plan.slots = single ? std::vector<int>{slot} : std::vector<int>{0, 1};
  for (int s : plan.slots) {
    if (!model.HasSlot(s) || model.masterKeys.empty()) {
      result.status = KeyboardImportResult::Status::NotLoaded;
      result.error = "the keyboard configuration has not been loaded; nothing imported";
      return result;
    }
    // Each key map starts from masterKeys, not from the slot's present map, so a key the file
    // leaves out does not keep the slot's current binding. The lighting does start from the slot's
    // own set.
    plan.maps.push_back(model.masterKeys);
    LedSet set = model.slotLedSets[static_cast<size_t>(s)];
    // Gives each mode its full number of colour places before the file's colours are read over
    // them.
    for (LedMode& mode : set) mode.colours.resize(kLedColours);
    plan.lighting.push_back(std::move(set));
  }

  // Problems are collected over the whole document instead of stopping at the first, so one
  // message can name several.
  Problems problems;
  const json* config = configjson::ObjectMember(document, "KBconfig", true, problems);
  int known = 0;
  if (config != nullptr) {
    if (const json* led = Member(*config, "KBled"); led == nullptr) {
      problems.Add("KBled", "missing");
    } else if (single) {
      configjson::ReadLedSet(*led, plan.lighting[0], "KBled", problems, kbjson::kKeyboardColourPrefix);
    } else if (!led->is_array() || led->size() < plan.lighting.size()) {
      problems.Add("KBled", "not a list of the slots' lighting sets");
    } else {
      // A list longer than the number of slots is accepted; its further sets are not read.
      for (size_t i = 0; i < plan.lighting.size(); ++i)
        configjson::ReadLedSet((*led)[i], plan.lighting[i], "KBled[" + std::to_string(i) + "]", problems, kbjson::kKeyboardColourPrefix);
    }
    // The single-profile form holds each value itself, the all-profiles form a list of both slots'.
    known = kbjson::ReadButtonMaps(*config, single ? kbjson::ButtonValues::One : kbjson::ButtonValues::BothSlots,
                                   true, plan.maps, problems);
  }
  // The macro groups are optional: a document without this member imports keys and lighting alone.
  if (const json* groups = Member(document, "MacroGrpInfo")) {
    if (!groups->is_array()) {
      problems.Add("MacroGrpInfo", "not a list of macro groups");
    } else {
      for (size_t g = 0; g < groups->size(); ++g) {
        // An element converted during parsing is only a null in the document by now, so the
        // converted form has to be preferred. An element without one is converted here from the
        // document.
        ConvertedGroup element = converted != nullptr && g < converted->size() && (*converted)[g]
                                     ? std::move(*(*converted)[g])
                                     : ConvertGroup((*groups)[g]);
        std::optional<MacroGroup>& group = element.group;
        if (!group) {
          problems.Add("MacroGrpInfo[" + std::to_string(g) + "]",
                       element.error.empty() ? "not a macro group" : element.error);
          continue;
        }
        // A macro no device can hold is refused here, where the user brings it in.
        if (const MacroEntry* macro = FirstMacroExceedingDevice(*group); macro && result.macroName.empty())
          result.macroName = macro->MacroName;
        // Kept beside the groups, index for index, because MergeGroups still needs the file's GUID
        // after the group itself has been moved into the store.
        plan.fileGuids.push_back(group->GrpGuid);
        plan.groups.push_back(std::move(*group));
      }
    }
  }
  // These checks run on the finished maps and lighting sets, so they also cover values that came
  // from the model rather than from the file.
  CheckCodes(plan.maps, problems);
  CheckLighting(plan.lighting, problems);
  // Damage is reported ahead of a macro that is too long: TooLong is returned only for a file that
  // is otherwise in order.
  if (!problems.lines.empty()) {
    result.error = "damaged exchange file: " + JoinProblems(problems);
    return result;
  }
  if (config != nullptr && known == 0) {
    result.error = "the exchange file names none of this keyboard's keys";
    return result;
  }
  if (!result.macroName.empty()) {
    result.status = KeyboardImportResult::Status::TooLong;
    result.error = "its macro \"" + Utf16ToUtf8(result.macroName) + "\" is too long for the device";
    return result;
  }
  result.status = KeyboardImportResult::Status::Imported;
  return result;
}

// The store's group that holds the same macros as `group` (each macro's GUID, name and
// actions, in order), whatever the groups are called: the group an earlier import of the
// same file brought, or the one the file was exported from.
const MacroGroup* SameGroupInStore(const MacroGroup& group, const CMacroStore& store) {
  for (const MacroGroup& held : store.Groups()) {
    // A group without macros matches nothing, otherwise any two empty groups would count as the
    // same one.
    if (held.MacroInfo.size() != group.MacroInfo.size() || group.MacroInfo.empty()) continue;
    bool same = true;
    for (size_t m = 0; same && m < group.MacroInfo.size(); ++m) {
      const MacroEntry& a = held.MacroInfo[m];
      const MacroEntry& b = group.MacroInfo[m];
      same = a.MacroGuid == b.MacroGuid && a.MacroName == b.MacroName && a.macData == b.macData;
    }
    // The pointer leads into the store's own list; the caller copies the GUID before it inserts
    // another group.
    if (same) return &held;
  }
  return nullptr;
}

// The plan's groups join the store, each unless the store holds it already; the plan's keys
// follow the groups' GUIDs in the store.
KeyboardImportResult MergeGroups(ImportPlan& plan, CMacroStore& store) {
  KeyboardImportResult result;
  // Maps a group's GUID in the file to its GUID in the store.
  std::map<std::string, std::string> renewed;
  std::vector<int> inserted;
  for (size_t g = 0; g < plan.groups.size(); ++g) {
    if (const MacroGroup* held = SameGroupInStore(plan.groups[g], store)) {
      // An empty GUID is not recorded, since keys without a macro have an empty group GUID and
      // would all be bound to this group. If two groups of the file share a GUID, the keys follow
      // the first.
      if (!plan.fileGuids[g].empty() && !renewed.contains(plan.fileGuids[g]))
        renewed[plan.fileGuids[g]] = held->GrpGuid;
      continue;
    }
    const MacroEditResult added =
        store.InsertImportedGroup(static_cast<int>(store.Groups().size()), std::move(plan.groups[g]));
    if (!added.ok()) {
      // Take back what this import added: the store stays as it was.
      store.EditGroups([&](std::vector<MacroGroup>& groups) {
        // Erases from the last added to the first, so the remaining positions stay valid: with
        // groups added at 3 and 4, erasing 3 first would move the other one to 3.
        for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) groups.erase(groups.begin() + *it);
      });
      result.status = KeyboardImportResult::Status::NoGuid;
      result.error = added.error;
      return result;
    }
    inserted.push_back(added.group);
    result.groupGuids.push_back(store.Groups()[static_cast<size_t>(added.group)].GrpGuid);
    const std::string& fileGuid = plan.fileGuids[g];
    if (!fileGuid.empty() && !renewed.contains(fileGuid))
      renewed[fileGuid] = store.Groups()[static_cast<size_t>(added.group)].GrpGuid;
  }
  // Runs after all groups are in, and looks each GUID up just once. With A renewed to B and B
  // renewed to C, a key bound to A ends at B and is not carried on to C.
  for (KeyMap& map : plan.maps) {
    for (auto& [name, key] : map) {
      if (const auto it = renewed.find(key.grpGuid); it != renewed.end()) key.grpGuid = it->second;
      if (const auto it = renewed.find(key.fnGrpGuid); it != renewed.end()) key.fnGrpGuid = it->second;
    }
  }
  result.status = KeyboardImportResult::Status::Imported;
  // Counts only the groups that were inserted; those found in the store already are left out.
  result.groupsAdded = static_cast<int>(inserted.size());
  return result;
}

KeyboardImportResult Import(KeyboardConfigModel& model, const json& document, bool single, int slot) {
  ImportPlan plan;
  KeyboardImportResult result = ReadPlan(model, document, single, slot, plan);
  if (!result.ok()) {
    LogWarning("keyboard import: " + result.error);
    return result;
  }
  return TakeKeyboardImport(model, plan);
}

}  // namespace

// Carries out a plan made by ReadPlan. It uses the plan up: groups, key maps and lighting are
// moved out of it, so a plan can be taken once.
KeyboardImportResult TakeKeyboardImport(KeyboardConfigModel& model, KeyboardImportPlan& plan) {
  KeyboardImportResult result;
  result.status = KeyboardImportResult::Status::Imported;
  // All slots are checked before the store is touched, so a missing slot adds no groups. The check
  // is repeated here because the plan may have been read against another model object.
  for (const int s : plan.slots) {
    if (!model.HasSlot(s)) {
      result.status = KeyboardImportResult::Status::NotLoaded;
      result.error = "the keyboard configuration has not been loaded; nothing imported";
      LogWarning("keyboard import: " + result.error);
      return result;
    }
  }
  // Must come before the maps are moved into the model, as it rewrites the group GUIDs in the
  // plan's keys. Without a store no groups are added and the keys keep the file's GUIDs.
  if (model.macroStore != nullptr) result = MergeGroups(plan, *model.macroStore);
  if (!result.ok()) {
    LogWarning("keyboard import: " + result.error);
    return result;
  }
  for (size_t i = 0; i < plan.slots.size(); ++i) {
    // `i` counts the plan's entries and `s` is the model's slot: a single-profile import into slot
    // 1 takes entry 0 of the plan.
    const auto s = static_cast<size_t>(plan.slots[i]);
    model.slotMaps[s] = std::move(plan.maps[i]);
    // Copied, not moved, because an all-profiles import still hands the same set to importLedSets
    // below.
    model.slotLedSets[s] = plan.lighting[i];
    if (!plan.single) model.importLedSets[i] = std::move(plan.lighting[i]);
  }
  result.status = KeyboardImportResult::Status::Imported;
  result.slots = plan.slots;
  return result;
}

// Reads and checks a file without changing any model; the plan it returns is for
// TakeKeyboardImport. Status Checked says only that the file is an exchange document: whether it
// can be imported is told by `checked`.
KeyboardImportFile ReadKeyboardImportFile(const std::filesystem::path& file, const KeyboardConfigModel& base,
                                          int slot) {
  KeyboardImportFile read;
  json document;
  ConvertedGroups converted;
  {
    // Lives only in this block, so the file's raw text is released before the plan is built.
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) {
      LogWarning("keyboard import: " + file.string() + " cannot be read");
      return read;
    }
    // The groups of "MacroGrpInfo" (a list among the top-level members) leave the document as
    // soon as each is read: a null holds its place.
    bool inGroups = false;
    bool groupsList = false;
    // The parser gives the depth of the enclosing containers: a top-level key and the start of its
    // list arrive at depth 1, an element of that list ends at depth 2, and whatever lies inside a
    // group is deeper and passes untouched.
    const json::parser_callback_t takeGroups = [&](int depth, json::parse_event_t event, json& parsed) {
      if (depth == 1 && event == json::parse_event_t::key) {
        inGroups = parsed == "MacroGrpInfo";
        groupsList = false;
        // When the member appears twice the parser keeps the later one, so the groups of the
        // earlier list are dropped to keep the indexes in step.
        if (inGroups) converted.clear();
      } else if (depth == 1 && inGroups && event == json::parse_event_t::array_start) {
        groupsList = true;
      } else if (depth == 2 && groupsList) {
        if (event == json::parse_event_t::object_end) {
          converted.push_back(ConvertGroup(parsed));
          parsed = nullptr;
        } else if (event == json::parse_event_t::value || event == json::parse_event_t::array_end) {
          // An element that is not an object still takes an entry, so that entry g goes on
          // matching element g; ReadPlan then judges it from the document.
          converted.emplace_back();
        }
      }
      // Keeps every value: dropping an element here would shift the indexes of those after it.
      return true;
    };
    // With exceptions turned off, a syntax error gives a discarded document, which is tested for
    // below.
    document = json::parse(bytes, takeGroups, false);
  }
  if (document.is_discarded() || !IsKeyboardExchangeDocument(document)) {
    LogWarning("keyboard import: " + file.string() + " is not a keyboard exchange file");
    read.status = KeyboardImportFile::Status::NotExchange;
    return read;
  }
  read.status = KeyboardImportFile::Status::Checked;
  read.checked = ReadPlan(base, document, IsSingleProfileDocument(document), slot, read.plan, &converted);
  if (!read.checked.ok()) LogWarning("keyboard import: " + read.checked.error);
  return read;
}

// Any number under "SingleProfile" qualifies; its value only decides between the two forms.
bool IsKeyboardExchangeDocument(const json& document) {
  const json* single = Member(document, "SingleProfile");
  return document.is_object() && !document.empty() && single != nullptr && single->is_number();
}

// A trial run: the plan is thrown away and only the verdict is returned, without logging.
KeyboardImportResult CheckKeyboardExchange(const KeyboardConfigModel& model, const json& document, int slot) {
  if (!IsKeyboardExchangeDocument(document)) {
    KeyboardImportResult result;
    result.error = "not a keyboard exchange file (no number under \"SingleProfile\")";
    return result;
  }
  ImportPlan plan;
  return ReadPlan(model, document, IsSingleProfileDocument(document), slot, plan);
}

bool IsSingleProfileDocument(const json& document) {
  // The first test must stay in front, because indexing a const document needs the member to
  // exist. A value of 1 means the single-profile form; 0 or 2, say, is read as all profiles.
  return IsKeyboardExchangeDocument(document) && configjson::ToInt(document["SingleProfile"]) == 1;
}

KeyboardImportResult ImportKeyboardExchange(KeyboardConfigModel& model, const json& document, int slot) {
  if (!IsKeyboardExchangeDocument(document)) {
    KeyboardImportResult result;
    result.error = "not a keyboard exchange file (no number under \"SingleProfile\")";
    LogWarning("keyboard import: " + result.error);
    return result;
  }
  return IsSingleProfileDocument(document) ? ImportSingleProfile(model, document, slot)
                                           : ImportAllProfiles(model, document);
}

KeyboardImportResult ImportSingleProfile(KeyboardConfigModel& model, const json& document, int slot) {
  return Import(model, document, true, slot);
}

KeyboardImportResult ImportAllProfiles(KeyboardConfigModel& model, const json& document) {
  // The 0 only fills the parameter, as the all-profiles form does not use it.
  return Import(model, document, false, 0);
}

}  // namespace zorv
