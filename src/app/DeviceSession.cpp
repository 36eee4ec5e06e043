// The main window's device session (see DeviceSession.h).

#include "app/DeviceSession.h"

#include <utility>

#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardController.h"
#include "mouse/MouseController.h"
#include "platform/Log.h"

namespace zorv {

// ---- the device roads' hosts --------------------------------------------------------------------------

// A kind's side of its controller and of its status poll.
template <class StatusHost, DeviceKind Kind>
class DeviceSession::KindRoads : public DeviceKindHost, public StatusHost {
 public:
  explicit KindRoads(DeviceSession& session) : session_(session) {}
  void SetStatusTimer(bool armed) override { session_.ArmStatusTimer(Kind, armed); }
  // While the window exits, and when the device went away during the write (the connection
  // box says so, and the settings are written again when it is back, also when it is back
  // already), the page shows the result without a box of its own: one box for one event.
  bool QuietRunEnd() override { return session_.QuietRunEnd(Kind); }
  int CurrentDeviceSlot() override { return session_.DeviceSlotOf(Kind); }
  void ShowBattery(int level, bool backgroundColour) override { session_.Host().ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { session_.Host().ShowCharging(visible); }

 protected:
  DeviceSession& session_;
};

class DeviceSession::KeyboardRoads final : public KindRoads<KeyboardStatusHost, DeviceKind::Keyboard> {
 public:
  using KindRoads::KindRoads;
  void RefreshConnectionUI(bool startApply) override { session_.RefreshConnectionUI(startApply); }
};

// The mouse's poll also sets and shows the DPI popup.
class DeviceSession::MouseRoads final : public KindRoads<MouseStatusHost, DeviceKind::Mouse> {
 public:
  using KindRoads::KindRoads;
  void RefreshMouseConnectionUI() override { session_.RefreshMouseConnectionUI(); }
  void SetDpiSliderMax(int gearCount) override { session_.Host().SetDpiSliderMax(gearCount); }
  void ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile) override {
    session_.ShowDpiPopup(entryIndex, stage, gear, dpiText, profile);
  }
};

class DeviceSession::WirelessRoad final : public WirelessLinkHost {
 public:
  explicit WirelessRoad(DeviceSession& session) : session_(session) {}
  uint64_t WindowHandle() override { return session_.Host().WindowHandle(); }
  bool DeviceOpen() override { return session_.KeyboardReached(); }
  void SetDeviceOpen(bool open) override { session_.SetWirelessOpen(open); }
  void SelectCurrentDevice(bool quiet) override { session_.SelectCurrentDevice(quiet); }
  void RefreshConnectionUI(bool startApply) override { session_.RefreshConnectionUI(startApply); }
  void ShowWirelessConnected() override { session_.WirelessConnected(); }
  void ShowConnectionMessage(WirelessFailure reason) override { session_.Host().ShowWirelessFailure(reason); }
  void ShowBattery(int level, bool backgroundColour) override { session_.Host().ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { session_.Host().ShowCharging(visible); }

 private:
  DeviceSession& session_;
};

class DeviceSession::DeviceChangeRoads final : public DeviceChangeHost {
 public:
  explicit DeviceChangeRoads(DeviceSession& session) : session_(session) {}
  void SelectCurrentDevice(bool quiet) override { session_.SelectCurrentDevice(quiet); }
  void StartReaderThreads() override { session_.roads_.events->StartReaderThreads(); }
  // The wireless link stands in for the keyboard: asked while no keyboard can be reached.
  bool DeviceOpen() override { return session_.KindOpen(DeviceKind::Keyboard); }
  bool WirelessPending() override { return session_.WirelessPending(); }
  void ConnectWireless() override { session_.ConnectWireless(); }
  bool WirelessMode() override { return session_.WirelessMode(); }
  void ClearWirelessMode() override { session_.ClearWirelessMode(); }
  int ResetReportEntry() override { return session_.roads_.events->Decoder().ResetReportEntry(); }
  void ClearResetReportFlag() override { session_.roads_.events->Decoder().ClearResetReportFlag(); }
  bool KeyboardTimerArmed() override { return session_.StatusTimerArmed(DeviceKind::Keyboard); }
  void ArmKeyboardStatusTimer() override { session_.SetStatusTimer(DeviceKind::Keyboard, true); }
  bool MacroRecording() override { return session_.Host().MacroRecording(); }
  void CancelRecording() override { session_.Host().CancelRecording(); }

 private:
  DeviceSession& session_;
};

DeviceSession::DeviceSession(Links links)
    : links_(links),
      keyboardRoads_(std::make_unique<KeyboardRoads>(*this)),
      mouseRoads_(std::make_unique<MouseRoads>(*this)),
      wirelessRoad_(std::make_unique<WirelessRoad>(*this)),
      deviceChangeRoads_(std::make_unique<DeviceChangeRoads>(*this)) {}

DeviceSession::~DeviceSession() = default;

void DeviceSession::Attach(Roads roads) { roads_ = roads; }

DeviceKindHost& DeviceSession::KindHost(DeviceKind kind) {
  if (kind == DeviceKind::Mouse) return *mouseRoads_;
  return *keyboardRoads_;
}

KeyboardStatusHost& DeviceSession::KeyboardStatus() { return *keyboardRoads_; }

MouseStatusHost& DeviceSession::MouseStatus() { return *mouseRoads_; }

WirelessLinkHost& DeviceSession::WirelessHost() { return *wirelessRoad_; }

DeviceChangeHost& DeviceSession::DeviceChangeRoad() { return *deviceChangeRoads_; }

// ---- the catalogue ------------------------------------------------------------------------------------

const DeviceEntry* DeviceSession::Entry(size_t index) const {
  if (roads_.devices == nullptr || index >= roads_.devices->entries().size()) return nullptr;
  return &roads_.devices->entries()[index];
}

const DeviceEntry* DeviceSession::CurrentEntry() const {
  return currentDeviceIndex_ >= 0 ? Entry(static_cast<size_t>(currentDeviceIndex_)) : nullptr;
}

bool DeviceSession::EntryPresent(size_t index) const {
  const DeviceEntry* entry = Entry(index);
  return entry != nullptr && entry->present != 0;
}

bool DeviceSession::EntryReached(size_t index) const {
  // The keyboard of entry 0 is also reached over the air while the wireless link holds it.
  return EntryPresent(index) || (index == 0 && OverTheAir() && EntryType(0) == DeviceKind::Keyboard);
}

bool DeviceSession::OverTheAir() const { return wirelessOpen_ && WirelessMode(); }

bool DeviceSession::EntryWired(int index) const {
  const DeviceEntry* entry = index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  return entry != nullptr && entry->isUSB != 0;
}

DeviceKind DeviceSession::EntryType(int index) const {
  const DeviceEntry* entry = index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  return entry != nullptr ? entry->kind : DeviceKind::None;
}

DeviceKind DeviceSession::ShownKind() const {
  return EntryType(currentDeviceIndex_) == DeviceKind::Mouse ? DeviceKind::Mouse : DeviceKind::Keyboard;
}

int DeviceSession::KindEntry(DeviceKind kind) const {
  if (EntryType(currentDeviceIndex_) == kind && EntryReached(static_cast<size_t>(currentDeviceIndex_)))
    return currentDeviceIndex_;
  const size_t count = roads_.devices != nullptr ? roads_.devices->entries().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    if (EntryReached(i) && Entry(i)->kind == kind) return static_cast<int>(i);
  }
  return -1;
}

int DeviceSession::DeviceSlotOf(DeviceKind kind) const {
  const int index = KindEntry(kind);
  return index < 0 || EntryWired(index) ? 1 : 2;
}

std::vector<int> DeviceSession::PresentEntries() const {
  std::vector<int> present;
  const size_t count = roads_.devices != nullptr ? roads_.devices->entries().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const DeviceEntry& e = *Entry(i);
    if (EntryReached(i) && PlainModelFolder(e.DevFolder) &&
        (e.kind == DeviceKind::Keyboard || e.kind == DeviceKind::Mouse)) {
      present.push_back(static_cast<int>(i));
    }
  }
  return present;
}

// ---- the current device ---------------------------------------------------------------------------------

int DeviceSession::ChooseShownEntry() const {
  const int current = currentDeviceIndex_;
  const DeviceEntry* chosen = current >= 0 ? Entry(static_cast<size_t>(current)) : nullptr;
  const size_t count = roads_.devices != nullptr ? roads_.devices->entries().size() : 0;
  if (chosen != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(current); ++i) {
      const DeviceEntry& e = *Entry(i);
      if (EntryReached(i) && e.kind == chosen->kind && e.DevFolder == chosen->DevFolder)
        return static_cast<int>(i);
    }
    if (EntryReached(static_cast<size_t>(current))) return current;
    for (size_t i = 0; i < count; ++i) {
      if (EntryReached(i) && Entry(i)->kind == chosen->kind) return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (EntryReached(i)) return static_cast<int>(i);
  }
  return current;
}

void DeviceSession::StartWithFirstDevice() {
  currentDeviceIndex_ = 0;
  SelectCurrentDevice(true);
  links_.keyboard->HoldStatusRead();
  Host().OpenPageOf(currentDeviceIndex_);
  startupDone_ = true;
  // The first picture shows the device that discovery found; its status (battery, charging)
  // follows with the first status poll.
  if (deviceOpen_ != 0) ShowShownConnection();
}

void DeviceSession::SelectCurrentDevice(bool quiet) { SelectDevice(quiet, true); }

void DeviceSession::SelectDevice(bool quiet, bool takeOpenings) {
  const int shownBefore = currentDeviceIndex_;
  const int slotBefore = currentDeviceSlot_;
  const int keyboardBefore = keyboardEntry_;
  const int mouseBefore = mouseEntry_;
  currentDeviceIndex_ = ChooseShownEntry();
  keyboardEntry_ = KindEntry(DeviceKind::Keyboard);
  mouseEntry_ = KindEntry(DeviceKind::Mouse);
  // A device opened anew is brought in line by the device-change road's own choice, at the
  // end of its settle pause: a quiet choice before it (the user's, in the header) leaves the
  // mark for it.
  const auto openedAnew = [&](int entry, unsigned& seen) {
    const unsigned openings = entry >= 0 ? Entry(static_cast<size_t>(entry))->openings : 0;
    const bool anew = entry >= 0 && openings != seen;
    if (takeOpenings) seen = openings;
    return anew;
  };
  const bool keyboardAnew = openedAnew(keyboardEntry_, keyboardOpenings_);
  const bool mouseAnew = openedAnew(mouseEntry_, mouseOpenings_);
  // A wired device is linked while it is present; a side without a device has no link.
  if (keyboardEntry_ < 0) {
    SetLinkState(0);
  } else if (EntryWired(keyboardEntry_) && EntryPresent(static_cast<size_t>(keyboardEntry_))) {
    SetLinkState(1);
  }
  if (mouseEntry_ < 0) {
    SetMouseLinkState(0);
  } else if (EntryWired(mouseEntry_)) {
    SetMouseLinkState(1);
  }
  const bool anyPresent = currentDeviceIndex_ >= 0 && EntryReached(static_cast<size_t>(currentDeviceIndex_));
  currentDeviceSlot_ = anyPresent ? DeviceSlotOf(EntryType(currentDeviceIndex_)) : 1;
  deviceOpen_ = KindOpen(ShownKind()) ? 1 : 0;
  RouteFeatureHandles();
  // While the window waits to exit it only lets go of what left: no page, no poll, no box.
  if (Host().Exiting()) return;
  // The page follows the current device, unless the macro tab is in front: the page under it
  // is opened when the user goes back.
  if (startupDone_) Host().FollowCurrentDevice();
  if (quiet) return;
  const bool changed = !anyPresent || currentDeviceSlot_ != slotBefore || currentDeviceIndex_ != shownBefore ||
                       keyboardEntry_ != keyboardBefore || keyboardAnew;
  // A poll that finds the keyboard busy is dropped: the change is shown at once all the same.
  // The keyboard on the air is not polled: the wireless link reports its state.
  const bool keyboardBusy = links_.keyboard->IsBusy();
  if (!OverTheAir()) StatusPoll(DeviceKind::Keyboard, changed, true);
  // A keyboard opened anew gets its full apply kept until the holder lets go.
  if ((keyboardBusy || OverTheAir()) && changed) RefreshConnectionUI(keyboardAnew);
  if (mouseEntry_ != mouseBefore || currentDeviceIndex_ != shownBefore || mouseAnew) RefreshMouseConnectionUI(true);
}

void DeviceSession::RouteFeatureHandles() {
  std::shared_ptr<HidDevice> keyboard;
  std::shared_ptr<HidDevice> mouse;
  if (roads_.devices != nullptr) {
    for (size_t i = 0; i < roads_.devices->entries().size(); ++i) {
      const DeviceEntry& e = roads_.devices->entries()[i];
      if (e.present == 0) continue;
      std::shared_ptr<HidDevice>& handle = e.kind == DeviceKind::Mouse ? mouse : keyboard;
      if (handle == nullptr) handle = roads_.devices->WriteHandle(i);
    }
  }
  FeatureTransport& transport = roads_.link->transport();
  // A run that saw another handle than the one routed now (or none) wrote to a device that
  // left, or to nothing: its end tells nothing of its own, the device's return writes again.
  const auto lost = [&](DeviceKind kind, const std::shared_ptr<HidDevice>& now) {
    return transport.FeatureHandle(kind) != now;
  };
  if (links_.keyboard->ApplyRunning() && lost(DeviceKind::Keyboard, keyboard)) keyboardWriteLost_ = true;
  if (links_.mouse->ApplyRunning() && lost(DeviceKind::Mouse, mouse)) mouseWriteLost_ = true;
  // A device reached by a new handle may have been switched or rewritten while it was away
  // (on another computer): no run before its return's full apply takes it as held.
  if (keyboard != nullptr && lost(DeviceKind::Keyboard, keyboard)) links_.keyboard->ForgetDevice();
  if (mouse != nullptr && lost(DeviceKind::Mouse, mouse)) links_.mouse->ForgetDevice();
  transport.SetFeatureHandle(DeviceKind::Keyboard, keyboard);
  transport.SetFeatureHandle(DeviceKind::Mouse, mouse);
}

void DeviceSession::ChooseDevice(int entryIndex) {
  if (entryIndex < 0 || !EntryReached(static_cast<size_t>(entryIndex))) return;
  LogInfo("device chosen: " + Entry(static_cast<size_t>(entryIndex))->UITextName);
  currentDeviceIndex_ = entryIndex;
  SelectDevice(true, false);
  // The chosen device's page, from the macro tab too.
  Host().ShowCurrentDevicePage();
  ShowShownConnection();
}

void DeviceSession::ShowCurrentDevice(bool quiet) {
  if (WirelessMode()) return;
  // The current device and its connection state again: the box the state calls for shows now.
  SelectDevice(quiet, !quiet);
  RefreshKindConnection(ShownKind(), false);
}

// ---- the kinds' links -------------------------------------------------------------------------------------

bool DeviceSession::KindOpen(DeviceKind kind) const {
  const int index = KindEntry(kind);
  if (kind == DeviceKind::Mouse) return index >= 0 && (EntryWired(index) || MouseLinkState() != 0);
  if (index >= 0 && (EntryWired(index) || LinkState() != 0)) return true;
  return OverTheAir();
}

DeviceSession::Route DeviceSession::RouteOf(DeviceKind kind) const {
  const FeatureTransport& transport = roads_.link->transport();
  if (transport.WirelessMode(kind)) return {.wireless = true};
  return {.handle = transport.FeatureHandle(kind)};
}

bool DeviceSession::KindDeviceGone(DeviceKind kind) const {
  const Route route = RouteOf(kind);
  return !route.wireless && (route.handle == nullptr || !route.handle->Attached());
}

bool DeviceSession::KindWritable(DeviceKind kind) const {
  if (!KindOpen(kind)) return false;
  const Route route = RouteOf(kind);
  return route.wireless || route.handle != nullptr;
}

bool DeviceSession::TakeWriteLost(DeviceKind kind) {
  return std::exchange(kind == DeviceKind::Mouse ? mouseWriteLost_ : keyboardWriteLost_, false);
}

bool DeviceSession::QuietRunEnd(DeviceKind kind) {
  const bool lost = TakeWriteLost(kind);
  return Host().Exiting() || KindDeviceGone(kind) || lost;
}

int DeviceSession::LinkState() const { return roads_.events->States().LinkState(); }

void DeviceSession::SetLinkState(int state) { roads_.events->States().SetLinkState(state); }

int DeviceSession::MouseLinkState() const { return roads_.events->States().MouseLinkState(); }

void DeviceSession::SetMouseLinkState(int state) { roads_.events->States().SetMouseLinkState(state); }

bool DeviceSession::WirelessMode() const { return roads_.link->transport().WirelessMode(DeviceKind::Keyboard); }

bool DeviceSession::WirelessPending() const { return roads_.wireless->WirelessPending(); }

void DeviceSession::ClearWirelessMode() {
  roads_.link->transport().SetWirelessMode(DeviceKind::Keyboard, false);
  // The keyboard is on its cable: the link's next connect brings it in anew.
  wirelessOpen_ = false;
}

void DeviceSession::ConnectWireless() { roads_.wireless->ConnectWireless(); }

bool DeviceSession::KeyboardReached() const {
  const int keyboard = KindEntry(DeviceKind::Keyboard);
  return wirelessOpen_ || (keyboard >= 0 && (EntryWired(keyboard) || LinkState() != 0));
}

void DeviceSession::SetWirelessOpen(bool open) {
  wirelessOpen_ = open;
  if (ShownKind() == DeviceKind::Keyboard) deviceOpen_ = open ? 1 : 0;
}

// ---- the status polls -------------------------------------------------------------------------------------

void DeviceSession::StatusPoll(DeviceKind kind, bool force, bool takeStatus) {
  roads_.events->StatusPoll(kind, force, takeStatus);
}

void DeviceSession::ArmStatusTimer(DeviceKind kind, bool armed) {
  PartTimer& timer = StatusTimer(kind);
  if (armed) {
    timer.StartEvery(kStatusTimerMs, [this, kind] { StatusPoll(kind, false, false); });
  } else {
    timer.Stop();
  }
}

void DeviceSession::SetStatusTimer(DeviceKind kind, bool armed) {
  ArmStatusTimer(kind, armed);
  if (kind == DeviceKind::Mouse) {
    links_.mouse->SetTimerArmed(armed);
  } else {
    links_.keyboard->SetTimerArmed(armed);
  }
}

bool DeviceSession::StatusTimerArmed(DeviceKind kind) const {
  return kind == DeviceKind::Mouse ? links_.mouse->TimerArmed() : links_.keyboard->TimerArmed();
}

void DeviceSession::StartLinks() {
  if (LinkState() == 0 && !WirelessPending()) ConnectWireless();
  if (!WirelessMode()) StatusPoll(DeviceKind::Keyboard, false, true);
  // The mouse side's state, as the keyboard's first poll gives the keyboard's.
  RefreshMouseConnectionUI(true);
}

// ---- the connection state -----------------------------------------------------------------------

void DeviceSession::RefreshConnectionUI(bool startApply) { RefreshKindConnection(DeviceKind::Keyboard, startApply); }

void DeviceSession::RefreshMouseConnectionUI(bool startApply) { RefreshKindConnection(DeviceKind::Mouse, startApply); }

void DeviceSession::RefreshKindConnection(DeviceKind kind, bool startApply) {
  const bool keyboardSide = kind == DeviceKind::Keyboard;
  const bool open = KindOpen(kind);
  // In wireless mode the keyboard's status timer is left as it is.
  const bool ownTimer = !keyboardSide || !WirelessMode();
  if (!open) {
    if (keyboardSide) links_.keyboard->SetStatusValue(-1);
    if (ownTimer) SetStatusTimer(kind, false);
  } else if (ownTimer && !StatusTimerArmed(kind)) {
    SetStatusTimer(kind, true);
  }
  // Each side's state shows while its page does; the other kind's page is left alone.
  if (ShownKind() == kind) ShowShownConnection();
  // The busy flag is not taken from whoever holds it: the apply is kept until it lets go.
  // A mouse whose configuration is not loaded yet gets its apply after the load (kept by the
  // controller while its load is under way).
  if (!startApply) return;
  // The link state this apply is for: a status poll starts another only when the link
  // changes again.
  DeviceLinkStates& states = roads_.events->States();
  if (keyboardSide) {
    states.SetLastLinkState(LinkState());
  } else {
    states.SetLastMouseLinkState(MouseLinkState());
  }
  if (!open) return;
  if (keyboardSide) {
    links_.keyboard->StartApply(true);
  } else if (links_.mouse->LoadedOrLoading()) {
    links_.mouse->StartMouseApply(true);
  }
}

void DeviceSession::ShowShownConnection() {
  deviceOpen_ = KindOpen(ShownKind()) ? 1 : 0;
  Host().ShowConnection();
}

void DeviceSession::ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile) {
  const DeviceEntry* entry = entryIndex >= 0 ? Entry(static_cast<size_t>(entryIndex)) : nullptr;
  Host().ShowDpiPopup(entry != nullptr ? entry->UITextName : std::string(), stage, gear, dpiText, profile);
}

void DeviceSession::WirelessConnected() {
  Host().ShowWirelessConnected();
  // The keyboard over the air is a present device: the header offers it, and its configuration
  // comes from the user's data folder as a cabled one's (loaded by the choice when it is not
  // yet, read again otherwise).
  const bool loaded = !links_.keyboard->DataFolder().empty();
  SelectDevice(true, true);
  if (loaded) links_.keyboard->LoadProfiles();
  RefreshConnectionUI(true);
}

}  // namespace zorv
