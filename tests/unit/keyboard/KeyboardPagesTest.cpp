// The keyboard's lighting page and "more" menu in a small window of their own, on a keyboard
// controller loaded from the sample keyboard on the simulated backend: what the controls
// store in the model, what reaches the keyboard, and the menu's exchange files and reset.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

// The program's headers before the test driver's Qt headers.
#include "device/DeviceLink.h"
#include "device/PauseClock.h"
#include "device/hid/SimulatedBackend.h"
#include "keyboard/KeyboardLightPage.h"
#include "keyboard/KeyboardProfileMenu.h"
#include "macro/MacroStore.h"
#include "platform/KeyboardLayout.h"
#include "platform/PrivateProfile.h"
#include "skin/FileDialog.h"
#include "ui/MsgWnd.h"
// clang-format off
#include "ApplyTestSupport.h"
#include "SkinDriver.h"
#include "TempDir.h"
// clang-format on

namespace zorv {
namespace {

using json = nlohmann::json;

// The keyboard page's part: the lighting calls go to the lighting page.
class PageHooks final : public KeyboardPageHooks {
 public:
  KeyboardLightPage* light = nullptr;
  std::vector<std::string> log;
  void RefreshLedModeList() override { light->RefreshLedModeList(); }
  void RefreshLedPage() override { light->RefreshLedPage(); }
  void SelectLedModeUi(int mode) override { light->SelectLedModeUi(mode); }
  void SelectLedModeListItem(int mode) override { light->SelectLedModeListItem(mode); }
  void UpdateMacroUsage() override { log.push_back("UpdateMacroUsage"); }
  void ShowApplyProgress(bool full, bool show) override {
    log.push_back("ShowApplyProgress " + std::to_string(full) + " " + std::to_string(show));
  }
};

class KeyboardPages : public testing::Test {
 protected:
  KeyboardPages() {
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res", program_ / "res",
                          std::filesystem::copy_options::recursive);
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8((program_ / "res" / "SkinDark").string()));
    CPaintManagerUI::ReloadSkin();
    store_.LoadMacroConfig();
    keyboard_ = backend_.AddSampleKeyboard();
    for (const auto& c : keyboard_->Collections()) {
      if (c.usagePage == kFeatureUsagePage)
        link_.transport().SetFeatureHandle(DeviceKind::Keyboard, backend_.Open(c));
    }
    window_ = test::ShowSkinWindow(
        // A control of another page with a name the lighting page's [LEDEN] columns use.
        u"<Window size=\"990,560\"><VerticalLayout><Label name=\"LedColorButton\" height=\"1\"/>"
        u"<Include source=\"KeyboardLightPage.xml\"/>"
        u"<Button name=\"btn_KB_More\" height=\"32\" width=\"80\" text=\"More\"/></VerticalLayout></Window>");
    CPaintManagerUI& pm = window_->PaintManager();
    light_ = std::make_unique<KeyboardLightPage>(pm, controller_, program_.path(), pageMute_);
    menu_ = std::make_unique<KeyboardProfileMenu>(pm, controller_, hooks_, program_.path());
    hooks_.light = light_.get();
    window_->onNotify = [this](TNotifyUI& m) {
      if (!light_->OnNotify(m)) menu_->OnNotify(m);
    };
    KeyboardController::Links links;
    links.device = &link_;
    links.ui = &UiThreadDispatcher();
    links.page = &hooks_;
    links.macroStore = &store_;
    links.programFolder = program_.path();
    links.currentDeviceSlot = [] { return 2; };
    controller_.Init(std::move(links), layout_.get());
    controller_.SetDataFolder(DataFolder());
    light_->LoadLayouts(program_ / "res" / "SkinDark" / "KeyboardVesk" / "KeyboardA");
    controller_.LoadProfiles();
    WaitIdle();
    SetFileDialogHook([this](HWND, const FileDialogRequest& request) {
      dialogs_.push_back(request);
      return chosen_;
    });
  }
  ~KeyboardPages() override {
    SetFileDialogHook({});
    controller_.JoinWorkerForTesting();
    CloseBoxes();
    menu_.reset();
    light_.reset();
    window_.reset();
    test::ProcessEvents();
  }

  std::filesystem::path DataFolder() const { return program_ / "res" / "KeyboardVesk" / "KeyboardA"; }
  std::filesystem::path Config(const std::string& name) const { return DataFolder() / "Config" / name; }
  CControlUI* C(const char16_t* name) { return window_->Find(name); }
  KeyboardConfigModel& Model() { return controller_.Model(); }
  LedMode& Record(int mode) {
    return Model().slotLedSets[static_cast<size_t>(controller_.CurrentSlot())][static_cast<size_t>(mode)];
  }
  void WaitIdle() {
    test::ProcessEvents();
    ASSERT_TRUE(test::WaitFor([&] { return !controller_.IsBusy(); }, 10000));
    controller_.JoinWorkerForTesting();
    test::ProcessEvents();
  }
  // The lighting writes the keyboard took (one per apply that sent the lighting).
  size_t Applies() const { return std::ranges::count(test::WrittenSettings(keyboard_->Frames()), kOpLighting); }
  // The lighting the keyboard holds for a page mode on its active slot: speed, direction,
  // 6 - brightness, colour mask, then the colours as green, red, blue.
  std::vector<uint8_t> DeviceRecord(int mode) {
    const FirmwareState state = keyboard_->State();
    const int code = Model().ledModeMap.at(mode);
    const auto record = state.active().LightingRecord(code & 0x3F);
    return {record.begin(), record.end()};
  }
  int DeviceMode() { return keyboard_->State().active().LightingRecord(0)[0]; }
  void Notify(const char16_t* control, const char16_t* type) {
    window_->PaintManager().SendNotify(C(control), type);
  }
  HWND Box() { return FindWindow(u"", CMsgWnd::kWindowName); }
  void CloseBoxes() {
    while (HWND box = Box()) {
      CWindowWnd::FromHandle(box)->DestroyWindow();
      test::ProcessEvents();
    }
  }

  test::TempDir program_;
  CMacroStore store_{program_.path()};
  RecordingPauseClock clock_;
  SimulatedBackend backend_;
  std::shared_ptr<SimulatedDevice> keyboard_;
  DeviceLink link_{clock_};
  PageHooks hooks_;
  std::unique_ptr<KeyboardLayout> layout_ = FixedKeyboardLayout::Us();
  KeyboardController controller_;
  std::unique_ptr<test::SkinTestWindow> window_;
  RefreshMute pageMute_;  // the keyboard page's
  std::unique_ptr<KeyboardLightPage> light_;
  std::unique_ptr<KeyboardProfileMenu> menu_;
  std::vector<FileDialogRequest> dialogs_;
  std::filesystem::path chosen_;
};

TEST_F(KeyboardPages, ModeSlidersAndDirectionGoIntoTheModelAndReachTheKeyboard) {
  auto* combo = ControlCast<CComboUI>(C(u"btn_KBLed_LedMode"));
  test::ChooseComboItem(combo, 2);
  WaitIdle();
  EXPECT_EQ(controller_.CurrentLedMode(), 2);
  EXPECT_EQ(Record(0).curselmode, 2);
  EXPECT_EQ(DeviceMode(), Model().ledModeMap.at(2));
  // Mode 2 shows two of the four directions (its [LEDEN] row).
  EXPECT_TRUE(C(u"opt_KBLed_PositiveVal")->IsVisible());
  EXPECT_FALSE(C(u"opt_KBLed_TwowayVal")->IsVisible());

  // Dragging only shows and stores the value; the release asks for the apply.
  auto* bright = ControlCast<CSliderUI>(C(u"slider_KBLed_BrightVal"));
  const size_t before = Applies();
  bright->SetValue(2);
  Notify(u"slider_KBLed_BrightVal", DUI_MSGTYPE_MOVEVALUECHANGED);
  EXPECT_EQ(Record(2).brightnessvalue, 2);
  EXPECT_EQ(test::TextOf(C(u"label_KBLed_BrightValText")), u"2");
  test::ProcessEvents();
  EXPECT_EQ(Applies(), before);
  Notify(u"slider_KBLed_BrightVal", DUI_MSGTYPE_VALUECHANGED);
  WaitIdle();
  EXPECT_EQ(Applies(), before + 1);

  // A slider at 0 goes back to 1.
  auto* speed = ControlCast<CSliderUI>(C(u"slider_KBLed_SpeedVal"));
  test::DragSlider(speed, 0);
  WaitIdle();
  EXPECT_EQ(speed->GetValue(), 1);
  EXPECT_EQ(Record(2).frequencyvalue, 1);

  test::Click(C(u"opt_KBLed_PositiveVal"));
  WaitIdle();
  EXPECT_EQ(Record(2).directionsel, 1);

  const std::vector<uint8_t> device = DeviceRecord(2);
  EXPECT_EQ(device[0], 1);      // speed
  EXPECT_EQ(device[1], 1);      // direction
  EXPECT_EQ(device[2], 6 - 2);  // brightness
}

TEST_F(KeyboardPages, ColoursComeFromThePickerAndTheLastLitColourStaysOn) {
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_KBLed_LedMode")), 1);
  WaitIdle();
  // The picker opens for the swatch; its OK gives the colour to swatch 4.
  test::WhenWindowShown(u"PopColorWnd", [](WindowImplBase& picker) {
    CControlUI* hex = picker.PaintManager().FindControl(u"colorHex");
    hex->SetText(u"");
    test::TypeText(hex, u"12AB34");
    test::PressKey(picker, Qt::Key_Return);
    test::Click(picker.PaintManager().FindControl(u"popok"));
  });
  test::Click(C(u"btn_KBLed_ColVal4"));
  ASSERT_TRUE(test::WaitFor([&] { return (Record(1).colours[4].colour & 0xFFFFFF) == 0x12AB34u; }));
  WaitIdle();
  EXPECT_EQ(C(u"btn_KBLed_ColVal4")->GetBkColor() & 0xFFFFFF, 0x12AB34u);
  const std::vector<uint8_t> device = DeviceRecord(1);
  EXPECT_EQ((std::vector<uint8_t>{device.begin() + 4 + 4 * 3, device.begin() + 4 + 5 * 3}),
            (std::vector<uint8_t>{0xAB, 0x12, 0x34}));

  // Switching colours off down to the last one: that one stays on and checked.
  for (int k = 0; k < kLedColours; ++k) Record(1).colours[static_cast<size_t>(k)].enabled = k < 2 ? 1 : 0;
  light_->RefreshLedPage();
  test::Click(C(u"chk_KBLed_ColEn0"));
  WaitIdle();
  EXPECT_EQ(Record(1).colours[0].enabled, 0);
  EXPECT_FALSE(C(u"btn_KBLed_ColVal0")->IsEnabled());
  test::Click(C(u"chk_KBLed_ColEn1"));
  WaitIdle();
  EXPECT_EQ(Record(1).colours[1].enabled, 1);
  EXPECT_TRUE(test::IsSelected(C(u"chk_KBLed_ColEn1")));
  EXPECT_EQ(DeviceRecord(1)[3], 1u << 1);  // colour mask
}

TEST_F(KeyboardPages, ASingleColourModeLightsTheChosenPlaceOnly) {
  // Mode 0 is the model's 0x81 mode.
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_KBLed_LedMode")), 3);
  WaitIdle();
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_KBLed_LedMode")), 0);
  WaitIdle();
  EXPECT_EQ(Model().singleColourModeA, 0);
  EXPECT_EQ(Model().singleColourModeB, 3);
  test::Click(C(u"opt_KBLed_ColSel3"));
  WaitIdle();
  EXPECT_EQ(Model().singleColourA, 3);
  for (int k = 0; k < kLedColours; ++k)
    EXPECT_EQ(Record(0).colours[static_cast<size_t>(k)].enabled, k == 3 ? 1 : 0);
  EXPECT_EQ(DeviceRecord(0)[3], 1u << 3);

  // A colour for another place is written at once; the chosen place stays the lit one.
  const size_t before = Applies();
  controller_.SetLastEditedKey("btn_KBLed_ColVal5");
  EXPECT_TRUE(light_->PopColorOk(0xFF00FF00u));
  EXPECT_EQ(Record(0).colours[5].colour, 0xFF00FF00u);
  WaitIdle();
  EXPECT_EQ(Applies(), before + 1);
  EXPECT_EQ(DeviceRecord(0)[3], 1u << 3);
}

TEST_F(KeyboardPages, LedenRowsHideModesAndShortRowsLeaveTheControls) {
  PrivateProfile::WriteString(Config("DeviceFeature.ini"), "LEDEN", "5", "KBLedMode5,LedMode5.png,0");
  std::string shortRow = "KBLedMode1,LedMode1.png,1";
  for (int i = 3; i < 37; ++i) shortRow += ",0";  // 37 elements
  PrivateProfile::WriteString(Config("DeviceFeature.ini"), "LEDEN", "1", shortRow);
  light_->RefreshLedModeList();
  EXPECT_FALSE(C(u"KBLedMode5")->IsOwnVisible());
  EXPECT_TRUE(C(u"KBLedMode4")->IsOwnVisible());
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_KBLed_LedMode")), 2);
  WaitIdle();
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_KBLed_LedMode")), 1);
  WaitIdle();
  // Mode 1's short row changes nothing: mode 2's controls stay as they were.
  EXPECT_TRUE(C(u"opt_KBLed_PositiveVal")->IsVisible());
  EXPECT_TRUE(C(u"slider_KBLed_SpeedVal")->IsVisible());
  // Mode 6 has no colours; another page's control stays as it is.
  test::ChooseComboItem(ControlCast<CComboUI>(C(u"btn_KBLed_LedMode")), 6);
  WaitIdle();
  EXPECT_FALSE(C(u"KBLedColorButton")->IsVisible());
  EXPECT_FALSE(C(u"btn_KBLed_ColVal0")->IsVisible());
  EXPECT_TRUE(C(u"LedColorButton")->IsVisible());
}

// ---- the "more" menu

TEST_F(KeyboardPages, ExportThroughTheMenuThenImportIntoAnotherSlot) {
  test::Click(C(u"btn_KB_More"));
  ASSERT_NE(menu_->Menu(), nullptr);
  ASSERT_TRUE(menu_->Menu()->IsOpen());
  chosen_ = program_ / "current.KB.Config";
  menu_->Menu()->ChooseItem(menu_->Menu()->FindItem(u"ExportCur"));
  test::ProcessEvents();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(dialogs_[0].filterText, "Keyboard settings");
  EXPECT_EQ(dialogs_[0].pattern, "*.KB.Config");
  EXPECT_EQ(test::ReadFileBytes(chosen_), DumpConfigJson(Model().BuildExportCurJson()));

  // The file of slot 0, with key A changed, imported while slot 1 is the current one.
  json document = json::parse(test::ReadFileBytes(chosen_));
  document["KBconfig"]["KBKey"]["btn_KBKey_A"] = 41;
  test::WriteFileBytes(chosen_, document.dump());
  const KeySetting slot0A = Model().slotMaps[0].at("btn_KBKey_A");
  const std::string profile0 = test::ReadFileBytes(Config("Profile0.json"));
  const auto stamps = Model().configStamps;
  // Slot 1 is the current one.
  Model().currentSlot = 1;
  PrivateProfile::WriteInt(Config("DeviceFeature.ini"), "AddProfile", "CurProfile", 1);
  test::AnswerMessageBox(true);
  EXPECT_EQ(menu_->OnProfileMenuCommand(u"Import").status, KeyboardMenuResult::Status::Done);
  WaitIdle();
  EXPECT_EQ(Model().slotMaps[1].at("btn_KBKey_A").keyCode, 41);
  EXPECT_EQ(Model().slotMaps[0].at("btn_KBKey_A"), slot0A);
  EXPECT_EQ(test::ReadFileBytes(Config("Profile0.json")), profile0);
  EXPECT_EQ(json::parse(test::ReadFileBytes(Config("Profile1.json")))["KBconfig"]["KBKey"]["btn_KBKey_A"],
            41);
  for (size_t s = 0; s < 4; ++s) EXPECT_NE(Model().configStamps[s], stamps[s]);
  EXPECT_THAT(hooks_.log, testing::Contains("ShowApplyProgress 1 1"));
  // The full apply wrote the slot: the keyboard holds the new stamp of slot 1.
  EXPECT_EQ(keyboard_->State().stamps[1], Model().configStamps[1]);
}

TEST_F(KeyboardPages, AFileThatIsNotThisKeyboardsIsRefusedWithTheErrorBoxAndChangesNothing) {
  json wrongModel = Model().BuildExportCurJson();
  wrongModel["KBconfig"]["KBKey"] = {{"btn_Other_X", 4}};
  json damaged = Model().BuildExportAllJson();
  damaged["KBconfig"]["KBKey"]["btn_KBKey_A"] = "four";
  json damagedGroup = Model().BuildExportCurJson();
  damagedGroup["MacroGrpInfo"] = {{{"GrpName", "not code units"}}};
  const std::vector<std::pair<const char*, std::string>> files = {
      {"not JSON", "{\"SingleProfile\": 1, "},          {"another device's file", "{\"MouseConfig\": {}}"},
      {"another keyboard's keys", wrongModel.dump()},   {"a code of the wrong type", damaged.dump()},
      {"a malformed macro group", damagedGroup.dump()},
  };
  const std::string profile0 = test::ReadFileBytes(Config("Profile0.json"));
  const std::string profile1 = test::ReadFileBytes(Config("Profile1.json"));
  const std::string macros = test::ReadFileBytes(store_.FilePath());
  const std::vector<KeyMap> maps = Model().slotMaps;
  const size_t groups = store_.Groups().size();
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    chosen_ = program_ / "bad.KB.Config";
    test::WriteFileBytes(chosen_, bytes);
    EXPECT_EQ(menu_->OnProfileMenuCommand(u"Import").status, KeyboardMenuResult::Status::Refused);
    EXPECT_TRUE(test::WaitFor([&] { return Box() != nullptr; }));
    CloseBoxes();
    EXPECT_EQ(Model().slotMaps, maps);
    EXPECT_EQ(store_.Groups().size(), groups);
    EXPECT_EQ(test::ReadFileBytes(Config("Profile0.json")), profile0);
    EXPECT_EQ(test::ReadFileBytes(Config("Profile1.json")), profile1);
    EXPECT_EQ(test::ReadFileBytes(store_.FilePath()), macros);
  }
  // A cancelled dialog does nothing at all.
  chosen_.clear();
  EXPECT_EQ(menu_->OnProfileMenuCommand(u"Import").status, KeyboardMenuResult::Status::Cancelled);
  EXPECT_EQ(Box(), nullptr);
  // An export that cannot be written says so.
  chosen_ = program_ / "no such folder" / "all.KB.Config";
  EXPECT_EQ(menu_->OnProfileMenuCommand(u"Export").status, KeyboardMenuResult::Status::WriteFailed);
  EXPECT_TRUE(test::WaitFor([&] { return Box() != nullptr; }));
}

TEST_F(KeyboardPages, ResetWaitsForTheKeyboardThenPutsTheFactoryKeysAndLightingIntoTheSlot) {
  Model().slotMaps[0].at("btn_KBKey_A").keyCode = 41;
  Model().slotLedSets[0][0].curselmode = 4;
  PrivateProfile::WriteString(program_ / "res" / "Set.ini", "Reset", "SleepTime", "17");
  PrivateProfile::WriteString(program_ / "res" / "Set.ini", "Set", "SleepTime", "23");
  Model().sleepTime = 23;
  const std::filesystem::path profile = controller_.Profiles().ProfileFile(controller_.Profiles().SlotProfile(0));
  const std::string before = test::ReadFileBytes(profile);
  // While the keyboard is busy (here with a status read) the command waits.
  ASSERT_TRUE(controller_.BeginStatusPoll());
  test::AnswerMessageBox(true);
  EXPECT_EQ(menu_->OnProfileMenuCommand(u"Reset").status, KeyboardMenuResult::Status::Waiting);
  EXPECT_EQ(Model().slotMaps[0].at("btn_KBKey_A").keyCode, 41);
  controller_.EndStatusPoll();
  WaitIdle();
  EXPECT_EQ(Model().slotMaps[0].at("btn_KBKey_A").keyCode, Model().defaultMaps[0].at("btn_KBKey_A").keyCode);
  EXPECT_EQ(Model().slotLedSets[0], Model().defaultLedSets[0]);
  // The sleep time is the mouse's too: a profile's reset leaves it as the user set it.
  EXPECT_EQ(PrivateProfile::GetString(program_ / "res" / "Set.ini", "Set", "SleepTime"), "23");
  EXPECT_EQ(Model().sleepTime, 23);
  EXPECT_EQ(keyboard_->State().stamps[0], Model().configStamps[0]);
  // The slot's profile as it was is kept beside it.
  std::filesystem::path backup = profile.parent_path() / (profile.stem().string() + "_back.json");
  EXPECT_EQ(test::ReadFileBytes(backup), before);
}

}  // namespace
}  // namespace zorv
