#pragma once

// Configuration documents read and parsed on worker threads while their reader does other
// work: a device's files are parsed side by side instead of one after the other. The reader
// still opens and reads each file itself (OpenConfigJson), so a missing or unreadable file is
// found and reported exactly as before; it takes the worker's parse only when the worker
// parsed the very bytes it read, and parses them itself otherwise (the file changed in
// between, or no worker was started for it). JSON parsing depends on the bytes alone, so the
// document or the parse error is the same either way.

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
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
  // Starts at most kWorkers workers, which read and parse the files in the order given (a
  // file named twice is parsed once).
  explicit ConfigJsonAhead(const std::vector<std::filesystem::path>& files);
  // Waits for the workers; files none of them began are left alone.
  ~ConfigJsonAhead();
  ConfigJsonAhead(const ConfigJsonAhead&) = delete;
  ConfigJsonAhead& operator=(const ConfigJsonAhead&) = delete;

  // The parse of `file` (the path as the workers were given it) when it was given and a
  // worker read exactly `bytes`; waits for that parse. Each file's parse is taken once.
  std::optional<ParsedJson> Take(const std::filesystem::path& file, const std::string& bytes);
  // Waits until every file given has been read and parsed.
  void Wait() const;

  static constexpr size_t kWorkers = 4;

 private:
  struct Read {
    bool read = false;
    std::string bytes;
    ParsedJson parsed;
  };
  struct Shared {
    std::vector<std::filesystem::path> files;
    std::vector<std::promise<Read>> reads;  // one per file; each set by the worker that took it
    std::atomic<size_t> next{0};            // the next file a worker takes
    std::atomic<bool> stop{false};
  };
  std::shared_ptr<Shared> shared_;
  std::map<std::filesystem::path, std::future<Read>> reads_;
  std::vector<std::future<void>> workers_;
};

}  // namespace zorv::configjson
