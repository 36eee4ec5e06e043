// The wireless component's hexadecimal text: parsed into bytes, and handed to the link as a
// report, a status and an event text, as the component delivers them.
#include "FuzzSupport.h"
#include "device/DeviceReportDecoder.h"
#include "device/WirelessLink.h"

using namespace zorv;

namespace {

class Replies : public WirelessReplyTarget {
 public:
  void OnWirelessReply(const WirelessReply& reply) override {
    for (size_t i = 0; i < 40; ++i) reply.Data(i);
  }
  void ResyncWireless() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{41}, kWirelessReportBytes}) {
    const auto bytes = ParseHexBytes(text, capacity);
    if (bytes && bytes->size() > capacity) fuzz::Fail("more bytes than the capacity");
  }
  DeviceEventQueue queue;
  DeviceFeatureMaps maps;
  DeviceReportDecoder decoder(queue, maps, [] { return true; });
  Replies replies;
  WirelessLink::Links links;
  links.decoder = &decoder;
  links.keyboard = &replies;
  WirelessLink link(links);
  for (const int32_t code : {int32_t{kWirelessReportFirst}, int32_t{kWirelessReportLast},
                             int32_t{kWirelessReplyFirst}, int32_t{kWirelessReplyFirst + 1},
                             int32_t{kWirelessReplyLast}, int32_t{kWirelessBattery}})
    link.OnWirelessEvent(code, text);
  return 0;
}
