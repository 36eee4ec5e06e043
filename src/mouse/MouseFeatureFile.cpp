// The mouse sections of Config/DeviceFeature.ini: the key map, the lighting mode map, the
// model's settings, the sensor chips' gear lists and remembered stage gears, the stamps and
// the lighting page's rows.

#include <algorithm>
#include <system_error>

#include "mouse/MouseConfigModel.h"
#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {


std::u16string FixedText(const std::string& text, size_t units) {
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() > units) wide.resize(units);
  return wide;
}

std::string ChipSection(int chipId) { return "Chip" + std::to_string(chipId); }
std::string ChipResetSection(int chipId) { return "ChipReset" + std::to_string(chipId); }

// A gear value "text,dpi,code": the text without tabs and without blanks around it.
DpiGear ParseGear(const std::string& value) {
  const std::vector<std::string> fields = SplitString(value, ",");
  DpiGear gear;
  std::string text = fields[0];
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  gear.text = Trim(text);
  if (fields.size() > 1) gear.dpi = TextToInt(fields[1]);
  if (fields.size() > 2) gear.code = TextToInt(fields[2]);
  return gear;
}

}  // namespace

MouseFeatureRead MouseConfigModel::ReadMouseDeviceFeature(const std::filesystem::path& deviceFolder) {
  MouseFeatureRead read;
  const std::filesystem::path file = ResolvePathIgnoringCase(deviceFolder, mouse_file::kDeviceFeature);
  read.file = file;
  read.setAside = SetAsideWhenTooLarge(
      file, read_limit::kIni, FileNotice::Instead::NothingToMouse,
      shippedFolder.empty() ? std::filesystem::path() : ResolvePathIgnoringCase(shippedFolder, mouse_file::kDeviceFeature));
  std::error_code ec;
  if (std::string bytes; ReadWholeFile(file, bytes, read_limit::kIni)) {
    read.read = true;
  } else if (read.setAside) {
    read.notes.push_back(file.string() + " is too large to be read; nothing is sent to the mouse");
  } else {
    read.notes.push_back(file.string() + (std::filesystem::exists(file, ec) ? " cannot be read" : " is missing") +
                         "; its values read as missing and nothing is sent to the mouse");
  }

  const PrivateProfileSection keys(file, "KEYMAP");
  keyMap.fill(0);
  defaultFunctions.fill(0);
  for (int n = 1; n <= kMouseMappedKeys; ++n) {
    const std::string number = std::to_string(n);
    keyMap[static_cast<size_t>(n - 1)] = TextToInt(keys.Text("K" + number + "_MAP", kIniValueChars));
    defaultFunctions[static_cast<size_t>(n - 1)] =
        TextToInt(keys.Text("K" + number + "_DEF", kIniValueChars));
  }
  keyCount = TextToInt(keys.Text("KeyNum", kIniValueChars));
  if (keyCount < 0 || keyCount > kMouseMappedKeys) {
    read.notes.push_back("[KEYMAP] KeyNum " + std::to_string(keyCount) + " is outside 0.." +
                         std::to_string(kMouseMappedKeys) + "; only keys 0.." +
                         std::to_string(kMouseMappedKeys - 1) + " are sent");
  }
  for (int n = 0; n < std::clamp(keyCount, 0, kMouseMappedKeys); ++n) {
    const int number = keyMap[static_cast<size_t>(n)];
    if (number < 1 || number > kMouseDeviceKeys) {
      read.notes.push_back("[KEYMAP] K" + std::to_string(n + 1) + "_MAP " + std::to_string(number) +
                           " is no device key 1.." + std::to_string(kMouseDeviceKeys) +
                           "; the key is not sent");
    }
  }

  LedModeMap modes = ReadLedModeMap(file);
  ledModeMap = std::move(modes.modes);
  deviceModeMask = modes.mask;

  const PrivateProfileSection config(file, "Config");
  ledModeSwitchEnable = TextToInt(config.Text("LED_MODE_SW_EN", kIniValueChars));
  writeTimes = TextToInt(config.Text("WriteTimes", kIniValueChars));
  if (writeTimes < 1) writeTimes = 4;
  pageStageCount = TextToInt(config.Text("UI_DPI_GEAR_NUM", kIniValueChars));
  remoteFirmwareVersion = FixedText(config.Text("RemoteFirmWareVersion", kIniValueChars), 8);
  remoteCustomVersion = FixedText(config.Text("RemoteCustomVersion", kIniValueChars), 16);
  dongleFirmwareVersion = FixedText(config.Text("DongleFirmWareVersion", kIniValueChars), 8);

  const std::string chip = ChipSection(chipId);
  const PrivateProfileSection gearList(file, chip);
  int count = TextToInt(gearList.Text("DPI_GEAR_NUM", kIniValueChars));
  if (count < 0 || count > kMaxDpiGears) {
    read.notes.push_back("[" + chip + "] DPI_GEAR_NUM " + std::to_string(count) + " is outside 0.." +
                         std::to_string(kMaxDpiGears));
    count = std::clamp(count, 0, kMaxDpiGears);
  }
  gears.clear();
  for (int g = 1; g <= count; ++g) {
    DpiGear gear = ParseGear(gearList.Text(std::to_string(g), kIniValueChars));
    if (gear.code < 0 || gear.code > 3 || gear.dpi < 0 || gear.dpi > 0xFFFF) {
      read.notes.push_back("[" + chip + "] gear " + std::to_string(g) +
                           ": the DPI value must lie in 0..65535 and the code in 0..3");
    }
    gears.push_back(std::move(gear));
  }

  const PrivateProfileSection random(file, "RANDOM");
  for (int i = 0; i < kMouseKeyMaps; ++i) {
    stamps[static_cast<size_t>(i)] =
        static_cast<uint16_t>(TextToInt(random.Text("Profile" + std::to_string(i), kIniValueChars)));
  }
  return read;
}

LedEnableRows ReadMouseLedEnable(const std::filesystem::path& deviceFolder) {
  return ReadLedRows(ResolvePathIgnoringCase(deviceFolder, mouse_file::kDeviceFeature));
}

int StoredChipId(const std::filesystem::path& featureFile) {
  const std::vector<std::string> sections = PrivateProfile::GetSectionNames(featureFile);
  const auto chipOf = [](const std::string& section, std::string_view prefix) {
    if (section.size() <= prefix.size() || !EqualsIgnoreAsciiCase(section.substr(0, prefix.size()), prefix))
      return -1;
    const std::string digits = section.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 4)
      return -1;
    return TextToInt(digits);
  };
  const auto hasGears = [&](int chip) {
    return std::any_of(sections.begin(), sections.end(),
                       [&](const std::string& s) { return chipOf(s, "Chip") == chip; });
  };
  for (const std::string& section : sections) {
    if (const int chip = chipOf(section, "ChipReset"); chip >= 0 && hasGears(chip)) return chip;
  }
  for (const std::string& section : sections) {
    if (const int chip = chipOf(section, "Chip"); chip >= 0) return chip;
  }
  return -1;
}

void MouseConfigModel::LoadChipReset(const std::filesystem::path& featureFile, std::string_view prefix) {
  const PrivateProfileSection section(featureFile, ChipResetSection(chipId));
  for (int p = 0; p < kMouseProfiles; ++p) {
    const std::string key = std::string(prefix) + std::to_string(p);
    if (!section.Has(key)) continue;
    const std::vector<std::string> fields = SplitString(section.Text(key, kIniValueChars), ",");
    auto& stages = adv[static_cast<size_t>(p)].stages;
    for (size_t j = 0; j < fields.size() && j < stages.size(); ++j) stages[j].gear = TextToInt(fields[j]);
  }
}

bool MouseConfigModel::SaveChipReset(const std::filesystem::path& featureFile) const {
  if (chipId < 0) return true;  // no chip known: nothing to remember the gears for
  std::vector<PrivateProfile::Entry> entries;
  for (int p = 0; p < kMouseProfiles; ++p) {
    std::string line;
    for (const DpiStage& stage : adv[static_cast<size_t>(p)].stages) {
      if (!line.empty()) line += ",";
      line += std::to_string(stage.gear);
    }
    entries.emplace_back("profile" + std::to_string(p), std::move(line));
  }
  return PrivateProfile::WriteEntries(featureFile, ChipResetSection(chipId), entries);
}

}  // namespace zorv
