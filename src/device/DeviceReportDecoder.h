#pragma once

// Input report 5 turned into device events (DeviceEvent.h). Byte 0 is the report id.
//
//   byte  mouse                                   keyboard
//   1     link of a wireless mouse (0 none)       bit 0: link of a wireless keyboard;
//                                                 bits 4-7: 4 knob, 3 status, other: keys
//   2-3   buttons 0-7, 8-15 (bit set: pressed)    knob: byte 2 bit 7 up, bits 0-6 value;
//                                                 status: byte 2 non-zero: device reset,
//                                                 else byte 3 slot, byte 4 device mode;
//                                                 keys: bytes 2..21, byte p bit b is the
//                                                 key at matrix place "p_b"
//   6, 7  profile byte, rate byte
//   8, 9  DPI stage, function byte
//
// The decoding reads the keyboard's and the mouse's configuration, which belong to the UI
// thread, so it runs there: the readers hand their reports over (DeviceEvents.h) and the
// wireless path runs on the UI thread anyway. The key and button states (shared by every
// source), the Fn states of each source and the two flags are therefore UI-thread state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "device/DeviceEvent.h"
#include "device/DeviceFeatureMaps.h"

namespace zorv {

inline constexpr int kMatrixKeys = 160;
inline constexpr int kMouseButtons = 16;
inline constexpr int kWirelessSource = -1;  // the source of reports from the wireless link

// Base-layer and Fn-layer codes of one keyboard key; 255 (no function) for both when no key
// sits at a place.
struct KeyCodePair {
  int base = 255;
  int fn = 255;
};
using MatrixKeyCodes = std::array<KeyCodePair, kMatrixKeys>;  // by row * 8 + column

// The keyboard side of the decoding (UI thread).
class KeyboardReportTarget {
 public:
  virtual ~KeyboardReportTarget() = default;
  // The keys of the current slot's key map by matrix place.
  virtual MatrixKeyCodes MatrixKeys() = 0;
  // The current slot's knob key for the direction; nothing when the key map lacks it.
  virtual std::optional<KeyCodePair> KnobKey(bool up) = 0;
  // The device reports that it was reset; `wired`: no wireless link is up.
  virtual void DeviceWasReset(bool wired) = 0;
  // The device reports its current slot and lighting mode (device mode number). True when
  // this changed the page's slot or lighting mode.
  virtual bool DeviceSlotAndMode(int slot, int deviceMode) = 0;
};

// The mouse side of the decoding (UI thread): the current profile's key table and DPI stages.
class MouseButtonModel {
 public:
  virtual ~MouseButtonModel() = default;
  // The function type of the key "btn_MouseKey_Click<keyNumber>"; nothing when the table
  // has no such key.
  virtual std::optional<int> KeyFunctionType(int keyNumber) = 0;
  virtual int DpiStageCount() = 0;
  virtual bool DpiStageEnabled(int stage) = 0;  // stage 0-based
};

class DeviceReportDecoder {
 public:
  // `wirelessMode` tells whether the wireless link is up (any thread may answer it).
  DeviceReportDecoder(DeviceEventQueue& queue, DeviceFeatureMaps& maps, std::function<bool()> wirelessMode);

  // Null: reports of that side produce nothing.
  void SetKeyboard(KeyboardReportTarget* keyboard) { keyboard_ = keyboard; }
  void SetMouse(MouseButtonModel* mouse) { mouse_ = mouse; }

  // A source starts with Fn not held (a reader calls it when it starts).
  void ResetSource(int source);

  // DecodeKeyboardReport, by the high four bits of byte 1; `source` is the reader's entry
  // index or kWirelessSource. A report shorter than its layout (keys 22 bytes, status 5,
  // knob 3) is cut off: it changes nothing and makes no event.
  void DecodeKeyboardReport(std::span<const uint8_t> report, int deviceIndex, int source);
  // The button changes of a mouse report (10 bytes; a shorter one changes nothing);
  // `mouseFolder` holds the feature file of the maps.
  void DecodeMouseReport(std::span<const uint8_t> report, int entryIndex,
                         const std::filesystem::path& mouseFolder);

  // The entry of the keyboard that reported a reset while no wireless link was up, -1 when
  // none did (the device-change road reads and clears it).
  int ResetReportEntry() const { return resetEntry_; }
  void ClearResetReportFlag() { resetEntry_ = -1; }
  // A status report changed the slot or mode: the next change of a key other than Fn makes
  // no event (Fn's own changes are always followed).
  bool StatusSkip() const { return statusSkip_; }

 private:
  struct FnState {
    bool held = false;   // the key with base code 241 is down
    bool combo = false;  // Fn was held when the last other key went down
  };
  void Queue(const DeviceEvent& event);
  void DecodeKnob(const std::array<uint8_t, 64>& r, int deviceIndex, const FnState& fn);
  void DecodeStatus(const std::array<uint8_t, 64>& r, int deviceIndex);
  void DecodeKeys(const std::array<uint8_t, 64>& r, int deviceIndex, FnState& fn);

  DeviceEventQueue& queue_;
  DeviceFeatureMaps& maps_;
  std::function<bool()> wirelessMode_;
  KeyboardReportTarget* keyboard_ = nullptr;
  MouseButtonModel* mouse_ = nullptr;
  std::array<uint8_t, kMatrixKeys> keyStates_{};
  std::array<uint8_t, kMouseButtons> buttonStates_{};
  std::map<int, FnState> fn_;
  bool statusSkip_ = false;
  int resetEntry_ = -1;
};

// The keyboard codes that make events: profile keys and the lighting and knob functions.
inline bool IsProfileKeyCode(int code) { return code >= 312 && code <= 314; }
inline bool IsKnobFunctionCode(int code) {
  return (code >= 306 && code <= 309) || (code >= 319 && code <= 322);
}
inline bool IsFunctionKeyCode(int code) { return IsKnobFunctionCode(code) || (code >= 325 && code <= 328); }

}  // namespace zorv
