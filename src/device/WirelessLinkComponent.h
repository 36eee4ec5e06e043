#pragma once

// The wireless link component: a separate plug-in that reaches devices over the air. The
// program hands it every feature report as hexadecimal text while a device kind is in
// wireless mode; its events come back to the wireless link (WirelessLink::EventSink). Only the
// calls are fixed here. When no component is installed, every send returns 0.
//
// The calls are made while the request lock of the feature transport is held: a component
// must never wait for the UI thread inside them.

#include <cstdint>
#include <optional>
#include <string>

namespace zorv {

class WirelessLinkComponent {
 public:
  virtual ~WirelessLinkComponent() = default;

  // Asks the component to connect to a device with one of the names (joined by ",") and to
  // report to the window with the message number. False when the call failed.
  virtual bool Connect(const std::string& deviceNames, uint64_t window, uint32_t message) = 0;
  // Resets the link; the component's 16-bit result, or nothing when the call failed.
  virtual std::optional<int16_t> Reset() = 0;
  // Sends one report as hexadecimal text; the component's 16-bit result, or nothing when
  // the call failed.
  virtual std::optional<int16_t> SendReport(const std::string& hexText) = 0;
};

}  // namespace zorv
