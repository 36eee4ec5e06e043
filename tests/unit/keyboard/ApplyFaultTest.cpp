// A keyboard fault during an apply that the mouse has no twin of: a reset the keyboard reports
// while a run is on the wire. The faults both kinds share are one typed test
// (tests/unit/device/ApplyFaultTest.cpp). Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include "ApplyHarness.h"

namespace zorv {
namespace {

class ApplyFaultTest : public test::ApplyFixture {
 protected:
  ApplyFaultTest() { TakeFrames(); }
};

TEST_F(ApplyFaultTest, AResetReportedDuringARunWaitsForItsEnd) {
  clock_.GateAfter(10);
  controller_.StartApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  controller_.ResetKeyboardConfig();
  EXPECT_NE(Model().configStamps[0], 255);  // not yet
  clock_.Release();
  WaitIdle();
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(Model().configStamps[static_cast<size_t>(s)], 255);
    EXPECT_EQ(IniStamp(s), 255);
  }
  EXPECT_EQ(controller_.DeviceSlot(), -1);  // what the reset keyboard holds is not known
}

}  // namespace
}  // namespace zorv
