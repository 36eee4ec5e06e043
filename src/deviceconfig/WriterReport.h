#pragma once

// How a device writer's write went: the keyboard's and the mouse's writers report the same
// way, and their applies turn it into the run's result.

#include <string>
#include <utility>
#include <vector>

namespace zorv {

struct WriterReport {
  bool ok = true;                  // every setting reached the device, at least one copy whole
  std::vector<int> macrosNotSent;  // memory ids of macros the device bytes cannot carry
  // Group and macro GUIDs of the macros the device does not take: their keys were written
  // without a function.
  std::vector<std::pair<std::string, std::string>> macrosNotTaken;
};

}  // namespace zorv
