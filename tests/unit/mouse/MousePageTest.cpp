// The mouse pages on the main window's skin, driven through their controls: the layouts of
// the sample mouse, keys given functions and macros through the key panel, DPI stages,
// report rate, lighting, and the applies reaching the simulated mouse.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// The program's headers before the test driver's Qt headers (whose keyword macros they do not expect).
#include "ApplyTestSupport.h"
#include "TempDir.h"
#include "device/DeviceLink.h"
#include "device/hid/SimulatedBackend.h"
#include "macro/MacroStore.h"
#include "mouse/MousePage.h"
#include "skin/FileDialog.h"
// clang-format off
#include "SkinDriver.h"
// clang-format on
#include <nlohmann/json.hpp>

// Qt's keyword macro would hide the simulated firmware's slots.
#undef slots

namespace zorv {
namespace {

class MousePageTest : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy(fs::path(ZORV_SOURCE_DIR) / "res", program_.path() / "res", fs::copy_options::recursive);
    CPaintManagerUI::SetInstancePath(CDuiString::FromUtf8(program_.path().string()));
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8((program_.path() / "res" / skinSet_).string()));
    CPaintManagerUI::ReloadSkin();
    window_ = test::ShowSkinWindow(u"MainWnd.xml");
    // The mouse pages are a part of the skin built after the window's first paint.
    window_->PaintManager().BuildLaterParts();
    store_.LoadMacroConfig();
    mouse_ = backend_.AddSampleMouse();
    for (const auto& c : mouse_->Collections()) {
      if (c.usagePage == kFeatureUsagePage)
        link_.transport().SetFeatureHandle(DeviceKind::Mouse, backend_.Open(c));
    }
    MousePageLinks pageLinks;
    pageLinks.controller = &controller_;
    pageLinks.macroStore = &store_;
    pageLinks.pm = &window_->PaintManager();
    pageLinks.window = [this] { return window_->GetHWND(); };
    pageLinks.programFolder = program_.path();
    page_ = std::make_unique<MousePage>(std::move(pageLinks));
    MouseController::Links links;
    links.device = &link_;
    links.ui = &UiThreadDispatcher();
    links.page = page_.get();
    links.macroStore = &store_;
    links.programFolder = program_.path();
    links.currentDeviceSlot = [] { return 2; };
    controller_.Init(std::move(links));
    controller_.SetDevice(DataFolder(), "Zorv MouseA");
    page_->LoadLayouts(program_.path() / "res" / skinSet_ / "MouseVesk" / "MouseA");
    Find(u"ver_mousepage")->SetVisible(true);
    controller_.RefreshMouseFromDevice();
    ASSERT_TRUE(test::WaitFor([&] { return controller_.Loaded() && !controller_.IsBusy(); }, 10000));
    test::ProcessEvents();
    // The mouse is brought in line with the profiles, as when it is connected.
    controller_.StartMouseApply(true);
    WaitApplied();
    mouse_->ClearFrames();
  }
  void TearDown() override {
    test::WaitFor([&] { return !controller_.IsBusy(); }, 10000);
    controller_.JoinWorkerForTesting();
    SetFileDialogHook({});
  }

  // Notifications of the window's controls go to the page, as the main window's router does.
  void RouteNotes() {
    window_->onNotify = [this](TNotifyUI& note) { page_->OnPageNotify(note); };
  }

  std::filesystem::path DataFolder() const { return program_.path() / "res" / "MouseVesk" / "MouseA"; }
  CControlUI* Find(const char16_t* name) { return window_->Find(name); }
  MouseConfigModel& Model() { return controller_.Model(); }
  // The settings the page's applies wrote to the mouse since the set-up (by the kind that
  // writes them: a partial apply of kind k writes command k).
  std::vector<int> Applied() const { return test::WrittenSettings(mouse_->Frames()); }
  // Waits until the applies asked for so far have run.
  void WaitApplied() {
    ASSERT_TRUE(test::WaitFor([&] { return !controller_.IsBusy(); }, 10000));
    controller_.JoinWorkerForTesting();
    test::ProcessEvents();
  }

  std::string skinSet_ = "SkinDark";
  test::TempDir program_;
  CMacroStore store_{program_.path()};
  test::GateClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> mouse_;
  DeviceLink link_{clock_};
  MouseController controller_;
  std::unique_ptr<test::SkinTestWindow> window_;
  std::unique_ptr<MousePage> page_;
};

// The applies the page asked for, and the frames they sent, since the last call.
TEST_F(MousePageTest, TheSampleMouseFillsItsPages) {
  // The position files named the page's and the panel's controls.
  EXPECT_EQ(page_->KeyPageNames().count(u"btn_MouseKey_Mark3"), 1u);
  EXPECT_EQ(page_->PopupNames().count(u"ItemValue29_Home"), 1u);
  EXPECT_EQ(page_->PopupNames().count(u"mac_list_items"), 1u);
  // Keys: the profile's functions, the keys the mouse lacks hidden.
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click0")), u"Left Click");
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click6")), u"Profile Loop");
  EXPECT_FALSE(Find(u"btn_MouseKey_Click8")->IsVisible());
  EXPECT_FALSE(Find(u"ver_mousekeysel")->IsVisible());
  // DPI: gear texts of the stages, the current stage chosen, stages beyond the model's six
  // not shown; the report rate of the profile.
  EXPECT_EQ(test::TextOf(Find(u"chk_MouseAdv_SelDPI2")), u"1600");
  EXPECT_TRUE(test::IsSelected(Find(u"chk_MouseAdv_SelDPI1")));
  EXPECT_TRUE(test::IsSelected(Find(u"chk_MouseAdv_PDIEn5")));
  EXPECT_FALSE(Find(u"chk_MouseAdv_PDIEn6")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"CurrentDpiEditor")), u"800");
  EXPECT_EQ(test::TextOf(Find(u"lab_MouseAdv_DpiSliderMax")), u"/ 26000");
  EXPECT_TRUE(test::IsSelected(Find(u"btn_MouseAdv_UsbRate4")));
  // Lighting: the profile's mode, the modes the model lacks hidden, its row's controls.
  EXPECT_EQ(ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode"))->GetCurSel(), 1);
  EXPECT_TRUE(Find(u"MouseLedMode7")->IsOwnVisible());
  EXPECT_FALSE(Find(u"MouseLedMode8")->IsOwnVisible());
  EXPECT_TRUE(Find(u"slider_MouseLed_SpeedVal")->IsOwnVisible());
  EXPECT_FALSE(Find(u"opt_MouseLed_CoverVal")->IsOwnVisible());
  EXPECT_EQ(Find(u"gif_light")->GetBkImage(), u"./res/MouseVesk/mouseled/MouseLed1.png");
  // The page is drawn: the mouse picture and the preview are there.
  const QImage picture = test::GrabControl(Find(u"ver_mousekey"));
  EXPECT_GT(test::CountColors(picture, QRect(200, 40, 180, 380)), 20);
  EXPECT_TRUE(Applied().empty());
}

TEST_F(MousePageTest, AMissingKeyLayoutIsToldAndTheOtherLayoutsArePlaced) {
  const std::filesystem::path folder = program_.path() / "res" / skinSet_ / "MouseVesk" / "MouseA";
  std::filesystem::remove(folder / "Position" / "mousekey.json");
  Find(u"btn_MouseAdv_UsbRate1")->SetAttribute(u"pos", u"0,0,1,1");
  int boxes = 0;
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    ++boxes;
    EXPECT_EQ(test::TextOf(box.PaintManager().FindControl(u"MessageText")),
              u"A layout file of the mouse page could not be opened.");
    test::Click(box.PaintManager().FindControl(u"confirm_btn"));
  });
  page_->TakeTexts(LoadLanguageTexts(program_.path() / "res" / "Language" / "lan_en.ini"));
  page_->LoadLayouts(folder);
  Find(u"ver_mousepage")->SetVisible(true);  // as the main window does after a build
  EXPECT_EQ(boxes, 1);
  // The other files were placed: the report-rate options have their size again.
  RouteNotes();
  test::Click(Find(u"opt_Mouse_Dpi"));
  const RECT rate = Find(u"btn_MouseAdv_UsbRate1")->GetPos();
  EXPECT_EQ(rate.right - rate.left, 98);
  EXPECT_EQ(page_->PopupNames().count(u"ItemValue1_LeftClick"), 1u);
}

TEST_F(MousePageTest, AKeyTakesAFunctionFromThePanelAndTheMouseGetsIt) {
  RouteNotes();
  // The mark of key 3 opens the panel for key 3 and lights both up.
  test::Click(Find(u"btn_MouseKey_Mark3"));
  ASSERT_TRUE(page_->KeyPanelOpen());
  EXPECT_EQ(page_->EditedKey(), 3);
  EXPECT_TRUE(test::IsSelected(Find(u"btn_MouseKey_Click3")));
  EXPECT_TRUE(test::IsSelected(Find(u"btn_MouseKey_Mark3")));
  EXPECT_FALSE(test::IsSelected(Find(u"btn_MouseKey_Click0")));
  // Its function is chosen in the panel: "Back" on the mouse tab.
  EXPECT_TRUE(test::IsSelected(Find(u"opt_MouseKey_Mouse")));
  EXPECT_EQ(ControlCast<CListUI>(Find(u"list_MouseKey_Mouse"))->GetCurSel(), 4);

  test::Click(Find(u"opt_MouseKey_Media"));
  test::Click(Find(u"ItemValue29_Home"));
  ASSERT_TRUE(test::WaitFor([&] { return test::TextOf(Find(u"btn_MouseKey_Click3")) == u"Home"; }));
  EXPECT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click3").code, 29);
  WaitApplied();
  EXPECT_EQ(Applied(), std::vector<int>{kOpKeyAction});
  const KeyAction expected = MouseKeyAction(29, 3);
  const FirmwareState state = mouse_->State();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), state.slots[0].keys.begin() + 3 * 4));

  // The tabs of the page close the panel.
  test::Click(Find(u"opt_Mouse_Dpi"));
  EXPECT_FALSE(page_->KeyPanelOpen());
  EXPECT_TRUE(Find(u"ver_mouseadv")->IsVisible());
}

TEST_F(MousePageTest, AKeyTakesAMacroAndTheMacroCountsItsKeys) {
  RouteNotes();
  ASSERT_FALSE(store_.Groups().empty());
  ASSERT_FALSE(store_.Groups().front().MacroInfo.empty());
  const MacroGroup& group = store_.Groups().front();
  const int countBefore = group.MacroInfo.front().BindKeys;
  test::Click(Find(u"btn_MouseKey_Click1"));
  test::Click(Find(u"opt_KBSet_Macro"));
  test::Click(Find(u"btn_MouseKey_MacroGroupVal"));
  auto* groups = ControlCast<CListUI>(Find(u"macrogrp_list_layout"));
  ASSERT_TRUE(groups->IsVisible());
  ASSERT_EQ(groups->GetCount(), static_cast<int>(store_.Groups().size()));
  test::Click(groups->GetItemAt(0));
  EXPECT_FALSE(groups->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_MacroGroupVal")), group.GrpName);
  test::Click(Find(u"btn_MouseKey_MacroVal"));
  auto* macros = ControlCast<CListUI>(Find(u"macro_list_layout"));
  ASSERT_TRUE(macros->IsVisible());
  test::Click(macros->GetItemAt(0));

  const std::u16string name = u"M:" + group.MacroInfo.front().MacroName;
  ASSERT_TRUE(test::WaitFor([&] { return test::TextOf(Find(u"btn_MouseKey_Click1")) == name; }));
  const MouseKeyEntry& key = Model().keyMaps[0].at("btn_MouseKey_Click1");
  EXPECT_EQ(key.code, mouse_fn::kUserMacro);
  EXPECT_EQ(key.grpGuid, group.GrpGuid);
  EXPECT_EQ(key.macGuid, group.MacroInfo.front().MacroGuid);
  EXPECT_EQ(store_.Groups().front().MacroInfo.front().BindKeys, countBefore + 1);
  // Applied again without opening the panel anew: the binding is not counted twice.
  test::Click(Find(u"btn_MouseKey_Apply"));
  EXPECT_EQ(store_.Groups().front().MacroInfo.front().BindKeys, countBefore + 1);
  WaitApplied();
  EXPECT_EQ(mouse_->State().slots[0].keys[1 * 4], 0x0A);  // the key plays a macro

  // Cancel closes the panel and leaves the key.
  test::Click(Find(u"btn_MouseKey_Cancel"));
  EXPECT_FALSE(page_->KeyPanelOpen());
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click1")), name);
}

TEST_F(MousePageTest, TheOnlyLeftButtonKeepsItsFunction) {
  RouteNotes();
  test::Click(Find(u"btn_MouseKey_Click0"));
  int boxes = 0;
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    ++boxes;
    test::Click(box.PaintManager().FindControl(u"confirm_btn"));
  });
  test::Click(Find(u"ItemValue3_RightClick"));
  ASSERT_TRUE(test::WaitFor([&] { return boxes == 1; }));
  test::ProcessEvents();
  EXPECT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click0").code, mouse_fn::kLeftButton);
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click0")), u"Left Click");
  EXPECT_EQ(ControlCast<CListUI>(Find(u"list_MouseKey_Mouse"))->GetCurSel(), 1);
  // Another key takes any function.
  test::Click(Find(u"btn_MouseKey_Click2"));
  test::Click(Find(u"ItemValue3_RightClick"));
  ASSERT_TRUE(test::WaitFor([&] { return Model().keyMaps[0].at("btn_MouseKey_Click2").code == 3; }));
  EXPECT_EQ(boxes, 1);
}

TEST_F(MousePageTest, DpiStagesTypedDpiAndReportRate) {
  RouteNotes();
  test::Click(Find(u"opt_Mouse_Dpi"));
  // Another current stage.
  test::Click(Find(u"chk_MouseAdv_SelDPI3"));
  EXPECT_EQ(Model().adv[0].currentStage, 3);
  EXPECT_EQ(test::TextOf(Find(u"CurrentDpiEditor")), u"2400");
  WaitApplied();
  // A typed value takes the nearest gear (1200 lies between 1000 and 1600: 1200 is a gear).
  auto* editor = Find(u"CurrentDpiEditor");
  editor->SetText(u"");
  test::TypeText(editor, u"1100");
  test::PressKey(*window_, Qt::Key_Return);
  ASSERT_TRUE(test::WaitFor([&] { return Model().adv[0].stages[3].gear == 4; }));
  EXPECT_EQ(test::TextOf(Find(u"chk_MouseAdv_SelDPI3")), u"1200");
  // ... and says so.
  EXPECT_EQ(test::TakeMessageBoxes(),
            std::vector<std::string>{"The sensor has no step for 1100 DPI: 1200 DPI is set."});
  WaitApplied();
  // A stage switched off; the current stage switched off moves on to the next enabled one.
  test::Click(Find(u"chk_MouseAdv_PDIEn3"));
  EXPECT_EQ(Model().adv[0].stages[3].enabled, 0);
  EXPECT_EQ(Model().adv[0].currentStage, 4);
  EXPECT_FALSE(Find(u"chk_MouseAdv_SelDPI3")->IsEnabled());
  WaitApplied();
  // The report rate.
  test::Click(Find(u"btn_MouseAdv_UsbRate1"));
  EXPECT_EQ(Model().adv[0].rateIndex, 0);
  WaitApplied();
  EXPECT_EQ(mouse_->State().slots[0].pollingRate, ReportRateCode(0));
  EXPECT_EQ(Applied(), (std::vector<int>{kOpDpiTable, kOpDpiTable, kOpDpiTable,
                                        kOpPollingRate}));
}

// What the controller puts into the page's controls is no change of the user: the page asks
// for no apply while the controller fills it.
TEST_F(MousePageTest, ControlsTheControllerFillsAskForNoApply) {
  RouteNotes();
  test::Click(Find(u"opt_Mouse_Dpi"));
  {
    const RefreshMute::Hold filling = controller_.PageRefresh().Mute();
    test::Click(Find(u"btn_MouseAdv_UsbRate1"));
  }
  WaitApplied();
  EXPECT_TRUE(Applied().empty());
  test::Click(Find(u"btn_MouseAdv_UsbRate2"));
  WaitApplied();
  EXPECT_EQ(Applied(), std::vector<int>{kOpPollingRate});
}

TEST_F(MousePageTest, AnotherProfileIsShownAndTheMouseSwitchesToIt) {
  RouteNotes();
  auto* profiles = ControlCast<CComboUI>(Find(u"btn_Mouse_SelProfile"));
  test::ChooseComboItem(profiles, 1);
  EXPECT_EQ(controller_.CurrentProfile(), 1);
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click3")), u"Volume +");
  EXPECT_EQ(test::TextOf(Find(u"chk_MouseAdv_SelDPI0")), u"800");
  WaitApplied();
  // The mouse lacked the profile: the switch wrote it whole.
  EXPECT_EQ(Applied(), (std::vector<int>{kOpPollingRate, kOpKeyAction, kOpDpiTable,
                                        kOpDpiColors, kOpLighting}));
  EXPECT_EQ(mouse_->State().activeSlot, 1);

  // A choice while an apply runs is shown at once and kept: the mouse switches after the run.
  clock_.GateAfter(1);
  controller_.StartMouseApply(true);
  ASSERT_TRUE(clock_.WaitParked());
  test::ChooseComboItem(profiles, 2);
  EXPECT_EQ(profiles->GetCurSel(), 2);
  EXPECT_EQ(controller_.CurrentProfile(), 2);
  clock_.Release();
  WaitApplied();
  WaitApplied();
  EXPECT_EQ(mouse_->State().activeSlot, 2);
}

TEST_F(MousePageTest, TheFireIntervalIsSentOnceWhenTheDragEnds) {
  RouteNotes();
  Model().keyMaps[0].at("btn_MouseKey_Click7").code = mouse_fn::kFireKey;  // the fire key's action carries it
  // The interval is offered where a fire key can play: the writer holds the fire preset.
  controller_.Writer()->SetPresetMacros({}, std::vector<MacroEntry>(3));
  page_->RefreshDpiPage();
  test::Click(Find(u"opt_Mouse_Dpi"));
  test::DragSlider(ControlCast<CSliderUI>(Find(u"btn_MouseAdv_FireCtrl")), 40, 4);
  EXPECT_EQ(Model().adv[0].fireValue, 40);
  EXPECT_EQ(test::TextOf(Find(u"lab_MouseAdv_FireValue")), u"40");
  WaitApplied();
  EXPECT_EQ(Applied(), std::vector<int>{kOpKeyAction});  // the fire keys' actions, once
}

TEST_F(MousePageTest, AKeyEditedAfterAFireIntervalChangeWhileBusyReachesTheMouse) {
  RouteNotes();
  Model().keyMaps[0].at("btn_MouseKey_Click7").code = mouse_fn::kFireKey;  // device key 7
  controller_.Writer()->SetPresetMacros({}, std::vector<MacroEntry>(3));
  page_->RefreshDpiPage();
  // Both changes come while a partial apply (no overlay) holds the mouse: the fire keys
  // travel with the first request, the edited key with the second.
  const auto fireThenKey = [&](int interval, const char16_t* function) {
    test::Click(Find(u"opt_Mouse_Dpi"));
    test::DragSlider(ControlCast<CSliderUI>(Find(u"btn_MouseAdv_FireCtrl")), interval, 2);
    test::Click(Find(u"opt_Mouse_Key"));
    test::Click(Find(u"btn_MouseKey_Click3"));
    test::Click(Find(u"opt_MouseKey_Media"));
    test::Click(Find(function));
  };
  clock_.GateAfter(1);
  controller_.RequestApply(ApplyRequest::Setting(ApplySetting::ReportRate, 0));
  ASSERT_TRUE(clock_.WaitParked());
  fireThenKey(30, u"ItemValue29_Home");
  const bool edited = Model().keyMaps[0].at("btn_MouseKey_Click3").code == 29;
  clock_.Release();
  ASSERT_TRUE(edited);
  WaitApplied();
  const KeyAction home = MouseKeyAction(29, 3);
  const FirmwareState state = mouse_->State();
  EXPECT_TRUE(std::equal(home.begin(), home.end(), state.slots[0].keys.begin() + 3 * 4));
  EXPECT_EQ(state.slots[0].keys[7 * 4], 0x0A);  // the fire key went out again
  EXPECT_EQ(state.stamps[0], Model().stamps[0]);

  // A fire interval change followed by a key edit at rest: the key is sent as well.
  fireThenKey(50, u"ItemValue32_VolumeUp");
  WaitApplied();
  ASSERT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click3").code, 32);
  const KeyAction expected = MouseKeyAction(32, 3);
  const FirmwareState after = mouse_->State();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.slots[0].keys.begin() + 3 * 4));
}

TEST_F(MousePageTest, ThePointerLightsUpAKeyAndItsMark) {
  // Over key 5 with the panel closed: every key in its normal look, mark 5 lit.
  TNotifyUI note;
  note.sType = u"mouseleave";
  note.sSenderName = u"btn_MouseKey_Click5";
  page_->OnPageNotify(note);
  EXPECT_TRUE(test::IsSelected(Find(u"btn_MouseKey_Mark5")));
  EXPECT_FALSE(test::IsSelected(Find(u"btn_MouseKey_Click5")));
  for (const char16_t* other : {u"btn_MouseKey_Mark0", u"btn_MouseKey_Mark1", u"btn_MouseKey_Click0"})
    EXPECT_FALSE(test::IsSelected(Find(other)));
  // Over a mark the key lights up; the other pair goes back.
  note.sSenderName = u"btn_MouseKey_Mark2";
  page_->OnPageNotify(note);
  EXPECT_TRUE(test::IsSelected(Find(u"btn_MouseKey_Click2")));
  EXPECT_FALSE(test::IsSelected(Find(u"btn_MouseKey_Mark5")));
}

TEST_F(MousePageTest, TheLastEnabledStageOrColourStaysOn) {
  RouteNotes();
  // Only stage 1 left on: unchecking it leaves it checked, and nothing is applied.
  for (int k = 0; k < kDpiStages; ++k) Model().adv[0].stages[static_cast<size_t>(k)].enabled = k == 1;
  page_->RefreshDpiPage();
  test::Click(Find(u"opt_Mouse_Dpi"));
  test::Click(Find(u"chk_MouseAdv_PDIEn1"));
  EXPECT_TRUE(test::IsSelected(Find(u"chk_MouseAdv_PDIEn1")));
  EXPECT_EQ(Model().adv[0].stages[1].enabled, 1);
  // Lighting mode 0 of the sample has colour 0 alone on.
  test::Click(Find(u"opt_Mouse_Light"));
  test::ChooseComboItem(ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode")), 0);
  EXPECT_EQ(Model().lighting[0][0].curselmode, 0);
  EXPECT_FALSE(Find(u"slider_MouseLed_SpeedVal")->IsOwnVisible());  // the static mode has no speed
  WaitApplied();
  mouse_->ClearFrames();
  test::Click(Find(u"chk_MouseLed_ColEn0"));
  EXPECT_TRUE(test::IsSelected(Find(u"chk_MouseLed_ColEn0")));
  EXPECT_EQ(Model().lighting[0][0].colours[0].enabled, 1);
  test::ProcessEvents();
  EXPECT_TRUE(Applied().empty());
}

TEST_F(MousePageTest, LightingModeAndColourReachTheMouse) {
  RouteNotes();
  test::Click(Find(u"opt_Mouse_Light"));
  test::ChooseComboItem(ControlCast<CComboUI>(Find(u"btn_MouseLed_LedMode")), 0);
  WaitApplied();
  test::WhenWindowShown(u"PopColorWnd", [](WindowImplBase& picker) {
    CPaintManagerUI& pm = picker.PaintManager();
    auto* hex = ControlCast<CEditUI>(pm.FindControl(u"colorHex"));
    hex->SetText(u"");
    test::TypeText(hex, u"123456");
    test::PressKey(picker, Qt::Key_Return);
    test::Click(pm.FindControl(u"popok"));
  });
  test::Click(Find(u"btn_MouseLed_ColVal0"));
  ASSERT_TRUE(
      test::WaitFor([&] { return (Model().lighting[0][0].colours[0].colour & 0xFFFFFF) == 0x123456; }));
  EXPECT_EQ(Find(u"btn_MouseLed_ColVal0")->GetBkColor(), 0xFF123456u);
  WaitApplied();
  // The record of page mode 0 is the device's mode 1: green, red, blue.
  const FirmwareState state = mouse_->State();
  const auto record = state.slots[0].LightingRecord(Model().ledModeMap.at(0));
  const std::vector<uint8_t> bytes(record.begin(), record.end());
  const std::vector<uint8_t> colour = {0x34, 0x12, 0x56};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), colour.begin(), colour.end()), bytes.end());
  EXPECT_EQ(Applied(), (std::vector<int>{kOpLighting, kOpLighting}));
}

TEST_F(MousePageTest, ExportImportAndResetThroughTheMenu) {
  namespace fs = std::filesystem;
  const fs::path exported = program_.path() / "mine.Mouse.Config";
  const fs::path damaged = program_.path() / "damaged.Mouse.Config";
  fs::path answer;
  std::vector<FileDialogRequest> asked;
  SetFileDialogHook([&](HWND, const FileDialogRequest& request) {
    asked.push_back(request);
    return answer;
  });
  // The menu opens at the button and answers the page.
  RouteNotes();
  const auto menu = [&](const char16_t* item) {
    ASSERT_TRUE(test::ChooseFromMenu(Find(u"btn_Mouse_More"), item));
  };

  answer = exported;
  menu(u"Export");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(asked[0].pattern, "*.Mouse.Config");
  ASSERT_TRUE(fs::exists(exported));
  // A name typed without an extension gets the one the import dialog shows.
  answer = program_.path() / "typed";
  menu(u"Export");
  EXPECT_TRUE(fs::exists(program_.path() / "typed.Mouse.Config"));
  EXPECT_FALSE(fs::exists(program_.path() / "typed"));

  const fs::path config = DataFolder() / "Config" / "MouseConfig.json";
  std::string before;
  ASSERT_TRUE(ReadWholeFile(config, before));
  std::string bytes;
  ReadWholeFile(exported, bytes);
  WriteFileAtomic(damaged, bytes.substr(0, bytes.size() / 2));
  answer = damaged;
  menu(u"Import");
  ASSERT_TRUE(test::WaitFor([] { return FindWindow(u"MsgWnd", u"") != nullptr; }));
  std::string after;
  ReadWholeFile(config, after);
  EXPECT_EQ(after, before);
  if (CWindowWnd* box = CWindowWnd::FromHandle(FindWindow(u"MsgWnd", u""))) box->DestroyWindow();
  test::ProcessEvents();

  // A good file of this mouse is taken, and a forced full apply writes it.
  Model().keyMaps[0]["btn_MouseKey_Click2"].code = 5;
  answer = exported;
  test::AnswerMessageBox(true);
  menu(u"Import");
  EXPECT_EQ(FindWindow(u"MsgWnd", u""), nullptr);
  WaitApplied();
  EXPECT_EQ(Model().keyMaps[0].at("btn_MouseKey_Click2").code, mouse_fn::kMiddleButton);

  // Reset: the factory copy, shown on the page.
  Model().keyMaps[0]["btn_MouseKey_Click1"].code = 5;
  page_->ShowMouseKeyTexts();
  test::AnswerMessageBox(true);
  menu(u"Reset");
  WaitApplied();
  EXPECT_EQ(test::TextOf(Find(u"btn_MouseKey_Click1")), u"Right Click");
  std::string reset;
  ReadWholeFile(DataFolder() / "Config" / "ResetMouseConfig.json", reset);
  ReadWholeFile(config, after);
  EXPECT_EQ(nlohmann::json::parse(after), nlohmann::json::parse(reset));
}

}  // namespace
}  // namespace zorv
