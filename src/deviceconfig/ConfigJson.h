#pragma once

// Pieces shared by the keyboard's and the mouse's JSON readers and writers: value
// conversions, lighting records, key codes and macro bindings, and opening a file with the
// bookkeeping of a ConfigFileRead. Readers take from a document every value they can convert
// and note every other one; nothing here throws for bad input.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deviceconfig/ConfigFileRead.h"
#include "deviceconfig/ConfigJsonAhead.h"
#include "deviceconfig/LightingRecords.h"

namespace zorv::configjson {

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

// Lighting records name colour place i by the device kind's prefix followed by i.
// Fills `mode` from a lighting record. `mode` holds the factory record; every field that
// reads replaces it, every other one is noted. The colour list ends with seven places.
void ReadLedRecord(const json& record, LedMode& mode, const std::string& where, Problems& problems,
                   std::string_view colourPrefix);
// Fills the 14 records of `set` from a JSON array of lighting records.
void ReadLedSet(const json& records, LedSet& set, const std::string& where, Problems& problems,
                std::string_view colourPrefix);
json LedRecordJson(const LedMode& mode, std::string_view colourPrefix);  // seven places
json LedSetJson(const LedSet& set, std::string_view colourPrefix);

// A key's code.
bool ReadCode(const json& value, int& code, const std::string& where, Problems& problems);
// A macro binding object {"grpGuid", "macGuid", idMember (optional)}; nothing changes when
// the object cannot be read whole.
void ReadBinding(const json& value, std::string& grpGuid, std::string& macGuid, std::string_view idMember,
                 int& memId, const std::string& where, Problems& problems);
json BindingJson(const std::string& grpGuid, const std::string& macGuid, std::string_view idMember,
                 int memId);

// Opens and parses a configuration file into `document` when it is a JSON object; fills
// read.file and read.status otherwise (the file kept aside when it is there but unusable).
// `ahead`: workers that may have parsed the file already (taken when they read the same bytes).
bool OpenConfigJson(const std::filesystem::path& file, json& document, ConfigFileRead& read,
                    ConfigJsonAhead* ahead = nullptr);
// Sets Damaged when problems were noted, keeps the file aside then, and logs the outcome.
void FinishRead(ConfigFileRead& read, Problems& problems);

}  // namespace zorv::configjson
