// The mouse sections of DeviceFeature.ini: the sample mouse, the edge cases of each section,
// the lighting page's rows and the chips' remembered stage gears.
#include <gtest/gtest.h>

#include <regex>

#include "MouseFixture.h"
#include "deviceconfig/ModelCapabilities.h"
#include "mouse/MouseConfigModel.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using test::MouseFolder;

// The chip id is set before the read because gears come from the section named after it, here
// [Chip6]; with a chip that has no section the gear list would be empty.
TEST(MouseFeatureFile, TheSampleMouseDescribesItsKeysLightingAndSensor) {
  MouseConfigModel model;
  model.chipId = 6;
  const MouseFeatureRead read = model.ReadMouseDeviceFeature(test::SampleMouseFolder());
  EXPECT_TRUE(read.ok()) << (read.notes.empty() ? "" : read.notes.front());
  EXPECT_EQ(model.keyCount, 8);
  // Page key to device key, counted from 1 as in the file; the eight entries past the key count
  // stay 0. The writer counts from 0, so page key 2, mapped to 5, is sent as device key 4.
  EXPECT_EQ(model.keyMap, (std::array<int, 16>{1, 2, 5, 4, 3, 6, 7, 8}));
  EXPECT_EQ(model.defaultFunctions, (std::array<int, 16>{1, 3, 2, 4, 5, 6, 22, 10}));
  EXPECT_EQ(model.ledModeMap.size(), 14u);
  EXPECT_EQ(model.ledModeMap.at(7), 8);
  // A device mode of 0 marks a page mode this model lacks; the entry stays in the map.
  EXPECT_EQ(model.ledModeMap.at(8), 0);
  // Device mode n sets bit n - 1, so modes 1 to 8 give 0x00FF.
  EXPECT_EQ(model.deviceModeMask, 0x00FF);
  EXPECT_EQ(model.writeTimes, 2);
  EXPECT_EQ(model.pageStageCount, 6);
  EXPECT_EQ(model.ledModeSwitchEnable, 1);
  // Fatal on a mismatch, since front() and back() below need a list that is not empty.
  ASSERT_EQ(model.GearCount(), 16);
  EXPECT_EQ(model.gears.front(), (DpiGear{"400", 400, 0}));
  EXPECT_EQ(model.gears.back(), (DpiGear{"26000", 26000, 3}));
  EXPECT_EQ(model.remoteCustomVersion, u"ZORV-MA-0001");
  EXPECT_EQ(model.stamps, (std::array<uint16_t, 4>{}));
}

// One feature file per case, with what the model takes from it.
TEST(MouseFeatureFile, EdgeCasesOfEachSection) {
  // Each case carries its own check because each looks at different fields of the model or at the
  // notes of the read.
  struct Case {
    const char* name;
    const char* ini;
    int chipId;
    std::function<void(const MouseConfigModel&, const MouseFeatureRead&)> check;
  };
  const Case cases[] = {
      {"modes that exist set their bits", "[LEDMAP]\nLED0_MAP=1\nLED1_MAP=3\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) {
         // The file names two modes, yet all 14 page modes get an entry; those without a line read
         // as 0.
         EXPECT_EQ(m.ledModeMap.size(), 14u);
         EXPECT_EQ(m.ledModeMap.at(0), 1);
         EXPECT_EQ(m.ledModeMap.at(1), 3);
         EXPECT_EQ(m.ledModeMap.at(13), 0);
         // Device mode 1 sets bit 0 and device mode 3 sets bit 2: 1 + 4 = 5. Modes mapped to 0 add
         // no bit.
         EXPECT_EQ(m.deviceModeMask, 0x0005);
       }},
      {"no repeat count is four", "[Config]\nUI_DPI_GEAR_NUM=4\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) {
         EXPECT_EQ(m.writeTimes, 4);
         EXPECT_EQ(m.pageStageCount, 4);
       }},
      {"repeat count 0 is four", "[Config]\nWriteTimes=0\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) { EXPECT_EQ(m.writeTimes, 4); }},
      {"repeat count 1 stays", "[Config]\nWriteTimes=1\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) { EXPECT_EQ(m.writeTimes, 1); }},
      {"gear text without blanks and tabs", "[Chip6]\nDPI_GEAR_NUM=1\n1= \t400 \t,400,0\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead& r) {
         EXPECT_EQ(m.gears, (std::vector<DpiGear>{{"400", 400, 0}}));
         EXPECT_TRUE(r.ok());
       }},
      {"only the counted gears",
       "[Chip7]\nDPI_GEAR_NUM=3\n1=100,100,0\n2=200,200,1\n3=300,300,2\n4=400,400,3\n", 7,
       [](const MouseConfigModel& m, const MouseFeatureRead&) {
         // DPI_GEAR_NUM decides the length, so the fourth line of the section is ignored.
         ASSERT_EQ(m.GearCount(), 3);
         EXPECT_EQ(m.gears[2], (DpiGear{"300", 300, 2}));
       }},
      {"missing fields read as 0", "[Chip6]\nDPI_GEAR_NUM=2\n1=800\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) {
         // Gear 1 has only its text and gear 2 has no line at all. Both still take a place, which
         // keeps the list as long as the file's count and later gear numbers in step.
         EXPECT_EQ(m.gears, (std::vector<DpiGear>{{"800", 0, 0}, {"", 0, 0}}));
       }},
      {"another chip's section is not this chip's", "[Chip6]\nDPI_GEAR_NUM=2\n1=1,1,0\n2=2,2,0\n", 9,
       [](const MouseConfigModel& m, const MouseFeatureRead&) { EXPECT_EQ(m.GearCount(), 0); }},
      {"a huge gear count is capped", "[Chip6]\nDPI_GEAR_NUM=100000000\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead& r) {
         // The count comes straight from the file, so the cap keeps a damaged one from building a
         // list of 100 million gears. The cut is reported through ok().
         EXPECT_EQ(m.GearCount(), kMaxDpiGears);
         EXPECT_FALSE(r.ok());
       }},
      {"a code beyond two bits is noted", "[Chip6]\nDPI_GEAR_NUM=1\n1=400,400,5\n", 6,
       [](const MouseConfigModel&, const MouseFeatureRead& r) { EXPECT_EQ(r.notes.size(), 1u); }},
      {"a key count above 12 is noted",
       "[KEYMAP]\nKeyNum=14\nK1_MAP=1\nK2_MAP=2\nK3_MAP=3\nK4_MAP=4\nK5_MAP=5\n"
       "K6_MAP=6\nK7_MAP=7\nK8_MAP=8\nK9_MAP=9\nK10_MAP=10\nK11_MAP=11\nK12_MAP=12\n",
       6,
       [](const MouseConfigModel& m, const MouseFeatureRead& r) {
         // The count is kept as read and only noted. K1 to K12 all name valid device keys, so the
         // single note is the one for the count.
         EXPECT_EQ(m.keyCount, 14);
         EXPECT_EQ(r.notes.size(), 1u);
       }},
      {"a device key outside 1..16 is noted", "[KEYMAP]\nKeyNum=2\nK1_MAP=17\nK2_MAP=2\nK3_MAP=99\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead& r) {
         // The bad value is noted but neither corrected nor cleared.
         EXPECT_EQ(m.keyMap[0], 17);
         EXPECT_EQ(r.notes.size(), 1u);  // K3 is beyond the key count
       }},
      {"version texts are cut", "[Config]\nRemoteFirmWareVersion=0123456789\nRemoteCustomVersion=Ünïcödé\n",
       6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) {
         // Cut to eight characters. The custom version has no such short limit: the sample's
         // twelve characters come through whole.
         EXPECT_EQ(m.remoteFirmwareVersion, u"01234567");
         EXPECT_EQ(m.remoteCustomVersion, u"Ünïcödé");
       }},
      {"stamps keep 16 bits", "[RANDOM]\nProfile0=65536\nProfile1=65535\nprofile3=7\n", 6,
       [](const MouseConfigModel& m, const MouseFeatureRead&) {
         // Only the low 16 bits are kept: 65536 is 0x10000 and becomes 0, while 65535 fits. The
         // missing Profile2 reads as 0, and profile3 is found although its case differs.
         EXPECT_EQ(m.stamps, (std::array<uint16_t, 4>{0, 65535, 0, 7}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseFolder folder;
    folder.Write("DeviceFeature.ini", c.ini);
    MouseConfigModel model;
    model.chipId = c.chipId;
    // A leftover gear shows that the read replaces the list instead of adding to it.
    model.gears = {{"stale", 1, 1}};  // what another mouse left
    const MouseFeatureRead read = model.ReadMouseDeviceFeature(folder.path());
    c.check(model, read);
  }
}

// The catalogue's check of a model folder: each fault of a feature file is told, and the
// sample's file is complete.
TEST(MouseFeatureFile, AnIncompleteModelFileIsToldWhatItLacks) {
  const std::string sample = test::ReadFileBytes(test::SampleMouseFolder() / "Config/DeviceFeature.ini");
  const auto problems = [](const std::string& ini) {
    MouseFolder folder;
    folder.Write("DeviceFeature.ini", ini);
    const ModelCapabilities model = ReadModelCapabilities(folder.Feature(), kMouseMappedKeys);
    std::string text;
    // All problems are joined into one text, so an empty string means a complete file and a case
    // can search for its message among others.
    for (const std::string& p : ModelFeatureProblems(model, kMouseLedRowElements, true)) text += p + "; ";
    return text;
  };
  EXPECT_EQ(problems(sample), "");
  const struct {
    const char* name;
    const char* pattern;
    const char* replacement;
    const char* told;
  } cases[] = {
      {"a short lighting row", "\n3=(MouseLedMode3),([^,]*),.*", "\n3=$1,$2,1",
       "[LEDEN] 3 holds 3 elements, the lighting page reads 31"},
      {"no stamps", "\\[RANDOM\\]", "[RANDOMS]", "no [RANDOM] section"},
      {"no chip", "\\[Chip6\\]", "[Chips]", "no [Chip<n>] section"},
      {"no keys", "KeyNum=8", "KeyNum=0", "[KEYMAP] KeyNum names no key"},
      {"a key beyond the page's", "KeyNum=8", "KeyNum=13", "[KEYMAP] KeyNum 13 is outside 0..12"},
      {"a gear out of range", "\n16=26000,26000,3", "\n16=26000,70000,3", "[Chip6] gear 16: the DPI value must lie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dot of an ECMAScript pattern does not match a line end, so ".*" in the lighting case
    // stops at the end of its row. $1 and $2 put the first two elements back, leaving three.
    const std::string damaged = std::regex_replace(sample, std::regex(c.pattern), c.replacement);
    // A pattern that no longer matches the sample would leave it undamaged; this reports that
    // directly, before the search for the message fails for an unclear reason.
    ASSERT_NE(damaged, sample);
    EXPECT_NE(problems(damaged).find(c.told), std::string::npos) << problems(damaged);
  }
}

TEST(MouseFeatureFile, LedEnableRowsAreThoseOfTheFolderReadLast) {
  const LedEnableRows sample = ReadMouseLedEnable(test::SampleMouseFolder());
  ASSERT_EQ(sample.size(), 14u);
  EXPECT_EQ(sample.at(0).size(), 31u);
  EXPECT_EQ(sample.at(0)[0], "MouseLedMode0");
  EXPECT_EQ(sample.at(0)[2], "1");
  EXPECT_EQ(sample.at(9)[2], "0");

  MouseFolder other;
  other.Write("DeviceFeature.ini", "[LEDEN]\n0=OnlyMode,Only.png,1\n");
  const LedEnableRows rows = ReadMouseLedEnable(other.path());
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows.at(0), (std::vector<std::string>{"OnlyMode", "Only.png", "1"}));
  // A row missing from the file is one empty text, not an empty list and not the sample's row read
  // before. Element 0 exists, but a reader of element 2 must check the size first.
  EXPECT_EQ(rows.at(5), (std::vector<std::string>{""}));
}

TEST(MouseFeatureFile, ChipResetLinesRememberTheStageGearsOfAChip) {
  MouseFolder folder;
  MouseConfigModel model = test::LoadedModel(folder.path());
  for (auto& profile : model.adv) {
    // One known gear everywhere makes visible which stages the lines below really change.
    for (auto& stage : profile.stages) stage.gear = 3;
  }
  folder.SetIni("ChipReset6", "profile0", "9,8,7,6,5,4,3,2,1,12");        // more than eight: the first eight
  folder.SetIni("ChipReset6", "profile1", "4,5");                         // fewer: those stages only
  PrivateProfile::DeleteKey(folder.Feature(), "ChipReset6", "profile2");  // none: the gears stay
  // The key is this prefix followed by the profile number, in the ChipReset section of the model's
  // chip.
  model.LoadChipReset(folder.Feature(), "profile");
  auto gears = [&](int p) {
    std::vector<int> out;
    for (const DpiStage& s : model.adv[static_cast<size_t>(p)].stages) out.push_back(s.gear);
    return out;
  };
  EXPECT_EQ(gears(0), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2}));
  // The line "4,5" sets stages 0 and 1; the other six keep the 3 from above.
  EXPECT_EQ(gears(1), (std::vector<int>{4, 5, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(gears(2), (std::vector<int>(8, 3)));

  // The second prefix reads the reset gears into the same stages, replacing what the first load
  // put there.
  model.LoadChipReset(folder.Feature(), "profile_reset");
  EXPECT_EQ(gears(0), (std::vector<int>{1, 2, 5, 7, 9, 11, 13, 15}));
  // Saving writes under the "profile" keys, whatever prefix was loaded last. Loading the reset
  // gears and then saving therefore overwrites the remembered ones, such as the ten-number line of
  // profile0.
  ASSERT_TRUE(model.SaveChipReset(folder.Feature()));
  EXPECT_EQ(PrivateProfile::GetString(folder.Feature(), "ChipReset6", "profile0"), "1,2,5,7,9,11,13,15");
  EXPECT_EQ(PrivateProfile::GetString(folder.Feature(), "ChipReset6", "profile1"), "2,5,7,9,11,12,13,15");
  // The other sections are left as they were.
  EXPECT_EQ(PrivateProfile::GetString(folder.Feature(), "Chip6", "16"), "26000,26000,3");
}

TEST(MouseFeatureFile, KeyNamesAndNumbers) {
  EXPECT_EQ(MouseKeyName(12), "btn_MouseKey_Click12");
  EXPECT_EQ(MouseKeyNumber("btn_MouseKey_Click12"), 12);
  EXPECT_EQ(MouseKeyNumber("btn_MouseKey_Mark3"), 3);
  // The number must be the whole rest of the name after the last word: no digits, a trailing
  // letter, a sign, a digit before the second underscore and a five-digit number all give -1.
  for (const char* bad : {"btn_MouseKey_Click", "btn_MouseKey_Click1x", "btn_MouseKey2_Click1",
                          "btn_MouseKey_Click-1", "btn_MouseKey_Click12345"}) {
    EXPECT_EQ(MouseKeyNumber(bad), -1) << bad;
  }
  MouseConfigModel model;
  // The names are built into a new model; no feature file has been read here.
  EXPECT_EQ(model.MouseKeyDisplayName(1), "Left Click");
  EXPECT_EQ(model.MouseKeyItemName(10), "ItemValue10_ReportRate");
  // Function codes have gaps, and a code without an entry gets this fallback text for both names.
  EXPECT_EQ(model.MouseKeyDisplayName(7), "Unknown Key");
  EXPECT_EQ(model.MouseKeyItemName(7), "Unknown Key");
  // Every item name carries its code after "ItemValue", up to "_".
  for (const auto& [code, names] : model.keyNames) {
    // rfind at position 0 tests for a prefix. The closing "_" matters: without it code 1 would
    // also accept "ItemValue10_ReportRate".
    EXPECT_EQ(names.itemName.rfind("ItemValue" + std::to_string(code) + "_", 0), 0u) << names.itemName;
  }
}

}  // namespace
}  // namespace zorv
