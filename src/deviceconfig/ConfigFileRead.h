#pragma once

// How a device's configuration file was read, and what the user is told of it. Every JSON
// reader of the keyboard and the mouse reports one ConfigFileRead per file: read whole, not
// there, or not usable (factory values stand in, and the file as it was is kept aside).

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/FileNotice.h"

namespace zorv {

// How one configuration file was read.
struct ConfigFileRead {
  enum class Status {
    Loaded,      // read whole
    NoFile,      // not there: what it would have filled holds the factory values
    Unreadable,  // there but not readable: factory values; the file was moved aside
    NotJson,     // not a JSON object: factory values; a copy was kept aside
    Damaged,     // some members could not be taken: they hold factory values; copy kept aside
  };
  Status status = Status::Loaded;
  std::filesystem::path file;
  std::vector<std::string> problems;  // one line per member not taken
  std::filesystem::path keptCopy;     // where the file as it was is kept; empty when not kept
  std::string keepError;              // why it could not be kept
  bool ok() const { return status == Status::Loaded; }
  // One line for the log or a message; empty when the file was read whole.
  std::string Message() const;
};

// The notices of the reads whose files were kept aside (the factory values stand in).
std::vector<FileNotice> FileNotices(const std::vector<ConfigFileRead>& reads);

// The text of every configuration JSON file the program writes: four-space indentation,
// object members in byte order of their names, no line end after the last brace.
std::string DumpConfigJson(const nlohmann::json& document);

}  // namespace zorv
