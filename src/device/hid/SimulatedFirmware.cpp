/*
 * Runs the device end of the feature-report protocol in memory. Receive logs a report, checks its
 * fixed bytes and then splits on the top bit of the command: Read gathers bytes from the stored
 * state and SetReply frames them for a later TakeReply, while Write changes that state. Both work
 * on the slot that is active when the frame comes in, so a slot switch decides which tables the
 * following frames reach. A refusal shows in the rejected count, and a refused read also leaves no
 * reply to take.
 */
#include "device/hid/SimulatedFirmware.h"

#include <algorithm>

namespace zorv {

namespace {

constexpr size_t kMaxData = 32;
constexpr size_t kMacroLimit = 512;

// Copies data into a table at an address when it fits entirely.
template <size_t N>
bool Store(std::array<uint8_t, N>& table, uint16_t address, const std::vector<uint8_t>& data) {
  // The sum is computed as size_t, so a high 16-bit address cannot wrap round to a small one. For
  // the 20-byte DPI table, 4 bytes at address 16 fit and 5 bytes are refused with the table
  // unchanged.
  if (address + data.size() > N) return false;
  std::copy(data.begin(), data.end(), table.begin() + address);
  return true;
}

// Copies length bytes of a table from an address. A range the table does not hold entirely
// is not answered, as a device ignores a request for memory it does not have.
template <size_t N>
bool Load(const std::array<uint8_t, N>& table, uint16_t address, size_t length, std::vector<uint8_t>& out) {
  if (length == 0 || address + length > N) return false;
  out.assign(table.begin() + address, table.begin() + address + length);
  return true;
}

// A fixed register is read from address 0, for at most its own size.
bool Register(std::span<const uint8_t> value, uint16_t address, size_t length, std::vector<uint8_t>& out) {
  // Unlike the tables, a register has no window: a read of 3 bytes from an 8-byte value gives its
  // first 3, but address 1 or a length of 9 is refused.
  if (address != 0 || length == 0 || length > value.size()) return false;
  out.assign(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
  return true;
}

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first: 2C 01 gives 0x012C, which is 300. The caller must have checked that d holds two
// bytes.
uint16_t Le16(const std::vector<uint8_t>& d) { return static_cast<uint16_t>(d[0] | (d[1] << 8)); }

}  // namespace

std::vector<uint8_t> ReceivedFrame::data() const {
  // The length byte can announce up to 255, but after the 9 header bytes a 41-byte report has room
  // for 32, so the cap keeps the copy inside the array.
  const size_t n = std::min<size_t>(length(), kMaxData);
  return std::vector<uint8_t>(report.begin() + 9, report.begin() + 9 + n);
}

bool SimulatedFirmware::Receive(std::span<const uint8_t> report) {
  ReceivedFrame frame;
  // A short report is padded with zeros and a long one is cut, so that even a malformed report can
  // be logged as a frame before it is checked.
  std::copy_n(report.begin(), std::min(report.size(), frame.report.size()), frame.report.begin());
  frames_.push_back(frame);
  // The size test has to come first, because the byte tests after it index into the report.
  if (report.size() != kFeatureReportSize || report[0] != kFeatureReportId || report[1] != 0x00 ||
      report[2] != 0x01 || frame.length() > kMaxData) {
    ++rejected_;
    return false;
  }
  if (frame.isReadRequest()) {
    std::vector<uint8_t> data;
    // Dropped before the lookup, so that a refused read cannot leave the answer to an earlier
    // request for the host to take. Writes do not touch a pending reply.
    hasReply_ = false;
    if (!Read(frame, data)) {
      ++rejected_;
      return true;  // a device that does not know the request does not answer it
    }
    SetReply(frame, data);
    return true;
  }
  // A refused write still returns true, since the report was a valid frame; the refusal shows only
  // in the counter.
  if (!Write(frame)) ++rejected_;
  return true;
}

FeatureReport SimulatedFirmware::TakeReply() {
  FeatureReport out{};
  out[0] = kFeatureReportId;
  if (hasReply_) out = reply_;
  hasReply_ = false;
  return out;
}

void SimulatedFirmware::SetReply(const ReceivedFrame& request, std::span<const uint8_t> data) {
  reply_.fill(0);
  // Echoing the request's header lets the host match the reply to its command and sequence number.
  // Byte 8 is then set to the number of bytes given.
  std::copy_n(request.report.begin(), 8, reply_.begin());  // id, 00 01, command, sequence, sub, address
  const size_t n = std::min(data.size(), kMaxData);
  reply_[8] = static_cast<uint8_t>(n);
  std::copy_n(data.begin(), n, reply_.begin() + 9);
  hasReply_ = true;
}

bool SimulatedFirmware::Write(const ReceivedFrame& f) {
  const std::vector<uint8_t> d = f.data();
  const uint16_t address = f.address();
  // Bound before the switch, so a slot change in this frame takes effect from the next frame on.
  FirmwareSlot& slot = state_.active();
  switch (f.command()) {
    case 0x02:
      switch (f.subCommand()) {
        case 1: {  // the stamp of one slot, big-endian, at slot × 2
          const size_t index = address / 2;
          // Address 4 with data 01 02 sets stamps[2] to 0x0102. An odd address would fall between
          // two stamps and is refused.
          if (address % 2 != 0 || index >= state_.stamps.size() || d.size() != 2) return false;
          state_.stamps[index] = static_cast<uint16_t>((d[0] << 8) | d[1]);
          return true;
        }
        case 2:
          // This bound keeps activeSlot a valid index for active(), which does not check it.
          if (d.empty() || d[0] >= FirmwareState::kSlots) return false;
          state_.activeSlot = d[0];
          return true;
        case 3:
          if (d.size() != 2) return false;
          state_.sleepSeconds = Le16(d);
          return true;
        case 4:
          if (d.size() != 2) return false;
          state_.powerDownSeconds = Le16(d);
          return true;
        case 5:
          if (d.empty()) return false;
          state_.lineFlags = d[0];
          return true;
        case 6:
          if (d.empty()) return false;
          state_.liftOffCode = d[0];
          return true;
        default:
          return false;
      }
    case 0x03:
      if (d.empty()) return false;
      slot.pollingRate = d[0];
      return true;
    case 0x04:
      if (f.subCommand() == 0) return Store(slot.keys, address, d);
      if (f.subCommand() == 1) return Store(slot.fnKeys, address, d);
      return false;
    case 0x05:
      if (f.subCommand() == 0) return Store(slot.scrollKeys, address, d);
      if (f.subCommand() == 1) return Store(slot.fnScrollKeys, address, d);
      return false;
    case 0x06:
      return Store(slot.dpiTable, address, d);
    case 0x07:
      return Store(slot.dpiColors, address, d);
    case 0x08: {  // a piece of a macro's bytes; a piece at address 0 starts a new macro
      // Pieces may end exactly at the limit: 32 bytes at address 480 make 512 and are taken.
      if (address + d.size() > kMacroLimit) return false;
      std::vector<uint8_t>& bytes = slot.macros[f.subCommand()];
      if (address == 0) bytes.clear();
      // The macro grows to the end of the furthest piece and a gap before it reads as zeros.
      // Pieces of 32 bytes at 0 and at 32 give 64 bytes; a later piece at a lower address other
      // than 0 overwrites in place without shortening the macro.
      if (bytes.size() < address + d.size()) bytes.resize(address + d.size(), 0);
      std::copy(d.begin(), d.end(), bytes.begin() + address);
      return true;
    }
    case 0x09:
      return Store(slot.lighting, address, d);
    case 0x0A:
      if (d.empty()) return false;
      if (f.subCommand() == 1)
        state_.value1 = d[0];
      else if (f.subCommand() == 5)
        state_.value5 = d[0];
      else
        return false;
      return true;
    case 0x70:
      if (f.subCommand() == 1) return Store(state_.bytes8, address, d);
      if (f.subCommand() == 2) return Store(state_.bytes16, address, d);
      return false;
    case 0x71:
      // Stores into the same bytes as command 0x70 with sub-command 1, whatever the sub-command is
      // here.
      return Store(state_.bytes8, address, d);
    default:
      return false;
  }
}

bool SimulatedFirmware::Read(const ReceivedFrame& f, std::vector<uint8_t>& out) const {
  const uint16_t address = f.address();
  const size_t length = std::min<size_t>(f.length(), kMaxData);
  const FirmwareSlot& slot = state_.active();
  out.clear();
  // Small registers are collected here and go through Register at the end. The cases that serve
  // tables or macros return directly, because they accept an address other than 0.
  std::vector<uint8_t> value;
  switch (f.command()) {
    case 0x81:
      value = {state_.linkState, state_.battery, state_.statusValue};
      break;
    case 0x82:
      switch (f.subCommand()) {
        case 1:
          // High byte first, the order in which the stamp write takes them; the two timeouts below
          // go low byte first. All stamps together make one 8-byte register.
          for (uint16_t stamp : state_.stamps) {
            value.push_back(static_cast<uint8_t>(stamp >> 8));
            value.push_back(static_cast<uint8_t>(stamp & 0xFF));
          }
          break;
        case 2:
          value = {state_.activeSlot};
          break;
        case 3:
          PutLe16(value, state_.sleepSeconds);
          break;
        case 4:
          PutLe16(value, state_.powerDownSeconds);
          break;
        case 5:
          value = {state_.lineFlags};
          break;
        case 6:
          value = {state_.liftOffCode};
          break;
        case 7:
          value = {state_.chargeCount};
          break;
        default:
          return false;
      }
      break;
    case 0x83:
      value = {slot.pollingRate};
      break;
    case 0x84:
      // Checked first because the choice below would otherwise answer any other sub-command with
      // the Fn layer.
      if (f.subCommand() > 1) return false;
      return Load(f.subCommand() == 0 ? slot.keys : slot.fnKeys, address, length, out);
    case 0x85:
      if (f.subCommand() > 1) return false;
      return Load(f.subCommand() == 0 ? slot.scrollKeys : slot.fnScrollKeys, address, length, out);
    case 0x86:  // mask, stage count, then each stage value as one byte (its low byte)
      // The reply layout differs from the written one: table bytes 2, 4, up to 16 land in reply
      // bytes 2 to 9, and the other ten bytes stay zero.
      value.assign(20, 0);
      value[0] = slot.dpiTable[0];
      value[1] = slot.dpiTable[1];
      for (int k = 0; k < 8; ++k) value[2 + k] = slot.dpiTable[2 + 2 * k];
      break;
    case 0x87:
      return Load(slot.dpiColors, address, length, out);
    case 0x88: {
      // The download names the macro by key index: the device follows the key's action
      // to its memory id (0A loop id 00), and takes the index itself when the key plays
      // no macro.
      if (length == 0 || address + length > kMacroLimit) return false;
      const size_t keyIndex = f.subCommand();
      uint8_t memId = f.subCommand();
      // The sub-command can reach 255 while the key table has 160 entries, hence the bound. If key
      // 5 holds 0A 01 07 00 in bytes 20 to 23, a request for 5 reads macro 7.
      if (keyIndex < 160 && slot.keys[keyIndex * 4] == 0x0A) memId = slot.keys[keyIndex * 4 + 2];
      // Zeros fill whatever the macro does not cover, so a read past its end, or of an id with no
      // macro, is still answered at full length. With 40 bytes stored, a read of 32 at address 32
      // gives 8 macro bytes and 24 zeros.
      out.assign(length, 0);
      const auto it = slot.macros.find(memId);
      if (it != slot.macros.end()) {
        for (size_t i = 0; i < length && address + i < it->second.size(); ++i)
          out[i] = it->second[address + i];
      }
      return true;
    }
    case 0x89:
      return Load(slot.lighting, address, length, out);
    case 0x8A:
      if (f.subCommand() == 1)
        value = {state_.value1};
      else if (f.subCommand() == 5)
        value = {state_.value5};
      else
        return false;
      break;
    case 0xF0:
      if (f.subCommand() == 1)
        value.assign(state_.bytes8.begin(), state_.bytes8.end());
      else if (f.subCommand() == 2)
        value.assign(state_.bytes16.begin(), state_.bytes16.end());
      else
        return false;
      break;
    case 0xF1:
      value.assign(state_.bytes8.begin(), state_.bytes8.end());
      break;
    default:
      return false;
  }
  return Register(value, address, length, out);
}

}  // namespace zorv
