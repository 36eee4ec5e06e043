#pragma once

// Starting with the desktop session: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop (~/.config when XDG_CONFIG_HOME is unset or not
// absolute) whose Exec line starts the program, with its arguments, and whose TryExec names
// the program's file, so that the session skips the entry once the program is removed. The entry's name comes
// from the settings file, so it is checked: a name that is empty, "." or "..", or that holds
// a "/" or a control character names no entry and every call fails.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when neither is an absolute path.
std::filesystem::path AutoStartFolder();

// Whether `name` can name an autostart entry (see above).
bool IsValidAutoStartName(std::string_view name);

// The entry's file, or an empty path for a name that cannot name one or without a folder.
std::filesystem::path AutoStartEntryPath(std::string_view name);

// The Exec value that runs `program` with `args`: every argument in double quotes with the
// desktop entry's escapes, "%" doubled. Empty when an argument holds a control character.
std::string DesktopExecLine(const std::filesystem::path& program, const std::vector<std::string>& args);

// Writes the entry whole (creating the folder). False when the name or the program path is
// not usable or the file cannot be written.
bool WriteAutoStartEntry(std::string_view name, const std::filesystem::path& program,
                         const std::vector<std::string>& args);

// Removes the entry: 1 removed, -1 there was none, 0 it could not be removed (or the name is
// not usable).
int RemoveAutoStartEntry(std::string_view name);

// The Exec value of an existing entry; empty when there is none.
std::string ReadAutoStartExec(std::string_view name);

// The running program's own file (from /proc/self/exe).
std::filesystem::path ProgramFile();

}  // namespace zorv
