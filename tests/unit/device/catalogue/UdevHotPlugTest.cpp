// The hidapi backend and its udev monitor against fake hidraw nodes. These tests run
// under umockdev-wrapper, which gives the process a fake /sys, /dev and udev.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "device/catalogue/FindDev.h"
#include "device/hid/HidapiBackend.h"
#include "device/hid/UdevHidMonitor.h"

namespace zorv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two top-level vendor collections: 0xFF00/1 with input report 5 (32 bytes) and
// 0xFF01/1 with feature report 6 (40 bytes).
const std::string kReportDescriptor =
    "0600ff0901a1018505150026ff007508952009018102c0"
    "0601ff0901a1018506150026ff00750895280901b102c0";

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct FakeDevice {
  int number;  // hidrawN, also the USB port
  uint16_t vendorId;
  uint16_t productId;
  std::string product;
};

// Answers the ioctls that hidapi makes when it opens a node, on a GLib main loop of its
// own thread (umockdev runs the handler in the context of the thread that attached it).
class IoctlResponder {
 public:
  IoctlResponder(UMockdevTestbed* testbed, std::vector<std::string> nodes) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, testbed, nodes] {
      g_main_context_push_thread_default(context_);
      handler_ = umockdev_ioctl_base_new();
      g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&IoctlResponder::OnIoctl), this);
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
  ~IoctlResponder() {
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
    thread_.join();
    g_object_unref(handler_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

 private:
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    const std::vector<uint8_t> descriptor = Bytes(kReportDescriptor);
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
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
};

class UdevHotPlugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "libumockdev-preload"))
        << "run this test under umockdev-wrapper";
    testbed_ = umockdev_testbed_new();
  }
  void TearDown() override {
    if (testbed_) g_object_unref(testbed_);
  }

  // A USB device with one interface, its "hid" device and the hidraw node below it.
  // Returns the hidraw node's sysfs path.
  std::string Add(const FakeDevice& d) {
    char vid[8], pid[8], hidName[32], hidId[32];
    std::snprintf(vid, sizeof vid, "%04x", d.vendorId);
    std::snprintf(pid, sizeof pid, "%04x", d.productId);
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04d", d.vendorId, d.productId, d.number + 1);
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", d.vendorId, d.productId);
    const std::string port = "1-" + std::to_string(d.number + 1);
    gchar* usb =
        umockdev_testbed_add_device(testbed_, "usb", port.c_str(), nullptr, "idVendor", vid, "idProduct", pid,
                                    "product", d.product.c_str(), "manufacturer", "Zorv", "bcdDevice", "0100",
                                    nullptr, "DEVTYPE", "usb_device", nullptr);
    gchar* intf =
        umockdev_testbed_add_device(testbed_, "usb", (port + ":1.0").c_str(), usb, "bInterfaceNumber", "00",
                                    nullptr, "DEVTYPE", "usb_interface", nullptr);
    gchar* hid = umockdev_testbed_add_device(testbed_, "hid", hidName, intf, nullptr, "HID_ID", hidId,
                                             "HID_NAME", d.product.c_str(), "HID_UNIQ", "", nullptr);
    const std::string node = "hidraw" + std::to_string(d.number);
    const std::string syspath = std::string(hid) + "/hidraw/" + node;
    const std::string description = "P: " + syspath.substr(4) + "\nN: " + node + "\nE: DEVNAME=/dev/" + node +
                                    "\nE: SUBSYSTEM=hidraw\nA: dev=244:" + std::to_string(d.number) +
                                    "\nH: device/report_descriptor=" + kReportDescriptor + "\n";
    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_add_from_string(testbed_, description.c_str(), &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_free(usb);
    g_free(intf);
    g_free(hid);
    return syspath;
  }

  // Unplugs a device added with Add: the removal event first, then the device goes.
  void Pull(const std::string& hidrawSyspath) {
    umockdev_testbed_uevent(testbed_, hidrawSyspath.c_str(), "remove");
    const std::string usb =
        hidrawSyspath.substr(0, hidrawSyspath.find('/', std::string("/sys/devices/").size()));
    umockdev_testbed_remove_device(testbed_, usb.c_str());
  }

  // Watches the descriptor and dispatches notices until `done` says so or two seconds
  // have passed. Returns every notice seen.
  static std::vector<HidNotice> DispatchUntil(
      HidBackend& backend, const std::function<bool(const std::vector<HidNotice>&)>& done) {
    std::vector<HidNotice> got;
    backend.SetNoticeHandler([&](const HidNotice& n) { got.push_back(n); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done(got) && std::chrono::steady_clock::now() < giveUp) {
      pollfd p{backend.NoticeDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) backend.DispatchNotices();
    }
    backend.SetNoticeHandler({});
    return got;
  }
  static bool Has(const std::vector<HidNotice>& got, HidNotice::Kind kind) {
    return std::any_of(got.begin(), got.end(), [kind](const HidNotice& n) { return n.kind == kind; });
  }

  UMockdevTestbed* testbed_ = nullptr;
};

const FakeDevice kKeyboard{0, 0x5A4F, 0x4B31, "Zorv KeyboardA"};
const FakeDevice kMouse{1, 0x5A4F, 0x4D31, "Zorv MouseA"};
const FakeDevice kOther{2, 0x1234, 0x0001, "Other Keyboard"};

TEST_F(UdevHotPlugTest, EnumerationListsEveryCollection) {
  Add(kKeyboard);
  Add(kOther);
  HidapiBackend backend;
  std::set<std::tuple<std::string, uint16_t, uint16_t, uint16_t, std::string>> seen;
  for (const HidDeviceInfo& c : backend.Enumerate()) {
    seen.insert({c.path, c.vendorId, c.productId, c.usagePage, c.productString});
    EXPECT_EQ(c.usage, 1);
  }
  EXPECT_THAT(seen, ElementsAre(std::make_tuple("/dev/hidraw0", 0x5A4F, 0x4B31, 0xFF00, "Zorv KeyboardA"),
                                std::make_tuple("/dev/hidraw0", 0x5A4F, 0x4B31, 0xFF01, "Zorv KeyboardA"),
                                std::make_tuple("/dev/hidraw2", 0x1234, 0x0001, 0xFF00, "Other Keyboard"),
                                std::make_tuple("/dev/hidraw2", 0x1234, 0x0001, 0xFF01, "Other Keyboard")));
}

// "arrival /dev/hidraw0 5a4f:4b31"
std::string Describe(const HidNotice& n) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", n.vendorId, n.productId);
  return std::string(n.kind == HidNotice::Kind::Arrival ? "arrival " : "removal ") + n.path + " " + ids;
}
std::vector<std::string> Describe(const std::vector<HidNotice>& notices) {
  std::vector<std::string> all;
  for (const HidNotice& n : notices) all.push_back(Describe(n));
  return all;
}

TEST_F(UdevHotPlugTest, MonitorReportsArrivalAndRemovalWithTheirIds) {
  const std::string before = Add(kMouse);  // present when the monitor starts
  HidapiBackend backend;
  ASSERT_GE(backend.NoticeDescriptor(), 0);

  const std::string keyboard = Add(kKeyboard);
  umockdev_testbed_uevent(testbed_, keyboard.c_str(), "add");
  std::vector<HidNotice> got =
      DispatchUntil(backend, [](const auto& g) { return Has(g, HidNotice::Kind::Arrival); });
  ASSERT_FALSE(got.empty());
  // udev may repeat an event; every copy is the same arrival.
  for (const HidNotice& n : got) {
    EXPECT_EQ(Describe(n), "arrival /dev/hidraw0 5a4f:4b31");
  }

  // By the time the notices are read the devices are gone from sysfs: the ids come from
  // what was seen at arrival and when the monitor started.
  Pull(keyboard);
  Pull(before);
  got = DispatchUntil(backend, [](const auto& g) {
    return std::count_if(g.begin(), g.end(),
                         [](const HidNotice& n) { return n.kind == HidNotice::Kind::Removal; }) >= 2;
  });
  std::erase_if(got, [](const HidNotice& n) { return n.kind != HidNotice::Kind::Removal; });
  std::vector<std::string> removals = Describe(got);
  removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
  EXPECT_THAT(removals, ElementsAre("removal /dev/hidraw0 5a4f:4b31", "removal /dev/hidraw1 5a4f:4d31"));
}

TEST_F(UdevHotPlugTest, ArrivalWaitsUntilTheNodeIsAccessible) {
  struct Case {
    const char* label;
    FakeDevice device;
    int refusals;  // access checks that fail before the node is accessible
  };
  for (const Case& c : {Case{"GrantedLater", {4, 0x5A4F, 0x4B31, "Zorv KeyboardA"}, 3},
                        Case{"NeverGranted", {5, 0x5A4F, 0x4B31, "Zorv KeyboardA"}, 1 << 30}}) {
    SCOPED_TRACE(c.label);
    const std::string node = "/dev/hidraw" + std::to_string(c.device.number);
    int checks = 0;
    bool granted = false;
    UdevHidMonitor monitor([&](const std::string& path) {
      EXPECT_EQ(path, node);
      granted = ++checks > c.refusals;
      return granted;
    });
    umockdev_testbed_uevent(testbed_, Add(c.device).c_str(), "add");

    std::vector<HidNotice> got;
    bool grantedAtDelivery = false;
    const auto start = std::chrono::steady_clock::now();
    while (got.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
      pollfd p{monitor.Descriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      got = monitor.TakeNotices();
      grantedAtDelivery = granted;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(Describe(got[0]), "arrival " + node + " 5a4f:4b31");
    if (c.refusals < 100) {
      EXPECT_TRUE(grantedAtDelivery);  // held back while refused, delivered once granted
      EXPECT_GT(checks, c.refusals);
    } else {
      EXPECT_FALSE(grantedAtDelivery);  // given up after the wait, delivered all the same
      EXPECT_GE(waited, UdevHidMonitor::kAccessWait);
    }
  }
}

TEST_F(UdevHotPlugTest, CatalogueDevicesAreFoundAndLostThroughTheBackend) {
  HidapiBackend backend;
  FindDev find(backend, CatalogueSettings{});
  DeviceEntry keyboard;
  keyboard.DevType = kDevTypeKeyboard;
  keyboard.Pid = 0x4B31;
  keyboard.Vids = {0x5A4F};
  keyboard.DevNames = {"Zorv KeyboardA"};
  find.UseCatalogue({keyboard});
  ASSERT_EQ(find.entries()[0].present, 0);

  const std::string other = Add(kOther);
  const std::string syspath = Add(kKeyboard);
  IoctlResponder responder(testbed_, {"/dev/hidraw0", "/dev/hidraw2"});
  umockdev_testbed_uevent(testbed_, other.c_str(), "add");
  umockdev_testbed_uevent(testbed_, syspath.c_str(), "add");
  int changes = 0;
  backend.SetNoticeHandler([&](const HidNotice& n) { changes += find.OnDeviceChange(n); });
  const auto dispatchFor = [&](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{backend.NoticeDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) backend.DispatchNotices();
    }
  };
  dispatchFor(std::chrono::milliseconds(500));
  EXPECT_EQ(changes, 1);  // repeated arrivals change nothing more
  const DeviceEntry& e = find.entries()[0];
  ASSERT_EQ(e.present, 1);
  EXPECT_EQ(e.devicePath, "/dev/hidraw0");
  EXPECT_TRUE(e.readHandle && e.readHandle->IsOpen());
  EXPECT_TRUE(e.writeHandle && e.writeHandle->IsOpen());

  // An input report written to the node reaches the read handle.
  const int fd = umockdev_testbed_get_dev_fd(testbed_, "/dev/hidraw0");
  ASSERT_GE(fd, 0);
  const uint8_t report[] = {5, 0x21, 0x00, 0x7F};
  ASSERT_EQ(write(fd, report, sizeof report), static_cast<ssize_t>(sizeof report));
  uint8_t buffer[64] = {};
  const int n = e.readHandle->ReadInputReport(buffer, 1000);
  ASSERT_EQ(n, static_cast<int>(sizeof report));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), std::vector<uint8_t>(report, report + sizeof report));

  changes = 0;
  Pull(other);
  Pull(syspath);
  dispatchFor(std::chrono::milliseconds(500));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(find.entries()[0].present, 0);
  EXPECT_TRUE(find.entries()[0].devicePath.empty());
  backend.SetNoticeHandler({});
}

}  // namespace
}  // namespace zorv
