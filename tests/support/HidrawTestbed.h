#pragma once

// Fake hidraw devices for tests that run the real hidapi backend under umockdev-wrapper
// (which gives the process a fake /sys, /dev and udev). FakeHidraw adds a USB device, its
// "hid" device and the hidraw node below it; HidrawResponder answers the node's ioctls on
// a GLib main loop of its own thread, as umockdev runs a handler in the context of the
// thread that attached it: the report descriptor when hidapi opens the node, and feature
// reports through a handler the test gives (the simulated firmware, usually).

#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zorv::test {

// Two top-level vendor collections: 0xFF00/1 with input report 5 (32 bytes) and
// 0xFF01/1 with feature report 6 (40 bytes).
inline const std::string kHidrawReportDescriptor =
    "0600ff0901a1018505150026ff007508952009018102c0"
    "0601ff0901a1018506150026ff00750895280901b102c0";

inline std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct FakeHidraw {
  int number;  // hidrawN, also the USB port
  uint16_t vendorId;
  uint16_t productId;
  std::string product;

  std::string Node() const { return "/dev/hidraw" + std::to_string(number); }
};

// Fails the test unless the process runs under umockdev-wrapper.
inline void ExpectUmockdevWrapper() {
  const char* preload = std::getenv("LD_PRELOAD");
  ASSERT_TRUE(preload && std::strstr(preload, "libumockdev-preload")) << "run this test under umockdev-wrapper";
}

// A USB device with one interface, its "hid" device and the hidraw node below it.
// Returns the hidraw node's sysfs path.
inline std::string AddFakeHidraw(UMockdevTestbed* testbed, const FakeHidraw& d) {
  char vid[8], pid[8], hidName[32], hidId[32];
  std::snprintf(vid, sizeof vid, "%04x", d.vendorId);
  std::snprintf(pid, sizeof pid, "%04x", d.productId);
  std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04d", d.vendorId, d.productId, d.number + 1);
  std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", d.vendorId, d.productId);
  const std::string port = "1-" + std::to_string(d.number + 1);
  gchar* usb = umockdev_testbed_add_device(testbed, "usb", port.c_str(), nullptr, "idVendor", vid, "idProduct", pid,
                                           "product", d.product.c_str(), "manufacturer", "Zorv", "bcdDevice", "0100",
                                           nullptr, "DEVTYPE", "usb_device", nullptr);
  gchar* intf = umockdev_testbed_add_device(testbed, "usb", (port + ":1.0").c_str(), usb, "bInterfaceNumber", "00",
                                            nullptr, "DEVTYPE", "usb_interface", nullptr);
  gchar* hid = umockdev_testbed_add_device(testbed, "hid", hidName, intf, nullptr, "HID_ID", hidId, "HID_NAME",
                                           d.product.c_str(), "HID_UNIQ", "", nullptr);
  const std::string node = "hidraw" + std::to_string(d.number);
  const std::string syspath = std::string(hid) + "/hidraw/" + node;
  const std::string description = "P: " + syspath.substr(4) + "\nN: " + node + "\nE: DEVNAME=/dev/" + node +
                                  "\nE: SUBSYSTEM=hidraw\nA: dev=244:" + std::to_string(d.number) +
                                  "\nH: device/report_descriptor=" + kHidrawReportDescriptor + "\n";
  GError* error = nullptr;
  EXPECT_TRUE(umockdev_testbed_add_from_string(testbed, description.c_str(), &error))
      << (error ? error->message : "");
  g_clear_error(&error);
  g_free(usb);
  g_free(intf);
  g_free(hid);
  return syspath;
}

// Unplugs a device added with AddFakeHidraw: the removal event first, then the device goes.
inline void PullFakeHidraw(UMockdevTestbed* testbed, const std::string& hidrawSyspath) {
  umockdev_testbed_uevent(testbed, hidrawSyspath.c_str(), "remove");
  const std::string usb = hidrawSyspath.substr(0, hidrawSyspath.find('/', std::string("/sys/devices/").size()));
  umockdev_testbed_remove_device(testbed, usb.c_str());
}

// What the node does with a feature report: `report` holds what the caller passed (report
// id first); for a get, the handler stores the reply in it. Returns the ioctl's result, or
// -1 with the errno to give.
struct FeatureHandler {
  std::function<int(std::span<const uint8_t> report, int& error)> send;
  std::function<int(std::span<uint8_t> report, int& error)> get;
};

class HidrawResponder {
 public:
  HidrawResponder(UMockdevTestbed* testbed, std::vector<std::string> nodes, FeatureHandler features = {})
      : features_(std::move(features)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, testbed, nodes] {
      g_main_context_push_thread_default(context_);
      handler_ = umockdev_ioctl_base_new();
      g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&HidrawResponder::OnIoctl), this);
      for (const std::string& node : nodes) {
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), handler_, &error)) {
          ADD_FAILURE() << "attach_ioctl " << node << ": " << (error ? error->message : "");
          g_clear_error(&error);
        }
      }
      {
        std::lock_guard lock(mutex_);
        ready_ = true;
      }
      cv_.notify_all();
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  ~HidrawResponder() {
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
    thread_.join();
    g_object_unref(handler_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  HidrawResponder(const HidrawResponder&) = delete;
  HidrawResponder& operator=(const HidrawResponder&) = delete;

 private:
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<HidrawResponder*>(self)->Handle(client);
  }

  gboolean Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    const std::vector<uint8_t> descriptor = HexBytes(kHidrawReportDescriptor);
    if (request == HIDIOCGRDESCSIZE) {
      UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
      int size = static_cast<int>(descriptor.size());
      umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8*>(&size), sizeof size);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    if (request == HIDIOCGRDESC) {
      UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error);
      hidraw_report_descriptor d{};
      d.size = static_cast<__u32>(descriptor.size());
      std::copy(descriptor.begin(), descriptor.end(), d.value);
      umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8*>(&d), sizeof d);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    const size_t length = _IOC_SIZE(request);
    const bool feature = _IOC_TYPE(request) == 'H' && length > 0 &&
                         (request == HIDIOCSFEATURE(length) || request == HIDIOCGFEATURE(length));
    if (!feature || !(request == HIDIOCSFEATURE(length) ? features_.send : features_.get)) {
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return TRUE;
    }
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, length, &error);
    if (!data) {
      g_clear_error(&error);
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return TRUE;
    }
    std::vector<uint8_t> report(data->data, data->data + std::min<size_t>(static_cast<size_t>(data->data_len), length));
    int errorNumber = 0;
    int result = 0;
    if (request == HIDIOCSFEATURE(length)) {
      result = features_.send(report, errorNumber);
    } else {
      result = features_.get(report, errorNumber);
      if (result > 0) umockdev_ioctl_data_update(data, 0, report.data(), static_cast<gint>(report.size()));
    }
    umockdev_ioctl_client_complete(client, result, result < 0 ? errorNumber : 0);
    return TRUE;
  }

  FeatureHandler features_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
};

}  // namespace zorv::test
