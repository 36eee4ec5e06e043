#include "deviceconfig/ConfigJsonAhead.h"

#include <malloc.h>

#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/ThreadName.h"

namespace zorv::configjson {

ParsedJson ParseConfigJson(const std::string& bytes) {
  ParsedJson parsed;
  try {
    parsed.document = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    parsed.error = e.what();
  }
  return parsed;
}

ConfigJsonAhead::ConfigJsonAhead(const std::vector<std::filesystem::path>& files) : started_(!files.empty()) {
  for (const std::filesystem::path& file : files) {
    if (workers_.count(file) != 0) continue;
    try {
      workers_.emplace(file, std::async(std::launch::async, [file] {
                         NameThisThread("json ahead");
                         Read read;
                         read.read = ReadWholeFile(file, read.bytes);
                         if (read.read) read.parsed = ParseConfigJson(read.bytes);
                         return read;
                       }));
    } catch (const std::system_error&) {
      // No thread to be had: the reader parses this file itself.
    }
  }
}

ConfigJsonAhead::~ConfigJsonAhead() {
  Wait();
  // The workers built the documents in malloc arenas of their own, which would keep the
  // freed room for threads that may never come: it goes back to the system now.
  if (started_) malloc_trim(0);
}

void ConfigJsonAhead::Wait() const {
  for (const auto& [file, worker] : workers_) worker.wait();
}

std::optional<ParsedJson> ConfigJsonAhead::Take(const std::filesystem::path& file, const std::string& bytes) {
  const auto it = workers_.find(file);
  if (it == workers_.end()) return std::nullopt;
  Read read = it->second.get();
  workers_.erase(it);
  if (!read.read || read.bytes != bytes) return std::nullopt;
  return std::move(read.parsed);
}

}  // namespace zorv::configjson
