#pragma once

// The font table res/Language/ExFont.json: {"Font": [{"FontName", "FontPath"}, ...]}, the
// font files the program brings along for scripts the desktop may lack.

#include <filesystem>
#include <map>
#include <string>

namespace zorv {

struct FontTable {
  // Face name -> font file (a relative path, written with "\" or "/", is resolved against
  // the program folder); the first entry of a face wins.
  std::map<std::u16string, std::filesystem::path> fonts;
  // Why reading stopped early (the entries before it stay); empty when the file was read whole
  // or is missing.
  std::string error;
};

// Reads the table; a missing or unreadable file gives an empty one.
FontTable ReadFontTable(const std::filesystem::path& file, const std::filesystem::path& programFolder);

}  // namespace zorv
