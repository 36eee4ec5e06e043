#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace zorv::test {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    SetLogSink([this](LogLevel level, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(line)});
    });
  }
  ~LogCapture() { SetLogSink({}); }

  struct Line {
    LogLevel level;
    std::string text;
  };
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // All lines joined by "\n", for EXPECT_THAT(..., HasSubstr(...)).
  std::string text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& l : lines_) all += l.text + "\n";
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace zorv::test
