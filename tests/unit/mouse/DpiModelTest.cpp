// The DPI model: gear texts, the nearest gear of a typed value, the clamps, the stages beyond
// the page's count and the rule that one stage stays enabled.
#include <gtest/gtest.h>

#include "mouse/MouseConfigModel.h"

namespace zorv {
namespace {

MouseConfigModel WithGears(std::vector<DpiGear> gears) {
  MouseConfigModel model;
  model.gears = std::move(gears);
  return model;
}

TEST(DpiModel, NearestGearOfATypedValue) {
  const MouseConfigModel model = WithGears({{"400", 400, 0}, {"800", 800, 0}, {"1600", 1600, 1}});
  const struct {
    const char* typed;
    int gear;
  } cases[] = {
      {"1000", 2},    // nearer to 800
      {"1200", 3},    // a tie between 800 and 1600: the higher
      {"100", 1},     // below the first
      {"5000", 3},    // above the last
      {"800", 2},     // equal
      {"800dpi", 2},  // the leading number
      {"abc", 1},     // no number: 0, below the first
      {"-5", 1},     {"99999999999", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(model.NearestDpiGear(c.typed), c.gear) << c.typed;

  // A gear's own text wins, before any number.
  const MouseConfigModel named = WithGears({{"800", 800, 0}, {"Max", 3200, 3}});
  EXPECT_EQ(named.NearestDpiGear("Max"), 2);
  EXPECT_EQ(WithGears({}).NearestDpiGear("800"), -1);
}

TEST(DpiModel, GearTextsAndClamps) {
  MouseConfigModel model = WithGears({{"400", 400, 0}, {"800", 800, 0}, {"1600", 1600, 1}});
  const struct {
    int gear;
    const char* text;
  } texts[] = {{0, "400"}, {1, "400"}, {3, "1600"}, {4, "Null"}, {-1, "Null"}};
  for (const auto& t : texts) EXPECT_EQ(model.DpiGearText(t.gear), t.text) << t.gear;
  EXPECT_EQ(WithGears({}).DpiGearText(0), "Null");

  model.adv[0].stages[0].gear = 9;
  model.adv[1].stages[7].gear = 0;
  model.adv[2].stages[3].gear = -4;
  model.ClampStageGears();
  EXPECT_EQ(model.adv[0].stages[0].gear, 3);
  EXPECT_EQ(model.adv[1].stages[7].gear, 1);
  EXPECT_EQ(model.adv[2].stages[3].gear, 1);

  // Without a gear list (no sensor chip known) the stages keep their gears.
  MouseConfigModel none;
  none.adv[0].stages[2].gear = 5;
  none.ClampStageGears();
  EXPECT_EQ(none.adv[0].stages[2].gear, 5);
}

MouseAdvProfile Stages(std::initializer_list<int> enabled, int current) {
  MouseAdvProfile profile;
  for (auto& stage : profile.stages) stage.enabled = 0;
  for (const int k : enabled) profile.stages[static_cast<size_t>(k)].enabled = 1;
  profile.currentStage = current;
  return profile;
}

std::vector<int> Enabled(const MouseAdvProfile& profile) {
  std::vector<int> out;
  for (size_t k = 0; k < profile.stages.size(); ++k) {
    if (profile.stages[k].enabled != 0) out.push_back(static_cast<int>(k));
  }
  return out;
}

TEST(DpiModel, OneStageStaysEnabled) {
  MouseConfigModel model;
  model.adv[0] = Stages({4}, 4);
  EXPECT_FALSE(model.SetDpiStageEnabled(0, 4, false));
  EXPECT_EQ(Enabled(model.adv[0]), (std::vector<int>{4}));

  // The current stage switched off: the next enabled one after it, cyclically.
  model.adv[1] = Stages({0, 3, 7}, 7);
  EXPECT_TRUE(model.SetDpiStageEnabled(1, 7, false));
  EXPECT_EQ(model.adv[1].currentStage, 0);
  model.adv[1] = Stages({0, 3, 5}, 3);
  EXPECT_TRUE(model.SetDpiStageEnabled(1, 3, false));
  EXPECT_EQ(model.adv[1].currentStage, 5);
  // Another stage: the current one stays.
  EXPECT_TRUE(model.SetDpiStageEnabled(1, 6, true));
  EXPECT_EQ(model.adv[1].currentStage, 5);
  EXPECT_EQ(Enabled(model.adv[1]), (std::vector<int>{0, 5, 6}));
  EXPECT_FALSE(model.SetDpiStageEnabled(3, 0, true));
  EXPECT_FALSE(model.SetDpiStageEnabled(0, 8, true));
}

TEST(DpiModel, StagesBeyondThePageCountAreSwitchedOff) {
  const struct {
    const char* name;
    int count;
    MouseAdvProfile before;
    std::vector<int> enabled;
    int current;
  } cases[] = {
      {"six stages", 6, Stages({0, 1, 2, 6, 7}, 1), {0, 1, 2}, 1},
      {"the current stage goes too", 6, Stages({0, 1, 7}, 7), {0, 1}, 0},
      {"the last stage left on", 2, Stages({5, 6}, 6), {0}, 0},
      {"no count: none", 0, Stages({0, 7}, 7), {0, 7}, 7},
      {"eight: none", 8, Stages({0, 7}, 7), {0, 7}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MouseConfigModel model;
    model.currentProfile = 1;
    model.pageStageCount = c.count;
    model.adv[1] = c.before;
    model.adv[0] = Stages({7}, 7);
    model.SwitchOffStagesBeyondPageCount();
    EXPECT_EQ(Enabled(model.adv[1]), c.enabled);
    EXPECT_EQ(model.adv[1].currentStage, c.current);
    EXPECT_EQ(Enabled(model.adv[0]), (std::vector<int>{7}));  // only the current profile
  }
}

}  // namespace
}  // namespace zorv
