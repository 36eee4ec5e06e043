#include <gtest/gtest.h>

#include "device/hid/HidapiBackend.h"

namespace zorv {
namespace {

// Real hardware is not expected here: the backend must enumerate whatever the machine has
// without crashing and refuse paths that are not there.
TEST(HidapiBackendTest, EnumeratesAndRefusesMissingPaths) {
  HidapiBackend backend;
  const auto all = backend.Enumerate();
  for (const auto& c : all) EXPECT_FALSE(c.path.empty());
  backend.DispatchNotices();  // nothing waiting: returns at once

  HidDeviceInfo missing;
  missing.path = "/dev/hidraw-not-there";
  missing.usagePage = 0xFF01;
  missing.usage = 1;
  EXPECT_EQ(backend.Open(missing), nullptr);
  EXPECT_EQ(backend.Open(HidDeviceInfo{}), nullptr);
}

}  // namespace
}  // namespace zorv
