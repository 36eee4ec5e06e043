#pragma once

// Commands to keyboards and mice, and their replies, travel in feature report 6:
//
//   report byte 0      report id 6
//   1, 2               0x00, 0x01
//   3                  command (bit 7 set on a read request)
//   4                  sequence number
//   5                  sub-command
//   6, 7               address, low byte first
//   8                  number of data bytes, 0 to 32
//   9 to 40            the data bytes, the rest zero
//
// Report bytes 1 to 40 are the CommandFrame. A reply comes back in the same layout; its
// byte 8 is the number of reply data bytes (0: no reply yet) and the data start at byte 9.
//
// FeatureTransport sends frames to the current device of each kind: the keyboard's
// requests go to the keyboard's handle, the mouse's to the mouse's. A kind in wireless mode
// sends its reports as hexadecimal text through the wireless link component instead (no
// feature report can be read on that path). Every send is followed by a 50 ms pause, every
// missed reply of a read by a 20 ms pause; they go through the PauseClock.
//
// One request routine at a time per device: a whole routine (a write of several frames, a
// read with its reply attempts) runs under its kind's request lock, which also guards the
// kind's frame buffer, so that the UI thread's status polls and the kind's apply worker
// never interleave their frames on one handle. The keyboard and the mouse are two handles:
// each waits only for its own exchanges and pauses. A kind in wireless mode also holds the
// wireless link's lock, so that kinds that both go through the component stay serial. The
// sequence number is one counter for all frames. The locks are reentrant; they must never be
// held while waiting for the UI thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "device/DeviceKind.h"
#include "device/PauseClock.h"
#include "device/WirelessLinkComponent.h"
#include "device/hid/HidBackend.h"

namespace zorv {

inline constexpr uint8_t kCommandReportId = 6;
inline constexpr size_t kCommandReportSize = 41;
inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr size_t kMaxFrameData = 32;
inline constexpr size_t kMaxFramePayload = kFrameHeaderSize + kMaxFrameData;  // 40
inline constexpr uint8_t kReadRequestBit = 0x80;
inline constexpr int kReadAttempts = 5;
inline constexpr std::chrono::milliseconds kSendPause{50};
inline constexpr std::chrono::milliseconds kMissPause{20};

using CommandReport = std::array<uint8_t, kCommandReportSize>;

// The frame buffer: zeroed and filled for every frame; frame bytes 0 to 39 are used.
struct CommandFrame {
  std::array<uint8_t, 64> bytes{};

  // Zeroes the buffer and writes the header and up to `length` data bytes (fewer when
  // `data` is shorter; none when it is empty). Returns the payload size, length + 8.
  size_t Build(uint8_t command, uint8_t sequence, uint8_t subCommand, uint16_t address, uint8_t length,
               std::span<const uint8_t> data);
};

// The header of a read request that went out over the wireless link: its reply comes back
// later as a wireless event, which names only the low four bits of the command.
struct WirelessReadRequest {
  uint8_t command = 0;  // without the read bit
  uint8_t subCommand = 0;
  uint16_t address = 0;
  uint8_t length = 0;
};

// A report as the wireless component takes it: every byte as two lower-case hexadecimal
// digits followed by one blank.
std::string ReportToHexText(std::span<const uint8_t> report);

class FeatureTransport {
 public:
  explicit FeatureTransport(PauseClock& clock);
  FeatureTransport(const FeatureTransport&) = delete;
  FeatureTransport& operator=(const FeatureTransport&) = delete;

  // The link state, set by its owner (the main window and the wireless path) and read at
  // every send. Safe from any thread.
  void SetFeatureHandle(DeviceKind kind, std::shared_ptr<HidDevice> handle);
  std::shared_ptr<HidDevice> FeatureHandle(DeviceKind kind) const;
  void SetWirelessMode(DeviceKind kind, bool on);
  bool WirelessMode(DeviceKind kind) const;
  // nullptr: no component (it is not installed or did not start).
  void SetWirelessComponent(std::shared_ptr<WirelessLinkComponent> component);
  std::shared_ptr<WirelessLinkComponent> WirelessComponent() const;

  // Keeps every other request routine of the kind's device out while it is held (taken
  // first: the kind's own lock, then, in wireless mode, the wireless link's).
  struct RequestLock {
    std::unique_lock<std::recursive_mutex> device;
    std::unique_lock<std::recursive_mutex> wireless;
  };
  [[nodiscard]] RequestLock LockRequests(DeviceKind kind);
  // Keeps every routine that goes through the wireless component out (its connect request).
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockWireless() {
    return std::unique_lock<std::recursive_mutex>(wirelessMutex_);
  }

  // Builds a frame with the next sequence number and sends it. `data` holds the data
  // bytes (at most `length` are used; missing ones are zero). Result as SendFeatureReport.
  int SendDeviceCommand(DeviceKind kind, uint8_t command, uint8_t subCommand, uint16_t address,
                        uint8_t length, std::span<const uint8_t> data = {});
  // Sends a payload of at most 40 bytes as feature report 6. Wired: 1 when the device took
  // it, 0 when not. Wireless: the component's result (0 when there is no component or the
  // call failed). A payload over 40 bytes, or a wired send while no device of the kind is
  // open, is refused with 0 without a pause; any other send is followed by the 50 ms pause.
  int SendFeatureReport(DeviceKind kind, std::span<const uint8_t> payload);
  // Reads feature report 6 from the kind's device into `reply`: 1 on success, 0 when not
  // (the reply then holds only the report id).
  int GetFeatureReport(DeviceKind kind, CommandReport& reply);

  // The wired read exchange: up to five attempts of the request (command with bit 7 set)
  // and a reply read, 20 ms after each miss (reply length byte 0); none while no device of
  // the kind is open. True when a reply came;
  // `reply` holds the last report read. `data` is sent with every request; when
  // `dataFromReply` is set, the first 32 bytes of the reply buffer as it is at each request
  // are sent instead. The caller clears `reply`.
  bool ReadExchange(DeviceKind kind, uint8_t command, uint8_t subCommand, uint16_t address, uint8_t length,
                    CommandReport& reply, bool dataFromReply = false);

  // The last read request of a command (without the read bit) sent over the wireless link,
  // of either kind; nothing when none was sent.
  std::optional<WirelessReadRequest> LastWirelessRead(uint8_t command) const;

  // The sequence number of the last frame built (0 before the first).
  uint8_t Sequence() const;
  // How many sends of a kind were not taken (result 0: the device refused the report or is
  // gone, the wireless component failed or is missing, the payload was too long), counted
  // from the start. A writer compares it before and after a setting to know whether the
  // setting reached the device, whatever the dispatcher's result says.
  uint32_t RefusedSends(DeviceKind kind) const;
  PauseClock& clock() { return clock_; }

 private:
  struct Side {
    std::shared_ptr<HidDevice> handle;
    bool wireless = false;
  };
  Side SideOf(DeviceKind kind) const;
  void CountRefused(DeviceKind kind);

  PauseClock& clock_;
  mutable std::recursive_mutex keyboardMutex_;  // the keyboard's request lock
  mutable std::recursive_mutex mouseMutex_;     // the mouse's
  mutable std::recursive_mutex wirelessMutex_;  // the component's, taken after a kind's
  CommandFrame keyboardFrame_;                  // guarded by keyboardMutex_
  CommandFrame mouseFrame_;                     // guarded by mouseMutex_
  std::atomic<uint8_t> sequence_{0};
  mutable std::mutex stateMutex_;
  Side keyboard_;
  Side mouse_;
  uint32_t keyboardRefused_ = 0;  // guarded by stateMutex_
  uint32_t mouseRefused_ = 0;     // guarded by stateMutex_
  std::shared_ptr<WirelessLinkComponent> component_;
  std::map<uint8_t, WirelessReadRequest> wirelessReads_;  // guarded by stateMutex_
};

}  // namespace zorv
