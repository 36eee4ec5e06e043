// Config/MouseConfig.json, its factory copy Config/ResetMouseConfig.json and the exchange
// files *.Mouse.Config:
//   {"mouseconfig": {
//      "mousekey":      {key: [code of profile 0..3]},
//      "mousekeyMacro": {key: [{"grpGuid", "macGuid"} of profile 0..3]},
//      "mouseadv":      [{"cruseldpi", "firevalue", "rateusbvalue",
//                         "ctrl_MouseAdv_Dpi<k>": [enabled, gear, colour]} of profile 0..2],
//      "mouseled":      [[14 lighting records, colours "ctrl_MouseLed_Col<i>"] of profile 0..2],
//      "mousemain":     {"ver", "curporfile"}},
//    "MouseName": [UTF-16 code units] (exchange files only)}
// Keys that are not page keys are ignored, and so are elements beyond the profiles. A
// number may be any JSON number or true/false; where one number is expected, an array
// gives its last element.

#include <algorithm>

#include "deviceconfig/ConfigJson.h"
#include "mouse/MouseConfigModel.h"
#include "platform/FolderFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

using configjson::json;
using configjson::Member;
using configjson::Problems;

// The key the left click goes back to when a profile has none: the key whose factory
// function it is, else the first key.
std::string LeftClickKey(const MouseKeyMap& keys) {
  // Compares defaultCode, not code, so the key is still found after the user has given it another
  // function.
  for (const auto& [name, entry] : keys) {
    if (entry.defaultCode == mouse_fn::kLeftButton) return name;
  }
  return MouseKeyName(0);
}

// Every key with its factory function from the feature file ([KEYMAP] K<n>_DEF); one key
// keeps the left click even when the feature file names none, so that the mouse can always
// be used to set it right.
MouseKeyMap BuiltInKeys(const MouseConfigModel& model) {
  // Needs defaultFunctions filled beforehand. An entry whose key number lies outside the device's
  // keys keeps what the template gave it.
  MouseKeyMap keys = MouseConfigModel::KeyTemplate();
  bool leftClick = false;
  for (auto& [name, entry] : keys) {
    const int n = MouseKeyNumber(name);
    if (n < 0 || n >= kMouseDeviceKeys) continue;
    entry.defaultCode = entry.code = model.defaultFunctions[static_cast<size_t>(n)];
    leftClick = leftClick || entry.code == mouse_fn::kLeftButton;
  }
  // Sets code but leaves defaultCode alone. LeftClickKey therefore falls back to the first key
  // both here and when LoadMouseConfigJson asks it about this map later, and the two agree.
  if (!leftClick) keys[LeftClickKey(keys)].code = mouse_fn::kLeftButton;
  return keys;
}

// The values a configuration read starts from when no file gives them.
void ResetToBuiltIn(MouseConfigModel& model) {
  // Resets just the fields that the JSON carries; the feature file's tables stay, because
  // BuiltInKeys reads them. All profiles get the same set of key names, which ReadKeys relies on.
  // Stage 0 is switched on so that a profile no file describes still has a usable DPI stage.
  const MouseKeyMap keys = BuiltInKeys(model);
  model.keyMaps.fill(keys);
  for (MouseAdvProfile& profile : model.adv) {
    profile = MouseAdvProfile{};
    profile.stages[0].enabled = 1;
  }
  model.lighting.fill(ZeroLedSet());
  model.ver = 0;
  model.currentProfile = 0;
}

// One number where one is expected (an array gives its last element); noted when missing or
// not a number, and then `target` keeps its value. With a range, a value outside it is noted
// and not taken.
bool ReadNumber(const json& object, std::string_view name, int& target, const std::string& where,
                Problems& problems, int low = INT32_MIN, int high = INT32_MAX) {
  // The target is assigned at the very end, after the type and range tests, so a refused value
  // leaves what an earlier file gave. With the range 0..3, a rateusbvalue of 7 is noted and the
  // old rate index stays.
  const json* member = Member(object, name);
  const std::string at = where + "." + std::string(name);
  if (member == nullptr) {
    problems.Add(at, "missing");
    return false;
  }
  const auto value = configjson::ToInt(configjson::Scalar(*member));
  if (!value) {
    problems.Add(at, "not a number");
    return false;
  }
  if (*value < low || *value > high) {
    problems.Add(at,
                 std::to_string(*value) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    return false;
  }
  target = *value;
  return true;
}

// A top-level member that may be missing; noted when it is there with another type.
const json* Optional(const json& config, std::string_view name, bool array, Problems& problems) {
  // Both a missing member and one of the wrong type come back as null, but only the second is
  // noted. Callers then skip the section, and its values stay as the previous source left them.
  const json* member = Member(config, name);
  if (member == nullptr) return nullptr;
  if (array ? !member->is_array() : !member->is_object()) {
    problems.Add(name, array ? "not a list" : "not an object");
    return nullptr;
  }
  return member;
}

// Codes and macro bindings sit in two separate sections and meet in the same MouseKeyEntry, so
// either can be given without the other. Whether a macro code has its binding is not tested here
// but in CheckCodes.
void ReadKeys(const json& config, MouseConfigModel& model, Problems& problems) {
  if (const json* keys = Optional(config, "mousekey", false, problems)) {
    for (const auto& [name, codes] : keys->items()) {
      // Profile 0 stands for the others in this test: the maps must share the same key names, or
      // the at() calls below would throw.
      if (model.keyMaps[0].find(name) == model.keyMaps[0].end()) continue;
      if (!codes.is_array()) {
        problems.Add("mousekey." + name, "not a list of codes");
        continue;
      }
      // A short list is accepted without a note. Two codes for a key change profiles 0 and 1, and
      // the later profiles keep the code they had.
      for (size_t i = 0; i < codes.size() && i < model.keyMaps.size(); ++i) {
        const std::string at = "mousekey." + name + "[" + std::to_string(i) + "]";
        configjson::ReadCode(codes[i], model.keyMaps[i].at(name).code, at, problems);
      }
    }
  }
  if (const json* macros = Optional(config, "mousekeyMacro", false, problems)) {
    for (const auto& [name, bindings] : macros->items()) {
      if (model.keyMaps[0].find(name) == model.keyMaps[0].end()) continue;
      if (!bindings.is_array()) {
        problems.Add("mousekeyMacro." + name, "not a list of bindings");
        continue;
      }
      for (size_t i = 0; i < bindings.size() && i < model.keyMaps.size(); ++i) {
        MouseKeyEntry& entry = model.keyMaps[i].at(name);
        // The mouse entry takes the two guids; the id that the shared reader can also fill has no
        // place in it and is dropped.
        int unusedId = 0;
        configjson::ReadBinding(bindings[i], entry.grpGuid, entry.macGuid, "", unusedId,
                            "mousekeyMacro." + name + "[" + std::to_string(i) + "]", problems);
      }
    }
  }
}

// Fields are taken one by one: a bad fire value is noted and keeps its earlier value, while the
// stage index and report rate beside it are still read. A DPI stage, in contrast, is taken as a
// whole or not at all.
void ReadStages(const json& config, MouseConfigModel& model, Problems& problems) {
  const json* adv = Optional(config, "mouseadv", true, problems);
  if (adv == nullptr) return;
  for (size_t p = 0; p < adv->size() && p < model.adv.size(); ++p) {
    const json& object = (*adv)[p];
    const std::string where = "mouseadv[" + std::to_string(p) + "]";
    if (!object.is_object()) {
      problems.Add(where, "not an object");
      continue;
    }
    MouseAdvProfile& profile = model.adv[p];
    ReadNumber(object, "cruseldpi", profile.currentStage, where, problems, 0, kDpiStages - 1);
    ReadNumber(object, "firevalue", profile.fireValue, where, problems);
    ReadNumber(object, "rateusbvalue", profile.rateIndex, where, problems, 0, 3);
    for (size_t k = 0; k < profile.stages.size(); ++k) {
      const std::string name = std::string(kMouseStagePrefix) + std::to_string(k);
      const json* stage = Member(object, name);
      // Each optional is computed only if the one before it has a value, so stage is never indexed
      // unless it is a list of at least three elements. Testing colour alone then proves that
      // enabled and gear were read too.
      const auto enabled =
          stage && stage->is_array() && stage->size() >= 3 ? configjson::ToInt((*stage)[0]) : std::nullopt;
      const auto gear = enabled ? configjson::ToInt((*stage)[1]) : std::nullopt;
      const auto colour = gear ? configjson::ToColour((*stage)[2]) : std::nullopt;
      if (!colour) {
        problems.Add(where + "." + name, stage == nullptr ? "missing" : "not [enabled, gear, colour]");
        continue;
      }
      // The flag is reduced to 0 or 1, so a stored [5, 12, 255] becomes enabled 1, gear 12, colour
      // 255.
      profile.stages[k] = DpiStage{*enabled != 0 ? 1 : 0, *gear, *colour};
    }
  }
}

void ReadLighting(const json& config, MouseConfigModel& model, Problems& problems) {
  const json* led = Optional(config, "mouseled", true, problems);
  if (led == nullptr) return;
  for (size_t p = 0; p < led->size() && p < model.lighting.size(); ++p) {
    const std::string where = "mouseled[" + std::to_string(p) + "]";
    // The mode is kept aside because ReadLedSet writes straight into the model and may replace it
    // with a number that cannot index the lighting records. If the factory copy gave 3 and this
    // file says -1, the note is added and the mode is 3 again.
    const int mode = model.lighting[p][0].curselmode;
    configjson::ReadLedSet((*led)[p], model.lighting[p], where, problems, kMouseColourPrefix);
    int& current = model.lighting[p][0].curselmode;
    if (current < 0 || current >= kLedModes) {
      problems.Add(where + "[0].curselmode", "mode " + std::to_string(current) + " is no page mode");
      current = mode;
    }
  }
}

void ReadMain(const json& config, MouseConfigModel& model, Problems& problems) {
  const json* main = configjson::ObjectMember(config, "mousemain", true, problems);
  if (main == nullptr) return;
  ReadNumber(*main, "ver", model.ver, "mousemain", problems);
  // Read without a range, because a bad profile is handled differently from other numbers: it
  // becomes 0 instead of keeping the earlier value. A stored 3 gives profile 0 even when the
  // factory copy had chosen 2. A missing or non-numeric value does keep the earlier one.
  int profile = model.currentProfile;
  if (ReadNumber(*main, "curporfile", profile, "mousemain", problems)) {
    if (profile < 0 || profile >= kMouseProfiles) {
      problems.Add("mousemain.curporfile",
                   "profile " + std::to_string(profile) + " is not 0..2; profile 0 is used");
      profile = 0;
    }
    model.currentProfile = profile;
  }
}

// Lays the file over whatever the model already holds. If OpenConfigJson fails, the model is not
// touched, so the values from the previous source stand.
ConfigFileRead ReadFile(const std::filesystem::path& file, MouseConfigModel& model) {
  ConfigFileRead read;
  json document;
  if (configjson::OpenConfigJson(file, document, read)) {
    Problems problems;
    model.MouseConfigFromJson(document, problems.lines);
    configjson::FinishRead(read, problems);
  }
  return read;
}

// The name of an exchange file, when "MouseName" is a list of UTF-16 code units.
std::optional<std::string> NameOf(const json& document) {
  // One bad unit rejects the whole name. The test is stricter than for other numbers: true or 77.0
  // is refused here. The list [77, 49] gives "M1", and an empty list gives an empty name, not a
  // missing one.
  const json* name = Member(document, "MouseName");
  if (name == nullptr || !name->is_array()) return std::nullopt;
  std::u16string units;
  for (const json& unit : *name) {
    const auto v = unit.is_number_integer() ? configjson::ToInt(unit) : std::nullopt;
    if (!v || *v < 0 || *v > 0xFFFF) return std::nullopt;
    units.push_back(static_cast<char16_t>(*v));
  }
  return Utf16ToUtf8(units);
}

// Codes that would leave a key without a function on the mouse: codes outside its function
// table, and macro codes without a macro binding.
void CheckCodes(const MouseConfigModel& model, Problems& problems) {
  // The macro range runs from kUserMacro to 0xFFFF and needs both guids. A code above 0xFFFF falls
  // through to the function table like an ordinary code. Problems are only collected;
  // CheckMouseConfigFile decides to refuse the file.
  for (size_t p = 0; p < model.keyMaps.size(); ++p) {
    for (const auto& [name, entry] : model.keyMaps[p]) {
      const std::string where = "mousekey." + name + "[" + std::to_string(p) + "]";
      if (entry.code >= mouse_fn::kUserMacro && entry.code <= 0xFFFF) {
        if (entry.grpGuid.empty() || entry.macGuid.empty()) problems.Add(where, "a macro code without a macro binding");
      } else if (model.keyNames.find(entry.code) == model.keyNames.end()) {
        problems.Add(where, std::to_string(entry.code) + " is no function of this mouse");
      }
    }
  }
}

MouseExchangeResult Failed(MouseExchangeResult::Status status, std::string error) {
  MouseExchangeResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

}  // namespace

// A missing configuration file is not reported while the factory copy was read well, since its
// values then serve. If the factory copy failed as well, both messages appear. The load's own
// notes come last.
std::vector<std::string> MouseConfigLoad::Messages() const {
  std::vector<std::string> lines;
  if (!factory.ok()) lines.push_back(factory.Message());
  if (!config.ok() && !(config.status == ConfigFileRead::Status::NoFile && factory.ok())) {
    lines.push_back(config.Message());
  }
  lines.insert(lines.end(), notes.begin(), notes.end());
  return lines;
}

// Overlays the document on the model: what it lacks or gives wrongly keeps its present value, so
// callers run ResetToBuiltIn first. The caller's lines are moved in and back out, which puts new
// problems behind those already there.
void MouseConfigModel::MouseConfigFromJson(const nlohmann::json& document, std::vector<std::string>& lines) {
  Problems problems;
  problems.lines = std::move(lines);
  if (const json* config = configjson::ObjectMember(document, "mouseconfig", true, problems)) {
    ReadKeys(*config, *this, problems);
    ReadStages(*config, *this, problems);
    ReadLighting(*config, *this, problems);
    ReadMain(*config, *this, problems);
  }
  lines = std::move(problems.lines);
}

MouseConfigLoad MouseConfigModel::LoadMouseConfigJson(const std::filesystem::path& deviceFolder) {
  // The order sets the priority: built-in values, then the factory copy, then the user's file.
  // With rateusbvalue 1 in the factory copy and 3 in the user's file the result is 3; if the
  // user's file lacks it, 1 remains.
  ResetToBuiltIn(*this);
  MouseConfigLoad load;
  load.factory = ReadFile(ShippedFileOf(shippedFolder, deviceFolder, mouse_file::kResetConfig), *this);
  load.config = ReadFile(ResolvePathIgnoringCase(deviceFolder, mouse_file::kConfig), *this);
  // A profile without any left click would leave the user no way to click: its factory
  // left-click key takes it back.
  const MouseKeyMap builtIn = BuiltInKeys(*this);
  for (size_t p = 0; p < keyMaps.size(); ++p) {
    MouseKeyMap& keys = keyMaps[p];
    // Tested after both files are read, because either one may have moved the left click away. One
    // key with it, whichever it is, is enough to leave the profile alone.
    if (std::any_of(keys.begin(), keys.end(),
                    [](const auto& k) { return k.second.code == mouse_fn::kLeftButton; }))
      continue;
    const std::string name = LeftClickKey(builtIn);
    // Replaces the whole entry, so the guids of a macro bound to this key go as well. The name is
    // sure to be in builtIn: it was found there, or it is the first key, which BuiltInKeys then
    // inserted. The note counts profiles from 1, so index 0 is reported as profile 1.
    keys[name] = builtIn.at(name);
    keys[name].code = mouse_fn::kLeftButton;
    load.notes.push_back("profile " + std::to_string(p + 1) + " had no key with the left click; " + name +
                         " has it again");
  }
  return load;
}

nlohmann::json MouseConfigModel::MouseConfigToJson() const {
  // Started as explicit objects: a default json value is null, and with no keys to add it would be
  // saved as null, which Optional refuses as "not an object".
  json keys = json::object();
  json macros = json::object();
  // Turns one map per profile into one list per key, the layout ReadKeys expects. The names come
  // from profile 0; a key absent from another profile gets a default entry, so that later profiles
  // keep their position in the list.
  for (const auto& [name, first] : keyMaps[0]) {
    json codes = json::array();
    json bindings = json::array();
    for (const MouseKeyMap& map : keyMaps) {
      const auto entry = map.find(name);
      const MouseKeyEntry e = entry == map.end() ? MouseKeyEntry{} : entry->second;
      codes.push_back(e.code);
      json binding = json::object();
      binding["grpGuid"] = e.grpGuid;
      binding["macGuid"] = e.macGuid;
      bindings.push_back(std::move(binding));
    }
    keys[name] = std::move(codes);
    macros[name] = std::move(bindings);
  }
  json stages = json::array();
  for (const MouseAdvProfile& profile : adv) {
    json object = json::object();
    object["cruseldpi"] = profile.currentStage;
    object["firevalue"] = profile.fireValue;
    object["rateusbvalue"] = profile.rateIndex;
    for (size_t k = 0; k < profile.stages.size(); ++k) {
      const DpiStage& s = profile.stages[k];
      // Gear 0 is written as 1, so a stage with enabled 1, gear 0 and colour 255 is stored as [1,
      // 1, 255] and comes back with gear 1. The model itself is not changed.
      object[std::string(kMouseStagePrefix) + std::to_string(k)] =
          json::array({s.enabled, s.gear == 0 ? 1 : s.gear, s.colour});
    }
    stages.push_back(std::move(object));
  }
  json led = json::array();
  for (const MouseLedSet& set : lighting) led.push_back(configjson::LedSetJson(set, kMouseColourPrefix));
  json main = json::object();
  main["ver"] = ver;
  main["curporfile"] = currentProfile;

  json config = json::object();
  config["mousekey"] = std::move(keys);
  config["mousekeyMacro"] = std::move(macros);
  config["mouseadv"] = std::move(stages);
  config["mouseled"] = std::move(led);
  config["mousemain"] = std::move(main);
  json document = json::object();
  document["mouseconfig"] = std::move(config);
  return document;
}

// The write's result is returned as it is and must be checked: FinishApply turns a failure into a
// problem line and counts the save as failed.
WriteResult MouseConfigModel::SaveMouseConfigJson(const std::filesystem::path& file) const {
  return WriteFileAtomic(file, DumpConfigJson(MouseConfigToJson()));
}

// Works on the stored file, not on the model, so changes not yet saved are not exported. The
// content goes out without a check of its values; a MouseName already in it is replaced.
MouseExchangeResult ExportMouseConfigFile(const std::filesystem::path& source,
                                          const std::filesystem::path& target, std::string_view mouseName) {
  std::string bytes;
  if (!ReadWholeFile(source, bytes)) {
    return Failed(MouseExchangeResult::Status::Unreadable, source.string() + " cannot be read");
  }
  // With exceptions switched off, a syntax error yields a discarded value. That is no object, so
  // it ends in the same NotConfig answer as a valid document of another type.
  json document = json::parse(bytes, nullptr, false);
  if (!document.is_object()) {
    return Failed(MouseExchangeResult::Status::NotConfig, source.string() + " is not a configuration file");
  }
  json name = json::array();
  // Stores UTF-16 code units as numbers, the form NameOf reads: "M1" becomes [77, 49], and a
  // character outside the basic plane takes two elements.
  for (const char16_t unit : Utf8ToUtf16(mouseName)) name.push_back(static_cast<int>(unit));
  document["MouseName"] = std::move(name);
  if (const WriteResult written = WriteFileAtomic(target, DumpConfigJson(document)); !written) {
    return Failed(MouseExchangeResult::Status::WriteFailed, written.error);
  }
  return {};
}

MouseExchangeResult CheckMouseConfigFile(const std::filesystem::path& chosen, const std::filesystem::path& target,
                                         std::string_view mouseName, const MouseConfigModel* current,
                                         std::string* checkedOut) {
  std::string bytes;
  if (!ReadWholeFile(chosen, bytes)) {
    return Failed(MouseExchangeResult::Status::Unreadable, chosen.string() + " cannot be read");
  }
  const json document = json::parse(bytes, nullptr, false);
  // The name is checked before any value, so a file for another mouse is reported as such and not
  // as a list of faulty settings.
  const std::optional<std::string> name = document.is_object() ? NameOf(document) : std::nullopt;
  if (!name) {
    return Failed(MouseExchangeResult::Status::NotConfig,
                  chosen.string() + " is not a mouse configuration file");
  }
  if (!EqualsIgnoreAsciiCase(*name, mouseName)) {
    return Failed(MouseExchangeResult::Status::OtherMouse,
                  chosen.string() + " holds the configuration of \"" + *name + "\"");
  }
  // Only a whole configuration replaces the stored one: read as a load reads it, over the
  // factory copy, and every key left with a function.
  MouseConfigModel check = current != nullptr ? *current : MouseConfigModel{};
  ResetToBuiltIn(check);
  // The device folder is two levels above the target: for Config/MouseConfig.json inside a device
  // folder, the first parent is Config and the second the device folder.
  const std::filesystem::path factory =
      ShippedFileOf(check.shippedFolder, target.parent_path().parent_path(), mouse_file::kResetConfig);
  // Problems in the factory copy are dropped on purpose of the result: the list that decides below
  // starts empty afterwards and holds just what the chosen document causes.
  if (std::error_code ec; std::filesystem::exists(factory, ec)) ReadFile(factory, check);
  Problems problems;
  check.MouseConfigFromJson(document, problems.lines);
  CheckCodes(check, problems);
  // Stricter than a load, which notes a problem and carries on: here a single one refuses the
  // file, and the first is quoted in the error.
  if (!problems.lines.empty()) {
    return Failed(MouseExchangeResult::Status::NotConfig,
                  chosen.string() + " is not a whole mouse configuration (" + problems.lines.front() + ")");
  }
  // Hands out the merged model, not the chosen file's bytes. Optional sections the file lacked are
  // filled from the factory copy or built-in values, while MouseName and unknown keys fall away.
  // On a refusal the string is left untouched.
  if (checkedOut != nullptr) *checkedOut = DumpConfigJson(check.MouseConfigToJson());
  return {};
}

MouseExchangeResult ImportMouseConfigFile(const std::filesystem::path& chosen,
                                          const std::filesystem::path& target, std::string_view mouseName,
                                          const MouseConfigModel* current) {
  // The target is written only after the check has passed, so a refused file leaves the stored
  // configuration as it was. The model passed in is only read; it does not take on the imported
  // values here.
  std::string checked;
  if (MouseExchangeResult result = CheckMouseConfigFile(chosen, target, mouseName, current, &checked); !result.ok())
    return result;
  if (const WriteResult written = WriteFileAtomic(target, checked); !written) {
    return Failed(MouseExchangeResult::Status::WriteFailed, written.error);
  }
  return {};
}

}  // namespace zorv
