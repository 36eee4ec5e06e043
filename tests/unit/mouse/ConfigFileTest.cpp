// MouseConfig.json, its factory copy and the exchange files: the sample mouse, the reader's
// rules, damaged files of every kind, and the import and export.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "MouseFixture.h"
#include "mouse/MouseConfigModel.h"

namespace zorv {
namespace {

using nlohmann::json;
using test::MouseFolder;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Names key 0, which serves both as a member of mousekey and mousekeyMacro in the JSON and as the
// lookup key in every keyMaps entry, so the spelling must match both.
const char* const kKey0 = "btn_MouseKey_Click0";

// Checks one sample value from each area of the model after a load, then proves that nothing is
// lost by writing the model back and comparing bytes.
TEST(MouseConfigFile, TheSampleConfigurationLoadsWholeAndIsWrittenBackAsItIs) {
  MouseFolder folder;
  MouseConfigModel model = test::LoadedModel(folder.path());
  const MouseConfigLoad load = model.LoadMouseConfigJson(folder.path());
  EXPECT_TRUE(load.ok()) << (load.Messages().empty() ? "" : load.Messages().front());
  model.RefreshMouseKeyDefaults();
  EXPECT_EQ(model.ver, 1);
  EXPECT_EQ(model.currentProfile, 0);
  EXPECT_EQ(model.keyMaps[0].size(), 13u);
  // The key map index is the profile, and the current code is held apart from the factory one: key
  // 3 of profile 1 is remapped to 32 while its defaultCode stays 4.
  EXPECT_EQ(model.keyMaps[1].at("btn_MouseKey_Click3").code, 32);
  EXPECT_EQ(model.keyMaps[1].at("btn_MouseKey_Click3").defaultCode, 4);
  EXPECT_EQ(model.keyMaps[0].at("btn_MouseKey_Click1").text, "Right Click");
  EXPECT_EQ(model.keyMaps[3].at("btn_MouseKey_Click12").defaultCode, 0);
  EXPECT_EQ(model.adv[1].currentStage, 2);
  // A stage reads as enabled flag, gear, colour, in the same order as the triple in the JSON.
  EXPECT_EQ(model.adv[0].stages[2], (DpiStage{1, 5, 0xFF0000FF}));
  EXPECT_EQ(model.adv[0].stages[7].enabled, 0);
  EXPECT_EQ(model.adv[0].rateIndex, 3);
  EXPECT_EQ(model.lighting[2][0].curselmode, 3);
  EXPECT_EQ(model.lighting[0][1].colours[6], (LedColour{1, 0xFFFFFFFF}));

  // The sample and the writer agree byte for byte, and the factory copy is the same.
  EXPECT_EQ(DumpConfigJson(model.MouseConfigToJson()), folder.Read("MouseConfig.json"));
  EXPECT_EQ(folder.Read("ResetMouseConfig.json"), folder.Read("MouseConfig.json"));
  // ASSERT stops the test when the save fails, so the comparison after it never reads a file that
  // was not written.
  ASSERT_TRUE(model.SaveMouseConfigJson(folder.Config("Saved.json")));
  EXPECT_EQ(folder.Read("Saved.json"), folder.Read("MouseConfig.json"));
}

// Puts many unusual but accepted values into one document. The load must still report ok, which
// separates these cases from the ones the damaged-file test expects to be reported.
TEST(MouseConfigFile, ReaderRules) {
  MouseFolder folder;
  json doc = folder.ReadJson("MouseConfig.json");
  json& config = doc["mouseconfig"];
  // The position in the list picks the profile: 11 goes to keyMaps[0], 14 to keyMaps[3], and 15
  // and 16 are dropped, so the writer puts out four codes again.
  config["mousekey"][kKey0] = {11, 12, 13, 14, 15, 16};       // six codes: the first four
  // Key 0 no longer holds the left click in any profile. A configuration with no left click at all
  // can have it forced back onto key 0, which would hide the codes 11 to 14 checked below.
  config["mousekey"]["btn_MouseKey_Click5"] = {1, 1, 1, 1};    // the left click moved here
  // An unknown key name is skipped without making the file damaged, and it must not create an
  // entry in the key maps.
  config["mousekey"]["btn_MouseKey_Click20"] = {9, 9, 9, 9};  // no page key
  // Index 1 is the profile, so the binding is expected in keyMaps[1]. The nested braces of name
  // and value pairs build a JSON object, not an array.
  config["mousekeyMacro"][kKey0][1] = {{"grpGuid", "{G}"}, {"macGuid", "{M}"}};
  config["mouseadv"][0]["firevalue"] = json::array({1, 2, 37});  // an array: its last element
  config["mouseadv"][0]["cruseldpi"] = 4.9;                      // a fraction is cut
  // The flag may be a JSON boolean: true is read as 1 and written back as the number 1. Gear 0 is
  // kept in the model and only becomes 1 on writing.
  config["mouseadv"][0]["ctrl_MouseAdv_Dpi3"] = {true, 0, 4294967295u};
  config["mouseadv"].push_back(config["mouseadv"][0]);  // a fourth profile is not read
  config["mousemain"]["curporfile"] = 2;
  folder.WriteJson("MouseConfig.json", doc);

  MouseConfigModel model;
  EXPECT_TRUE(model.LoadMouseConfigJson(folder.path()).ok());
  EXPECT_EQ(model.keyMaps[0].at(kKey0).code, 11);
  EXPECT_EQ(model.keyMaps[3].at(kKey0).code, 14);
  EXPECT_EQ(model.keyMaps[0].count("btn_MouseKey_Click20"), 0u);
  EXPECT_EQ(model.keyMaps[1].at(kKey0).grpGuid, "{G}");
  EXPECT_EQ(model.keyMaps[1].at(kKey0).macGuid, "{M}");
  EXPECT_EQ(model.adv[0].fireValue, 37);
  EXPECT_EQ(model.adv[0].currentStage, 4);
  EXPECT_EQ(model.adv[0].stages[3], (DpiStage{1, 0, 0xFFFFFFFF}));
  EXPECT_EQ(model.currentProfile, 2);

  // A stage held with gear 0 is written with gear 1.
  const json written = model.MouseConfigToJson();
  // The stage was read as {1, 0, 0xFFFFFFFF}, so the middle value shows that the correction is
  // made by the writer and not by the reader.
  EXPECT_EQ(written["mouseconfig"]["mouseadv"][0]["ctrl_MouseAdv_Dpi3"], json::array({1, 1, 4294967295u}));
  EXPECT_EQ(written["mouseconfig"]["mousekey"][kKey0], json::array({11, 12, 13, 14}));
  // The mouse's name belongs to the exchange file only; the export adds it and the stored
  // configuration does without it.
  EXPECT_FALSE(written.contains("MouseName"));
}

TEST(MouseConfigFile, WithoutAUserFileTheFactoryCopyIsTheConfiguration) {
  MouseFolder folder;
  std::filesystem::remove(folder.Config("MouseConfig.json"));
  MouseConfigModel model;
  // These leftovers must be overwritten by the load. If it only filled gaps, 99 and profile 2
  // would survive and the checks below would fail.
  model.keyMaps[0][kKey0].code = 99;  // what another mouse left
  model.currentProfile = 2;
  const MouseConfigLoad load = model.LoadMouseConfigJson(folder.path());
  // A missing user file has its own status and gives no message, unlike a file that exists but
  // cannot be read.
  EXPECT_EQ(load.config.status, ConfigFileRead::Status::NoFile);
  EXPECT_TRUE(load.Messages().empty());
  EXPECT_EQ(model.keyMaps[0].at(kKey0).code, 1);
  EXPECT_EQ(model.currentProfile, 0);

  // Without either file: the built-in values, one stage on, and the factory file is reported.
  // Every key takes its factory function from the feature file ([KEYMAP] K<n>_DEF), so the
  // next full write leaves the mouse usable.
  std::filesystem::remove(folder.Config("ResetMouseConfig.json"));
  // The feature file has to be read before the load, because with both configuration files gone
  // the load takes each key's function from what was read here.
  model.ReadMouseDeviceFeature(folder.path());
  const MouseConfigLoad none = model.LoadMouseConfigJson(folder.path());
  // A missing user file alone gave no message above; with the factory copy gone as well there are
  // two.
  EXPECT_EQ(none.Messages().size(), 2u);
  for (const MouseKeyMap& keys : model.keyMaps) {
    EXPECT_EQ(keys.at(kKey0).code, mouse_fn::kLeftButton);
    EXPECT_EQ(keys.at("btn_MouseKey_Click1").code, mouse_fn::kRightButton);
    EXPECT_EQ(keys.at("btn_MouseKey_Click2").code, mouse_fn::kMiddleButton);
    EXPECT_EQ(keys.at("btn_MouseKey_Click6").code, mouse_fn::kProfileCycle);
  }
  EXPECT_EQ(model.adv[0].stages[0].enabled, 1);
  EXPECT_EQ(model.adv[0].stages[1].enabled, 0);
}

// However the files are damaged, no profile is left without the left click.
TEST(MouseConfigFile, NoCombinationOfFilesTakesTheLeftClick) {
  // Each row describes the three files a load can draw on. The texts are plain pointers, so
  // whatever they point to must outlive the loop over the rows.
  struct Case {
    const char* name;
    const char* feature;  // [KEYMAP] of DeviceFeature.ini; null: the sample's
    const char* config;   // MouseConfig.json; null: missing
    const char* factory;  // ResetMouseConfig.json; null: missing
  };
  // The sample document with every key code in every profile set to 0. It is valid JSON of the
  // right shape, so only its content lacks a left click. Two rows' fields point into this string,
  // so it must stay unchanged while the rows are in use.
  const std::string noLeft = [] {
    MouseFolder folder;
    json doc = folder.ReadJson("MouseConfig.json");
    for (auto& [name, codes] : doc["mouseconfig"]["mousekey"].items())
      for (auto& code : codes) code = 0;
    return DumpConfigJson(doc);
  }();
  // The last row is the hardest: the feature file has no K<n>_DEF entry, the user file is a bare
  // array and the factory copy is missing. No source names a left click, yet key 0 must still get
  // it.
  const Case cases[] = {
      {"both files missing", nullptr, nullptr, nullptr},
      {"both files damaged", nullptr, "{\"mouseconfig\": [", "not json"},
      {"every key set to no function", nullptr, noLeft.c_str(), noLeft.c_str()},
      {"no factory functions in the feature file either", "[KEYMAP]\nK1_MAP=1\nKeyNum=1\n", "[]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseFolder folder;
    if (c.feature != nullptr) folder.Write("DeviceFeature.ini", c.feature);
    // The first pair spells out its type so that the second can be given as bare braces; a null
    // text then tells the loop to delete the file the folder came with.
    for (const auto& [file, text] : {std::pair{"MouseConfig.json", c.config}, {"ResetMouseConfig.json", c.factory}}) {
      if (text == nullptr) {
        std::filesystem::remove(folder.Config(file));
      } else {
        folder.Write(file, text);
      }
    }
    test::LogCapture log;
    MouseConfigModel model;
    // Same order as in the test above: feature file first, then the configuration that may fall
    // back on it.
    model.ReadMouseDeviceFeature(folder.path());
    const MouseConfigLoad load = model.LoadMouseConfigJson(folder.path());
    EXPECT_FALSE(load.Messages().empty());
    // Every profile is checked, since a single one without a left click could leave the user
    // unable to click once it is selected.
    for (const MouseKeyMap& keys : model.keyMaps) EXPECT_EQ(keys.at(kKey0).code, mouse_fn::kLeftButton);
  }
}

// A damaged user file: every case keeps the factory value where the file could not be read,
// takes the rest, reports the file and keeps a copy of it aside.
TEST(MouseConfigFile, DamagedFilesOfEveryKind) {
  // One way of damaging the user file. make returns raw text rather than JSON, so that a row can
  // also produce text that does not parse; check looks at what the model holds afterwards.
  struct Case {
    const char* name;
    std::function<std::string(json)> make;  // the file's text from the sample document
    ConfigFileRead::Status status;
    std::function<void(const MouseConfigModel&)> check;
  };
  // Turns an in-place change of the document into a make function. The change is captured by value
  // because the returned lambda runs after edit has returned, when a reference to the parameter
  // would dangle.
  const auto edit = [](std::function<void(json&)> change) {
    return [change](json doc) {
      change(doc);
      return DumpConfigJson(doc);
    };
  };
  // The loop below plants 4 in the factory copy where the user's sample has 32, so finding 4
  // proves that the value came from the factory copy.
  const auto factoryKeys = [](const MouseConfigModel& m) {
    EXPECT_EQ(m.keyMaps[1].at("btn_MouseKey_Click3").code, 4);
  };
  // NotJson covers text that does not parse, an empty file and also valid JSON whose root is an
  // array. Damaged means that the root is an object but some part inside it is missing or
  // unusable.
  const Case cases[] = {
      {"not JSON", [](json) { return std::string("{\"mouseconfig\": [1, 2"); }, ConfigFileRead::Status::NotJson,
       factoryKeys},
      {"an array", [](json) { return std::string("[1, 2, 3]"); }, ConfigFileRead::Status::NotJson, factoryKeys},
      {"empty", [](json) { return std::string(); }, ConfigFileRead::Status::NotJson, factoryKeys},
      {"no mouseconfig", edit([](json& d) {
         // The double braces give an object with the single member "other", so the root is
         // accepted and only mouseconfig is missing.
         d = {{"other", 1}};
       }),
       ConfigFileRead::Status::Damaged, factoryKeys},
      {"mousekey not an object", edit([](json& d) { d["mouseconfig"]["mousekey"] = 5; }),
       ConfigFileRead::Status::Damaged, factoryKeys},
      {"a key's codes not a list", edit([](json& d) {
         // Text is not converted to a number, even when it looks like one: key 3 falls back to the
         // factory's 4, not to 32. Key 4 beside it is sound, and its second code, 77, must reach
         // profile 1.
         d["mouseconfig"]["mousekey"]["btn_MouseKey_Click3"] = "32";
         d["mouseconfig"]["mousekey"]["btn_MouseKey_Click4"] = {5, 77, 5, 5};
       }),
       ConfigFileRead::Status::Damaged,
       [&](const MouseConfigModel& m) {
         factoryKeys(m);
         EXPECT_EQ(m.keyMaps[1].at("btn_MouseKey_Click4").code, 77);  // the rest is taken
       }},
      {"a code that is text",
       edit([](json& d) { d["mouseconfig"]["mousekey"]["btn_MouseKey_Click3"][1] = "x"; }),
       ConfigFileRead::Status::Damaged, factoryKeys},
      {"a binding that is no object", edit([](json& d) { d["mouseconfig"]["mousekeyMacro"][kKey0][0] = 3; }),
       ConfigFileRead::Status::Damaged,
       [](const MouseConfigModel& m) { EXPECT_EQ(m.keyMaps[0].at(kKey0).grpGuid, ""); }},
      {"a stage that is no triple", edit([](json& d) {
         // Two numbers make a list that is one short. The stage is refused as a whole, so its gear
         // stays at the factory's 5 and does not become 3.
         d["mouseconfig"]["mouseadv"][0]["ctrl_MouseAdv_Dpi2"] = {1, 3};
       }),
       ConfigFileRead::Status::Damaged, [](const MouseConfigModel& m) { EXPECT_EQ(m.adv[0].stages[2].gear, 5); }},
      {"a current stage out of range",
       edit([](json& d) { d["mouseconfig"]["mouseadv"][1]["cruseldpi"] = 9; }), ConfigFileRead::Status::Damaged,
       [](const MouseConfigModel& m) { EXPECT_EQ(m.adv[1].currentStage, 2); }},
      {"a report rate out of range",
       edit([](json& d) { d["mouseconfig"]["mouseadv"][0]["rateusbvalue"] = -1; }),
       ConfigFileRead::Status::Damaged, [](const MouseConfigModel& m) { EXPECT_EQ(m.adv[0].rateIndex, 3); }},
      {"a profile that is no object", edit([](json& d) { d["mouseconfig"]["mouseadv"][2] = "x"; }),
       ConfigFileRead::Status::Damaged, [](const MouseConfigModel& m) { EXPECT_EQ(m.adv[2].currentStage, 0); }},
      {"a lighting mode that is no page mode",
       edit([](json& d) { d["mouseconfig"]["mouseled"][2][0]["curselmode"] = 14; }),
       ConfigFileRead::Status::Damaged,
       [](const MouseConfigModel& m) { EXPECT_EQ(m.lighting[2][0].curselmode, 3); }},
      {"too few lighting records", edit([](json& d) {
         // Removing a record moves those after it down by one and leaves the list short at its
         // end. Index 13 must still be filled with seven colours, while the changed brightness in
         // record 0 is taken from the file.
         d["mouseconfig"]["mouseled"][0].erase(5);
         d["mouseconfig"]["mouseled"][0][0]["brightnessvalue"] = 2;
       }),
       ConfigFileRead::Status::Damaged,
       [](const MouseConfigModel& m) {
         EXPECT_EQ(m.lighting[0][0].brightnessvalue, 2);
         EXPECT_EQ(m.lighting[0][13].colours.size(), 7u);
       }},
      {"no mousemain", edit([](json& d) { d["mouseconfig"].erase("mousemain"); }),
       ConfigFileRead::Status::Damaged, [](const MouseConfigModel& m) { EXPECT_EQ(m.ver, 1); }},
      {"a current profile out of range",
       edit([](json& d) { d["mouseconfig"]["mousemain"]["curporfile"] = 5; }), ConfigFileRead::Status::Damaged,
       [](const MouseConfigModel& m) { EXPECT_EQ(m.currentProfile, 0); }},
      {"a huge number", edit([](json& d) { d["mouseconfig"]["mousemain"]["ver"] = 1e300; }),
       ConfigFileRead::Status::Damaged, [](const MouseConfigModel& m) { EXPECT_EQ(m.ver, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so that damage and kept copies from one row cannot reach the
    // next.
    MouseFolder folder;
    // The factory copy differs from the user's file in one key, so that it shows where it stood in.
    json factory = folder.ReadJson("ResetMouseConfig.json");
    // Index 1 is profile 1, the one factoryKeys looks at.
    factory["mouseconfig"]["mousekey"]["btn_MouseKey_Click3"][1] = 4;
    folder.WriteJson("ResetMouseConfig.json", factory);
    const std::string text = c.make(folder.ReadJson("MouseConfig.json"));
    folder.Write("MouseConfig.json", text);
    test::LogCapture log;
    MouseConfigModel model;
    const MouseConfigLoad load = model.LoadMouseConfigJson(folder.path());
    // The factory copy has to load cleanly here, or the fallback values checked below would prove
    // nothing.
    EXPECT_TRUE(load.factory.ok());
    EXPECT_EQ(load.config.status, c.status);
    // One damaged file gives one message, however much of it is unusable. A failed ASSERT leaves
    // the whole test, so the rows after it do not run.
    ASSERT_EQ(load.Messages().size(), 1u);
    c.check(model);
    // The file as it was is kept beside it, and it is still there unchanged.
    ASSERT_FALSE(load.config.keptCopy.empty());
    EXPECT_EQ(ReadFileBytes(load.config.keptCopy), text);
    // The load may copy the damaged file but must not move, repair or rewrite it.
    EXPECT_EQ(folder.Read("MouseConfig.json"), text);
  }
}

// The mirror image of the damaged user file: the two statuses are independent, and the user's 32
// on key 3 still applies.
TEST(MouseConfigFile, ADamagedFactoryCopyIsReportedAndTheUserFileStillRead) {
  MouseFolder folder;
  folder.Write("ResetMouseConfig.json", "garbage");
  test::LogCapture log;
  MouseConfigModel model;
  const MouseConfigLoad load = model.LoadMouseConfigJson(folder.path());
  EXPECT_EQ(load.factory.status, ConfigFileRead::Status::NotJson);
  EXPECT_TRUE(load.config.ok());
  EXPECT_EQ(model.keyMaps[1].at("btn_MouseKey_Click3").code, 32);
}

TEST(MouseConfigFile, ExportNamesTheMouseAndImportTakesOnlyAWholeConfigurationOfIt) {
  MouseFolder folder;
  const std::filesystem::path exchange = folder.path() / "mine.Mouse.Config";
  ASSERT_TRUE(ExportMouseConfigFile(folder.Config("MouseConfig.json"), exchange, "Mouse A").ok());
  const json exported = json::parse(ReadFileBytes(exchange));
  // The name is stored as a list of character codes: 77 is M, 111 is o, and so on to 32 for the
  // space and 65 for A.
  EXPECT_EQ(exported["MouseName"], json::array({77, 111, 117, 115, 101, 32, 65}));
  EXPECT_EQ(exported["mouseconfig"], folder.ReadJson("MouseConfig.json")["mouseconfig"]);

  // Taken before any import, so that the refused ones can be shown to have left the target as it
  // was.
  const std::string stored = folder.Read("MouseConfig.json");
  const std::filesystem::path target = folder.Config("MouseConfig.json");
  // Writes the document to the exchange file and imports it for "mouse a". The exported name is
  // "Mouse A", so each document that gets as far as the name comparison also depends on case being
  // ignored.
  const auto import = [&](const json& document) {
    WriteFileBytes(exchange, DumpConfigJson(document));
    return ImportMouseConfigFile(exchange, target, "mouse a").status;
  };
  using Status = MouseExchangeResult::Status;
  json other = exported;
  // 79 alone spells "O", a well-formed name of a different mouse, hence OtherMouse rather than
  // NotConfig.
  other["MouseName"] = json::array({79});
  EXPECT_EQ(import(other), Status::OtherMouse);
  json nameless = exported;
  nameless.erase("MouseName");
  EXPECT_EQ(import(nameless), Status::NotConfig);
  json badName = exported;
  // A name list with a text element is malformed, so it is refused as no configuration instead of
  // being compared.
  badName["MouseName"] = json::array({77, "o"});
  EXPECT_EQ(import(badName), Status::NotConfig);
  json damaged = exported;
  // A normal load replaces an unusable value from the factory copy and takes the rest. An import
  // is stricter: one bad value refuses the whole file.
  damaged["mouseconfig"]["mouseadv"][0]["cruseldpi"] = "x";
  EXPECT_EQ(import(damaged), Status::NotConfig);
  WriteFileBytes(exchange, "not json");
  // Called directly because the helper takes a JSON document and so cannot produce text that does
  // not parse.
  EXPECT_EQ(ImportMouseConfigFile(exchange, target, "Mouse A").status, Status::NotConfig);
  EXPECT_EQ(ImportMouseConfigFile(folder.path() / "missing", target, "Mouse A").status, Status::Unreadable);
  EXPECT_EQ(folder.Read("MouseConfig.json"), stored);  // none of them replaced it

  json changed = exported;
  // Makes the imported document differ from the stored one; without a change, a successful import
  // could not be told from one that wrote nothing.
  changed["mouseconfig"]["mousekey"][kKey0][0] = 3;
  EXPECT_EQ(import(changed), Status::Done);  // the name differs only in case
  // What was checked is stored: the configuration, without the exchange file's name.
  changed.erase("MouseName");
  EXPECT_EQ(folder.Read("MouseConfig.json"), DumpConfigJson(changed));

  // A missing source gives Unreadable on export too, the same status as a missing exchange file on
  // import.
  EXPECT_EQ(ExportMouseConfigFile(folder.path() / "missing", exchange, "M").status, Status::Unreadable);
}

}  // namespace
}  // namespace zorv
