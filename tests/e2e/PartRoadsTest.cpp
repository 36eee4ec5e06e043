// The main window with the simulated devices and the pieces wired into it: the mouse
// controller's applies reach the simulated mouse.

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "ui/WindowMessages.h"

namespace zorv {
namespace {

using test::MainWindowFixture;

// The mouse page's calls as the main window passes them on.
class RecordingMouseHooks : public MousePageHooks {
 public:
  int loads = 0;
  std::vector<MouseApplyResult> applies;
  std::vector<bool> timer;
  void MouseLoaded(const MouseLoadReport& /*report*/) override { ++loads; }
  void SetStatusTimer(bool armed) override { timer.push_back(armed); }
  void ApplyFinished(const MouseApplyResult& result) override { applies.push_back(result); }
};

class PartRoads : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f.window; }
  // The keyboard (the first catalogue entry, linked by its cable) and the mouse, the mouse's
  // page opened and loaded.
  void StartWithMouse() {
    f.keyboard = f.backend.AddSampleKeyboard();
    mouse = f.backend.AddSampleMouse();
    f.Open();
    w().SetMousePage(&mousePage, &mouseHooks);
    w().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return mouseHooks.loads > 0 && !w().Mouse().IsBusy(); }, 10000));
  }

  MainWindowFixture f;
  std::shared_ptr<SimulatedDevice> mouse;
  test::RecordingPage mousePage;
  RecordingMouseHooks mouseHooks;
};

TEST_F(PartRoads, MouseAppliesAskedForByTheMainWindowReachTheMouse) {
  StartWithMouse();
  EXPECT_EQ(w().Mouse().DeviceFolder(), f.Folder() / "res/MouseVesk/MouseA");
  EXPECT_EQ(w().Mouse().MouseName(), "Zorv MouseA");
  ASSERT_EQ(mousePage.layouts.size(), 1u);
  EXPECT_EQ(mousePage.layouts[0].filename(), "MouseA");
  ASSERT_TRUE(w().Mouse().Loaded());

  // A full apply: the mouse holds nothing, so the whole profile is written and stamped.
  const size_t profile = static_cast<size_t>(w().Mouse().CurrentProfile());
  mouse->ClearFrames();
  w().PostMessage(msg::WM_APPLY_MOUSE, kMouseFullBit | kMouseApplyLighting, static_cast<LPARAM>(profile));
  ASSERT_TRUE(test::WaitFor([&] { return !mouseHooks.applies.empty(); }, 10000));
  EXPECT_EQ(mouseHooks.applies.back().status, MouseApplyResult::Status::Written);
  EXPECT_TRUE(mouseHooks.applies.back().wholeProfile);
  EXPECT_GT(mouse->Frames().size(), 2u);
  EXPECT_EQ(mouse->State().stamps[profile], w().Mouse().Model().stamps[profile]);
  // Timer 2 runs again after the apply.
  ASSERT_FALSE(mouseHooks.timer.empty());
  EXPECT_TRUE(mouseHooks.timer.back());
  EXPECT_TRUE(w().Mouse().TimerArmed());

  // A power setting from the settings window: stored and sent to the mouse.
  w().SendMessage(msg::WM_SET_SLEEP_TIME, 7, 0);
  ASSERT_TRUE(test::WaitFor([&] { return mouseHooks.applies.size() == 2 && !w().Mouse().IsBusy(); }, 10000));
  EXPECT_EQ(mouse->State().sleepSeconds, 7 * 60);
  EXPECT_EQ(w().Mouse().Model().sleepTime, 7);
  EXPECT_EQ(f.settings().Int(setting::kSleepTime), 7);
}

}  // namespace
}  // namespace zorv
