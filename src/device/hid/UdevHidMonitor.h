#pragma once

// Arrival and removal of hidraw nodes, from a libudev monitor on subsystem "hidraw".
//
// Descriptor() is one file descriptor for the UI thread to watch: it becomes readable when
// udev has events or when a held-back arrival is due again. TakeNotices() then reads what
// is waiting, without blocking, and returns the notices that are ready.
//
// An arrival whose node cannot be opened for reading and writing yet (its access rights
// are often set a moment after the node appears) is held back and checked again every
// 100 ms for up to one second; then it is delivered either way. A removal carries the
// vendor and product id seen when the node arrived or when the monitor started, since the
// device may be gone from sysfs by the time the notice is read. Repeated events are passed
// on as they come; their receiver handles them idempotently.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/hid/HidBackend.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace zorv {

class UdevHidMonitor {
 public:
  using AccessCheck = std::function<bool(const std::string& devnode)>;
  static constexpr std::chrono::milliseconds kAccessWait{1000};
  static constexpr std::chrono::milliseconds kAccessRetry{100};

  // The access check defaults to "the node can be opened for reading and writing".
  explicit UdevHidMonitor(AccessCheck accessible = {});
  ~UdevHidMonitor();
  UdevHidMonitor(const UdevHidMonitor&) = delete;
  UdevHidMonitor& operator=(const UdevHidMonitor&) = delete;

  // -1 when udev could not be reached (then there are never notices).
  int Descriptor() const { return epoll_; }
  std::vector<HidNotice> TakeNotices();

 private:
  struct HeldBack {
    HidNotice notice;
    std::chrono::steady_clock::time_point giveUpAt;
  };
  void Receive(udev_device* device, std::vector<HidNotice>& out);
  void CheckHeldBack(std::vector<HidNotice>& out);
  void ArmRetry(bool on);
  void RememberPresent();

  AccessCheck accessible_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int epoll_ = -1;
  int timer_ = -1;
  std::map<std::string, std::pair<uint16_t, uint16_t>> ids_;  // node -> vendor, product id
  std::vector<HeldBack> heldBack_;
};

}  // namespace zorv
