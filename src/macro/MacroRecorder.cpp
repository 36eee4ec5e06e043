#include "macro/MacroRecorder.h"

#include <algorithm>
#include <chrono>

#include "keys/KeyNames.h"
#include "keys/ScanCodes.h"
#include "macro/MacroRecords.h"

namespace zorv {
namespace {

constexpr int64_t kMillisecondsPerDay = 24LL * 60 * 60 * 1000;

RecordedKey Ignored() { return {RecordedKey::Status::Ignored, std::string(kRecordIgnoredText), -1}; }

}  // namespace

std::string_view LoopOptionName(int index) {
  if (index == 0 || index == 1) return kLoopOptionNames[index];
  return kLoopOptionNames[kLoopOptionCycleTimes];
}

int64_t SystemRecordingClock::MillisecondsOfDay() {
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const auto sinceMidnight = now - std::chrono::floor<std::chrono::days>(now);
  return sinceMidnight.count();
}

RecordingKeyEvent RecordHookProc(const HookKeyEvent& event) {
  // The window system names keys by X keycode; the recorder by PC scan code, in which an
  // extended key already carries its 0xE000. Tab comes through here in order with the other
  // keys: nothing else gets to act on it while the hook is installed.
  return {event.message, XKeycodeToScan(static_cast<int>(event.nativeScanCode))};
}

MacroRecorder::MacroRecorder(std::shared_ptr<RecordingClock> clock) { SetClock(std::move(clock)); }

void MacroRecorder::SetClock(std::shared_ptr<RecordingClock> clock) {
  clock_ = clock ? std::move(clock) : std::make_shared<SystemRecordingClock>();
}

void MacroRecorder::Start(int loopOption) {
  actions_ = MacroActions();
  actions_.rptType = static_cast<uint8_t>(loopOption);
  count_ = 0;
  lastIndex_ = -1;
  held_.clear();
  // A new recording starts afresh: its first key is never taken for a repeat of the last
  // key of the one before.
  lastAccepted_.reset();
  over_ = false;
  recording_ = true;
}

RecordedKey MacroRecorder::RecordKeyEvent(int message, int scan) {
  if (!recording_) return Ignored();
  if (over_) return {RecordedKey::Status::Over, std::string(kRecordOverText), -1};
  const RecordingKeyEvent event{message, scan};
  if (lastAccepted_ == event) return Ignored();  // an auto-repeated press
  const int n = count_;
  // The device budget ends a recording long before this; the arrays end here.
  if (n >= kMaxMacroActions) {
    over_ = true;
    return {RecordedKey::Status::Over, std::string(kRecordOverText), -1};
  }

  uint8_t state;
  if (key_message::IsPress(message)) {
    if (static_cast<int>(held_.size()) >= kMaxHeldKeys) return Ignored();
    held_.push_back(scan);
    state = macro_state::kPressed;
  } else if (key_message::IsRelease(message)) {
    const auto held = std::find(held_.begin(), held_.end(), scan);
    if (held == held_.end()) return Ignored();  // pressed before the recording started
    held_.erase(held);
    state = macro_state::kReleased;
  } else {
    return Ignored();
  }

  const int64_t now = clock_->MillisecondsOfDay();
  int64_t delay = now - clockMark_;
  if (delay < 0) delay += kMillisecondsPerDay;  // the day changed
  delay = std::min<int64_t>(delay, kMaxRecordedDelay);
  clockMark_ = now;

  MacroActions& a = actions_;
  a.macVal[n] = ScanToUsage(scan);
  a.macSta[n] = state;
  if (n > 0) a.macDly[n - 1] = static_cast<uint32_t>(delay);  // the first action starts at once
  a.macDly[n] = kRecordedLastDelay;
  a.extVal[n] = MacroValue();
  lastIndex_ = n;
  a.num = static_cast<uint16_t>(n);
  count_ = n + 1;

  // The newest action's delay is not known yet: the budget counts the ones before it.
  if (MacroExceedsDevice(a)) {
    over_ = true;
    return {RecordedKey::Status::Over, std::string(kRecordOverText), n};
  }
  lastAccepted_ = event;
  return {RecordedKey::Status::Recorded, ScanToKeyName(scan), n};
}

MacroActions MacroRecorder::Finish() {
  recording_ = false;
  over_ = false;
  held_.clear();
  MacroActions a = actions_;
  a.num = static_cast<uint16_t>(count_);
  a.numXY = 0;
  a.numWhl = 0;
  a.numCpi = 0;
  a.numMedia = 0;
  a.macRpt = 1;
  return a;
}

}  // namespace zorv
