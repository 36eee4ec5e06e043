#include "deviceconfig/ConfigJsonAhead.h"

#include <malloc.h>

#include <algorithm>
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

ConfigJsonAhead::ConfigJsonAhead(const std::vector<std::filesystem::path>& files)
    : shared_(std::make_shared<Shared>()) {
  for (const std::filesystem::path& file : files) {
    if (reads_.count(file) != 0) continue;
    shared_->files.push_back(file);
    reads_.emplace(file, shared_->reads.emplace_back().get_future());
  }
  const size_t workers = std::min(kWorkers, shared_->files.size());
  for (size_t w = 0; w < workers; ++w) {
    try {
      workers_.push_back(std::async(std::launch::async, [shared = shared_] {
        NameThisThread("json ahead");
        for (size_t i; !shared->stop && (i = shared->next++) < shared->files.size();) {
          try {
            Read read;
            read.read = ReadWholeFile(shared->files[i], read.bytes);
            if (read.read) read.parsed = ParseConfigJson(read.bytes);
            shared->reads[i].set_value(std::move(read));
          } catch (...) {
            shared->reads[i].set_exception(std::current_exception());
          }
        }
      }));
    } catch (const std::system_error&) {
      // No further thread to be had: the workers already started take every file.
      break;
    }
  }
  // Not one worker: every file is parsed where it is read.
  if (workers_.empty()) reads_.clear();
}

ConfigJsonAhead::~ConfigJsonAhead() {
  if (shared_ == nullptr) return;
  shared_->stop = true;
  for (std::future<void>& worker : workers_) worker.wait();
  // The workers built the documents in malloc arenas of their own, which would keep the
  // freed room for threads that may never come: it goes back to the system now.
  if (!workers_.empty()) malloc_trim(0);
}

void ConfigJsonAhead::Wait() const {
  for (const auto& [file, read] : reads_) read.wait();
}

std::optional<ParsedJson> ConfigJsonAhead::Take(const std::filesystem::path& file, const std::string& bytes) {
  const auto it = reads_.find(file);
  if (it == reads_.end()) return std::nullopt;
  Read read = it->second.get();
  reads_.erase(it);
  if (!read.read || read.bytes != bytes) return std::nullopt;
  return std::move(read.parsed);
}

}  // namespace zorv::configjson
