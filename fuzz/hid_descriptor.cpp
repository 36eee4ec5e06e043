// The HID report descriptor reader: the bytes the kernel gives for a hidraw node (the first
// four bytes of the input are the usage page and usage asked for, little-endian; the rest is
// the descriptor). What it returns is ascending, each id once, never 0, and each id is the
// value of a Report ID item of the descriptor; a descriptor cut short gives no id that the
// whole one does not give.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "device/hid/HidReportDescriptor.h"

using namespace zorv;

namespace {

// Whether some Report ID item (one, two or four value bytes) holds `id`: a byte check that
// needs no second reader of the item stream.
bool HoldsReportIdItem(std::span<const uint8_t> d, uint8_t id) {
  for (size_t at = 0; at + 1 < d.size(); ++at) {
    const size_t size = d[at] == 0x85 ? 1 : d[at] == 0x86 ? 2 : d[at] == 0x87 ? 4 : 0;
    if (size == 0 || at + size >= d.size() || d[at + 1] != id) continue;
    if (std::all_of(d.begin() + static_cast<std::ptrdiff_t>(at + 2),
                    d.begin() + static_cast<std::ptrdiff_t>(at + 1 + size), [](uint8_t b) { return b == 0; }))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const auto usagePage = static_cast<uint16_t>(data[0] | data[1] << 8);
  const auto usage = static_cast<uint16_t>(data[2] | data[3] << 8);
  const std::span<const uint8_t> descriptor(data + 4, size - 4);

  const std::vector<uint8_t> ids = InputReportIds(descriptor, usagePage, usage);
  if (!std::is_sorted(ids.begin(), ids.end()) || std::adjacent_find(ids.begin(), ids.end()) != ids.end())
    fuzz::Fail("ids not ascending and unique: " + fuzz::Hex(ids));
  for (uint8_t id : ids) {
    if (id == 0) fuzz::Fail("report id 0 returned");
    if (!HoldsReportIdItem(descriptor, id)) fuzz::Fail("id " + std::to_string(id) + " is no Report ID item's value");
  }

  // The descriptor cut in half (at any byte, an item may be cut through).
  const std::vector<uint8_t> cutIds = InputReportIds(descriptor.first(descriptor.size() / 2), usagePage, usage);
  if (!std::includes(ids.begin(), ids.end(), cutIds.begin(), cutIds.end()))
    fuzz::Fail("the first half gives ids the whole does not: " + fuzz::Hex(cutIds) + " / " + fuzz::Hex(ids));
  return 0;
}
