// What a single change costs does not grow with what the user holds: a macro bound to many
// keys reaches the keyboard once per macro place.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "device/MacroBytes.h"
#include "keyboard/KeyboardController.h"
#include "keyboard/KeyboardDeviceWriter.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"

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
    f.Open();
    ASSERT_TRUE(Idle());
    ASSERT_FALSE(store().Groups().empty());
    ASSERT_FALSE(store().Groups()[0].MacroInfo.empty());
  }

  CZorvMainWnd& w() { return *f.window; }
  CMacroStore& store() { return w().MacroStore(); }
  KeyboardConfigModel& model() { return w().Keyboard().Model(); }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 20000);
  }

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

}  // namespace
}  // namespace zorv
