#include "device/hid/HidapiBackend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// The kernel's HID device behind a hidraw node ("/dev/hidrawN"): its sysfs folder, whose
// name carries an instance number that a device plugged in again does not get back, though
// it may get the same node. Empty when it cannot be read.
std::string NodeDevice(const std::string& node) {
  const std::string name = std::filesystem::path(node).filename().string();
  if (name.rfind("hidraw", 0) != 0) return {};
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical("/sys/class/hidraw/" + name + "/device", error);
  return error ? std::string() : device.string();
}

// One open hidraw node. hidapi's device calls are not safe against each other (they share
// the handle's error text), so they are made one at a time. Input reports are read from a
// descriptor of the node's own, opened on the first read: a read waits on it and on a wake
// descriptor together, so that it needs no time limit and still returns at once when it is
// woken or the handle is closed from another thread. (hidapi's own descriptor of the node
// is never read; the node keeps a short queue of reports for it and drops the oldest.)
class HidapiDevice : public HidDevice {
 public:
  HidapiDevice(hid_device* dev, std::string path)
      : dev_(dev),
        path_(std::move(path)),
        device_(NodeDevice(path_)),
        wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~HidapiDevice() override {
    Close();
    if (readFd_ >= 0) close(readFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
  }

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
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      if (!dev_ || wakeFd_ < 0) return -1;
      if (readFd_ < 0) readFd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      // The descriptor stays open until this object goes, so it is used outside the lock.
      fd = readFd_;
    }
    if (fd < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      const int ready = poll(fds, 2, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (ready == 0) return 0;
      if ((fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &count, sizeof count);
        return IsOpen() ? 0 : -1;
      }
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return -1;
    }
  }

  void WakeRead() override {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
  }

  void Close() override {
    {
      std::lock_guard lock(mutex_);
      if (!dev_) return;
      hid_close(dev_);
      dev_ = nullptr;
    }
    WakeRead();
  }

  bool IsOpen() const override {
    std::lock_guard lock(mutex_);
    return dev_ != nullptr;
  }

  // The node's HID device is still the one it had when this handle was opened.
  bool Attached() const override { return IsOpen() && (device_.empty() || NodeDevice(path_) == device_); }

 private:
  mutable std::mutex mutex_;
  hid_device* dev_;
  const std::string path_;
  const std::string device_;  // NodeDevice at the open
  const int wakeFd_;
  int readFd_ = -1;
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
  return std::make_shared<HidapiDevice>(dev, collection.path);
}

void HidapiBackend::SetNoticeHandler(NoticeHandler handler) { handler_ = std::move(handler); }

int HidapiBackend::NoticeDescriptor() const { return monitor_->Descriptor(); }

void HidapiBackend::DispatchNotices() {
  for (const HidNotice& notice : monitor_->TakeNotices()) {
    if (handler_) handler_(notice);
  }
}

}  // namespace zorv
