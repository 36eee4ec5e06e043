#pragma once

// The macro file ./res/MacroVesk/MacroData/macroConfig.json and the group and action
// objects it is made of (the exchange files and the keyboard's files carry the same
// objects).
//
// The file is one object, {"MacroGrpInfo": [group, ...]}; a group is {"GrpGuid",
// "GrpName", "MacroInfo": [macro, ...], "bEncrypt"}, a macro {"BindKeys", "BindKeysInfo",
// "MacroGuid", "MacroName", "macData"}, names are arrays of UTF-16 code units and "macData"
// holds the action block with all 500 places of each array. It is written with four-space
// indentation and the members of every object in byte order of their names.
//
// One reader and one writer serve every form: they are made for files of any size (a large
// store is hundreds of megabytes of text, so the files never go through a general JSON
// document), and the same rules read and write the JSON library's values that the
// keyboard's exchange files carry, without text in between.

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macro/MacroRecords.h"

namespace zorv {

// The whole file text for these groups. No groups give "{}".
std::string MacroFileText(const std::vector<MacroGroup>& groups);
// The same text handed to sink in pieces, in order (a large store is written without
// holding its text whole).
using MacroTextSink = std::function<void(std::string_view piece)>;
void WriteMacroFileText(const std::vector<MacroGroup>& groups, const MacroTextSink& sink);

struct MacroFileContent {
  std::vector<MacroGroup> groups;  // every group that was whole, in file order
  // What could not be loaded, one line each: a group that is malformed (skipped), or the
  // place where the text stops being JSON (nothing after it was loaded).
  std::vector<std::string> problems;
  int groupsSkipped = 0;
  bool syntaxError = false;  // the text is not JSON from some place on
  bool complete() const { return problems.empty(); }
};

// Reads a macro file's text. Never throws for bad input: a malformed group is skipped and
// reported, the groups after it are still read; a syntax error ends the reading, keeping
// the groups read before it.
MacroFileContent ReadMacroFileText(std::string_view text);
// The same for a file, read piece by piece. Nothing when the file cannot be opened or read
// (it is not a regular file, or a read fails).
std::optional<MacroFileContent> ReadMacroFile(const std::filesystem::path& file);

// An exchange file: one group object, as the macro file holds its groups, at the top level.
std::string MacroGroupText(const MacroGroup& group);

struct MacroGroupFileContent {
  std::optional<MacroGroup> group;  // the group when the file holds a whole one
  std::string problem;              // otherwise what is wrong with it
};
// Reads an exchange file by the macro file's rules for a group, except that "GrpName" must be
// present and "GrpGuid" need not be. Never throws for bad input. Nothing when the file cannot
// be opened or read, or is not a regular file.
std::optional<MacroGroupFileContent> ReadMacroGroupFile(const std::filesystem::path& file);

// The "macData" object rules for other files: all seven read members present, each array
// holding at least 500 numbers ("extVal" 500 pairs), "num" at most 500; the counters,
// "YStepEn" and "YStep" are not read and stay 0. Returns nothing and sets error when the
// object breaks a rule or nests arrays and objects more than 512 levels deep.
std::optional<MacroActions> MacroActionsFromJson(const nlohmann::json& macData, std::string* error = nullptr);
// All fourteen members, as the macro file holds them.
nlohmann::json MacroActionsToJson(const MacroActions& actions);

// A group object as the macro file and the exchange files hold it (the same objects, by the
// same rules, as the files' text).
std::optional<MacroGroup> MacroGroupFromJson(const nlohmann::json& group, std::string* error = nullptr);
nlohmann::json MacroGroupToJson(const MacroGroup& group);

}  // namespace zorv
