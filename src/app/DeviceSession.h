#pragma once

// The main window's device session: which catalogue entry of each kind is that kind's device
// and which one the window shows (the current device), where each kind's requests go (the
// handles routed to the transport, the wireless link's state), the kinds' status poll timers
// and the full apply that brings a newly linked device in line with the stored
// configuration. It answers the device roads itself: the controllers' kind hosts, the status
// polls of both kinds, the wireless link and the device-change road. It knows no window: what
// the user is to see of it (the connection state, the battery, the DPI popup) it tells its
// host, and the connection view (ConnectionView.h) reads it through the window.
//
// The catalogue holds keyboards and mice. Each kind has its own device: the present entry of
// that kind (the one whose page shows, else the first in catalogue order), wired or through
// a receiver, with its own link, status timer, applies and device keys. The window shows the
// page of one entry, the current device:
//   - the entry the user chose (or that start-up found) while it stays present; the same
//     model attached another way earlier in the catalogue (wired before its receiver) comes
//     first;
//   - when it leaves, the first present entry of its kind, else of the other kind, so that a
//     present device's page is always what the window shows;
//   - when nothing is present, the page of the entry that left stays, disabled, with the
//     connection box; the first device that arrives then opens its page.
//
// Everything runs on the UI thread (the link states that the input readers change are atomic,
// in DeviceLinkStates).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/ApplyLifecycle.h"
#include "device/catalogue/DeviceChangeHandler.h"
#include "device/catalogue/FindDev.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "mouse/MouseDeviceEvents.h"
#include "platform/PartTimer.h"

namespace zorv {

class DeviceEvents;
class DeviceLink;
class KeyboardController;
class MouseController;
class WirelessLink;
class WirelessLinkHost;
enum class WirelessFailure;

// The period of the kinds' status polls.
inline constexpr int kStatusTimerMs = 20000;

// What the session asks of the window it belongs to: the pages, the exit, and what the user
// sees of the connection.
class DeviceSessionHost {
 public:
  virtual ~DeviceSessionHost() = default;
  // The entry's page opens, as a device choice opens it ("ClickDevice").
  virtual void OpenPageOf(int entryIndex) = 0;
  // The current device changed after start-up: every present kind has its configuration
  // loaded, and the page follows the current device unless the macro tab is in front.
  virtual void FollowCurrentDevice() = 0;
  // The current device's page in front: from the macro tab as its back button does, else
  // opened.
  virtual void ShowCurrentDevicePage() = 0;
  // The macro recording (cancelled when a device change leaves nothing to record on).
  virtual bool MacroRecording() const = 0;
  virtual void CancelRecording() = 0;
  // The window waits to exit: the session only lets go of what left.
  virtual bool Exiting() const = 0;
  // The current device's connection state changed: the window shows it (its page enabled or
  // the connection box, the picture, the device name).
  virtual void ShowConnection() = 0;
  // The wireless link brought the keyboard in: a kept connection box goes, the picture says so.
  virtual void ShowWirelessConnected() = 0;
  // The wireless link could not bring the keyboard in: the box its reason calls for.
  virtual void ShowWirelessFailure(WirelessFailure reason) = 0;
  // What a device's status reports: the battery level and the charging mark.
  virtual void ShowBattery(int level, bool backgroundColour) = 0;
  virtual void ShowCharging(bool visible) = 0;
  // The DPI popup (a DPI key on the mouse): its slider's range, and the stage it shows.
  virtual void SetDpiSliderMax(int gearCount) = 0;
  virtual void ShowDpiPopup(const std::string& deviceName, int stage, int gear, const std::string& dpiText,
                            int profile) = 0;
  // The window handle the wireless link component reports to.
  virtual uint64_t WindowHandle() const = 0;
};

class DeviceSession {
 public:
  struct Links {
    DeviceSessionHost* host = nullptr;
    KeyboardController* keyboard = nullptr;
    MouseController* mouse = nullptr;
  };
  // The device roads, made after the session (they are given its hosts).
  struct Roads {
    FindDev* devices = nullptr;  // null: no devices at all
    DeviceLink* link = nullptr;
    DeviceEvents* events = nullptr;
    WirelessLink* wireless = nullptr;
  };
  explicit DeviceSession(Links links);
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  void Attach(Roads roads);

  // ---- the hosts of the device roads
  // The kind's controller host: its status timer, and whether its run's end tells nothing.
  DeviceKindHost& KindHost(DeviceKind kind);
  KeyboardStatusHost& KeyboardStatus();
  MouseStatusHost& MouseStatus();
  WirelessLinkHost& WirelessHost();
  DeviceChangeHost& DeviceChangeRoad();

  // ---- the catalogue
  // The catalogue entry of an index (null when the catalogue holds fewer entries).
  const DeviceEntry* Entry(size_t index) const;
  // The entry whose page shows (null when the catalogue has none).
  const DeviceEntry* CurrentEntry() const;
  // The present keyboards and mice the device menu lists, by catalogue index.
  std::vector<int> PresentEntries() const;
  // The present entry of a kind (the one whose page shows, else the first), -1 when none.
  int KindEntry(DeviceKind kind) const;
  // 1: the kind's device is wired (or there is none), 2: it is on a receiver.
  int DeviceSlotOf(DeviceKind kind) const;

  // ---- the current device
  int CurrentDeviceIndex() const { return currentDeviceIndex_; }
  int CurrentDeviceSlot() const { return currentDeviceSlot_; }
  // The kind of the current device's page (a keyboard when the entry is unknown).
  DeviceKind ShownKind() const;
  // The current device's page is live.
  bool DeviceOpen() const { return deviceOpen_ != 0; }
  // The start: the first present entry of the catalogue (the first entry when none is), its
  // page, and its connection state when it is open.
  void StartWithFirstDevice();
  // The current device chosen again after a device change; quiet: no keyboard status poll.
  void SelectCurrentDevice(bool quiet);
  // The header's device choice: the chosen present entry's page opens ("ClickDevice").
  void ChooseDevice(int entryIndex);
  // Every device kind's requests go to the first present entry of that kind; a kind reached
  // by a new handle has its controller forget what it held of the device.
  void RouteFeatureHandles();
  // The return to the window: the current device and the connection state, with the box the
  // state calls for (quiet: as a start does).
  void ShowCurrentDevice(bool quiet);

  // ---- the kinds' links
  // The kind's device can be reached: present and linked (the keyboard also through the
  // wireless link).
  bool KindOpen(DeviceKind kind) const;
  // An apply started now reaches the kind's device: it is open, and its handle is routed (after
  // a device change the handle follows at the end of the settle pause, though the device counts
  // as open from the change on). Until then a request is kept as for a device that is away.
  bool KindWritable(DeviceKind kind) const;
  int LinkState() const;
  void SetLinkState(int state);
  int MouseLinkState() const;
  void SetMouseLinkState(int state);
  bool WirelessPending() const;
  bool WirelessMode() const;

  // ---- the connection state
  // The keyboard side's connection state: its status timer, the state shown while its page
  // shows, and the full apply of a linked keyboard when asked.
  void RefreshConnectionUI(bool startApply);
  // The mouse side's, the same; a newly linked mouse gets a full apply when asked.
  void RefreshMouseConnectionUI(bool startApply = true);
  // The start's first connection steps, after the first paint: the wireless link asked when no
  // keyboard is linked, the keyboard's first status poll, the mouse side's state.
  void StartLinks();
  // The kind's status poll timer (armed while the kind's device is linked and its own).
  PartTimer& StatusTimer(DeviceKind kind) { return kind == DeviceKind::Mouse ? mouseStatusTimer_ : keyboardStatusTimer_; }

 private:
  template <class StatusHost, DeviceKind Kind>
  class KindRoads;
  class KeyboardRoads;
  class MouseRoads;
  class WirelessRoad;
  class DeviceChangeRoads;

  DeviceSessionHost& Host() const { return *links_.host; }
  // SelectCurrentDevice; takeOpenings: a device opened anew counts as brought in line by
  // this choice (its full apply is asked for now unless quiet).
  void SelectDevice(bool quiet, bool takeOpenings);

  bool EntryPresent(size_t index) const;
  // Present, or the keyboard the wireless link brought in (entry 0, whose devices the link
  // connects to).
  bool EntryReached(size_t index) const;
  bool OverTheAir() const;
  bool EntryWired(int index) const;
  DeviceKind EntryType(int index) const;
  int ChooseShownEntry() const;
  // Where the kind's requests go now: the wireless link (the kind is in wireless mode), else
  // the handle routed to it (null when it has none).
  struct Route {
    bool wireless = false;
    std::shared_ptr<HidDevice> handle;
  };
  Route RouteOf(DeviceKind kind) const;
  // The kind's device went away under its handle (pulled out, not yet handled) or has none.
  bool KindDeviceGone(DeviceKind kind) const;
  // Whether the kind's handle changed while its apply ran, and forgets it.
  bool TakeWriteLost(DeviceKind kind);
  // The end of the kind's apply run tells the user nothing of its own.
  bool QuietRunEnd(DeviceKind kind);
  // The wireless link brought the keyboard in, or let it go.
  void SetWirelessOpen(bool open);
  // The keyboard side as the wireless link sees it: linked through a present device or
  // brought in by the link.
  bool KeyboardReached() const;
  void ClearWirelessMode();
  void ConnectWireless();
  // The wireless link brought the keyboard in: shown, chosen, its configuration read again.
  void WirelessConnected();

  // The kind's status poll (the keyboard's or the mouse's), at once.
  void StatusPoll(DeviceKind kind, bool force, bool takeStatus);
  // The kind's status poll timer, with the controller's record of it (ArmStatusTimer: the timer alone, as the controller asks).
  void SetStatusTimer(DeviceKind kind, bool armed);
  void ArmStatusTimer(DeviceKind kind, bool armed);
  bool StatusTimerArmed(DeviceKind kind) const;
  // RefreshConnectionUI and RefreshMouseConnectionUI: the kind's timer, the state shown while
  // its page shows, and the full apply of a linked device when asked.
  void RefreshKindConnection(DeviceKind kind, bool startApply);
  // Whether the shown page is live, and the window told.
  void ShowShownConnection();
  // The catalogue entry's device name for the DPI popup.
  void ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile);

  Links links_;
  Roads roads_;
  std::unique_ptr<KeyboardRoads> keyboardRoads_;
  std::unique_ptr<MouseRoads> mouseRoads_;
  std::unique_ptr<WirelessRoad> wirelessRoad_;
  std::unique_ptr<DeviceChangeRoads> deviceChangeRoads_;

  int deviceOpen_ = 0;          // the current device's page is live
  int currentDeviceIndex_ = 0;  // the entry whose page shows
  int currentDeviceSlot_ = 2;
  int keyboardEntry_ = -1;  // the present keyboard and mouse, -1 when none
  int mouseEntry_ = -1;
  // How often each was opened (DeviceEntry::openings) when last chosen: another count means
  // its device was opened anew, and is brought in line as a newly linked one.
  unsigned keyboardOpenings_ = 0;
  unsigned mouseOpenings_ = 0;
  // The kind's handle went (its device left, or was opened anew) while its apply ran: that
  // run's end shows no box of its own (the connection state says what happened).
  bool keyboardWriteLost_ = false;
  bool mouseWriteLost_ = false;
  bool wirelessOpen_ = false;  // the wireless link brought the keyboard in
  bool startupDone_ = false;   // the first page is open

  // Last: they stop before the rest of the session goes.
  PartTimer mouseStatusTimer_;
  PartTimer keyboardStatusTimer_;
};

}  // namespace zorv
