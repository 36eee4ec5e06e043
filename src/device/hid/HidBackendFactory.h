#pragma once

#include <memory>

#include "device/hid/HidBackend.h"

namespace zorv {

// The backend the program uses: real devices through hidapi, or, when the environment
// variable ZORV_HID_BACKEND is "simulated", a SimulatedBackend holding the sample keyboard
// and mouse, so that the program can be tried without hardware. With ZORV_SIMULATED_FRAME_LOG
// naming a file as well, every feature report the simulated devices take is appended to it
// (a line each: the device's product name and the report in hex).
std::unique_ptr<HidBackend> CreateHidBackend();

}  // namespace zorv
