// The macro file text: the exact layout, round trips, the object rules for other files and
// malformed input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MacroTestData.h"
#include "TempDir.h"
#include "macro/MacroFile.h"

namespace zorv {
namespace {

using nlohmann::json;
using test::Action;
using test::Guid;
using test::MakeActions;
using test::MakeGroup;
using test::MakeMacro;
using testing::HasSubstr;

// One of the four 500-place arrays of "macData", as it stands in the file: the array's
// members at 28 blanks, its closing bracket at 24.
std::string Column(const std::vector<unsigned>& values) {
  // Pads the given values with zeros to the full 500 places, since the file stores whole arrays
  // however few actions are used. Column({20, 10}) gives 20, 10 and 498 zeros.
  std::string text = "[\n";
  for (size_t i = 0; i < kMaxMacroActions; ++i) {
    text += std::string(28, ' ') + std::to_string(i < values.size() ? values[i] : 0);
    // JSON allows no comma after the last member, so place 499 ends with a bare newline.
    text += i + 1 < kMaxMacroActions ? ",\n" : "\n";
  }
  return text + std::string(24, ' ') + "]";
}

// The same padding for "extVal", where each place is an array of two numbers spread over four
// lines. An action without extra values still takes up a pair of zeros, which keeps its index in
// step with the other three arrays.
std::string PairColumn(const std::vector<std::pair<unsigned, unsigned>>& values) {
  std::string text = "[\n";
  for (size_t i = 0; i < kMaxMacroActions; ++i) {
    const auto v = i < values.size() ? values[i] : std::pair<unsigned, unsigned>{0, 0};
    text += std::string(28, ' ') + "[\n";
    text += std::string(32, ' ') + std::to_string(v.first) + ",\n";
    text += std::string(32, ' ') + std::to_string(v.second) + "\n";
    text += std::string(28, ' ') + (i + 1 < kMaxMacroActions ? "],\n" : "]\n");
  }
  return text + std::string(24, ' ') + "]";
}

// Replaces the first occurrence. The result goes out through the reference because ASSERT needs a
// function returning void, and the ASSERT stops before text.replace would throw on a position of
// npos.
void Replace(std::string& text, const std::string& marker, const std::string& with) {
  const size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos) << marker;
  text.replace(at, marker.size(), with);
}

TEST(MacroFile, TextFollowsTheFileLayout) {
  // Each action is split over four arrays at the same index. The second one, {0xF6, 6, 10, 12, 5},
  // puts 246 into "macVal", 6 into "macSta", 10 into "macDly" and the pair 12, 5 into "extVal".
  // The trailing 1 and 3 become "rptType" and "macRpt".
  MacroEntry macro = MakeMacro("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", u"\u00C4",
                               MakeActions({{0x04, 1, 20}, {0xF6, 6, 10, 12, 5}}, 1, 3));
  macro.macData.numXY = 1;
  macro.macData.numLed = 2;
  macro.BindKeys = 2;
  macro.BindKeysInfo[u"Kbd"] = {{"Profile1", "A"}, {"Profile2", "\u2191"}};
  MacroGroup first = MakeGroup("11111111-2222-4333-8444-555555555555", u"\u5B8F", {macro});
  MacroGroup second = MakeGroup("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", u"G2");
  // Set on one group alone to show both forms: the expected text has a "bEncrypt" member for this
  // group and none for the first, which keeps the value MakeGroup gave it.
  second.bEncrypt = 0;

  // Members stand in byte order of their keys, so capitals come before small letters: "YStep"
  // precedes "extVal", and "MacroInfo" precedes "bEncrypt". The marks between @ signs stand for
  // the 500-place arrays and are filled in below. Names are code units, so U+5B8F appears as
  // 23439, but a key name such as the arrow is ordinary UTF-8 text.
  std::string expected = R"({
    "MacroGrpInfo": [
        {
            "GrpGuid": "11111111-2222-4333-8444-555555555555",
            "GrpName": [
                23439
            ],
            "MacroInfo": [
                {
                    "BindKeys": 2,
                    "BindKeysInfo": [
                        {
                            "BindDeviceName": [
                                75,
                                98,
                                100
                            ],
                            "BindKeysData": [
                                {
                                    "Config": "Profile1",
                                    "KeyName": "A"
                                },
                                {
                                    "Config": "Profile2",
                                    "KeyName": "↑"
                                }
                            ]
                        }
                    ],
                    "MacroGuid": "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3",
                    "MacroName": [
                        196
                    ],
                    "macData": {
                        "YStep": 0,
                        "YStepEn": 0,
                        "extVal": @extVal@,
                        "macDly": @macDly@,
                        "macRpt": 3,
                        "macSta": @macSta@,
                        "macVal": @macVal@,
                        "num": 2,
                        "numCpi": 0,
                        "numLed": 2,
                        "numMedia": 0,
                        "numWhl": 0,
                        "numXY": 1,
                        "rptType": 1
                    }
                }
            ]
        },
        {
            "GrpGuid": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",
            "GrpName": [
                71,
                50
            ],
            "bEncrypt": 0
        }
    ]
})";
  Replace(expected, "@extVal@", PairColumn({{0, 0}, {12, 5}}));
  Replace(expected, "@macDly@", Column({20, 10}));
  Replace(expected, "@macSta@", Column({1, 6}));
  Replace(expected, "@macVal@", Column({4, 246}));

  EXPECT_EQ(MacroFileText({first, second}), expected);
  EXPECT_EQ(MacroFileText({}), "{}");
}

// A store with every kind of name, action, loop mode and binding.
std::vector<MacroGroup> VariedGroups() {
  // Mixes plain codes with special ones and includes the extremes of the value ranges: a delay of
  // 4294967295, the largest 32-bit number, and an extra value of 65535, the largest 16-bit one. A
  // narrower type anywhere on the way would change them.
  std::vector<Action> all = {{0x00, 0, 100},         {0x04, 1, 20},
                             {0xE7, 2, 50000},       {0xF1, 1, 5},
                             {0xF2, 2, 5},           {0xF3, 1, 5},
                             {0xF4, 2, 5},           {0xF5, 1, 5},
                             {0xF6, 3, 10, 1, 2},    {0xF6, 4, 10, 32767, 0},
                             {0xF6, 5, 0, 0, 65535}, {0xF6, 6, 300, 9, 9},
                             {0xF7, 0, 1},           {0xF8, 9, 0, 15},
                             {0xF8, 10, 7},          {0xF9, 13, 0, 3},
                             {0xF9, 15, 0, 1},       {0xFA, 0, 0},
                             {0xFF, 1, 4294967295u}};
  std::vector<Action> full;
  // Repeats the 19 actions until all 500 places are used: 26 whole rounds make 494, and the first
  // six fill the rest. With no padding left, an error at the last place becomes visible.
  for (int i = 0; i < kMaxMacroActions; ++i) full.push_back(all[i % all.size()]);

  MacroEntry bound = MakeMacro(Guid(11), u"\u0645\u0627\u0643\u0631\u0648", MakeActions(all, 1, 1));
  // The three bound keys are spread over two devices, and a third device has an empty key list.
  // That device must survive the round trip too, even though it adds nothing to the count.
  bound.BindKeys = 3;
  bound.BindKeysInfo[u"\u952E\u76D8 A"] = {{"Profile1", "Num *"}, {"Profile2", "\u2190"}};
  bound.BindKeysInfo[u"Mouse"] = {{"1", "btn \"quoted\" \\ \t"}};
  bound.BindKeysInfo[u"\U0001F5B1"] = {};
  MacroEntry negative = MakeMacro(Guid(12), u"", MakeActions({{0x04, 1, 1}}, 2, 65535));
  // A negative count with no binding entries: the reader must keep the number as it is and not
  // work it out from the entries.
  negative.BindKeys = -1;
  // A high surrogate without its partner has no valid UTF-8 form. It can be kept because names are
  // written as numbers and not as strings.
  MacroEntry lone = MakeMacro(Guid(13), std::u16string(1, char16_t{0xD800}) + u"x");

  MacroGroup chinese =
      MakeGroup(Guid(1), u"\u5B8F\u7EC4\u4E00", {MakeMacro(Guid(10), u"\u7A7A"), bound, negative, lone});
  MacroGroup emoji = MakeGroup(Guid(2), u"Games \U0001F3AE",
                               {MakeMacro(Guid(20), u"Full", MakeActions(full, 0, 7)),
                                MakeMacro(Guid(21), u"One", MakeActions({{0x2C, 1, 0}}, 5, 2))});
  MacroGroup empty = MakeGroup(Guid(3), u"Empty");
  empty.bEncrypt = 0;
  return {chinese, emoji, empty};
}

TEST(MacroFile, ReadsBackWhatItWrites) {
  const std::vector<MacroGroup> groups = VariedGroups();
  // Goes through text in memory without touching a file; reading from disk in pieces has a test of
  // its own below.
  const MacroFileContent content = ReadMacroFileText(MacroFileText(groups));
  EXPECT_TRUE(content.complete());
  EXPECT_EQ(content.groups, groups);
}

TEST(MacroFile, CountersAreWrittenButReadBackAsZero) {
  MacroEntry macro = MakeMacro(Guid(1), u"m", MakeActions({{0xF6, 6, 0, 1, 1}}));
  // Each counter gets a value other than zero, so a zero after reading can come just from the
  // reader and not from a field that was empty to begin with.
  macro.macData.numXY = 65535;
  macro.macData.numWhl = 2;
  macro.macData.numCpi = 3;
  macro.macData.numMedia = 4;
  macro.macData.numLed = 5;
  macro.macData.YStepEn = 1;
  macro.macData.YStep = 6;
  const std::string text = MacroFileText({MakeGroup(Guid(2), u"g", {macro})});
  EXPECT_THAT(text, HasSubstr("\"numXY\": 65535"));
  EXPECT_THAT(text, HasSubstr("\"YStep\": 6"));
  const MacroFileContent content = ReadMacroFileText(text);
  ASSERT_EQ(content.groups.size(), 1u);
  const MacroActions& a = content.groups[0].MacroInfo[0].macData;
  EXPECT_EQ(a.numXY + a.numWhl + a.numCpi + a.numMedia + a.numLed + a.YStepEn + a.YStep, 0);
  // "num" is the exception among the counters, because it tells how many of the 500 places are in
  // use. Were it dropped as well, the macro would come back without actions.
  EXPECT_EQ(a.num, 1);
}

TEST(MacroFile, TextIsTheJsonLibrarysFourSpaceDump) {
  const std::vector<MacroGroup> groups = VariedGroups();
  json document;
  // A json value starts as null and turns into an object at the first [] and into an array at the
  // first push_back, so no set-up is needed here.
  for (const MacroGroup& group : groups) document["MacroGrpInfo"].push_back(MacroGroupToJson(group));
  EXPECT_EQ(MacroFileText(groups), document.dump(4));
  // Checks the object form by itself, without the text in between, as other files embed groups
  // this way.
  for (const MacroGroup& group : groups) EXPECT_EQ(MacroGroupFromJson(MacroGroupToJson(group)), group);
}

TEST(MacroFile, ActionObjectRulesForOtherFiles) {
  const MacroActions actions = MakeActions({{0x04, 1, 20}, {0xF6, 4, 1, 2, 3}}, 2, 9);
  const json good = MacroActionsToJson(actions);
  EXPECT_EQ(MacroActionsFromJson(good), actions);

  // Floating values are cut toward zero, booleans count as numbers, extra places are ignored.
  json loose = good;
  // The first action is {0x04, 1, 20}, so 20.9 must become 20 and true must become 1 for the
  // comparison to hold. The appended string is place 501 and is not even checked for its type.
  loose["macDly"][0] = 20.9;
  loose["macSta"][0] = true;
  loose["macVal"].push_back("ignored");
  EXPECT_EQ(MacroActionsFromJson(loose), actions);

  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* error;
  };
  // Every case starts from the good object, so the message can be matched to a single fault.
  // Erasing index 499 removes the last of the 500 places, and 1e300 is a valid JSON number that no
  // integer type can hold.
  const Case cases[] = {
      {"missing num", [](json& j) { j.erase("num"); }, "no \"num\""},
      {"499 codes", [](json& j) { j["macVal"].erase(499); }, "\"macVal\" holds 499 values"},
      {"string code", [](json& j) { j["macVal"][3] = "4"; }, "type must be number, but is string"},
      {"null delay", [](json& j) { j["macDly"][0] = nullptr; }, "type must be number, but is null"},
      {"pair of one", [](json& j) { j["extVal"][7] = {1}; }, "\"extVal\" element 7 is not a pair"},
      {"count over 500", [](json& j) { j["num"] = 501; }, "action count 501"},
      {"negative count", [](json& j) { j["num"] = -1; }, "action count -1"},
      {"huge delay", [](json& j) { j["macDly"][0] = 1e300; }, "out of range"},
      {"not an object", [](json& j) { j = json::array(); }, "type must be object, but is array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json bad = good;
    c.change(bad);
    std::string error;
    EXPECT_FALSE(MacroActionsFromJson(bad, &error));
    EXPECT_THAT(error, HasSubstr(c.error));
  }
}

TEST(MacroFile, ObjectsNestedTooDeeplyForOtherFilesAreRefused) {
  // A damaged or hostile exchange file can nest arrays 300,000 levels deep; the JSON
  // library parses that, but following it would run out of stack.
  const auto deep = [] {
    constexpr size_t kLevels = 300000;
    return json::parse(std::string(kLevels, '[') + std::string(kLevels, ']'));
  };
  json actions = MacroActionsToJson(MakeActions({{0x04, 1, 20}}, 1, 1));
  // The rules know no member named "extra", yet its depth still causes a refusal: the whole object
  // is checked, not just the members that are read.
  actions["extra"] = deep();
  std::string error;
  EXPECT_FALSE(MacroActionsFromJson(actions, &error));
  EXPECT_THAT(error, HasSubstr("nested too deeply"));

  json group = MacroGroupToJson(MakeGroup(Guid(1), u"G"));
  group["GrpName"] = deep();
  // Cleared so that the message left by the first refusal cannot satisfy the check of the second.
  error.clear();
  EXPECT_FALSE(MacroGroupFromJson(group, &error));
  EXPECT_THAT(error, HasSubstr("nested too deeply"));
}

TEST(MacroFile, EdgeCasesOfTheLayout) {
  EXPECT_THAT(MacroFileText({MakeGroup(Guid(1), u"g", {MakeMacro(Guid(2), u"\u00C4")})}),
              HasSubstr("\"MacroName\": [\n                        196\n                    ]"));
  // A group without macros has no "MacroInfo"; a macro without bindings no "BindKeysInfo".
  const std::string text =
      MacroFileText({MakeGroup(Guid(1), u"g"), MakeGroup(Guid(2), u"h", {MakeMacro(Guid(3), u"m")})});
  // The first and last positions agree because just one of the two groups has macros. If the group
  // without macros wrote the member as well, they would differ.
  EXPECT_EQ(text.find("\"MacroInfo\""), text.rfind("\"MacroInfo\""));
  EXPECT_EQ(text.find("BindKeysInfo"), std::string::npos);

  struct Case {
    const char* name;
    std::string text;
    size_t groups;
  };
  // All of these are complete reads without problems. Unknown members are passed over whatever
  // they hold, a missing group name is allowed, and a UTF-8 byte order mark before the text is
  // skipped.
  const Case cases[] = {
      {"empty object", "{}", 0},
      {"object without groups", "{\"other\": [1, {\"a\": null}]}", 0},
      {"group without macros", R"({"MacroGrpInfo": [{"GrpGuid": "G", "GrpName": [65]}]})", 1},
      {"group without a name", R"({"MacroGrpInfo": [{"GrpGuid": "G"}]})", 1},
      {"byte order mark", "\xEF\xBB\xBF{\"MacroGrpInfo\": []}", 0},
      {"escapes in names",
       R"({"MacroGrpInfo": [{"GrpGuid": "\u0047\ud83c\udfae\t", "GrpName": [true, 65536.7]}]})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacroFileContent content = ReadMacroFileText(c.text);
    EXPECT_TRUE(content.complete()) << (content.problems.empty() ? "" : content.problems.front());
    EXPECT_EQ(content.groups.size(), c.groups);
  }
  const MacroFileContent escaped = ReadMacroFileText(cases[5].text);
  EXPECT_EQ(escaped.groups[0].GrpGuid, "G\U0001F3AE\t");
  EXPECT_EQ(escaped.groups[0].GrpName, (std::u16string{1, 0}));
}

// A group made from a good one.
json SpoiledGroup(const std::function<void(json&)>& spoil) {
  // Builds a good group with two macros and lets the caller damage it. The file test and the
  // direct object test both use it, so they see the same fault.
  json bad =
      MacroGroupToJson(MakeGroup(Guid(3), u"X", {MakeMacro(Guid(30), u"x1"), MakeMacro(Guid(31), u"x2")}));
  spoil(bad);
  return bad;
}

// A file {"MacroGrpInfo": [good A, bad, good B]}.
std::string FileWithBadGroup(const std::function<void(json&)>& spoil) {
  // The spoiled group stands between two good ones, so a reader that stopped at the fault would
  // lose B, and one that resumed at the wrong place would damage it.
  const MacroGroup a = MakeGroup(Guid(1), u"A", {MakeMacro(Guid(10), u"a1", MakeActions({{4, 1, 20}}))});
  const MacroGroup b = MakeGroup(Guid(2), u"B", {MakeMacro(Guid(20), u"b1")});
  json document;
  document["MacroGrpInfo"] = {MacroGroupToJson(a), SpoiledGroup(spoil), MacroGroupToJson(b)};
  return document.dump(4);
}

TEST(MacroFile, MalformedGroupIsSkippedAndTheOthersLoad) {
  struct Case {
    const char* name;
    std::function<void(json&)> spoil;
    const char* problem;
  };
  // The return type is spelled out because a deduced one would drop the reference. The changes
  // would then land in a temporary copy and the group would stay good.
  auto macData = [](json& g) -> json& { return g["MacroInfo"][1]["macData"]; };
  // Positions in the messages count macros from one but array elements from zero: the block at
  // index 1 is "macro 2", while "element 499" is the last pair.
  const Case cases[] = {
      {"action count over 500", [&](json& g) { macData(g)["num"] = 501; }, "macro 2: action count 501"},
      {"499 codes", [&](json& g) { macData(g)["macVal"].erase(0); }, "\"macVal\" holds 499 values"},
      {"string among the codes", [&](json& g) { macData(g)["macVal"][9] = "x"; }, "but is string"},
      {"name unit not a number", [](json& g) { g["GrpName"][0] = "A"; }, "but is string"},
      {"no group GUID", [](json& g) { g.erase("GrpGuid"); }, "no \"GrpGuid\""},
      {"GUID not a string", [](json& g) { g["GrpGuid"] = 5; }, "type must be string, but is number"},
      {"no macro GUID", [](json& g) { g["MacroInfo"][0].erase("MacroGuid"); }, "macro 1: no \"MacroGuid\""},
      {"no action block", [](json& g) { g["MacroInfo"][0].erase("macData"); }, "no \"macData\""},
      {"pair of one", [&](json& g) { macData(g)["extVal"][499] = {1}; }, "element 499 is not a pair"},
      {"pair not an array", [&](json& g) { macData(g)["extVal"][0] = 3; }, "element 0 is not a pair"},
      {"macros in an object", [](json& g) { g["MacroInfo"] = json::object(); }, "must be array"},
      {"group is a string", [](json& g) { g = "group"; }, "type must be object, but is string"},
      {"binding without keys",
       [](json& g) {
         // The nested braces make an array with one object that has a device name but no
         // "BindKeysData".
         g["MacroInfo"][0]["BindKeysInfo"] = {{{"BindDeviceName", {65}}}};
       },
       "lacks"},
      {"delay out of range", [&](json& g) { macData(g)["macDly"][0] = -1e200; }, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacroFileContent content = ReadMacroFileText(FileWithBadGroup(c.spoil));
    ASSERT_EQ(content.groups.size(), 2u);
    EXPECT_EQ(content.groups[0].GrpName, u"A");
    EXPECT_EQ(content.groups[1].GrpName, u"B");
    EXPECT_EQ(content.groups[0].MacroInfo[0].macData.num, 1);
    EXPECT_EQ(content.groupsSkipped, 1);
    // The text itself is valid JSON and breaks just a rule for groups, so it counts as a skipped
    // group and not as a syntax error.
    EXPECT_FALSE(content.syntaxError);
    ASSERT_EQ(content.problems.size(), 1u);
    EXPECT_THAT(content.problems[0], HasSubstr("group 2"));
    EXPECT_THAT(content.problems[0], HasSubstr(c.problem));

    // The same group among a keyboard exchange file's values breaks the same rule.
    std::string error;
    EXPECT_FALSE(MacroGroupFromJson(SpoiledGroup(c.spoil), &error));
    ASSERT_FALSE(error.empty());
    // The colon and the semicolon enclose the message, so the file reader must report the object
    // reader's full message and not merely a similar one.
    EXPECT_THAT(content.problems[0], HasSubstr(": " + error + ";"));
  }
}

TEST(MacroFile, TextThatIsNotJsonKeepsTheGroupsBeforeTheFault) {
  // The callback changes nothing, so all three groups are good and whatever goes wrong below comes
  // from the syntax alone.
  const std::string good = FileWithBadGroup([](json&) {});
  // Finds the second group in file order, which is the one with Guid(3). Cutting 30 characters
  // further on lands inside its GUID string, 18 characters past the opening quote, so just the
  // first group is whole.
  const size_t secondGroup = good.find("\"GrpGuid\": \"" + Guid(3));
  struct Case {
    const char* name;
    std::string text;
    size_t groups;
    const char* problem;
  };
  // A group counts once it has been read to its end. Text after the document therefore still
  // leaves three groups, while a fault inside the first group leaves none. For "01" the number
  // ends after the zero, and the reader then misses a comma or a bracket.
  const Case cases[] = {
      {"not JSON", "hello", 0, "line 1, column 1"},
      {"empty", "", 0, "unexpected end"},
      {"cut in the second group", good.substr(0, secondGroup + 30), 1, "not valid JSON"},
      {"text after the end", good + " x", 3, "after the end of the document"},
      {"array at the top", "[1, 2]", 0, "holds a array"},
      {"groups not an array", R"({"MacroGrpInfo": {"GrpGuid": "G"}})", 0, "not an array"},
      {"nested too deeply", "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}", 0,
       "nested"},
      {"control character in a string", "{\"MacroGrpInfo\": [{\"GrpGuid\": \"a\nb\"}]}", 0,
       "control character"},
      {"leading zero", R"({"MacroGrpInfo": [{"GrpGuid": "G", "GrpName": [01]}]})", 0, "expected ',' or ']'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacroFileContent content = ReadMacroFileText(c.text);
    EXPECT_EQ(content.groups.size(), c.groups);
    EXPECT_FALSE(content.complete());
    ASSERT_FALSE(content.problems.empty());
    // Looks at the last entry, since the syntax fault ends the reading and nothing can be reported
    // after it.
    EXPECT_THAT(content.problems.back(), HasSubstr(c.problem));
  }
}

// A file is read in pieces of about a megabyte: groups, names and numbers that cross the
// pieces, and a malformed group that has to be skipped from its start when its fault shows
// only pieces later, read as they do from memory.
TEST(MacroFile, FileReadInPiecesGivesWhatTheTextGives) {
  std::vector<MacroGroup> groups;
  for (int g = 0; g < 12; ++g) {
    std::vector<MacroEntry> macros;
    for (int m = 0; m < 12; ++m) {  // more than a piece per group
      // GUID, code and delay all depend on the loop counters, so a macro put together from the
      // wrong pieces would not compare equal.
      macros.push_back(
          MakeMacro(Guid(g * 100 + m), u"m", MakeActions({{static_cast<uint8_t>(4 + m), 1, 1000u * g}})));
    }
    groups.push_back(MakeGroup(Guid(g), u"g" + std::u16string(1, static_cast<char16_t>(u'A' + g)), macros));
  }
  // One string longer than a piece has to be collected over at least two refills. The binding
  // below adds a long string, and next to it a control character, a quote and an arrow that need
  // escapes or several bytes.
  groups[3].GrpGuid = std::string(1500000, 'G');  // a string longer than a piece
  groups[4].MacroInfo[0].BindKeysInfo[u"D"] = {{std::string(300000, 'c'), "\x01\"\u2191"}};
  json document;
  for (const MacroGroup& group : groups) document["MacroGrpInfo"].push_back(MacroGroupToJson(group));
  // The library cannot hold a number of 1,200,001 digits, so a placeholder goes through the dump
  // and is exchanged for the digits in the finished text.
  document["MacroGrpInfo"][5]["bEncrypt"] = "@big@";
  // The fault sits in the last of twelve macros, far from the start of its group, so the reader
  // finds it when the group's beginning has already left the current piece. The member "zzz" sorts
  // last and leaves text after the macros that must be skipped too.
  document["MacroGrpInfo"][8]["MacroInfo"][11]["macData"]["num"] = 600;  // group 9 is skipped
  document["MacroGrpInfo"][8]["zzz"] = 1;
  std::string text = document.dump(4);
  Replace(text, "\"@big@\"", "1" + std::string(1200000, '0'));  // out of range: dropped
  // Makes sure that the text exceeds 12 MiB and really spans many pieces; a shorter one would no
  // longer test the refills.
  ASSERT_GT(text.size(), 12u << 20);

  test::TempDir dir;
  test::WriteFileBytes(dir / "macroConfig.json", text);
  const std::optional<MacroFileContent> fromFile = ReadMacroFile(dir / "macroConfig.json");
  ASSERT_TRUE(fromFile);
  const MacroFileContent fromText = ReadMacroFileText(text);
  EXPECT_EQ(fromFile->groups, fromText.groups);
  EXPECT_EQ(fromFile->problems, fromText.problems);
  // Twelve groups were written and the ninth is skipped. Up to index 7 the groups keep their
  // places, and from there on each moves down by one, so index 8 now holds what was written at 9.
  ASSERT_EQ(fromFile->groups.size(), 11u);
  EXPECT_EQ(fromFile->groups[3].GrpGuid, groups[3].GrpGuid);
  EXPECT_EQ(fromFile->groups[4], groups[4]);
  EXPECT_FALSE(fromFile->groups[5].bEncrypt);
  EXPECT_EQ(fromFile->groups[8], groups[9]);
  // The oversized "bEncrypt" number costs group 6 neither its place nor a message; the bad action
  // count is the sole problem reported.
  ASSERT_EQ(fromFile->problems.size(), 1u);
  EXPECT_THAT(fromFile->problems[0], HasSubstr("group 9, macro 12: action count 600"));

  // A cut deep into the file: the whole groups before the cut.
  test::WriteFileBytes(dir / "cut.json", text.substr(0, text.size() - 200000));
  const std::optional<MacroFileContent> cut = ReadMacroFile(dir / "cut.json");
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->syntaxError);
  // Each group is larger than a megabyte, so removing 200,000 bytes damages just the last one. Of
  // the eleven whole groups, the ninth is still skipped for its action count, which leaves ten.
  EXPECT_EQ(cut->groups.size(), 10u);
  EXPECT_THAT(cut->problems.back(), HasSubstr("at byte"));

  // A missing file and a folder give no content at all, which callers can tell apart from a file
  // that was read and had problems.
  EXPECT_FALSE(ReadMacroFile(dir / "none.json"));
  EXPECT_FALSE(ReadMacroFile(dir.path()));
}

}  // namespace
}  // namespace zorv
