// Ndevice.json, the catalogue's device list. A list read whole has one model per element;
// the models written back as a catalogue read back to the same models. Hexadecimal ids are
// never negative.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "device/catalogue/DeviceCatalogue.h"

using namespace zorv;

namespace {

// The cast gives %X the unsigned argument it expects; 255 becomes "FF", and a 32-bit value needs
// at most eight digits, well within the buffer.
std::string HexText(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// Puts a comma before every part but the first, so {"A", "1F"} gives "A,1F". A comma inside a part
// is not escaped.
std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
  return text;
}

// Serves both as the text to read back and as the form in which models are compared, so a model
// field left out here goes unchecked by the round trip.
nlohmann::json Write(const std::vector<DeviceEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const DeviceEntry& e : entries) {
    std::vector<std::string> vids;
    for (const int vid : e.Vids) vids.push_back(HexText(vid));
    nlohmann::json element = {{"DevType", CatalogueCode(e.kind)},
                               {"Pid", HexText(e.Pid)},
                               {"isUSB", e.isUSB},
                               {"UITextName", e.UITextName},
                               {"NormalImage", e.NormalImage},
                               {"HotImage", e.HotImage},
                               {"PushedImage", e.PushedImage},
                               {"DevFolder", e.DevFolder},
                               {"DevTypeString", e.DevTypeString},
                               {"Width", e.Width},
                               {"Height", e.Height},
                               {"Padding", e.Padding},
                               {"DevCmpStr", e.DevCmpStr},
                               {"DevNO", e.DevNO}};
    // An empty list is no member: one text always gives at least one part.
    if (!vids.empty()) element["Vid"] = Join(vids);
    if (!e.DevNames.empty()) element["DevName"] = Join(e.DevNames);
    list.push_back(std::move(element));
  }
  // The inner pair starts with a string, so nlohmann builds an object with one member, not an
  // array.
  return {{"NDevice", list}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  // Runs on the raw input before any parsing, so input that is not JSON still exercises the id
  // conversion.
  if (HexTextToInt(text) < 0) fuzz::Fail("a negative id");
  std::vector<DeviceEntry> entries;
  std::string error;
  if (!ParseDeviceCatalogue(text, entries, error)) return 0;
  // This parse throws on malformed text and nothing here catches it, so a list the loader accepts
  // must also be valid JSON.
  const nlohmann::json document = nlohmann::json::parse(text);
  if (entries.size() != document.at("NDevice").size()) fuzz::Fail("not one model per element");
  for (const DeviceEntry& e : entries) {
    if (e.Pid < 0) fuzz::Fail("a negative product id");
    for (const int vid : e.Vids)
      if (vid < 0) fuzz::Fail("a negative vendor id");
  }
  const nlohmann::json written = Write(entries);
  std::vector<DeviceEntry> again;
  if (!ParseDeviceCatalogue(written.dump(), again, error)) fuzz::Fail("the models written back do not read: " + error);
  // Compares the two JSON forms, where member order does not matter but element order does.
  if (Write(again) != written) fuzz::Fail("the models changed on their way through the catalogue: " + written.dump().substr(0, 300));
  return 0;
}
