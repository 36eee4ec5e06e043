#pragma once

// The records of the keyboard configuration: one named profile and one macro held in a
// slot's device macro memory (the lighting records are shared with the mouse).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "deviceconfig/LightingRecords.h"
#include "keys/KeyCodes.h"

namespace zorv {

// The keyboard keeps four slots' worth of key maps and stamps, three slots' worth of
// lighting sets, and uses slots 0 and 1.
inline constexpr int kKeyMapSlots = 4;
inline constexpr int kLedSetSlots = 3;
inline constexpr int kUsedSlots = 2;
inline constexpr int kMatrixRows = 20;    // key matrix rows 0..19
inline constexpr int kMatrixColumns = 8;  // key matrix columns 0..7
inline constexpr const char* kNoMatrixPos = "Null1";

// One named keyboard profile.
struct ProfileRecord {
  bool applied = false;      // slot 0 or 1 holds it
  int slot = 0;              // the slot its file names; decides nothing
  std::string internalName;  // "Profile" + its number: file name and [AddProfile] key
  std::string displayName;   // what the user sees (UTF-8)
  // Whether keys, lighting and slot hold the file's content: the slots' profiles are read with
  // the list, the others when first used (KeyboardProfiles::ReadProfile).
  bool read = false;
  KeyMap keys;
  LedSet lighting;
  bool operator==(const ProfileRecord&) const = default;
};

// One macro in a slot's device macro memory.
struct MacroMemorySlot {
  int memId = 0;        // the id under which the macro is uploaded (the keys' MemMacId/FnMemMacId)
  std::string grpGuid;  // the macro's group
  std::string macGuid;  // the macro
  int refCount = 0;     // key layers of the slot that use it
  bool operator==(const MacroMemorySlot&) const = default;
};

}  // namespace zorv
