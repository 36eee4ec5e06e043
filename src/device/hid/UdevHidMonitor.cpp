/*
 * Turns udev events for hidraw nodes into arrival and removal notices. The constructor joins the
 * udev socket and a retry timer in one epoll descriptor; when that becomes readable, TakeNotices
 * empties both sources, passes each event to Receive and then lets CheckHeldBack retry the
 * arrivals whose node was not yet accessible. The ids_ map, filled at start and on arrival,
 * supplies the ids for a later removal. An epoll_ of -1 marks a monitor that could not be set up.
 */
#include "device/hid/UdevHidMonitor.h"

#include <libudev.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Log.h"

namespace zorv {

namespace {

bool CanOpenForReadWrite(const std::string& devnode) { return access(devnode.c_str(), R_OK | W_OK) == 0; }

// HID_ID of the "hid" parent: "0003:00005A4F:00004B31" (bus, vendor, product).
bool IdsOf(udev_device* hidraw, uint16_t& vendorId, uint16_t& productId) {
  // The parent belongs to the hidraw device and must not be released here. The ids stay untouched
  // unless all three hexadecimal fields parse.
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
  const char* id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
  unsigned bus = 0;
  unsigned vendor = 0;
  unsigned product = 0;
  if (!id || std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
  vendorId = static_cast<uint16_t>(vendor);
  productId = static_cast<uint16_t>(product);
  return true;
}

}  // namespace

UdevHidMonitor::UdevHidMonitor(AccessCheck accessible)
    : accessible_(accessible ? std::move(accessible) : AccessCheck(CanOpenForReadWrite)) {
  udev_ = udev_new();
  if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    LogWarning("HID: no udev monitor; devices plugged in later are not seen");
    return;
  }
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (timer_ < 0 || epoll_ < 0) {
    LogWarning(std::string("HID: cannot watch udev: ") + std::strerror(errno));
    // Resetting epoll_ is what makes Descriptor and TakeNotices treat the monitor as absent; the
    // destructor still releases the timer and the udev objects.
    if (epoll_ >= 0) close(epoll_);
    epoll_ = -1;
    return;
  }
  for (int fd : {udev_monitor_get_fd(monitor_), timer_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  }
  // Runs after receiving is enabled, so a node that appears during the scan is found by the scan,
  // queued as an event, or both, but not lost in between.
  RememberPresent();
}

UdevHidMonitor::~UdevHidMonitor() {
  if (epoll_ >= 0) close(epoll_);
  if (timer_ >= 0) close(timer_);
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

void UdevHidMonitor::RememberPresent() {
  udev_enumerate* e = udev_enumerate_new(udev_);
  if (!e) return;
  udev_enumerate_add_match_subsystem(e, "hidraw");
  udev_enumerate_scan_devices(e);
  udev_list_entry* item;
  udev_list_entry_foreach(item, udev_enumerate_get_list_entry(e)) {
    udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(item));
    if (!d) continue;
    uint16_t vendor = 0;
    uint16_t product = 0;
    const char* node = udev_device_get_devnode(d);
    if (node && IdsOf(d, vendor, product)) ids_[node] = {vendor, product};
    udev_device_unref(d);
  }
  udev_enumerate_unref(e);
}

std::vector<HidNotice> UdevHidMonitor::TakeNotices() {
  std::vector<HidNotice> out;
  if (epoll_ < 0) return out;
  uint64_t expirations = 0;
  // The timer is non-blocking, so the loop ends once its count has been taken. Left unread, the
  // timer would keep the epoll descriptor readable.
  while (read(timer_, &expirations, sizeof expirations) > 0) {
  }
  while (udev_device* d = udev_monitor_receive_device(monitor_)) {
    Receive(d, out);
    udev_device_unref(d);
  }
  // Comes after the queued events, so that a removal among them cancels its held-back arrival
  // before that arrival can be delivered.
  CheckHeldBack(out);
  return out;
}

void UdevHidMonitor::Receive(udev_device* device, std::vector<HidNotice>& out) {
  const char* action = udev_device_get_action(device);
  const char* node = udev_device_get_devnode(device);
  if (!action || !node) return;
  HidNotice notice;
  notice.path = node;
  if (std::strcmp(action, "add") == 0) {
    notice.kind = HidNotice::Kind::Arrival;
    if (IdsOf(device, notice.vendorId, notice.productId))
      ids_[notice.path] = {notice.vendorId, notice.productId};
    // A repeated add replaces the waiting entry, so a node is held at most once and its one-second
    // wait starts again.
    std::erase_if(heldBack_, [&](const HeldBack& h) { return h.notice.path == notice.path; });
    if (accessible_(notice.path)) {
      out.push_back(notice);
    } else {
      heldBack_.push_back({notice, std::chrono::steady_clock::now() + kAccessWait});
      ArmRetry(true);
    }
  } else if (std::strcmp(action, "remove") == 0) {
    notice.kind = HidNotice::Kind::Removal;
    if (const auto it = ids_.find(notice.path); it != ids_.end()) {
      std::tie(notice.vendorId, notice.productId) = it->second;
      ids_.erase(it);
    } else {
      IdsOf(device, notice.vendorId, notice.productId);
    }
    // An arrival still waiting is dropped, yet the removal goes out, so the receiver can see a
    // removal for a node whose arrival it was not given.
    std::erase_if(heldBack_, [&](const HeldBack& h) { return h.notice.path == notice.path; });
    out.push_back(notice);
  }
}

void UdevHidMonitor::CheckHeldBack(std::vector<HidNotice>& out) {
  const auto now = std::chrono::steady_clock::now();
  // The predicate also delivers: an entry moves to out exactly when it leaves the list. One held
  // since 0 ms goes out at the first retry that finds it accessible, or at the first check from
  // 1000 ms on.
  std::erase_if(heldBack_, [&](const HeldBack& h) {
    if (accessible_(h.notice.path)) {
      out.push_back(h.notice);
      return true;
    }
    if (now < h.giveUpAt) return false;
    out.push_back(h.notice);  // the probe will say what it cannot open
    return true;
  });
  ArmRetry(!heldBack_.empty());
}

void UdevHidMonitor::ArmRetry(bool on) {
  // A zero it_value disarms the timer, so the untouched spec serves for switching it off. The 100
  // ms interval becomes 0 s and 100000000 ns, and each call restarts the countdown.
  itimerspec spec{};
  if (on) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(kAccessRetry).count();
    spec.it_value.tv_sec = ns / 1000000000;
    spec.it_value.tv_nsec = ns % 1000000000;
    spec.it_interval = spec.it_value;
  }
  timerfd_settime(timer_, 0, &spec, nullptr);
}

}  // namespace zorv
