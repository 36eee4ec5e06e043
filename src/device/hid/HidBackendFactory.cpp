/*
 * Picks the program's HID backend from the environment: simulated devices when ZORV_HID_BACKEND is
 * exactly "simulated", otherwise real ones through hidapi. If a frame log is named too, the
 * simulated backend is wrapped in a LoggedBackend, which wraps the devices it opens in
 * LoggedDevice; both pass calls on, and the devices write to one shared FrameLog.
 */
#include "device/hid/HidBackendFactory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "device/hid/HidapiBackend.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/Log.h"

namespace zorv {
namespace {

// Appends every feature report a simulated device took to a file, one line each: the
// device's product name, then the report's bytes in hex. Lets a test that runs the program
// as a process see what reached the devices.
class FrameLog {
 public:
  // Append mode keeps the lines of earlier runs. If the file cannot be opened, file_ stays null
  // and Add does nothing, so the devices work on without a log.
  explicit FrameLog(const std::string& file) : file_(std::fopen(file.c_str(), "a")) {
    if (file_ == nullptr) LogWarning("simulated devices: the frame log " + file + " cannot be opened");
  }
  ~FrameLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  void Add(const std::string& device, std::span<const uint8_t> report) {
    if (file_ == nullptr) return;
    std::string line = device;
    line += ' ';
    static constexpr char kHex[] = "0123456789abcdef";
    for (const uint8_t b : report) {
      line += kHex[b >> 4];
      line += kHex[b & 15];
    }
    line += '\n';
    // The line is built before the lock is taken and written whole under it, so reports sent from
    // several threads do not mix. The flush lets another process read the line while this one
    // still runs.
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
  std::mutex mutex_;
};

class LoggedDevice : public ForwardingHidDevice {
 public:
  LoggedDevice(std::shared_ptr<HidDevice> device, std::string name, std::shared_ptr<FrameLog> log)
      : ForwardingHidDevice(std::move(device)), name_(std::move(name)), log_(std::move(log)) {}
  int SendFeatureReport(std::span<const uint8_t> report) override {
    const int sent = device_->SendFeatureReport(report);
    // Logged after the send, so a report the device refused (-1) leaves no line.
    if (sent >= 0) log_->Add(name_, report);
    return sent;
  }

 private:
  std::string name_;
  // Shared with the backend, so the file stays open for a device that outlives it.
  std::shared_ptr<FrameLog> log_;
};

class LoggedBackend : public HidBackend {
 public:
  LoggedBackend(std::unique_ptr<HidBackend> backend, const std::string& file)
      : backend_(std::move(backend)), log_(std::make_shared<FrameLog>(file)) {}
  std::vector<HidDeviceInfo> Enumerate() override { return backend_->Enumerate(); }
  std::shared_ptr<HidDevice> Open(const HidDeviceInfo& collection) override {
    std::shared_ptr<HidDevice> device = backend_->Open(collection);
    // A failed open must stay null; a wrapper around it would look like an open device.
    if (device == nullptr) return device;
    return std::make_shared<LoggedDevice>(std::move(device), collection.productString, log_);
  }
  void SetNoticeHandler(NoticeHandler handler) override { backend_->SetNoticeHandler(std::move(handler)); }
  int NoticeDescriptor() const override { return backend_->NoticeDescriptor(); }
  void DispatchNotices() override { backend_->DispatchNotices(); }

 private:
  std::unique_ptr<HidBackend> backend_;
  std::shared_ptr<FrameLog> log_;
};

}  // namespace

std::unique_ptr<HidBackend> CreateHidBackend() {
  const char* choice = std::getenv("ZORV_HID_BACKEND");
  if (choice && std::string_view(choice) == "simulated") {
    LogInfo("HID: simulated devices (ZORV_HID_BACKEND=simulated)");
    auto backend = std::make_unique<SimulatedBackend>();
    backend->AddSampleKeyboard();
    backend->AddSampleMouse();
    const char* frameLog = std::getenv("ZORV_SIMULATED_FRAME_LOG");
    // An empty variable counts as not set.
    if (frameLog != nullptr && frameLog[0] != '\0') return std::make_unique<LoggedBackend>(std::move(backend), frameLog);
    return backend;
  }
  return std::make_unique<HidapiBackend>();
}

}  // namespace zorv
