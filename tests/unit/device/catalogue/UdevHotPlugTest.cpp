// The hidapi backend and its udev monitor against fake hidraw nodes. These tests run
// under umockdev-wrapper, which gives the process a fake /sys, /dev and udev.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "device/catalogue/FindDev.h"
#include "device/hid/HidapiBackend.h"
#include "device/hid/UdevHidMonitor.h"
#include "HidrawTestbed.h"

namespace zorv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FakeDevice = test::FakeHidraw;
using IoctlResponder = test::HidrawResponder;

// Fixture that gives each test its own testbed, so nodes added by one test are not in the next
// test's testbed.
class UdevHotPlugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ExpectUmockdevWrapper();
    // A fatal assertion inside a helper only returns from that helper, so SetUp has to check for
    // it and stop. The testbed pointer then stays null, which TearDown allows for.
    if (HasFatalFailure()) return;
    testbed_ = umockdev_testbed_new();
  }
  void TearDown() override {
    if (testbed_) g_object_unref(testbed_);
  }

  // Returns the sysfs path of the new node. The tests keep it because both the uevent call and
  // Pull take that path, not the /dev name.
  std::string Add(const FakeDevice& d) { return test::AddFakeHidraw(testbed_, d); }
  void Pull(const std::string& hidrawSyspath) { test::PullFakeHidraw(testbed_, hidrawSyspath); }

  // Watches the descriptor and dispatches notices until `done` says so or two seconds
  // have passed. Returns every notice seen.
  static std::vector<HidNotice> DispatchUntil(
      HidBackend& backend, const std::function<bool(const std::vector<HidNotice>&)>& done) {
    std::vector<HidNotice> got;
    // The handler captures the local vector by reference, which is why it is cleared again before
    // returning.
    backend.SetNoticeHandler([&](const HidNotice& n) { got.push_back(n); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done(got) && std::chrono::steady_clock::now() < giveUp) {
      // The 20 ms timeout bounds each wait, so the deadline is checked again even when no event
      // comes.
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

// The first field is the node number, so 0 appears as /dev/hidraw0. The next two are the vendor
// and product ids, then the product name.
const FakeDevice kKeyboard{0, 0x5A4F, 0x4B31, "Zorv KeyboardA"};
const FakeDevice kMouse{1, 0x5A4F, 0x4D31, "Zorv MouseA"};
const FakeDevice kOther{2, 0x1234, 0x0001, "Other Keyboard"};

TEST_F(UdevHotPlugTest, EnumerationListsEveryCollection) {
  Add(kKeyboard);
  Add(kOther);
  HidapiBackend backend;
  // The set sorts by path and then by ids and usage page, so the ordered comparison below does not
  // depend on the order in which Enumerate returns collections.
  std::set<std::tuple<std::string, uint16_t, uint16_t, uint16_t, std::string>> seen;
  for (const HidDeviceInfo& c : backend.Enumerate()) {
    seen.insert({c.path, c.vendorId, c.productId, c.usagePage, c.productString});
    EXPECT_EQ(c.usage, 1);
  }
  // Each fake node shows up as two collections, usage pages 0xFF00 and 0xFF01, so two nodes give
  // four tuples.
  EXPECT_THAT(seen, ElementsAre(std::make_tuple("/dev/hidraw0", 0x5A4F, 0x4B31, 0xFF00, "Zorv KeyboardA"),
                                std::make_tuple("/dev/hidraw0", 0x5A4F, 0x4B31, 0xFF01, "Zorv KeyboardA"),
                                std::make_tuple("/dev/hidraw2", 0x1234, 0x0001, 0xFF00, "Other Keyboard"),
                                std::make_tuple("/dev/hidraw2", 0x1234, 0x0001, 0xFF01, "Other Keyboard")));
}

// "arrival /dev/hidraw0 5a4f:4b31"
std::string Describe(const HidNotice& n) {
  // Two ids of four hex digits, the colon and the terminator take 10 bytes.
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
  // poll ignores a negative descriptor, so without this check a missing monitor would only show as
  // a two-second wait with no notices.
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
  // A late copy of the keyboard's arrival can land in this batch too, so only removals are kept.
  std::erase_if(got, [](const HidNotice& n) { return n.kind != HidNotice::Kind::Removal; });
  std::vector<std::string> removals = Describe(got);
  // Drops adjacent repeats only: keyboard, keyboard, mouse becomes keyboard, mouse. The order left
  // must match the order of the Pull calls.
  removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
  EXPECT_THAT(removals, ElementsAre("removal /dev/hidraw0 5a4f:4b31", "removal /dev/hidraw1 5a4f:4d31"));
}

TEST_F(UdevHotPlugTest, ArrivalWaitsUntilTheNodeIsAccessible) {
  struct Case {
    const char* label;
    FakeDevice device;
    int refusals;  // access checks that fail before the node is accessible
  };
  // Both cases run in the same testbed and the first node is not removed, hence the separate
  // numbers 4 and 5. The count 1 << 30 is far more checks than the three-second loop can reach.
  for (const Case& c : {Case{"GrantedLater", {4, 0x5A4F, 0x4B31, "Zorv KeyboardA"}, 3},
                        Case{"NeverGranted", {5, 0x5A4F, 0x4B31, "Zorv KeyboardA"}, 1 << 30}}) {
    SCOPED_TRACE(c.label);
    const std::string node = "/dev/hidraw" + std::to_string(c.device.number);
    int checks = 0;
    bool granted = false;
    UdevHidMonitor monitor([&](const std::string& path) {
      EXPECT_EQ(path, node);
      // With three refusals, checks 1 to 3 return false and check 4 returns true.
      granted = ++checks > c.refusals;
      return granted;
    });
    umockdev_testbed_uevent(testbed_, Add(c.device).c_str(), "add");

    std::vector<HidNotice> got;
    bool grantedAtDelivery = false;
    const auto start = std::chrono::steady_clock::now();
    // The limit must be longer than kAccessWait, or the NeverGranted case would end before its
    // notice is delivered. A wake-up may yield no notices, so the loop goes on until one arrives.
    while (got.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
      pollfd p{monitor.Descriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      got = monitor.TakeNotices();
      // Records the state as of the call that returned the notices, which tells a granted delivery
      // from one made after giving up.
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
  keyboard.kind = DeviceKind::Keyboard;
  keyboard.Pid = 0x4B31;
  keyboard.Vids = {0x5A4F};
  keyboard.DevNames = {"Zorv KeyboardA"};
  find.UseCatalogue({keyboard});
  ASSERT_EQ(find.entries()[0].present, 0);

  const std::string other = Add(kOther);
  const std::string syspath = Add(kKeyboard);
  // Covers both nodes and is in place before any notice is dispatched, so it is there when
  // OnDeviceChange handles the arrivals.
  IoctlResponder responder(testbed_, {"/dev/hidraw0", "/dev/hidraw2"});
  umockdev_testbed_uevent(testbed_, other.c_str(), "add");
  umockdev_testbed_uevent(testbed_, syspath.c_str(), "add");
  int changes = 0;
  backend.SetNoticeHandler([&](const HidNotice& n) { changes += find.OnDeviceChange(n); });
  // Runs for the whole span instead of stopping at the first change, so that an unwanted second
  // change would also be counted.
  const auto dispatchFor = [&](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{backend.NoticeDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) backend.DispatchNotices();
    }
  };
  dispatchFor(std::chrono::milliseconds(500));
  // Two devices arrived, but only the keyboard matches the catalogue entry's ids and name.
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
  // Larger than the four-byte report, so the length check below shows that the read returns the
  // report's size and not the buffer's.
  uint8_t buffer[64] = {};
  const int n = e.readHandle->ReadInputReport(buffer, 1000);
  ASSERT_EQ(n, static_cast<int>(sizeof report));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), std::vector<uint8_t>(report, report + sizeof report));

  // Restarts the count so that it covers the removals alone. Of the two nodes pulled, only the
  // keyboard should change an entry.
  changes = 0;
  Pull(other);
  Pull(syspath);
  dispatchFor(std::chrono::milliseconds(500));
  EXPECT_EQ(changes, 1);
  // The entry itself stays in the list after removal; its present count and path are reset.
  EXPECT_EQ(find.entries()[0].present, 0);
  EXPECT_TRUE(find.entries()[0].devicePath.empty());
  // The handler refers to changes and find, which are destroyed before the backend because they
  // were declared after it.
  backend.SetNoticeHandler({});
}

}  // namespace
}  // namespace zorv
