/*
 * Checks how KeyboardConfigModel reads two INI files from the Config folder: one with lighting
 * codes, write count, Fn layer and stamps, the other with a key code for each matrix place. The
 * places are loaded first, then looked up by code and copied into the key maps by
 * UpdateKeyMatrixPos. Absent or unusable entries must give defaults and replace what an earlier
 * load left.
 */
#include <gtest/gtest.h>

#include "KeyboardFixture.h"
#include "TempDir.h"
#include "keyboard/KeyboardConfigModel.h"

namespace zorv {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(DeviceFeature, ReadsLightingModesRepeatCountFnLayerAndStamps) {
  struct Case {
    const char* name;
    const char* ini;
    std::map<int, int> ledMap;  // only the non-zero entries
    uint16_t mask;
    int writeTimes;
    int fnEn;
    std::array<uint16_t, 4> stamps;
  };
  // The mask bit follows from the low byte of a mode's code, counted from 0x81: 132 is 0x84 and
  // sets bit 3, and 385 is 0x181, whose low byte gives bit 0. Code 144 sets bit 15, while 145
  // would need bit 16 and sets none. Stamp 70000 becomes 70000 - 65536 = 4464.
  const Case cases[] = {
      {"two modes", "[LEDMAP]\nLED0_MAP=129\nLED3_MAP=132\n", {{0, 129}, {3, 132}}, 0x0009, 4, 0, {}},
      {"low byte only", "[LEDMAP]\nLED5_MAP=385\n", {{5, 129}}, 0x0001, 4, 0, {}},
      {"codes above 0x90 drop their bit",
       "[LEDMAP]\nLED1_MAP=145\nLED2_MAP=144\n",
       {{1, 145}, {2, 144}},
       0x8000,
       4,
       0,
       {}},
      {"write times zero", "[Config]\nWriteTimes=0\n", {}, 0, 4, 0, {}},
      {"write times negative", "[Config]\nWriteTimes=-3\n", {}, 0, 4, 0, {}},
      {"write times two", "[Config]\nWriteTimes=2\n", {}, 0, 2, 0, {}},
      {"fn layer", "[Init]\nFnEn=1\n", {}, 0, 4, 1, {}},
      {"stamps cut to 16 bits",
       "[RANDOM]\nProfile0=7\nProfile2=70000\nprofile3=x1\n",
       {},
       0,
       4,
       0,
       {7, 0, 4464, 0}},
      {"names ignore case, first wins", "[random]\nPROFILE1=12\nProfile1=13\n", {}, 0, 4, 0, {0, 12, 0, 0}},
      {"no file", nullptr, {}, 0, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "Config");
    if (c.ini) WriteFileBytes(dir / "Config" / "devicefeature.INI", c.ini);
    KeyboardConfigModel model;
    model.configStamps = {1, 2, 3, 4};  // what an earlier load left
    model.ReadDeviceFeature(dir.path());
    ASSERT_EQ(model.ledModeMap.size(), 14u);
    for (const auto& [mode, code] : model.ledModeMap) {
      const auto it = c.ledMap.find(mode);
      EXPECT_EQ(code, it == c.ledMap.end() ? 0 : it->second) << "mode " << mode;
    }
    EXPECT_EQ(model.deviceModeMask, c.mask);
    EXPECT_EQ(model.writeTimes, c.writeTimes);
    EXPECT_EQ(model.fnLayer, c.fnEn);
    EXPECT_EQ(model.configStamps, c.stamps);
  }
}

TEST(KeyMatrix, ReadsAllPlacesInTextOrderAndFindsTheFirstPlaceOfACode) {
  TempDir dir;
  WriteFileBytes(dir / "config" / "KBCONFIG.ini", "[KBconfig]\n3_5=44\n10_1=44\n0_0=41\n19_7=4\n2_2=abc\n");
  KeyboardConfigModel model;
  model.matrixMap["99_99"] = 1;  // left by an earlier load
  model.LoadKBMatrixIni(dir.path());
  // All 20 rows of 8 places must exist, although the file names only five places.
  ASSERT_EQ(model.matrixMap.size(), 160u);
  EXPECT_FALSE(model.matrixMap.contains("99_99"));
  // Row 0, then rows 10..19, then rows 1..9.
  std::vector<std::string> order;
  for (const auto& [place, code] : model.matrixMap) order.push_back(place);
  // Places are ordered as text, and '0' sorts before '_', so "10_0" comes ahead of "1_0".
  EXPECT_EQ(order[0], "0_0");
  EXPECT_EQ(order[8], "10_0");
  EXPECT_EQ(order[8 + 80], "1_0");
  EXPECT_EQ(model.matrixMap.at("2_2"), 0);  // not a number

  EXPECT_EQ(model.GetKeyMatrixPos(44), "10_1");  // row 10 comes before row 3
  EXPECT_EQ(model.GetKeyMatrixPos(41), "0_0");
  EXPECT_EQ(model.GetKeyMatrixPos(4), "19_7");
  EXPECT_EQ(model.GetKeyMatrixPos(5), "Null1");
}

TEST(KeyMatrix, MatrixPlacesReachEveryMapAndAMissingFileLeavesNoKeyInTheMatrix) {
  TempDir dir;
  WriteFileBytes(dir / "Config" / "KBconfig.ini", "[KBconfig]\n1_2=4\n5_0=241\n");
  KeyboardConfigModel model;
  model.LoadKBMatrixIni(dir.path());
  InitKBKeyTable(model.masterKeys, model.extKeys);
  model.slotMaps.assign(4, model.masterKeys);
  model.defaultMaps.assign(4, model.masterKeys);
  // The matrix and the key maps must be filled before this call. Button A's code 4 stands at 1_2;
  // button B's code stands at no place, which gives "Null1".
  model.UpdateKeyMatrixPos(false);
  for (const KeyMap& map : model.slotMaps) {
    EXPECT_EQ(map.at("btn_KBKey_A").matrixPos, "1_2");
    EXPECT_EQ(map.at("btn_KBKey_Fn").matrixPos, "5_0");
    EXPECT_EQ(map.at("btn_KBKey_B").matrixPos, "Null1");
  }
  EXPECT_EQ(model.defaultMaps[0].at("btn_KBKey_A").matrixPos, "");  // not asked for
  model.UpdateKeyMatrixPos(true);
  EXPECT_EQ(model.defaultMaps[3].at("btn_KBKey_A").matrixPos, "1_2");

  std::filesystem::remove(dir / "Config" / "KBconfig.ini");
  // Loading without the file sets all 160 places to 0, and the update after it must overwrite the
  // positions found before.
  model.LoadKBMatrixIni(dir.path());
  model.UpdateKeyMatrixPos(false);
  ASSERT_EQ(model.matrixMap.size(), 160u);
  for (const auto& [place, code] : model.matrixMap) EXPECT_EQ(code, 0) << place;
  for (const auto& [name, key] : model.slotMaps[1]) EXPECT_EQ(key.matrixPos, "Null1") << name;
}

}  // namespace
}  // namespace zorv
