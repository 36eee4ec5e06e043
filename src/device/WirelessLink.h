#pragma once

// The wireless link as the main window runs it (UI thread): the connect requests with their
// retries, and the events by which the wireless link component reports (from any thread, to
// EventSink(); each is taken on the UI thread, later, by OnWirelessEvent)
//
//   code           meaning                  text
//   1              connected                -
//   2              disconnected             -
//   3              connection failed        -
//   4              connect again when no request is pending
//   16             battery level            one hexadecimal byte
//   17             the link needs a reset   -
//   0x500..0x5FF   a keyboard input report  the report as hexadecimal text
//   0x600..0x6FF   a reply to a read        the reply report as hexadecimal text; the low
//                  request                  four bits of the code give its kind
//
// Hexadecimal text is groups of two hexadecimal digits separated by one blank, the first
// group being report byte 0. Input reports feed the same keyboard decoding as the readers;
// replies are handed to the keyboard (WirelessReplyTarget), which takes them into its model
// without touching the request block while an apply may use it.
//
// WirelessMode is the keyboard wireless mode of the feature transport: while it is on, every
// keyboard report goes through the component.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceReportDecoder.h"
#include "device/FeatureTransport.h"
#include "device/WirelessComponentPlugin.h"
#include "device/catalogue/DeviceChangeHandler.h"
#include "device/catalogue/FindDev.h"
#include "platform/UiDispatch.h"

namespace zorv {

// Why the wireless link cannot bring the keyboard in, for the connection message.
enum class WirelessFailure {
  Unavailable,  // no wireless link component is registered
  Failed,       // the connection failed after every retry: the program is to be restarted
};

// Event codes of the wireless link component.
enum WirelessEventCode : int32_t {
  kWirelessConnected = 1,
  kWirelessDisconnected = 2,
  kWirelessConnectFailed = 3,
  kWirelessConnectAgain = 4,
  kWirelessBattery = 16,
  kWirelessNeedsReset = 17,
  kWirelessReportFirst = 0x500,
  kWirelessReportLast = 0x5FF,
  kWirelessReplyFirst = 0x600,
  kWirelessReplyLast = 0x6FF,
};

// Reports and replies hold at most this many bytes; the battery event one.
inline constexpr size_t kWirelessReportBytes = 64;

// ParseHexBytes: the bytes of hexadecimal text, at most `capacity` of them (groups beyond
// are not looked at). Every group used must be two hexadecimal digits; a blank at the end is
// allowed. Nothing (the text is refused whole) when a group is malformed.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, size_t capacity);

// A reply to a read request, as the keyboard takes it.
struct WirelessReply {
  int kind = 0;         // the low four bits of the event code
  uint8_t command = 0;  // the request's command (without the read bit), as far as known
  uint8_t subCommand = 0;
  uint16_t address = 0;
  std::array<uint8_t, kWirelessReportBytes> report{};  // report byte 8 the data length, data from 9

  uint8_t Length() const { return report[8]; }
  uint8_t Data(size_t i) const { return i + 9 < report.size() ? report[i + 9] : 0; }
};

// The keyboard's side of the wireless link (UI thread).
class WirelessReplyTarget {
 public:
  virtual ~WirelessReplyTarget() = default;
  virtual void OnWirelessReply(const WirelessReply& reply) = 0;
  // The component asked for a reset of the link: the keyboard sends it when no apply runs.
  virtual void ResyncWireless() = 0;
};

// What the main window shows and keeps (UI thread). Every hook does nothing until filled.
class WirelessLinkHost {
 public:
  virtual ~WirelessLinkHost() = default;
  // The window handle the component reports to.
  virtual uint64_t WindowHandle() { return 0; }
  virtual bool DeviceOpen() { return false; }
  virtual void SetDeviceOpen(bool /*open*/) {}
  virtual void SelectCurrentDevice(bool /*quiet*/) {}
  virtual void RefreshConnectionUI(bool /*startApply*/) {}
  virtual void ShowWirelessConnected() {}
  // The connection message of `reason` (a box centred on the main window, where one is due).
  virtual void ShowConnectionMessage(WirelessFailure /*reason*/) {}
  // "battery_Text" shows the level; "battery_progress" takes it with the background colour of
  // "battery_progress2" when `backgroundColour`, else with its fore colour.
  virtual void ShowBattery(int /*level*/, bool /*backgroundColour*/) {}
  // "in_charge" shown or hidden.
  virtual void ShowCharging(bool /*visible*/) {}
};

class WirelessLink {
 public:
  struct Links {
    FindDev* devices = nullptr;  // DevNames of catalogue entry 0
    FeatureTransport* transport = nullptr;
    WirelessLinkHost* host = nullptr;
    OneShotTimer* retryTimer = nullptr;       // the pause before a new connect request
    DeviceReportDecoder* decoder = nullptr;   // keyboard input reports
    WirelessReplyTarget* keyboard = nullptr;  // replies and resets
    UiDispatcher* ui = nullptr;               // where EventSink hands the events over
  };

  static constexpr int kMaxRetries = 5;
  static constexpr int kRetryDelayMs = 10000;
  // The message number the component is given at Connect and names again with each event
  // (the component's interface asks for one; the program only passes it on).
  static constexpr uint32_t kEventMessage = 0x811;

  explicit WirelessLink(Links links);
  WirelessLink(const WirelessLink&) = delete;
  WirelessLink& operator=(const WirelessLink&) = delete;

  // The result of the registration check at start-up (wirelessRegistered).
  void SetRegistered(bool registered) { wirelessRegistered_ = registered; }
  bool Registered() const { return wirelessRegistered_; }
  bool WirelessPending() const { return wirelessPending_; }
  int Retries() const { return wirelessRetries_; }
  bool WirelessMode() const;
  void SetWirelessMode(bool on);

  // ConnectWireless: asks the component to connect to catalogue entry 0's devices, or says
  // why it cannot.
  void ConnectWireless();
  // The sink the component reports to, from any thread: each event is handed to the UI
  // thread (Links::ui) and taken there later, in order, by OnWirelessEvent; events that come
  // after this link is gone are dropped.
  WirelessEventSink EventSink();
  // One event of the component (UI thread).
  void OnWirelessEvent(int32_t code, const std::string& text);
  void OnWirelessReport(const std::string& text);
  void OnWirelessStatus(const std::string& text, int kind);

 private:
  WirelessLinkHost& Host() { return links_.host != nullptr ? *links_.host : noHost_; }
  void ConnectFailed();

  Links links_;
  WirelessLinkHost noHost_;
  bool wirelessRegistered_ = false;
  bool wirelessPending_ = false;
  int wirelessRetries_ = 0;
  bool firstStatus_ = false;
  UiPoster poster_{links_.ui};
};

}  // namespace zorv
