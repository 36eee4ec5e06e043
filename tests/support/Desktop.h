#pragma once

// A real desktop for the tests that need one: an X server (Xvfb) with a reparenting window
// manager (openbox) on a display of its own, started before the QApplication, so that the
// program's windows are mapped, framed, stacked and focused as on a user's desktop.
//
// DesktopTestMain starts it (unless the test executable only lists its tests); the tests skip
// when the desktop is missing (Xvfb or openbox not installed).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zorv::test {

class Desktop {
 public:
  // Xvfb and the window manager, up and managing; null when they cannot be started.
  static std::unique_ptr<Desktop> Start(std::string* why);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The desktop the test executable runs on, or null.
  static Desktop* Current();
  static void SetCurrent(Desktop* desktop);

  const std::string& Display() const { return display_; }
  // The client windows as the window manager stacks them, bottom first.
  std::vector<std::uint32_t> Stacking() const;
  // The window the window manager has activated (0: none).
  std::uint32_t ActiveWindow() const;
  // Whether the window is mapped (viewable) on the X server.
  bool Viewable(std::uint32_t window) const;
  // A real pointer click (through the X server's test extension, as xdotool sends it) at a
  // point of the screen; false when it could not be sent.
  bool ClickOnScreen(int x, int y) const;

 private:
  Desktop() = default;
  int xvfb_ = -1;
  int wm_ = -1;
  std::string display_;
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace zorv::test
