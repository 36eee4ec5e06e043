#pragma once

#include <string_view>

namespace zorv {

// Who the program is to the system, as the build names it (the top CMakeLists.txt, one place
// for each): the command it is started by, its version (the release number and the time of
// the source, the same text as the package's version and Version/LocalVersion.json) and the
// name of its desktop entry (without ".desktop"), which it gives the desktop as its own so
// that the window belongs to the menu entry.
std::string_view ProgramCommandName();
std::string_view ProgramVersion();
std::string_view ProgramDesktopFileName();

}  // namespace zorv
