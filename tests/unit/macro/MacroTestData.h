#pragma once

// Macro records for the tests: actions, macros and groups in a few lines.

#include <string>
#include <vector>

#include "macro/MacroRecords.h"

namespace zorv::test {

struct Action {
  uint8_t code;
  uint8_t state;
  uint32_t delay;
  uint16_t x = 0;
  uint16_t y = 0;
};

inline MacroActions MakeActions(const std::vector<Action>& actions, uint8_t loop = 0, uint16_t repeat = 1) {
  MacroActions a;
  a.rptType = loop;
  a.macRpt = repeat;
  a.num = static_cast<uint16_t>(actions.size());
  for (size_t i = 0; i < actions.size(); ++i) {
    a.macVal[i] = actions[i].code;
    a.macSta[i] = actions[i].state;
    a.macDly[i] = actions[i].delay;
    a.extVal[i] = {actions[i].x, actions[i].y};
  }
  return a;
}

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
