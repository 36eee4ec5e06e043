#include "device/hid/HidapiBackend.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "device/hid/HidReportDescriptor.h"
#include "device/hid/UdevHidMonitor.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {

namespace {

// hidapi keeps its error text for enumeration and opening in one global; those calls are
// made one at a time.
std::mutex& GlobalMutex() {
  static std::mutex m;
  return m;
}

bool InitHidapi() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = hid_init() == 0; });
  return ok;
}

// wchar_t is UTF-32 on Linux; its text goes through UTF-16 to the program's UTF-8.
std::string WideToUtf8(const wchar_t* text) {
  std::u16string utf16;
  for (; text && *text; ++text) {
    char32_t cp = static_cast<char32_t>(*text);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      utf16 += static_cast<char16_t>(0xD800 + (cp >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      utf16 += static_cast<char16_t>(cp);
    }
  }
  return Utf16ToUtf8(utf16);
}

// One open hidraw node. hidapi's device calls are not safe against each other (they share
// the handle's error text), so they are made one at a time; a read waits in short slices so
// that Close() from another thread never has to wait long and never frees a handle that is
// in use.
class HidapiDevice : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* dev) : dev_(dev) {}
  ~HidapiDevice() override { Close(); }

  int SendFeatureReport(std::span<const uint8_t> report) override {
    std::lock_guard lock(mutex_);
    if (!dev_ || report.empty()) return -1;
    const int n = hid_send_feature_report(dev_, report.data(), report.size());
    return n < 0 ? -1 : n;
  }

  int GetFeatureReport(std::span<uint8_t> report) override {
    std::lock_guard lock(mutex_);
    if (!dev_ || report.empty()) return -1;
    const int n = hid_get_feature_report(dev_, report.data(), report.size());
    return n < 0 ? -1 : n;
  }

  int ReadInputReport(std::span<uint8_t> buffer, int timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    constexpr int kSliceMs = 50;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      int slice = kSliceMs;
      if (timeoutMs >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        slice = static_cast<int>(std::clamp<long long>(left, 0, kSliceMs));
      }
      {
        std::lock_guard lock(mutex_);
        if (!dev_) return -1;
        const int n = hid_read_timeout(dev_, buffer.data(), buffer.size(), slice);
        if (n != 0) return n < 0 ? -1 : n;
      }
      if (timeoutMs >= 0 && Clock::now() >= deadline) return 0;
    }
  }

  void Close() override {
    std::lock_guard lock(mutex_);
    if (dev_) hid_close(dev_);
    dev_ = nullptr;
  }

  bool IsOpen() const override {
    std::lock_guard lock(mutex_);
    return dev_ != nullptr;
  }

 private:
  mutable std::mutex mutex_;
  hid_device* dev_;
};

// The report descriptor of a hidraw node ("/dev/hidrawN"), as the kernel keeps it in sysfs;
// empty when it cannot be read.
std::vector<uint8_t> ReportDescriptor(const std::string& node) {
  const std::string name = std::filesystem::path(node).filename().string();
  if (name.rfind("hidraw", 0) != 0) return {};
  std::ifstream in("/sys/class/hidraw/" + name + "/device/report_descriptor", std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

HidapiBackend::HidapiBackend() : monitor_(std::make_unique<UdevHidMonitor>()) {
  if (!InitHidapi()) LogError("HID: hidapi could not be initialised");
}

HidapiBackend::~HidapiBackend() = default;

std::vector<HidDeviceInfo> HidapiBackend::Enumerate() {
  std::vector<HidDeviceInfo> all;
  if (!InitHidapi()) return all;
  std::lock_guard lock(GlobalMutex());
  hid_device_info* list = hid_enumerate(0, 0);
  std::map<std::string, std::vector<uint8_t>> descriptors;  // one read per node
  for (const hid_device_info* d = list; d; d = d->next) {
    HidDeviceInfo info;
    info.path = d->path ? d->path : "";
    info.vendorId = d->vendor_id;
    info.productId = d->product_id;
    info.usagePage = d->usage_page;
    info.usage = d->usage;
    info.productString = WideToUtf8(d->product_string);
    info.interfaceNumber = d->interface_number;
    auto descriptor = descriptors.find(info.path);
    if (descriptor == descriptors.end()) descriptor = descriptors.emplace(info.path, ReportDescriptor(info.path)).first;
    info.inputReportIds = InputReportIds(descriptor->second, info.usagePage, info.usage);
    all.push_back(std::move(info));
  }
  hid_free_enumeration(list);
  return all;
}

std::shared_ptr<HidDevice> HidapiBackend::Open(const HidDeviceInfo& collection) {
  if (collection.path.empty()) return nullptr;
  const auto present = Enumerate();
  const bool found = std::any_of(present.begin(), present.end(), [&](const HidDeviceInfo& c) {
    return c.path == collection.path && c.usagePage == collection.usagePage && c.usage == collection.usage;
  });
  if (!found) return nullptr;
  std::lock_guard lock(GlobalMutex());
  hid_device* dev = hid_open_path(collection.path.c_str());
  if (!dev) {
    LogWarning("HID: cannot open " + collection.path);
    return nullptr;
  }
  return std::make_shared<HidapiDevice>(dev);
}

void HidapiBackend::SetNoticeHandler(NoticeHandler handler) { handler_ = std::move(handler); }

int HidapiBackend::NoticeDescriptor() const { return monitor_->Descriptor(); }

void HidapiBackend::DispatchNotices() {
  for (const HidNotice& notice : monitor_->TakeNotices()) {
    if (handler_) handler_(notice);
  }
}

}  // namespace zorv
