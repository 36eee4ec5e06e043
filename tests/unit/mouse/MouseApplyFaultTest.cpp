// A mouse fault during an apply that the keyboard has no twin of: an import asked for while a
// run is on the wire. The faults both kinds share are one typed test
// (tests/unit/device/ApplyFaultTest.cpp). Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include "MouseApplyHarness.h"

namespace zorv {
namespace {

class MouseApplyFaultTest : public test::MouseApplyFixture {
 protected:
  MouseApplyFaultTest() { TakeFrames(); }
};

TEST_F(MouseApplyFaultTest, AnImportAskedForDuringARunWaitsForItsEnd) {
  const std::filesystem::path exchange = program_ / "x.Mouse.Config";
  ASSERT_TRUE(controller_.ExportMouseConfig(exchange).ok());
  clock_.GateAfter(5);
  controller_.StartMouseApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  EXPECT_FALSE(controller_.ImportMouseConfig(exchange).has_value());
  clock_.Release();
  WaitIdle();
  EXPECT_TRUE(page_.Saw("MouseConfigImported 0"));
  ASSERT_EQ(page_.Results().size(), 2u);  // the run, then the import's forced apply
  EXPECT_TRUE(page_.Results()[1].wholeProfile);
}

}  // namespace
}  // namespace zorv
