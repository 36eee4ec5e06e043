#pragma once

// Simulated HID devices in this process, for tests and for trying the program without
// hardware (ZORV_HID_BACKEND=simulated).
//
// A SimulatedDevice shows up as two collections on one path, as hidraw gives them: usage
// page 0xFF00 usage 1 (input report 5) and usage page 0xFF01 usage 1 (feature report 6).
// Feature reports go to a SimulatedFirmware, which logs every frame and answers read
// requests. Tests plug and unplug devices at run time, push input reports, look at the
// frame log and the firmware state, count handles, and make the device misbehave.
//
// Every method may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"
#include "device/hid/SimulatedFirmware.h"

namespace zorv {

inline constexpr uint16_t kInputUsagePage = 0xFF00;
inline constexpr uint16_t kFeatureUsagePage = 0xFF01;
inline constexpr uint16_t kVendorCollectionUsage = 1;

// The sample devices' own test ids.
inline constexpr uint16_t kSampleVendorId = 0x5A4F;
inline constexpr uint16_t kSampleKeyboardProductId = 0x4B31;
inline constexpr uint16_t kSampleMouseProductId = 0x4D31;
inline constexpr const char* kSampleKeyboardName = "Zorv KeyboardA";
inline constexpr const char* kSampleMouseName = "Zorv MouseA";
inline constexpr uint8_t kSampleMouseChipId = 6;

struct SimulatedDeviceConfig {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string productString;
  int interfaceNumber = 1;
  // The input reports the input collection declares (the node may deliver others too).
  std::vector<uint8_t> inputReportIds = {5};
};

// How the device answers the next feature-report reads (GetFeatureReport).
enum class ReplyFault {
  None,
  Fail,        // the read itself fails (-1)
  LengthZero,  // a report comes back with length byte 0: no reply yet
  Garbage,     // a report of noise whose length byte is not 0
};

namespace detail {
class SimulatedHub;
struct InputQueue;
}  // namespace detail

class SimulatedDevice {
 public:
  SimulatedDevice(SimulatedDeviceConfig config, std::weak_ptr<detail::SimulatedHub> hub);
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  const SimulatedDeviceConfig& config() const { return config_; }
  // Both collections, input first.
  std::vector<HidDeviceInfo> Collections() const;
  bool IsPlugged() const;

  // The frames received on feature report 6, in order (also those the firmware rejected).
  std::vector<ReceivedFrame> Frames() const;
  void ClearFrames();
  int RejectedFrames() const;
  // A copy of the firmware's state, and a way to change it (status, chip id, ...).
  FirmwareState State() const;
  void EditState(const std::function<void(FirmwareState&)>& edit);

  // Faults. A count of -1 means for good.
  void SetReplyFault(ReplyFault fault, int count = -1);
  // The next `count` feature reports sent are refused (-1) and not received.
  void FailSends(int count);
  // After `frames` more feature reports have been received, the device is unplugged
  // (as if pulled out in the middle of an exchange).
  void DisappearAfterFrames(int frames);
  // After `frames` more feature reports have been received, the next `count` are lost on
  // the way: refused (-1) when `reported`, else taken as sent (the host sees success) but
  // never received.
  void LoseSendsAfterFrames(int frames, int count, bool reported);

  // Queues one input report (report id first) for every open input-collection handle.
  void PushInputReport(std::vector<uint8_t> report);

  // Handles: how many are open now, and how many were ever opened and closed.
  int OpenHandles() const;
  int OpenCount() const;
  int CloseCount() const;

  // Feature-report reads that did not directly follow this device's own read request
  // (another frame to this device came between; each device answers its own requests, so
  // frames to other devices meanwhile do not count).
  int InterleavedReads() const;

  // Input-report reads made on this device's handles (returned or still waiting): a reader
  // that waits for reports without waking by itself makes one per report it gets.
  int InputReads() const { return inputReads_.load(); }

  // --- used by the handles and the backend ---
  int SendFeature(std::span<const uint8_t> report);
  int GetFeature(std::span<uint8_t> report);
  std::shared_ptr<detail::InputQueue> AttachInput(bool receivesReports);
  void DetachInput(const std::shared_ptr<detail::InputQueue>& queue);
  void HandleOpened();
  void HandleClosed();
  void SetPlugged(bool plugged);
  void CountInputRead() { ++inputReads_; }

 private:
  const SimulatedDeviceConfig config_;
  const std::weak_ptr<detail::SimulatedHub> hub_;
  mutable std::mutex mutex_;
  SimulatedFirmware firmware_;
  bool plugged_ = false;
  ReplyFault fault_ = ReplyFault::None;
  int faultCount_ = 0;
  int failSends_ = 0;
  int disappearAfter_ = -1;
  int loseAfter_ = -1;  // frames still to receive before the loss starts
  int loseCount_ = 0;
  bool loseReported_ = true;
  int garbageSeed_ = 0;
  int openHandles_ = 0;
  int openCount_ = 0;
  int closeCount_ = 0;
  int interleavedReads_ = 0;
  bool readRequested_ = false;  // the last frame received was a read request
  std::atomic<int> inputReads_{0};
  std::vector<std::weak_ptr<detail::InputQueue>> inputs_;
};

class SimulatedBackend : public HidBackend {
 public:
  SimulatedBackend();
  ~SimulatedBackend() override;

  // Plugs in a new device (an arrival notice follows). The path must be unique.
  std::shared_ptr<SimulatedDevice> AddDevice(SimulatedDeviceConfig config);
  // The sample keyboard and mouse with their test ids; the path defaults to a name of its
  // own per device.
  std::shared_ptr<SimulatedDevice> AddSampleKeyboard(std::string path = {});
  std::shared_ptr<SimulatedDevice> AddSampleMouse(std::string path = {});
  // Pulls a device out (a removal notice follows); its handles fail from now on.
  void RemoveDevice(const std::shared_ptr<SimulatedDevice>& device);
  // Plugs a removed device in again, with its state.
  void ReplugDevice(const std::shared_ptr<SimulatedDevice>& device);
  std::vector<std::shared_ptr<SimulatedDevice>> Devices() const;

  // Feature-report reads, over all devices, that did not follow their own request.
  int InterleavedReads() const;
  // Arrival and removal notices not yet taken by DispatchNotices.
  size_t PendingNotices() const;

  std::vector<HidDeviceInfo> Enumerate() override;
  std::shared_ptr<HidDevice> Open(const HidDeviceInfo& collection) override;
  void SetNoticeHandler(NoticeHandler handler) override;
  int NoticeDescriptor() const override;
  void DispatchNotices() override;

 private:
  std::shared_ptr<detail::SimulatedHub> hub_;
};

}  // namespace zorv
