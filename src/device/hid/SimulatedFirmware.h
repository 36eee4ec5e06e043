#pragma once

// The device side of the command protocol on feature report 6, as a simulated keyboard or
// mouse runs it: it takes every 41-byte report the host sends, keeps what the write
// commands store (per on-board slot where the device keeps it per slot), and answers read
// requests from that state in the reply layout the host reads (report byte 8 the data
// length, data from byte 9). It knows nothing of handles or threads; SimulatedDevice wraps
// it and adds the plumbing and the faults.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

namespace zorv {

inline constexpr uint8_t kFeatureReportId = 6;
inline constexpr size_t kFeatureReportSize = 41;
using FeatureReport = std::array<uint8_t, kFeatureReportSize>;

// One command frame as the device received it (report bytes 1 to 40 decoded).
struct ReceivedFrame {
  FeatureReport report{};

  uint8_t command() const { return report[3]; }
  uint8_t sequence() const { return report[4]; }
  uint8_t subCommand() const { return report[5]; }
  uint16_t address() const { return static_cast<uint16_t>(report[6] | (report[7] << 8)); }
  uint8_t length() const { return report[8]; }
  bool isReadRequest() const { return (report[3] & 0x80) != 0; }
  // The data bytes the length announces (at most 32).
  std::vector<uint8_t> data() const;
};

// What the device stores per on-board slot. Reads of memory a table does not hold get no
// reply, and writes to it are refused, as on a device.
struct FirmwareSlot {
  static constexpr size_t kKeyTableSize = 160 * 4;
  static constexpr int kLightingRecords = 8;  // device modes 1 to 8 have a record
  // The lighting header at 0, then the record of device mode m (1 to 8) at m * 25.
  static constexpr size_t kLightingSize = (kLightingRecords + 1) * 25;

  std::array<uint8_t, kKeyTableSize> keys{};       // command 4, sub-command 0: 4 bytes per key index
  std::array<uint8_t, kKeyTableSize> fnKeys{};     // command 4, sub-command 1: the Fn layer
  std::array<uint8_t, 8> scrollKeys{};             // command 5, sub-command 0: up, down
  std::array<uint8_t, 8> fnScrollKeys{};           // command 5, sub-command 1
  std::array<uint8_t, 20> dpiTable{};              // command 6 as written
  std::array<uint8_t, 24> dpiColors{};             // command 7: eight colours as G, R, B
  std::array<uint8_t, kLightingSize> lighting{};   // command 9
  uint8_t pollingRate = 8;                         // command 3
  std::map<uint8_t, std::vector<uint8_t>> macros;  // command 8: bytes by memory id

  // The 25-byte lighting record at mode * 25 (mode 0 is the header; 0 to 8).
  std::span<const uint8_t, 25> LightingRecord(int mode) const {
    if (mode < 0 || mode > kLightingRecords) throw std::out_of_range("no lighting record for this mode");
    return std::span<const uint8_t, 25>(lighting.data() + mode * 25, 25);
  }
};

struct FirmwareState {
  static constexpr int kSlots = 4;

  std::array<FirmwareSlot, kSlots> slots{};
  uint8_t activeSlot = 0;
  std::array<uint16_t, kSlots> stamps{};  // configuration stamps, one per slot
  uint16_t sleepSeconds = 0;
  uint16_t powerDownSeconds = 0;
  uint8_t lineFlags = 0;
  uint8_t liftOffCode = 0;
  uint8_t chargeCount = 0;
  // Status (read with command 0x81): link state, battery (bit 7 charging, bits 0-6 percent)
  // and the status value, which a mouse fills with its sensor chip id.
  uint8_t linkState = 1;
  uint8_t battery = 100;
  uint8_t statusValue = 0;
  uint8_t value1 = 0;                 // command 0x0A, sub-command 1
  uint8_t value5 = 0;                 // command 0x0A, sub-command 5
  std::array<uint8_t, 8> bytes8{};    // commands 0x70 / 1 and 0x71
  std::array<uint8_t, 16> bytes16{};  // command 0x70 / 2

  FirmwareSlot& active() { return slots[activeSlot]; }
  const FirmwareSlot& active() const { return slots[activeSlot]; }
};

class SimulatedFirmware {
 public:
  // Takes one feature report (report id first). Returns false when it is not a command
  // frame of report 6 (the report is still logged).
  bool Receive(std::span<const uint8_t> report);
  // The reply the device holds for the last read request, or a report with length byte 0
  // when it has none; taking it clears it.
  FeatureReport TakeReply();
  bool HasReply() const { return hasReply_; }

  FirmwareState& state() { return state_; }
  const FirmwareState& state() const { return state_; }
  const std::vector<ReceivedFrame>& frames() const { return frames_; }
  void ClearFrames() { frames_.clear(); }
  // Frames the firmware did not understand or could not store (still in the log).
  int rejectedFrames() const { return rejected_; }

 private:
  bool Write(const ReceivedFrame& frame);
  bool Read(const ReceivedFrame& frame, std::vector<uint8_t>& out) const;
  void SetReply(const ReceivedFrame& request, std::span<const uint8_t> data);

  FirmwareState state_;
  std::vector<ReceivedFrame> frames_;
  FeatureReport reply_{};
  bool hasReply_ = false;
  int rejected_ = 0;
};

}  // namespace zorv
