/*
 * Turns a model's feature file into a ModelCapabilities and reports what is wrong with it.
 * ReadModelCapabilities lists the section names first, because they tell which chip numbers exist,
 * then fetches the wanted sections together and hands each to its own reader. Those readers keep
 * going on bad values and append a line to the notes of the model or of the chip.
 * ModelFeatureProblems later gathers these notes and adds its own checks, while
 * ReadDeviceEventMaps keeps just two maps of the result.
 */
#include "deviceconfig/ModelCapabilities.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

using Section = PrivateProfileSection;

// The number n of a section "<prefix><n>" (prefix matched ignoring case, n of 1..4 digits);
// -1 for any other name.
int NumberedSection(const std::string& section, std::string_view prefix) {
  // A bare prefix without a number is refused here too, so "Chip" alone gives -1.
  if (section.size() <= prefix.size() || !EqualsIgnoreAsciiCase(section.substr(0, prefix.size()), prefix))
    return -1;
  const std::string digits = section.substr(prefix.size());
  // Four digits keep the number far inside the range of int. The digit test also keeps
  // "ChipReset2" from counting as a "Chip" section, since "Reset2" remains after the prefix.
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return TextToInt(digits);
}

// A gear value "text,dpi,code": the text without tabs and without blanks around it.
DpiGear ParseGear(const std::string& value) {
  const std::vector<std::string> fields = SplitString(value, ",");
  DpiGear gear;
  std::string text = fields[0];
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  gear.text = Trim(text);
  // Fields that are absent leave 0, so "800" alone gives dpi 0 and code 0, which pass the range
  // check in ReadChip.
  if (fields.size() > 1) gear.dpi = TextToInt(fields[1]);
  if (fields.size() > 2) gear.code = TextToInt(fields[2]);
  return gear;
}

void ReadChip(const Section& section, const std::string& name, ChipGears& chip) {
  std::vector<std::string>& notes = chip.notes;
  int count = TextToInt(section.Text("DPI_GEAR_NUM", kIniValueChars));
  if (count < 0 || count > kMaxDpiGears) {
    notes.push_back("[" + name + "] DPI_GEAR_NUM " + std::to_string(count) + " is outside 0.." +
                    std::to_string(kMaxDpiGears));
    // Bounds the loop below: a count of 300 is noted and read as 256, a negative one as 0.
    count = std::clamp(count, 0, kMaxDpiGears);
  }
  for (int g = 1; g <= count; ++g) {
    DpiGear gear = ParseGear(section.Text(std::to_string(g), kIniValueChars));
    if (gear.code < 0 || gear.code > 3 || gear.dpi < 0 || gear.dpi > 0xFFFF) {
      notes.push_back("[" + name + "] gear " + std::to_string(g) +
                      ": the DPI value must lie in 0..65535 and the code in 0..3");
    }
    // A gear out of range is added all the same, so that gear g stays at gears[g - 1].
    chip.gears.push_back(std::move(gear));
  }
}

void ReadKeys(const Section& section, int keyLimit, ModelCapabilities& model) {
  ModelKeyMap& keys = model.keys;
  for (int n = 1; n <= kModelMappedKeys; ++n) {
    const std::string number = std::to_string(n);
    keys.deviceKey[static_cast<size_t>(n - 1)] = TextToInt(section.Text("K" + number + "_MAP", kIniValueChars));
    keys.defaultCode[static_cast<size_t>(n - 1)] = TextToInt(section.Text("K" + number + "_DEF", kIniValueChars));
  }
  keys.keyCount = TextToInt(section.Text("KeyNum", kIniValueChars));
  if (keys.keyCount < 0 || keys.keyCount > keyLimit) {
    model.notes.push_back("[KEYMAP] KeyNum " + std::to_string(keys.keyCount) + " is outside 0.." +
                          std::to_string(keyLimit) + "; only keys 0.." + std::to_string(keyLimit - 1) +
                          " are sent");
  }
  // The count is clamped for this loop only; keyCount keeps the file's value. As n indexes
  // deviceKey, keyLimit must not exceed kModelMappedKeys.
  for (int n = 0; n < std::clamp(keys.keyCount, 0, keyLimit); ++n) {
    const int number = keys.deviceKey[static_cast<size_t>(n)];
    if (number < 1 || number > kModelMappedKeys) {
      model.notes.push_back("[KEYMAP] K" + std::to_string(n + 1) + "_MAP " + std::to_string(number) +
                            " is no device key 1.." + std::to_string(kModelMappedKeys) + "; the key is not sent");
    }
  }
}

void ReadLighting(const Section& ledMap, const Section& ledEnable, ModelCapabilities& model) {
  uint32_t mask = 0;
  for (int i = 0; i < kLedModes; ++i) {
    const int value = TextToInt(ledMap.Text("LED" + std::to_string(i) + "_MAP", kIniValueChars));
    model.deviceLedModes[i] = value;
    const int code = value & 0xFF;
    model.ledModes.modes[i] = code;
    // Code 0 must be skipped, as it would shift by a negative amount. For example, value 261
    // (0x105) has code 5 and sets bit 4, mask 0x0010; code 17 sets bit 16, which the cut to 16
    // bits drops.
    if (code != 0) mask |= 1u << ((code - 1) % 32);
    model.ledRows[i] = SplitString(ledEnable.Text(std::to_string(i), kIniValueChars), ",");
  }
  model.ledModes.mask = static_cast<uint16_t>(mask & 0xFFFF);
}

}  // namespace

std::map<int, int> ModelKeyMap::PageKeys() const {
  std::map<int, int> pageKeys;
  // emplace leaves an existing entry alone, so the smallest page key wins: with K1_MAP and K4_MAP
  // both 3, button 3 maps to page key 0.
  for (int n = 0; n < kModelMappedKeys; ++n) pageKeys.emplace(deviceKey[static_cast<size_t>(n)], n);
  return pageKeys;
}

const std::vector<DpiGear>& ModelCapabilities::GearsOf(int chip) const {
  // Static because a reference is returned: the empty list has to outlive the call.
  static const std::vector<DpiGear> kNone;
  const auto found = chips.find(chip);
  return found != chips.end() ? found->second.gears : kNone;
}

int ModelCapabilities::StoredChip() const {
  // With resets 2, 1 and chips 3, 1 the answer is 1, since chip 2 has no gear list; with reset 2
  // alone it is 3, the first chip.
  for (const int chip : chipResets) {
    if (std::find(chipOrder.begin(), chipOrder.end(), chip) != chipOrder.end()) return chip;
  }
  return chipOrder.empty() ? -1 : chipOrder.front();
}

ModelCapabilities ReadModelCapabilities(const std::filesystem::path& featureFile, int keyLimit) {
  ModelCapabilities model;
  std::error_code ec;
  // This read only tests access and its bytes are dropped. A file that does not exist gets no note
  // here.
  if (std::string bytes; std::filesystem::exists(featureFile, ec) && !ReadWholeFile(featureFile, bytes)) {
    model.notes.push_back(featureFile.string() + " cannot be read; its values read as missing");
  }
  model.sections = PrivateProfile::GetSectionNames(featureFile);
  for (const std::string& section : model.sections) {
    if (const int chip = NumberedSection(section, "ChipReset"); chip >= 0) model.chipResets.push_back(chip);
    if (const int chip = NumberedSection(section, "Chip"); chip >= 0) model.chipOrder.push_back(chip);
  }
  // Every section wanted, from one more read of the file: the chips' under their own names.
  std::vector<std::string> chipNames;
  for (const int chip : model.chipOrder) chipNames.push_back("Chip" + std::to_string(chip));
  std::vector<std::string_view> wanted{"KEYMAP", "LEDMAP", "LEDEN"};
  // The views point into chipNames, which must therefore be complete before this line and stay
  // unchanged until the sections are read.
  wanted.insert(wanted.end(), chipNames.begin(), chipNames.end());
  // Results are used in the order of `wanted`: 0 to 2 are the fixed sections, and chip c is at 3 +
  // c.
  const std::vector<std::vector<PrivateProfile::Entry>> read = PrivateProfile::GetSections(featureFile, wanted);
  ReadKeys(Section(read[0]), keyLimit, model);
  ReadLighting(Section(read[1]), Section(read[2]), model);
  for (size_t c = 0; c < chipNames.size(); ++c) {
    const int chip = model.chipOrder[c];
    if (model.chips.count(chip) != 0) continue;  // the first section of a number stands
    ReadChip(Section(read[3 + c]), chipNames[c], model.chips[chip]);
  }
  return model;
}

DeviceFeatureMaps::Maps ReadDeviceEventMaps(const std::filesystem::path& mouseFolder) {
  const ModelCapabilities model = ReadModelCapabilities(mouseFolder / "Config" / "DeviceFeature.ini");
  // Takes the LED values as written, not their low bytes, and drops the notes.
  return {model.keys.PageKeys(), model.deviceLedModes};
}

std::vector<std::string> ModelFeatureProblems(const ModelCapabilities& model, size_t ledRowElements, bool mouse) {
  std::vector<std::string> problems = model.notes;
  // Chip notes are kept apart from the model's own, so they are joined here, in ascending chip
  // number.
  for (const auto& [chip, gears] : model.chips) problems.insert(problems.end(), gears.notes.begin(), gears.notes.end());
  const auto has = [&](std::string_view name) {
    return std::any_of(model.sections.begin(), model.sections.end(),
                       [&](const std::string& s) { return EqualsIgnoreAsciiCase(s, name); });
  };
  std::vector<std::string_view> needed{"LEDMAP", "LEDEN", "Config", "RANDOM"};
  if (mouse) needed.push_back("KEYMAP");
  for (const std::string_view name : needed) {
    if (!has(name)) problems.push_back("no [" + std::string(name) + "] section");
  }
  if (mouse && model.chipOrder.empty()) problems.push_back("no [Chip<n>] section");
  // Also catches a missing KeyNum, which reads as 0; a negative one is reported here in addition
  // to its note from ReadKeys.
  if (mouse && model.keys.keyCount < 1) problems.push_back("[KEYMAP] KeyNum names no key");
  for (const auto& [mode, row] : model.ledRows) {
    // A missing row is caught as well, because it splits into one empty element.
    if (row.size() != ledRowElements) {
      problems.push_back("[LEDEN] " + std::to_string(mode) + " holds " + std::to_string(row.size()) +
                         " elements, the lighting page reads " + std::to_string(ledRowElements));
    }
  }
  return problems;
}

}  // namespace zorv
