// Damaged and missing files in the program folder, met as a user meets them: the main window
// starts on them with the simulated devices. Whatever a file holds, the keyboard keeps working
// keys after the start's full apply and the mouse its left click, nothing the user had is
// lost from disk, and one message box tells the user about a file that was kept aside.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardProfiles.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "skin/FileDialog.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// Device indexes of two keys of the sample keyboard: Esc at 0_0, "A" at 9_1.
constexpr int kEscIndex = 0;
constexpr int kAIndex = 9 * 8 + 1;

std::string Bytes(const fs::path& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

// Damage done to a file, from its bytes: the damaged bytes, or none for a removed file.
using Damage = std::function<std::optional<std::string>(const std::string&)>;

Damage Text(const char* bytes) {
  return [bytes](const std::string&) { return std::optional<std::string>(bytes); };
}
std::optional<std::string> Missing(const std::string&) { return std::nullopt; }
std::optional<std::string> Half(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }
// Every match of `pattern` replaced.
Damage Hostile(const char* pattern, const char* replacement) {
  return [pattern, replacement](const std::string& bytes) {
    return std::optional(std::regex_replace(bytes, std::regex(pattern), replacement));
  };
}
// A file that claims a terabyte: sparse, it takes no room on the disk.
constexpr std::string_view kSparse = "\x01 a sparse file of a terabyte";
constexpr uintmax_t kTerabyte = uintmax_t{1} << 40;
std::optional<std::string> Sparse(const std::string&) { return std::string(kSparse); }
// Writes damaged bytes (kSparse: a sparse terabyte) in place of a file.
void WriteDamaged(const fs::path& file, const std::string& damaged) {
  if (damaged != kSparse) {
    EXPECT_TRUE(WriteFileAtomic(file, damaged));
    return;
  }
  fs::remove(file);
  test::WriteFileBytes(file, "");
  fs::resize_file(file, kTerabyte);
}
// Whether a file holds the damaged bytes (a sparse terabyte: its size).
bool Holds(const fs::path& file, const std::string& damaged) {
  std::error_code ec;
  if (damaged == kSparse) return fs::file_size(file, ec) == kTerabyte;
  return Bytes(file) == damaged;
}

// Damages `file`; the damaged bytes, none when it was removed.
std::optional<std::string> DamageFile(const fs::path& file, const Damage& damage) {
  const std::optional<std::string> damaged = damage(Bytes(file));
  if (damaged) {
    WriteDamaged(file, *damaged);
  } else {
    fs::remove(file);
  }
  return damaged;
}

// The program folder of one start, with the simulated devices.
class Program {
 public:
  fs::path Config(const char* name) const { return f.KeyboardFolder() / "Config" / name; }
  fs::path MouseConfig(const char* name) const {
    return f.Folder() / "res/MouseVesk/MouseA/Config" / name;
  }
  void Start(bool withMouse = false) {
    f.keyboard = f.backend.AddSampleKeyboard();
    if (withMouse) mouse = f.backend.AddSampleMouse();
    f.Open();
    ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
    test::ProcessEvents(20);
  }
  KeyAction DeviceKey(int index) {
    const FirmwareState state = f.keyboard->State();
    const FirmwareSlot& s = state.slots[0];
    return {s.keys[static_cast<size_t>(index * 4)], s.keys[static_cast<size_t>(index * 4 + 1)],
            s.keys[static_cast<size_t>(index * 4 + 2)], s.keys[static_cast<size_t>(index * 4 + 3)]};
  }
  int KeyWrites() {
    int n = 0;
    for (const ReceivedFrame& frame : f.keyboard->Frames()) n += frame.command() == 0x04 ? 1 : 0;
    return n;
  }

  test::MainWindowFixture f;
  std::shared_ptr<SimulatedDevice> mouse;
};

class DamagedFilesRoad : public ::testing::Test, public Program {};

// One damaged or missing file at a time, of every kind the start reads (the keyboard's files,
// the macro file, the settings file): the start's full apply writes working keys, the file as
// it was is still on disk (in place or kept aside), and the user is told once, naming the file,
// where a file was kept aside.
TEST(DamagedFiles, FilesOfEveryKindNeverKillTheKeys) {
  struct Case {
    const char* name;
    std::string file;  // in the program folder
    Damage damage;
    bool told;  // one box names the file and its copy
  };
  const std::string kb = "res/KeyboardVesk/KeyboardA/Config/";
  const std::string macros(kMacroConfigFile);
  const Case cases[] = {
      {"stored configuration missing", kb + "KBConfig.json", Missing, false},
      {"stored configuration empty", kb + "KBConfig.json", Text(""), true},
      {"stored configuration not JSON", kb + "KBConfig.json", Half, true},
      {"stored configuration of a terabyte", kb + "KBConfig.json", Sparse, true},
      {"stored configuration of wrong types", kb + "KBConfig.json", Text("{\"KBconfig\": {\"KBKey\": 5, \"FnKey\": []}}"),
       true},
      {"stored configuration with hostile numbers", kb + "KBConfig.json", Hostile(": 4,", ": 1e300,"), true},
      {"factory copy missing", kb + "ResetKBConfig.json", Missing, false},
      {"factory copy damaged", kb + "ResetKBConfig.json", Text("[1, 2"), true},
      {"profile of slot 0 missing", kb + "Profile0.json", Missing, false},
      {"profile of slot 0 empty", kb + "Profile0.json", Text(""), true},
      {"profile of slot 0 damaged", kb + "Profile0.json", Half, true},
      {"profile of slot 0 of a terabyte", kb + "Profile0.json", Sparse, true},
      {"profile of slot 0 with hostile numbers", kb + "Profile0.json", Hostile(": [0-9]+,", ": -1e300,"), true},
      {"profile of slot 0 of wrong types", kb + "Profile0.json",
       Text("{\"KBconfig\": {\"KBKey\": {\"btn_KBKey_A\": \"x\"}}}"), true},
      {"feature file missing", kb + "DeviceFeature.ini", Missing, false},
      {"feature file empty", kb + "DeviceFeature.ini", Text(""), false},
      {"feature file of a terabyte", kb + "DeviceFeature.ini", Sparse, true},
      {"feature file not an INI file", kb + "DeviceFeature.ini", Text("\x01\x02\xFF{]"), false},
      {"feature file with hostile numbers", kb + "DeviceFeature.ini",
       Text("[AddProfile]\nProfileNum=-99999999999\nApplyProfile0=Profile77\nCurProfile=9\n[Config]\nWriteTimes=-5\n"),
       false},
      {"macro file missing", macros, Missing, false},
      {"macro file empty", macros, Text(""), true},
      {"macro file not JSON", macros, Half, true},
      {"macro file of a terabyte", macros, Sparse, true},
      {"macro file of wrong types", macros, Text("{\"MacroGrpInfo\": [{\"GrpGuid\": 7, \"GrpName\": \"x\"}]}"), true},
      {"macro file with hostile numbers", macros, Hostile("\"num\": [0-9]+", "\"num\": -99999999999"), true},
      {"settings file missing", "res/Set.ini", Missing, false},
      {"settings file empty", "res/Set.ini", Text(""), false},
      {"settings file of a terabyte", "res/Set.ini", Sparse, true},
      {"settings file not an INI file", "res/Set.ini", Text("\x01\x02\xFF{]"), false},
      {"settings file with hostile numbers", "res/Set.ini",
       Text("[Set]\nLanguage=-99999999999\nSleepTime=99999999999\nPDTime=-1\nLODHeight=77\nSavePowerSelect=9\n"
            "OverallLightControlEn=-3\nOnlyOnePageVersion=5\n[CloseConfig]\nCloseOption=7\n"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    const fs::path file = p.f.Folder() / c.file;
    const std::optional<std::string> damaged = DamageFile(file, c.damage);
    p.Start();

    EXPECT_EQ(p.DeviceKey(kEscIndex), FuncmatchAction(41, kEscIndex));
    EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
    // What the user had is on disk: in the file, or in the copy kept beside it. The INI files
    // take the program's own values (stamps, profile list, missing settings) and keep their
    // other lines.
    const std::string after = Bytes(file);
    fs::path kept = file;
    kept += ".damaged";
    if (c.told) {
      EXPECT_TRUE(Holds(file, *damaged) || Holds(kept, *damaged));
    } else if (damaged == kSparse) {
      EXPECT_TRUE(Holds(file, *damaged));
    } else if (damaged) {
      const std::string firstLine = damaged->substr(0, damaged->find('\n'));
      EXPECT_EQ(after.rfind(firstLine, 0), 0u) << after;
    }
    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    if (c.told) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(file.filename().string()), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find(kept.generic_string()), std::string::npos) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(p.f.boxes.empty());
  }
}

// A keyboard plugged in while the mouse's page shows is loaded then, and again when its page
// opens: a damaged file of it is told once.
TEST(DamagedFiles, AKeyboardLoadedTwiceTellsOnce) {
  Program p;
  ASSERT_TRUE(WriteFileAtomic(p.Config("KBConfig.json"), "{\"KBconfig\": ["));
  p.mouse = p.f.backend.AddSampleMouse();
  p.f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return p.f.window->Mouse().Loaded() && !p.f.window->Mouse().IsBusy(); }, 10000));
  p.f.keyboard = p.f.backend.AddSampleKeyboard();
  ASSERT_TRUE(p.f.SettleDevices());
  ASSERT_TRUE(test::WaitFor([&] { return p.f.window->Keyboard().Model().HasSlot(0); }, 10000));
  p.f.window->Pages().OpenDevicePage(0, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return !p.f.window->Keyboard().IsBusy(); }, 10000));
  test::ProcessEvents(20);
  const std::vector<std::string> boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("KBConfig.json.damaged"), std::string::npos) << boxes[0];
}

// A key matrix that places no key is never taken: at the start, the matrix kept by the first
// import stands in, or no key is written at all; the user is told either way.
TEST(DamagedFiles, AMatrixThatPlacesNoKeyNeverReachesTheKeyboard) {
  const char* const unusable[] = {nullptr, "", "[Other]\nx=1\n", "{\"KBconfig\": 1}", "[KBconfig]\n0_0=99999\n",
                                  "[KBconfig]\n0_0=abc\n20_0=41\n0_8=41\n"};
  for (const char* matrix : unusable) {
    SCOPED_TRACE(matrix == nullptr ? "missing" : matrix);
    Program p;
    if (matrix == nullptr) {
      fs::remove(p.Config("KBconfig.ini"));
    } else {
      ASSERT_TRUE(WriteFileAtomic(p.Config("KBconfig.ini"), matrix));
    }
    p.Start();
    EXPECT_EQ(p.KeyWrites(), 0);
    EXPECT_EQ(p.f.keyboard->State().stamps[0], 0);
    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("KBconfig.ini"), std::string::npos) << boxes[0];
  }

  // With the first import's backup of the shipped matrix beside it, that one stands in.
  Program p;
  fs::copy_file(p.Config("KBconfig.ini"), p.Config("KBConfig_back.ini"));
  ASSERT_TRUE(WriteFileAtomic(p.Config("KBconfig.ini"), "[Other]\nx=1\n"));
  p.Start();
  EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
  const std::vector<std::string> boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("KBConfig_back.ini"), std::string::npos) << boxes[0];
}

// A key matrix that places some keys but not all (one key, cut in half, another keyboard's)
// is not taken at the start either: the kept matrix of the first import stands in; without
// one, only the keys it places are written, the keyboard's other places keep what they hold,
// and the user is told.
TEST(DamagedFiles, AMatrixPlacingFewerKeysNeverKillsTheOthers) {
  struct Case {
    const char* name;
    Damage damage;
    bool detectedAlone;  // known to be short without a kept matrix (places cut off)
    int placedKeys;      // of the A and Esc keys, the ones it places: 1 = A, 2 = both
  };
  const Case cases[] = {
      {"placing one key", Text("[KBconfig]\n9_1=4\n"), true, 1},
      {"cut in half", Half, true, 2},
      {"of another keyboard", Hostile("=(4[1-9]|5[0-9])\n", "=0\n"), false, 1},
  };
  // What the keyboard held before the start, at Esc's place: never the factory key.
  const KeyAction held{0x02, 0x00, 0x07, 0x00};
  for (const Case& c : cases) {
    for (const bool keptMatrix : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keptMatrix ? ", with the first import's matrix" : ", alone"));
      if (!keptMatrix && !c.detectedAlone) continue;
      Program p;
      if (keptMatrix) fs::copy_file(p.Config("KBconfig.ini"), p.Config("KBConfig_back.ini"));
      DamageFile(p.Config("KBconfig.ini"), c.damage);
      p.f.keyboard = p.f.backend.AddSampleKeyboard();
      p.f.keyboard->EditState([&](FirmwareState& state) {
        std::copy(held.begin(), held.end(), state.slots[0].keys.begin() + kEscIndex * 4);
      });
      p.f.Open();
      ASSERT_TRUE(test::WaitFor([&] { return !p.f.window->Keyboard().IsBusy(); }, 10000));
      test::ProcessEvents(20);

      EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
      const std::vector<std::string> boxes = test::TakeMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("KBconfig.ini"), std::string::npos) << boxes[0];
      if (keptMatrix) {
        EXPECT_EQ(p.DeviceKey(kEscIndex), FuncmatchAction(41, kEscIndex));
        EXPECT_NE(boxes[0].find("KBConfig_back.ini"), std::string::npos) << boxes[0];
      } else if (c.placedKeys == 2) {
        EXPECT_EQ(p.DeviceKey(kEscIndex), FuncmatchAction(41, kEscIndex));
      } else {
        EXPECT_EQ(p.DeviceKey(kEscIndex), held);  // left alone, not cleared
      }
    }
  }
}

// A feature file with a line in another code page: the program's own writes (the new stamps
// of the first start) leave it as it was, byte for byte.
TEST(DamagedFiles, TheProgramsIniWritesKeepLinesInOtherCodePages) {
  Program p;
  const fs::path feature = p.Config("DeviceFeature.ini");
  const std::string latin1 = "; Tastatur f\xFCr Caf\xE9";
  ASSERT_TRUE(WriteFileAtomic(feature, latin1 + "\n" + Bytes(feature)));
  const std::string before = Bytes(feature);
  p.Start();
  const std::string after = Bytes(feature);
  EXPECT_NE(after, before);  // the stamps were written
  EXPECT_EQ(after.substr(0, latin1.size() + 1), latin1 + "\n");
}

// A feature file whose two slots name one profile: slot 1 gets a copy of its own, so an edit
// in one slot never overwrites the other's in the shared file.
TEST(DamagedFiles, TwoSlotsNeverShareOneProfile) {
  Program p;
  const fs::path feature = p.Config("DeviceFeature.ini");
  std::string text = Bytes(feature);
  text.replace(text.find("ApplyProfile1=Profile1"), 22, "ApplyProfile1=Profile0");
  ASSERT_TRUE(WriteFileAtomic(feature, text));
  const std::string profile0 = Bytes(p.Config("Profile0.json"));
  p.Start();
  KeyboardProfiles& profiles = p.f.window->Keyboard().Profiles();
  ASSERT_EQ(profiles.ProfileCount(), 3);
  EXPECT_EQ(profiles.SlotProfile(0), 0);
  EXPECT_EQ(profiles.SlotProfile(1), 2);
  EXPECT_EQ(profiles.Profiles()[2].displayName, profiles.Profiles()[0].displayName + "(1)");
  EXPECT_EQ(profiles.Profiles()[2].keys, profiles.Profiles()[0].keys);

  // An edit in slot 1 stays in slot 1's profile when the slots are switched.
  KeyboardController& kb = p.f.window->Keyboard();
  test::Click(FindKeyboardControl(p.f.window->PaintManager(), u"DefaultProfile1"));
  ASSERT_TRUE(test::WaitFor([&] { return !kb.IsBusy(); }, 10000));
  kb.Model().slotMaps[1].at("btn_KBKey_A").keyCode = 5;
  test::Click(FindKeyboardControl(p.f.window->PaintManager(), u"DefaultProfile0"));
  ASSERT_TRUE(test::WaitFor([&] { return !kb.IsBusy(); }, 10000));
  test::ProcessEvents(20);
  std::string copy = Bytes(p.Config("Profile2.json"));
  EXPECT_NE(copy.find("\"btn_KBKey_A\": 5"), std::string::npos);
  EXPECT_EQ(Bytes(p.Config("Profile0.json")).find("\"btn_KBKey_A\": 5"), std::string::npos);
  EXPECT_EQ(kb.Model().slotMaps[0].at("btn_KBKey_A").keyCode, 4);
}

// Every file of the program's data folders, by path, with its bytes.
std::map<fs::path, std::string> DataFiles(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const char* data : {"res/KeyboardVesk/KeyboardA/Config", "res/MouseVesk/MouseA/Config", "res/MacroVesk/MacroData"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / data)) {
      if (entry.is_regular_file()) files[entry.path()] = Bytes(entry.path());
    }
  }
  return files;
}

// An import of a file that is missing, empty, not of its kind, damaged, of wrong types or with
// hostile numbers, of every kind the user imports (the key matrix, the keyboard's, the mouse's
// and a macro group's exchange files): one box says it was not imported, no file of the
// program changes, and the devices keep their keys.
TEST(DamagedFiles, ImportsOfEveryKindRefuseADamagedFileWhole) {
  enum class Kind { Matrix, Keyboard, KeyboardAllProfiles, Mouse, MacroGroup };
  struct Case {
    const char* name;
    Damage damage;  // from a good file of its kind
  };
  const Case matrixCases[] = {
      {"missing", Missing},
      {"empty", Text("")},
      {"not an INI file", Text("not an ini file")},
      {"of a terabyte", Sparse},
      {"no matrix section", Text("[Other]\nx=1\n")},
      {"of wrong types", Text("[KBconfig]\n0_0=abc\n20_0=x\n")},
      {"with hostile numbers", Text("[KBconfig]\n0_0=99999\n25_0=41\n")},
      // Matrices that place some keys of this keyboard but not all: every key left without a
      // place would be dead.
      {"placing one key", Text("[KBconfig]\n9_1=4\n")},
      {"cut in half", Half},
      {"of another keyboard", Hostile("=(4[1-9]|5[0-9])\n", "=0\n")},
  };
  const Case keyboardCases[] = {
      {"missing", Missing},
      {"empty", Text("")},
      {"not an exchange file", Text("{\"KBconfig\": {}}")},
      {"of a terabyte", Sparse},
      {"damaged", Half},
      {"of wrong types", Hostile("\"(btn_KBKey_\\w+)\": -?[0-9]+", "\"$1\": \"x\"")},
      {"with hostile numbers", Hostile("\"(btn_KBKey_\\w+)\": -?[0-9]+", "\"$1\": 99999")},
      // Lighting values the lighting page never offers.
      {"with a brightness of 1e9", Hostile("\"brightnessvalue\": [0-9]+", "\"brightnessvalue\": 1000000000")},
      {"with the lowest brightness there is", Hostile("\"brightnessvalue\": [0-9]+", "\"brightnessvalue\": -2147483648")},
      {"with lighting mode 99", Hostile("\"curselmode\": [0-9]+", "\"curselmode\": 99")},
  };
  // The form with both slots: each button holds one value per slot.
  const Case keyboardAllCases[] = {
      {"missing", Missing},
      {"empty", Text("")},
      {"damaged", Half},
      {"of wrong types", Hostile("\"(btn_KBKey_\\w+)\": \\[[^\\]]*\\]", "\"$1\": [\"x\", \"x\"]")},
      {"with hostile numbers", Hostile("\"(btn_KBKey_\\w+)\": \\[[^\\]]*\\]", "\"$1\": [99999, -5]")},
      {"with a speed of 99", Hostile("\"frequencyvalue\": [0-9]+", "\"frequencyvalue\": 99")},
  };
  const Case mouseCases[] = {
      {"missing", Missing},
      {"empty", Text("")},
      {"not a mouse configuration", Text("{\"mouseconfig\": 1}")},
      {"of a terabyte", Sparse},
      {"damaged", Half},
      {"of wrong types", Hostile("\"btn_MouseKey_Click0\": \\[[^\\]]*\\]", "\"btn_MouseKey_Click0\": \"x\"")},
      {"with hostile numbers",
       Hostile("\"btn_MouseKey_Click0\": \\[[^\\]]*\\]", "\"btn_MouseKey_Click0\": [99999, -5, 1e300, 4294967296]")},
      // Numbers that are codes, but none the mouse has a function for: the buttons would go dead.
      {"with buttons of code -1", Hostile("\"(btn_MouseKey_Click[0-9])\": \\[[^\\]]*\\]", "\"$1\": [-1, -1, -1, -1]")},
      {"with a code beyond every function",
       Hostile("\"btn_MouseKey_Click1\": \\[[^\\]]*\\]", "\"btn_MouseKey_Click1\": [99999, 99999, 99999, 99999]")},
      {"with a code between functions",
       Hostile("\"btn_MouseKey_Click1\": \\[[^\\]]*\\]", "\"btn_MouseKey_Click1\": [7, 7, 7, 7]")},
      {"with a macro code without its macro",
       Hostile("\"btn_MouseKey_Click1\": \\[[^\\]]*\\]", "\"btn_MouseKey_Click1\": [120, 120, 120, 120]")},
  };
  const Case macroCases[] = {
      {"missing", Missing},
      {"empty", Text("")},
      {"not a macro group", Text("{\"MacroGrpInfo\": []}")},
      {"of a terabyte", Sparse},
      {"damaged", Half},
      {"of wrong types", Hostile("\"num\": [0-9]+", "\"num\": \"x\"")},
      {"with hostile numbers", Hostile("\"num\": [0-9]+", "\"num\": -99999999999")},
  };
  const std::pair<Kind, std::span<const Case>> kinds[] = {
      {Kind::Matrix, matrixCases},  {Kind::Keyboard, keyboardCases}, {Kind::KeyboardAllProfiles, keyboardAllCases},
      {Kind::Mouse, mouseCases}, {Kind::MacroGroup, macroCases}};
  for (const auto& [kind, cases] : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    Program p;
    p.Start(true);
    CZorvMainWnd& w = *p.f.window;
    // A good file of the kind, and the way the user imports it.
    const fs::path chosen = p.f.Folder() / "chosen";
    std::function<void()> import;
    // The "more" button (or a row of the macro tree) opens the menu; the item is chosen there.
    const auto menu = [](CControlUI* opener, const char16_t* item) {
      ASSERT_NE(opener, nullptr);
      opener->GetInterface(u"TreeNode") != nullptr ? test::RightClick(opener) : test::Click(opener);
      test::ProcessEvents();
      test::ChooseMenuItem(item);
    };
    std::string good;
    switch (kind) {
      case Kind::Matrix:
        good = Bytes(p.Config("KBconfig.ini"));
        import = [&] { test::Click(FindKeyboardControl(w.PaintManager(), u"ImportMatrix")); };
        break;
      case Kind::Keyboard:
        good = w.Keyboard().Model().BuildExportCurJson().dump(4);
        import = [&] { menu(FindKeyboardControl(w.PaintManager(), u"btn_KB_More"), u"Import"); };
        break;
      case Kind::KeyboardAllProfiles:
        good = w.Keyboard().Model().BuildExportAllJson().dump(4);
        import = [&] { menu(FindKeyboardControl(w.PaintManager(), u"btn_KB_More"), u"Import"); };
        break;
      case Kind::Mouse:
        w.Pages().OpenDevicePage(1, u"ClickDevice");
        ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
        ASSERT_TRUE(w.Mouse().ExportMouseConfig(chosen).ok());
        good = Bytes(chosen);
        import = [&] { menu(p.f.Find(u"btn_Mouse_More"), u"Import"); };
        break;
      case Kind::MacroGroup:
        ASSERT_TRUE(w.MacroStore().ExportMacroGroup(0, chosen).ok);
        good = Bytes(chosen);
        test::Click(p.f.Find(u"btn_Mac"));
        import = [&] {
          auto* tree = ControlCast<CTreeViewUI>(p.f.Find(u"tre_Macro_GroupDisplay"));
          menu(tree != nullptr ? tree->GetItemAt(0) : nullptr, u"group_import");
        };
        break;
    }
    test::ProcessEvents(20);
    ASSERT_TRUE(test::TakeMessageBoxes().empty());
    SetFileDialogHook([&](HWND, const FileDialogRequest&) { return chosen; });
    const std::map<fs::path, std::string> before = DataFiles(p.f.Folder());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      fs::remove(chosen);
      if (const std::optional<std::string> damaged = c.damage(good)) WriteDamaged(chosen, *damaged);
      p.f.keyboard->ClearFrames();
      p.mouse->ClearFrames();
      import();
      ASSERT_TRUE(test::WaitFor([&] { return !w.Keyboard().IsBusy() && !w.Mouse().IsBusy(); }, 10000));
      test::ProcessEvents(20);

      EXPECT_EQ(test::TakeMessageBoxes().size(), 1u);
      EXPECT_TRUE(p.f.boxes.empty());
      p.f.boxes.clear();
      EXPECT_TRUE(DataFiles(p.f.Folder()) == before);
      EXPECT_EQ(p.KeyWrites(), 0);
      EXPECT_TRUE(p.mouse->Frames().empty());
      EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
    }
    SetFileDialogHook({});
  }
}

// The key-matrix import keeps every matrix it replaces (refused files are in the table of
// exchange files).
TEST_F(DamagedFilesRoad, TheKeyMatrixImportKeepsEveryMatrix) {
  Start();
  const std::string shipped = Bytes(Config("KBconfig.ini"));
  const fs::path chosen = f.Folder() / "chosen.ini";
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return chosen; });
  const auto import = [&] {
    f.keyboard->ClearFrames();
    // Each good matrix replaces the current one after the user agreed.
    test::AnswerMessageBox(true);
    test::Click(FindKeyboardControl(f.window->PaintManager(), u"ImportMatrix"));
    ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
    test::ProcessEvents(20);
  };

  // Two good imports: the shipped matrix stays in the first backup, the first import's in a
  // numbered one beside it.
  std::string swapped = shipped;
  swapped.replace(swapped.find("9_1=4\n"), 6, "9_1=5\n");
  swapped.replace(swapped.find("12_5=5\n"), 7, "12_5=4\n");
  ASSERT_TRUE(WriteFileAtomic(chosen, swapped));
  import();
  EXPECT_EQ(DeviceKey(12 * 8 + 5), FuncmatchAction(4, 12 * 8 + 5));
  ASSERT_TRUE(WriteFileAtomic(chosen, shipped));
  import();
  EXPECT_EQ(DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
  SetFileDialogHook({});
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  EXPECT_EQ(Bytes(Config("KBConfig_back.ini")), shipped);
  EXPECT_EQ(Bytes(Config("KBConfig_back_2.ini")), swapped);
}

// The mouse import stores the configuration it checked, never the chosen bytes: members the
// configuration has no place for stay out of MouseConfig.json, and the imported button works.
TEST_F(DamagedFilesRoad, TheMouseImportStoresWhatItChecked) {
  Start(true);
  CZorvMainWnd& w = *f.window;
  w.Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w.Mouse().Loaded() && !w.Mouse().IsBusy(); }, 10000));
  const fs::path chosen = f.Folder() / "chosen.Mouse.Config";
  ASSERT_TRUE(w.Mouse().ExportMouseConfig(chosen).ok());
  nlohmann::json document = nlohmann::json::parse(Bytes(chosen));
  nlohmann::json deep = 1;
  for (int i = 0; i < 200; ++i) deep = nlohmann::json::array({deep});
  document["extra"] = deep;
  document["mouseconfig"]["extra"] = std::string(1 << 16, 'x');
  document["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"] = {5, 5, 5, 5};
  ASSERT_TRUE(WriteFileAtomic(chosen, document.dump()));
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return chosen; });
  test::AnswerMessageBox(true);
  test::ProcessEvents(20);
  ASSERT_TRUE(test::ChooseFromMenu(f.Find(u"btn_Mouse_More"), u"Import"));
  SetFileDialogHook({});
  ASSERT_TRUE(test::WaitFor([&] { return !w.Mouse().IsBusy(); }, 10000));
  test::ProcessEvents(20);
  EXPECT_TRUE(test::TakeMessageBoxes().empty());

  const nlohmann::json stored = nlohmann::json::parse(Bytes(MouseConfig("MouseConfig.json")));
  EXPECT_FALSE(stored.contains("extra"));
  EXPECT_FALSE(stored.contains("MouseName"));
  EXPECT_FALSE(stored["mouseconfig"].contains("extra"));
  EXPECT_EQ(stored["mouseconfig"]["mousekey"]["btn_MouseKey_Click1"], nlohmann::json({5, 5, 5, 5}));
  EXPECT_EQ(w.Mouse().Model().keyMaps[0].at("btn_MouseKey_Click1").code, 5);
}

// The mouse: however its configuration and factory copy are damaged or missing, every profile
// keeps a left click on the mouse after the page's full apply, and the user is told once, though
// the mouse is loaded at start and again when its page opens.
TEST(DamagedFiles, DamagedMouseFilesLeaveTheLeftClick) {
  struct Case {
    const char* name;
    Damage config;
    Damage factory;
    bool told;  // one box names the kept copies
  };
  const auto keep = [](const std::string& bytes) { return std::optional(bytes); };
  const Case cases[] = {
      {"both missing", Missing, Missing, false},
      {"both damaged", Text("{\"mouseconfig\": ["), Text("[]"), true},
      {"configuration damaged, factory copy missing", Text("{\"mouseconfig\": {\"mousekey\": 7}}"), Missing, true},
      {"configuration empty", Text(""), keep, true},
      {"factory copy empty, configuration missing", Missing, Text(""), true},
      {"configuration of wrong types", Text("{\"mouseconfig\": {\"mousekey\": {\"btn_MouseKey_Click0\": \"x\"}}}"),
       keep, true},
      {"configuration with hostile numbers",
       Hostile("\"btn_MouseKey_Click0\": \\[[^\\]]*\\]", "\"btn_MouseKey_Click0\": [99999, -5, 1e300, 4294967296]"),
       keep, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    const std::optional<std::string> config = DamageFile(p.MouseConfig("MouseConfig.json"), c.config);
    DamageFile(p.MouseConfig("ResetMouseConfig.json"), c.factory);
    // A present mouse's configuration is loaded at start, whichever page shows.
    p.Start(true);
    p.f.window->Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return p.f.window->Mouse().Loaded() && !p.f.window->Mouse().IsBusy(); }, 10000));
    p.f.window->Mouse().SetForced();
    p.f.window->Mouse().StartMouseApply(true);
    ASSERT_TRUE(test::WaitFor([&] { return !p.f.window->Mouse().IsBusy(); }, 10000));
    test::ProcessEvents(20);
    // Device key 1 of the sample is its left button: function 1, left click.
    const FirmwareState state = p.mouse->State();
    const FirmwareSlot& slot = state.slots[0];
    EXPECT_EQ(slot.keys[0], 1);
    EXPECT_EQ(slot.keys[1], 1);
    if (config) {
      fs::path kept = p.MouseConfig("MouseConfig.json");
      kept += ".damaged";
      EXPECT_TRUE(Bytes(p.MouseConfig("MouseConfig.json")) == *config || Bytes(kept) == *config);
    }
    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_NE(boxes[0].find(".damaged"), std::string::npos) << boxes[0];
    }
  }
}

// A device's feature file of a terabyte, the keyboard's or the mouse's, in a portable tree and
// in an installation: the start goes on, the file is kept aside and the user is told. In an
// installation the shipped feature file takes its place, and the device gets what the user's
// files say; in a portable tree, which has no other copy, the keyboard's is made anew and the
// mouse gets nothing (without its key and lighting maps it would get its keys and lighting
// as nothing), nor is a new feature file made for it.
TEST(DamagedFiles, AFeatureFileTooLargeIsKeptAsideAndTold) {
  struct Case {
    const char* name;
    bool mouse;      // the mouse's feature file, else the keyboard's
    bool installed;  // the user's files in folders of their own, filled from the shipped tree
  };
  const Case cases[] = {
      {"the mouse's, portable", true, false},
      {"the mouse's, installed", true, true},
      {"the keyboard's, installed", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    test::TempDir user;
    fs::path data = p.f.Folder();
    if (c.installed) {
      p.f.userFolders = {user / "config", user / "data", user / "cache"};
      ASSERT_TRUE(FillUserFolders({p.f.Folder(), p.f.userFolders}).errors.empty());
      data = p.f.userFolders.data;
    }
    const fs::path model = c.mouse ? "res/MouseVesk/MouseA" : "res/KeyboardVesk/KeyboardA";
    const fs::path file = data / model / "Config/DeviceFeature.ini";
    const std::string shipped = Bytes(p.f.Folder() / model / "Config/DeviceFeature.ini");
    WriteDamaged(file, std::string(kSparse));
    p.Start(true);
    ASSERT_TRUE(test::WaitFor([&] { return p.f.window->Mouse().Loaded() && !p.f.window->Mouse().IsBusy(); }, 10000));
    test::ProcessEvents(20);

    fs::path kept = file;
    kept += ".damaged";
    EXPECT_TRUE(Holds(kept, std::string(kSparse)));
    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(file.generic_string() + " is too large to be read. It is kept as " + kept.generic_string()),
              std::string::npos)
        << boxes[0];
    EXPECT_TRUE(p.f.boxes.empty());
    EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
    const FirmwareState mouse = p.mouse->State();
    if (c.mouse && !c.installed) {
      EXPECT_NE(boxes[0].find("Nothing is written to the mouse"), std::string::npos) << boxes[0];
      for (const ReceivedFrame& frame : p.mouse->Frames()) EXPECT_TRUE(frame.isReadRequest()) << int(frame.command());
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    EXPECT_NE(boxes[0].find("The factory settings are used in its place."), std::string::npos) << boxes[0];
    // The mouse's left button (device key 1: function 1, left click) and its first DPI stage.
    EXPECT_EQ(mouse.slots[0].keys[0], 1);
    EXPECT_EQ(mouse.slots[0].keys[1], 1);
    EXPECT_NE(mouse.slots[0].dpiTable, decltype(mouse.slots[0].dpiTable){});
    EXPECT_NE(mouse.stamps[0], 0);
    // The shipped file stands in, with the program's new stamps.
    const std::string now = Bytes(file);
    EXPECT_EQ(now.substr(0, 150), shipped.substr(0, 150));
  }
}

// A mouse whose feature file is gone, or is there and cannot be read (here a folder in its
// place): the user is told in the box of the file that is too large, and the mouse gets
// nothing (without its key and lighting maps it would get its keys and lighting as nothing);
// no feature file is made in its place.
TEST(DamagedFiles, AMouseFeatureFileMissingOrUnreadableIsToldAndTheMouseGetsNothing) {
  struct Case {
    const char* name;
    bool folder;       // a folder of the file's name, else no file at all
    const char* told;  // what the box says of the file
  };
  const Case cases[] = {
      {"missing", false, " is missing."},
      {"unreadable", true, " could not be read whole. It is left as it is and not written over."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    const fs::path file = p.MouseConfig("DeviceFeature.ini");
    ASSERT_TRUE(fs::remove(file));
    if (c.folder) {
      ASSERT_TRUE(fs::create_directory(file));
    }
    p.Start(true);
    ASSERT_TRUE(test::WaitFor([&] { return p.f.window->Mouse().Loaded() && !p.f.window->Mouse().IsBusy(); }, 10000));
    // The page opened, and a full apply asked for, change nothing.
    p.f.window->Pages().OpenDevicePage(1, u"ClickDevice");
    p.f.window->Mouse().StartMouseApply(true);
    ASSERT_TRUE(test::WaitFor([&] { return !p.f.window->Mouse().IsBusy(); }, 10000));
    test::ProcessEvents(20);

    const std::vector<std::string> boxes = test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(file.generic_string() + c.told +
                            " Nothing is written to the mouse until the program is installed again."),
              std::string::npos)
        << boxes[0];
    EXPECT_TRUE(p.f.boxes.empty());
    for (const ReceivedFrame& frame : p.mouse->Frames()) EXPECT_TRUE(frame.isReadRequest()) << int(frame.command());
    EXPECT_EQ(fs::is_directory(file), c.folder);
    EXPECT_EQ(fs::exists(file), c.folder);
  }
}

// An exception that a handler lets through (here the key-matrix import's file dialog, as a file
// read that runs out of memory would) ends that handler, not the program: the user is told in
// a box, once while it is open, and the window goes on working; an exception of no known type
// too.
TEST_F(DamagedFilesRoad, AnExceptionFromAHandlerIsToldAndTheProgramGoesOn) {
  Start();
  CControlUI* importMatrix = FindKeyboardControl(f.window->PaintManager(), u"ImportMatrix");
  SetFileDialogHook([](HWND, const FileDialogRequest&) -> fs::path {
    throw std::runtime_error("the chosen file could not be read");
  });
  test::Click(importMatrix);
  test::Click(importMatrix);
  test::ProcessEvents(20);
  std::vector<std::string> boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "What you were doing could not be finished: the chosen file could not be read. The program goes on; check "
            "that your last change took effect.");

  PostToUiThread([] { throw 7; });
  test::ProcessEvents(20);
  boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("an exception of unknown type"), std::string::npos) << boxes[0];

  // The same import goes on to work.
  const fs::path chosen = f.Folder() / "chosen.ini";
  std::string matrix = Bytes(Config("KBconfig.ini"));
  matrix.replace(matrix.find("9_1=4\n"), 6, "9_1=5\n");
  matrix.replace(matrix.find("12_5=5\n"), 7, "12_5=4\n");
  ASSERT_TRUE(WriteFileAtomic(chosen, matrix));
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return chosen; });
  test::AnswerMessageBox(true);
  test::Click(importMatrix);
  SetFileDialogHook({});
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
  test::ProcessEvents(20);
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  EXPECT_EQ(DeviceKey(12 * 8 + 5), FuncmatchAction(4, 12 * 8 + 5));
  EXPECT_TRUE(f.boxes.empty());
}

// An undo journal as a stopped change leaves it: (path from its folder, existed, bytes).
std::string UndoJournal(const std::vector<std::array<std::string, 3>>& records) {
  std::string journal = "zorv undo journal 1\n";
  for (const auto& record : records) {
    for (const std::string& text : record) journal += std::to_string(text.size()) + " " + text;
  }
  return journal;
}

// The start's recovery of changes an earlier run left unfinished, with planted journals: a
// change inside the user's folders is put back, also in a device folder the user keeps behind
// a link and for the macro file reached by "../" from a device folder, while journals that
// climb out, are links or say neither "1" nor "0" change nothing and are kept aside. One box
// names the files put back and the journals not used; the keys work; nothing outside changed.
TEST(DamagedFiles, TheStartPutsBackOnlyWhatLiesInsideTheUsersFolders) {
  Program p;
  const fs::path root = p.f.Folder();
  // The keyboard's folder lives elsewhere, behind a link (a synced folder).
  fs::rename(p.f.KeyboardFolder(), root / "synced");
  fs::create_directory_symlink(root / "synced", p.f.KeyboardFolder());
  test::WriteFileBytes(root / "outside.txt", "the user's");
  test::WriteFileBytes(root / "Documents/doc.txt", "a document");
  const fs::path config = p.Config("");
  const fs::path macros = root / kMacroConfigFile;
  const std::string kbGood = Bytes(config / "KBConfig.json");
  const std::string macroGood = Bytes(macros);
  // An interrupted import: the configuration and the macro file half written.
  ASSERT_TRUE(WriteFileAtomic(config / "KBConfig.json", kbGood.substr(0, kbGood.size() / 2)));
  ASSERT_TRUE(WriteFileAtomic(macros, macroGood.substr(0, 10)));
  test::WriteFileBytes(config / ".zorv-undo-good0001",
                       UndoJournal({{"KBConfig.json", "1", kbGood},
                                    {"../../../MacroVesk/MacroData/macroConfig.json", "1", macroGood},
                                    {"New.json", "0", ""}}));
  test::WriteFileBytes(config / "New.json", "made by the change");
  // Planted: climbing out of the user's folder, with "existed" 1 and 0.
  const std::string out = "../../../../";
  test::WriteFileBytes(config / ".zorv-undo-bad00001", UndoJournal({{out + "outside.txt", "1", "planted"}}));
  test::WriteFileBytes(config / ".zorv-undo-bad00002", UndoJournal({{out + "Documents/doc.txt", "0", ""}}));
  test::WriteFileBytes(config / ".zorv-undo-bad00003", UndoJournal({{"Profile0.json", "X", ""}}));
  test::WriteFileBytes(root / "elsewhere", UndoJournal({{"Profile1.json", "0", ""}}));
  fs::create_symlink(root / "elsewhere", config / ".zorv-undo-bad00004");
  const std::string profile1 = Bytes(config / "Profile1.json");

  p.Start();

  EXPECT_EQ(Bytes(root / "outside.txt"), "the user's");
  EXPECT_EQ(Bytes(root / "Documents/doc.txt"), "a document");
  EXPECT_EQ(Bytes(root / "synced/Config/Profile1.json"), profile1);
  EXPECT_EQ(Bytes(config / "KBConfig.json"), kbGood);
  EXPECT_EQ(Bytes(macros), macroGood);
  EXPECT_FALSE(fs::exists(config / "New.json"));
  EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
  for (const char* journal : {".zorv-undo-bad00001", ".zorv-undo-bad00002", ".zorv-undo-bad00003", ".zorv-undo-bad00004"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(config / journal))) << journal;
    EXPECT_TRUE(fs::exists(fs::symlink_status(config / (std::string(journal) + ".damaged")))) << journal;
  }
  EXPECT_FALSE(fs::exists(config / ".zorv-undo-good0001"));
  const std::vector<std::string> boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  for (const char* named : {"KBConfig.json was put back", "macroConfig.json was put back", "New.json was put back",
                            ".zorv-undo-bad00001.damaged", ".zorv-undo-bad00004.damaged"})
    EXPECT_NE(boxes[0].find(named), std::string::npos) << named << "\n" << boxes[0];
  EXPECT_TRUE(p.f.boxes.empty());
}

}  // namespace
}  // namespace zorv
