#pragma once

// The device catalogue: Ndevice.json inside the password-protected archive
// res/Home/Icons/Ndevice.zip beside the program.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/catalogue/CatalogueSettings.h"
#include "device/catalogue/DeviceEntry.h"

namespace zorv {

// Parses the text of an Ndevice.json. A text that is not JSON leaves `entries` as they
// were and returns false. Otherwise `entries` is replaced by one record per element of
// the "NDevice" array, in order, from the defaults and the element's keys; a missing
// "NDevice" array leaves the list empty, and an element with a value of the wrong type
// ends the parse there (both false; the records made before stay). `error` receives the
// reason.
bool ParseDeviceCatalogue(std::string_view json, std::vector<DeviceEntry>& entries, std::string& error);

// Reads the catalogue archive: every entry (up to settings.maxEntries; the rest are
// refused with a log line) is extracted below res/Home/Icons/ and every Ndevice.json that
// the entries yield is parsed; the last readable one decides. An archive that is missing,
// damaged or locked with another password gives an empty list. Problems go to the program
// log and, when the file exists, to res/file_error.txt. The extracted Ndevice.json is
// removed afterwards. An extraction without failures is recorded (kCatalogueExtractionRecord):
// while the archive's content stays the same and its files are in place, the next start
// takes the catalogue and the log lines from the record without extracting; a changed
// archive first removes the files of the recorded extraction. No device is probed here.
//
// The extracted files are written unflushed; each folder they went to is flushed once, then
// the record is written (CatalogueFlush): at once, or, with `later`, when the caller runs it
// (the program: after the window's first paint). A stop before that finds no record and
// extracts again.
struct CatalogueFlush {
  std::vector<std::filesystem::path> folders;
  std::filesystem::path recordFile;  // empty: no record to write
  std::string record;
  // Flushes each folder once, then writes the record (not when a folder could not be
  // flushed); nothing afterwards.
  void Run();
};
std::vector<DeviceEntry> ReadDeviceCatalogue(const CatalogueSettings& settings, CatalogueFlush* later = nullptr);

// A text read as a hexadecimal number the way the catalogue writes ids ("5A4F", "00ff",
// "0x1d57"): leading blanks and an optional "0x" are skipped, reading stops at the first
// other character; no digits give 0.
int HexTextToInt(std::string_view text);

}  // namespace zorv
