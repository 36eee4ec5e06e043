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
                                         DeviceChangeHost& host, int settleMs)
    : findDev_(findDev), backend_(backend), timer_(timer), host_(host), settleMs_(settleMs) {}

DeviceChangeHandler::~DeviceChangeHandler() {
  backend_.SetNoticeHandler({});
  timer_.Stop();
  if (returnTimer_ != nullptr) returnTimer_->Stop();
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
  timer_.Start(settleMs_, [this, removal] {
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
  // A keyboard that reported a reset goes away and comes back on its own: its own next
  // removal only lets the readers look again. Any other removal is shown as always.
  const int resetEntry = host_.ResetReportEntry();
  const size_t entry = findDev_.LastEntry();
  if (resetEntry >= 0 && static_cast<size_t>(resetEntry) == entry && !resetRemovalTaken_ && returnTimer_ != nullptr) {
    resetRemovalTaken_ = true;
    host_.StartReaderThreads();
    returnTimer_->Start(resetReturnMs_, [this, entry] { ResetReturnMissed(entry); });
    return;
  }
  ShowRemoval(entry);
}

void DeviceChangeHandler::ShowRemoval(size_t entry) {
  if (host_.MacroRecording()) host_.CancelRecording();
  // While the keyboard is on the air the link stands for it; a mouse's change is handled as
  // always.
  if (!EntryZeroPresent() && host_.WirelessMode() && !MouseChanged()) return;
  host_.SelectCurrentDevice(false);
  // A request that waits while the keyboard hangs on its cable (charging) is not answered
  // over the air: when the cable goes, the link asks again.
  if (!host_.DeviceOpen() && (!host_.WirelessPending() || WiredKeyboardLeft(entry))) host_.ConnectWireless();
  host_.StartReaderThreads();
}

bool DeviceChangeHandler::MouseChanged() const {
  const std::vector<DeviceEntry>& entries = findDev_.entries();
  const size_t index = findDev_.LastEntry();
  return index < entries.size() && entries[index].kind == DeviceKind::Mouse;
}

void DeviceChangeHandler::ResetReturnMissed(size_t entry) {
  if (!resetRemovalTaken_) return;
  if (waiting_) {
    // A change is being handled (the keyboard's return, maybe): looked at again after it.
    returnTimer_->Start(settleMs_, [this, entry] { ResetReturnMissed(entry); });
    return;
  }
  resetRemovalTaken_ = false;
  host_.ClearResetReportFlag();
  if (!findDev_.IsPresent(entry)) ShowRemoval(entry);
}

bool DeviceChangeHandler::WiredKeyboardLeft(size_t index) const {
  const std::vector<DeviceEntry>& entries = findDev_.entries();
  return index < entries.size() && entries[index].present == 0 && entries[index].kind == DeviceKind::Keyboard &&
         entries[index].isUSB != 0;
}

void DeviceChangeHandler::AfterArrival() {
  const bool presentNow = EntryZeroPresent();
  const bool presentBefore = !presentBefore_.empty() && presentBefore_[0] != 0;
  if (presentNow) host_.ClearWirelessMode();
  // The reset keyboard's return ends what its reset report covered. Another device arriving
  // meanwhile is shown as always (it may take down the box of a window left with nothing).
  const int resetEntry = host_.ResetReportEntry();
  const bool reset = resetEntry >= 0 && static_cast<size_t>(resetEntry) == findDev_.LastEntry();
  if (reset) {
    resetRemovalTaken_ = false;
    if (returnTimer_ != nullptr) returnTimer_->Stop();
    host_.ClearResetReportFlag();
  }
  if (presentBefore && presentNow) {
    host_.SelectCurrentDevice(false);
  } else if (!presentNow && host_.WirelessMode() && !MouseChanged()) {
    return;
  } else if (reset) {
    if (!host_.WirelessMode() && !host_.KeyboardTimerArmed()) host_.ArmKeyboardStatusTimer();
    host_.SelectCurrentDevice(true);
  } else {
    host_.SelectCurrentDevice(false);
  }
  host_.StartReaderThreads();
}

}  // namespace zorv
