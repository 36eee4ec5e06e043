#include "device/DeviceEvents.h"

#include <algorithm>
#include <span>
#include <string>

#include "device/WirelessLink.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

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

void DeviceEvents::PostUi(std::function<void()> task) { poster_.Post(std::move(task)); }

// A task that comes to run after this object is gone is dropped with its signal: no thread
// waits then, since the object's end stops and joins every reader and the dispatcher.
void DeviceEvents::SendUi(std::function<void()> task) {
  if (poster_.Ui() == nullptr) return;
  auto done = std::make_shared<bool>(false);
  std::shared_ptr<Signal> signal = signal_;
  poster_.Post([signal, done, task = std::move(task)] {
    task();
    {
      std::lock_guard lock(signal->mutex);
      *done = true;
    }
    signal->cv.notify_all();
  });
  std::unique_lock lock(signal->mutex);
  signal->cv.wait(lock, [&] { return *done || signal->stopping; });
}

void DeviceEvents::StatusPoll(DeviceKind kind, bool force, bool takeStatus) {
  DeviceKindEvents* handler = kind == DeviceKind::Mouse ? mouse_ : keyboard_;
  if (handler != nullptr) handler->OnStatusPoll(force, takeStatus);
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
    const bool mouse = facts && facts->kind == DeviceKind::Mouse;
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
    if (facts->kind == DeviceKind::Mouse) {
      MouseReport(index, *facts, std::move(report));
    } else if (facts->kind == DeviceKind::Keyboard) {
      KeyboardReport(index, *facts, std::move(report));
    }
    Pause(kReportPauseMs);
  }
}

// What tells each kind's link in its input reports, and where the link state is kept.
struct DeviceEvents::LinkSide {
  DeviceKind kind;         // its status poll runs when the link changes
  uint8_t linkBits;        // the bits of a wireless report's byte 1 that tell the link
  bool (DeviceLinkStates::*change)(int);
  int (DeviceLinkStates::*state)() const;
};

const DeviceEvents::LinkSide DeviceEvents::kKeyboardLink{DeviceKind::Keyboard, 0x01, &DeviceLinkStates::ChangeLinkState,
                                                         &DeviceLinkStates::LinkState};
const DeviceEvents::LinkSide DeviceEvents::kMouseLink{DeviceKind::Mouse, 0xFF,
                                                      &DeviceLinkStates::ChangeMouseLinkState,
                                                      &DeviceLinkStates::MouseLinkState};

bool DeviceEvents::TakeLink(const LinkSide& side, const FindDev::EntryFacts& facts,
                            const std::vector<uint8_t>& report) {
  if (facts.isUSB != 0) {
    if ((states_.*side.change)(1)) SendUi([this, kind = side.kind] { StatusPoll(kind, true, false); });
  } else if (report.size() > 1) {
    const int link = report[1] & side.linkBits;
    if ((states_.*side.change)(link)) {
      SendUi([this, kind = side.kind] { StatusPoll(kind, true, true); });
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
  DeviceKey key;
  key.entry = event.deviceIndex;
  if (facts->kind == DeviceKind::Keyboard) {
    key.code = event.code;
    if (event.kind == kEventProfileKey) {
      HandKey(kEventProfileKey, key, false);
    } else if (event.kind == kEventFunctionKey) {
      HandKey(kEventFunctionKey, key, true);
    }
    return;
  }
  if (facts->kind != DeviceKind::Mouse) return;
  // The value is a button number; -1 (and any other value outside 0..15) is no button.
  if (static_cast<unsigned>(event.value) > kMaxButton) return;
  const std::optional<int> keyNumber = maps_.KeyNumber(event.value + 1);
  if (!keyNumber) return;
  key.keyNumber = *keyNumber;
  key.code = event.code & 0xFF;
  switch (event.kind) {
    case kEventDpiKey:
      if (key.code != 0) HandKey(kEventDpiKey, key, false);
      break;
    case kEventProfileKey:
      HandKey(kEventProfileKey, key, false);
      break;
    case kEventFunctionKey:
      key.code &= 0xBF;
      HandKey(kEventFunctionKey, key, true);
      break;
    case kEventRateKey:
      HandKey(kEventRateKey, key, true);
      break;
    default:
      break;
  }
}

void DeviceEvents::HandKey(DeviceEventKind kind, DeviceKey key, bool sent) {
  auto task = [this, kind, key] { HandleKey(kind, key); };
  if (sent) {
    SendUi(std::move(task));
  } else {
    PostUi(std::move(task));
  }
}

void DeviceEvents::HandleKey(DeviceEventKind kind, DeviceKey key) {
  if (links_.devices == nullptr || key.entry < 0) return;
  const std::vector<DeviceEntry>& entries = links_.devices->entries();
  if (static_cast<size_t>(key.entry) >= entries.size()) return;
  // The entry as it is now: the catalogue may have changed since the dispatcher looked.
  const DeviceEntry& entry = entries[static_cast<size_t>(key.entry)];
  key.entryPresent = entry.present != 0;
  key.currentDevice = links_.currentEntry && links_.currentEntry() == key.entry;
  DeviceKindEvents* handler = entry.kind == DeviceKind::Mouse ? mouse_ : keyboard_;
  if (handler == nullptr) return;
  switch (kind) {
    case kEventDpiKey:
      handler->OnDeviceDpiKey(key);
      break;
    case kEventProfileKey:
      handler->OnDeviceProfileKey(key);
      break;
    case kEventFunctionKey:
      handler->OnDeviceFuncKey(key);
      break;
    case kEventRateKey:
      handler->OnDeviceRateKey(key);
      break;
  }
}

}  // namespace zorv
