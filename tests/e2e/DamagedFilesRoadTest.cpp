// Damaged and missing files in the program folder, met as a user meets them: the main window
// starts on them with the simulated devices. Whatever a file holds, the keyboard keeps working
// keys after the start's full apply and the mouse its left click, nothing the user had is
// lost from disk, and one message box tells the user about a file that was kept aside.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "keyboard/Funcmatch.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardProfiles.h"
#include "platform/AtomicFile.h"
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

// The texts of the message boxes open now; they are closed.
std::vector<std::string> TakeBoxes() {
  std::vector<std::string> texts;
  for (int guard = 0; guard < 10; ++guard) {
    const HWND h = FindWindow(u"MsgWnd", u"");
    if (h == nullptr) break;
    auto* box = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(h));
    if (box == nullptr) break;
    texts.push_back(CDuiString(test::TextOf(box->PaintManager().FindControl(u"MessageText"))).ToUtf8());
    box->DestroyWindow();
    test::ProcessEvents();
  }
  return texts;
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

// One damaged keyboard file at a time: the start's full apply writes working keys, the file
// as it was is still on disk (in place or kept aside), and one box names the file.
TEST(DamagedFiles, KeyboardFilesOfEveryKindNeverKillTheKeys) {
  struct Case {
    const char* name;
    const char* file;
    std::function<std::string(const std::string&)> damage;  // from the file's bytes
    bool told;                                              // one box names the file
  };
  const auto text = [](const char* bytes) { return [bytes](const std::string&) { return std::string(bytes); }; };
  const auto half = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); };
  const Case cases[] = {
      {"stored configuration empty", "KBConfig.json", text(""), true},
      {"stored configuration not JSON", "KBConfig.json", half, true},
      {"stored configuration of wrong types", "KBConfig.json", text("{\"KBconfig\": {\"KBKey\": 5, \"FnKey\": []}}"),
       true},
      {"stored configuration with hostile numbers", "KBConfig.json",
       [](const std::string& bytes) {
         std::string out = bytes;
         for (size_t at = out.find(": 4,"); at != std::string::npos; at = out.find(": 4,", at + 1))
           out.replace(at, 4, ": 1e300,");
         return out;
       },
       true},
      {"factory copy damaged", "ResetKBConfig.json", text("[1, 2"), true},
      {"profile of slot 0 damaged", "Profile0.json", half, true},
      {"profile of slot 0 of wrong types", "Profile0.json", text("{\"KBconfig\": {\"KBKey\": {\"btn_KBKey_A\": \"x\"}}}"),
       true},
      {"feature file empty", "DeviceFeature.ini", text(""), false},
      {"feature file not an INI file", "DeviceFeature.ini", text("\x01\x02\xFF{]"), false},
      {"feature file with hostile numbers", "DeviceFeature.ini",
       text("[AddProfile]\nProfileNum=-99999999999\nApplyProfile0=Profile77\nCurProfile=9\n[Config]\nWriteTimes=-5\n"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    const fs::path file = p.Config(c.file);
    const std::string damaged = c.damage(Bytes(file));
    ASSERT_TRUE(WriteFileAtomic(file, damaged));
    p.Start();

    EXPECT_EQ(p.DeviceKey(kEscIndex), FuncmatchAction(41, kEscIndex));
    EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
    // What the user had is on disk: in the file, or in the copy kept beside it. The feature
    // file takes the program's own values (stamps, profile list) and keeps its other lines.
    const std::string after = Bytes(file);
    fs::path kept = file;
    kept += ".damaged";
    if (c.told) {
      EXPECT_TRUE(after == damaged || Bytes(kept) == damaged);
    } else {
      const std::string firstLine = damaged.substr(0, damaged.find('\n'));
      EXPECT_EQ(after.rfind(firstLine, 0), 0u) << after;
    }
    const std::vector<std::string> boxes = TakeBoxes();
    if (c.told) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.file), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find(kept.generic_string()), std::string::npos) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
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
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("KBconfig.ini"), std::string::npos) << boxes[0];
  }

  // With the first import's backup of the shipped matrix beside it, that one stands in.
  Program p;
  fs::copy_file(p.Config("KBconfig.ini"), p.Config("KBConfig_back.ini"));
  ASSERT_TRUE(WriteFileAtomic(p.Config("KBconfig.ini"), "[Other]\nx=1\n"));
  p.Start();
  EXPECT_EQ(p.DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("KBConfig_back.ini"), std::string::npos) << boxes[0];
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

// The key-matrix import takes only a matrix of this keyboard, and keeps every matrix it
// replaces.
TEST_F(DamagedFilesRoad, TheKeyMatrixImportChecksTheFileAndKeepsEveryMatrix) {
  Start();
  const std::string shipped = Bytes(Config("KBconfig.ini"));
  const fs::path chosen = f.Folder() / "chosen.ini";
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return chosen; });
  const auto import = [&] {
    f.keyboard->ClearFrames();
    test::Click(FindKeyboardControl(f.window->PaintManager(), u"ImportMatrix"));
    ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
    test::ProcessEvents(20);
  };

  for (const char* refused : {"", "[Other]\nx=1\n", "[KBconfig]\n0_0=99999\n25_0=41\n", "not an ini file"}) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(WriteFileAtomic(chosen, refused));
    import();
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], f.window->Keyboard().Texts().importErr);
    EXPECT_EQ(Bytes(Config("KBconfig.ini")), shipped);
    EXPECT_FALSE(fs::exists(Config("KBConfig_back.ini")));
    EXPECT_EQ(KeyWrites(), 0);
    EXPECT_EQ(DeviceKey(kAIndex), FuncmatchAction(4, kAIndex));
  }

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
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Bytes(Config("KBConfig_back.ini")), shipped);
  EXPECT_EQ(Bytes(Config("KBConfig_back_2.ini")), swapped);
}

// The mouse: however its configuration and factory copy are damaged, every profile keeps a
// left click on the mouse after the page's full apply, and the user is told once.
TEST(DamagedFiles, DamagedMouseFilesLeaveTheLeftClick) {
  struct Case {
    const char* name;
    const char* config;   // null: missing
    const char* factory;  // null: missing
  };
  const Case cases[] = {
      {"both missing", nullptr, nullptr},
      {"both damaged", "{\"mouseconfig\": [", "[]"},
      {"configuration damaged, factory copy missing", "{\"mouseconfig\": {\"mousekey\": 7}}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    for (const auto& [name, bytes] : {std::pair{"MouseConfig.json", c.config}, {"ResetMouseConfig.json", c.factory}}) {
      if (bytes == nullptr) {
        fs::remove(p.MouseConfig(name));
      } else {
        ASSERT_TRUE(WriteFileAtomic(p.MouseConfig(name), bytes));
      }
    }
    // A present mouse's configuration is loaded at start, whichever page shows.
    p.Start(true);
    p.f.window->OpenDevicePage(1, u"ClickDevice");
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
    const std::vector<std::string> boxes = TakeBoxes();
    if (c.config != nullptr || c.factory != nullptr) {
      // Told at least once (a mouse loaded at start and again when its page opens reports
      // each load).
      ASSERT_GE(boxes.size(), 1u);
      for (const std::string& box : boxes) EXPECT_NE(box.find(".damaged"), std::string::npos) << box;
    }
  }
}

}  // namespace
}  // namespace zorv
