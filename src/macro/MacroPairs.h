#pragma once

// Presses and releases of one key or button pair up in a macro: the editor keeps each pair on
// one key, so that a macro never leaves a key down nor releases one it did not press.

#include "device/MacroActions.h"

namespace zorv {

// Whether action i presses or releases a key or a button (a move, a pause, the wheel, DPI and
// lighting actions do neither).
bool PressOrRelease(const MacroActions& actions, int i);

// The action paired with action i: for the press of a key or button, the release of the same
// code that ends it (the first after it that no later press of that code opened); for a
// release, the press it ends. -1 when action i is no press or release, or has no partner.
int PairedAction(const MacroActions& actions, int i);

// The presses and releases without a partner: a key left down, or released without a press.
int UnpairedActions(const MacroActions& actions);

}  // namespace zorv
