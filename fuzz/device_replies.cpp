// Replies a device gives to read requests: every read of the request blocks (status,
// settings, polling rate, key actions, DPI table and colours, macros, lighting, values),
// of both kinds, against a device whose feature reports are the input. The first byte
// chooses the blocks' fields (key index, sub-command, mode); the rest is cut into replies:
// a chunk starting with 0xFF is a failed read, any other the next 41 report bytes.
//
// A read that fails leaves the block as it was; a macro download never holds more than the
// device's 512 bytes and its actions encode back to what they decode from; a read asks for
// a bounded number of replies and never sends a frame that claims more data than it
// carries; a status read gives a battery level of 0 to 100.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "device/DeviceLink.h"
#include "device/StatusRead.h"

using namespace zorv;

namespace {

class NoPause final : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds) override {}
};

// A device that answers every feature read with the next chunk of the input.
class ReplyingDevice final : public HidDevice {
 public:
  explicit ReplyingDevice(std::span<const uint8_t> replies) : replies_(replies) {}

  int SendFeatureReport(std::span<const uint8_t> report) override {
    if (report.size() < 9 || report[8] > kMaxFrameData)
      fuzz::Fail("a request frame claims " + std::to_string(report.size() < 9 ? -1 : report[8]) + " data bytes");
    return static_cast<int>(report.size());
  }
  int GetFeatureReport(std::span<uint8_t> report) override {
    ++reads;
    if (replies_.empty()) return -1;
    if (replies_[0] == 0xFF) {
      replies_ = replies_.subspan(1);
      return -1;
    }
    const size_t n = std::min({replies_.size(), report.size(), kCommandReportSize});
    std::memcpy(report.data(), replies_.data(), n);
    replies_ = replies_.subspan(n);
    return static_cast<int>(n);
  }
  int ReadInputReport(std::span<uint8_t>, int) override { return -1; }
  void WakeRead() override {}
  void Close() override {}
  bool IsOpen() const override { return true; }

  int reads = 0;

 private:
  std::span<const uint8_t> replies_;
};

// The fields a read stores, as bytes: what must not change when the read fails.
std::vector<uint8_t> ReadFields(const DeviceRequestBlock& b) {
  std::vector<uint8_t> out;
  const auto put = [&](const auto& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
  };
  put(b.linkState), put(b.battery), put(b.statusValue), put(b.slot), put(b.stamps), put(b.sleepSeconds);
  put(b.powerDownSeconds), put(b.lineFlags), put(b.liftOffCode), put(b.chargeCount), put(b.pollingRate);
  put(b.keyAction), put(b.stageMask), put(b.stageValues), put(b.stageCount), put(b.stageColors);
  put(b.value1), put(b.value5), put(b.bytes8), put(b.bytes16);
  return out;
}

struct Read {
  uint8_t opcode;
  uint8_t subCommand;
};

constexpr Read kReads[] = {
    {kOpStatus, 0},   {kOpSettings, 1}, {kOpSettings, 2},   {kOpSettings, 3}, {kOpSettings, 4},
    {kOpSettings, 5}, {kOpSettings, 6}, {kOpSettings, 7},   {kOpPollingRate, 0}, {kOpKeyAction, 0},
    {kOpScrollKey, 0}, {kOpDpiTable, 0}, {kOpDpiColors, 0}, {kOpMacro, 0},       {kOpLighting, 0},
    {kOpValues, 1},   {kOpValues, 5},   {kOpBytes, 1},      {kOpBytes, 2},       {kOpBytes8, 0},
};

// Replies one exchange may ask for: five attempts for each of up to sixteen macro pieces.
constexpr int kMostReplies = kReadAttempts * 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  NoPause clock;
  DeviceLink link(clock);
  const auto device = std::make_shared<ReplyingDevice>(std::span<const uint8_t>(data + 1, size - 1));
  link.transport().SetFeatureHandle(DeviceKind::Keyboard, device);
  link.transport().SetFeatureHandle(DeviceKind::Mouse, device);

  for (const DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse}) {
    for (const Read& read : kReads) {
      DeviceRequestBlock& b = link.Block(kind);
      b.opcode = read.opcode;
      b.subCommand = read.subCommand;
      b.keyIndex = static_cast<uint16_t>(choice & 0x1F);
      b.scrollKey = choice & 0x20;
      b.which = static_cast<uint8_t>(1 + (choice >> 7));
      b.lighting.mode = static_cast<uint8_t>(choice >> 2);
      const std::vector<uint8_t> before = ReadFields(b);
      const int readsBefore = device->reads;
      const int result = link.DeviceRead(kind);
      if (result != 0 && result != 1) fuzz::Fail("a read returned " + std::to_string(result));
      if (device->reads - readsBefore > kMostReplies) fuzz::Fail("a read asked for too many replies");
      if (result == 0 && ReadFields(b) != before)
        fuzz::Fail("a failed read of opcode " + std::to_string(read.opcode) + " changed the block");
    }
    // The macro download and its actions.
    const std::vector<uint8_t> bytes = link.ReadMacroBytes(kind, static_cast<uint16_t>(choice & 0x0F), 0);
    if (bytes.size() > 512) fuzz::Fail("a macro download of " + std::to_string(bytes.size()) + " bytes");
    const EncodedMacro encoded = EncodeMacroBytes(DecodeMacroBytes(bytes));
    if (encoded.error == MacroBytesError::None &&
        EncodeMacroBytes(DecodeMacroBytes(encoded.bytes)).bytes != encoded.bytes)
      fuzz::Fail("downloaded macro actions do not encode to the same bytes");
    // The status poll of the catalogue's first and second entry.
    DeviceLinkStates states;
    for (const int slot : {1, 2}) {
      const StatusRead status = TakeDeviceStatus(ReadStatusReply(link, kind), kind, states, slot, true);
      if (status.battery < 0 || status.battery > 100)
        fuzz::Fail("a battery level of " + std::to_string(status.battery));
    }
  }
  return 0;
}
