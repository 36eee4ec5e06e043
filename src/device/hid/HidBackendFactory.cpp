#include "device/hid/HidBackendFactory.h"

#include <cstdlib>
#include <string_view>

#include "device/hid/HidapiBackend.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/Log.h"

namespace zorv {

std::unique_ptr<HidBackend> CreateHidBackend() {
  const char* choice = std::getenv("ZORV_HID_BACKEND");
  if (choice && std::string_view(choice) == "simulated") {
    LogInfo("HID: simulated devices (ZORV_HID_BACKEND=simulated)");
    auto backend = std::make_unique<SimulatedBackend>();
    backend->AddSampleKeyboard();
    backend->AddSampleMouse();
    return backend;
  }
  return std::make_unique<HidapiBackend>();
}

}  // namespace zorv
