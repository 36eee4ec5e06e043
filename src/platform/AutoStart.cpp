/*
 * Keeps the program's autostart entry on disk, with the file itself as the only state. Writing,
 * removing and reading first turn the name into a path through AutoStartEntryPath, where an empty
 * path means refusal, so an unusable name reaches no file. WriteAutoStartEntry builds the Exec
 * value with DesktopExecLine and hands the whole text to WriteFileAtomic. ReadAutoStartExec gives
 * that value back still escaped, so it can be compared with a fresh DesktopExecLine result.
 */
#include "AutoStart.h"

#include <cstdlib>
#include <system_error>

#include "AtomicFile.h"
#include "Log.h"
#include "TextHelpers.h"

namespace zorv {
namespace {

// One argument of an Exec line: quoted, with `"`, `` ` ``, `$` and `\` escaped by a
// backslash, and then the backslashes escaped again for the file's string type.
std::string QuoteExecArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A lone % would begin a field code such as %f, so 50% becomes 50%%.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // This pass must come second, because it also doubles the backslashes the first one added: a$b
  // becomes "a\$b" and then "a\\$b", and a single backslash ends up as four.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A value of the string type: backslashes escaped (the caller has refused control characters).
std::string DesktopStringValue(std::string_view text) {
  std::string value;
  for (char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

}  // namespace

std::filesystem::path AutoStartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::filesystem::path(config) / "autostart";
  // A relative base folder counts as unset; without an absolute home there is no folder.
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::filesystem::path(home) / ".config" / "autostart";
}

bool IsValidAutoStartName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !HasControlCharacters(name);
}

std::filesystem::path AutoStartEntryPath(std::string_view name) {
  const std::filesystem::path folder = AutoStartFolder();
  if (!IsValidAutoStartName(name) || folder.empty()) return {};
  return folder / (std::string(name) + ".desktop");
}

std::string DesktopExecLine(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const std::string file = program.string();
  if (file.empty() || HasControlCharacters(file)) return {};
  std::string line = QuoteExecArgument(file);
  for (const std::string& arg : args) {
    // One bad argument voids the whole line, since a line break inside it would end the Exec value
    // early and start another key.
    if (HasControlCharacters(arg)) return {};
    line += ' ';
    line += QuoteExecArgument(arg);
  }
  return line;
}

bool WriteAutoStartEntry(std::string_view name, const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  const std::filesystem::path entry = AutoStartEntryPath(name);
  const std::string exec = DesktopExecLine(program, args);
  if (entry.empty() || exec.empty()) {
    LogWarning("autostart: the entry \"" + std::string(name) + "\" for " + program.string() +
               " cannot be written: unusable name or program path");
    return false;
  }
  std::error_code ec;
  // The error code is not looked at here: without the folder the write below fails, and that
  // failure is logged and returned.
  std::filesystem::create_directories(entry.parent_path(), ec);
  // TryExec: once the program is gone (the package removed), the session skips the entry.
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                           "\nTryExec=" + DesktopStringValue(program.string()) + "\nExec=" + exec +
                           "\nX-GNOME-Autostart-enabled=true\n";
  if (const WriteResult w = WriteFileAtomic(entry, text); !w) {
    LogWarning("autostart: " + w.error);
    return false;
  }
  return true;
}

int RemoveAutoStartEntry(std::string_view name) {
  const std::filesystem::path entry = AutoStartEntryPath(name);
  if (entry.empty()) return 0;
  std::error_code ec;
  // symlink_status looks at the link itself, so an entry that is a dangling symbolic link still
  // counts as present and is removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(entry, ec))) return -1;
  if (!std::filesystem::remove(entry, ec) || ec) {
    LogWarning("autostart: cannot remove " + entry.string() + ": " + ec.message());
    return 0;
  }
  return 1;
}

std::string ReadAutoStartExec(std::string_view name) {
  const std::filesystem::path entry = AutoStartEntryPath(name);
  if (entry.empty()) return {};
  std::string text;
  if (!ReadWholeFile(entry, text)) return {};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    // Matching at the start of the line keeps TryExec=, which is written before Exec=, from being
    // taken for it. The first match wins, and 5 is the length of "Exec=".
    if (line.starts_with("Exec=")) return std::string(line.substr(5));
    at = end + 1;
  }
  return {};
}

std::filesystem::path ProgramFile() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace zorv
