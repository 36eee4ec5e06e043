/*
 * Sends commands to the keyboard and the mouse and reads their replies. SendDeviceCommand builds a
 * frame in the kind's own buffer and passes it to SendFeatureReport, which puts the report id in
 * front and hands the report to the open device or, in wireless mode, to the wireless component as
 * text. ReadExchange repeats such a send and a GetFeatureReport until a reply arrives. Request
 * locks are taken before stateMutex_, which is not held during device calls or pauses.
 */
#include "device/FeatureTransport.h"

#include <algorithm>

namespace zorv {

size_t CommandFrame::Build(uint8_t command, uint8_t sequence, uint8_t subCommand, uint16_t address,
                           uint8_t length, std::span<const uint8_t> data) {
  bytes.fill(0);
  bytes[0] = 0x00;
  bytes[1] = 0x01;
  bytes[2] = command;
  bytes[3] = sequence;
  bytes[4] = subCommand;
  bytes[5] = static_cast<uint8_t>(address & 0xFF);
  bytes[6] = static_cast<uint8_t>(address >> 8);
  bytes[7] = length;
  // A length over 32 is refused by the send; copy no more than the buffer holds.
  const size_t n = std::min({static_cast<size_t>(length), data.size(), bytes.size() - kFrameHeaderSize});
  std::copy_n(data.begin(), n, bytes.begin() + kFrameHeaderSize);
  // The size counts the requested length, not the bytes copied: length 10 with 4 data bytes gives
  // 18, and the last six go out as the zeros left by the fill.
  return kFrameHeaderSize + length;
}

std::string ReportToHexText(std::span<const uint8_t> report) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(report.size() * 3);
  for (uint8_t b : report) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
    text += ' ';
  }
  return text;
}

FeatureTransport::FeatureTransport(PauseClock& clock) : clock_(clock) {}

void FeatureTransport::SetFeatureHandle(DeviceKind kind, std::shared_ptr<HidDevice> handle) {
  std::lock_guard lock(stateMutex_);
  (kind == DeviceKind::Keyboard ? keyboard_ : mouse_).handle = std::move(handle);
}

std::shared_ptr<HidDevice> FeatureTransport::FeatureHandle(DeviceKind kind) const {
  return SideOf(kind).handle;
}

void FeatureTransport::SetWirelessMode(DeviceKind kind, bool on) {
  std::lock_guard lock(stateMutex_);
  (kind == DeviceKind::Keyboard ? keyboard_ : mouse_).wireless = on;
}

bool FeatureTransport::WirelessMode(DeviceKind kind) const { return SideOf(kind).wireless; }

void FeatureTransport::SetWirelessComponent(std::shared_ptr<WirelessLinkComponent> component) {
  std::lock_guard lock(stateMutex_);
  component_ = std::move(component);
}

std::shared_ptr<WirelessLinkComponent> FeatureTransport::WirelessComponent() const {
  std::lock_guard lock(stateMutex_);
  return component_;
}

FeatureTransport::RequestLock FeatureTransport::LockRequests(DeviceKind kind) {
  RequestLock lock;
  // The device lock comes first and the wireless lock second; taking them the other way round
  // elsewhere could deadlock two threads.
  lock.device = std::unique_lock<std::recursive_mutex>(kind == DeviceKind::Keyboard ? keyboardMutex_ : mouseMutex_);
  if (WirelessMode(kind)) lock.wireless = LockWireless();
  return lock;
}

FeatureTransport::Side FeatureTransport::SideOf(DeviceKind kind) const {
  // Returns a copy, so the caller's shared pointer keeps the device object alive through a send
  // even when SetFeatureHandle swaps the handle meanwhile.
  std::lock_guard lock(stateMutex_);
  return kind == DeviceKind::Keyboard ? keyboard_ : mouse_;
}

int FeatureTransport::SendDeviceCommand(DeviceKind kind, uint8_t command, uint8_t subCommand,
                                        uint16_t address, uint8_t length, std::span<const uint8_t> data) {
  const auto lock = LockRequests(kind);
  const auto sequence = static_cast<uint8_t>(sequence_.fetch_add(1) + 1);  // wraps from 255 to 0
  CommandFrame& frame = kind == DeviceKind::Keyboard ? keyboardFrame_ : mouseFrame_;
  const size_t size = frame.Build(command, sequence, subCommand, address, length, data);
  // A length of 60 gives a size of 68; the cut to 64 keeps the span inside the buffer and still
  // over 40, so it is refused.
  return SendFeatureReport(kind,
                           std::span<const uint8_t>(frame.bytes.data(), std::min(size, frame.bytes.size())));
}

int FeatureTransport::SendFeatureReport(DeviceKind kind, std::span<const uint8_t> payload) {
  if (payload.size() > kMaxFramePayload) {
    CountRefused(kind);
    return 0;
  }
  const auto lock = LockRequests(kind);
  CommandReport report{};
  report[0] = kCommandReportId;
  // Payload byte i lands at report byte i + 1, so the command is at report[3]. A short payload
  // leaves zeros behind it, and the full 41 bytes are sent either way.
  std::copy(payload.begin(), payload.end(), report.begin() + 1);

  const Side side = SideOf(kind);
  if (!side.wireless && !side.handle) {
    // No device of this kind is open: nothing to wait for.
    CountRefused(kind);
    return 0;
  }
  int result = 0;
  if (side.wireless) {
    // A read of command 3 goes out as 0x83 and is stored under 3 before the send, so that a quick
    // reply event can already find it. A later read of the same command replaces the entry.
    if ((report[3] & kReadRequestBit) != 0) {
      // This lock must end with the block: stateMutex_ is not recursive and WirelessComponent
      // takes it again.
      std::lock_guard state(stateMutex_);
      const auto command = static_cast<uint8_t>(report[3] & ~kReadRequestBit);
      wirelessReads_[command] = WirelessReadRequest{
          command, report[5], static_cast<uint16_t>(report[6] | (report[7] << 8)), report[8]};
    }
    if (const auto component = WirelessComponent()) {
      const std::optional<int16_t> sent = component->SendReport(ReportToHexText(report));
      result = sent ? *sent : 0;
    }
  } else if (side.handle) {
    result = side.handle->SendFeatureReport(report) > 0 ? 1 : 0;
  }
  if (result == 0) CountRefused(kind);
  // The pause also follows a failed send and runs under the request lock, so other routines for
  // this device wait it out.
  clock_.Pause(kSendPause);
  return result;
}

void FeatureTransport::CountRefused(DeviceKind kind) {
  std::lock_guard lock(stateMutex_);
  ++(kind == DeviceKind::Keyboard ? keyboardRefused_ : mouseRefused_);
}

uint32_t FeatureTransport::RefusedSends(DeviceKind kind) const {
  std::lock_guard lock(stateMutex_);
  return kind == DeviceKind::Keyboard ? keyboardRefused_ : mouseRefused_;
}

int FeatureTransport::GetFeatureReport(DeviceKind kind, CommandReport& reply) {
  const auto lock = LockRequests(kind);
  CommandReport report{};
  report[0] = kCommandReportId;
  const auto handle = SideOf(kind).handle;
  const int n = handle ? handle->GetFeatureReport(report) : -1;
  if (n <= 0) {
    // Nothing usable came back: the reply holds the prepared report, length byte 0.
    report.fill(0);
    report[0] = kCommandReportId;
  }
  reply = report;
  return n > 0 ? 1 : 0;
}

bool FeatureTransport::ReadExchange(DeviceKind kind, uint8_t command, uint8_t subCommand, uint16_t address,
                                    uint8_t length, CommandReport& reply, bool dataFromReply) {
  const auto lock = LockRequests(kind);
  // Without this return, five refused sends would still cost five miss pauses, 100 ms in all.
  if (const Side side = SideOf(kind); !side.wireless && !side.handle) return false;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    std::span<const uint8_t> data;
    // The span views the live reply buffer: the first request carries what the caller put there,
    // later ones what the last missed read left.
    if (dataFromReply) data = std::span<const uint8_t>(reply.data(), kMaxFrameData);
    SendDeviceCommand(kind, static_cast<uint8_t>(command | kReadRequestBit), subCommand, address, length,
                      data);
    const int ok = GetFeatureReport(kind, reply);
    // A failed read has zeroed byte 8, so it counts as a miss and is tried again. The pauses of
    // five misses add up to 5 x (50 + 20) = 350 ms.
    if (reply[8] != 0) return ok == 1;
    clock_.Pause(kMissPause);
  }
  return false;
}

std::optional<WirelessReadRequest> FeatureTransport::LastWirelessRead(uint8_t command) const {
  std::lock_guard lock(stateMutex_);
  const auto found = wirelessReads_.find(command);
  if (found == wirelessReads_.end()) return std::nullopt;
  return found->second;
}

uint8_t FeatureTransport::Sequence() const { return sequence_.load(); }

}  // namespace zorv
