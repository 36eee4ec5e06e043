// The keyboard page in the main window with the simulated sample keyboard: the page built
// from the model's position files, keys changed in the key-setting panel on both layers (a
// key function, a special function, a macro, a scroll function) down to what the keyboard
// stores, slot switches and the named profiles.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "GatePauseClock.h"
#include "MainWindowFixture.h"
#include "SkinDriver.h"
#include "app/MainWindow.h"
#include "deviceconfig/Funcmatch.h"
#include "keyboard/KeyboardPage.h"
#include "macro/MacroFile.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "skin/FileDialog.h"
#include "skin/Skin.h"
#include "ui/ContainerLayout.h"

namespace zorv {
namespace {

class KeyboardPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.Open();
    WaitIdle();
  }
  CZorvMainWnd& w() { return *f.window; }
  KeyboardController& kb() { return w().Keyboard(); }
  KeyboardConfigModel& model() { return kb().Model(); }
  CControlUI* Find(const char16_t* name) { return FindKeyboardControl(pm(), name); }
  CPaintManagerUI& pm() { return w().PaintManager(); }
  KeySetting& SlotKey(const std::string& name) {
    return model().slotMaps[static_cast<size_t>(model().currentSlot)].at(name);
  }
  void WaitIdle() {
    ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy(); }, 10000));
  }
  // The action the keyboard stores for a matrix index of a slot (base or Fn layer).
  KeyAction DeviceKey(int slot, int index, bool fn = false) {
    const FirmwareState state = f.keyboard->State();
    const FirmwareSlot& s = state.slots[static_cast<size_t>(slot)];
    const auto& keys = fn ? s.fnKeys : s.keys;
    return {keys[static_cast<size_t>(index * 4)], keys[static_cast<size_t>(index * 4 + 1)],
            keys[static_cast<size_t>(index * 4 + 2)], keys[static_cast<size_t>(index * 4 + 3)]};
  }
  bool DeviceKeyIs(int slot, int index, bool fn, KeyAction action) {
    return test::WaitFor([&] { return !kb().IsBusy() && DeviceKey(slot, index, fn) == action; }, 10000);
  }
  CListUI* List(const char16_t* name) { return ControlCast<CListUI>(Find(name)); }
  int PanelPage() { return ControlCast<CTabLayoutUI>(Find(u"KB_tab_switch"))->GetCurSel(); }
  bool PanelOpen() { return ControlCast<CTabLayoutUI>(Find(u"anima_kb"))->GetCurSel() == 1; }
  std::filesystem::path Feature() { return f.KeyboardFolder() / "Config/DeviceFeature.ini"; }
  std::string Ini(const char* section, const char* key) {
    return PrivateProfile::GetString(Feature(), section, key, "");
  }

  test::MainWindowFixture f;
};

TEST_F(KeyboardPageTest, ThePageIsPlacedFromTheSampleKeyboardsPositionFiles) {
  ASSERT_TRUE(Find(u"ver_kbpage")->IsVisible());
  struct File {
    std::filesystem::path path;
    const char16_t* container;
  };
  const std::filesystem::path set = f.Folder() / "res/SkinDark";
  const File files[] = {{set / "KeyboardVesk/KeyboardA/Position/KBMain.json", u"ver_kbpage"},
                        {set / "KeyboardVesk/KeyboardA/Position/KBKey.json", u"ver_on_kb"},
                        {set / "KeyboardVesk/KBKeySel.json", u"ver_KBSet_SoftKb"}};
  // The panel's pages are laid out when shown.
  test::Click(Find(u"btn_KBKey_Esc"));
  for (const File& file : files) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file.path, bytes)) << file.path;
    ContainerLayout layout;
    LoadContainerLayout(layout, ParsePositionFile(bytes));
    ASSERT_GT(layout.records.size(), 4u);
    const RECT origin = Find(file.container)->GetPos();
    for (const auto& record : layout.records) {
      CControlUI* c = Find(record->GetCtrlName().GetData());
      ASSERT_NE(c, nullptr) << record->ctrlName;
      const RECT rc = record->GetPos();
      EXPECT_EQ(c->GetPos(), (RECT{origin.left + rc.left, origin.top + rc.top, origin.left + rc.right,
                                   origin.top + rc.bottom}))
          << record->ctrlName;
    }
  }
  // Every key of the sample's matrix has its button.
  int placed = 0;
  for (const auto& [name, code] : model().matrixMap) {
    if (code == 0) continue;
    bool found = false;
    for (const auto& [button, key] : model().slotMaps[0]) {
      if (key.matrixPos == name && Find(CDuiString::FromUtf8(button).GetData()) != nullptr) found = true;
    }
    EXPECT_TRUE(found) << name << " code " << code;
    placed += found ? 1 : 0;
  }
  EXPECT_EQ(placed, 104);
  // The keys carry their pictures: the key cap differs from the plate around it.
  const QImage shot = test::Grab(w());
  const RECT esc = Find(u"btn_KBKey_Esc")->GetPos();
  EXPECT_NE(shot.pixelColor(esc.left + 3, esc.top + 3), shot.pixelColor(esc.left - 4, esc.top + 3));
}

TEST_F(KeyboardPageTest, AChosenFunctionIsStoredMarkedAndSentToTheKeyboard) {
  // "A" sits at matrix place 9_1, device index 73; "E" at 6_3, index 51.
  struct Case {
    const char16_t* layerButton;
    const char16_t* key;
    const char16_t* panelOption;
    const char16_t* value;
    int code;
    const char* text;
    const char16_t* label;  // what the key shows
    int deviceIndex;
  };
  const Case cases[] = {
      {u"btn_FnEn0", u"btn_KBKey_A", nullptr, u"ItemValue0x05_B", 5, "B", u"B", 73},
      {u"btn_FnEn0", u"btn_KBKey_A", u"opt_KBSet_Special", u"ItemValue0xCD_PlayPause", 205, "PlayPause",
       u"Play/Pause", 73},
      {u"btn_FnEn1", u"btn_KBKey_E", nullptr, u"ItemValue0x52_Up", 0x52, "\u2191", u"\u2191", 51},
  };
  for (const Case& c : cases) {
    const bool fn = CDuiString(c.layerButton) == u"btn_FnEn1";
    SCOPED_TRACE(CDuiString(c.value).ToUtf8());
    test::Click(Find(c.layerButton));
    EXPECT_EQ(model().fnLayer, fn ? 1 : 0);
    EXPECT_EQ(Ini("Init", "FnEn"), fn ? "1" : "0");
    // The Fn key keeps its function on the Fn layer.
    EXPECT_EQ(Find(u"btn_KBKey_Fn")->IsEnabled(), !fn);
    const std::string key = CDuiString(c.key).ToUtf8();
    const int otherLayer = fn ? SlotKey(key).keyCode : SlotKey(key).fnCode;

    test::Click(Find(c.key));
    ASSERT_TRUE(PanelOpen());
    if (c.panelOption != nullptr) test::Click(Find(c.panelOption));
    test::Click(Find(c.value));
    EXPECT_EQ(fn ? SlotKey(key).fnCode : SlotKey(key).keyCode, c.code);
    EXPECT_EQ(fn ? SlotKey(key).fnText : SlotKey(key).keyText, c.text);
    EXPECT_EQ(fn ? SlotKey(key).keyCode : SlotKey(key).fnCode, otherLayer);
    EXPECT_EQ(kb().LastEditedKey(), key);
    // The key shows its new function and is marked as changed.
    EXPECT_EQ(test::TextOf(Find(c.key)), c.label);
    EXPECT_TRUE(test::IsSelected(Find(c.key)));
    EXPECT_TRUE(
        DeviceKeyIs(0, c.deviceIndex, fn, FuncmatchAction(c.code, static_cast<uint16_t>(c.deviceIndex))));
    // Opening the key again marks its value on the page of its kind.
    test::Click(Find(u"btn_KBKey_Esc"));
    test::Click(Find(c.key));
    EXPECT_EQ(PanelPage(), c.code == 205 ? 3 : 1);
    EXPECT_TRUE(test::IsSelected(Find(c.value)));
  }
  // Each layer shows its own functions: on the Fn layer "A" is itself, on the base layer
  // "E" is (it stays selected as the key being edited).
  EXPECT_EQ(test::TextOf(Find(u"btn_KBKey_A")), u"A");
  test::Click(Find(u"btn_FnEn0"));
  EXPECT_EQ(test::TextOf(Find(u"btn_KBKey_E")), u"E");
  EXPECT_EQ(test::TextOf(Find(u"btn_KBKey_A")), u"Play/Pause");
  EXPECT_TRUE(test::IsSelected(Find(u"btn_KBKey_A")));
}

TEST_F(KeyboardPageTest, AKeyBoundToAMacroUsesTheSlotsMacroMemory) {
  test::Click(Find(u"btn_KBKey_S"));
  test::Click(Find(u"opt_KBSet_Macro"));
  ASSERT_EQ(PanelPage(), 2);
  CListUI* groups = List(u"list_KBSet_MacroGroupVal");
  ASSERT_GT(groups->GetCount(), 0);
  test::Click(groups->GetItemAt(0));
  CListUI* macros = List(u"list_KBSet_MacroVal");
  ASSERT_GT(macros->GetCount(), 0);
  EXPECT_FALSE(Find(u"lab_ChooseMacroGroupText")->IsVisible());
  test::Click(macros->GetItemAt(0));

  const MacroGroup& group = w().MacroStore().Groups()[0];
  const MacroEntry& macro = group.MacroInfo[0];
  const KeySetting& s = SlotKey("btn_KBKey_S");
  EXPECT_EQ(s.keyCode, kKeyCodeMacro);
  EXPECT_EQ(s.grpGuid, group.GrpGuid);
  EXPECT_EQ(s.macGuid, macro.MacroGuid);
  EXPECT_EQ(s.keyText, "M:" + Utf16ToUtf8(macro.MacroName));
  ASSERT_EQ(model().macroMemory[0].size(), 1u);
  EXPECT_EQ(model().macroMemory[0][0].refCount, 1);
  EXPECT_EQ(macro.BindKeys, 1);
  ASSERT_EQ(macro.BindKeysInfo.count(u"Zorv KeyboardA"), 1u);
  EXPECT_EQ(macro.BindKeysInfo.at(u"Zorv KeyboardA").front().Config, "KBProfile1");
  EXPECT_TRUE(pm().FindSubControlByName(macros->GetItemAt(0), u"MacroUsed")->IsVisible());
  EXPECT_TRUE(test::IsSelected(Find(u"btn_KBKey_S")));
  // "S" sits at 9_2: the keyboard plays macro memory 0 there and holds the macro.
  ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy() && DeviceKey(0, 74)[0] == 0x0A; }, 10000));
  EXPECT_EQ(f.keyboard->State().slots[0].macros.count(0), 1u);

  // Another function frees the macro's place.
  test::Click(Find(u"opt_KBSet_SoftKb"));
  test::Click(Find(u"ItemValue0x16_S"));
  EXPECT_EQ(SlotKey("btn_KBKey_S").keyCode, 22);
  EXPECT_TRUE(SlotKey("btn_KBKey_S").grpGuid.empty());
  EXPECT_TRUE(model().macroMemory[0].empty());
  EXPECT_EQ(w().MacroStore().Groups()[0].MacroInfo[0].BindKeys, 0);
  EXPECT_FALSE(test::IsSelected(Find(u"btn_KBKey_S")));
}

TEST_F(KeyboardPageTest, AMacroTooLongForTheKeyboardLeavesItsKeyWithoutAFunctionAndIsNamed) {
  test::Click(Find(u"btn_KBKey_S"));
  test::Click(Find(u"opt_KBSet_Macro"));
  test::Click(List(u"list_KBSet_MacroGroupVal")->GetItemAt(0));
  test::Click(List(u"list_KBSet_MacroVal")->GetItemAt(0));
  // "S" (device index 74) plays macro memory 0, which the keyboard holds.
  ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy() && DeviceKey(0, 74)[0] == 0x0A; }, 10000));
  ASSERT_EQ(f.keyboard->State().slots[0].macros.count(0), 1u);

  // The bound macro grows beyond what the keyboard takes (long pauses make each action six
  // bytes), and the edit is committed.
  const std::u16string name = w().MacroStore().Groups()[0].MacroInfo[0].MacroName;
  w().MacroStore().EditGroups([](std::vector<MacroGroup>& groups) {
    MacroActions& a = groups[0].MacroInfo[0].macData;
    a.num = 200;
    for (int i = 0; i < a.num; ++i) {
      a.macVal[static_cast<size_t>(i)] = 0x04;
      a.macSta[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 2);
      a.macDly[static_cast<size_t>(i)] = 1000;
    }
  });
  std::u16string shown;
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    shown = test::TextOf(box.PaintManager().FindControl(u"MessageText"));
    test::Click(box.PaintManager().FindControl(u"confirm_btn"));
  });
  // What the window does when the user leaves the macro editor.
  w().Keyboard().StartApply(true, {.macrosChanged = true});
  ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy() && !shown.empty(); }, 10000));

  // The key no longer points at the memory the run did not fill, and the user is told which
  // macro was not sent.
  EXPECT_EQ(DeviceKey(0, 74), FuncmatchAction(kKeyCodeNoFunction, 74));
  EXPECT_NE(shown.find(u"\"" + name + u"\""), std::u16string::npos) << CDuiString(shown).ToUtf8();
  EXPECT_NE(shown.find(u"too long"), std::u16string::npos);
  // The binding stays: a shorter macro goes out with the next apply.
  EXPECT_EQ(SlotKey("btn_KBKey_S").keyCode, kKeyCodeMacro);
}

TEST_F(KeyboardPageTest, AScrollKeyTakesItsFunctionFromTheMenu) {
  test::Click(Find(u"btn_KB_Scr_Up"));
  ASSERT_TRUE(test::WaitFor([&] { return kb().LastEditedKey() == "btn_KB_Scr_Up0"; }));
  ASSERT_TRUE(test::ChooseMenuItem(u"WheelUp"));
  EXPECT_EQ(SlotKey("btn_KB_Scr_Up0").keyCode, 304);
  EXPECT_EQ(SlotKey("btn_KB_Scr_Up0").keyText, "WheelUp");
  EXPECT_TRUE(test::IsSelected(Find(u"btn_KB_Scr_Up")));
  const KeyAction expected = FuncmatchAction(304, 0);
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const auto s = f.keyboard->State().slots[0].scrollKeys;
        return !kb().IsBusy() && KeyAction{s[0], s[1], s[2], s[3]} == expected;
      },
      10000));
}

TEST_F(KeyboardPageTest, SlotsAndNamedProfiles) {
  // Another slot: the keyboard switches to it; the panel shows the profiles.
  test::Click(Find(u"DefaultProfile1"));
  EXPECT_EQ(model().currentSlot, 1);
  EXPECT_EQ(Ini("AddProfile", "CurProfile"), "1");
  EXPECT_TRUE(PanelOpen());
  EXPECT_EQ(PanelPage(), 0);
  ASSERT_TRUE(test::WaitFor([&] { return !kb().IsBusy() && f.keyboard->State().activeSlot == 1; }, 10000));
  CListUI* profiles = List(u"list_KBSet_ProfileVal");
  ASSERT_EQ(profiles->GetCount(), 2);
  EXPECT_EQ(profiles->GetCurSel(), 1);

  // Add, rename and delete a profile.
  test::Click(Find(u"Btn_AddProfile"));
  ASSERT_EQ(kb().Profiles().ProfileCount(), 3);
  ASSERT_EQ(profiles->GetCount(), 3);
  EXPECT_TRUE(std::filesystem::exists(f.KeyboardFolder() / "Config/Profile2.json"));
  // Named as the language numbers profiles: the third.
  EXPECT_EQ(Ini("AddProfile", "Profile2"), "Profile 3");
  test::Click(pm().FindSubControlByName(profiles->GetItemAt(2), u"RenameProfile"));
  CControlUI* edit = Find(u"RenameAddProfileEdit");
  ASSERT_TRUE(edit->IsEnabled());
  edit->SetText(u"  Travel ");
  TNotifyUI done;
  done.sType = u"return";
  done.sSenderName = u"RenameAddProfileEdit";
  done.pSender = edit;
  w().Notify(done);
  EXPECT_FALSE(edit->IsEnabled());
  EXPECT_EQ(kb().Profiles().Profiles()[2].displayName, "Travel");
  EXPECT_EQ(Ini("AddProfile", "Profile2"), "Travel");
  EXPECT_EQ(test::TextOf(pm().FindSubControlByName(profiles->GetItemAt(2), u"ProfileName")), u"Travel");
  // Profiles a slot holds cannot be deleted.
  EXPECT_FALSE(pm().FindSubControlByName(profiles->GetItemAt(0), u"DeleteProfile")->IsVisible());
  test::AnswerMessageBox(true);
  test::Click(pm().FindSubControlByName(profiles->GetItemAt(2), u"DeleteProfile"));
  EXPECT_EQ(kb().Profiles().ProfileCount(), 2);
  EXPECT_EQ(profiles->GetCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(f.KeyboardFolder() / "Config/Profile2.json"));
  EXPECT_EQ(Ini("AddProfile", "ProfileNum"), "2");

  // The first profile is slot 0's: one profile never serves two slots, so the choice is
  // refused with a box and slot 1 keeps its own.
  WaitIdle();
  const KeyMap slot1 = model().slotMaps[1];
  f.keyboard->ClearFrames();
  test::Click(profiles->GetItemAt(0));
  EXPECT_EQ(Ini("AddProfile", "ApplyProfile1"), "Profile1");
  EXPECT_NE(test::TextOf(Find(u"DefaultProfile1")), u"Office");
  EXPECT_EQ(model().slotMaps[1], slot1);
  HWND box = FindWindow(u"MsgWnd", u"");
  ASSERT_NE(box, nullptr);
  auto* shown = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(box));
  EXPECT_EQ(test::TextOf(shown->PaintManager().FindControl(u"MessageText")),
            w().Texts().keyboard.Text(u"ProfileInOtherSlot"));
  shown->DestroyWindow();
  WaitIdle();
  EXPECT_TRUE(f.keyboard->Frames().empty());
}

// Opened for a slot button, the panel offers the profiles only: no key page, and no choice
// reaches a key.
TEST_F(KeyboardPageTest, TheSlotButtonsPanelOffersOnlyProfiles) {
  const KeyMap before = model().slotMaps[0];
  test::Click(Find(u"DefaultProfile0"));
  WaitIdle();
  ASSERT_TRUE(PanelOpen());
  EXPECT_EQ(PanelPage(), 0);
  for (const char16_t* option : {u"opt_KBSet_SoftKb", u"opt_KBSet_Macro", u"opt_KBSet_Special"})
    EXPECT_FALSE(Find(option)->IsVisible()) << CDuiString(option).ToUtf8();
  // A value button reached anyway (a notification of its own) changes nothing.
  f.keyboard->ClearFrames();
  TNotifyUI click;
  click.sType = u"click";
  click.sSenderName = u"ItemValue0x05_B";
  click.pSender = Find(u"ItemValue0x05_B");
  w().Pages().MainNotifyRouter(click);
  test::ProcessEvents(50);
  WaitIdle();
  EXPECT_EQ(model().slotMaps[0], before);
  EXPECT_TRUE(f.keyboard->Frames().empty());

  // Opened for a key, the key pages are back.
  test::Click(Find(u"btn_KBKey_Esc"));
  for (const char16_t* option : {u"opt_KBSet_SoftKb", u"opt_KBSet_Macro", u"opt_KBSet_Special"})
    EXPECT_TRUE(Find(option)->IsVisible()) << CDuiString(option).ToUtf8();
}

TEST_F(KeyboardPageTest, RefreshesGiveUnsetLayersAndVanishedMacrosTheFactoryFunction) {
  SlotKey("btn_KBKey_E").fnCode = 0;
  KeySetting& r = SlotKey("btn_KBKey_R");
  r.keyCode = kKeyCodeMacro;
  r.grpGuid = "no such group";
  r.macGuid = "no such macro";
  test::Click(Find(u"btn_FnEn1"));
  EXPECT_EQ(SlotKey("btn_KBKey_E").fnCode, 8);
  EXPECT_EQ(SlotKey("btn_KBKey_E").fnText, "E");
  test::Click(Find(u"btn_FnEn0"));
  EXPECT_EQ(SlotKey("btn_KBKey_R").keyCode, 21);
  EXPECT_EQ(SlotKey("btn_KBKey_R").keyText, "R");
  EXPECT_FALSE(test::IsSelected(Find(u"btn_KBKey_R")));
}

TEST_F(KeyboardPageTest, RefusedChoicesChangeNothing) {
  test::Click(Find(u"btn_KBKey_D"));
  const KeyMap before = model().slotMaps[0];
  f.keyboard->ClearFrames();
  // A panel result other than a stored choice.
  w().Pages().OwnKeyboardPage()->PopSetValue(PopSetResult::Cancelled);
  // A 25th macro in the slot, while the key's own function frees no place.
  for (int id = 0; id < 24; ++id) model().macroMemory[0].push_back({id, "g" + std::to_string(id), "m", 1});
  test::Click(Find(u"opt_KBSet_Macro"));
  test::Click(List(u"list_KBSet_MacroGroupVal")->GetItemAt(0));
  test::Click(List(u"list_KBSet_MacroVal")->GetItemAt(0));
  EXPECT_TRUE(Find(u"MacroNumOverflow_Ver")->IsVisible());
  EXPECT_FALSE(Find(u"MacroList_Ver")->IsVisible());
  EXPECT_EQ(model().slotMaps[0], before);
  EXPECT_EQ(model().macroMemory[0].size(), 24u);
  test::Click(Find(u"ConfirmMacroOverflow"));
  EXPECT_FALSE(Find(u"MacroNumOverflow_Ver")->IsVisible());
  EXPECT_TRUE(Find(u"MacroList_Ver")->IsVisible());
  test::ProcessEvents(50);
  EXPECT_TRUE(f.keyboard->Frames().empty());
}

TEST_F(KeyboardPageTest, AnImportedKeyMatrixMovesTheKeysAndRewritesTheSlot) {
  // The chosen matrix swaps "A" (9_1) and "B" (12_5).
  const std::filesystem::path chosen = f.Folder() / "swapped.ini";
  std::string matrix;
  ASSERT_TRUE(ReadWholeFile(f.KeyboardFolder() / "Config/KBconfig.ini", matrix));
  const std::string original = matrix;
  matrix.replace(matrix.find("9_1=4\n"), 6, "9_1=5\n");
  matrix.replace(matrix.find("12_5=5\n"), 7, "12_5=4\n");
  ASSERT_TRUE(WriteFileAtomic(chosen, matrix));
  SetFileDialogHook([&](HWND, const FileDialogRequest& request) {
    EXPECT_EQ(request.pattern, "*.ini");
    return chosen;
  });
  test::AnswerMessageBox(true);
  test::Click(Find(u"ImportMatrix"));
  SetFileDialogHook({});
  EXPECT_EQ(SlotKey("btn_KBKey_A").matrixPos, "12_5");
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(f.KeyboardFolder() / "Config/KBConfig_back.ini", kept));
  EXPECT_EQ(kept, original);
  // The slot is written whole: "A" now sits at device index 12 * 8 + 5.
  EXPECT_TRUE(DeviceKeyIs(0, 101, false, FuncmatchAction(4, 101)));
  EXPECT_NE(model().configStamps[0], 0);
  EXPECT_EQ(f.keyboard->State().stamps[0], model().configStamps[0]);
}

TEST_F(KeyboardPageTest, TheTipNamesTheHoveredKeysFunction) {
  TNotifyUI hover;
  hover.sType = u"mouseenter";
  hover.sSenderName = u"btn_KBKey_F1";
  hover.pSender = Find(u"btn_KBKey_F1");
  w().Pages().MainNotifyRouter(hover);
  auto* tip = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(u"PopTipWnd", u"")));
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->IsWindowVisible());
  EXPECT_EQ(test::TextOf(tip->PaintManager().FindControl(u"displaytext")), u"F1");
  // Its bottom edge sits on the key's top edge.
  const POINT keyTop = w().ClientToScreen(POINT{0, Find(u"btn_KBKey_F1")->GetPos().top});
  EXPECT_EQ(tip->GetWindowRect().bottom, keyTop.y);
  hover.sType = u"mouseleave";
  w().Pages().MainNotifyRouter(hover);
  EXPECT_FALSE(tip->IsWindowVisible());
}

TEST_F(KeyboardPageTest, TheOtherSkinSetRebuildsThePageInItsColours) {
  EXPECT_EQ(Find(u"ver_kbpage")->GetBkColor(), 0xFF16181Du);
  const RECT esc = Find(u"btn_KBKey_Esc")->GetPos();
  test::Click(f.Find(u"ChangeSkin"));
  WaitIdle();
  EXPECT_EQ(Find(u"ver_kbpage")->GetBkColor(), 0xFFF3F5F8u);
  EXPECT_TRUE(Find(u"ver_kbpage")->IsVisible());
  EXPECT_EQ(Find(u"btn_KBKey_Esc")->GetPos(), esc);
  EXPECT_EQ(test::TextOf(Find(u"DefaultProfile0")), u"Office");
}


TEST(KeyboardPageApply, AFullApplyShowsItsProgressAndAScrollFunctionChosenMeanwhileFollowsIt) {
  test::GatePauseClock gate;
  test::MainWindowFixture f;
  f.pauseClock = &gate;
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }));
  const auto find = [&](const char16_t* name) { return FindKeyboardControl(f.window->PaintManager(), name); };
  for (const char16_t* shown : {u"gif_vertical", u"ring", u"text_apply", u"tranWnd"})
    EXPECT_TRUE(find(shown)->IsVisible()) << CDuiString(shown).ToUtf8();
  EXPECT_FALSE(find(u"apply_progress")->IsVisible());

  // A scroll function chosen meanwhile (the overlay holds the mouse off; a notification does
  // not) is stored and kept for the run after this one.
  TNotifyUI key;
  key.sType = u"click";
  key.sSenderName = u"btn_KB_Scr_Dn";
  key.pSender = find(u"btn_KB_Scr_Dn");
  f.window->Pages().MainNotifyRouter(key);
  ASSERT_TRUE(test::ChooseMenuItem(u"WheelDn"));
  KeyboardConfigModel& model = f.window->Keyboard().Model();
  EXPECT_EQ(model.slotMaps[0].at("btn_KB_Scr_Dn0").keyCode, 305);

  gate.Open();
  ASSERT_TRUE(test::WaitFor([&] { return !f.window->Keyboard().IsBusy(); }, 10000));
  test::ProcessEvents(100);
  EXPECT_FALSE(f.window->Keyboard().IsBusy());
  for (const char16_t* hidden : {u"gif_vertical", u"ring", u"text_apply", u"tranWnd"})
    EXPECT_FALSE(find(hidden)->IsVisible()) << CDuiString(hidden).ToUtf8();
  const auto scroll = f.keyboard->State().slots[0].scrollKeys;
  EXPECT_EQ((KeyAction{scroll[4], scroll[5], scroll[6], scroll[7]}), FuncmatchAction(305, 0));
  EXPECT_EQ(f.keyboard->State().stamps[0], model.configStamps[0]);
}


// Without any macro the key panel's macro tab offers to create one: the link leads to the
// macro tab at its page for a new macro, as the header's macro button does.
TEST(KeyboardPageWithoutMacros, TheKeyPanelsCreateAMacroLinkOpensTheMacroTabsNewMacroPage) {
  test::MainWindowFixture f;
  f.keyboard = f.backend.AddSampleKeyboard();
  ASSERT_TRUE(WriteFileAtomic(f.Folder() / "res/MacroVesk/MacroData/macroConfig.json", "{\"MacroGrpInfo\": []}"));
  f.Open();
  CZorvMainWnd& w = *f.window;
  ASSERT_TRUE(test::WaitFor([&] { return !w.Keyboard().IsBusy(); }, 10000));
  const auto find = [&](const char16_t* name) { return FindKeyboardControl(w.PaintManager(), name); };
  test::Click(find(u"btn_KBKey_A"));
  test::Click(find(u"opt_KBSet_Macro"));
  CControlUI* link = find(u"Btn_gotoCreateMacro");
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->IsVisible());
  test::Click(link);
  EXPECT_EQ(w.Pages().CurrentPage(), DevicePage::Macro);
  EXPECT_EQ(ControlCast<CTabLayoutUI>(w.PaintManager().FindControl(u"tab_macro"))->GetCurSel(), 1);
  EXPECT_TRUE(f.Find(u"btn_kb_main")->IsVisible());
  // The macro page takes the user's clicks: a new group is made and stored.
  test::Click(f.Find(u"opt_Macro_AddMacGroup"));
  test::ProcessEvents();
  const auto stored = ReadMacroFile(f.Folder() / "res/MacroVesk/MacroData/macroConfig.json");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->groups.size(), 1u);
}

}  // namespace
}  // namespace zorv
