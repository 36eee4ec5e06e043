// The device macro memory of each slot: which macros the slot's keys play and the memory
// ids under which they are uploaded. Keys bound to the same macro share one id; ids are
// small numbers from 0 up, the first free one taken.

#include <algorithm>

#include "keyboard/KeyboardConfigModel.h"

namespace zorv {
namespace {

// Counts one key layer into a list sorted by id.
void CountLayer(std::vector<MacroMemorySlot>& list, int memId, const std::string& grpGuid,
                const std::string& macGuid) {
  const auto at = std::lower_bound(list.begin(), list.end(), memId,
                                   [](const MacroMemorySlot& slot, int id) { return slot.memId < id; });
  if (at != list.end() && at->memId == memId) {
    ++at->refCount;
    return;
  }
  list.insert(at, MacroMemorySlot{memId, grpGuid, macGuid, 1});
}

}  // namespace

void KeyboardConfigModel::UpdateMemInMacro(const std::string& keyName) {
  const int s = currentSlot;
  if (s < 0 || s >= kKeyMapSlots || static_cast<size_t>(s) >= slotMaps.size()) return;
  const auto found = slotMaps[static_cast<size_t>(s)].find(keyName);
  if (found == slotMaps[static_cast<size_t>(s)].end()) return;
  KeySetting& key = found->second;
  const KeyLayer layer = key.Layer(fnLayer != 0);
  if (!IsMacroCode(layer.code)) return;
  const std::string& grpGuid = layer.grpGuid;
  const std::string& macGuid = layer.macGuid;
  int& memId = layer.memMacId;

  std::vector<MacroMemorySlot>& list = macroMemory[static_cast<size_t>(s)];
  int firstFree = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (firstFree < 0 && list[i].memId != static_cast<int>(i)) firstFree = static_cast<int>(i);
    if (list[i].grpGuid == grpGuid && list[i].macGuid == macGuid) {
      memId = list[i].memId;
      ++list[i].refCount;
      return;
    }
  }
  const int newId = firstFree >= 0 ? firstFree : static_cast<int>(list.size());
  list.insert(list.begin() + newId, MacroMemorySlot{newId, grpGuid, macGuid, 1});
  memId = newId;
}

void KeyboardConfigModel::RebuildMacroMemoryLists() {
  for (auto& list : macroMemory) list.clear();
  for (size_t s = 0; s < macroMemory.size() && s < slotMaps.size(); ++s) {
    for (const auto& [name, key] : slotMaps[s]) {
      if (IsMacroCode(key.keyCode)) CountLayer(macroMemory[s], key.memMacId, key.grpGuid, key.macGuid);
      if (IsMacroCode(key.fnCode)) CountLayer(macroMemory[s], key.fnMemMacId, key.fnGrpGuid, key.fnMacGuid);
    }
  }
}

bool KeyboardConfigModel::ReleaseMacroMemorySlot(std::string_view grpGuid, std::string_view macGuid) {
  const int s = currentSlot;
  if (s < 0 || s >= kKeyMapSlots) return false;
  auto& list = macroMemory[static_cast<size_t>(s)];
  const auto it = std::find_if(list.begin(), list.end(), [&](const MacroMemorySlot& slot) {
    return slot.grpGuid == grpGuid && slot.macGuid == macGuid;
  });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace zorv
