#pragma once

// Xvfb and its clients for the tests that look at what a real X server shows: a quiet child
// process, the display Xvfb chose, and the screen as it keeps it in its frame-buffer file
// (-fbdir: an XWD file, 32 bits a pixel).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorv::test {

struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // How many different colours the rectangle holds.
  int Colors(int x0, int y0, int w, int h) const;
};

// Starts a program (looked up on PATH) with its output thrown away and the environment of
// this process with `env`'s variables put in place of its own; -1 when it cannot start.
// Descriptors without close-on-exec stay open in the child.
pid_t SpawnQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// The display (":N") Xvfb writes to the descriptor given as -displayfd, read and closed here;
// empty when none comes within 10 s.
std::string ReadXvfbDisplay(int fd);

// False when the file is missing, short or not 32 bits a pixel.
bool ReadXwdFile(const std::filesystem::path& file, ScreenPicture& screen);

}  // namespace zorv::test
