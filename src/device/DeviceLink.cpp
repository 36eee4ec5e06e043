/*
 * Turns a filled request block into command frames and, on a read, unpacks the reply into the same
 * block. DeviceWrite and DeviceRead take the request lock, switch on the opcode and hand the
 * larger jobs to a routine per feature. The private helpers take no lock and count on their
 * caller's, while the public routines take it around their own frames and so take it again when a
 * dispatcher calls them. Offsets into a reply count from its data bytes, not from the start of the
 * report.
 */
#include "device/DeviceLink.h"

#include <algorithm>
#include <string>

#include "platform/Log.h"

namespace zorv {

namespace {

constexpr size_t kMacroLimit = 512;
constexpr size_t kMacroPiece = 32;
// Both lighting blocks have this size: in a record, 4 parameter bytes and 7 colours of 3 bytes
// make 25. It is also the step between record addresses.
constexpr size_t kLightingBlock = 25;

uint8_t Lo(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t Hi(uint32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

// Low byte first: 0x012C goes out as 2C 01. Bits above the low 16 are dropped, which matters for
// the stage values and stage bits, kept in 32-bit fields.
void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(Lo(v));
  out.push_back(Hi(v));
}

// A COLORREF (0x00BBGGRR) travels as green, red, blue.
void PutColor(std::vector<uint8_t>& out, uint32_t color) {
  // With 0x00FF8040 (blue FF, green 80, red 40) the bytes appended are 80, 40, FF.
  out.push_back(static_cast<uint8_t>((color >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(color & 0xFF));
  out.push_back(static_cast<uint8_t>((color >> 16) & 0xFF));
}

uint32_t ColorFromWire(const uint8_t* grb) {
  return static_cast<uint32_t>(grb[1]) | (static_cast<uint32_t>(grb[0]) << 8) |
         (static_cast<uint32_t>(grb[2]) << 16);
}

// The reply's data bytes: data byte 0 is report byte 9.
const uint8_t* Data(const CommandReport& reply) { return reply.data() + 9; }
uint16_t DataLe16(const CommandReport& reply, size_t at) {
  return static_cast<uint16_t>(Data(reply)[at] | (Data(reply)[at + 1] << 8));
}

}  // namespace

void DeviceRequestBlock::ClearKeepingCommand() {
  const uint8_t op = opcode;
  const uint8_t sub = subCommand;
  *this = DeviceRequestBlock{};
  opcode = op;
  subCommand = sub;
}

DeviceLink::DeviceLink(PauseClock& clock) : transport_(clock) {}

// The length passed on is one byte, so a run must stay within 255 bytes; the longest that reaches
// this is a 32-byte macro piece. The caller must hold the request lock.
int DeviceLink::Send(DeviceKind kind, uint8_t command, uint8_t sub, uint16_t address,
                     std::span<const uint8_t> data) {
  return transport_.SendDeviceCommand(kind, command, sub, address, static_cast<uint8_t>(data.size()), data);
}

bool DeviceLink::Request(DeviceKind kind, uint8_t command, uint8_t sub, uint16_t address, uint8_t length,
                         CommandReport& reply, int& result, bool wiredOnly) {
  if (!wiredOnly && transport_.WirelessMode(kind)) {
    // The command goes out with the read bit set and no reply is taken here; false with result 1
    // tells the caller to return without touching its fields.
    transport_.SendDeviceCommand(kind, static_cast<uint8_t>(command | kReadRequestBit), sub, address, length);
    result = 1;
    return false;
  }
  result = 0;
  return Exchange(kind, command, sub, address, length, reply);
}

bool DeviceLink::Exchange(DeviceKind kind, uint8_t command, uint8_t sub, uint16_t address, uint8_t length,
                          CommandReport& reply) {
  // Clearing matters where one buffer serves two exchanges, as in ReadLightingMode: no byte of the
  // first reply can pass for part of the second.
  reply.fill(0);
  return transport_.ReadExchange(kind, command, sub, address, length, reply);
}

// ---- writes ----

int DeviceLink::DeviceWrite(DeviceKind kind, bool batch) {
  // Held until the write is done, across all the frames it sends. Routines called from here take
  // the same lock again on this thread, so it has to allow nested locking.
  const auto lock = transport_.LockRequests(kind);
  // The batch does not look at the block or its opcode. The zero scroll key selects the plain key
  // command, and 32 bytes cover eight 4-byte actions: a start index of 8 fills addresses 32 to 63.
  if (batch) return WriteKeyAction(kind, batch_.startIndex, batch_.actions, 0, 32);
  const DeviceRequestBlock& b = Block(kind);
  switch (b.opcode) {
    case kOpStatus:  // the wireless connect; its result is not the component's
      if (const auto component = transport_.WirelessComponent()) {
        // Taken after the request lock, here and in the reset below; keep that order, since taking
        // the two the other way round elsewhere could deadlock.
        const auto air = transport_.LockWireless();
        component->Connect(b.deviceNames, b.window, b.message);
      }
      return 0;
    case kOpSettings:
      return WriteSettings(kind, b);
    case kOpPollingRate: {
      const uint8_t code[] = {b.pollingRate};
      return Send(kind, kOpPollingRate, 0, 0, code);
    }
    case kOpKeyAction:
    case kOpScrollKey:
      // The scroll key field, not the opcode, decides which command is sent: opcode 4 with a
      // non-zero field and index 0, 1, 10 or 11 leaves as command 5.
      return WriteKeyAction(kind, b.keyIndex, b.keyAction, b.scrollKey, 4);
    case kOpDpiTable: {
      std::vector<uint8_t> data = {b.stageMask, b.stageCount};
      for (uint32_t v : b.stageValues) PutLe16(data, v);
      PutLe16(data, b.stageBits);
      return Send(kind, kOpDpiTable, 0, 0, data);
    }
    case kOpDpiColors: {
      std::vector<uint8_t> data;
      for (uint32_t c : b.stageColors) PutColor(data, c);
      return Send(kind, kOpDpiColors, 0, 0, data);
    }
    case kOpMacro:
      return WriteMacroActions(kind, b.keyIndex, b.subCommand, b.macro, b.scrollKey);
    case kOpLighting:
      return WriteLightingMode(kind, b.lighting);
    case kOpValues: {
      if (b.subCommand != 1 && b.subCommand != 5) return 0;
      const uint8_t value[] = {b.subCommand == 1 ? b.value1 : b.value5};
      return Send(kind, kOpValues, b.subCommand, 0, value);
    }
    case kOpBytes:
      if (b.subCommand == 1) return Send(kind, kOpBytes, 1, 0, b.bytes8);
      if (b.subCommand == 2) return Send(kind, kOpBytes, 2, 0, b.bytes16);
      return 0;
    case kOpBytes8:
      return Send(kind, kOpBytes8, 1, 0, b.bytes8);
    case kOpWirelessReset:
      if (const auto component = transport_.WirelessComponent()) {
        const auto air = transport_.LockWireless();
        const std::optional<int16_t> result = component->Reset();
        return result ? *result : 0;
      }
      return 0;
    default:
      return 0;
  }
}

int DeviceLink::WriteSettings(DeviceKind kind, const DeviceRequestBlock& b) {
  std::vector<uint8_t> data;
  switch (b.subCommand) {
    case 1:  // the stamp of one slot, big-endian, at slot × 2
      // Checked before indexing the four stamps; a higher slot sends nothing. Slot 2 holding
      // 0x1234 goes to address 4 as 12 34.
      if (b.slot >= b.stamps.size()) return 0;
      data = {Hi(b.stamps[b.slot]), Lo(b.stamps[b.slot])};
      return Send(kind, kOpSettings, 1, static_cast<uint16_t>(b.slot * 2), data);
    case 2:
      data = {b.slot};
      break;
    case 3:
      PutLe16(data, b.sleepSeconds);
      break;
    case 4:
      PutLe16(data, b.powerDownSeconds);
      break;
    case 5:
      data = {b.lineFlags};
      break;
    case 6:
      data = {b.liftOffCode};
      break;
    default:  // 7, the charge count, is read only
      return 0;
  }
  return Send(kind, kOpSettings, b.subCommand, 0, data);
}

// Picks command, sub-command and slot from the index, then sends to slot × 4. With a scroll key,
// index 11 becomes command 5, sub-command 1, slot 1, address 4; without one, keyboard index 165
// becomes command 4, sub-command 1, slot 5, address 20.
int DeviceLink::WriteKeyAction(DeviceKind kind, uint16_t keyIndex, std::span<const uint8_t> action,
                               uint32_t scrollKey, uint8_t length) {
  uint8_t command = kOpKeyAction;
  uint8_t sub = 0;
  uint16_t slotIndex = 0;
  if (scrollKey != 0 && keyIndex <= 1) {
    command = kOpScrollKey;
    slotIndex = keyIndex;
  } else if (scrollKey != 0 && (keyIndex == 10 || keyIndex == 11)) {
    command = kOpScrollKey;
    sub = 1;
    slotIndex = static_cast<uint16_t>(keyIndex - 10);
  } else if (scrollKey != 0) {
    return 0;
  } else if (kind == DeviceKind::Keyboard && keyIndex < 160) {
    slotIndex = keyIndex;
  } else if (kind == DeviceKind::Keyboard && keyIndex < 320) {
    sub = 1;
    slotIndex = static_cast<uint16_t>(keyIndex - 160);
  } else if (kind == DeviceKind::Mouse && keyIndex < 16) {
    slotIndex = keyIndex;
  } else {
    return 0;
  }
  const auto lock = transport_.LockRequests(kind);
  return transport_.SendDeviceCommand(kind, command, sub, static_cast<uint16_t>(slotIndex * 4), length,
                                      action);
}

// Where the device keeps the record of a lighting mode: the low six bits name the record
// (bit 6 is the mouse's power-save bit, bit 7 a flag of the keyboard's modes), and only
// records 1 to 8 exist. Writes and reads both go through here so that a read-back asks for
// the record the write stored.
std::optional<uint16_t> LightingRecordAddress(uint8_t mode) {
  // Mode 0x43 gives record 3 and address 75; the highest record, 8, starts at 200. Record 0 would
  // land on address 0, where the header is kept, so it is refused.
  const uint8_t record = mode & 0x3F;
  if (record < 1 || record > kLightingRecords) return std::nullopt;
  return static_cast<uint16_t>(record * kLightingBlock);
}

int DeviceLink::WriteLightingMode(DeviceKind kind, const LightingRequest& l) {
  const auto lock = transport_.LockRequests(kind);
  std::vector<uint8_t> header(kLightingBlock, 0);
  header[0] = l.mode;
  header[1] = Lo(l.modeMask);
  header[2] = Hi(l.modeMask);
  Send(kind, kOpLighting, 0, 0, header);
  const std::optional<uint16_t> record = LightingRecordAddress(l.mode);
  if (!record) return 0;
  std::vector<uint8_t> data = {l.p0, l.p1, l.p2, l.p3};
  for (uint32_t c : l.colors) PutColor(data, c);
  return Send(kind, kOpLighting, 0, *record, data);
}

int DeviceLink::WriteMacroBytes(DeviceKind kind, uint16_t keyIndex, uint8_t memoryId,
                                std::span<const uint8_t> bytes, uint32_t scrollKey) {
  // Only the range check below uses the key index; the frames carry the memory id and the offset.
  if (scrollKey != 0 && (keyIndex == 10 || keyIndex == 11)) keyIndex = static_cast<uint16_t>(keyIndex - 10);
  if (kind == DeviceKind::Mouse && keyIndex > 15) return 0;
  if (bytes.size() > kMacroLimit) return -1;
  const auto lock = transport_.LockRequests(kind);
  int result = 0;
  // 70 bytes go out as 32, 32 and 6 bytes at offsets 0, 32 and 64. An empty run sends nothing and
  // leaves the result 0.
  for (size_t offset = 0; offset < bytes.size(); offset += kMacroPiece) {
    const size_t n = std::min(kMacroPiece, bytes.size() - offset);
    result = Send(kind, kOpMacro, memoryId, static_cast<uint16_t>(offset), bytes.subspan(offset, n));
  }
  return result;
}

int DeviceLink::WriteMacroActions(DeviceKind kind, uint16_t keyIndex, uint8_t memoryId,
                                  const MacroActions& actions, uint32_t scrollKey) {
  // The key is checked before encoding, so a bad index returns 0 without a log line.
  // WriteMacroBytes maps the index again, which changes nothing: 10 is already 0 by then.
  if (scrollKey != 0 && (keyIndex == 10 || keyIndex == 11)) keyIndex = static_cast<uint16_t>(keyIndex - 10);
  if (kind == DeviceKind::Mouse && keyIndex > 15) return 0;
  const EncodedMacro encoded = EncodeMacroBytes(actions);
  switch (encoded.error) {
    case MacroBytesError::None:
      return WriteMacroBytes(kind, keyIndex, memoryId, encoded.bytes, scrollKey);
    case MacroBytesError::TooLong:
      return kMacroWriteTooLong;
    case MacroBytesError::MoveOutOfRange:
      LogWarning("macro " + std::to_string(memoryId) +
                 " not sent: " + DescribeMacroBytesError(encoded.error, encoded.action));
      return kMacroWriteMoveRefused;
    case MacroBytesError::TooManyActions:
      LogWarning("macro " + std::to_string(memoryId) +
                 " not sent: " + DescribeMacroBytesError(encoded.error, encoded.action));
      return kMacroWriteTooMany;
  }
  return 0;
}

// ---- reads ----

int DeviceLink::DeviceRead(DeviceKind kind) {
  const auto lock = transport_.LockRequests(kind);
  DeviceRequestBlock& b = Block(kind);
  CommandReport reply{};
  const uint8_t* d = Data(reply);
  int result = 0;
  switch (b.opcode) {
    case kOpStatus:
      if (!Request(kind, kOpStatus, 0, 0, 3, reply, result)) return result;
      b.linkState = d[0];
      b.battery = d[1];
      b.statusValue = d[2];
      return 1;
    case kOpSettings:
      return ReadSettings(kind, b);
    case kOpPollingRate:
      // Always the wired exchange (also in wireless mode); a failed read returns 0 and the
      // block keeps its old code.
      if (!Exchange(kind, kOpPollingRate, 0, 0, 1, reply)) return 0;
      b.pollingRate = d[0];
      return 1;
    case kOpKeyAction:
      return ReadKeyAction(kind, b.keyIndex, b.keyAction, 0);
    case kOpScrollKey:
      return ReadKeyAction(kind, b.keyIndex, b.keyAction, b.scrollKey);
    case kOpDpiTable:
      if (!Request(kind, kOpDpiTable, 0, 0, 20, reply, result)) return result;
      b.stageMask = d[0];
      b.stageCount = d[1];
      for (size_t k = 0; k < b.stageValues.size(); ++k) b.stageValues[k] = d[2 + k];
      return 1;
    case kOpDpiColors:
      return ReadColorTable(kind, b.stageColors);
    case kOpMacro:
      b.macro = ReadMacroActions(kind, b.keyIndex, b.scrollKey);
      return 1;
    case kOpLighting:
      return ReadLightingMode(kind, b.lighting, b.which);
    case kOpValues:
    case kOpBytes:
    case kOpBytes8:
      return ReadValues(kind, b);
    default:
      return 0;
  }
}

int DeviceLink::ReadSettings(DeviceKind kind, DeviceRequestBlock& b) {
  // Reply lengths indexed by sub-command; entry 0 is a filler, since sub-commands start at 1. The
  // 8 is four 2-byte stamps. The range check below has to match the table's size.
  static constexpr uint8_t kLength[] = {0, 8, 1, 2, 2, 1, 1, 1};
  if (b.subCommand < 1 || b.subCommand > 7) return 0;
  CommandReport reply{};
  const uint8_t* d = Data(reply);
  const bool wiredOnly = b.subCommand == 7;  // the charge count
  int result = 0;
  if (!Request(kind, kOpSettings, b.subCommand, 0, kLength[b.subCommand], reply, result, wiredOnly))
    return result;
  switch (b.subCommand) {
    case 1:
      for (size_t i = 0; i < b.stamps.size(); ++i)
        b.stamps[i] = static_cast<uint16_t>((d[2 * i] << 8) | d[2 * i + 1]);
      break;
    case 2:
      b.slot = d[0];
      break;
    case 3:
      b.sleepSeconds = DataLe16(reply, 0);
      break;
    case 4:
      b.powerDownSeconds = DataLe16(reply, 0);
      break;
    case 5:
      b.lineFlags = d[0];
      break;
    case 6:
      b.liftOffCode = d[0];
      break;
    case 7:
      b.chargeCount = d[0];
      break;
  }
  return 1;
}

// Chooses the field first and stores through one span at the end, so a single request and copy
// serve the three opcodes. Opcode 0x71 ignores the block's sub-command, asks with 1 and shares
// bytes8 with opcode 0x70, sub-command 1.
int DeviceLink::ReadValues(DeviceKind kind, DeviceRequestBlock& b) {
  uint8_t sub = b.subCommand;
  uint8_t length = 1;
  std::span<uint8_t> target;
  if (b.opcode == kOpValues) {
    if (sub != 1 && sub != 5) return 0;
    target = std::span<uint8_t>(sub == 1 ? &b.value1 : &b.value5, 1);
  } else if (b.opcode == kOpBytes && (sub == 1 || sub == 2)) {
    length = sub == 1 ? 8 : 16;
    target = sub == 1 ? std::span<uint8_t>(b.bytes8) : std::span<uint8_t>(b.bytes16);
  } else if (b.opcode == kOpBytes8) {
    sub = 1;
    length = 8;
    target = b.bytes8;
  } else {
    return 0;
  }
  CommandReport reply{};
  int result = 0;
  if (!Request(kind, b.opcode, sub, 0, length, reply, result)) return result;
  // As many bytes as the reply says, no more than the field holds.
  const size_t n = std::min<size_t>(reply[8], target.size());
  std::copy_n(Data(reply), n, target.begin());
  return 1;
}

// Reads go out with sub-command 0 only, so the ranges are narrower than those of WriteKeyAction:
// index 15, the highest, is read at address 60.
int DeviceLink::ReadKeyAction(DeviceKind kind, uint16_t keyIndex, std::array<uint8_t, 4>& action,
                              uint32_t scrollKey) {
  const bool inRange = scrollKey != 0 ? keyIndex <= 1 : keyIndex <= 15;
  const uint8_t command = scrollKey != 0 ? kOpScrollKey : kOpKeyAction;
  const auto lock = transport_.LockRequests(kind);
  if (transport_.WirelessMode(kind)) {
    if (inRange)
      transport_.SendDeviceCommand(kind, static_cast<uint8_t>(command | kReadRequestBit), 0,
                                   static_cast<uint16_t>(keyIndex * 4), 4);
    return 1;
  }
  if (!inRange) return 0;
  CommandReport reply{};
  if (!Exchange(kind, command, 0, static_cast<uint16_t>(keyIndex * 4), 4, reply)) return 0;
  std::copy_n(Data(reply), 4, action.begin());
  return 1;
}

int DeviceLink::ReadLightingMode(DeviceKind kind, LightingRequest& l, uint8_t which) {
  const auto lock = transport_.LockRequests(kind);
  if (transport_.WirelessMode(kind)) {
    // `which` counts only here: 1 asks for the header at address 0, 2 for the record of the mode
    // in `l`; other values, or a mode without a record, send nothing.
    const std::optional<uint16_t> address =
        which == 1 ? std::optional<uint16_t>(0) : which == 2 ? LightingRecordAddress(l.mode) : std::nullopt;
    if (address) {
      transport_.SendDeviceCommand(kind, kOpLighting | kReadRequestBit, 0, *address, kLightingBlock);
      transport_.clock().Pause(kMissPause);
    }
    return 1;
  }
  CommandReport reply{};
  const uint8_t* d = Data(reply);
  const bool header = Exchange(kind, kOpLighting, 0, 0, kLightingBlock, reply);
  if (header) {
    // The mode is stored before the record address is worked out, so the record read is the one of
    // the mode just received.
    l.mode = d[0];
    l.modeMask = DataLe16(reply, 1);
  }
  // The record of the mode is read also when the header could not be. A mode the device
  // keeps no record for has the header alone.
  const std::optional<uint16_t> address = LightingRecordAddress(l.mode);
  if (!address) return header ? 1 : 0;
  if (!Exchange(kind, kOpLighting, 0, *address, kLightingBlock, reply)) return 0;
  l.p0 = d[0];
  l.p1 = d[1];
  l.p2 = d[2];
  l.p3 = d[3];
  // Colours start after the four parameter bytes: colour 6, the last, sits at data bytes 22 to 24,
  // the end of the 25-byte block.
  for (size_t k = 0; k < l.colors.size(); ++k) l.colors[k] = ColorFromWire(d + 4 + 3 * k);
  return 1;
}

int DeviceLink::ReadColorTable(DeviceKind kind, std::array<uint32_t, 8>& colors) {
  const auto lock = transport_.LockRequests(kind);
  CommandReport reply{};
  int result = 0;
  if (!Request(kind, kOpDpiColors, 0, 0, 24, reply, result)) return result;
  for (size_t k = 0; k < colors.size(); ++k) colors[k] = ColorFromWire(Data(reply) + 3 * k);
  return 1;
}

std::vector<uint8_t> DeviceLink::ReadMacroBytes(DeviceKind kind, uint16_t keyIndex, uint32_t scrollKey) {
  const bool inRange = scrollKey != 0 ? keyIndex <= 1 : keyIndex <= 15;
  if (!inRange) return {};
  const auto lock = transport_.LockRequests(kind);
  // Every download request carries the first 32 bytes of the reply buffer as it is then
  // (zeros before the first reply).
  CommandReport reply{};
  const uint8_t index = static_cast<uint8_t>(keyIndex);
  if (!transport_.ReadExchange(kind, kOpMacro, index, 0, kMacroPiece, reply, true)) return {};
  // The word at data byte 2 counts what follows the first four bytes, hence the 4 added. 60 gives
  // 64 bytes and 2 pieces; 508 gives 512 and 16 pieces; 509 gives 513, 17 pieces, and is refused.
  const size_t total = static_cast<size_t>(DataLe16(reply, 2)) + 4;
  const size_t pieces = (total + kMacroPiece - 1) / kMacroPiece;
  if (pieces < 1 || pieces > kMacroLimit / kMacroPiece) return {};
  std::vector<uint8_t> bytes(Data(reply), Data(reply) + kMacroPiece);
  // The first piece, already fetched for its length, is kept, so the loop starts at 1. A failed
  // piece drops the whole run, so callers do not get a macro cut short.
  for (size_t k = 1; k < pieces; ++k) {
    if (!transport_.ReadExchange(kind, kOpMacro, index, static_cast<uint16_t>(k * kMacroPiece), kMacroPiece,
                                 reply, true))
      return {};
    bytes.insert(bytes.end(), Data(reply), Data(reply) + kMacroPiece);
  }
  // Whole pieces were appended, so what lies past the end in the last one is cut off: a 40-byte
  // macro arrives as 64 bytes.
  bytes.resize(total);
  return bytes;
}

MacroActions DeviceLink::ReadMacroActions(DeviceKind kind, uint16_t keyIndex, uint32_t scrollKey) {
  return DecodeMacroBytes(ReadMacroBytes(kind, keyIndex, scrollKey));
}

}  // namespace zorv
