#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/hid/HidReportDescriptor.h"

namespace zorv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One interface with three top-level collections, as a keyboard's second interface gives
// them: consumer keys (report 3), system keys (report 4) and the vendor collection (input
// report 5, feature report 6), then a vendor collection of another usage (input report 7).
const std::vector<uint8_t> kInterface = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,              // consumer control
    0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03,        //   report 3
    0x19, 0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0,
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01,              // system control
    0x85, 0x04, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0,
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,        // vendor 0xFF00 / 1
    0xA4, 0x85, 0x05, 0x09, 0x02, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0xB4,
    0x85, 0x06, 0x09, 0x03, 0x95, 0x3F, 0xB1, 0x02,  //   feature 6: no input report
    0xA1, 0x02, 0x85, 0x08, 0x09, 0x04, 0x81, 0x02, 0xC0,  // a nested collection: report 8
    0xC0,
    0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01,        // vendor 0xFF00 / 2
    0x85, 0x07, 0x09, 0x01, 0x81, 0x02, 0xC0,
};

TEST(HidReportDescriptorTest, InputReportIdsOfOneTopLevelCollection) {
  EXPECT_THAT(InputReportIds(kInterface, 0xFF00, 1), ElementsAre(5, 8));
  EXPECT_THAT(InputReportIds(kInterface, 0x000C, 1), ElementsAre(3));
  EXPECT_THAT(InputReportIds(kInterface, 0x0001, 0x80), ElementsAre(4));
  EXPECT_THAT(InputReportIds(kInterface, 0xFF00, 2), ElementsAre(7));
  EXPECT_THAT(InputReportIds(kInterface, 0xFF01, 1), IsEmpty()) << "no such collection";
}

TEST(HidReportDescriptorTest, DescriptorsWithoutIdsOrCutShortGiveWhatTheyHold) {
  // A collection whose reports carry no id.
  const std::vector<uint8_t> plain = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                      0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0xC0};
  EXPECT_THAT(InputReportIds(plain, 0xFF00, 1), IsEmpty());
  // Cut in the middle of an item: read up to it.
  std::vector<uint8_t> cut(kInterface.begin(), kInterface.begin() + 60);
  cut.push_back(0x26);  // a two-byte item without its bytes
  EXPECT_THAT(InputReportIds(cut, 0x000C, 1), ElementsAre(3));
  EXPECT_THAT(InputReportIds({}, 0xFF00, 1), IsEmpty());
  // A long item is stepped over.
  std::vector<uint8_t> withLong = {0xFE, 0x02, 0x10, 0xAA, 0xBB};
  withLong.insert(withLong.end(), plain.begin(), plain.end() - 1);
  withLong.insert(withLong.end(), {0x85, 0x09, 0x81, 0x02, 0xC0});
  EXPECT_THAT(InputReportIds(withLong, 0xFF00, 1), ElementsAre(9));
}

}  // namespace
}  // namespace zorv
