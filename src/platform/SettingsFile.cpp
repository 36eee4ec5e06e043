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

int SettledSetting::Load() {
  stored_ = file_.Int(key_);
  known_ = true;
  return stored_;
}

bool SettledSetting::Store(int value) {
  if (known_ && stored_ == value) return true;
  if (!file_.Write(key_, value)) return false;
  stored_ = value;
  known_ = true;
  return true;
}

}  // namespace zorv
