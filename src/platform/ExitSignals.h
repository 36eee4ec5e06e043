#pragma once

// The requests to end the program that come as signals (SIGTERM when the session ends or a
// service manager stops the program, SIGINT, SIGHUP) reach the UI thread as a readable
// descriptor, so that the program ends through its own exit road (which saves the user's
// profile) instead of being cut off.

namespace zorv {

// Installs the handlers once; the descriptor becomes readable after a signal (-1 when the
// handlers could not be installed).
int ExitSignalDescriptor();
// Empties the descriptor; true when a signal came since the last call.
bool TakeExitSignal();

}  // namespace zorv
