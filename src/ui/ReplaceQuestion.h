#pragma once

// The question asked before a command replaces the user's work (a reset, an import, a
// deletion): a modal box that names what is replaced, with the command's own button and
// "Cancel". Nothing may change before the user confirmed. The texts are the language's
// [Messages] entries; "%1", "%2", "%3" in them take the names given.

#include <string>
#include <vector>

#include "skin/UIDefs.h"

namespace zorv {

class TextTable;

enum class Replacing {
  KeyboardProfileReset,  // %1 the profile
  MouseReset,
  KeyboardImportOne,   // %1 the file, %2 the profile of the current slot
  KeyboardImportBoth,  // %1 the file, %2 and %3 the profiles of the two slots
  MouseImport,         // %1 the file
  KeyMatrixImport,     // %1 the file
  ProfileDelete,       // %1 the profile
  FactoryMacros,
};

// The question's text with the names filled in.
std::u16string ReplaceQuestionText(const TextTable& messages, Replacing what,
                                   const std::vector<std::u16string>& names = {});

// Asks; true only when the user confirmed.
bool AskBeforeReplacing(HWND parent, const TextTable& messages, Replacing what,
                        const std::vector<std::u16string>& names = {});

}  // namespace zorv
