// The catalogue archive: the input is res/Home/Icons/Ndevice.zip beside a program folder,
// opened with the catalogue's password, every entry extracted and every Ndevice.json parsed.
// Whatever the entries are called, nothing lands outside the program folder.
#include "FuzzSupport.h"
#include "device/catalogue/DeviceCatalogue.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  scratch.Write(kCatalogueArchivePath, fuzz::Text(data, size));
  CatalogueSettings settings;
  settings.programFolder = scratch.root();
  settings.maxEntrySize = 1u << 20;
  const std::vector<DeviceEntry> entries = ReadDeviceCatalogue(settings);
  (void)entries;
  scratch.CheckNothingOutside();
  return 0;
}
