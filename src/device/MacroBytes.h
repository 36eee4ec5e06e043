#pragma once

// The byte run in which a device keeps one macro in its macro memory, and the conversion
// of a MacroActions block (with device action codes) to and from it.
//
// Layout, all values little-endian: bytes 0-1 the repeat count, bytes 2-3 the number of
// action bytes that follow, then the actions:
//   key or button 0x04-0xEC   code, delay|release bit       (+ 0xFF, 24-bit delay - 127)
//   0xFD DPI level            code, level                   (+ 0xFF, 24-bit delay)
//   0xFE move                 code, delay, x, y (signed 16)  (+ 0xFF, 24-bit delay - 255)
//   any other code            code padded with zeros to the previous action's length
// The loop mode is not part of the run; it travels in the key action that plays the macro.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/MacroActions.h"

namespace zorv {

// Results of the macro upload (DeviceLink::WriteMacroActions) beside a frame's result.
inline constexpr int kMacroWriteTooLong = -1;
inline constexpr int kMacroWriteMoveRefused = -2;
inline constexpr int kMacroWriteTooMany = -3;

// The device takes at most this many bytes for one macro, header included.
inline constexpr size_t kMacroBytesLimit = 512;
// The run travels in pieces of this size (the data of one command frame).
inline constexpr size_t kMacroPieceSize = 32;

enum class MacroBytesError {
  None,
  TooManyActions,  // num is above kMaxMacroActions
  MoveOutOfRange,  // a move distance that the device's signed 16-bit field cannot carry
  TooLong,         // the run is longer than kMacroBytesLimit (EncodeMacroBytes only)
};

struct MacroBytesSize {
  size_t size = 0;  // bytes of the whole run, header included; valid when error is None
  MacroBytesError error = MacroBytesError::None;
  int action = -1;  // the action that cannot be encoded, for MoveOutOfRange
};

// The length of the run the encoder makes of these actions (device codes), or why it
// cannot make one. Does not apply the length limit.
MacroBytesSize MeasureMacroBytes(const MacroActions& actions);

struct EncodedMacro {
  std::vector<uint8_t> bytes;  // empty unless error is None
  MacroBytesError error = MacroBytesError::None;
  int action = -1;
};

// Encodes the actions (device codes) into the device's run; refuses with TooLong above
// kMacroBytesLimit, and with the other errors of MeasureMacroBytes.
EncodedMacro EncodeMacroBytes(const MacroActions& actions);

// Decodes a run read back from a device. Reads nothing past the bytes given or past the
// length the run's header announces; an action cut short ends the decoding. Keys, DPI and
// move actions fill places 0 to num - 1 in order; other codes are passed over (two bytes).
MacroActions DecodeMacroBytes(std::span<const uint8_t> bytes);

// A line for the log about an encoding that was refused.
std::string DescribeMacroBytesError(MacroBytesError error, int action);

}  // namespace zorv
