// The program as scripts/run starts it: under a real X server (Xvfb) its main window shows
// the home page at 990 × 690, drawn; on the offscreen platform it starts and keeps running.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <set>
#include <thread>

#include "ProgramTree.h"
#include "Xvfb.h"

namespace zorv {
namespace {

using namespace std::chrono_literals;

using test::ChildProcess;
using test::ProgramProcess;
using test::ProgramTree;

bool HaveXvfb() { return system("command -v Xvfb > /dev/null 2>&1") == 0; }

using Screen = test::ScreenPicture;

bool ReadScreen(const std::filesystem::path& file, Screen& screen) { return test::ReadXwdFile(file, screen); }

TEST(RunProgram, ShowsTheMainWindowWithTheHomePageUnderARealXServer) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test::TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Xvfb picks a free display and writes its number to the pipe.
  ChildProcess xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-fbdir",
              dir.path().string(), "-nolisten", "tcp"},
             {});
  close(fds[1]);
  ASSERT_GT(xvfb.pid(), 0);
  const std::string display = test::ReadXvfbDisplay(fds[0]);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  ProgramTree tree;
  ProgramProcess program(tree, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
  ASSERT_GT(program.pid(), 0);
  // The window is 990 × 690 in the middle of the 1280 × 800 screen: it starts at (145, 55).
  const int left = (1280 - 990) / 2;
  const int top = (800 - 690) / 2;
  // The main window is drawn once the logo (blue) shows at the home bar's left; a message box
  // drawn before it does not count.
  auto logoShown = [&](const Screen& s) {
    const std::uint32_t logo = s.At(left + 25, top + 36);
    return (logo & 0xFF) > ((logo >> 16) & 0xFF) + 60;
  };
  Screen screen;
  bool shown = false;
  for (int i = 0; i < 300 && !shown; ++i) {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(program.Running()) << "the program ended";
    shown = ReadScreen(dir / "Xvfb_screen0", screen) && screen.Colors(left, top, 990, 690) > 50 && logoShown(screen);
  }
  ASSERT_TRUE(shown) << "no drawn window on the screen";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(ReadScreen(dir / "Xvfb_screen0", screen));
  // Outside the window the screen is as Xvfb left it; the window's corners are the window's.
  EXPECT_EQ(screen.At(left - 10, top + 300), screen.At(5, 5));
  EXPECT_NE(screen.At(left + 500, top + 300), screen.At(5, 5));
  // The logo, icons and texts drawn in the bar.
  EXPECT_TRUE(logoShown(screen));
  EXPECT_GT(screen.Colors(left + 946, top + 22, 28, 28), 4);      // close icon
  EXPECT_GT(screen.Colors(left + 72, top + 14, 100, 24), 4);      // "Zorv"
  EXPECT_GT(screen.Colors(left + 150, top + 250, 700, 150), 10);  // the page's picture and texts
}

TEST(RunProgram, StartsAndKeepsRunningOnTheOffscreenPlatform) {
  ProgramTree tree;
  ProgramProcess program(tree, {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(program.pid(), 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(program.Running());
}

}  // namespace
}  // namespace zorv
