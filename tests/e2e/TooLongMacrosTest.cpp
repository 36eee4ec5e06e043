// A macro too long for the device is refused where the user brings it to a device: bound to a
// keyboard key or a mouse button, the key keeps its function and nothing reaches the device
// or the files; imported from a group file or a keyboard exchange file, the box names the
// macro and the stored macros, profiles and the device stay as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "MainWindowFixture.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroFile.h"
#include "macro/MacroPage.h"
#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "mouse/MouseConfigModel.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"

// Qt's keyword macro would hide the simulated firmware's slots.
#undef slots

namespace zorv {
namespace {

// Two hundred key actions with long pauses: six device bytes each, far over the budget.
MacroActions LongActions() {
  MacroActions a;
  a.num = 200;
  for (int i = 0; i < a.num; ++i) {
    a.macVal[static_cast<size_t>(i)] = 0x04;
    a.macSta[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 2);
    a.macDly[static_cast<size_t>(i)] = 1000;
  }
  return a;
}

// Every file under the folders, by path, with its bytes.
std::map<std::filesystem::path, std::string> Files(std::initializer_list<std::filesystem::path> folders) {
  std::map<std::filesystem::path, std::string> all;
  for (const std::filesystem::path& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      all[entry.path()] = bytes.str();
    }
  }
  return all;
}

// The frames that write (reads have bit 7 of the command set).
int Writes(const SimulatedDevice& device) {
  int n = 0;
  for (const ReceivedFrame& f : device.Frames()) n += (f.command() & 0x80) == 0 ? 1 : 0;
  return n;
}

class TooLongMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.mouse = f.backend.AddSampleMouse();
    f.Open();
    ASSERT_TRUE(Idle());
    // The first macro of the first group grew too long for the device (an older file).
    ASSERT_FALSE(store().Groups().empty());
    ASSERT_FALSE(store().Groups()[0].MacroInfo.empty());
    store().EditGroups(
        [](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData = LongActions(); });
    ASSERT_TRUE(store().SaveMacroConfig().ok);
    ASSERT_TRUE(MacroExceedsDevice(store().Groups()[0].MacroInfo[0].macData));
  }
  void TearDown() override { SetFileDialogHook({}); }

  CZorvMainWnd& w() { return *f.window; }
  CMacroStore& store() { return w().MacroStore(); }
  CControlUI* Find(const char16_t* name) { return f.Find(name); }
  CControlUI* Kb(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }
  bool Idle() {
    return test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000);
  }
  std::u16string MacroText(const char* key) {
    return Utf8ToUtf16(PrivateProfile::GetString(f.Folder() / "res/Language/lan_en.ini", "Macro", key, ""));
  }
  std::map<std::filesystem::path, std::string> StoredFiles() {
    return Files({f.KeyboardFolder() / "Config", f.Folder() / "res/MouseVesk/MouseA/Config",
                  f.Folder() / "res/MacroVesk/MacroData"});
  }
  // Answers the next box and keeps its text.
  void AnswerBox() {
    test::WhenWindowShown(u"MsgWnd", [this](WindowImplBase& box) {
      shown = test::TextOf(box.PaintManager().FindControl(u"MessageText"));
      test::Click(box.PaintManager().FindControl(u"confirm_btn"));
    });
  }

  test::MainWindowFixture f;
  std::u16string shown;
};

TEST_F(TooLongMacros, AKeyboardKeyRefusesAMacroTooLongForTheKeyboard) {
  const KeySetting before = w().Keyboard().Model().slotMaps[0].at("btn_KBKey_S");
  const FirmwareState device = f.keyboard->State();
  const auto files = StoredFiles();
  f.keyboard->ClearFrames();

  test::Click(Kb(u"btn_KBKey_S"));
  test::Click(Kb(u"opt_KBSet_Macro"));
  test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroGroupVal"))->GetItemAt(0));
  AnswerBox();
  test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroVal"))->GetItemAt(0));
  ASSERT_TRUE(test::WaitFor([&] { return !shown.empty(); }));
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);

  EXPECT_EQ(shown, MacroText("Exceed"));
  const KeySetting& after = w().Keyboard().Model().slotMaps[0].at("btn_KBKey_S");
  EXPECT_EQ(after.keyCode, before.keyCode);
  EXPECT_EQ(after.keyText, before.keyText);
  EXPECT_TRUE(after.grpGuid.empty());
  EXPECT_TRUE(w().Keyboard().Model().macroMemory[0].empty());
  EXPECT_EQ(store().Groups()[0].MacroInfo[0].BindKeys, 0);
  EXPECT_EQ(ControlCast<CListUI>(Kb(u"list_KBSet_MacroVal"))->GetCurSel(), -1);
  EXPECT_EQ(Writes(*f.keyboard), 0);
  EXPECT_EQ(f.keyboard->State().slots[0].keys, device.slots[0].keys);
  EXPECT_TRUE(StoredFiles() == files);

  // A macro that fits is bound as before.
  store().EditGroups([](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData.num = 2; });
  test::Click(ControlCast<CListUI>(Kb(u"list_KBSet_MacroVal"))->GetItemAt(0));
  EXPECT_EQ(w().Keyboard().Model().slotMaps[0].at("btn_KBKey_S").keyCode, kKeyCodeMacro);
  ASSERT_TRUE(Idle());
}

TEST_F(TooLongMacros, AMouseButtonRefusesAMacroTooLongForTheMouse) {
  w().Pages().OpenDevicePage(1, u"ClickDevice");
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
  test::ProcessEvents();
  const int profile = w().Mouse().CurrentProfile();
  const MouseKeyEntry before =
      w().Mouse().Model().keyMaps[static_cast<size_t>(profile)].at("btn_MouseKey_Click2");
  const FirmwareState device = f.mouse->State();
  const auto files = StoredFiles();
  f.mouse->ClearFrames();

  test::Click(Find(u"btn_MouseKey_Click2"));
  test::Click(Find(u"opt_KBSet_Macro"));
  test::Click(Find(u"btn_MouseKey_MacroGroupVal"));
  test::Click(ControlCast<CListUI>(Find(u"macrogrp_list_layout"))->GetItemAt(0));
  test::Click(Find(u"btn_MouseKey_MacroVal"));
  AnswerBox();
  test::Click(ControlCast<CListUI>(Find(u"macro_list_layout"))->GetItemAt(0));
  ASSERT_TRUE(test::WaitFor([&] { return !shown.empty(); }));
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);

  EXPECT_EQ(shown, MacroText("Exceed"));
  EXPECT_EQ(Writes(*f.mouse), 0);
  const MouseKeyEntry& after =
      w().Mouse().Model().keyMaps[static_cast<size_t>(profile)].at("btn_MouseKey_Click2");
  EXPECT_EQ(after.code, before.code);
  EXPECT_EQ(after.text, before.text);
  EXPECT_TRUE(after.macGuid.empty());
  EXPECT_EQ(store().Groups()[0].MacroInfo[0].BindKeys, 0);
  EXPECT_TRUE(test::TextOf(Find(u"btn_MouseKey_MacroVal")).empty());
  EXPECT_EQ(f.mouse->State().slots[static_cast<size_t>(profile)].keys,
            device.slots[static_cast<size_t>(profile)].keys);
  EXPECT_EQ(f.mouse->State().slots[static_cast<size_t>(profile)].macros,
            device.slots[static_cast<size_t>(profile)].macros);
  EXPECT_TRUE(StoredFiles() == files);
}

TEST_F(TooLongMacros, AGroupFileWithAMacroTooLongForTheDevicesIsNotImported) {
  // A group file whose second macro is too long; the store's first macro is short again.
  store().EditGroups([](std::vector<MacroGroup>& groups) { groups[0].MacroInfo[0].macData.num = 2; });
  ASSERT_TRUE(store().SaveMacroConfig().ok);
  MacroGroup group = store().Groups()[0];
  group.GrpName = u"Brought along";
  MacroEntry endless = group.MacroInfo[0];
  endless.MacroName = u"Endless";
  endless.macData = LongActions();
  group.MacroInfo.push_back(endless);
  const std::filesystem::path exchange = f.Folder() / "Brought.Macro.Config";
  {
    std::ofstream out(exchange, std::ios::binary);
    out << MacroGroupText(group);
  }
  const std::vector<MacroGroup> groups = store().Groups();
  const auto files = StoredFiles();

  test::Click(Find(u"btn_Mac"));
  test::ProcessEvents();
  ASSERT_NE(w().Pages().OwnMacroPage(), nullptr);
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return exchange; });
  AnswerBox();
  w().Pages().OwnMacroPage()->OnMacroMenuCommand(u"group_import");
  ASSERT_TRUE(test::WaitFor([&] { return !shown.empty(); }));

  std::u16string wanted = MacroText("ImportExceed");
  wanted.replace(wanted.find(u"%s"), 2, u"Endless");
  EXPECT_EQ(shown, wanted);
  EXPECT_TRUE(store().Groups() == groups);
  EXPECT_TRUE(StoredFiles() == files);

  // Without the long macro the same group comes in.
  group.MacroInfo.pop_back();
  {
    std::ofstream out(exchange, std::ios::binary);
    out << MacroGroupText(group);
  }
  w().Pages().OwnMacroPage()->OnMacroMenuCommand(u"group_import");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(store().Groups().size(), groups.size() + 1);
}

TEST_F(TooLongMacros, AKeyboardExchangeFileWithAMacroTooLongForTheDeviceIsNotImported) {
  // An exchange file carries every group of the store, the long macro among them.
  const std::filesystem::path exchange = f.Folder() / "Brought.KB.Config";
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return exchange; });
  w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"ExportCur");
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);
  ASSERT_TRUE(std::filesystem::exists(exchange));
  const std::vector<MacroGroup> groups = store().Groups();
  const KeyMap keys = w().Keyboard().Model().slotMaps[0];
  const auto files = StoredFiles();
  f.keyboard->ClearFrames();

  shown.clear();
  AnswerBox();
  w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Import");
  ASSERT_TRUE(test::WaitFor([&] { return !shown.empty(); }));
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);

  std::u16string wanted = MacroText("ImportFileExceed");
  wanted.replace(wanted.find(u"%s"), 2, groups[0].MacroInfo[0].MacroName);
  EXPECT_EQ(shown, wanted);
  EXPECT_TRUE(store().Groups() == groups);
  EXPECT_TRUE(w().Keyboard().Model().slotMaps[0] == keys);
  EXPECT_TRUE(StoredFiles() == files);
  EXPECT_EQ(Writes(*f.keyboard), 0);
}

}  // namespace
}  // namespace zorv
