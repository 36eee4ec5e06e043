#pragma once

// Configuration documents read and parsed on worker threads while their reader does other
// work: a device's files are parsed side by side instead of one after the other. The reader
// still opens and reads each file itself (OpenConfigJson), so a missing or unreadable file is
// found and reported exactly as before; it takes the worker's parse only when the worker
// parsed the very bytes it read, and parses them itself otherwise (the file changed in
// between, or no worker was started for it). JSON parsing depends on the bytes alone, so the
// document or the parse error is the same either way.

#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zorv::configjson {

// The outcome of parsing one document's bytes: the document, or the parser's message.
struct ParsedJson {
  nlohmann::json document;
  std::optional<std::string> error;
};

// The one parse of a configuration document's bytes (the reader's and the workers').
ParsedJson ParseConfigJson(const std::string& bytes);

class ConfigJsonAhead {
 public:
  ConfigJsonAhead() = default;
  // One worker per file starts at once; files named twice are parsed once.
  explicit ConfigJsonAhead(const std::vector<std::filesystem::path>& files);
  // Waits for the workers whose parse was not taken.
  ~ConfigJsonAhead();
  ConfigJsonAhead(const ConfigJsonAhead&) = delete;
  ConfigJsonAhead& operator=(const ConfigJsonAhead&) = delete;

  // The parse of `file` (the path as the worker was given it) when a worker was started for
  // it and read exactly `bytes`; waits for that worker. Each file's parse is taken once.
  std::optional<ParsedJson> Take(const std::filesystem::path& file, const std::string& bytes);
  // Waits until every worker has read and parsed its file.
  void Wait() const;

 private:
  struct Read {
    bool read = false;
    std::string bytes;
    ParsedJson parsed;
  };
  std::map<std::filesystem::path, std::future<Read>> workers_;
  bool started_ = false;
};

}  // namespace zorv::configjson
