/*
 * Reads and writes single values of an INI file by section and key, and fills in the ones it
 * lacks. The calls that take a SettingKey end in ReadText, WriteText or WriteInt, which go to
 * PrivateProfile with the file's path, so no value is kept between calls. SettledSetting adds a
 * memory of one number on top, to spare repeated writes. CompleteWithDefaults joins reading, the
 * table of defaults and writing.
 */
#include "SettingsFile.h"

#include "TextHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"


namespace zorv {

SettingsFile SettingsFile::InProgramFolder(const std::filesystem::path& programFolder) {
  return SettingsFile(programFolder / "res" / "Set.ini");
}

std::string SettingsFile::ReadText(std::string_view section, std::string_view key) const {
  return PrivateProfile::GetString(file_, section, key, "", kIniValueChars);
}

int SettingsFile::ReadInt(std::string_view section, std::string_view key) const {
  return TextToInt(ReadText(section, key));
}

int SettingsFile::Section::Int(const SettingKey& key) const { return TextToInt(Text(key)); }

bool SettingsFile::WriteText(std::string_view section, std::string_view key, std::string_view text) {
  return PrivateProfile::WriteString(file_, section, key, text);
}

bool SettingsFile::WriteInt(std::string_view section, std::string_view key, int value) {
  return PrivateProfile::WriteInt(file_, section, key, value);
}

// The match is anywhere in the name and minds case: "my_link_1" counts, "Link_1" does not.
std::vector<PrivateProfile::Entry> SettingsFile::LinkEntries() const {
  std::vector<PrivateProfile::Entry> links;
  for (auto& entry : PrivateProfile::GetSection(file_, "Set")) {
    if (entry.first.find("link_") != std::string::npos) links.push_back(std::move(entry));
  }
  return links;
}

// A missing key reads as 0 and counts as stored, so a Store(0) after it writes nothing.
int SettledSetting::Load() {
  stored_ = file_.Int(key_);
  known_ = true;
  return stored_;
}

bool SettledSetting::Store(int value) {
  // Until a Load or a successful Store, stored_ means nothing, so even a first 0 is written.
  if (known_ && stored_ == value) return true;
  // stored_ stays as it was on failure, so storing the same value again retries the write.
  if (!file_.Write(key_, value)) return false;
  stored_ = value;
  known_ = true;
  return true;
}

std::string_view SettingsFile::DefaultValue(const SettingKey& key) {
  struct Default {
    const SettingKey* key;
    std::string_view value;
  };
  using namespace setting;
  static const Default kDefaults[] = {
      {&kMutexName, "ZorvConfigurator"},
      {&kResPath, "res/SkinDark"},
      {&kPreResPath1, "res/SkinDark"},
      {&kPreResPath2, "res/SkinLight"},
      {&kLanguage, "1"},
      {&kAutomaticallyOpenEn, "0"},
      {&kAutomaticallyHideEn, "0"},
      {&kSoftName, "Zorv"},
      {&kDpiPopEn, "1"},
      {&kSleepTime, "10"},
      {&kPDTime, "30"},
      {&kSavePowerSelect, "0"},
      {&kLODHeight, "0"},
      {&kStraightLineCorrectEn, "0"},
      {&kRippleCtrlEn, "0"},
      {&kOverallLightControlEn, "1"},
      {&kOnlyOnePageVersion, "0"},
      {&kResetSleepTime, "10"},
      {&kResetPDTime, "30"},
      {&kResetLODHeight, "0"},
      {&kResetStraightLineCorrectEn, "0"},
      {&kResetRippleCtrlEn, "0"},
      {&kCloseOption, "0"},
      {&kRemind, "1"},
  };
  for (const Default& d : kDefaults) {
    // Both parts must match, as SleepTime stands in [Set] and in [Reset].
    if (d.key->section == key.section && d.key->key == key.key) return d.value;
  }
  return {};
}

SettingsFile::Completion SettingsFile::CompleteWithDefaults() {
  Completion result;
  // Must come before the loop, whose reads then find the keys missing and write them anew.
  if (auto notice = SetAsideWhenTooLarge(file_, read_limit::kIni, FileNotice::Instead::Factory))
    result.notices.push_back(std::move(*notice));
  for (const SettingKey& key : setting::kAll) {
    const std::string_view value = DefaultValue(key);
    // A missing key and an empty one both read as empty text; a value the user set is kept.
    if (value.empty() || !ReadText(key.section, key.key).empty()) continue;
    result.added.push_back(key);
    if (!WriteText(key.section, key.key, value)) result.written = false;
  }
  return result;
}

}  // namespace zorv
