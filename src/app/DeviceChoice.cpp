// The main window's "device choice and connection" part (see DeviceChoice.h).

#include "app/DeviceChoice.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/MainTray.h"
#include "app/SmallWindows.h"
#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardController.h"
#include "mouse/MouseController.h"
#include "mouse/MousePage.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"
#include "ui/NamedControls.h"

namespace zorv {

namespace {

constexpr const char16_t* kUsbConnectPicture = u"res/Home/UsbConnect.png";
constexpr const char16_t* kWirelessPicture = u"res/Home/bluetooth.png";
constexpr const char16_t* kReceiverUnlinkedPicture = u"res/Home/2.4GNoConnect.png";
constexpr const char16_t* kReceiverLinkedPicture = u"res/Home/2.4GConnect.png";
// No wired device: the header says so by its picture as by its text (the set's own picture).
constexpr const char16_t* kUnpluggedPicture = u"Popup/unplugged.png";

// A text as the value of an XML attribute.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// ---- the device roads' hosts --------------------------------------------------------------------------

// A kind's side of its controller and of its status poll.
template <class StatusHost, DeviceKind Kind>
class DeviceChoice::KindRoads : public DeviceKindHost, public StatusHost {
 public:
  explicit KindRoads(DeviceChoice& choice) : choice_(choice) {}
  void SetStatusTimer(bool armed) override { choice_.ArmStatusTimer(Kind, armed); }
  // While the window exits, and when the device went away during the write (the connection
  // box says so, and the settings are written again when it is back, also when it is back
  // already), the page shows the result without a box of its own: one box for one event.
  bool QuietRunEnd() override { return choice_.QuietRunEnd(Kind); }
  int CurrentDeviceSlot() override { return choice_.DeviceSlotOf(Kind); }
  void ShowBattery(int level, bool backgroundColour) override { choice_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { choice_.ShowCharging(visible); }

 protected:
  DeviceChoice& choice_;
};

class DeviceChoice::KeyboardRoads final : public KindRoads<KeyboardStatusHost, DeviceKind::Keyboard> {
 public:
  using KindRoads::KindRoads;
  void RefreshConnectionUI(bool startApply) override { choice_.RefreshConnectionUI(startApply); }
};

// The mouse's poll also sets and shows the DPI popup.
class DeviceChoice::MouseRoads final : public KindRoads<MouseStatusHost, DeviceKind::Mouse> {
 public:
  using KindRoads::KindRoads;
  void RefreshMouseConnectionUI() override { choice_.RefreshMouseConnectionUI(); }
  void SetDpiSliderMax(int gearCount) override { choice_.links_.smallWindows->SetDpiSliderMax(gearCount); }
  void ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile) override {
    choice_.ShowDpiPopup(entryIndex, stage, gear, dpiText, profile);
  }
};

class DeviceChoice::WirelessRoad final : public WirelessLinkHost {
 public:
  explicit WirelessRoad(DeviceChoice& choice) : choice_(choice) {}
  uint64_t WindowHandle() override { return reinterpret_cast<uint64_t>(choice_.Window().GetHWND()); }
  bool DeviceOpen() override { return choice_.KeyboardReached(); }
  void SetDeviceOpen(bool open) override { choice_.SetWirelessOpen(open); }
  void SelectCurrentDevice(bool quiet) override { choice_.SelectCurrentDevice(quiet); }
  void RefreshConnectionUI(bool startApply) override { choice_.RefreshConnectionUI(startApply); }
  void ShowWirelessConnected() override { choice_.ShowWirelessConnected(); }
  void ShowConnectionMessage(WirelessFailure reason) override { choice_.ShowConnectionMessage(reason); }
  void ShowBattery(int level, bool backgroundColour) override { choice_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { choice_.ShowCharging(visible); }

 private:
  DeviceChoice& choice_;
};

class DeviceChoice::DeviceChangeRoads final : public DeviceChangeHost {
 public:
  explicit DeviceChangeRoads(DeviceChoice& choice) : choice_(choice) {}
  void SelectCurrentDevice(bool quiet) override { choice_.SelectCurrentDevice(quiet); }
  void StartReaderThreads() override { choice_.roads_.events->StartReaderThreads(); }
  // The wireless link stands in for the keyboard: asked while no keyboard can be reached.
  bool DeviceOpen() override { return choice_.KindOpen(DeviceKind::Keyboard); }
  bool WirelessPending() override { return choice_.WirelessPending(); }
  void ConnectWireless() override { choice_.ConnectWireless(); }
  bool WirelessMode() override { return choice_.WirelessMode(); }
  void ClearWirelessMode() override { choice_.ClearWirelessMode(); }
  int ResetReportEntry() override { return choice_.roads_.events->Decoder().ResetReportEntry(); }
  void ClearResetReportFlag() override { choice_.roads_.events->Decoder().ClearResetReportFlag(); }
  bool KeyboardTimerArmed() override { return choice_.StatusTimerArmed(DeviceKind::Keyboard); }
  void ArmKeyboardStatusTimer() override { choice_.SetStatusTimer(DeviceKind::Keyboard, true); }
  bool MacroRecording() override { return choice_.links_.host->MacroRecording(); }
  void CancelRecording() override { choice_.links_.host->CancelRecording(); }

 private:
  DeviceChoice& choice_;
};

DeviceChoice::DeviceChoice(Links links)
    : links_(links),
      keyboardRoads_(std::make_unique<KeyboardRoads>(*this)),
      mouseRoads_(std::make_unique<MouseRoads>(*this)),
      wirelessRoad_(std::make_unique<WirelessRoad>(*this)),
      deviceChangeRoads_(std::make_unique<DeviceChangeRoads>(*this)) {
  // The connection box's buttons.
  connectionBox_.SetAnswers(
      {.msgBoxClosed = [this] { MsgBoxClosed(); }, .hideMask = [this] { links_.smallWindows->ShowMask(false); }});
}

DeviceChoice::~DeviceChoice() = default;

void DeviceChoice::Attach(Roads roads) { roads_ = roads; }

DeviceKindHost& DeviceChoice::KindHost(DeviceKind kind) {
  if (kind == DeviceKind::Mouse) return *mouseRoads_;
  return *keyboardRoads_;
}

KeyboardStatusHost& DeviceChoice::KeyboardStatus() { return *keyboardRoads_; }

MouseStatusHost& DeviceChoice::MouseStatus() { return *mouseRoads_; }

WirelessLinkHost& DeviceChoice::WirelessHost() { return *wirelessRoad_; }

DeviceChangeHost& DeviceChoice::DeviceChangeRoad() { return *deviceChangeRoads_; }

// ---- the catalogue ------------------------------------------------------------------------------------

const DeviceEntry* DeviceChoice::Entry(size_t index) const {
  if (roads_.devices == nullptr || index >= roads_.devices->entries().size()) return nullptr;
  return &roads_.devices->entries()[index];
}

const DeviceEntry* DeviceChoice::CurrentEntry() const {
  return currentDeviceIndex_ >= 0 ? Entry(static_cast<size_t>(currentDeviceIndex_)) : nullptr;
}

bool DeviceChoice::EntryPresent(size_t index) const {
  const DeviceEntry* entry = Entry(index);
  return entry != nullptr && entry->present != 0;
}

bool DeviceChoice::EntryReached(size_t index) const {
  // The keyboard of entry 0 is also reached over the air while the wireless link holds it.
  return EntryPresent(index) || (index == 0 && OverTheAir() && EntryType(0) == DeviceKind::Keyboard);
}

bool DeviceChoice::OverTheAir() const { return wirelessOpen_ && WirelessMode(); }

bool DeviceChoice::EntryWired(int index) const {
  const DeviceEntry* entry = index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  return entry != nullptr && entry->isUSB != 0;
}

DeviceKind DeviceChoice::EntryType(int index) const {
  const DeviceEntry* entry = index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  return entry != nullptr ? entry->kind : DeviceKind::None;
}

DeviceKind DeviceChoice::ShownKind() const {
  return EntryType(currentDeviceIndex_) == DeviceKind::Mouse ? DeviceKind::Mouse : DeviceKind::Keyboard;
}

int DeviceChoice::KindEntry(DeviceKind kind) const {
  if (EntryType(currentDeviceIndex_) == kind && EntryReached(static_cast<size_t>(currentDeviceIndex_)))
    return currentDeviceIndex_;
  const size_t count = roads_.devices != nullptr ? roads_.devices->entries().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    if (EntryReached(i) && Entry(i)->kind == kind) return static_cast<int>(i);
  }
  return -1;
}

int DeviceChoice::DeviceSlotOf(DeviceKind kind) const {
  const int index = KindEntry(kind);
  return index < 0 || EntryWired(index) ? 1 : 2;
}

std::vector<int> DeviceChoice::PresentEntries() const {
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

int DeviceChoice::ChooseShownEntry() const {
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

void DeviceChoice::StartWithFirstDevice() {
  currentDeviceIndex_ = 0;
  SelectCurrentDevice(true);
  links_.keyboard->HoldStatusRead();
  links_.host->OpenPageOf(currentDeviceIndex_);
  startupDone_ = true;
  // The first picture shows the device that discovery found; its status (battery, charging)
  // follows with the first status poll.
  if (deviceOpen_ != 0) ShowShownConnection();
}

void DeviceChoice::SelectCurrentDevice(bool quiet) { SelectDevice(quiet, true); }

void DeviceChoice::SelectDevice(bool quiet, bool takeOpenings) {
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
  if (links_.tray->Exiting()) return;
  // The page follows the current device, unless the macro tab is in front: the page under it
  // is opened when the user goes back.
  if (startupDone_) links_.host->FollowCurrentDevice();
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

void DeviceChoice::RouteFeatureHandles() {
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

void DeviceChoice::ChooseDevice(int entryIndex) {
  if (entryIndex < 0 || !EntryReached(static_cast<size_t>(entryIndex))) return;
  LogInfo("device chosen: " + Entry(static_cast<size_t>(entryIndex))->UITextName);
  currentDeviceIndex_ = entryIndex;
  SelectDevice(true, false);
  // The chosen device's page, from the macro tab too.
  links_.host->ShowCurrentDevicePage();
  ShowShownConnection();
}

void DeviceChoice::ShowCurrentDevice(bool quiet) {
  if (WirelessMode()) return;
  // The current device and its connection state again: the box the state calls for shows now.
  SelectDevice(quiet, !quiet);
  RefreshKindConnection(ShownKind(), false);
}

// ---- the kinds' links -------------------------------------------------------------------------------------

bool DeviceChoice::KindOpen(DeviceKind kind) const {
  const int index = KindEntry(kind);
  if (kind == DeviceKind::Mouse) return index >= 0 && (EntryWired(index) || MouseLinkState() != 0);
  if (index >= 0 && (EntryWired(index) || LinkState() != 0)) return true;
  return OverTheAir();
}

DeviceChoice::Route DeviceChoice::RouteOf(DeviceKind kind) const {
  const FeatureTransport& transport = roads_.link->transport();
  if (transport.WirelessMode(kind)) return {.wireless = true};
  return {.handle = transport.FeatureHandle(kind)};
}

bool DeviceChoice::KindDeviceGone(DeviceKind kind) const {
  const Route route = RouteOf(kind);
  return !route.wireless && (route.handle == nullptr || !route.handle->Attached());
}

bool DeviceChoice::KindWritable(DeviceKind kind) const {
  if (!KindOpen(kind)) return false;
  const Route route = RouteOf(kind);
  return route.wireless || route.handle != nullptr;
}

bool DeviceChoice::TakeWriteLost(DeviceKind kind) {
  return std::exchange(kind == DeviceKind::Mouse ? mouseWriteLost_ : keyboardWriteLost_, false);
}

bool DeviceChoice::QuietRunEnd(DeviceKind kind) {
  const bool lost = TakeWriteLost(kind);
  return links_.tray->Exiting() || KindDeviceGone(kind) || lost;
}

int DeviceChoice::LinkState() const { return roads_.events->States().LinkState(); }

void DeviceChoice::SetLinkState(int state) { roads_.events->States().SetLinkState(state); }

int DeviceChoice::MouseLinkState() const { return roads_.events->States().MouseLinkState(); }

void DeviceChoice::SetMouseLinkState(int state) { roads_.events->States().SetMouseLinkState(state); }

bool DeviceChoice::WirelessMode() const { return roads_.link->transport().WirelessMode(DeviceKind::Keyboard); }

bool DeviceChoice::WirelessPending() const { return roads_.wireless->WirelessPending(); }

void DeviceChoice::ClearWirelessMode() {
  roads_.link->transport().SetWirelessMode(DeviceKind::Keyboard, false);
  // The keyboard is on its cable: the link's next connect brings it in anew.
  wirelessOpen_ = false;
}

void DeviceChoice::ConnectWireless() { roads_.wireless->ConnectWireless(); }

bool DeviceChoice::KeyboardReached() const {
  const int keyboard = KindEntry(DeviceKind::Keyboard);
  return wirelessOpen_ || (keyboard >= 0 && (EntryWired(keyboard) || LinkState() != 0));
}

void DeviceChoice::SetWirelessOpen(bool open) {
  wirelessOpen_ = open;
  if (ShownKind() == DeviceKind::Keyboard) deviceOpen_ = open ? 1 : 0;
}

// ---- the status polls -------------------------------------------------------------------------------------

void DeviceChoice::StatusPoll(DeviceKind kind, bool force, bool takeStatus) {
  roads_.events->StatusPoll(kind, force, takeStatus);
}

void DeviceChoice::ArmStatusTimer(DeviceKind kind, bool armed) {
  PartTimer& timer = StatusTimer(kind);
  if (armed) {
    timer.StartEvery(kStatusTimerMs, [this, kind] { StatusPoll(kind, false, false); });
  } else {
    timer.Stop();
  }
}

void DeviceChoice::SetStatusTimer(DeviceKind kind, bool armed) {
  ArmStatusTimer(kind, armed);
  if (kind == DeviceKind::Mouse) {
    links_.mouse->SetTimerArmed(armed);
  } else {
    links_.keyboard->SetTimerArmed(armed);
  }
}

bool DeviceChoice::StatusTimerArmed(DeviceKind kind) const {
  return kind == DeviceKind::Mouse ? links_.mouse->TimerArmed() : links_.keyboard->TimerArmed();
}

void DeviceChoice::StartLinks() {
  if (LinkState() == 0 && !WirelessPending()) ConnectWireless();
  if (!WirelessMode()) StatusPoll(DeviceKind::Keyboard, false, true);
  // The mouse side's state, as the keyboard's first poll gives the keyboard's.
  RefreshMouseConnectionUI(true);
}

// ---- the connection state on screen -----------------------------------------------------------------------

void DeviceChoice::RefreshConnectionUI(bool startApply) { RefreshKindConnection(DeviceKind::Keyboard, startApply); }

void DeviceChoice::RefreshMouseConnectionUI(bool startApply) { RefreshKindConnection(DeviceKind::Mouse, startApply); }

void DeviceChoice::RefreshKindConnection(DeviceKind kind, bool startApply) {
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
  // A mouse whose configuration is not loaded yet gets its apply after the load.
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
  } else if (links_.mouse->Loaded()) {
    links_.mouse->StartMouseApply(true);
  }
}

void DeviceChoice::ShowShownConnection() {
  if (savedWindowRect_.left == 0 && savedWindowRect_.right == 0) savedWindowRect_ = Window().GetWindowRect();
  deviceOpen_ = KindOpen(ShownKind()) ? 1 : 0;
  const bool mouseSide = ShownKind() == DeviceKind::Mouse;
  MouseController& mouse = *links_.mouse;
  if (deviceOpen_ == 0) {
    ShowNoDevice(mouseSide ? MouseLinkState() : LinkState(), mouseSide ? kNoDeviceTab : main_wnd::kDeviceTab);
    if (mouseSide) PlayMouseAnimations(false);
  } else if (mouseSide) {
    ShowDeviceOpen(true, kNoDeviceTab);
    // The DPI page shows the profile's stage again.
    if (mouse.Loaded()) mouse.SelectDpiStageUi(mouse.Model().adv[MouseProfileIndex()].currentStage);
    PlayMouseAnimations(true);
  } else {
    ShowDeviceOpen(!WirelessMode(), nullptr);
  }
  // The keyboard page shows only while its device is there.
  if (!mouseSide) links_.host->RefreshShownKeyboardPage();
  ShowConnectionPicture(mouseSide);
}

void DeviceChoice::ShowNoDevice(int link, const char16_t* secondTab) {
  links_.host->StopRecording();
  // The macro page keeps working: macros live in the macro file, not on a device.
  EnableControl(Pm(), secondTab, false);
  EnableControl(Pm(), mouse_page::kRootControl, false);
  // While the user cannot see the window no box pops up: the return to the window shows it.
  if (!links_.tray->WindowHidden()) {
    links_.smallWindows->DestroyPopupWindows();
    connectionBox_.Close();
    links_.smallWindows->ShowMask(true);
    const int kind = currentDeviceSlot_ == 2 && link == 0 ? kBoxWirelessUnconnected : kBoxNoDevice;
    connectionBox_.Show(Window().GetHWND(), kind, *links_.texts);
    connectionBox_.CenterOn(savedWindowRect_);
    savedWindowRect_.left = savedWindowRect_.right = 0;
  }
  ShowDeviceName();
}

void DeviceChoice::MsgBoxClosed() {
  connectionBox_.Close();
  links_.tray->HideToTray();
}

void DeviceChoice::Minimising() {
  connectionBox_.Close();
  savedWindowRect_ = Window().GetWindowRect();
}

void DeviceChoice::WindowMoved(const RECT& window) {
  if (connectionBox_.Kept()) connectionBox_.CenterOn(window);
}

void DeviceChoice::LanguageChanged() {
  if (connectionBox_.Kept()) {
    connectionBox_.SetTexts(*links_.texts);
  }
}

void DeviceChoice::ShowDeviceOpen(bool macroTab, const char16_t* secondTab) {
  connectionBox_.Close();
  SetControlVisible(Pm(), main_wnd::kMacroTab, macroTab);
  EnableControl(Pm(), main_wnd::kMacroTab, macroTab);
  if (secondTab != nullptr) EnableControl(Pm(), secondTab, true);
  EnableControl(Pm(), mouse_page::kRootControl, true);
  // Selected again with notifications, so that the page under it refreshes.
  const int selected = GetOptionGroupSelIndex(Pm(), kNavigationGroup);
  SelectOptionGroupItem(Pm(), kNavigationGroup, selected < 0 ? 0 : selected);
  if (centredOnce_ == 0) {
    Window().CenterWindow();
    centredOnce_ = 1;
    // The rectangle kept for the connection box follows the window it was taken from.
    if (savedWindowRect_.left != 0 || savedWindowRect_.right != 0) savedWindowRect_ = Window().GetWindowRect();
  }
  ShowDeviceName();
}

void DeviceChoice::ShowDeviceName() {
  CControlUI* label = Pm().FindControl(u"lab_DeviceName");
  if (label == nullptr) return;
  const DeviceEntry* entry = deviceOpen_ != 0 ? Entry(static_cast<size_t>(currentDeviceIndex_)) : nullptr;
  if (entry != nullptr && !entry->UITextName.empty()) {
    label->SetText(CDuiString::FromUtf8(entry->UITextName));
  } else {
    // A text key, so that it follows the language.
    label->SetTextKey(u"No device connected");
  }
}

void DeviceChoice::ShowConnectionPicture() { ShowConnectionPicture(ShownKind() == DeviceKind::Mouse); }

void DeviceChoice::ShowConnectionPicture(bool mouseSide) {
  CControlUI* picture = Pm().FindControl(kConnectionPicture);
  const bool wireless = !mouseSide && WirelessMode();
  // Each side shows its own device's link.
  const int link = mouseSide ? MouseLinkState() : LinkState();
  if (currentDeviceSlot_ == 1) {
    const bool plugged = wireless || deviceOpen_ != 0;
    if (picture != nullptr)
      picture->SetBkImage(wireless ? kWirelessPicture : plugged ? kUsbConnectPicture : kUnpluggedPicture);
    if (!wireless) SetControlVisible(Pm(), kChargingMark, plugged && link != 0);
  } else if (currentDeviceSlot_ == 2 && picture != nullptr) {
    picture->SetBkImage(wireless    ? kWirelessPicture
                        : link == 0 ? kReceiverUnlinkedPicture
                                    : kReceiverLinkedPicture);
    // A mouse on the linked receiver offers its report rates.
    if (mouseSide && !wireless && link != 0) {
      MouseController& mouse = *links_.mouse;
      if (mouse.Loaded()) mouse.SelectReportRateUi(mouse.Model().adv[MouseProfileIndex()].rateIndex);
      SetControlVisible(Pm(), u"MouseAdv_UsbRate", true);
      for (int i = 1; i <= 4; ++i) {
        const std::u16string name = u"btn_MouseAdv_UsbRate" + Utf8ToUtf16(std::to_string(i));
        SetControlVisible(Pm(), name.c_str(), true);
      }
    }
  }
}

size_t DeviceChoice::MouseProfileIndex() const {
  return static_cast<size_t>(std::clamp(links_.mouse->Model().currentProfile, 0, kMouseProfiles - 1));
}

void DeviceChoice::PlayMouseAnimations(bool play) {
  for (const char16_t* name : {mouse_page::kKeyAnimation, mouse_page::kLightAnimation}) {
    if (auto* gif = ControlCast<CGifAnimUI>(Pm().FindControl(name))) {
      if (play) {
        gif->PlayGif();
      } else {
        gif->StopGif();
      }
    }
  }
}

void DeviceChoice::ShowBattery(int level, bool backgroundColour) {
  CControlUI* colours = Pm().FindControl(u"battery_progress2");
  if (auto* progress = ControlCast<CProgressUI>(Pm().FindControl(u"battery_progress"))) {
    if (colours != nullptr)
      progress->SetForeColor(backgroundColour ? colours->GetBkColor() : colours->GetForeColor());
    progress->SetValue(level);
  }
  if (CControlUI* text = Pm().FindControl(u"battery_Text")) text->SetText(CDuiString::FromUtf8(std::to_string(level)));
}

void DeviceChoice::ShowCharging(bool visible) { SetControlVisible(Pm(), kChargingMark, visible); }

void DeviceChoice::ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile) {
  const DeviceEntry* entry = entryIndex >= 0 ? Entry(static_cast<size_t>(entryIndex)) : nullptr;
  links_.smallWindows->ShowDpiPopup(entry != nullptr ? entry->UITextName : std::string(), stage, gear, dpiText,
                                    profile);
}

void DeviceChoice::ShowWirelessConnected() {
  if (connectionBox_.Kept()) {
    links_.smallWindows->ShowMask(false);
    connectionBox_.Close();
  }
  if (CControlUI* picture = Pm().FindControl(kConnectionPicture); picture != nullptr && ShownKind() == DeviceKind::Keyboard)
    picture->SetBkImage(kWirelessPicture);
  // The keyboard over the air is a present device: the header offers it, and its configuration
  // comes from the user's data folder as a cabled one's (loaded by the choice when it is not
  // yet, read again otherwise).
  const bool loaded = !links_.keyboard->DataFolder().empty();
  SelectDevice(true, true);
  if (loaded) links_.keyboard->LoadProfiles();
  RefreshConnectionUI(true);
}

void DeviceChoice::ShowConnectionMessage(WirelessFailure reason) {
  // Without a wireless link component nothing more is said: the component is no part of the
  // program, and the connection box that the state calls for (no device) tells the user what
  // to do. While the window is hidden no box is made.
  switch (reason) {
    case WirelessFailure::Unavailable:
      LogInfo("wireless link: no wireless link component is registered");
      return;
    case WirelessFailure::Failed:
      if (links_.tray->WindowHidden()) {
        LogInfo("wireless link: the connection failed");
        return;
      }
      connectionBox_.Show(Window().GetHWND(), kBoxWirelessFailed, *links_.texts);
      connectionBox_.CenterOn(Window().GetWindowRect());
      return;
  }
}

// ---- the header's device menu -----------------------------------------------------------------------------

void DeviceChoice::OpenDeviceMenu(CControlUI* sender) {
  deviceMenu_.reset();
  const std::vector<int> present = PresentEntries();
  if (present.empty()) return;
  // The menu's look comes from the skin set; its items are the present devices.
  std::string xml;
  {
    std::ifstream in((CPaintManagerUI::GetResourcePath() + u"device_menu.xml").ToUtf8(), std::ios::binary);
    xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t end = xml.find("</Menu>");
  if (end == std::string::npos) {
    LogWarning("the device menu's skin file \"device_menu.xml\" is missing or holds no menu");
    return;
  }
  std::string items;
  for (const int index : present) {
    items += "<MenuElement name=\"" + Utf16ToUtf8(kDeviceMenuItem) + std::to_string(index) + "\" text=\"" +
             XmlEscape(Entry(static_cast<size_t>(index))->UITextName) + "\"/>";
  }
  xml.insert(end, items);
  deviceMenu_ = std::make_unique<CMenuWnd>();
  const RECT pos = sender != nullptr ? sender->GetPos() : RECT{};
  const POINT at = Window().ClientToScreen({pos.left, pos.bottom});
  if (!deviceMenu_->Init(CDuiString::FromUtf8(xml), at, &Pm(),
                         [this](const MenuCmd& item) { OnMenuItem(item.name.str()); }))
    deviceMenu_.reset();
}

bool DeviceChoice::OnMenuItem(std::u16string_view name) {
  if (name.rfind(kDeviceMenuItem, 0) != 0) return false;
  // The header's device menu: its items carry the entry index.
  // Taken before the menu goes: the name may be the menu's own.
  const std::u16string index(name.substr(kDeviceMenuItem.size()));
  deviceMenu_.reset();
  int entry = 0;
  for (const char16_t c : index) entry = c >= u'0' && c <= u'9' && entry < 1000 ? entry * 10 + (c - u'0') : -1;
  if (!index.empty() && entry >= 0) ChooseDevice(entry);
  return true;
}

}  // namespace zorv
