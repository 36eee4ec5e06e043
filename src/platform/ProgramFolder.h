#pragma once

#include <filesystem>

namespace zorv {

// The folder of the running executable (from /proc/self/exe). Every relative path the
// program uses is resolved against it, never against the working directory; code below
// the entry point takes it as a parameter so that tests can run on a temporary copy.
std::filesystem::path ProgramFolder();

// Turns a path written with "\" separators (as the program's own texts spell them) into
// one with "/" and resolves it against the program folder when it is relative.
std::filesystem::path ResolveProgramPath(const std::filesystem::path& programFolder,
                                         std::string_view windowsStylePath);

}  // namespace zorv
