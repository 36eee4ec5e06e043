#include "SettingsFile.h"

#include "TextHelpers.h"

namespace zorv {

SettingsFile SettingsFile::InProgramFolder(const std::filesystem::path& programFolder) {
  return SettingsFile(programFolder / "res" / "Set.ini");
}

std::string SettingsFile::ReadText(std::string_view section, std::string_view key) const {
  return PrivateProfile::GetString(file_, section, key, "", kValueBufferChars);
}

int SettingsFile::ReadInt(std::string_view section, std::string_view key) const {
  return TextToInt(ReadText(section, key));
}

bool SettingsFile::WriteText(std::string_view section, std::string_view key, std::string_view text) {
  return PrivateProfile::WriteString(file_, section, key, text);
}

bool SettingsFile::WriteInt(std::string_view section, std::string_view key, int value) {
  return PrivateProfile::WriteInt(file_, section, key, value);
}

std::vector<PrivateProfile::Entry> SettingsFile::LinkEntries() const {
  std::vector<PrivateProfile::Entry> links;
  for (auto& entry : PrivateProfile::GetSection(file_, "Set")) {
    if (entry.first.find("link_") != std::string::npos) links.push_back(std::move(entry));
  }
  return links;
}

}  // namespace zorv
