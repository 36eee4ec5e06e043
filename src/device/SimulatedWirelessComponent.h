#pragma once

// A wireless link component in this process, for tests: it carries the reports it is given to
// a simulated device (as the air would), answers read requests with the device's reply as a
// reply event (0x600 + the command's low four bits) and sends the events a real component
// sends (connected, connection failed, battery, input reports) when the test asks for them.
// Events go to the sink at once, on the calling thread. Safe from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/WirelessComponentPlugin.h"
#include "device/WirelessLinkComponent.h"
#include "device/hid/SimulatedBackend.h"

namespace zorv {

// Bytes as the component writes them: two upper-case hexadecimal digits per byte, separated
// by one blank.
std::string UpperHexText(std::span<const uint8_t> bytes);

class SimulatedWirelessComponent : public WirelessLinkComponent {
 public:
  SimulatedWirelessComponent(std::shared_ptr<SimulatedDevice> device, WirelessEventSink sink);

  // The event Connect sends (1 connected, 3 connection failed; 0: none).
  void SetConnectOutcome(int32_t code);
  // What Reset returns (nothing: the call fails).
  void SetResetResult(std::optional<int16_t> result);
  // Sends fail (the component reports an error) while set.
  void SetSendsFail(bool fail);

  bool Connect(const std::string& deviceNames, uint64_t window, uint32_t message) override;
  std::optional<int16_t> Reset() override;
  std::optional<int16_t> SendReport(const std::string& hexText) override;

  // Any event, to the window and message of the last Connect.
  void Emit(int32_t code, const std::string& text);
  // The device's input report over the air (event 0x500).
  void SendInputReport(std::span<const uint8_t> report);

  std::vector<std::string> ConnectRequests() const;  // the device names of every Connect
  int Resets() const;
  std::vector<std::string> SentTexts() const;

 private:
  std::shared_ptr<SimulatedDevice> device_;
  WirelessEventSink sink_;
  mutable std::mutex mutex_;
  int32_t connectOutcome_ = 1;
  std::optional<int16_t> resetResult_ = 1;
  bool sendsFail_ = false;
  uint64_t window_ = 0;
  uint32_t message_ = 0;
  std::vector<std::string> connects_;
  int resets_ = 0;
  std::vector<std::string> sent_;
};

}  // namespace zorv
