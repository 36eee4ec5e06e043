/*
 * Spreads a list of actions over the parallel arrays of one MacroActions block, so that index i of
 * each array belongs to action i.
 */
#pragma once

// Macro action blocks for tests, written as a list of actions.

#include <cstdint>
#include <vector>

#include "device/MacroActions.h"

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
  // num is the count of filled entries, from index 0 on.
  a.num = static_cast<uint16_t>(actions.size());
  for (size_t i = 0; i < actions.size(); ++i) {
    a.macVal[i] = actions[i].code;
    a.macSta[i] = actions[i].state;
    a.macDly[i] = actions[i].delay;
    a.extVal[i] = {actions[i].x, actions[i].y};
  }
  return a;
}

}  // namespace zorv::test
