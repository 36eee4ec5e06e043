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

namespace zorv {
namespace {

using namespace std::chrono_literals;

using test::ChildProcess;
using test::ProgramProcess;
using test::ProgramTree;

bool HaveXvfb() { return system("command -v Xvfb > /dev/null 2>&1") == 0; }

// Reads the screen from Xvfb's frame-buffer file (XWD, 32 bits a pixel).
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int Colors(int x0, int y0, int w, int h) const {
    std::set<std::uint32_t> s;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) s.insert(At(x, y));
    }
    return static_cast<int>(s.size());
  }
};

bool ReadScreen(const std::filesystem::path& file, Screen& screen) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return false;
  auto u32 = [&](size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           d[at + 3];
  };
  const std::uint32_t headerSize = u32(0);
  const int w = static_cast<int>(u32(16));
  const int h = static_cast<int>(u32(20));
  const std::uint32_t bpp = u32(44);
  const std::uint32_t bytesPerLine = u32(48);
  const std::uint32_t colors = u32(76);
  const size_t offset = headerSize + static_cast<size_t>(colors) * 12;
  if (bpp != 32 || d.size() < offset + static_cast<size_t>(bytesPerLine) * h) return false;
  screen.width = w;
  screen.height = h;
  screen.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p =
          &d[offset + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4];
      screen.pixels[static_cast<size_t>(y) * w + x] =
          (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
  return true;
}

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
  std::string display;
  pollfd pfd{fds[0], POLLIN, 0};
  for (int i = 0; i < 100 && display.find('\n') == std::string::npos; ++i) {
    if (poll(&pfd, 1, 100) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      display.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb did not start";
  display = ":" + display.substr(0, display.find('\n'));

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
