#pragma once

// Recording a macro from the keyboard: key presses and releases become key actions with the
// time measured between them. Auto-repeated presses and releases of keys that were not
// pressed during the recording are ignored; a recording is over once the macro no longer
// fits the device.
//
// The keys come from a key hook (platform/KeyHook.h); RecordHookProc turns a hook event into
// the key message and scan code the recorder takes. The macro store owns one recorder and
// drives it for the macro page (CMacroStore::StartRecording and the functions after it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/MacroActions.h"
#include "platform/KeyHook.h"

namespace zorv {

// What RecordKeyEvent says for an event that gave no action, and for one that took the
// macro over the device byte budget.
inline constexpr std::string_view kRecordIgnoredText = "Error";
inline constexpr std::string_view kRecordOverText = "Over";

// The newest recorded action waits this long until another event gives its real delay.
inline constexpr uint32_t kRecordedLastDelay = 20;
// Longer pauses are recorded as this many milliseconds.
inline constexpr uint32_t kMaxRecordedDelay = 50000;
// Keys held down at once that the recorder keeps track of; a further press is ignored.
inline constexpr int kMaxHeldKeys = 9;

// The loop-mode options of the macro page in their group's order; a recording keeps the
// index of the selected one in rptType until it ends.
inline constexpr std::string_view kCycleUntilReleaseOption = "opt_Macro_CycleUntilRelease";
inline constexpr std::string_view kCycleUntilClickOption = "opt_Macro_CycleUntilClick";
inline constexpr std::string_view kCycleTimesOption = "opt_Macro_CycleTimes";
inline constexpr std::string_view kLoopOptionNames[] = {kCycleUntilReleaseOption, kCycleUntilClickOption,
                                                        kCycleTimesOption};
inline constexpr int kLoopOptionCycleTimes = 2;
// The option name of an index kept in rptType: 0 and 1 as above, any other "opt_Macro_CycleTimes".
std::string_view LoopOptionName(int index);

// Milliseconds since midnight, UTC. Tests give their own clock.
class RecordingClock {
 public:
  virtual ~RecordingClock() = default;
  virtual int64_t MillisecondsOfDay() = 0;
};

// The system clock.
class SystemRecordingClock final : public RecordingClock {
 public:
  int64_t MillisecondsOfDay() override;
};

// A key event as the recorder takes it: the key message and the scan code
// (keys/ScanCodes.h form: 0xE000 plus the second byte for E0-prefixed keys).
struct RecordingKeyEvent {
  int message = 0;
  int scan = 0;
  bool operator==(const RecordingKeyEvent&) const = default;
};

// The recorder's hook procedure: the key message and scan code of a hook event (the hook
// has already kept the event from everything else).
RecordingKeyEvent RecordHookProc(const HookKeyEvent& event);

struct RecordedKey {
  enum class Status {
    Recorded,  // an action was added
    Ignored,   // the event gave no action (text kRecordIgnoredText)
    Over,      // the event's action was added and the macro is over the device byte budget
               // (text kRecordOverText); the recording must end
  };
  Status status = Status::Ignored;
  std::string text;  // the key's name when Recorded
  int index = -1;    // the action added (Recorded, Over)
};

class MacroRecorder {
 public:
  // Null: the system clock.
  explicit MacroRecorder(std::shared_ptr<RecordingClock> clock = nullptr);

  void SetClock(std::shared_ptr<RecordingClock> clock);

  // Starts a recording: no actions, no held keys, loopOption (an index of kLoopOptionNames)
  // kept in rptType.
  void Start(int loopOption);
  bool IsRecording() const { return recording_; }

  // One key event (key_message::k... and scan code) of the running recording.
  RecordedKey RecordKeyEvent(int message, int scan);

  // The actions recorded so far. Until the recording ends num leaves out the newest action,
  // whose delay is not known yet; RecordedCount counts it.
  const MacroActions& Actions() const { return actions_; }
  int RecordedCount() const { return count_; }
  int LastRecordedIndex() const { return lastIndex_; }
  const std::vector<int>& HeldKeys() const { return held_; }

  // Ends the recording and gives the macro it made: every recorded action, repeat count 1,
  // the counters of moves, wheel, DPI and media actions 0, and the loop option index in
  // rptType.
  MacroActions Finish();

 private:
  std::shared_ptr<RecordingClock> clock_;
  bool recording_ = false;
  bool over_ = false;
  MacroActions actions_;
  int count_ = 0;
  int lastIndex_ = -1;
  std::vector<int> held_;
  std::optional<RecordingKeyEvent> lastAccepted_;
  int64_t clockMark_ = 0;
};

}  // namespace zorv
