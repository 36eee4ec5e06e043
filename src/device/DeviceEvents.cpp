#include "device/DeviceEvents.h"

#include <algorithm>
#include <span>
#include <string>

#include "device/WirelessLink.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "ui/WindowMessages.h"

namespace zorv {

namespace {

constexpr size_t kInputBufferSize = 256;
constexpr uint8_t kInputReportId = 5;
constexpr int kReportPauseMs = 2;
constexpr int kMaxButton = 15;

}  // namespace

struct DeviceEvents::Signal {
  std::mutex mutex;
  std::condition_variable cv;
  bool stopping = false;
};

DeviceEvents::DeviceEvents(Links links)
    : links_(std::move(links)),
      decoder_(queue_, maps_,
               [transport = links_.transport] {
                 return transport != nullptr && transport->WirelessMode(DeviceKind::Keyboard);
               }),
      signal_(std::make_shared<Signal>()) {}

DeviceEvents::~DeviceEvents() { Stop(); }

bool DeviceEvents::Stopping() const {
  std::lock_guard lock(signal_->mutex);
  return signal_->stopping;
}

bool DeviceEvents::Pause(int ms) {
  std::unique_lock lock(signal_->mutex);
  signal_->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signal_->stopping; });
  return !signal_->stopping;
}

void DeviceEvents::Stop() {
  {
    std::lock_guard lock(signal_->mutex);
    signal_->stopping = true;
  }
  signal_->cv.notify_all();
  queue_.Stop();
  std::map<size_t, std::thread> readers;
  std::thread dispatcher;
  {
    std::lock_guard lock(readersMutex_);
    readers.swap(readers_);
    dispatcher.swap(dispatcher_);
    // A reader registers its handle under this lock after it saw that nothing stops, so
    // it either sees the stop or is woken here (a wake before its read still counts).
    for (const auto& [index, handle] : reading_) handle->WakeRead();
    reading_.clear();
  }
  for (auto& [index, thread] : readers) {
    if (thread.joinable()) thread.join();
  }
  if (dispatcher.joinable()) dispatcher.join();
}

// ---- hand-over to the UI thread

void DeviceEvents::PostUi(std::function<void()> task) {
  if (links_.ui == nullptr) return;
  links_.ui->Post([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
    if (alive.lock()) task();
  });
}

void DeviceEvents::PostToWindow(uint32_t msg, uint64_t wParam, int64_t lParam) {
  PostUi([this, msg, wParam, lParam] {
    if (links_.deliver) links_.deliver(msg, wParam, lParam);
  });
}

void DeviceEvents::SendToWindow(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (links_.ui == nullptr) return;
  auto done = std::make_shared<bool>(false);
  std::shared_ptr<Signal> signal = signal_;
  links_.ui->Post([alive = std::weak_ptr<int>(alive_), this, signal, done, msg, wParam, lParam] {
    if (alive.lock() && links_.deliver) links_.deliver(msg, wParam, lParam);
    {
      std::lock_guard lock(signal->mutex);
      *done = true;
    }
    signal->cv.notify_all();
  });
  std::unique_lock lock(signal->mutex);
  signal->cv.wait(lock, [&] { return *done || signal->stopping; });
}

void DeviceEvents::LinkLost() {
  PostUi([this] {
    if (links_.wireless != nullptr && !links_.wireless->WirelessPending()) links_.wireless->ConnectWireless();
  });
}

// ---- readers

void DeviceEvents::StartReaderThreads() {
  if (links_.devices == nullptr || Stopping()) return;
  const size_t count = links_.devices->EntryCount();
  std::lock_guard lock(readersMutex_);
  for (size_t index = 0; index < count; ++index) {
    if (!links_.devices->IsPresent(index) || running_[index]) continue;
    // A reader that ended has marked itself as not running just before it returned.
    if (auto old = readers_.find(index); old != readers_.end() && old->second.joinable()) old->second.join();
    running_[index] = true;
    readers_[index] = std::thread([this, index] { ReadDeviceReports(index); });
    LogDebug("device " + std::to_string(index) + ": input reader started");
  }
  // Each reader is known by its device in a profiler or `top -H`.
  for (auto& [index, reader] : readers_) {
    const std::optional<FindDev::EntryFacts> facts = links_.devices->Facts(index);
    const bool mouse = facts && facts->devType == kDevTypeMouse;
    if (reader.joinable() && running_[index])
      NameThread(reader, (mouse ? "reader mouse " : "reader kb ") + std::to_string(index));
  }
}

bool DeviceEvents::ReaderRunning(size_t index) const {
  std::lock_guard lock(readersMutex_);
  const auto found = running_.find(index);
  return found != running_.end() && found->second;
}

bool DeviceEvents::DispatcherRunning() const {
  std::lock_guard lock(readersMutex_);
  return dispatcher_.joinable();
}

size_t DeviceEvents::RunningReaders() const {
  std::lock_guard lock(readersMutex_);
  return static_cast<size_t>(
      std::count_if(running_.begin(), running_.end(), [](const auto& r) { return r.second; }));
}

void DeviceEvents::ReadDeviceReports(size_t index) {
  std::optional<std::weak_ptr<HidDevice>> lastHandle;  // the entry's read handle as last read
  PostUi([this, index] { decoder_.ResetSource(static_cast<int>(index)); });
  const std::optional<FindDev::EntryFacts> facts = links_.devices->Facts(index);
  std::vector<uint8_t> buffer(kInputBufferSize);
  for (;;) {
    std::shared_ptr<HidDevice> handle;
    {
      // Deciding to end and saying so is one step, so that StartReaderThreads never sees a
      // reader that is about to end as running.
      std::lock_guard lock(readersMutex_);
      if (!facts || Stopping() || !links_.devices->IsPresent(index)) {
        running_[index] = false;
        reading_.erase(index);
        return;
      }
      handle = links_.devices->ReadHandle(index);
      if (handle) {
        reading_[index] = handle;
      } else {
        reading_.erase(index);
      }
    }
    if (!handle) {
      Pause(kRetryMs);
      continue;
    }
    // The entry's device was opened anew (it went out and came back, or a twin took its
    // place): the reader starts over on it, with Fn not held, as a new reader would.
    if (lastHandle && lastHandle->lock() != handle) {
      PostUi([this, index] { decoder_.ResetSource(static_cast<int>(index)); });
    }
    lastHandle = handle;
    size_t length = buffer.size();
    if (facts->inputReportLength > 0)
      length = std::min(length, static_cast<size_t>(facts->inputReportLength));
    // Until a report comes, the handle fails, or the reader is woken (its entry went away,
    // or the program stops).
    const int n = handle->ReadInputReport(std::span<uint8_t>(buffer.data(), length), -1);
    {
      // Let go at once: a handle whose entry is gone closes when its last holder lets go.
      std::lock_guard lock(readersMutex_);
      reading_.erase(index);
    }
    handle.reset();
    if (n == 0) continue;
    if (n < 0) {
      // The device is gone or its handle closed; the entry follows when the removal is handled.
      Pause(kRetryMs);
      continue;
    }
    // The node also delivers the reports of the interface's other collections (keyboard,
    // consumer keys): only the read collection's own reports say anything about the link.
    if (!facts->inputReportIds.empty() && std::find(facts->inputReportIds.begin(), facts->inputReportIds.end(),
                                                    buffer[0]) == facts->inputReportIds.end()) {
      continue;
    }
    LogDebug("input");
    std::vector<uint8_t> report(buffer.begin(), buffer.begin() + n);
    if (facts->devType == kDevTypeMouse) {
      MouseReport(index, *facts, std::move(report));
    } else if (facts->devType == kDevTypeKeyboard) {
      KeyboardReport(index, *facts, std::move(report));
    }
    Pause(kReportPauseMs);
  }
}

// What tells each kind's link in its input reports, and where the link state is kept.
struct DeviceEvents::LinkSide {
  uint32_t statusMessage;  // sent when the link changes
  uint8_t linkBits;        // the bits of a wireless report's byte 1 that tell the link
  bool (DeviceLinkStates::*change)(int);
  int (DeviceLinkStates::*state)() const;
};

const DeviceEvents::LinkSide DeviceEvents::kKeyboardLink{msg::WM_KB_STATUS, 0x01, &DeviceLinkStates::ChangeLinkState,
                                                         &DeviceLinkStates::LinkState};
const DeviceEvents::LinkSide DeviceEvents::kMouseLink{msg::WM_MOUSE_STATUS, 0xFF,
                                                      &DeviceLinkStates::ChangeMouseLinkState,
                                                      &DeviceLinkStates::MouseLinkState};

bool DeviceEvents::TakeLink(const LinkSide& side, const FindDev::EntryFacts& facts,
                            const std::vector<uint8_t>& report) {
  if (facts.isUSB != 0) {
    if ((states_.*side.change)(1)) SendToWindow(side.statusMessage, 1, 0);
  } else if (report.size() > 1) {
    const int link = report[1] & side.linkBits;
    if ((states_.*side.change)(link)) {
      SendToWindow(side.statusMessage, 1, 1);
      if (link == 0) LinkLost();
    }
  }
  // The side's own link decides, whatever the other side's link is.
  return !report.empty() && report[0] == kInputReportId && (states_.*side.state)() != 0;
}

void DeviceEvents::KeyboardReport(size_t index, const FindDev::EntryFacts& facts,
                                  std::vector<uint8_t> report) {
  if (links_.transport != nullptr) links_.transport->SetWirelessMode(DeviceKind::Keyboard, false);
  if (!TakeLink(kKeyboardLink, facts, report)) return;
  PostUi([this, index, report = std::move(report)] {
    decoder_.DecodeKeyboardReport(report, static_cast<int>(index), static_cast<int>(index));
  });
}

void DeviceEvents::MouseReport(size_t index, const FindDev::EntryFacts& facts, std::vector<uint8_t> report) {
  if (!TakeLink(kMouseLink, facts, report)) return;
  const std::filesystem::path folder = links_.programFolder / "res" / "MouseVesk" / facts.devFolder;
  PostUi([this, index, folder, report = std::move(report)] {
    decoder_.DecodeMouseReport(report, static_cast<int>(index), folder);
  });
}

// ---- dispatcher

void DeviceEvents::StartDispatcher() {
  std::lock_guard lock(readersMutex_);
  if (dispatcher_.joinable() || Stopping()) return;
  dispatcher_ = std::thread([this] { DispatchDeviceEvents(); });
}

void DeviceEvents::DispatchDeviceEvents() {
  NameThisThread("dispatcher");
  while (const std::optional<DeviceEvent> event = queue_.WaitPop()) Dispatch(*event);
}

void DeviceEvents::Dispatch(const DeviceEvent& event) {
  std::optional<FindDev::EntryFacts> facts;
  if (links_.devices != nullptr && event.deviceIndex >= 0) {
    facts = links_.devices->Facts(static_cast<size_t>(event.deviceIndex));
  }
  if (!facts) {
    LogDebug("device event of entry " + std::to_string(event.deviceIndex) + " dropped: no such entry");
    return;
  }
  const auto index = static_cast<int64_t>(event.deviceIndex);
  if (facts->devType == kDevTypeKeyboard) {
    const auto code = static_cast<uint64_t>(event.code);
    if (event.kind == kEventProfileKey) {
      PostToWindow(msg::WM_DEVICE_PROFILE_KEY, code, index);
    } else if (event.kind == kEventFunctionKey) {
      SendToWindow(msg::WM_DEVICE_FUNC_KEY, code, index);
    }
    return;
  }
  if (facts->devType != kDevTypeMouse) return;
  // The value is a button number; -1 (and any other value outside 0..15) is no button.
  if (static_cast<unsigned>(event.value) > kMaxButton) return;
  const std::optional<int> key = maps_.KeyNumber(event.value + 1);
  if (!key) return;
  const auto high = static_cast<uint64_t>(*key) << 8;
  const auto code = static_cast<uint64_t>(event.code & 0xFF);
  switch (event.kind) {
    case kEventDpiKey:
      if (code != 0) PostToWindow(msg::WM_DEVICE_DPI_KEY, high + code, index);
      break;
    case kEventProfileKey:
      PostToWindow(msg::WM_DEVICE_PROFILE_KEY, high + code, index);
      break;
    case kEventFunctionKey:
      SendToWindow(msg::WM_DEVICE_FUNC_KEY, high + (code & 0xBF), index);
      break;
    case kEventRateKey:
      SendToWindow(msg::WM_DEVICE_RATE_KEY, high + code, index);
      break;
    default:
      break;
  }
}

}  // namespace zorv
