// Stop requests that come as signals reach the UI thread as a readable descriptor.

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/ExitSignals.h"

namespace zorv {
namespace {

TEST(ExitSignals, ASignalMakesTheDescriptorReadableOnce) {
  const int fd = ExitSignalDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ExitSignalDescriptor(), fd);
  EXPECT_FALSE(TakeExitSignal());
  ASSERT_EQ(raise(SIGTERM), 0);  // handled: the test goes on
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_TRUE(TakeExitSignal());
  EXPECT_FALSE(TakeExitSignal());
}

}  // namespace
}  // namespace zorv
