// Ndevice.json, the catalogue's device list.
#include "FuzzSupport.h"
#include "device/catalogue/DeviceCatalogue.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<DeviceEntry> entries;
  std::string error;
  ParseDeviceCatalogue(fuzz::Text(data, size), entries, error);
  HexTextToInt(fuzz::Text(data, size));
  return 0;
}
