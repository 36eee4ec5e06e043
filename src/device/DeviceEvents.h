#pragma once

// The road of a device event: one input reader thread per present catalogue entry, the
// decoding of its reports on the UI thread, the event queue, and the dispatcher thread that
// hands queued events to the handlers of their device kind on the UI thread. The main window
// owns one DeviceEvents for the whole run.
//
//   reader (ReadDeviceReports)   waits for input reports without a time limit while its
//                                entry is present (woken when the entry goes and at the end,
//                                so that it never wakes by itself), and takes only those of
//                                the read collection (the node delivers the other
//                                collections' reports too); keeps LinkState / MouseLinkState
//                                and, when one changes, runs that kind's status poll
//                                (forced; taking the status value when wireless) on the UI
//                                thread and waits until it has run; hands report 5 (while
//                                that side's link is up) to the UI thread for decoding
//   UI thread                    DeviceReportDecoder: key, knob, status and button reports
//                                into DeviceEvent records on the queue
//   dispatcher                   (DispatchDeviceEvents) takes records in order and hands each
//                                to its kind's handler (DeviceKindEvents) on the UI thread:
//                                OnDeviceDpiKey and OnDeviceProfileKey later, from the event
//                                loop (posted), OnDeviceFuncKey and OnDeviceRateKey at once
//                                (sent: it waits until they have run); a record of an entry
//                                that does not exist, or of a kind its device type does not
//                                serve, is dropped
//
// Every handler runs on the UI thread, handed over through Links::ui. A waiting reader or
// dispatcher stops waiting when Stop() is called, so that the UI thread can stop the threads
// at the end without a deadlock. Stop() joins them; the destructor stops.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DeviceEvent.h"
#include "device/DeviceFeatureMaps.h"
#include "device/DeviceReportDecoder.h"
#include "device/FeatureTransport.h"
#include "device/catalogue/FindDev.h"
#include "platform/UiDispatch.h"

namespace zorv {

class WirelessLink;

// The process-wide link states: LinkState (the device link is up; keyboard reports and the
// keyboard status poll keep it), MouseLinkState (the mouse's link) and the link state each
// side's status poll saw last (a keyboard and a mouse are two devices). Safe from any thread.
class DeviceLinkStates {
 public:
  int LinkState() const { return linkState_.load(); }
  void SetLinkState(int state) { linkState_.store(state); }
  int MouseLinkState() const { return mouseLinkState_.load(); }
  void SetMouseLinkState(int state) { mouseLinkState_.store(state); }
  // Stores `state`; true when it differs from the value before.
  bool ChangeLinkState(int state) { return linkState_.exchange(state) != state; }
  bool ChangeMouseLinkState(int state) { return mouseLinkState_.exchange(state) != state; }
  int LastLinkState() const { return lastLinkState_.load(); }
  void SetLastLinkState(int state) { lastLinkState_.store(state); }
  int LastMouseLinkState() const { return lastMouseLinkState_.load(); }
  void SetLastMouseLinkState(int state) { lastMouseLinkState_.store(state); }

 private:
  std::atomic<int> linkState_{0};
  std::atomic<int> mouseLinkState_{0};
  std::atomic<int> lastLinkState_{0};
  std::atomic<int> lastMouseLinkState_{0};
};

// A key pressed on a device, as the dispatcher hands it to the device's kind.
struct DeviceKey {
  int entry = 0;       // the catalogue index of the reporting device
  int keyNumber = 0;   // a mouse's: the page key number of its button; a keyboard's: 0
  int code = 0;        // a mouse's: the report's byte (a function key's without bit 6);
                       // a keyboard's: the key code
  bool entryPresent = false;   // the entry is present (when the key is handled)
  bool currentDevice = false;  // the entry is the current device (when the key is handled)
  bool operator==(const DeviceKey&) const = default;
};

// One device kind's side of what its readers and the dispatcher report (UI thread).
class DeviceKindEvents {
 public:
  virtual ~DeviceKindEvents() = default;
  // The kind's status poll: `force` refreshes the connection state whatever the link does;
  // `takeStatus` takes the device's status value.
  virtual void OnStatusPoll(bool force, bool takeStatus) = 0;
  // The device keys; those a kind has not do nothing.
  virtual void OnDeviceDpiKey(const DeviceKey& /*key*/) {}
  virtual void OnDeviceProfileKey(const DeviceKey& /*key*/) {}
  virtual void OnDeviceFuncKey(const DeviceKey& /*key*/) {}
  virtual void OnDeviceRateKey(const DeviceKey& /*key*/) {}
};

class DeviceEvents {
 public:
  struct Links {
    FindDev* devices = nullptr;
    FeatureTransport* transport = nullptr;  // its keyboard wireless mode is WirelessMode
    UiDispatcher* ui = nullptr;
    // The entry whose page the window shows (UI thread); null: none is.
    std::function<int()> currentEntry;
    // Mouse folders are "res/MouseVesk/<DevFolder>" below it (the user's data folder).
    std::filesystem::path programFolder;
    // Asked to connect (on the UI thread) when a wireless device loses its link while no
    // connection is pending; may be null.
    WirelessLink* wireless = nullptr;
  };

  // How long a reader waits after a failed read before it looks at its entry again.
  static constexpr int kRetryMs = 50;

  explicit DeviceEvents(Links links);
  ~DeviceEvents();
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // The wireless link, when it is made after this object (UI thread, before the threads start).
  void SetWireless(WirelessLink* wireless) { links_.wireless = wireless; }
  // The kinds' handlers, made after this object (UI thread, before the threads start); a
  // kind without one drops its events.
  void SetKinds(DeviceKindEvents* keyboard, DeviceKindEvents* mouse) {
    keyboard_ = keyboard;
    mouse_ = mouse;
  }

  // UI thread: the kind's status poll, as a reader asks for it when the kind's link changes
  // (the window's status timers and the device session ask for it the same way).
  void StatusPoll(DeviceKind kind, bool force, bool takeStatus);
  // UI thread: a device key of the event kind (DeviceEvent.h), as the dispatcher hands it
  // over: completed with what its entry is now (present, the current device) and handed to
  // the handler of the entry's device type; dropped when the catalogue has no such entry.
  void HandleKey(DeviceEventKind kind, DeviceKey key);

  DeviceLinkStates& States() { return states_; }
  DeviceEventQueue& Queue() { return queue_; }
  DeviceFeatureMaps& FeatureMaps() { return maps_; }
  // UI thread: the keyboard and mouse sides are set on it; the wireless path decodes with it.
  DeviceReportDecoder& Decoder() { return decoder_; }

  // Starts the dispatcher thread (once; later calls do nothing).
  void StartDispatcher();
  // For every present entry without a reader, starts ReadDeviceReports on a thread of its own.
  // UI thread (at start-up and after every handled device change).
  void StartReaderThreads();
  // Ends the readers and the dispatcher and joins them. Safe to call more than once; nothing
  // starts afterwards.
  void Stop();

  bool ReaderRunning(size_t index) const;
  size_t RunningReaders() const;
  bool DispatcherRunning() const;

 private:
  // A hand-over that the waiting thread gives up when the program stops.
  struct Signal;

  // What tells a kind's link in its reports (the keyboard's, the mouse's).
  struct LinkSide;
  static const LinkSide kKeyboardLink;
  static const LinkSide kMouseLink;

  void ReadDeviceReports(size_t index);
  // Keeps the side's link state from an input report (a change is sent to the main window;
  // a lost wireless link asks for a connection); true when the report is then decoded.
  bool TakeLink(const LinkSide& side, const FindDev::EntryFacts& facts, const std::vector<uint8_t>& report);
  // A report of a keyboard entry (which leaves wireless mode) or of a mouse entry.
  void KeyboardReport(size_t index, const FindDev::EntryFacts& facts, std::vector<uint8_t> report);
  void MouseReport(size_t index, const FindDev::EntryFacts& facts, std::vector<uint8_t> report);
  void DispatchDeviceEvents();
  void Dispatch(const DeviceEvent& event);
  // HandleKey on the UI thread: later (posted), or at once with the dispatcher waiting (sent).
  void HandKey(DeviceEventKind kind, DeviceKey key, bool sent);

  // Runs `task` on the UI thread while this object lives.
  void PostUi(std::function<void()> task);
  // Runs `task` on the UI thread and waits until it has run or the program stops.
  void SendUi(std::function<void()> task);
  void LinkLost();
  // Sleeps up to `ms`, less when the program stops. False once stopping.
  bool Pause(int ms);
  bool Stopping() const;

  Links links_;
  DeviceKindEvents* keyboard_ = nullptr;
  DeviceKindEvents* mouse_ = nullptr;
  DeviceLinkStates states_;
  DeviceEventQueue queue_;
  DeviceFeatureMaps maps_;
  DeviceReportDecoder decoder_;
  std::shared_ptr<Signal> signal_;
  UiPoster poster_{links_.ui};

  mutable std::mutex readersMutex_;  // guards running_, reading_, readers_, dispatcher_
  std::map<size_t, bool> running_;
  // The handle each reader waits on, so that Stop() can wake it.
  std::map<size_t, std::shared_ptr<HidDevice>> reading_;
  std::map<size_t, std::thread> readers_;
  std::thread dispatcher_;
};

}  // namespace zorv
