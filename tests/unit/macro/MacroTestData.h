#pragma once

// Macro records for the tests: actions, macros and groups in a few lines.

#include <string>
#include <vector>

#include "MacroActionsForTests.h"
#include "macro/MacroRecords.h"

namespace zorv::test {

inline MacroEntry MakeMacro(std::string guid, std::u16string name, MacroActions actions = {}) {
  MacroEntry m;
  m.MacroGuid = std::move(guid);
  m.MacroName = std::move(name);
  m.macData = actions;
  return m;
}

inline MacroGroup MakeGroup(std::string guid, std::u16string name, std::vector<MacroEntry> macros = {}) {
  MacroGroup g;
  g.GrpGuid = std::move(guid);
  g.GrpName = std::move(name);
  g.MacroInfo = std::move(macros);
  return g;
}

// A GUID text whose last digits are n.
inline std::string Guid(int n) {
  std::string digits = std::to_string(n);
  return "6F9619FF-8B86-4011-B42D-" + std::string(12 - digits.size(), '0') + digits;
}

}  // namespace zorv::test
