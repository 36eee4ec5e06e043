// The multi-slot configuration documents Config/KBConfig.json and its factory copy
// Config/ResetKBConfig.json:
//   {"KBconfig": {"KBKey":      {button: [code per slot 0..3]},
//                 "FnKey":      {button: [Fn code per slot]},
//                 "KBKeyMacro": {button: [{"grpGuid", "macGuid", "MemMacId"} per slot]},
//                 "FnKeyMacro": {button: [{"grpGuid", "macGuid", "FnMemMacId"} per slot]},
//                 "KBled":      [[14 lighting records] per slot 0..2],
//                 "KBmain":     {"ver", "curporfile"}}}
// The factory copy's bindings and "KBmain" are never read. Buttons that the master key
// table lacks are ignored, and so are elements beyond the model's slots.

#include "keyboard/KbJson.h"
#include "platform/FolderFiles.h"
#include "platform/ProgramFolder.h"

namespace zorv {
namespace {

using configjson::json;
using configjson::Member;
using configjson::Problems;

void ReadLedSets(const json& config, std::array<LedSet, kLedSetSlots>& sets, Problems& problems) {
  const json* led = Member(config, "KBled");
  if (led == nullptr) {
    problems.Add("KBled", "missing");
    return;
  }
  if (!led->is_array()) {
    problems.Add("KBled", "not a list of lighting sets");
    return;
  }
  for (size_t s = 0; s < led->size() && s < sets.size(); ++s) {
    configjson::ReadLedSet((*led)[s], sets[s], "KBled[" + std::to_string(s) + "]", problems, kbjson::kKeyboardColourPrefix);
  }
}

// "KBmain": ver and the current slot, which must be one that the pages and the apply use.
void ReadMain(const json& config, int& ver, int& slot, Problems& problems) {
  const json* main = configjson::ObjectMember(config, "KBmain", true, problems);
  if (main == nullptr) return;
  for (const auto& [name, target] : {std::pair<const char*, int*>{"ver", &ver}, {"curporfile", &slot}}) {
    const json* member = Member(*main, name);
    const auto value = member ? configjson::ToInt(configjson::Scalar(*member)) : std::nullopt;
    if (value) {
      *target = *value;
    } else {
      problems.Add(std::string("KBmain.") + name, member ? "not a number" : "missing");
    }
  }
  if (slot < 0 || slot >= kUsedSlots) {
    problems.Add("KBmain.curporfile", "slot " + std::to_string(slot) + " is not 0 or 1; slot 0 is used");
    slot = 0;
  }
}

// Opens a multi-slot document and hands its "KBconfig" object to `read`.
template <typename ReadConfigObject>
ConfigFileRead ReadConfig(const std::filesystem::path& file, ReadConfigObject readConfig,
                          configjson::ConfigJsonAhead* ahead = nullptr) {
  ConfigFileRead read;
  json document;
  if (configjson::OpenConfigJson(file, document, read, ahead)) {
    Problems problems;
    if (const json* config = configjson::ObjectMember(document, "KBconfig", true, problems))
      readConfig(*config, problems);
    configjson::FinishRead(read, problems);
  }
  return read;
}

void GiveSevenColours(std::array<LedSet, kLedSetSlots>& sets) {
  for (LedSet& set : sets) {
    for (LedMode& mode : set) mode.colours.resize(kLedColours);
  }
}

}  // namespace

ConfigFileRead KeyboardConfigModel::LoadKBConfigJson(const std::filesystem::path& dataFolder, bool reset,
                                                     configjson::ConfigJsonAhead* ahead) {
  const std::filesystem::path file = reset ? ShippedFileOf(shippedFolder, dataFolder, kb_file::kResetConfig)
                                            : ResolvePathIgnoringCase(dataFolder, kb_file::kConfig);

  // The factory values: the master key table and zero lighting for the factory copy; the
  // factory copy for the stored configuration.
  std::vector<KeyMap> maps;
  std::array<LedSet, kLedSetSlots> sets;
  if (reset || defaultMaps.size() != kKeyMapSlots) {
    maps.assign(kKeyMapSlots, masterKeys);
  } else {
    maps = defaultMaps;
  }
  if (reset) {
    sets.fill(ZeroLedSet());
  } else {
    sets = defaultLedSets;
  }
  GiveSevenColours(sets);
  int newVer = 0;
  int newSlot = 0;

  const ConfigFileRead read = ReadConfig(file, [&](const json& config, Problems& problems) {
    kbjson::ReadButtonMaps(config, kbjson::ButtonValues::PerSlot, !reset, maps, problems);
    ReadLedSets(config, sets, problems);
    if (!reset) ReadMain(config, newVer, newSlot, problems);
  }, ahead);

  if (reset) {
    defaultMaps = std::move(maps);
    defaultLedSets = std::move(sets);
  } else {
    slotMaps = std::move(maps);
    slotLedSets = std::move(sets);
    ver = newVer;
    currentSlot = newSlot;
  }
  return read;
}

ConfigFileRead KeyboardConfigModel::LoadKBMainAndLed(const std::filesystem::path& file) {
  const std::filesystem::path resolved = ResolvePathIgnoringCase(file.parent_path(), file.filename());
  std::array<LedSet, kLedSetSlots> sets = defaultLedSets;
  GiveSevenColours(sets);
  int newVer = 0;
  int newSlot = 0;

  const ConfigFileRead read = ReadConfig(resolved, [&](const json& config, Problems& problems) {
    ReadMain(config, newVer, newSlot, problems);
    ReadLedSets(config, sets, problems);
  });
  slotLedSets = std::move(sets);
  ver = newVer;
  currentSlot = newSlot;
  return read;
}

}  // namespace zorv
