#include "device/catalogue/DeviceChangeHandler.h"

namespace zorv {

namespace {

std::vector<int> PresentFlags(const std::vector<DeviceEntry>& entries) {
  std::vector<int> flags;
  flags.reserve(entries.size());
  for (const DeviceEntry& e : entries) flags.push_back(e.present);
  return flags;
}

}  // namespace

DeviceChangeHandler::DeviceChangeHandler(FindDev& findDev, HidBackend& backend, OneShotTimer& timer,
                                         DeviceChangeHost& host)
    : findDev_(findDev), backend_(backend), timer_(timer), host_(host) {}

DeviceChangeHandler::~DeviceChangeHandler() {
  backend_.SetNoticeHandler({});
  timer_.Stop();
}

void DeviceChangeHandler::InitDevices() {
  findDev_.LoadDeviceCatalogue();
  presentBefore_ = PresentFlags(findDev_.entries());
  backend_.SetNoticeHandler([this](const HidNotice& notice) { OnDeviceNotice(notice); });
}

void DeviceChangeHandler::OnDeviceNotice(const HidNotice& notice) {
  if (waiting_) {
    pending_.push_back(notice);
    return;
  }
  Handle(notice);
}

void DeviceChangeHandler::Handle(const HidNotice& notice) {
  presentBefore_ = PresentFlags(findDev_.entries());
  if (findDev_.OnDeviceChange(notice) == 0) return;
  waiting_ = true;
  const bool removal = findDev_.LastChange() == FindDev::kRemoval;
  timer_.Start(kSettleMs, [this, removal] {
    if (removal) {
      AfterRemoval();
    } else {
      AfterArrival();
    }
    Finish();
  });
}

void DeviceChangeHandler::Finish() {
  waiting_ = false;
  while (!waiting_ && !pending_.empty()) {
    const HidNotice next = pending_.front();
    pending_.pop_front();
    Handle(next);
  }
}

bool DeviceChangeHandler::EntryZeroPresent() const { return findDev_.IsPresent(0); }

void DeviceChangeHandler::AfterRemoval() {
  if (host_.ResetReportFlag()) {
    host_.StartReaderThreads();
    return;
  }
  if (host_.MacroRecording()) host_.CancelRecording();
  if (!EntryZeroPresent() && host_.WirelessMode()) return;
  host_.SelectCurrentDevice(false);
  if (!host_.DeviceOpen() && !host_.WirelessPending()) host_.ConnectWireless();
  host_.StartReaderThreads();
}

void DeviceChangeHandler::AfterArrival() {
  const bool presentNow = EntryZeroPresent();
  const bool presentBefore = !presentBefore_.empty() && presentBefore_[0] != 0;
  if (presentNow) host_.ClearWirelessMode();
  if (presentBefore && presentNow) {
    host_.SelectCurrentDevice(false);
  } else if (!presentNow && host_.WirelessMode()) {
    return;
  } else if (host_.ResetReportFlag()) {
    host_.ClearResetReportFlag();
    if (!host_.WirelessMode() && !host_.KeyboardTimerArmed()) host_.ArmKeyboardStatusTimer();
    host_.SelectCurrentDevice(true);
  } else {
    host_.SelectCurrentDevice(false);
  }
  host_.StartReaderThreads();
}

}  // namespace zorv
