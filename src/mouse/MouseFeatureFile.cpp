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


// Cuts the text to at most the given number of UTF-16 units and leaves a shorter one as it is,
// without padding. The count is in units, not characters, so a character outside the basic plane
// uses up two of them.
std::u16string FixedText(const std::string& text, size_t units) {
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() > units) wide.resize(units);
  return wide;
}

std::string ChipResetSection(int chipId) { return "ChipReset" + std::to_string(chipId); }

}  // namespace

// A file that cannot be read does not end the call: the reason goes into the notes and the notice,
// and the fields below are still assigned from what the section readers return. chipId has to be
// set before the call, because the gear list and the chip's notes are picked by it.
MouseFeatureRead MouseConfigModel::ReadMouseDeviceFeature(const std::filesystem::path& deviceFolder) {
  MouseFeatureRead read;
  const std::filesystem::path file = ResolvePathIgnoringCase(deviceFolder, mouse_file::kDeviceFeature);
  read.file = file;
  read.notice = SetAsideWhenTooLarge(
      file, read_limit::kIni, FileNotice::Instead::NothingToMouse,
      shippedFolder.empty() ? std::filesystem::path() : ResolvePathIgnoringCase(shippedFolder, mouse_file::kDeviceFeature));
  std::error_code ec;
  // The bytes only show whether the file can be read within the limit; the values come from the
  // section readers further down. The notice from the size check is looked at only when this read
  // fails.
  if (std::string bytes; ReadWholeFile(file, bytes, read_limit::kIni)) {
    read.read = true;
  } else if (read.notice) {
    read.notes.push_back(file.string() + " is too large to be read; nothing is sent to the mouse");
  } else {
    const bool there = std::filesystem::exists(file, ec);
    read.notes.push_back(file.string() + (there ? " cannot be read" : " is missing") +
                         "; its values read as missing and nothing is sent to the mouse");
    read.notice = FileNotice{.file = file,
                             .problem = there ? FileNotice::Problem::LeftAsItIs : FileNotice::Problem::Missing,
                             .instead = FileNotice::Instead::NothingToMouse};
  }

  // What the model can do: its buttons, lighting modes and the chips' gears, read once.
  const ModelCapabilities model = ReadModelCapabilities(file, kMouseMappedKeys);
  read.notes.insert(read.notes.end(), model.notes.begin(), model.notes.end());
  keyMap.fill(0);
  defaultFunctions.fill(0);
  for (int n = 0; n < kMouseMappedKeys; ++n) {
    keyMap[static_cast<size_t>(n)] = model.keys.deviceKey[static_cast<size_t>(n)];
    defaultFunctions[static_cast<size_t>(n)] = model.keys.defaultCode[static_cast<size_t>(n)];
  }
  keyCount = model.keys.keyCount;
  ledModeMap = model.ledModes.modes;
  deviceModeMask = model.ledModes.mask;
  gears = model.GearsOf(chipId);
  if (const auto chip = model.chips.find(chipId); chip != model.chips.end())
    read.notes.insert(read.notes.end(), chip->second.notes.begin(), chip->second.notes.end());

  const PrivateProfileSection config(file, "Config");
  ledModeSwitchEnable = TextToInt(config.Text("LED_MODE_SW_EN", kIniValueChars));
  writeTimes = TextToInt(config.Text("WriteTimes", kIniValueChars));
  if (writeTimes < 1) writeTimes = 4;
  // SwitchOffStagesBeyondPageCount acts only on a count from 1 to kDpiStages - 1, so zero, a
  // negative number or a larger one leaves the stages as they are.
  pageStageCount = TextToInt(config.Text("UI_DPI_GEAR_NUM", kIniValueChars));
  remoteFirmwareVersion = FixedText(config.Text("RemoteFirmWareVersion", kIniValueChars), 8);
  remoteCustomVersion = FixedText(config.Text("RemoteCustomVersion", kIniValueChars), 16);
  dongleFirmwareVersion = FixedText(config.Text("DongleFirmWareVersion", kIniValueChars), 8);

  const PrivateProfileSection random(file, "RANDOM");
  // Each stamp keeps the low 16 bits of its number, so 65537 in the file becomes 1.
  for (int i = 0; i < kMouseKeyMaps; ++i) {
    stamps[static_cast<size_t>(i)] =
        static_cast<uint16_t>(TextToInt(random.Text("Profile" + std::to_string(i), kIniValueChars)));
  }
  return read;
}

LedEnableRows ReadMouseLedEnable(const std::filesystem::path& deviceFolder) {
  return ReadModelCapabilities(ResolvePathIgnoringCase(deviceFolder, mouse_file::kDeviceFeature)).ledRows;
}

int StoredChipId(const std::filesystem::path& featureFile) { return ReadModelCapabilities(featureFile).StoredChip(); }

// Overwrites only the gears the file names. A profile without a key keeps its gears, a short list
// such as "3,5" sets stages 0 and 1 alone, and fields beyond the last stage are ignored. The
// numbers are stored as read; bringing them into the gear list's range is the work of
// ClampStageGears.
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

// Writes one key per profile with the gears joined by commas, so stages at gears 2, 4 and 6 begin
// the line "2,4,6". LoadChipReset reads these lines back when its prefix is "profile". With no
// chip known it reports success without writing.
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
