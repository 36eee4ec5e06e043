// DPI gears and stages: gear texts, the nearest gear of a typed value, clamps, and the rule
// that one stage of a profile always stays enabled.

#include <algorithm>

#include "mouse/MouseConfigModel.h"
#include "platform/TextHelpers.h"

namespace zorv {

std::string MouseConfigModel::DpiGearText(int gear) const {
  if (gear == 0) gear = 1;
  if (gear < 0 || gear > GearCount()) return std::string(kNullGearText);
  return gears[static_cast<size_t>(gear - 1)].text;
}

int MouseConfigModel::NearestDpiGear(std::string_view text) const {
  const int n = GearCount();
  if (n == 0) return -1;
  for (int g = 1; g <= n; ++g) {
    if (gears[static_cast<size_t>(g - 1)].text == text) return g;
  }
  const auto value = [&](int g) {
    return static_cast<long long>(TextToInt(gears[static_cast<size_t>(g - 1)].text));
  };
  const long long v = TextToInt(text);
  if (v < value(1)) return 1;
  if (v > value(n)) return n;
  for (int g = 1; g <= n; ++g) {
    if (v == value(g)) return g;
  }
  for (int g = 1; g < n; ++g) {
    if (value(g) < v && v < value(g + 1)) return v - value(g) < value(g + 1) - v ? g : g + 1;
  }
  // Between the first and the last value there is always a rising pair around v.
  return n;
}

int MouseConfigModel::GetMouseDpiGear(int stage) const {
  if (stage < 0 || stage >= kDpiStages) return 0;
  const int p = std::clamp(currentProfile, 0, kMouseProfiles - 1);
  return adv[static_cast<size_t>(p)].stages[static_cast<size_t>(stage)].gear;
}

void MouseConfigModel::ClampStageGears() {
  const int n = GearCount();
  if (n == 0) return;  // no gear list (no chip known): the stages keep their gears
  for (MouseAdvProfile& profile : adv) {
    for (DpiStage& stage : profile.stages) stage.gear = std::max(std::min(stage.gear, n), 1);
  }
}

namespace {

bool AnyEnabled(const MouseAdvProfile& profile) {
  return std::any_of(profile.stages.begin(), profile.stages.end(),
                     [](const DpiStage& s) { return s.enabled != 0; });
}

// The first enabled stage after `from`, cyclically; `from` itself when no other is.
int NextEnabledStage(const MouseAdvProfile& profile, int from) {
  for (int i = 1; i <= kDpiStages; ++i) {
    const int k = (from + i) % kDpiStages;
    if (profile.stages[static_cast<size_t>(k)].enabled != 0) return k;
  }
  return from;
}

}  // namespace

void MouseConfigModel::SwitchOffStagesBeyondPageCount() {
  if (pageStageCount <= 0 || pageStageCount >= kDpiStages) return;
  MouseAdvProfile& profile = adv[static_cast<size_t>(std::clamp(currentProfile, 0, kMouseProfiles - 1))];
  for (int k = pageStageCount; k < kDpiStages; ++k) profile.stages[static_cast<size_t>(k)].enabled = 0;
  if (!AnyEnabled(profile)) profile.stages[0].enabled = 1;
  const int current = std::clamp(profile.currentStage, 0, kDpiStages - 1);
  if (current >= pageStageCount || profile.stages[static_cast<size_t>(current)].enabled == 0) {
    profile.currentStage = NextEnabledStage(profile, kDpiStages - 1);
  }
}

bool MouseConfigModel::SetDpiStageEnabled(int p, int b, bool enabled) {
  if (p < 0 || p >= kMouseProfiles || b < 0 || b >= kDpiStages) return false;
  MouseAdvProfile& profile = adv[static_cast<size_t>(p)];
  DpiStage& stage = profile.stages[static_cast<size_t>(b)];
  const int before = stage.enabled;
  stage.enabled = enabled ? 1 : 0;
  if (!AnyEnabled(profile)) {
    stage.enabled = before != 0 ? before : 1;
    return false;
  }
  if (!enabled && profile.currentStage == b) profile.currentStage = NextEnabledStage(profile, b);
  return true;
}

}  // namespace zorv
