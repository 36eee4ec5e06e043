// What a single change costs does not grow with what the user holds: a macro bound to many
// keys reaches the keyboard once per macro place, and a key change or a mouse setting writes
// the macro file only when the bindings it holds changed.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "device/MacroBytes.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardDeviceWriter.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "mouse/MouseDeviceWriter.h"

// Qt's keyword macro would hide the simulated firmware's slots.
#undef slots

namespace zorv {
namespace {

constexpr uint8_t kMacroCommand = 0x08;
constexpr uint8_t kMacroKeyAction = 0x0A;

// Key presses and releases with one-second pauses, as many as stay within what the keyboard
// takes: close to 500 device bytes.
MacroActions LongestMacro() {
  MacroActions a;
  a.num = 0;
  while (a.num + 2 <= kMaxMacroActions) {
    MacroActions next = a;
    for (const uint8_t state : {uint8_t{1}, uint8_t{0}}) {
      const auto i = static_cast<size_t>(next.num++);
      next.macVal[i] = 0x04;
      next.macSta[i] = state;
      next.macDly[i] = 1000;
    }
    if (MacroExceedsDevice(next)) break;
    a = next;
  }
  return a;
}

int Writes(const std::vector<ReceivedFrame>& frames, int command = -1) {
  int n = 0;
  for (const ReceivedFrame& f : frames) {
    if (f.isReadRequest()) continue;
    if (command < 0 || f.command() == command) ++n;
  }
  return n;
}

class ChangeCost : public ::testing::Test {
 protected:
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
    f.Open();
    ASSERT_TRUE(Idle());
    ASSERT_FALSE(store().Groups().empty());
    ASSERT_FALSE(store().Groups()[0].MacroInfo.empty());
  }

  CZorvMainWnd& w() { return *f.window; }
  CMacroStore& store() { return w().MacroStore(); }
  KeyboardConfigModel& model() { return w().Keyboard().Model(); }
  CControlUI* Kb(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 20000);
  }
  void ChangeKeyS(const char16_t* item);
  int64_t BytesWrittenBy(const std::function<void()>& step);

  // The base layer of the first `count` keys of slot 0 that have a place in the key matrix,
  // bound to the first macro of the first group, each given its macro place as the key panel
  // gives it. Returns the keys' device indexes.
  std::vector<int> BindKeys(int count) {
    const MacroGroup& group = store().Groups()[0];
    const MacroEntry& macro = group.MacroInfo[0];
    model().currentSlot = 0;
    model().fnLayer = 0;
    std::vector<int> indexes;
    for (auto& [name, key] : model().slotMaps[0]) {
      if (static_cast<int>(indexes.size()) == count) break;
      int row = 0;
      int column = 0;
      if (std::sscanf(key.matrixPos.c_str(), "%d_%d", &row, &column) != 2) continue;
      key.keyCode = kKeyCodeMacro;
      key.grpGuid = group.GrpGuid;
      key.macGuid = macro.MacroGuid;
      key.keyText = "M:macro";
      model().UpdateMemInMacro(name);
      indexes.push_back(row * 8 + column);
    }
    return indexes;
  }

  // The write the window asks for when the user leaves the editor of a bound macro; the
  // frames it sent.
  std::vector<ReceivedFrame> WriteKeysAndMacros() {
    f.keyboard->ClearFrames();
    w().Keyboard().StartApply(true, {.macrosChanged = true});
    test::ProcessEvents(20);
    EXPECT_TRUE(Idle());
    return f.keyboard->Frames();
  }

  test::MainWindowFixture f;
};

TEST_F(ChangeCost, AMacroOnManyKeysReachesTheKeyboardOncePerPlace) {
  store().EditGroups([](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = LongestMacro(); });
  const size_t bytes = EncodeMacroBytes(RemapMacroCodes(LongestMacro())).bytes.size();
  ASSERT_GT(bytes, 450u);
  const int pieces = static_cast<int>((bytes + 31) / 32);

  BindKeys(1);
  const std::vector<ReceivedFrame> one = WriteKeysAndMacros();
  const auto held = f.keyboard->State().slots[0].macros;
  ASSERT_EQ(held.size(), 1u);

  const std::vector<int> keys = BindKeys(48);
  ASSERT_EQ(keys.size(), 48u);
  ASSERT_EQ(model().macroMemory[0].size(), 1u);
  const int place = model().macroMemory[0][0].memId;
  const std::vector<ReceivedFrame> many = WriteKeysAndMacros();

  // The macro's bytes go once; the other keys cost no frame of their own (they travel in the
  // key batches either way).
  EXPECT_EQ(Writes(many, kMacroCommand), pieces);
  EXPECT_EQ(Writes(many), Writes(one));
  // The keyboard ends as a write per key would leave it: every key plays the one place, which
  // holds the macro.
  const FirmwareState device = f.keyboard->State();
  const FirmwareSlot& slot = device.slots[0];
  EXPECT_EQ(slot.macros, held);
  for (const int k : keys) {
    EXPECT_EQ(slot.keys[static_cast<size_t>(k) * 4], kMacroKeyAction) << k;
    EXPECT_EQ(slot.keys[static_cast<size_t>(k) * 4 + 2], place) << k;
  }
}

// Key S changed through the key panel to a function of the soft keyboard.
void ChangeCost::ChangeKeyS(const char16_t* item) {
  test::Click(Kb(u"btn_KBKey_S"));
  test::Click(Kb(u"opt_KBSet_SoftKb"));
  test::Click(Kb(item));
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);
}

// The sizes of the files a step wrote (every file is written whole).
int64_t ChangeCost::BytesWrittenBy(const std::function<void()>& step) {
  const auto before = f.FileStamps();
  step();
  int64_t bytes = 0;
  for (const auto& [path, stamp] : f.FileStamps()) {
    const auto was = before.find(path);
    if (was == before.end() || was->second != stamp) bytes += static_cast<int64_t>(std::filesystem::file_size(path));
  }
  return bytes;
}

TEST_F(ChangeCost, AKeyChangeWritesTheSameWhateverTheMacroFileHolds) {
  const std::filesystem::path macroFile = store().FilePath();
  const int64_t few = BytesWrittenBy([&] { ChangeKeyS(u"ItemValue0x05_B"); });
  EXPECT_EQ(model().slotMaps[0].at("btn_KBKey_S").keyCode, 0x05);
  EXPECT_GT(few, 0);  // the profile

  // A thousand macros of a hundred actions each.
  store().EditGroups([](std::vector<MacroGroup>& groups) {
    for (int g = 0; g < 10; ++g) {
      MacroGroup group;
      group.GrpGuid = "held-" + std::to_string(g);
      group.GrpName = u"Held";
      for (int m = 0; m < 100; ++m) {
        MacroEntry macro;
        macro.MacroGuid = group.GrpGuid + "-" + std::to_string(m);
        macro.MacroName = u"Macro";
        macro.macData.num = 100;
        group.MacroInfo.push_back(std::move(macro));
      }
      groups.push_back(std::move(group));
    }
  });
  ASSERT_TRUE(store().SaveMacroConfig().ok);
  const auto macroFileStamp = std::filesystem::last_write_time(macroFile);
  const auto held = std::filesystem::file_size(macroFile);

  const int64_t many = BytesWrittenBy([&] { ChangeKeyS(u"ItemValue0x06_C"); });
  EXPECT_EQ(model().slotMaps[0].at("btn_KBKey_S").keyCode, 0x06);
  // The same files, give or take the few digits of the new configuration stamps.
  EXPECT_NEAR(static_cast<double>(many), static_cast<double>(few), 64);
  EXPECT_EQ(std::filesystem::last_write_time(macroFile), macroFileStamp);

  // Binding the key to a macro changes what the macro file holds: it is written, with the key.
  const MacroEntry& first = store().Groups()[0].MacroInfo[0];
  const int64_t bound = BytesWrittenBy([&] {
    test::Click(Kb(u"btn_KBKey_S"));
    test::Click(Kb(u"opt_KBSet_Macro"));
    test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroGroupVal"))->GetItemAt(0));
    test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroVal"))->GetItemAt(0));
    ASSERT_TRUE(Idle());
    test::ProcessEvents(50);
  });
  EXPECT_GT(bound, static_cast<int64_t>(held));
  const std::optional<MacroFileContent> file = ReadMacroFile(macroFile);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->groups[0].MacroInfo[0].BindKeys, 1);
  EXPECT_EQ(file->groups[0].MacroInfo[0].BindKeysInfo, first.BindKeysInfo);
  ASSERT_EQ(first.BindKeysInfo.size(), 1u);
  EXPECT_EQ(first.BindKeysInfo.begin()->second, (std::vector<MacroBinding>{{"KBProfile1", "S"}}));

  // A mouse setting binds nothing: the macro file stays as it is.
  w().Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();
  const auto boundStamp = std::filesystem::last_write_time(macroFile);
  test::Click(f.Find(u"opt_Mouse_Dpi"));
  test::Click(f.Find(u"btn_MouseAdv_UsbRate2"));
  const size_t profile = static_cast<size_t>(w().Mouse().CurrentProfile());
  ASSERT_TRUE(test::WaitFor(
      [&] { return !w().Mouse().IsBusy() && f.mouse->State().slots[profile].pollingRate == ReportRateCode(1); },
      10000));
  test::ProcessEvents(50);
  EXPECT_EQ(w().Mouse().Model().adv[profile].rateIndex, 1);
  EXPECT_EQ(std::filesystem::last_write_time(macroFile), boundStamp);
}

}  // namespace
}  // namespace zorv
