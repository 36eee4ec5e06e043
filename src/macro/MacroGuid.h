#pragma once

#include <optional>
#include <string>

namespace zorv {

// A new random GUID text as the macro and keyboard files use them: 36 characters, upper-case
// hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens, no braces. Nothing when the
// system's random source fails (the error "generate guid failed!" goes to the log).
std::optional<std::string> NewMacroGuid();

}  // namespace zorv
