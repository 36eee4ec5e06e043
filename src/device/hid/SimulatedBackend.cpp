/*
 * Imitates HID devices in memory, with plugging, handles, notices and faults. The backend and its
 * devices share a hub, which holds the list of plugged devices and the queue of notices. Opening a
 * collection gives a handle that passes feature reports to the device's firmware and reads input
 * reports from a queue of its own, which the device fills. Unplugging ends those queues for good,
 * which wakes waiting reads and kills the handles. Notices wait in the hub, signalled through an
 * eventfd, until the owner of the backend dispatches them.
 */
#include "device/hid/SimulatedBackend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace zorv {

namespace detail {

// The inbox of one handle. The handle owns it and the device keeps only a weak reference, so a
// dropped handle leaves nothing to fill. The mutex guards the reports and both flags; once set,
// ended is not cleared again.
struct InputQueue {
  explicit InputQueue(bool receives) : receives(receives) {}
  const bool receives;  // only handles of the input collection get input reports
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::vector<uint8_t>> reports;
  bool ended = false;  // handle closed or device gone
  bool woken = false;  // a read returns 0 once
};

// Locks are taken in the order hub, device, input queue: Plug and Unplug call SetPlugged with the
// hub locked, and that locks the device and then each queue. Code that holds a device's mutex must
// therefore not call a hub method that locks.
class SimulatedHub {
 public:
  SimulatedHub() : eventFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~SimulatedHub() {
    if (eventFd_ >= 0) close(eventFd_);
  }

  std::shared_ptr<SimulatedDevice> Find(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : plugged_)
      if (d->config().path == path) return d;
    return nullptr;
  }

  // Returns a copy, so that callers can go through the devices without holding the hub's lock.
  std::vector<std::shared_ptr<SimulatedDevice>> Plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
  }

  // Plugging in a device that is already present does nothing and queues no notice. A different
  // device on a taken path throws before anything has changed.
  void Plug(const std::shared_ptr<SimulatedDevice>& device) {
    {
      std::lock_guard lock(mutex_);
      for (const auto& d : plugged_) {
        if (d == device) return;
        if (d->config().path == device->config().path)
          throw std::invalid_argument("a simulated device with this path is already plugged in");
      }
      plugged_.push_back(device);
      device->SetPlugged(true);
    }
    // Notify locks the same mutex, so it may only be called after the block above has released it.
    Notify({HidNotice::Kind::Arrival, device->config().path, device->config().vendorId,
            device->config().productId});
  }

  void Unplug(const SimulatedDevice* device) {
    std::shared_ptr<SimulatedDevice> removed;
    {
      std::lock_guard lock(mutex_);
      const auto it =
          std::find_if(plugged_.begin(), plugged_.end(), [&](const auto& d) { return d.get() == device; });
      if (it == plugged_.end()) return;
      // Keeps the device alive after it leaves the list, for SetPlugged and for the notice below.
      removed = *it;
      plugged_.erase(it);
      removed->SetPlugged(false);
    }
    Notify({HidNotice::Kind::Removal, removed->config().path, removed->config().vendorId,
            removed->config().productId});
  }

  std::string NextPath() {
    std::lock_guard lock(mutex_);
    return "simulated/hidraw" + std::to_string(nextIndex_++);
  }

  void SetHandler(HidBackend::NoticeHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  int descriptor() const { return eventFd_; }

  void Dispatch() {
    // The eventfd is drained before the queue is taken. In the other order, a notice arriving
    // between the two steps would have its signal cleared while it stayed in the queue, and
    // nothing would announce it. This way the worst case is one extra dispatch that finds the
    // queue empty.
    uint64_t count = 0;
    if (eventFd_ >= 0) [[maybe_unused]]
      auto n = read(eventFd_, &count, sizeof count);
    std::deque<HidNotice> notices;
    HidBackend::NoticeHandler handler;
    {
      std::lock_guard lock(mutex_);
      notices.swap(notices_);
      handler = handler_;
    }
    // The handler runs without the lock, so it may call back into the backend. Notices taken while
    // no handler is set are dropped.
    if (!handler) return;
    for (const auto& n : notices) handler(n);
  }

  size_t pending() const {
    std::lock_guard lock(mutex_);
    return notices_.size();
  }

  // Reads that did not follow their own device's read request, over all devices.
  void CountInterleavedRead() { ++interleavedReads_; }
  int interleavedReads() const { return interleavedReads_.load(); }

 private:
  // Queues first and signals second, so that whoever sees the descriptor readable finds the
  // notice. Signals add up in the eventfd: three notices need only one read to clear.
  void Notify(HidNotice notice) {
    {
      std::lock_guard lock(mutex_);
      notices_.push_back(std::move(notice));
    }
    const uint64_t one = 1;
    if (eventFd_ >= 0) [[maybe_unused]]
      auto n = write(eventFd_, &one, sizeof one);
  }

  const int eventFd_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimulatedDevice>> plugged_;
  std::deque<HidNotice> notices_;
  HidBackend::NoticeHandler handler_;
  int nextIndex_ = 0;
  // Atomic because GetFeature counts here while holding the device's mutex, where taking the hub's
  // mutex would reverse the lock order.
  std::atomic<int> interleavedReads_{0};
};

}  // namespace detail

namespace {

// A feature handle has an input queue too, although no reports are put in it: its ended flag is
// how either kind of handle learns that the device was unplugged.
class SimulatedHandle : public HidDevice {
 public:
  SimulatedHandle(std::shared_ptr<SimulatedDevice> device, bool feature)
      : device_(std::move(device)), feature_(feature), input_(device_->AttachInput(!feature)) {
    device_->HandleOpened();
  }
  ~SimulatedHandle() override { Close(); }

  int SendFeatureReport(std::span<const uint8_t> report) override {
    if (!Live() || !feature_) return -1;
    return device_->SendFeature(report);
  }
  int GetFeatureReport(std::span<uint8_t> report) override {
    if (!Live() || !feature_) return -1;
    return device_->GetFeature(report);
  }
  // Returns the number of bytes copied, 0 on timeout or wake, and -1 once the handle is closed or
  // the device gone, even if reports are still queued. A negative timeout waits without limit. A
  // report longer than the buffer is cut and its rest lost.
  int ReadInputReport(std::span<uint8_t> buffer, int timeoutMs) override {
    device_->CountInputRead();
    std::unique_lock lock(input_->mutex);
    const auto ready = [&] {
      return input_->ended || input_->woken || !input_->reports.empty() || !open_.load();
    };
    if (timeoutMs < 0) {
      input_->cv.wait(lock, ready);
    } else if (!input_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
      return 0;
    }
    if (input_->ended || !open_.load()) return -1;
    // A wake comes before queued reports, which stay for the next read.
    if (input_->woken) {
      input_->woken = false;
      return 0;
    }
    std::vector<uint8_t> report = std::move(input_->reports.front());
    input_->reports.pop_front();
    const size_t n = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), n, buffer.begin());
    return static_cast<int>(n);
  }
  void WakeRead() override {
    {
      std::lock_guard lock(input_->mutex);
      // The flag stays set when no read is waiting, so the next read returns 0 at once; several
      // wakes before that read count as one.
      input_->woken = true;
    }
    input_->cv.notify_all();
  }
  void Close() override {
    // The exchange lets only the first caller through, so an explicit Close followed by the
    // destructor counts as one close.
    if (!open_.exchange(false)) return;
    {
      std::lock_guard lock(input_->mutex);
      // Set under the queue's mutex, so that a reader cannot check its condition, miss this change
      // and then sleep through the notification.
      input_->ended = true;
    }
    input_->cv.notify_all();
    device_->DetachInput(input_);
    device_->HandleClosed();
  }
  bool IsOpen() const override { return open_.load(); }
  bool Attached() const override { return Live(); }

 private:
  // Open, and its device has not gone away since it was opened (a handle of a device that
  // was pulled out stays dead when the device comes back).
  bool Live() const {
    if (!open_.load()) return false;
    std::lock_guard lock(input_->mutex);
    return !input_->ended;
  }

  // Must stay declared before input_, whose initialiser calls AttachInput through it.
  const std::shared_ptr<SimulatedDevice> device_;
  const bool feature_;
  std::shared_ptr<detail::InputQueue> input_;
  std::atomic<bool> open_{true};
};

// The noise depends only on the seed, so a run can be repeated. GetFeature raises the seed by one
// per use, which makes successive garbage replies differ.
FeatureReport GarbageReport(int seed) {
  FeatureReport r{};
  uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (auto& b : r) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  r[0] = kFeatureReportId;
  r[8] = 0xEE;  // a length no reply can have
  return r;
}

}  // namespace

// ---- SimulatedDevice ----

SimulatedDevice::SimulatedDevice(SimulatedDeviceConfig config, std::weak_ptr<detail::SimulatedHub> hub)
    : config_(std::move(config)), hub_(std::move(hub)) {}

std::vector<HidDeviceInfo> SimulatedDevice::Collections() const {
  HidDeviceInfo input{config_.path,           config_.vendorId,      config_.productId,      kInputUsagePage,
                      kVendorCollectionUsage, config_.productString, config_.interfaceNumber};
  HidDeviceInfo feature = input;
  feature.usagePage = kFeatureUsagePage;
  // Filled in after the copy above, so that only the input collection lists report ids.
  input.inputReportIds = config_.inputReportIds;
  return {input, feature};
}

bool SimulatedDevice::IsPlugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

std::vector<ReceivedFrame> SimulatedDevice::Frames() const {
  std::lock_guard lock(mutex_);
  return firmware_.frames();
}

void SimulatedDevice::ClearFrames() {
  std::lock_guard lock(mutex_);
  firmware_.ClearFrames();
}

int SimulatedDevice::RejectedFrames() const {
  std::lock_guard lock(mutex_);
  return firmware_.rejectedFrames();
}

FirmwareState SimulatedDevice::State() const {
  std::lock_guard lock(mutex_);
  return firmware_.state();
}

// The callback runs with the device locked, so it must not call methods of this device that take
// the same mutex, such as State.
void SimulatedDevice::EditState(const std::function<void(FirmwareState&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(firmware_.state());
}

void SimulatedDevice::SetReplyFault(ReplyFault fault, int count) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  faultCount_ = count;
}

void SimulatedDevice::FailSends(int count) {
  std::lock_guard lock(mutex_);
  failSends_ = count;
}

void SimulatedDevice::DisappearAfterFrames(int frames) {
  std::lock_guard lock(mutex_);
  disappearAfter_ = frames;
}

void SimulatedDevice::LoseSendsAfterFrames(int frames, int count, bool reported) {
  std::lock_guard lock(mutex_);
  loseAfter_ = frames;
  loseCount_ = count;
  loseReported_ = reported;
}

int SimulatedDevice::SendFeature(std::span<const uint8_t> report) {
  bool disappear = false;
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return -1;
    // A positive count runs down to 0, while -1 stays and refuses every send. A send refused here
    // does not advance the loss or disappearance counters below.
    if (failSends_ != 0) {
      if (failSends_ > 0) --failSends_;
      return -1;
    }
    // With 2 frames and a count of 1, two sends are received, the third is lost and the fourth is
    // received again, as loseAfter_ is then -1.
    if (loseAfter_ == 0 && loseCount_ > 0) {
      if (--loseCount_ == 0) loseAfter_ = -1;
      return loseReported_ ? -1 : static_cast<int>(report.size());
    }
    if (loseAfter_ > 0) --loseAfter_;
    firmware_.Receive(report);
    // The top bit of byte 3 marks a read request. Any other frame received clears the flag, so a
    // read after it counts as interleaved.
    readRequested_ = report.size() > 3 && (report[3] & 0x80) != 0;
    if (disappearAfter_ > 0 && --disappearAfter_ == 0) {
      disappearAfter_ = -1;
      disappear = true;
    }
  }
  // Done after the lock is released, because Unplug locks the hub and then this device again. The
  // frame that triggered it was received and is still reported as sent.
  if (disappear) {
    if (const auto hub = hub_.lock()) hub->Unplug(this);
  }
  return static_cast<int>(report.size());
}

int SimulatedDevice::GetFeature(std::span<uint8_t> report) {
  std::lock_guard lock(mutex_);
  if (!plugged_) return -1;
  // The caller must put the report id in the first byte, and the buffer must hold a whole report.
  if (report.empty() || report[0] != kFeatureReportId || report.size() < kFeatureReportSize) return -1;
  if (!readRequested_) {
    ++interleavedReads_;
    if (const auto hub = hub_.lock()) hub->CountInterleavedRead();
  }
  // One request covers one read; a second read without a new request is counted as interleaved.
  readRequested_ = false;
  // Taken before a fault is applied, so a failed or spoiled read uses up the firmware's reply as
  // well.
  FeatureReport reply = firmware_.TakeReply();
  if (fault_ != ReplyFault::None && faultCount_ != 0) {
    if (faultCount_ > 0) --faultCount_;
    switch (fault_) {
      case ReplyFault::Fail:
        return -1;
      case ReplyFault::LengthZero:
        reply[8] = 0;
        std::fill(reply.begin() + 9, reply.end(), 0);
        break;
      case ReplyFault::Garbage:
        reply = GarbageReport(garbageSeed_++);
        break;
      case ReplyFault::None:
        break;
    }
  }
  std::copy(reply.begin(), reply.end(), report.begin());
  return static_cast<int>(kFeatureReportSize);
}

std::shared_ptr<detail::InputQueue> SimulatedDevice::AttachInput(bool receivesReports) {
  auto queue = std::make_shared<detail::InputQueue>(receivesReports);
  std::lock_guard lock(mutex_);
  // A handle attached to an unplugged device is dead from the start, as SetPlugged has already
  // gone through the queues.
  if (!plugged_) queue->ended = true;
  inputs_.push_back(queue);
  return queue;
}

void SimulatedDevice::DetachInput(const std::shared_ptr<detail::InputQueue>& queue) {
  std::lock_guard lock(mutex_);
  // Also clears out entries whose handle no longer exists.
  std::erase_if(inputs_, [&](const auto& w) {
    const auto q = w.lock();
    return !q || q == queue;
  });
}

void SimulatedDevice::PushInputReport(std::vector<uint8_t> report) {
  std::lock_guard lock(mutex_);
  if (!plugged_) return;
  for (const auto& w : inputs_) {
    const auto q = w.lock();
    if (!q || !q->receives) continue;
    {
      std::lock_guard ql(q->mutex);
      // Each queue gets its own copy, so one handle's read takes nothing from another.
      q->reports.push_back(report);
    }
    q->cv.notify_all();
  }
}

void SimulatedDevice::HandleOpened() {
  std::lock_guard lock(mutex_);
  ++openHandles_;
  ++openCount_;
}

void SimulatedDevice::HandleClosed() {
  std::lock_guard lock(mutex_);
  --openHandles_;
  ++closeCount_;
}

int SimulatedDevice::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return openHandles_;
}

int SimulatedDevice::OpenCount() const {
  std::lock_guard lock(mutex_);
  return openCount_;
}

int SimulatedDevice::CloseCount() const {
  std::lock_guard lock(mutex_);
  return closeCount_;
}

int SimulatedDevice::InterleavedReads() const {
  std::lock_guard lock(mutex_);
  return interleavedReads_;
}

// Only the handles suffer from an unplug: firmware state, frame log and pending faults carry over
// to the next plug.
void SimulatedDevice::SetPlugged(bool plugged) {
  std::lock_guard lock(mutex_);
  plugged_ = plugged;
  if (plugged) return;
  // Every handle opened so far is dead, as a hidraw node that went away.
  for (const auto& w : inputs_) {
    if (const auto q = w.lock()) {
      {
        std::lock_guard ql(q->mutex);
        q->ended = true;
      }
      q->cv.notify_all();
    }
  }
  inputs_.clear();
}

// ---- SimulatedBackend ----

SimulatedBackend::SimulatedBackend() : hub_(std::make_shared<detail::SimulatedHub>()) {}
SimulatedBackend::~SimulatedBackend() = default;

std::shared_ptr<SimulatedDevice> SimulatedBackend::AddDevice(SimulatedDeviceConfig config) {
  if (config.path.empty()) config.path = hub_->NextPath();
  // The device holds the hub weakly, since the hub owns its plugged devices and a strong reference
  // back would keep both alive forever.
  auto device = std::make_shared<SimulatedDevice>(std::move(config), hub_);
  hub_->Plug(device);
  return device;
}

std::shared_ptr<SimulatedDevice> SimulatedBackend::AddSampleKeyboard(std::string path) {
  return AddDevice({std::move(path), kSampleVendorId, kSampleKeyboardProductId, kSampleKeyboardName});
}

std::shared_ptr<SimulatedDevice> SimulatedBackend::AddSampleMouse(std::string path) {
  auto mouse = AddDevice({std::move(path), kSampleVendorId, kSampleMouseProductId, kSampleMouseName});
  mouse->EditState([](FirmwareState& s) { s.statusValue = kSampleMouseChipId; });
  return mouse;
}

void SimulatedBackend::RemoveDevice(const std::shared_ptr<SimulatedDevice>& device) {
  // A null or already removed device is not found in the list, so nothing happens and no notice is
  // queued.
  hub_->Unplug(device.get());
}

// Throws std::invalid_argument when another device has taken the path meanwhile. Handles from
// before the removal stay dead and must be opened anew.
void SimulatedBackend::ReplugDevice(const std::shared_ptr<SimulatedDevice>& device) { hub_->Plug(device); }

std::vector<std::shared_ptr<SimulatedDevice>> SimulatedBackend::Devices() const { return hub_->Plugged(); }

int SimulatedBackend::InterleavedReads() const { return hub_->interleavedReads(); }

std::vector<HidDeviceInfo> SimulatedBackend::Enumerate() {
  std::vector<HidDeviceInfo> all;
  for (const auto& d : hub_->Plugged()) {
    for (auto& c : d->Collections()) all.push_back(std::move(c));
  }
  return all;
}

std::shared_ptr<HidDevice> SimulatedBackend::Open(const HidDeviceInfo& collection) {
  const auto device = hub_->Find(collection.path);
  if (!device || collection.usage != kVendorCollectionUsage) return nullptr;
  if (collection.usagePage != kInputUsagePage && collection.usagePage != kFeatureUsagePage) return nullptr;
  // The handle attaches its queue before the check below, so an unplug after that check still
  // reaches it. If the check fails, the handle's destructor closes it, and the device counts one
  // open and one close.
  auto handle = std::make_shared<SimulatedHandle>(device, collection.usagePage == kFeatureUsagePage);
  // Unplugged between the lookup and the open: the handle is dead from the start.
  if (!device->IsPlugged()) return nullptr;
  return handle;
}

void SimulatedBackend::SetNoticeHandler(NoticeHandler handler) { hub_->SetHandler(std::move(handler)); }

int SimulatedBackend::NoticeDescriptor() const { return hub_->descriptor(); }

void SimulatedBackend::DispatchNotices() { hub_->Dispatch(); }

size_t SimulatedBackend::PendingNotices() const { return hub_->pending(); }

}  // namespace zorv
