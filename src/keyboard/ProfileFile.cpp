// Profile files Config/Profile<N>.json, one slot's keys and lighting:
//   {"KBconfig": {"FnKey": {button: code}, "FnKeyMacro": {button: {"FnMemMacId", "grpGuid",
//    "macGuid"}}, "KBKey": {button: code}, "KBKeyMacro": {button: {"MemMacId", "grpGuid",
//    "macGuid"}}, "KBled": [14 lighting records], "KBmain": {"curporfile": slot}},
//    "SingleProfile": 1}
// Every button of the key map is listed in all four button objects.

#include "keyboard/KbJson.h"
#include "platform/FolderFiles.h"

namespace zorv {
namespace {

using configjson::json;
using configjson::Member;
using configjson::Problems;

// Only the file name is matched without regard to case; the parent folder is taken as given.
// Reading and writing both go through here, so a save lands on the file a load would find.
std::filesystem::path InItsFolder(const std::filesystem::path& file) {
  return ResolvePathIgnoringCase(file.parent_path(), file.filename());
}

// The slot a profile document is built from; takes the forced slot once.
int TakeProfileSlot(KeyboardConfigModel& model) {
  // Clearing the flag makes the forced slot a one-time choice: the next call gets currentSlot
  // again. Both callers come here before they check HasSlot, so the choice is used up even when
  // that slot does not exist.
  if (model.forcedSlotFlag) {
    model.forcedSlotFlag = false;
    return model.forcedSlot;
  }
  return model.currentSlot;
}

}  // namespace

json KeyboardConfigModel::ProfileJson(const KeyMap& keys, const LedSet& lighting, int slot) {
  kbjson::ButtonObjects buttons;
  for (const auto& [name, key] : keys) {
    buttons.kbKey[name] = key.keyCode;
    buttons.fnKey[name] = key.fnCode;
    buttons.kbMacro[name] = configjson::BindingJson(key.grpGuid, key.macGuid, "MemMacId", key.memMacId);
    buttons.fnMacro[name] =
        configjson::BindingJson(key.fnGrpGuid, key.fnMacGuid, "FnMemMacId", key.fnMemMacId);
  }
  // The slot number ends up in KBmain under "curporfile". LoadProfileFile looks for exactly that
  // spelling, so the two must change together or stored profiles lose their slot.
  return kbjson::ConfigDocument(std::move(buttons), configjson::LedSetJson(lighting, kbjson::kKeyboardColourPrefix), {{"curporfile", slot}}, 1);
}

std::string KeyboardConfigModel::ProfileText(const KeyMap& keys, const LedSet& lighting, int slot) {
  return DumpConfigJson(ProfileJson(keys, lighting, slot));
}

json KeyboardConfigModel::BuildProfileJson() {
  const int s = TakeProfileSlot(*this);
  // A slot that does not exist still gives a complete document, with no buttons and a zero
  // lighting set. WriteKbConfigFile refuses in the same case, so that such a document never
  // replaces a stored profile.
  if (!HasSlot(s)) return ProfileJson(KeyMap{}, ZeroLedSet(), s);
  return ProfileJson(slotMaps[static_cast<size_t>(s)], slotLedSets[static_cast<size_t>(s)], s);
}

WriteResult KeyboardConfigModel::WriteKbConfigFile(const std::filesystem::path& file) {
  const int s = TakeProfileSlot(*this);
  if (!HasSlot(s)) {
    return {false, "the keyboard configuration has no slot " + std::to_string(s) + "; " + file.string() +
                       " is left as it is"};
  }
  return WriteFileAtomic(InItsFolder(file), ProfileText(slotMaps[static_cast<size_t>(s)],
                                                        slotLedSets[static_cast<size_t>(s)], s));
}

// Builds the profile in locals, factory values first and the file's content over them, then puts
// it in workingMap, workingLedSet and workingSlot. The slots' own maps and lighting stay
// untouched. A file that cannot be opened still replaces the working values, with the factory
// values of slot 0.
ConfigFileRead KeyboardConfigModel::LoadProfileFile(const std::filesystem::path& file,
                                                    configjson::ConfigJsonAhead* ahead) {
  ConfigFileRead read;
  json document;
  const bool opened = configjson::OpenConfigJson(InItsFolder(file), document, read, ahead);
  Problems problems;
  const json* config = opened ? configjson::ObjectMember(document, "KBconfig", true, problems) : nullptr;

  // The slot comes first: the factory values are those of the slot the file names.
  int slot = 0;
  if (config != nullptr) {
    const json* main = Member(*config, "KBmain");
    const json* member = main ? Member(*main, "curporfile") : nullptr;
    const auto value = member ? configjson::ToInt(configjson::Scalar(*member)) : std::nullopt;
    if (!value) {
      problems.Add("KBmain.curporfile", member ? "not a number" : "missing");
    } else if (*value < 0 || *value >= kUsedSlots) {
      // For example, a file naming slot 2 is noted as a problem and read over slot 0's factory
      // values, since kUsedSlots is 2.
      problems.Add("KBmain.curporfile", "slot " + std::to_string(*value) + " is not 0 or 1; slot 0 is used");
    } else {
      slot = *value;
    }
  }
  KeyMap map =
      static_cast<size_t>(slot) < defaultMaps.size() ? defaultMaps[static_cast<size_t>(slot)] : masterKeys;
  LedSet set = defaultLedSets[static_cast<size_t>(slot)];
  for (LedMode& mode : set) mode.colours.resize(kLedColours);

  if (config != nullptr) {
    const json* led = Member(*config, "KBled");
    if (led == nullptr) {
      problems.Add("KBled", "missing");
    } else {
      configjson::ReadLedSet(*led, set, "KBled", problems, kbjson::kKeyboardColourPrefix);
    }
    kbjson::ReadButtonMaps(*config, kbjson::ButtonValues::One, true, std::span<KeyMap>(&map, 1), problems);
  }
  // Problems found in the content are added only for a document that opened; otherwise `read`
  // stays as OpenConfigJson left it.
  if (opened) configjson::FinishRead(read, problems);

  workingMap = std::move(map);
  workingLedSet = std::move(set);
  workingSlot = slot;
  return read;
}

}  // namespace zorv
