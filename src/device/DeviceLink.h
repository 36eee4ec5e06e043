#pragma once

// The request blocks and the write and read dispatchers.
//
// The keyboard and mouse controllers never build frames. They fill the request block of
// their device kind (an opcode, a sub-command and that opcode's fields) and call
// DeviceWrite or DeviceRead; the dispatcher turns the block into command frames and, for a
// read, stores the reply back into the same block. On the wire every 16-bit value is
// little-endian except the configuration stamps, which are big-endian, and a colour
// (COLORREF 0x00BBGGRR) travels as green, red, blue.
//
// Every dispatcher and routine runs as one request routine under the transport's request
// lock, so requests from the UI thread and the two apply workers never interleave their
// frames. A kind's block is filled and read by one thread at a time (the controllers' busy
// flags see to it); the lock does not cover filling it.
//
// Results: a write returns the result of the last frame sent (1 or 0 on a wired link, the
// wireless component's value in wireless mode); a read returns 1 when the reply was stored
// and 0 when the exchange failed, in which case the block keeps its old values. Unknown
// opcodes and sub-commands send nothing and return 0. In wireless mode a read sends its
// request once and returns 1; the reply arrives later as a wireless event. The reads of
// the charge count, the polling rate and macros always use the wired exchange.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/FeatureTransport.h"
#include "device/MacroActions.h"
#include "device/MacroBytes.h"

namespace zorv {

// The values of one lighting mode as the device keeps them: a 25-byte header (mode and mode
// mask) at address 0 and a 25-byte record (p0 to p3 and seven colours) per mode at mode × 25.
struct LightingRequest {
  uint8_t mode = 0;
  uint8_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
  uint16_t modeMask = 0;
  std::array<uint32_t, 7> colors{};  // COLORREF
};

// The device keeps a lighting record for modes 1 to 8 only (the low six bits of the mode).
inline constexpr int kLightingRecords = 8;
// The address of a mode's lighting record, or nothing when the device keeps none for it.
std::optional<uint16_t> LightingRecordAddress(uint8_t mode);

// Opcodes of the request blocks.
enum : uint8_t {
  kOpStatus = 0x01,    // read: status; write: wireless connect
  kOpSettings = 0x02,  // sub-commands 1 stamps, 2 slot, 3 sleep, 4 power-down, 5 line, 6 lift-off, 7 charge
  kOpPollingRate = 0x03,
  kOpKeyAction = 0x04,
  kOpScrollKey = 0x05,
  kOpDpiTable = 0x06,
  kOpDpiColors = 0x07,
  kOpMacro = 0x08,
  kOpLighting = 0x09,
  kOpValues = 0x0A,  // sub-commands 1 and 5
  kOpBytes = 0x70,   // sub-commands 1 (8 bytes) and 2 (16 bytes)
  kOpBytes8 = 0x71,
  kOpWirelessReset = 0x81,  // write only
};

// The items of the settings request (kOpSettings), its sub-commands; the same on both kinds
// (the mouse has them all, the keyboard the first three). Sub-command 7, the charge, is read only.
enum class SettingsItem : uint8_t { Stamp = 1, Select = 2, SleepTime = 3, PowerDownTime = 4, Line = 5, LiftOff = 6 };

struct DeviceRequestBlock {
  // Head.
  uint8_t opcode = 0;
  uint8_t subCommand = 0;  // opcode 8: the macro's memory id on the device
  uint8_t which = 0;       // opcode 9 read in wireless mode: 1 the header, 2 the current mode's record

  // Opcode 1, read: the status.
  uint32_t linkState = 0;
  uint32_t battery = 0;  // bit 7 charging, bits 0-6 percent
  uint32_t statusValue = 0;
  // Opcode 1, write: the wireless connect.
  std::string deviceNames;
  uint64_t window = 0;
  uint32_t message = 0;

  // Opcode 2.
  uint8_t slot = 0;  // slot index or profile
  std::array<uint16_t, 4> stamps{};
  uint16_t sleepSeconds = 0;
  uint16_t powerDownSeconds = 0;
  uint8_t lineFlags = 0;
  uint8_t liftOffCode = 0;
  uint8_t chargeCount = 0;

  // Opcode 3: 1, 2, 4 or 8.
  uint8_t pollingRate = 0;

  // Opcodes 4, 5 and 8.
  uint16_t keyIndex = 0;
  std::array<uint8_t, 4> keyAction{};
  uint32_t scrollKey = 0;  // non-zero: the scroll-key actions of command 5
  MacroActions macro;      // opcode 8, with device action codes

  // Opcode 6: stage values use 16 bits; the packed stage bits hold two bits per stage.
  uint8_t stageMask = 0;
  std::array<uint32_t, 8> stageValues{};
  uint8_t stageCount = 0;
  uint32_t stageBits = 0;

  // Opcode 7.
  std::array<uint32_t, 8> stageColors{};  // COLORREF

  // Opcode 9.
  LightingRequest lighting;

  // Opcode 0x0A.
  uint8_t value1 = 0;
  uint8_t value5 = 0;

  // Opcodes 0x70 and 0x71.
  std::array<uint8_t, 8> bytes8{};
  std::array<uint8_t, 16> bytes16{};

  // Everything but the opcode and the sub-command back to zero.
  void ClearKeepingCommand();
};

// Eight consecutive 4-byte key actions, written in one frame by DeviceWrite with the batch
// flag.
struct KeyActionBatch {
  uint16_t startIndex = 0;
  std::array<uint8_t, 32> actions{};
};

class DeviceLink {
 public:
  explicit DeviceLink(PauseClock& clock);

  FeatureTransport& transport() { return transport_; }

  DeviceRequestBlock& Block(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? keyboardBlock_ : mouseBlock_;
  }
  DeviceRequestBlock& KeyboardBlock() { return keyboardBlock_; }
  DeviceRequestBlock& MouseBlock() { return mouseBlock_; }
  KeyActionBatch& Batch() { return batch_; }

  // Dispatches the opcode of the kind's block; with `batch` the key action batch is written
  // instead.
  int DeviceWrite(DeviceKind kind, bool batch = false);
  int DeviceRead(DeviceKind kind);

  // The routines behind the dispatchers.
  //
  // Key action: with the scroll-key flag, key index 0 or 1 is written by command 5
  // sub-command 0 and 10 or 11 by sub-command 1; otherwise a keyboard index 0-159 by command
  // 4 sub-command 0, 160-319 by sub-command 1, a mouse index 0-15 by sub-command 0. Any
  // other index sends nothing and returns 0. `length` is 4 for one action, 32 for eight.
  int WriteKeyAction(DeviceKind kind, uint16_t keyIndex, std::span<const uint8_t> action, uint32_t scrollKey,
                     uint8_t length);
  // Reads one action: index 0 or 1 with the scroll-key flag, 0 to 15 without.
  int ReadKeyAction(DeviceKind kind, uint16_t keyIndex, std::array<uint8_t, 4>& action, uint32_t scrollKey);
  // Writes the header and, for a mode whose low six bits are 1 to 8, the mode's record; the
  // result is the record's, 0 when there is none.
  int WriteLightingMode(DeviceKind kind, const LightingRequest& lighting);
  // Reads the header, then the record of the mode (also after a failed header read, with
  // the mode as given); the result is the record's.
  int ReadLightingMode(DeviceKind kind, LightingRequest& lighting, uint8_t which);
  int ReadColorTable(DeviceKind kind, std::array<uint32_t, 8>& colors);

  // The transfer of a macro's device bytes: cut into 32-byte pieces sent with command 8,
  // the memory id and the byte offset. With the scroll-key flag a key index of 10 or 11
  // stands for 0 or 1; a mouse key index must be 0 to 15 (else 0, nothing sent); a run over
  // 512 bytes is refused with -1. The result is the last piece's.
  int WriteMacroBytes(DeviceKind kind, uint16_t keyIndex, uint8_t memoryId, std::span<const uint8_t> bytes,
                      uint32_t scrollKey);
  // Downloads the bytes of the macro that the key plays (index 0 or 1 with the scroll-key
  // flag, 0 to 15 without), as long as their header says; empty when nothing could be read.
  std::vector<uint8_t> ReadMacroBytes(DeviceKind kind, uint16_t keyIndex, uint32_t scrollKey);
  // Opcode 8: the actions (device codes) encoded into the device's macro bytes
  // (MacroBytes.h) and sent with WriteMacroBytes. A macro that cannot be encoded sends
  // nothing: kMacroWriteTooLong (-1) above 512 bytes, kMacroWriteMoveRefused for a move the
  // device field cannot carry, kMacroWriteTooMany for more actions than the block holds.
  int WriteMacroActions(DeviceKind kind, uint16_t keyIndex, uint8_t memoryId, const MacroActions& actions,
                        uint32_t scrollKey);
  // Opcode 8, read: the macro the key plays, decoded; a zeroed record when nothing could be
  // read.
  MacroActions ReadMacroActions(DeviceKind kind, uint16_t keyIndex, uint32_t scrollKey);

 private:
  // Runs a read request. True when `reply` holds a reply to store; otherwise `result` is
  // the routine's: 1 when the request went over the air (the reply comes later as a
  // wireless event), 0 when the exchange failed. `wiredOnly` reads use the wired exchange
  // also in wireless mode.
  bool Request(DeviceKind kind, uint8_t command, uint8_t sub, uint16_t address, uint8_t length,
               CommandReport& reply, int& result, bool wiredOnly = false);
  // The wired exchange into a cleared `reply`; true when a reply came.
  bool Exchange(DeviceKind kind, uint8_t command, uint8_t sub, uint16_t address, uint8_t length,
                CommandReport& reply);
  int Send(DeviceKind kind, uint8_t command, uint8_t sub, uint16_t address, std::span<const uint8_t> data);
  int WriteSettings(DeviceKind kind, const DeviceRequestBlock& b);
  int ReadSettings(DeviceKind kind, DeviceRequestBlock& b);
  int ReadValues(DeviceKind kind, DeviceRequestBlock& b);

  FeatureTransport transport_;
  DeviceRequestBlock keyboardBlock_;
  DeviceRequestBlock mouseBlock_;
  KeyActionBatch batch_;
};

}  // namespace zorv
