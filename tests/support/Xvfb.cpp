/*
 * Runs helper programs quietly, learns which display an X server took, and turns its XWD screen
 * dump into 0xRRGGBB pixels. The functions share no state: the caller carries the process id, the
 * descriptor and the picture between them, and has to reap the child itself.
 */
#include "Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

extern char** environ;

namespace zorv::test {

pid_t SpawnQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> all;
  // An inherited variable is dropped when `env` names it too: with DISPLAY=:5 given, DISPLAY=:0 is
  // left out, so the child sees no duplicate.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var(*e);
    bool replaced = false;
    for (const auto& mine : env)
      replaced = replaced || var.substr(0, var.find('=')) == mine.substr(0, mine.find('='));
    if (!replaced) all.push_back(var);
  }
  all.insert(all.end(), env.begin(), env.end());
  // Pointers are taken only once `all` is complete, because growing it could move the strings.
  std::vector<char*> envp;
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string ReadXvfbDisplay(int fd) {
  std::string display;
  pollfd pfd{fd, POLLIN, 0};
  // At most 100 waits of 100 ms make the 10 s limit; the number may arrive in pieces, so reading
  // goes on until the newline.
  for (int i = 0; i < 100 && display.find('\n') == std::string::npos; ++i) {
    if (poll(&pfd, 1, 100) > 0) {
      char buf[32];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      display.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  // Without the newline the number may be cut short: "1" could be the start of "12".
  if (display.find('\n') == std::string::npos) return {};
  return ":" + display.substr(0, display.find('\n'));
}

int ScreenPicture::Colors(int x0, int y0, int w, int h) const {
  std::set<std::uint32_t> s;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) s.insert(At(x, y));
  }
  return static_cast<int>(s.size());
}

bool ReadXwdFile(const std::filesystem::path& file, ScreenPicture& screen) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return false;
  // Header fields are stored most significant byte first: 00 00 01 00 reads as 256. The size check
  // above covers the last field read, at bytes 76 to 79.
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
  // The colour table, 12 bytes an entry, lies between header and pixels: a 160-byte header and 256
  // entries put the pixels at 3232.
  const size_t offset = headerSize + static_cast<size_t>(colors) * 12;
  if (bpp != 32 || d.size() < offset + static_cast<size_t>(bytesPerLine) * h) return false;
  screen.width = w;
  screen.height = h;
  screen.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p =
          &d[offset + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4];
      // Bytes lie blue, green, red, unused: 33 22 11 00 becomes 0x112233.
      screen.pixels[static_cast<size_t>(y) * w + x] =
          (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
  return true;
}

}  // namespace zorv::test
