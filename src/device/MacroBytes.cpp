/*
 * Turns a macro's action block into the byte run for the device and back. The run starts with the
 * repeat count and the number of bytes after the four header bytes, both low byte first; then come
 * the actions, whose lengths depend on code and delay. EncodeMacroBytes measures the block first
 * and returns no bytes when that fails. ActionLength and EncodeAction must keep the same delay
 * limits, or the length in the header would not match the bytes written.
 */
#include "device/MacroBytes.h"

#include <algorithm>

namespace zorv {
namespace {

constexpr uint8_t kExtensionMarker = 0xFF;
constexpr uint8_t kDpiCode = 0xFD;
constexpr uint8_t kMoveCode = 0xFE;

bool IsKeyCode(uint8_t code) { return code >= 0x04 && code <= 0xEC; }

// The signed distance a move sends on one axis. For the move states 3 to 6 the stored
// value is a distance and the state gives its direction; other states carry the value as
// the signed 16-bit number it already is.
bool MoveAxis(uint16_t stored, bool directed, bool negate, int16_t& out) {
  if (!directed) {
    out = static_cast<int16_t>(stored);
    return true;
  }
  // Worked out as int so that the range can be tested: 32768 negated is -32768 and fits, while
  // 32768 kept positive does not.
  const int value = negate ? -static_cast<int>(stored) : static_cast<int>(stored);
  if (value < INT16_MIN || value > INT16_MAX) return false;
  out = static_cast<int16_t>(value);
  return true;
}

bool MoveValues(uint8_t state, MacroValue v, int16_t& x, int16_t& y) {
  // State 3 negates both axes, 4 only x, 5 only y, 6 neither: state 4 with 10 and 20 sends -10 and
  // 20.
  const bool directed = state >= 3 && state <= 6;
  const bool negateX = state == 3 || state == 4;
  const bool negateY = state == 3 || state == 5;
  return MoveAxis(v.x, directed, negateX, x) && MoveAxis(v.y, directed, negateY, y);
}

// Bytes that action i takes, given the length of the action before it (0 for the first).
size_t ActionLength(const MacroActions& a, int i, size_t previous) {
  const uint8_t code = a.macVal[i];
  const uint32_t delay = a.macDly[i];
  // A key has seven bits for its delay, a DPI action none and a move a whole byte; a delay that
  // does not fit adds four bytes, the marker and a 24-bit number.
  if (IsKeyCode(code)) return delay <= 127 ? 2 : 6;
  if (code == kDpiCode) return delay == 0 ? 2 : 6;
  if (code == kMoveCode) return delay <= 255 ? 6 : 10;
  return previous == 0 ? 1 : previous;
}

void Put24(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value >> 16));
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void EncodeAction(const MacroActions& a, int i, size_t length, std::vector<uint8_t>& out) {
  const uint8_t code = a.macVal[i];
  const uint32_t delay = a.macDly[i];
  out.push_back(code);
  if (IsKeyCode(code)) {
    const uint8_t release = a.macSta[i] == 1 ? 0x00 : 0x80;
    if (delay <= 127) {
      out.push_back(static_cast<uint8_t>(delay | release));
    } else {
      // A press of key 0x04 with delay 1000 becomes 04 7F FF 69 03 00: 127 in the low seven bits,
      // then 1000 - 127 = 873.
      out.push_back(static_cast<uint8_t>(0x7F | release));
      out.push_back(kExtensionMarker);
      Put24(out, delay - 127);
    }
  } else if (code == kDpiCode) {
    out.push_back(static_cast<uint8_t>(a.extVal[i].x));
    if (delay != 0) {
      out.push_back(kExtensionMarker);
      Put24(out, delay);
    }
  } else if (code == kMoveCode) {
    int16_t x = 0;
    int16_t y = 0;
    MoveValues(a.macSta[i], a.extVal[i], x, y);  // checked by MeasureMacroBytes
    // Delay 255 is a plain 0xFF here with no extension; delay 300 writes 0xFF too, and the
    // extension carries the other 45.
    out.push_back(delay <= 255 ? static_cast<uint8_t>(delay) : kExtensionMarker);
    Put16(out, static_cast<uint16_t>(x));
    Put16(out, static_cast<uint16_t>(y));
    if (delay > 255) {
      out.push_back(kExtensionMarker);
      Put24(out, delay - 255);
    }
  } else {
    // The code byte is already out, so length - 1 zeros fill up the measured length.
    out.insert(out.end(), length - 1, 0);
  }
}

uint32_t Get24(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16);
}

uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

MacroBytesSize MeasureMacroBytes(const MacroActions& actions) {
  MacroBytesSize result;
  // Must come before the loop, which would otherwise index past the 500 places.
  if (actions.num > kMaxMacroActions) {
    result.error = MacroBytesError::TooManyActions;
    return result;
  }
  size_t total = 4;
  size_t previous = 0;
  for (int i = 0; i < actions.num; ++i) {
    if (actions.macVal[i] == kMoveCode) {
      int16_t x = 0;
      int16_t y = 0;
      if (!MoveValues(actions.macSta[i], actions.extVal[i], x, y)) {
        result.error = MacroBytesError::MoveOutOfRange;
        result.action = i;
        return result;
      }
    }
    previous = ActionLength(actions, i, previous);
    total += previous;
  }
  result.size = total;
  return result;
}

EncodedMacro EncodeMacroBytes(const MacroActions& actions) {
  EncodedMacro result;
  const MacroBytesSize size = MeasureMacroBytes(actions);
  if (size.error != MacroBytesError::None) {
    result.error = size.error;
    result.action = size.action;
    return result;
  }
  if (size.size > kMacroBytesLimit) {
    result.error = MacroBytesError::TooLong;
    return result;
  }
  std::vector<uint8_t>& out = result.bytes;
  out.reserve(size.size);
  Put16(out, actions.macRpt);
  Put16(out, static_cast<uint16_t>(size.size - 4));
  // Starts from 0 as in MeasureMacroBytes, so that each action gets the length that was measured.
  size_t previous = 0;
  for (int i = 0; i < actions.num; ++i) {
    previous = ActionLength(actions, i, previous);
    EncodeAction(actions, i, previous, out);
  }
  return result;
}

MacroActions DecodeMacroBytes(std::span<const uint8_t> bytes) {
  MacroActions a;
  if (bytes.size() < 4) return a;
  a.macRpt = Get16(bytes, 0);
  // The run ends at the shorter of the buffer and the declared length: a 64-byte buffer with 4 in
  // the length field is read up to byte 7, and the rest is ignored.
  const size_t total = std::min(bytes.size(), static_cast<size_t>(Get16(bytes, 2)) + 4);
  // An extension follows an action when its marker lies inside the run.
  auto marked = [&](size_t at) { return at < total && bytes[at] == kExtensionMarker; };

  size_t pos = 4;
  int slot = 0;
  int decoded = 0;
  while (pos < total && slot < kMaxMacroActions) {
    const uint8_t code = bytes[pos];
    size_t step = 2;
    if (IsKeyCode(code)) {
      if (pos + 2 > total) break;
      a.macVal[slot] = code;
      a.macSta[slot] = (bytes[pos + 1] & 0x80) != 0 ? 2 : 1;
      a.macDly[slot] = bytes[pos + 1] & 0x7F;
      if (marked(pos + 2)) {
        // An action cut off by the end of the run stops the decoding. Its place may already hold
        // values, but num does not count it, so readers must stop at num.
        if (pos + 6 > total) break;
        // An extended key holds 127 in its low seven bits, so the sum gives back 127 + 873 = 1000.
        a.macDly[slot] += Get24(bytes, pos + 3);
        step = 6;
      }
      ++decoded;
    } else if (code == kDpiCode) {
      if (pos + 2 > total) break;
      a.macVal[slot] = code;
      a.extVal[slot].x = bytes[pos + 1];
      if (marked(pos + 2)) {
        if (pos + 6 > total) break;
        // Assigned, not added: a DPI action has no delay bits outside its extension.
        a.macDly[slot] = Get24(bytes, pos + 3);
        step = 6;
      }
      ++a.numCpi;
      ++decoded;
    } else if (code == kMoveCode) {
      if (pos + 6 > total) break;
      a.macVal[slot] = code;
      a.macDly[slot] = bytes[pos + 1];
      // The signed distance is kept as its raw 16 bits and the state stays 0, so -5 is stored as
      // 0xFFFB and encodes to the same bytes again.
      a.extVal[slot].x = Get16(bytes, pos + 2);
      a.extVal[slot].y = Get16(bytes, pos + 4);
      step = 6;
      if (marked(pos + 6)) {
        if (pos + 10 > total) break;
        a.macDly[slot] += Get24(bytes, pos + 7);
        step = 10;
      }
      ++a.numXY;
      ++decoded;
    } else {
      // A code the device format does not define: its two bytes are passed over and it takes
      // no action place, so that the actions 0 to num - 1 are exactly the ones decoded.
      pos += step;
      continue;
    }
    pos += step;
    ++slot;
  }
  a.num = static_cast<uint16_t>(decoded);
  return a;
}

// The action index counts from 0 and appears just in the text for MoveOutOfRange.
std::string DescribeMacroBytesError(MacroBytesError error, int action) {
  switch (error) {
    case MacroBytesError::None:
      return "no error";
    case MacroBytesError::TooManyActions:
      return "the macro holds more than " + std::to_string(kMaxMacroActions) + " actions";
    case MacroBytesError::MoveOutOfRange:
      return "move action " + std::to_string(action) +
             " has a distance that the device's signed 16-bit field cannot carry";
    case MacroBytesError::TooLong:
      return "the macro takes more than " + std::to_string(kMacroBytesLimit) + " bytes on the device";
  }
  return "unknown error";
}

}  // namespace zorv
