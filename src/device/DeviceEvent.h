#pragma once

// Presses of a device's special keys, as the input readers and the wireless report path make
// them, and the first-in first-out queue that hands them to the event dispatcher thread.
//
//   kind  meaning            value                                 code
//   1     mouse DPI key      physical button 0..15                 DPI stage from the report (1-based)
//   2     profile key        mouse: button; keyboard: -1           mouse: profile byte; keyboard: 312..314
//   3     function key       mouse: button; keyboard knob: value;  mouse: function byte; keyboard: key code
//                            keyboard key: -1
//   4     report-rate key    button                                rate byte of the report
//
// The device index is the catalogue index of the reporting entry (0 for the wireless link).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace zorv {

enum DeviceEventKind : int {
  kEventDpiKey = 1,
  kEventProfileKey = 2,
  kEventFunctionKey = 3,
  kEventRateKey = 4,
};

struct DeviceEvent {
  int deviceIndex = 0;
  int kind = 0;
  int value = 0;
  int code = 0;
  bool operator==(const DeviceEvent&) const = default;
};

// Producers (reader hand-overs and the wireless path) push at the back; the dispatcher takes
// from the front. Safe from any thread. The queue holds at most kLimit records: a record
// pushed while it is full is dropped (and reported), so that a stalled consumer never makes
// the producers grow it without end.
class DeviceEventQueue {
 public:
  static constexpr size_t kLimit = 100;

  // False when the record was dropped (queue full or stopped).
  bool Push(const DeviceEvent& event);
  // Waits until a record is queued or the queue is stopped; nothing once stopped.
  std::optional<DeviceEvent> WaitPop();
  // Wakes every waiter; from now on Push drops and WaitPop returns nothing.
  void Stop();
  size_t Size() const;

 private:
  mutable std::mutex deviceEventMutex_;
  std::condition_variable ready_;
  std::deque<DeviceEvent> events_;
  bool stopped_ = false;
};

}  // namespace zorv
