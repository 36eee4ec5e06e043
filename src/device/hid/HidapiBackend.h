#pragma once

// Real HID devices through hidapi's hidraw backend. One hidraw node may carry several
// top-level collections; hidapi lists each as its own entry with the same path, and Open
// keeps them apart by usage page and usage.
//
// Arrival and removal notices come from a libudev monitor on subsystem "hidraw"
// (UdevHidMonitor); NoticeDescriptor() is -1 only when udev cannot be reached.

#include <memory>

#include "device/hid/HidBackend.h"

namespace zorv {

class UdevHidMonitor;

class HidapiBackend : public HidBackend {
 public:
  HidapiBackend();
  ~HidapiBackend() override;

  std::vector<HidDeviceInfo> Enumerate() override;
  // Opens the hidraw node of the collection; nullptr when no present device has a
  // collection with this path, usage page and usage, or the node cannot be opened.
  std::shared_ptr<HidDevice> Open(const HidDeviceInfo& collection) override;

  void SetNoticeHandler(NoticeHandler handler) override;
  int NoticeDescriptor() const override;
  void DispatchNotices() override;

 private:
  NoticeHandler handler_;
  std::unique_ptr<UdevHidMonitor> monitor_;
};

}  // namespace zorv
