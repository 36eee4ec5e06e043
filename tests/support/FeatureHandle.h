#pragma once

// The feature-report handle through which the apply tests talk to a simulated device. The
// test executables link one of two definitions: SimulatedFeatureHandle.cpp opens it on the
// simulated backend; HidrawFeatureHandle.cpp opens a fake /dev/hidraw node through the real
// hidapi backend, its ioctls answered by the same simulated device (under umockdev-wrapper),
// so that the same tests hold on the real HID path.

#include <memory>

#include "device/hid/SimulatedBackend.h"

namespace zorv::test {

std::shared_ptr<HidDevice> OpenFeatureHandle(SimulatedBackend& backend, const std::shared_ptr<SimulatedDevice>& device);

}  // namespace zorv::test
