/*
 * Asks the wireless component to connect a keyboard and acts on the numbered events it sends back.
 * The component calls the function from EventSink, which posts each event to the UI thread; there
 * OnWirelessEvent sorts it by code into mode changes, retries, input reports, replies and battery
 * levels. ConnectWireless, ConnectFailed and the events share the pending flag and the retry
 * counter, which have no lock and so belong to the UI thread. A null transport, decoder, keyboard
 * or timer is stepped over.
 */
#include "device/WirelessLink.h"

#include <algorithm>

#include "platform/Log.h"

namespace zorv {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Battery levels above it are shown with the background colour of "battery_progress2".
constexpr int kBatteryColourLimit = 20;

// No more of a component's text goes into the log.
constexpr size_t kLoggedTextChars = 200;

}  // namespace

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, size_t capacity) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  while (bytes.size() < capacity && at < text.size()) {
    // Without a further blank, find() gives npos and min() lets the group run to the end of the
    // text. "1F 0a" gives 31 and 10; two blanks in a row make an empty group, which refuses the
    // text.
    const size_t blank = std::min(text.find(' ', at), text.size());
    const std::string_view group = text.substr(at, blank - at);
    at = blank + 1;
    const int high = group.size() == 2 ? HexDigit(group[0]) : -1;
    const int low = group.size() == 2 ? HexDigit(group[1]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  // Empty text also ends here, as an empty list and not as nullopt, so a caller that needs a byte
  // must test for it.
  return bytes;
}

WirelessLink::WirelessLink(Links links) : links_(links) {}

WirelessEventSink WirelessLink::EventSink() {
  return [this, post = poster_.Detached()](uint64_t /*window*/, uint32_t /*message*/, int32_t code,
                                           const std::string& text) {
    // The text is captured by copy: the lambda runs later, when the caller's string may be gone.
    post([this, code, text] { OnWirelessEvent(code, text); });
  };
}

bool WirelessLink::WirelessMode() const {
  return links_.transport != nullptr && links_.transport->WirelessMode(DeviceKind::Keyboard);
}

void WirelessLink::SetWirelessMode(bool on) {
  if (links_.transport != nullptr) links_.transport->SetWirelessMode(DeviceKind::Keyboard, on);
}

void WirelessLink::ConnectWireless() {
  if (!wirelessRegistered_) {
    Host().ShowConnectionMessage(WirelessFailure::Unavailable);
    return;
  }
  if (WirelessMode()) return;
  std::string names;
  if (links_.devices != nullptr && !links_.devices->entries().empty()) {
    for (const std::string& name : links_.devices->entries()[0].DevNames) {
      if (!names.empty()) names += ",";
      names += name;
    }
  }
  // While this is set, neither code 4 nor a retry that comes due starts a second request.
  wirelessPending_ = true;
  if (links_.transport == nullptr) return;
  // The component is called directly, not through the keyboard request block, which an apply
  // worker may be filling; the wireless link's lock keeps its calls one at a time.
  const auto lock = links_.transport->LockWireless();
  if (const auto component = links_.transport->WirelessComponent()) {
    if (!component->Connect(names, Host().WindowHandle(), kEventMessage)) {
      LogWarning("wireless link: the connect request failed");
    }
  }
}

void WirelessLink::ConnectFailed() {
  wirelessPending_ = false;
  // With kMaxRetries at 5, failures one to five each plan another request; the sixth sets the
  // counter back to 0 and shows the message, so a later request has its five retries again.
  if (wirelessRetries_ < kMaxRetries) {
    ++wirelessRetries_;
    // The pause runs on a timer, so that the window keeps working meanwhile; a request made
    // in between (code 4) stands.
    const auto retry = [this] {
      if (!wirelessPending_) ConnectWireless();
    };
    if (links_.retryTimer != nullptr) {
      links_.retryTimer->Start(kRetryDelayMs, retry);
    } else {
      retry();
    }
    return;
  }
  wirelessRetries_ = 0;
  Host().ShowConnectionMessage(WirelessFailure::Failed);
}

void WirelessLink::OnWirelessEvent(int32_t code, const std::string& text) {
  if (code == kWirelessConnected) {
    SetWirelessMode(true);
    // Lets the first status reply of this connection show the battery level as well as the
    // charging state.
    firstStatus_ = true;
    wirelessRetries_ = 0;
  } else if (code == kWirelessDisconnected) {
    SetWirelessMode(false);
    wirelessPending_ = false;
    Host().SetDeviceOpen(false);
    Host().SelectCurrentDevice(false);
    Host().RefreshConnectionUI(true);
  } else if (code == kWirelessConnectFailed) {
    ConnectFailed();
  } else if (code == kWirelessConnectAgain) {
    if (!wirelessPending_) ConnectWireless();
  } else if (code >= kWirelessReportFirst && code <= kWirelessReportLast) {
    OnWirelessReport(text);
  } else if (code >= kWirelessReplyFirst && code <= kWirelessReplyLast) {
    OnWirelessStatus(text, code & 0xF);
  } else if (code == kWirelessBattery) {
    if (const auto level = ParseHexBytes(text, 1); level && !level->empty()) {
      // A percentage: a byte past 100 ("FF") shows as full.
      const int percent = std::min<int>((*level)[0], 100);
      Host().ShowBattery(percent, percent > kBatteryColourLimit);
    } else {
      LogWarning("wireless link: battery event with unreadable text \"" + text.substr(0, 16) + "\"");
    }
  } else if (code == kWirelessNeedsReset) {
    if (links_.keyboard != nullptr) links_.keyboard->ResyncWireless();
    wirelessPending_ = false;
    ConnectWireless();
  }
  LogDebug(text.substr(0, kLoggedTextChars) + "\n");
  // Checked after every event, whatever its code, so a late first report opens the device too; the
  // open flag keeps the message from being shown again.
  if (WirelessMode() && !Host().DeviceOpen()) {
    Host().SetDeviceOpen(true);
    Host().ShowWirelessConnected();
  }
}

void WirelessLink::OnWirelessReport(const std::string& text) {
  const auto report = ParseHexBytes(text, kWirelessReportBytes);
  if (!report) {
    LogWarning("wireless link: input report with malformed hexadecimal text ignored");
    return;
  }
  if (links_.decoder != nullptr) links_.decoder->DecodeKeyboardReport(*report, 0, kWirelessSource);
}

void WirelessLink::OnWirelessStatus(const std::string& text, int kind) {
  const auto bytes = ParseHexBytes(text, kWirelessReportBytes);
  if (!bytes) {
    LogWarning("wireless link: reply of kind " + std::to_string(kind) +
               " with malformed hexadecimal text ignored");
    return;
  }
  WirelessReply reply;
  reply.kind = kind;
  // ParseHexBytes gives at most 64 bytes, the size of the array; after a shorter reply the rest
  // stays zero.
  std::copy(bytes->begin(), bytes->end(), reply.report.begin());
  const uint8_t* r = reply.report.data();
  // Which request this answers: the reply's own header when it repeats the request's, else
  // the last request of that command that went out.
  if (r[1] == 0x00 && r[2] == 0x01 && (r[3] & 0x0F) == kind) {
    reply.command = static_cast<uint8_t>(r[3] & 0x7F);
    reply.subCommand = r[5];
    reply.address = static_cast<uint16_t>(r[6] | (r[7] << 8));
  } else {
    reply.command = static_cast<uint8_t>(kind);
    if (links_.transport != nullptr) {
      if (const auto request = links_.transport->LastWirelessRead(reply.command)) {
        reply.subCommand = request->subCommand;
        reply.address = request->address;
      }
    }
  }
  if (reply.command == 1) {
    // Report byte 10 has the charging flag in its top bit and the level in the other seven: 0xD0
    // means charging at 80.
    const uint8_t battery = reply.Data(1);
    Host().ShowCharging((battery & 0x80) != 0);
    if (firstStatus_) {
      const int level = std::min(battery & 0x7F, 100);
      Host().ShowBattery(level, level > kBatteryColourLimit);
      firstStatus_ = false;
    }
  }
  if (links_.keyboard != nullptr) links_.keyboard->OnWirelessReply(reply);
}

}  // namespace zorv
