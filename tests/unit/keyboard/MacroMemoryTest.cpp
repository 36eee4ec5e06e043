#include <gtest/gtest.h>

#include "keyboard/KeyboardConfigModel.h"

namespace zorv {
namespace {

class MacroMemory : public testing::Test {
 protected:
  MacroMemory() {
    InitKBKeyTable(model_.masterKeys, {});
    model_.slotMaps.assign(4, model_.masterKeys);
  }
  // Binds a key of slot s (base layer, or the Fn layer) to a macro, as the key-setting
  // panel stores it, then gives it its memory place.
  KeySetting& Bind(int s, const char* button, const std::string& macro, bool fn = false) {
    KeySetting& key = model_.slotMaps[static_cast<size_t>(s)].at(button);
    const KeyLayer layer = key.Layer(fn);
    layer.code = 700;
    layer.grpGuid = "G";
    layer.macGuid = macro;
    model_.currentSlot = s;
    model_.fnLayer = fn ? 1 : 0;
    model_.UpdateMemInMacro(button);
    return key;
  }
  std::vector<MacroMemorySlot>& List(int s) { return model_.macroMemory[static_cast<size_t>(s)]; }

  KeyboardConfigModel model_;
};

TEST_F(MacroMemory, KeysOfOneMacroShareAnIdAndNewMacrosTakeTheFirstFreeId) {
  EXPECT_EQ(Bind(0, "btn_KBKey_A", "M1").memMacId, 0);
  EXPECT_EQ(Bind(0, "btn_KBKey_B", "M1", true).fnMemMacId, 0);
  EXPECT_EQ(Bind(0, "btn_KBKey_C", "M2").memMacId, 1);
  EXPECT_EQ(Bind(0, "btn_KBKey_D", "M3").memMacId, 2);
  EXPECT_EQ(List(0), (std::vector<MacroMemorySlot>{{0, "G", "M1", 2}, {1, "G", "M2", 1}, {2, "G", "M3", 1}}));

  // With ids 0 and 2 in use, a third macro gets id 1.
  List(0).erase(List(0).begin() + 1);
  EXPECT_EQ(Bind(0, "btn_KBKey_E", "M4").memMacId, 1);
  EXPECT_EQ(List(0)[1], (MacroMemorySlot{1, "G", "M4", 1}));
  // Other slots have lists of their own; a key below 700 gets nothing.
  EXPECT_EQ(Bind(1, "btn_KBKey_A", "M4").memMacId, 0);
  model_.slotMaps[1].at("btn_KBKey_F").keyCode = 5;
  model_.UpdateMemInMacro("btn_KBKey_F");
  model_.UpdateMemInMacro("btn_NotAKey");
  EXPECT_EQ(List(1).size(), 1u);
}

TEST_F(MacroMemory, ListsAreRebuiltFromTheKeysAndAReleaseRemovesTheCurrentSlotsRecord) {
  Bind(0, "btn_KBKey_A", "M1");
  Bind(0, "btn_KBKey_B", "M1", true);
  Bind(0, "btn_KBKey_C", "M2");
  Bind(2, "btn_KBKey_C", "M2");
  const auto lists = model_.macroMemory;
  for (auto& list : model_.macroMemory) list = {{9, "old", "old", 1}};
  model_.RebuildMacroMemoryLists();
  EXPECT_EQ(model_.macroMemory, lists);

  model_.currentSlot = 0;
  EXPECT_TRUE(model_.ReleaseMacroMemorySlot("G", "M2"));
  EXPECT_FALSE(model_.ReleaseMacroMemorySlot("G", "M2"));
  EXPECT_EQ(List(0), (std::vector<MacroMemorySlot>{{0, "G", "M1", 2}}));
  EXPECT_EQ(List(2).size(), 1u);
}

}  // namespace
}  // namespace zorv
