#include "device/DeviceReportDecoder.h"

#include <algorithm>
#include <string>

#include "platform/Log.h"

namespace zorv {

namespace {

using Report = std::array<uint8_t, 64>;

// The length of each report's layout: a shorter report is cut off and makes no event (read
// as zeros it would say that every key is up).
constexpr size_t kKindBytes = 2;     // report id and the keyboard's kind byte
constexpr size_t kKnobBytes = 3;     // up to the knob byte
constexpr size_t kStatusBytes = 5;   // up to the lighting mode
constexpr size_t kKeyBytes = 22;     // 20 key bytes from byte 2
constexpr size_t kMouseBytes = 10;   // up to the function byte

Report Copy(std::span<const uint8_t> report) {
  Report r{};
  std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
  return r;
}

// Mouse key function types that make events.
bool IsDpiType(int type) { return type == 6 || type == 11 || type == 12; }
bool IsProfileType(int type) { return type >= 22 && type <= 26; }
bool IsFunctionType(int type) { return type == 16 || type == 21; }
constexpr int kRateType = 10;

// The keyboard's layer key.
constexpr int kFnKeyCode = 241;

}  // namespace

DeviceReportDecoder::DeviceReportDecoder(DeviceEventQueue& queue, DeviceFeatureMaps& maps,
                                         std::function<bool()> wirelessMode)
    : queue_(queue), maps_(maps), wirelessMode_(std::move(wirelessMode)) {}

void DeviceReportDecoder::ResetSource(int source) { fn_[source] = FnState{}; }

void DeviceReportDecoder::Queue(const DeviceEvent& event) {
  if (!queue_.Push(event)) {
    LogWarning("device event dropped (kind " + std::to_string(event.kind) + ", code " +
               std::to_string(event.code) + "): the event queue is full");
  }
}

void DeviceReportDecoder::DecodeKeyboardReport(std::span<const uint8_t> report, int deviceIndex, int source) {
  if (keyboard_ == nullptr || report.size() < kKindBytes) return;
  const Report r = Copy(report);
  FnState& fn = fn_[source];
  switch (r[1] >> 4) {
    case 4:
      if (report.size() >= kKnobBytes) DecodeKnob(r, deviceIndex, fn);
      break;
    case 3:
      if (report.size() >= kStatusBytes) DecodeStatus(r, deviceIndex);
      break;
    default:
      if (report.size() >= kKeyBytes) DecodeKeys(r, deviceIndex, fn);
      break;
  }
}

void DeviceReportDecoder::DecodeKnob(const Report& r, int deviceIndex, const FnState& fn) {
  const std::optional<KeyCodePair> key = keyboard_->KnobKey((r[2] & 0x80) != 0);
  if (!key) return;
  const int code = fn.held ? key->fn : key->base;
  if (IsProfileKeyCode(code)) {
    Queue({deviceIndex, kEventProfileKey, -1, code});
  } else if (IsKnobFunctionCode(code)) {
    Queue({deviceIndex, kEventFunctionKey, r[2] & 0x7F, code});
  }
}

void DeviceReportDecoder::DecodeStatus(const Report& r, int deviceIndex) {
  if (r[2] != 0) {
    const bool wired = !(wirelessMode_ && wirelessMode_());
    if (wired) resetEntry_ = deviceIndex;
    keyboard_->DeviceWasReset(wired);
    return;
  }
  if (keyboard_->DeviceSlotAndMode(r[3], r[4])) statusSkip_ = true;
}

void DeviceReportDecoder::DecodeKeys(const Report& r, int deviceIndex, FnState& fn) {
  // One pass over the key map gives the codes of all 160 places.
  const MatrixKeyCodes keys = keyboard_->MatrixKeys();
  for (int p = 0; p < 20; ++p) {
    for (int b = 0; b < 8; ++b) {
      const int place = p * 8 + b;
      const uint8_t bit = static_cast<uint8_t>((r[2 + p] >> b) & 1);
      if (bit == keyStates_[static_cast<size_t>(place)]) continue;
      keyStates_[static_cast<size_t>(place)] = bit;
      const KeyCodePair& key = keys[static_cast<size_t>(place)];
      // Fn is followed whatever else happens: a key that was let go is never held on.
      if (key.base == kFnKeyCode) {
        fn.held = bit == 1;
        continue;
      }
      if (bit == 1) fn.combo = fn.held;
      // After the device changed its slot itself, the next change of another key (the key
      // that made the device change) makes no event of its own.
      if (statusSkip_) {
        statusSkip_ = false;
        continue;
      }
      if (bit == 1) continue;
      const int chosen = fn.combo ? key.fn : key.base;
      if (IsProfileKeyCode(chosen)) {
        Queue({deviceIndex, kEventProfileKey, -1, chosen});
      } else if (IsFunctionKeyCode(chosen)) {
        Queue({deviceIndex, kEventFunctionKey, -1, chosen});
      }
    }
  }
}

void DeviceReportDecoder::DecodeMouseReport(std::span<const uint8_t> report, int entryIndex,
                                            const std::filesystem::path& mouseFolder) {
  if (report.size() < kMouseBytes) return;
  const Report r = Copy(report);
  for (int b = 0; b < kMouseButtons; ++b) {
    const uint8_t bit = static_cast<uint8_t>((r[2 + b / 8] >> (b % 8)) & 1);
    if (bit == buttonStates_[static_cast<size_t>(b)]) continue;
    buttonStates_[static_cast<size_t>(b)] = bit;
    if (bit == 1 || mouse_ == nullptr) continue;  // presses are only stored
    maps_.Load(mouseFolder);
    const int keyNumber = maps_.KeyNumber(b + 1).value_or(b);
    const std::optional<int> type = mouse_->KeyFunctionType(keyNumber);
    if (!type) continue;
    if (IsDpiType(*type)) {
      const int stage = r[8];
      if (stage < 1 || stage > mouse_->DpiStageCount() || !mouse_->DpiStageEnabled(stage - 1)) continue;
      LogDebug("***Devrespon****\n msg.devenent >>> 1\n msg.devid >>> " + std::to_string(entryIndex) +
               "\n msg.eventvalue1 >>> " + std::to_string(b) + "\n");
      Queue({entryIndex, kEventDpiKey, b, stage});
    } else if (IsProfileType(*type)) {
      Queue({entryIndex, kEventProfileKey, b, r[6]});
    } else if (IsFunctionType(*type)) {
      Queue({entryIndex, kEventFunctionKey, b, r[9]});
    } else if (*type == kRateType) {
      Queue({entryIndex, kEventRateKey, b, r[7]});
    }
  }
}

}  // namespace zorv
