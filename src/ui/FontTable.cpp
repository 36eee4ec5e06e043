/*
 * Turns a JSON list of fonts into a map from face name to resolved font path, and reports bad JSON
 * in the result instead of throwing.
 */
#include "ui/FontTable.h"

#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextHelpers.h"

namespace zorv {

FontTable ReadFontTable(const std::filesystem::path& file, const std::filesystem::path& programFolder) {
  FontTable table;
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return table;
  try {
    const nlohmann::json document = nlohmann::json::parse(bytes);
    // at() throws on a missing member just as get() does on a wrong type; both end in the catch
    // below.
    for (const nlohmann::json& font : document.at("Font")) {
      const std::u16string face = Utf8ToUtf16(Utf8ToAnsi(font.at("FontName").get<std::string>()));
      const std::string path = Utf8ToAnsi(font.at("FontPath").get<std::string>());
      table.fonts.emplace(face, ResolveProgramPath(programFolder, path));
    }
  } catch (const nlohmann::json::exception& e) {
    table.error = e.what();
  }
  return table;
}

}  // namespace zorv
