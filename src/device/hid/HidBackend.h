#pragma once

// The only door to HID devices. Two implementations: HidapiBackend (real devices through
// hidapi's hidraw backend and a libudev monitor) and SimulatedBackend (firmware models in
// this process, for tests and for trying the program without hardware).
//
// One physical device shows up as one entry per top-level collection; entries of one
// device may share a path (hidraw gives one node per interface), so a collection is
// named by its path together with its usage page and usage.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include <utility>

namespace zorv {

struct HidDeviceInfo {
  std::string path;  // kept exactly as the backend gives it
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  std::string productString;  // UTF-8
  int interfaceNumber = -1;   // USB interface, -1 when unknown
  // The ids of the input reports this collection declares (from the report descriptor).
  // Empty: its reports carry no id, or the backend cannot tell; then every report read on
  // the collection's handle counts as its own.
  std::vector<uint8_t> inputReportIds;
};

// One open collection of a device. Calls may come from several threads; Close() may be
// called from any thread and makes a read that is blocked return -1.
class HidDevice {
 public:
  virtual ~HidDevice() = default;

  // report[0] is the report id. Returns the number of bytes sent, or -1 on failure.
  virtual int SendFeatureReport(std::span<const uint8_t> report) = 0;
  // report[0] holds the report id on entry; on success the report (id first) is stored in
  // the buffer. Returns the number of bytes read, or -1 on failure.
  virtual int GetFeatureReport(std::span<uint8_t> report) = 0;
  // Waits up to timeoutMs (-1: no limit) for one input report, stored with its report id
  // first. Returns the number of bytes, 0 when the time ran out, -1 when the device is gone
  // or the handle was closed.
  virtual int ReadInputReport(std::span<uint8_t> buffer, int timeoutMs) = 0;
  // Makes a read that waits on another thread return 0 at once, or, when none waits, the
  // next read: a reader that waits without a time limit is woken this way (to look at its
  // device entry again, or to end). Any thread.
  virtual void WakeRead() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // False once the device this handle was opened on has gone, also when the same device
  // (plugged in again) or another one now has its path: such a handle never works again. A
  // backend that cannot tell answers IsOpen().
  virtual bool Attached() const { return IsOpen(); }
};

// A handle that passes every call on to another: the base of wrappers that add something to
// some calls (a frame log, a test's responder) and must not lose any of the handle's answers.
class ForwardingHidDevice : public HidDevice {
 public:
  explicit ForwardingHidDevice(std::shared_ptr<HidDevice> device) : device_(std::move(device)) {}
  int SendFeatureReport(std::span<const uint8_t> report) override { return device_->SendFeatureReport(report); }
  int GetFeatureReport(std::span<uint8_t> report) override { return device_->GetFeatureReport(report); }
  int ReadInputReport(std::span<uint8_t> buffer, int timeoutMs) override {
    return device_->ReadInputReport(buffer, timeoutMs);
  }
  void WakeRead() override { device_->WakeRead(); }
  void Close() override { device_->Close(); }
  bool IsOpen() const override { return device_->IsOpen(); }
  bool Attached() const override { return device_->Attached(); }

 protected:
  std::shared_ptr<HidDevice> device_;
};

struct HidNotice {
  enum class Kind { Arrival, Removal };
  Kind kind = Kind::Arrival;
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;

  // Every collection of every present HID device, in the backend's order.
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // Opens one collection (path, usage page and usage of an enumerated entry).
  // Returns nullptr when it cannot be opened.
  virtual std::shared_ptr<HidDevice> Open(const HidDeviceInfo& collection) = 0;

  // Arrival and removal notices are delivered to the handler by DispatchNotices(), on the
  // thread that calls it (the UI thread). NoticeDescriptor() is a file descriptor that
  // becomes readable when notices are waiting, or -1 when the backend has none; the UI
  // watches it and then calls DispatchNotices().
  using NoticeHandler = std::function<void(const HidNotice&)>;
  virtual void SetNoticeHandler(NoticeHandler handler) = 0;
  virtual int NoticeDescriptor() const = 0;
  virtual void DispatchNotices() = 0;
};

}  // namespace zorv
