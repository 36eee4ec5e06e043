#pragma once

// The program-wide settings file res/Set.ini. Values are read when needed (not cached):
// every value is read as text of at most 259 characters with no default, so a missing
// file, section or key reads as an empty text, and numbers are taken from that text by
// the runtime's text-to-integer rule (so every number defaults to 0). Numbers are written
// as "%d". Writes go to the file at once; a failed write is not reported to the user.
// At start the program completes a missing or incomplete file with the shipped values
// (CompleteWithDefaults).

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "PrivateProfile.h"
#include "platform/FileNotice.h"

namespace zorv {

struct SettingKey {
  std::string_view section;
  std::string_view key;
  bool numeric;
};

namespace setting {
// [Init]
inline constexpr SettingKey kMutexName{"Init", "MutexName", false};
inline constexpr SettingKey kResPath{"Init", "ResPath", false};
inline constexpr SettingKey kPreResPath1{"Init", "PreResPath1", false};
inline constexpr SettingKey kPreResPath2{"Init", "PreResPath2", false};
// [Set]
inline constexpr SettingKey kLanguage{"Set", "Language", true};
inline constexpr SettingKey kAutomaticallyOpenEn{"Set", "AutomaticallyOpenEn", true};
inline constexpr SettingKey kAutomaticallyHideEn{"Set", "AutomaticallyHideEn", true};
inline constexpr SettingKey kSoftName{"Set", "SoftName", false};
inline constexpr SettingKey kDpiPopEn{"Set", "DpiPopEn", true};
inline constexpr SettingKey kSleepTime{"Set", "SleepTime", true};
inline constexpr SettingKey kPDTime{"Set", "PDTime", true};
inline constexpr SettingKey kSavePowerSelect{"Set", "SavePowerSelect", true};
inline constexpr SettingKey kLODHeight{"Set", "LODHeight", true};
inline constexpr SettingKey kStraightLineCorrectEn{"Set", "StraightLineCorrectEn", true};
inline constexpr SettingKey kRippleCtrlEn{"Set", "RippleCtrlEn", true};
inline constexpr SettingKey kOverallLightControlEn{"Set", "OverallLightControlEn", true};
inline constexpr SettingKey kOnlyOnePageVersion{"Set", "OnlyOnePageVersion", true};
// [Reset]: factory values, never written by the program.
inline constexpr SettingKey kResetSleepTime{"Reset", "SleepTime", false};  // copied as text
inline constexpr SettingKey kResetPDTime{"Reset", "PDTime", true};
inline constexpr SettingKey kResetLODHeight{"Reset", "LODHeight", true};
inline constexpr SettingKey kResetStraightLineCorrectEn{"Reset", "StraightLineCorrectEn", true};
inline constexpr SettingKey kResetRippleCtrlEn{"Reset", "RippleCtrlEn", true};
// [CloseConfig]
inline constexpr SettingKey kCloseOption{"CloseConfig", "CloseOption", true};
inline constexpr SettingKey kRemind{"CloseConfig", "Remind", true};

inline constexpr std::array kAll{
    kMutexName,      kResPath,           kPreResPath1,         kPreResPath2,
    kLanguage,       kAutomaticallyOpenEn, kAutomaticallyHideEn, kSoftName,
    kDpiPopEn,       kSleepTime,         kPDTime,              kSavePowerSelect,
    kLODHeight,      kStraightLineCorrectEn, kRippleCtrlEn,    kOverallLightControlEn,
    kOnlyOnePageVersion, kResetSleepTime, kResetPDTime,        kResetLODHeight,
    kResetStraightLineCorrectEn, kResetRippleCtrlEn, kCloseOption, kRemind,
};
}  // namespace setting

class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path file) : file_(std::move(file)) {}
  // <programFolder>/res/Set.ini
  static SettingsFile InProgramFolder(const std::filesystem::path& programFolder);

  const std::filesystem::path& path() const { return file_; }

  std::string Text(const SettingKey& key) const { return ReadText(key.section, key.key); }
  int Int(const SettingKey& key) const { return ReadInt(key.section, key.key); }
  bool Write(const SettingKey& key, std::string_view text) { return WriteText(key.section, key.key, text); }
  bool Write(const SettingKey& key, int value) { return WriteInt(key.section, key.key, value); }

  std::string ReadText(std::string_view section, std::string_view key) const;
  int ReadInt(std::string_view section, std::string_view key) const;
  bool WriteText(std::string_view section, std::string_view key, std::string_view text);
  bool WriteInt(std::string_view section, std::string_view key, int value);

  // One section read once, for reading many of its keys: each value as Text and Int give it.
  // Only keys of that section are asked for.
  class Section {
   public:
    Section(const std::filesystem::path& file, std::string_view name) : values_(file, name) {}
    std::string Text(const SettingKey& key) const { return values_.Text(key.key, kIniValueChars); }
    int Int(const SettingKey& key) const;

   private:
    PrivateProfileSection values_;
  };
  Section ReadSection(std::string_view name) const { return Section(file_, name); }

  // The [Set] keys whose names contain "link_", with their values, in file order.
  std::vector<PrivateProfile::Entry> LinkEntries() const;

  // The value the program ships with for a key of setting::kAll.
  static std::string_view DefaultValue(const SettingKey& key);
  // Writes every key of setting::kAll that the file lacks, or holds empty, with the value the
  // program ships with (a missing file is made whole). The keys it wrote; `written` false
  // when a write failed (the program folder cannot be written). A file larger than a settings
  // file can be is renamed aside first and made anew; `notices` tells the user of it.
  struct Completion {
    std::vector<SettingKey> added;
    bool written = true;
    std::vector<FileNotice> notices;
  };
  Completion CompleteWithDefaults();

 private:
  std::filesystem::path file_;
};

// One number of the settings file that the user changes in steps (a slider dragged, a
// number typed): the window shows and keeps every step at once, and writes the file once
// per finished change (the slider let go, Enter, the focus leaving the edit), and only
// when the value differs from the one this keeper read or wrote last.
class SettledSetting {
 public:
  SettledSetting(std::filesystem::path file, SettingKey key) : file_(std::move(file)), key_(key) {}
  // Reads the file's value; it counts as stored.
  int Load();
  // Writes `value` unless it is the stored one; false only when a write failed.
  bool Store(int value);

 private:
  SettingsFile file_;
  SettingKey key_;
  bool known_ = false;
  int stored_ = 0;
};

}  // namespace zorv
