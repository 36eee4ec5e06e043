#pragma once

// Fonts the program brings along: a font file is made available to the program's own text
// drawing for as long as it runs (the desktop's other programs do not see it).

#include <filesystem>
#include <string>
#include <vector>

namespace zorv {

// Adds the font file; an id for RemoveFontFile, or -1 when the file cannot be read as a font.
// Needs the Qt application.
int AddFontFile(const std::filesystem::path& file);
// Removes a font added by AddFontFile; false when the id is not (or no longer) one.
bool RemoveFontFile(int id);
// The family names the font file gave.
std::vector<std::string> FontFamilies(int id);

}  // namespace zorv
