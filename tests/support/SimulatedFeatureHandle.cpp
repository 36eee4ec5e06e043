/*
 * Opens the first collection on the feature usage page, or returns null when the device has none.
 */
#include "FeatureHandle.h"

namespace zorv::test {

std::shared_ptr<HidDevice> OpenFeatureHandle(SimulatedBackend& backend, const std::shared_ptr<SimulatedDevice>& device) {
  for (const HidDeviceInfo& c : device->Collections()) {
    if (c.usagePage == kFeatureUsagePage) return backend.Open(c);
  }
  return nullptr;
}

}  // namespace zorv::test
