/*
 * Turns exit signals into bytes on a pipe: the handler writes one per signal and TakeExitSignal
 * drains them all, so several signals can count as one.
 */
#include "platform/ExitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace zorv {

namespace {

int g_pipe[2] = {-1, -1};

void OnExitSignal(int /*signal*/) {
  // The write may change errno under the code the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already says that a signal came.
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int ExitSignalDescriptor() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  // Non-blocking, so a full pipe cannot stall the handler and the draining read ends when empty.
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = OnExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  return g_pipe[0];
}

bool TakeExitSignal() {
  if (g_pipe[0] < 0) return false;
  bool any = false;
  char buf[16];
  while (read(g_pipe[0], buf, sizeof buf) > 0) any = true;
  return any;
}

}  // namespace zorv
