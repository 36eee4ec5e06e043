#pragma once

// What a page asks its device controller to send: a value naming the change. Both kinds'
// controllers take it through one verb (RequestApply, or PostApply from the event loop).
//
//   Setting(s)     a partial run: the one setting `s` of the slot or profile, sent when the
//                  device holds the rest of it (else the controller writes the slot whole)
//   Full()         a full run: the device's slot and stamps are read, and the slot is written
//                  whole when the device does not hold it
//   SlotSwitch(n)  a full run that also has the device select slot or profile `n`
//
// `slot`, when given, becomes the controller's current slot or profile first. Whether a
// request counts as the user's change (not the page filling its own controls) is the page's
// to decide before it asks.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv {

// The one setting of a partial run.
enum class ApplySetting : uint8_t {
  Power,       // the keyboard's sleep time; one of the mouse's power settings
  ReportRate,  // the report (polling) rate
  Key,         // the last edited key's action, and its macro
  FireKeys,    // every fire key of the mouse's profile (its fire interval changed)
  ScrollKey,   // the keyboard's edited scroll key
  DpiTable,
  DpiColours,
  Lighting,
};

// The setting's name in the log.
constexpr std::string_view ApplySettingName(ApplySetting setting) {
  switch (setting) {
    case ApplySetting::Power: return "power";
    case ApplySetting::ReportRate: return "report rate";
    case ApplySetting::Key: return "key";
    case ApplySetting::FireKeys: return "fire keys";
    case ApplySetting::ScrollKey: return "scroll key";
    case ApplySetting::DpiTable: return "DPI table";
    case ApplySetting::DpiColours: return "DPI colours";
    case ApplySetting::Lighting: return "lighting";
  }
  return "setting";
}

struct ApplyRequest {
  enum class Run : uint8_t { Setting, Full, SlotSwitch };

  Run run = Run::Full;
  ApplySetting setting = ApplySetting::Key;  // a Setting run's; unused by the others
  std::optional<int> slot;                   // becomes current first; none: the current one stays

  static constexpr ApplyRequest Setting(ApplySetting setting, std::optional<int> slot = std::nullopt) {
    return {Run::Setting, setting, slot};
  }
  static constexpr ApplyRequest Full(std::optional<int> slot = std::nullopt) { return {Run::Full, {}, slot}; }
  static constexpr ApplyRequest SlotSwitch(int slot) { return {Run::SlotSwitch, {}, slot}; }

  // The run compares the whole slot with the device's (and writes it whole where it differs).
  constexpr bool Whole() const { return run != Run::Setting; }
  bool operator==(const ApplyRequest&) const = default;
};

}  // namespace zorv
