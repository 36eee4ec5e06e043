#pragma once

// Importing a keyboard exchange file (*.KB.Config) into the configuration in memory:
//   single-profile form ("SingleProfile" 1)  the keys and lighting of one slot, into `slot`
//   all-profiles form (any other number)     slots 0 and 1 (the first two lighting sets)
// Every key starts from the master key table and takes the file's code and macro binding
// when the file names it; buttons this keyboard does not have are passed over. The file's
// macro groups join the macro store under free names and new group GUIDs, and the imported
// keys bound to them follow the new GUIDs (the macros keep theirs).
//
// The document is read whole before anything changes: a document that is not an exchange
// file, names none of this keyboard's keys, or holds a value of the wrong type, a key code that
// would leave a key without a function (a number outside 0..65535, a macro code without a macro
// binding) or a malformed macro group is refused, and the model and the macro store stay as
// they were.

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "keyboard/KeyboardConfigModel.h"
#include "macro/MacroRecords.h"

namespace zorv {

struct KeyboardImportResult {
  enum class Status {
    Imported,
    Refused,    // not an exchange file of this keyboard, or damaged (error says why)
    NotLoaded,  // the keyboard configuration is not loaded
    NoGuid,     // no group GUID could be made; nothing changed
    TooLong,    // a macro of the file is too long for the device (macroName); nothing changed
  };
  Status status = Status::Refused;
  std::string error;
  std::vector<int> slots;  // the slots that were filled
  int groupsAdded = 0;
  std::vector<std::string> groupGuids;  // the GUIDs the added macro groups took
  std::u16string macroName;  // TooLong: the macro that kept the file out
  bool ok() const { return status == Status::Imported; }
};

// What a document holds for the configuration, read whole before anything changes.
struct KeyboardImportPlan {
  bool single = false;
  std::vector<int> slots;
  std::vector<KeyMap> maps;      // one per slot
  std::vector<LedSet> lighting;  // one per slot
  std::vector<MacroGroup> groups;
  std::vector<std::string> fileGuids;  // each group's GUID in the file
};

// A chosen exchange file read and checked, away from the UI thread: the file is parsed with
// its macro groups taken out of the document one by one as they are read (the document never
// holds them all), and checked against `base`, a copy of the configuration the UI thread made.
struct KeyboardImportFile {
  enum class Status {
    Unreadable,   // the file cannot be read (gone, not a regular file, too large)
    NotExchange,  // not JSON, or not an exchange file
    Checked,      // `checked` says whether it is taken (then `plan` holds what it brings)
  };
  Status status = Status::Unreadable;
  KeyboardImportResult checked;
  KeyboardImportPlan plan;
};
KeyboardImportFile ReadKeyboardImportFile(const std::filesystem::path& file, const KeyboardConfigModel& base,
                                          int slot);
// Takes a checked file's plan into the model and its macro store, on the UI thread, in one
// step: the groups join the store, the keys follow them, the slots are replaced. Refused
// (nothing changed) when no group GUID can be made, or the model no longer has the slots.
KeyboardImportResult TakeKeyboardImport(KeyboardConfigModel& model, KeyboardImportPlan& plan);

// Whether a parsed document is an exchange file at all: an object with members whose
// "SingleProfile" is a number.
bool IsKeyboardExchangeDocument(const nlohmann::json& document);
// What ImportKeyboardExchange would make of the document (ok, or why it refuses it), with
// nothing changed.
KeyboardImportResult CheckKeyboardExchange(const KeyboardConfigModel& model, const nlohmann::json& document,
                                           int slot);
// Whether an exchange document is of the single-profile form (it fills one slot).
bool IsSingleProfileDocument(const nlohmann::json& document);
// "SingleProfile" 1 imports into `slot`; any other number into slots 0 and 1.
KeyboardImportResult ImportKeyboardExchange(KeyboardConfigModel& model, const nlohmann::json& document,
                                            int slot);
// The two forms on their own.
KeyboardImportResult ImportSingleProfile(KeyboardConfigModel& model, const nlohmann::json& document,
                                         int slot);
KeyboardImportResult ImportAllProfiles(KeyboardConfigModel& model, const nlohmann::json& document);

}  // namespace zorv
