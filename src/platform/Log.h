#pragma once

// The program's log: one line per event, to standard error, where the original program
// wrote to the debugger output or standard output. Tests can capture the lines.
// Never put a secret (a password, a key) into a log line.

#include <functional>
#include <string>
#include <string_view>

namespace zorv {

enum class LogLevel { Debug, Info, Warning, Error };

void Log(LogLevel level, std::string_view line);
inline void LogDebug(std::string_view line) { Log(LogLevel::Debug, line); }
inline void LogInfo(std::string_view line) { Log(LogLevel::Info, line); }
inline void LogWarning(std::string_view line) { Log(LogLevel::Warning, line); }
inline void LogError(std::string_view line) { Log(LogLevel::Error, line); }

// Replaces where lines go (an empty function restores standard error). Thread-safe.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);

}  // namespace zorv
