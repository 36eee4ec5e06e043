#pragma once

// One supported device model from the catalogue (Ndevice.json), with its live HID state.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceKind.h"
#include "device/hid/HidBackend.h"

namespace zorv {

// What the probe learnt about the read collection. The input report length is not known
// on every backend: 0 means "read into the whole buffer" (a read returns one report).
struct HidCapabilities {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  int inputReportLength = 0;
  // The ids of the input reports of the read collection; empty: every report counts.
  std::vector<uint8_t> inputReportIds;
};

struct DeviceEntry {
  // From the catalogue; texts are UTF-8.
  DeviceKind kind = DeviceKind::None;  // "DevType"
  int Pid = 0;                        // product id
  std::vector<int> Vids;              // accepted vendor ids
  int isUSB = 0;                      // non-zero: wired, its link counts as always up
  std::vector<std::string> DevNames;  // accepted product strings; names for the wireless link
  std::string UITextName;             // display name

  // Live state, changed by probing and hot-plug (FindDev) on the UI thread.
  std::string devicePath;                  // path of the opened device exactly as the backend gave it
  std::vector<std::string> nodePaths;      // the nodes of its read and write collections
  int present = 0;                         // 1 while present and opened
  std::shared_ptr<HidDevice> writeHandle;  // vendor collection 0xFF01/1: feature reports
  std::shared_ptr<HidDevice> readHandle;   // vendor collection 0xFF00/1: input reports
  unsigned openings = 0;                   // counts the probes that opened it: a device opened anew
                                           // (back after it went out, or a twin) has another count

  std::string NormalImage;
  std::string HotImage;
  std::string PushedImage;
  std::string DevFolder;  // the model's folder below res/KeyboardVesk/ or res/MouseVesk/
  std::string DevTypeString;
  int Width = 100;
  int Height = 100;
  std::array<int, 4> Padding{0, 0, 0, 0};
  int DevCmpStr = 1;  // 1: the probe also requires the product string to be one of DevNames
  int DevNO = 0;

  HidCapabilities readCaps;  // capabilities of the read collection, from the probe
};

// A model folder of the catalogue names one folder below the pages' and the data roots;
// anything else (separators, "..") could lead the program to files outside them.
inline bool PlainModelFolder(const std::string& folder) {
  return !folder.empty() && folder != "." && folder != ".." && folder.find_first_of("/\\") == std::string::npos;
}

}  // namespace zorv
