#include <cerrno>
#include <mutex>

#include "FeatureHandle.h"
#include "HidrawTestbed.h"
#include "device/hid/HidapiBackend.h"

namespace zorv::test {

namespace {

// One testbed for the whole process; every handle gets a node of its own.
UMockdevTestbed* Testbed() {
  static UMockdevTestbed* testbed = umockdev_testbed_new();
  return testbed;
}

// The hidapi handle of the node, with the responder that answers it for as long as it lives.
class HidrawHandle : public ForwardingHidDevice {
 public:
  HidrawHandle(std::unique_ptr<HidrawResponder> responder, std::shared_ptr<HidDevice> handle)
      : ForwardingHidDevice(std::move(handle)), responder_(std::move(responder)) {}
  ~HidrawHandle() override {
    device_->Close();
    device_.reset();
    responder_.reset();
  }

 private:
  std::unique_ptr<HidrawResponder> responder_;
};

// A failed exchange: the node is gone once the device was pulled out, else the device
// stalled the request.
int FailedErrno(const std::shared_ptr<SimulatedDevice>& device) {
  return device && device->IsPlugged() ? EPIPE : ENODEV;
}

}  // namespace

std::shared_ptr<HidDevice> OpenFeatureHandle(SimulatedBackend&, const std::shared_ptr<SimulatedDevice>& device) {
  ExpectUmockdevWrapper();
  static std::mutex mutex;
  static int next = 0;
  static HidapiBackend backend;
  std::lock_guard lock(mutex);
  const SimulatedDeviceConfig& config = device->config();
  const FakeHidraw fake{next++, config.vendorId, config.productId, config.productString};
  AddFakeHidraw(Testbed(), fake);

  std::weak_ptr<SimulatedDevice> weak = device;
  FeatureHandler features;
  features.send = [weak](std::span<const uint8_t> report, int& error) {
    const auto d = weak.lock();
    const int result = d ? d->SendFeature(report) : -1;
    if (result < 0) error = FailedErrno(d);
    return result;
  };
  features.get = [weak](std::span<uint8_t> report, int& error) {
    const auto d = weak.lock();
    const int result = d ? d->GetFeature(report) : -1;
    if (result < 0) error = FailedErrno(d);
    return result;
  };
  auto responder = std::make_unique<HidrawResponder>(Testbed(), std::vector<std::string>{fake.Node()}, features);
  for (const HidDeviceInfo& c : backend.Enumerate()) {
    if (c.path != fake.Node() || c.usagePage != kFeatureUsagePage) continue;
    std::shared_ptr<HidDevice> handle = backend.Open(c);
    if (!handle) break;
    return std::make_shared<HidrawHandle>(std::move(responder), std::move(handle));
  }
  ADD_FAILURE() << "the fake node " << fake.Node() << " could not be opened through hidapi";
  return nullptr;
}

}  // namespace zorv::test
