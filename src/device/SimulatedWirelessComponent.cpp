/*
 * Stands in for a radio link: hex text is parsed into a feature report, handed to the simulated
 * device, and the device's answer comes back as hex text through the event sink. Events carry the
 * window and message stored by the last Connect, or zeros before it. The settings, those two
 * values and the recorded calls share one mutex, which is released before the sink or the device
 * is called.
 */
#include "device/SimulatedWirelessComponent.h"

#include "device/WirelessLink.h"

namespace zorv {

std::string UpperHexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

SimulatedWirelessComponent::SimulatedWirelessComponent(std::shared_ptr<SimulatedDevice> device,
                                                       WirelessEventSink sink)
    : device_(std::move(device)), sink_(std::move(sink)) {}

void SimulatedWirelessComponent::SetConnectOutcome(int32_t code) {
  std::lock_guard lock(mutex_);
  connectOutcome_ = code;
}

void SimulatedWirelessComponent::SetResetResult(std::optional<int16_t> result) {
  std::lock_guard lock(mutex_);
  resetResult_ = result;
}

void SimulatedWirelessComponent::SetSendsFail(bool fail) {
  std::lock_guard lock(mutex_);
  sendsFail_ = fail;
}

bool SimulatedWirelessComponent::Connect(const std::string& deviceNames, uint64_t window, uint32_t message) {
  int32_t outcome = 0;
  {
    std::lock_guard lock(mutex_);
    connects_.push_back(deviceNames);
    window_ = window;
    message_ = message;
    outcome = connectOutcome_;
  }
  // Emit locks mutex_ itself and the mutex is not recursive, so the outcome is copied out and sent
  // after the block ends.
  if (outcome != 0) Emit(outcome, "");
  return true;
}

std::optional<int16_t> SimulatedWirelessComponent::Reset() {
  std::lock_guard lock(mutex_);
  ++resets_;
  return resetResult_;
}

std::optional<int16_t> SimulatedWirelessComponent::SendReport(const std::string& hexText) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so SentTexts also lists sends that failed.
    sent_.push_back(hexText);
    if (sendsFail_) return std::nullopt;
  }
  const auto report = ParseHexBytes(hexText, kFeatureReportSize);
  if (!report || report->size() != kFeatureReportSize || device_->SendFeature(*report) < 0) return 0;
  const uint8_t command = (*report)[3];
  // The top bit marks a read. Command 0x83 has it set, and its low four bits make the reply event
  // 0x600 + 3 = 0x603; a command such as 0x03 ends here with no event.
  if ((command & 0x80) == 0) return 1;
  FeatureReport reply{};
  reply[0] = kFeatureReportId;
  // A reply whose byte 8 is zero raises no event, yet the send still counts as done.
  if (device_->GetFeature(reply) > 0 && reply[8] != 0) {
    Emit(kWirelessReplyFirst + (command & 0x0F), UpperHexText(reply));
  }
  return 1;
}

void SimulatedWirelessComponent::Emit(int32_t code, const std::string& text) {
  uint64_t window = 0;
  uint32_t message = 0;
  {
    std::lock_guard lock(mutex_);
    window = window_;
    message = message_;
  }
  if (sink_) sink_(window, message, code, text);
}

void SimulatedWirelessComponent::SendInputReport(std::span<const uint8_t> report) {
  Emit(kWirelessReportFirst, UpperHexText(report));
}

std::vector<std::string> SimulatedWirelessComponent::ConnectRequests() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

int SimulatedWirelessComponent::Resets() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

std::vector<std::string> SimulatedWirelessComponent::SentTexts() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

}  // namespace zorv
