/*
 * Runs a private X server and window manager as child processes and asks them about windows over
 * one xcb connection. Start brings them up in order: server, display number from a pipe,
 * connection, then window manager; an object it returns has all of these ready. The window queries
 * read properties of the root window or attributes of a given one, while clicks go through a
 * separate xdotool process. The destructor takes everything down in reverse order.
 */
#include "Desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Xvfb.h"

namespace zorv::test {
namespace {

using namespace std::chrono_literals;

// Not owned: whoever sets it must reset it to null before the desktop is destroyed.
Desktop* g_current = nullptr;

// Sends SIGTERM and polls for about one second (50 x 20 ms) before resorting to SIGKILL. The child
// is reaped either way, and pid becomes -1, so a second call does nothing.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

struct Desktop::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
  xcb_atom_t Atom(const char* name) const {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : 0;
    free(r);
    return a;
  }
  // An absent property comes back with a format other than 32 and gives an empty list, as does a
  // failed request. The value length is in bytes, so 12 bytes make 3 windows; at most 4096 are
  // read.
  std::vector<std::uint32_t> Windows(xcb_window_t on, const char* property) const {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, Atom(property), XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (r != nullptr && r->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
  }
};

Desktop* Desktop::Current() { return g_current; }
void Desktop::SetCurrent(Desktop* desktop) { g_current = desktop; }

std::unique_ptr<Desktop> Desktop::Start(std::string* why) {
  if (!Have("Xvfb") || !Have("openbox")) {
    if (why != nullptr) *why = "Xvfb or openbox is not installed (scripts/setup installs them)";
    return nullptr;
  }
  std::unique_ptr<Desktop> d(new Desktop);
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  // Xvfb picks a free display and writes its number to the pipe (the write end stays open in
  // the child: posix_spawn keeps descriptors that are not close-on-exec).
  d->xvfb_ = SpawnQuiet(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {});
  // The parent's copy of the write end must go, or the read end could never see end of file if
  // Xvfb exits without writing.
  close(fds[1]);
  d->display_ = ReadXvfbDisplay(fds[0]);
  if (d->xvfb_ <= 0 || d->display_.empty()) {
    if (why != nullptr) *why = "Xvfb did not start";
    return nullptr;
  }
  d->x_ = std::make_unique<Connection>();
  d->x_->c = xcb_connect(d->display_.c_str(), nullptr);
  // xcb_connect reports failure through this check, not through a null pointer.
  if (xcb_connection_has_error(d->x_->c) != 0) {
    if (why != nullptr) *why = "cannot connect to " + d->display_;
    return nullptr;
  }
  d->x_->root = xcb_setup_roots_iterator(xcb_get_setup(d->x_->c)).data->root;
  d->wm_ = SpawnQuiet({"openbox", "--sm-disable"}, {"DISPLAY=" + d->display_});
  // The window manager is up once it names its check window on the root.
  for (int i = 0; i < 200; ++i) {
    if (!d->x_->Windows(d->x_->root, "_NET_SUPPORTING_WM_CHECK").empty()) return d;
    std::this_thread::sleep_for(25ms);
  }
  if (why != nullptr) *why = "openbox did not start";
  return nullptr;
}

Desktop::~Desktop() {
  // Disconnects while the server still runs, then stops the window manager before the server it
  // depends on.
  x_.reset();
  Stop(wm_);
  Stop(xvfb_);
}

std::vector<std::uint32_t> Desktop::Stacking() const {
  return x_->Windows(x_->root, "_NET_CLIENT_LIST_STACKING");
}

std::uint32_t Desktop::ActiveWindow() const {
  const std::vector<std::uint32_t> w = x_->Windows(x_->root, "_NET_ACTIVE_WINDOW");
  return w.empty() ? 0 : w.front();
}

bool Desktop::Viewable(std::uint32_t window) const {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, window), nullptr);
  // A window that no longer exists yields no reply and counts as not viewable.
  const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
  free(r);
  return viewable;
}

bool Desktop::ClickOnScreen(int x, int y) const {
  if (!Have("xdotool")) return false;
  pid_t pid =
      SpawnQuiet({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                 {"DISPLAY=" + display_});
  if (pid <= 0) return false;
  int status = 0;
  // Blocks until xdotool exits; death by a signal counts as failure too.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zorv::test
