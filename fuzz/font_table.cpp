// ExFont.json, the font table: read against a program folder. Every font file is an
// absolute, normalised path, and a table written back as the program's own file (the faces
// and paths read) reads back to the same table.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/TextHelpers.h"
#include "ui/FontTable.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  static const std::filesystem::path program = "/opt/zorv";
  const FontTable table = ReadFontTable(scratch.Write("ExFont.json", fuzz::Text(data, size)), program);
  nlohmann::json fonts = nlohmann::json::array();
  for (const auto& [face, path] : table.fonts) {
    if (!path.is_absolute() || path != path.lexically_normal())
      fuzz::Fail("font file " + path.string() + " is not an absolute, normalised path");
    fonts.push_back({{"FontName", Utf16ToUtf8(face)}, {"FontPath", path.string()}});
  }
  const nlohmann::json document = {{"Font", fonts}};
  const FontTable again =
      ReadFontTable(scratch.Write("again.json", document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)),
                    program);
  if (!again.error.empty()) fuzz::Fail("the table written back does not read: " + again.error);
  if (again.fonts != table.fonts) fuzz::Fail("the table changed on its way through its file");
  scratch.CheckNothingOutside();
  return 0;
}
