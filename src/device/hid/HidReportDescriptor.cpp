/*
 * Walks a report descriptor item by item and gathers the report id in force at each Input item
 * under a matching top-level collection. Global items change a running state that Push and Pop
 * save and restore, while usages pile up in a list that the next main item clears. Ids are sorted
 * and made unique at the end, as several Input items may share one.
 */
#include "device/hid/HidReportDescriptor.h"

#include <algorithm>

namespace zorv {

namespace {

// Item tags (HID 1.11, 6.2.2): main, global and local items with their size bits cut off.
constexpr uint8_t kInput = 0x80;
constexpr uint8_t kCollection = 0xA0;
constexpr uint8_t kEndCollection = 0xC0;
constexpr uint8_t kUsagePage = 0x04;
constexpr uint8_t kReportId = 0x84;
constexpr uint8_t kPush = 0xA4;
constexpr uint8_t kPop = 0xB4;
constexpr uint8_t kUsage = 0x08;
constexpr uint8_t kLongItem = 0xFE;

struct Globals {
  uint32_t usagePage = 0;
  uint32_t reportId = 0;
};

}  // namespace

std::vector<uint8_t> InputReportIds(std::span<const uint8_t> descriptor, uint16_t usagePage, uint16_t usage) {
  std::vector<uint8_t> ids;
  Globals globals;
  std::vector<Globals> stack;
  std::vector<uint32_t> usages;  // local usages since the last main item (extended when 4 bytes)
  int depth = 0;
  bool inside = false;  // within a top-level collection of the wanted usage
  size_t at = 0;
  while (at < descriptor.size()) {
    const uint8_t prefix = descriptor[at];
    if (prefix == kLongItem) {
      if (at + 1 >= descriptor.size()) break;
      // A long item is the prefix, a length byte, a tag byte and the data, so a length of 5 skips
      // 8 bytes.
      at += 3 + descriptor[at + 1];
      continue;
    }
    static constexpr size_t kSizes[] = {0, 1, 2, 4};
    const size_t size = kSizes[prefix & 3];
    if (at + 1 + size > descriptor.size()) break;
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(descriptor[at + 1 + i]) << (8 * i);
    const uint8_t tag = prefix & 0xFC;
    at += 1 + size;
    switch (tag) {
      case kUsagePage:
        globals.usagePage = value;
        break;
      case kReportId:
        globals.reportId = value;
        break;
      case kPush:
        stack.push_back(globals);
        break;
      case kPop:
        if (!stack.empty()) {
          globals = stack.back();
          stack.pop_back();
        }
        break;
      case kUsage:
        // Usage 1 under page 0xFF00 is kept as 0xFF000001; a 4-byte usage already has its page in
        // the upper half.
        usages.push_back(size == 4 ? value : (globals.usagePage << 16) | value);
        break;
      case kCollection:
        if (depth == 0) {
          // The first usage listed decides the match; nested collections leave the result as it
          // is.
          const uint32_t first = usages.empty() ? 0 : usages.front();
          inside = first == ((static_cast<uint32_t>(usagePage) << 16) | usage);
        }
        ++depth;
        usages.clear();
        break;
      case kEndCollection:
        if (depth > 0 && --depth == 0) inside = false;
        usages.clear();
        break;
      case kInput:
        // Id 0 means that no Report ID item is in force.
        if (inside && globals.reportId != 0 && globals.reportId <= 0xFF) {
          ids.push_back(static_cast<uint8_t>(globals.reportId));
        }
        usages.clear();
        break;
      default:
        if ((tag & 0x0C) == 0) usages.clear();  // any other main item ends the local items
        break;
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace zorv
