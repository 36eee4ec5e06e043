#pragma once

// Pieces shared by the keyboard's JSON readers and writers: value conversions, lighting
// records, key bindings, and opening a file with the bookkeeping of a KbFileRead.
// Readers take from a document every value they can convert and note every other one;
// nothing here throws for bad input.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/KeyboardConfigModel.h"

namespace zorv::kbjson {

using nlohmann::json;

// Problems found while reading one document, one line each ("where: what").
struct Problems {
  std::vector<std::string> lines;
  void Add(std::string_view where, std::string_view what);
};

// An integer from any JSON number (a fraction is cut toward zero) or true/false; nothing
// for other types and for numbers outside the range of int.
std::optional<int> ToInt(const json& value);
// A colour: any JSON integer, of which the low 32 bits are kept (a number with a fraction
// is cut toward zero first).
std::optional<uint32_t> ToColour(const json& value);
// A text from a JSON string only.
std::optional<std::string> ToText(const json& value);
// The scalar rule of the configuration files: an array yields its last element, an object
// its last member's value (recursively); anything else itself.
const json& Scalar(const json& value);
// The member `name` of an object; nullptr when `object` is not an object or lacks it.
const json* Member(const json& object, std::string_view name);
// The member `name` when it is an object; nullptr otherwise, noted when it is there but not
// an object, or missing and required.
const json* ObjectMember(const json& object, std::string_view name, bool required, Problems& problems);

// The name of a lighting record's colour place i is the prefix followed by i.
inline constexpr std::string_view kKeyboardColourPrefix = "ctrl_KBLed_Col";

// Fills `mode` from a lighting record. `mode` holds the factory record; every field that
// reads replaces it, every other one is noted. The colour list ends with seven places.
void ReadLedRecord(const json& record, LedMode& mode, const std::string& where, Problems& problems,
                   std::string_view colourPrefix = kKeyboardColourPrefix);
// Fills the 14 records of `set` from a JSON array of lighting records.
void ReadLedSet(const json& records, LedSet& set, const std::string& where, Problems& problems,
                std::string_view colourPrefix = kKeyboardColourPrefix);
json LedRecordJson(const LedMode& mode,
                   std::string_view colourPrefix = kKeyboardColourPrefix);  // seven places
json LedSetJson(const LedSet& set, std::string_view colourPrefix = kKeyboardColourPrefix);

// A key's layer code.
bool ReadCode(const json& value, int& code, const std::string& where, Problems& problems);
// A macro binding object {"grpGuid", "macGuid", idMember (optional)}; nothing changes when
// the object cannot be read whole.
void ReadBinding(const json& value, std::string& grpGuid, std::string& macGuid, std::string_view idMember,
                 int& memId, const std::string& where, Problems& problems);
json BindingJson(const std::string& grpGuid, const std::string& macGuid, std::string_view idMember,
                 int memId);

// How a document lays out each button's value for the key maps being read.
enum class ButtonValues {
  One,        // {button: value}: the value for every map
  PerSlot,    // {button: [value per slot]}: element s for map s (missing elements change nothing)
  BothSlots,  // {button: [slot 0, slot 1]}: a list of at least the two used slots
};
// Reads the button objects of a "KBconfig" object into `maps`: the layer codes "KBKey" and
// "FnKey" (required), then, when `withBindings`, the macro bindings "KBKeyMacro" and
// "FnKeyMacro". Only buttons of maps[0] are read (the maps share their buttons); others are
// skipped. Returns how many of the buttons of "KBKey" the maps have.
int ReadButtonMaps(const json& config, ButtonValues layout, bool withBindings, std::span<KeyMap> maps,
                   Problems& problems);

// The four button objects of a configuration document, as the writers fill them.
struct ButtonObjects {
  json kbKey = json::object();
  json fnKey = json::object();
  json kbMacro = json::object();
  json fnMacro = json::object();
};
// {"KBconfig": {the button objects, "KBled": lighting, "KBmain": main}, "SingleProfile"}.
json ConfigDocument(ButtonObjects buttons, json lighting, json main, int singleProfile);

// Opens and parses a configuration file into `document` when it is a JSON object; fills
// read.file and read.status otherwise (the file kept aside when it is there but unusable).
bool OpenConfigJson(const std::filesystem::path& file, json& document, KbFileRead& read);
// Sets Damaged when problems were noted, keeps the file aside then, and logs the outcome.
void FinishRead(KbFileRead& read, Problems& problems);

}  // namespace zorv::kbjson
