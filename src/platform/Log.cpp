/*
 * Hands each line to the installed sink or else to standard error, under one lock, and drops debug
 * lines only on the way to standard error.
 */
#include "Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zorv {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& Sink() {
  static LogSink sink;
  return sink;
}

const char* Tag(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "";
}

bool DebugEnabled() {
  static const bool enabled = std::getenv("ZORV_DEBUG") != nullptr;
  return enabled;
}

}  // namespace

void Log(LogLevel level, std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    // Runs under the lock, so a sink must not call Log or SetLogSink itself.
    Sink()(level, line);
    return;
  }
  if (level == LogLevel::Debug && !DebugEnabled()) return;
  // The view need not end in a null byte, hence the explicit length.
  std::fprintf(stderr, "zorv %s: %.*s\n", Tag(level), static_cast<int>(line.size()), line.data());
}

void SetLogSink(LogSink sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

}  // namespace zorv
