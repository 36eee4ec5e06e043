// The keyboard and the mouse side by side in the main window, each changing while the other's
// page is in front or while the window waits: a device returning during a settle pause while
// the user chooses in the header, the mouse taking a DPI stage before its page first opens, a
// device's own slot or profile key while the other page shows, a keyboard reset or import
// while the keyboard takes its other slot, the shared sleep time set over either page, and a
// wireless keyboard beside a wired mouse. After each road every present device holds what the
// window shows, field by field.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DeviceHolds.h"
#include "GatePauseClock.h"
#include "InputReports.h"
#include "MainWindowFixture.h"
#include "TempDir.h"
#include "keyboard/KBSetPopup.h"
#include "keyboard/KeyboardPage.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "skin/UIMenu.h"

namespace zorv {
namespace {

constexpr size_t kKeyboardEntry = 0;  // the sample catalogue: entry 0 the keyboard, entry 1 the mouse
constexpr size_t kMouseEntry = 1;

class SideBySideRoads : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f->window; }
  KeyboardController& kb() { return w().Keyboard(); }
  MouseController& ms() { return w().Mouse(); }
  CControlUI* Kb(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }

  void Start(bool keyboard = true, bool mouse = true) {
    f = std::make_unique<test::MainWindowFixture>();
    if (keyboard) f->keyboard = f->backend.AddSampleKeyboard();
    if (mouse) f->mouse = f->backend.AddSampleMouse();
    f->Open();
    Settle();
  }
  bool Idle() { return !kb().IsBusy() && !ms().IsBusy(); }
  // The window after the pauses of the device changes so far and the applies they start.
  void Settle() {
    do {
      ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, 15000));
    } while (f->SettleDevices());
    test::ProcessEvents(50);
    ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, 15000));
  }

  // A key of both slots made the keyboard's "other slot" key, and both slots written whole with
  // it (the slot shown last); its matrix place.
  int MakeSlotKey() {
    const int place = SlotKeyPlace();
    const int shown = kb().CurrentSlot();
    for (const int slot : {shown == 0 ? 1 : 0, shown}) {
      f->keyboard->EditState([&](FirmwareState& s) { s.stamps[static_cast<size_t>(slot)] = 0; });
      kb().RequestApply(ApplyRequest::Full(slot));
      Settle();
    }
    return place;
  }
  int SlotKeyPlace() {
    int place = -1;
    for (auto& [name, key] : kb().Model().slotMaps[0]) {
      const size_t bar = key.matrixPos.find('_');
      if (bar == std::string::npos || key.matrixPos.size() != bar + 2) continue;
      place = std::stoi(key.matrixPos.substr(0, bar)) * 8 + (key.matrixPos[bar + 1] - '0');
      for (auto& map : kb().Model().slotMaps) {
        if (auto found = map.find(name); found != map.end()) found->second.keyCode = 312;
      }
      break;
    }
    return place;
  }
  // The keyboard takes its other slot itself and says so with the key at `place`.
  void PressSlotKey(int place) {
    f->keyboard->EditState([](FirmwareState& s) { s.activeSlot = s.activeSlot == 0 ? 1 : 0; });
    f->keyboard->PushInputReport(test::KeyboardKeys({place}));
    f->keyboard->PushInputReport(test::KeyboardKeys({}));
  }
  // The mouse takes a profile, or a DPI stage, itself and says so with its key.
  void PressMouseProfileKey(uint8_t profile) {
    f->mouse->EditState([&](FirmwareState& s) { s.activeSlot = profile; });
    f->mouse->PushInputReport(test::MouseButtons(1 << 6, profile, 0));
    f->mouse->PushInputReport(test::MouseButtons(0, profile, 0));
  }
  void PressMouseDpiKey(uint8_t stage) {
    uint8_t active = 0;
    f->mouse->EditState([&](FirmwareState& s) {
      active = s.activeSlot;
      s.active().dpiTable[1] = stage;
    });
    f->mouse->PushInputReport(test::MouseButtons(1 << 5, active, stage));
    f->mouse->PushInputReport(test::MouseButtons(0, active, stage));
  }

  void ChooseThroughHeader(size_t entry) {
    test::Click(f->Find(u"btn_DeviceSel"));
    ASSERT_TRUE(test::WaitFor([&] { return w().Connection().DeviceMenu() != nullptr; }, 2000));
    CMenuElementUI* item =
        w().Connection().DeviceMenu()->FindItem(CDuiString(u"device_" + Utf8ToUtf16(std::to_string(entry))));
    ASSERT_NE(item, nullptr) << "the header's menu offers entry " << entry;
    w().Connection().DeviceMenu()->ChooseItem(item);
    test::ProcessEvents();
  }
  // An item of the keyboard page's "more" menu, chosen as the user does.
  void Menu(const char16_t* item) {
    test::ProcessEvents(20);
    ASSERT_TRUE(test::ChooseFromMenu(FindKeyboardControl(w().PaintManager(), u"btn_KB_More"), item));
  }

  // The device is on the slot the window shows, with the model's stamp, and holds what a whole
  // write of the model's slot gives it: what it holds now equals what it holds after the slot
  // was written whole once more.
  void ExpectHoldsTheModel(SimulatedDevice& device, bool keyboard) {
    const int slot = keyboard ? kb().CurrentSlot() : ms().CurrentProfile();
    const auto s = static_cast<size_t>(slot);
    EXPECT_EQ(device.State().activeSlot, s) << "the device is on the slot the window shows";
    EXPECT_EQ(device.State().stamps[s], keyboard ? kb().Model().configStamps[s] : ms().Model().stamps[s]);
    const test::DeviceHolds held = test::HoldsOf(device, slot);
    device.EditState([](FirmwareState& st) { st.stamps = {}; });
    if (keyboard) {
      kb().RequestApply(ApplyRequest::Full(slot));
    } else {
      ms().RequestApply(ApplyRequest::Full(slot));
    }
    ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, 20000));
    test::ProcessEvents(20);
    const test::DeviceHolds now = test::HoldsOf(device, slot);
    EXPECT_TRUE(now == held) << (keyboard ? "the keyboard" : "the mouse")
                             << " does not hold what the window shows; differs:" << test::Differences(held, now);
  }

  std::unique_ptr<test::MainWindowFixture> f;
};

// A device comes back (on another slot, with another computer's content) and the user chooses
// a device in the header before its settle pause ends: the return's full apply still brings
// the device in line.
TEST_F(SideBySideRoads, AHeaderChoiceDuringASettlePauseKeepsTheReturnsFullApply) {
  struct Case {
    const char* name;
    bool keyboardReturns;
    size_t chosen;
  };
  for (const Case& c : {Case{"keyboard back, keyboard chosen", true, kKeyboardEntry},
                        Case{"keyboard back, mouse chosen", true, kMouseEntry},
                        Case{"mouse back, mouse chosen", false, kMouseEntry},
                        Case{"mouse back, keyboard chosen", false, kKeyboardEntry}}) {
    SCOPED_TRACE(c.name);
    Start();
    const std::shared_ptr<SimulatedDevice> device = c.keyboardReturns ? f->keyboard : f->mouse;
    f->backend.RemoveDevice(device);
    Settle();
    // Switched and rewritten on another computer.
    device->EditState([](FirmwareState& s) {
      s.activeSlot = s.activeSlot == 0 ? 1 : 0;
      for (FirmwareSlot& slot : s.slots) {
        slot.keys.fill(0x2A);
        slot.lighting.fill(0x11);
      }
      s.stamps.fill(0x7777);
    });
    f->backend.ReplugDevice(device);
    ASSERT_TRUE(test::WaitFor([&] { return f->backend.PendingNotices() == 0; }, 5000));
    ASSERT_TRUE(f->settleTimer.DueIn().has_value()) << "the settle pause runs";
    ChooseThroughHeader(c.chosen);
    Settle();
    EXPECT_EQ(w().Session().CurrentDeviceIndex(), static_cast<int>(c.chosen));
    ExpectHoldsTheModel(*f->keyboard, true);
    ExpectHoldsTheModel(*f->mouse, false);
  }
}

// A device comes back switched and rewritten on another computer, the user chooses it in the
// header in its settle pause and sets the sleep time (which both devices share) before the
// pause ends: the sleep time's write finds the device not holding its slot and writes the slot
// whole, so that nothing takes the other computer's content as held.
TEST_F(SideBySideRoads, AChangeInAReturnsSettlePauseWritesTheReturnedDeviceWhole) {
  for (const bool keyboardReturns : {true, false}) {
    SCOPED_TRACE(keyboardReturns ? "keyboard back" : "mouse back");
    Start();
    const std::shared_ptr<SimulatedDevice> device = keyboardReturns ? f->keyboard : f->mouse;
    f->backend.RemoveDevice(device);
    device->EditState([](FirmwareState& s) {
      s.activeSlot = s.activeSlot == 0 ? 1 : 0;
      for (FirmwareSlot& slot : s.slots) {
        slot.keys.fill(0x2A);
        slot.lighting.fill(0x11);
      }
      s.stamps.fill(0x7777);
    });
    f->backend.ReplugDevice(device);
    ASSERT_TRUE(test::WaitFor([&] { return f->backend.PendingNotices() == 0; }, 5000));
    ASSERT_TRUE(f->settleTimer.DueIn().has_value()) << "the settle pause runs";
    ChooseThroughHeader(keyboardReturns ? kKeyboardEntry : kMouseEntry);
    f->EnterSleepTime(7);
    ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, 15000));
    Settle();
    ExpectHoldsTheModel(*f->keyboard, true);
    ExpectHoldsTheModel(*f->mouse, false);
  }
}

// The mouse takes a DPI stage with its own key while the keyboard's page is in front; its page,
// opened the first time after that, shows the stage the mouse holds.
TEST_F(SideBySideRoads, TheMousePagesFirstOpeningShowsWhatTheMouseHolds) {
  Start();
  ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  const auto profile = static_cast<size_t>(ms().CurrentProfile());
  const int stage = ms().Model().adv[profile].currentStage == 1 ? 2 : 1;
  PressMouseDpiKey(static_cast<uint8_t>(stage + 1));
  ASSERT_TRUE(test::WaitFor([&] { return ms().Model().adv[profile].currentStage == stage; }, 5000));
  Settle();
  ChooseThroughHeader(kMouseEntry);
  Settle();
  ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Mouse);
  const MouseAdvProfile& adv = ms().Model().adv[profile];
  EXPECT_EQ(adv.currentStage, stage) << "the page kept the stage the mouse took";
  EXPECT_TRUE(test::IsSelected(f->Find(stage == 1 ? u"chk_MouseAdv_SelDPI1" : u"chk_MouseAdv_SelDPI2")));
  EXPECT_EQ(Utf16ToUtf8(test::TextOf(f->Find(u"CurrentDpiEditor"))),
            ms().Model().DpiGearText(adv.stages[static_cast<size_t>(stage)].gear));
  ExpectHoldsTheModel(*f->mouse, false);
}

// A device's own slot or profile key pressed while the other device's page shows: its page,
// when it comes to the front, shows the slot or profile the device is on, and a click on the
// other one switches the device.
TEST_F(SideBySideRoads, APageThatComesToTheFrontShowsTheDevicesSlotOrProfile) {
  Start();
  const int place = MakeSlotKey();
  ASSERT_GE(place, 0);
  // Both pages built once.
  ChooseThroughHeader(kMouseEntry);
  Settle();
  ChooseThroughHeader(kKeyboardEntry);
  Settle();

  // The mouse's profile key under the keyboard's page.
  PressMouseProfileKey(1);
  ASSERT_TRUE(test::WaitFor([&] { return ms().CurrentProfile() == 1; }, 5000));
  Settle();
  ChooseThroughHeader(kMouseEntry);
  Settle();
  EXPECT_EQ(ControlCast<CComboUI>(f->Find(u"btn_Mouse_SelProfile"))->GetCurSel(), 1);
  test::ChooseComboItem(ControlCast<CComboUI>(f->Find(u"btn_Mouse_SelProfile")), 0);
  Settle();
  EXPECT_EQ(f->mouse->State().activeSlot, 0) << "the click on the other profile reached the mouse";
  ExpectHoldsTheModel(*f->mouse, false);

  // The keyboard's slot key under the mouse's page.
  const int before = kb().CurrentSlot();
  PressSlotKey(place);
  ASSERT_TRUE(test::WaitFor([&] { return kb().CurrentSlot() != before; }, 5000));
  Settle();
  ChooseThroughHeader(kKeyboardEntry);
  Settle();
  const int now = kb().CurrentSlot();
  EXPECT_TRUE(test::IsSelected(Kb(now == 0 ? u"DefaultProfile0" : u"DefaultProfile1")));
  EXPECT_FALSE(test::IsSelected(Kb(now == 0 ? u"DefaultProfile1" : u"DefaultProfile0")));
  test::Click(Kb(before == 0 ? u"DefaultProfile0" : u"DefaultProfile1"));
  Settle();
  EXPECT_EQ(kb().CurrentSlot(), before);
  EXPECT_EQ(f->keyboard->State().activeSlot, static_cast<size_t>(before)) << "the click reached the keyboard";
  ExpectHoldsTheModel(*f->keyboard, true);
}

// A profile reset or a one-profile import is confirmed for the slot its question names; the
// keyboard takes its other slot by its key while the question is open. The named slot is the
// one replaced; the other keeps the user's keys.
TEST_F(SideBySideRoads, AResetOrImportActsOnTheSlotItsQuestionNames) {
  for (const bool import : {false, true}) {
    SCOPED_TRACE(import ? "import" : "reset");
    Start();
    const int place = MakeSlotKey();
    ASSERT_GE(place, 0);
    const int named = kb().CurrentSlot();
    const int other = named == 0 ? 1 : 0;
    KeyboardConfigModel& model = kb().Model();
    const int userCode = 41;  // the user's own key A in both slots
    for (auto& map : model.slotMaps) map.at("btn_KBKey_A").keyCode = userCode;
    ASSERT_TRUE(kb().Profiles().SaveCurrentProfile().ok());
    kb().StartApply(true);
    Settle();
    const int imported = 43;
    if (import) {
      nlohmann::json document = model.BuildExportCurJson();
      document["KBconfig"]["KBKey"]["btn_KBKey_A"] = imported;
      ASSERT_TRUE(WriteFileAtomic(f->Folder() / "mine.KB.Config", document.dump()));
      SetFileDialogHook([&](HWND, const FileDialogRequest&) { return f->Folder() / "mine.KB.Config"; });
    }
    std::u16string question;
    test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
      question = test::TextOf(box.PaintManager().FindControl(u"MessageText"));
      PressSlotKey(place);
      test::WaitFor([&] { return kb().CurrentSlot() == other; }, 5000);
      test::Click(box.PaintManager().FindControl(u"confirm_btn"));
    });
    Menu(import ? u"Import" : u"Reset");
    Settle();
    SetFileDialogHook({});
    EXPECT_NE(question.find(Utf8ToUtf16(*kb().SlotProfileNames()[static_cast<size_t>(named)])), std::u16string::npos);
    ASSERT_EQ(kb().CurrentSlot(), other);
    const int namedCode = model.slotMaps[static_cast<size_t>(named)].at("btn_KBKey_A").keyCode;
    if (import) {
      EXPECT_EQ(namedCode, imported);
    } else {
      EXPECT_EQ(namedCode, model.defaultMaps[static_cast<size_t>(named)].at("btn_KBKey_A").keyCode);
    }
    EXPECT_EQ(model.slotMaps[static_cast<size_t>(other)].at("btn_KBKey_A").keyCode, userCode)
        << "the slot the keyboard took keeps the user's keys";
    ExpectHoldsTheModel(*f->keyboard, true);
    // The named slot, when the keyboard goes back to it, gets what the window shows.
    PressSlotKey(place);
    ASSERT_TRUE(test::WaitFor([&] { return kb().CurrentSlot() == named; }, 5000));
    Settle();
    ExpectHoldsTheModel(*f->keyboard, true);
  }
}

// The profile reset confirmed while a whole write runs waits for its end; the keyboard takes
// its other slot by its key meanwhile. The slot the question named is reset, and the keyboard
// holds the slot it is on as the window shows it.
TEST_F(SideBySideRoads, AResetWaitingForAWriteResetsItsSlotWhenTheKeyboardTakesTheOther) {
  f = std::make_unique<test::MainWindowFixture>();
  test::GatePauseClock gate;
  gate.Open();
  f->pauseClock = &gate;
  f->keyboard = f->backend.AddSampleKeyboard();
  f->Open();
  Settle();
  const int place = MakeSlotKey();
  ASSERT_GE(place, 0);
  KeyboardConfigModel& model = kb().Model();
  const int named = kb().CurrentSlot();
  const int other = named == 0 ? 1 : 0;
  for (auto& map : model.slotMaps) map.at("btn_KBKey_A").keyCode = 41;
  ASSERT_TRUE(kb().Profiles().SaveCurrentProfile().ok());
  gate.Close();
  f->keyboard->EditState([](FirmwareState& s) { s.stamps = {}; });
  kb().RequestApply(ApplyRequest::Full(named));
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }, 5000));
  // The write's progress cover keeps a click from the "more" button, so the reset arrives as
  // the menu's answer does when its question was opened before the write began.
  test::AnswerMessageBox(true);
  w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Reset");
  PressSlotKey(place);
  ASSERT_TRUE(test::WaitFor([&] { return kb().CurrentSlot() == other; }, 5000));
  gate.Open();
  Settle();
  EXPECT_EQ(kb().CurrentSlot(), other);
  EXPECT_EQ(model.slotMaps[static_cast<size_t>(named)].at("btn_KBKey_A").keyCode,
            model.defaultMaps[static_cast<size_t>(named)].at("btn_KBKey_A").keyCode);
  ExpectHoldsTheModel(*f->keyboard, true);
}

// The sleep time is one value the keyboard and the mouse share: set over the keyboard's page it
// reaches the mouse as well, and a mouse away meanwhile gets it when it is back.
TEST_F(SideBySideRoads, TheSharedSleepTimeReachesBothDevices) {
  Start();
  f->backend.RemoveDevice(f->mouse);
  Settle();
  ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  f->EnterSleepTime(13);
  ASSERT_TRUE(test::WaitFor([&] { return f->keyboard->State().sleepSeconds == 13 * 60; }, 10000));
  Settle();
  EXPECT_EQ(f->settings().Int(setting::kSleepTime), 13);
  EXPECT_EQ(ms().Model().sleepTime, 13);
  f->backend.ReplugDevice(f->mouse);
  Settle();
  EXPECT_EQ(f->mouse->State().sleepSeconds, 13 * 60);
  ExpectHoldsTheModel(*f->keyboard, true);
  ExpectHoldsTheModel(*f->mouse, false);
}

// A wireless keyboard beside a wired mouse: the keyboard over the air gets its configuration
// from the user's data folder and is offered in the header; the mouse's removal and arrival are
// handled while the keyboard is on the air (its page, its handle, its reader, its full apply).
TEST_F(SideBySideRoads, AWirelessKeyboardAndAWiredMouseLiveSideBySide) {
  namespace fs = std::filesystem;
  f = std::make_unique<test::MainWindowFixture>();
  test::TempDir user;
  f->userFolders = {user / "config", user / "data", user / "cache"};
  ASSERT_TRUE(FillUserFolders({f->Folder(), f->userFolders}).errors.empty());
  const std::shared_ptr<SimulatedDevice> air = f->AddKeyboardOverTheAir();
  f->mouse = f->backend.AddSampleMouse();
  const fs::path workingFolder = fs::current_path();
  fs::current_path(f->Folder());
  f->Open();
  ASSERT_NE(f->wireless, nullptr);
  ASSERT_TRUE(test::WaitFor([&] { return w().Session().WirelessMode(); }, 5000));
  Settle();
  const auto keyboardOpen = [&] { return w().Session().KindOpen(DeviceKind::Keyboard); };
  EXPECT_TRUE(keyboardOpen());
  EXPECT_EQ(kb().DataFolder(), user / "data/res/KeyboardVesk/KeyboardA");
  EXPECT_FALSE(fs::exists(f->Folder() / "Config")) << "nothing is read or written beside the working folder";
  fs::current_path(workingFolder);
  EXPECT_TRUE(f->boxes.empty());
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  EXPECT_EQ(w().Session().PresentEntries(), (std::vector<int>{0, 1})) << "the header offers both";
  ExpectHoldsTheModel(*air, true);
  ExpectHoldsTheModel(*f->mouse, false);

  // The mouse leaves: the keyboard's page shows, live.
  f->backend.RemoveDevice(f->mouse);
  Settle();
  EXPECT_EQ(w().Session().CurrentDeviceIndex(), static_cast<int>(kKeyboardEntry));
  EXPECT_TRUE(w().Session().DeviceOpen());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Mouse), nullptr);
  EXPECT_EQ(w().Events().RunningReaders(), 0u);

  // Back, switched and rewritten elsewhere: it gets a handle, a reader and its full apply.
  f->mouse->EditState([](FirmwareState& s) {
    s.activeSlot = 2;
    s.stamps.fill(0x7777);
  });
  f->backend.ReplugDevice(f->mouse);
  Settle();
  const std::shared_ptr<HidDevice> handle = w().Link().transport().FeatureHandle(DeviceKind::Mouse);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle, w().Devices()->WriteHandle(kMouseEntry));
  EXPECT_EQ(w().Events().RunningReaders(), 1u);
  EXPECT_TRUE(keyboardOpen());
  ExpectHoldsTheModel(*f->mouse, false);
  ExpectHoldsTheModel(*air, true);

  // The header's choice of the keyboard shows its page, live.
  ChooseThroughHeader(kKeyboardEntry);
  Settle();
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  EXPECT_TRUE(w().Session().DeviceOpen());
}

// The wireless keyboard hangs on its charging cable and leaves it: the link's reconnect opens
// the keyboard again.
TEST_F(SideBySideRoads, TheLinksReconnectAfterTheChargingCableOpensTheKeyboard) {
  f = std::make_unique<test::MainWindowFixture>();
  const std::shared_ptr<SimulatedDevice> air = f->AddKeyboardOverTheAir();
  f->Open();
  ASSERT_NE(f->wireless, nullptr);
  ASSERT_TRUE(test::WaitFor([&] { return w().Session().WirelessMode() && w().Session().DeviceOpen(); }, 5000));
  Settle();
  f->keyboard = f->backend.AddSampleKeyboard();  // the charging cable
  Settle();
  ASSERT_FALSE(w().Session().WirelessMode());
  ASSERT_TRUE(w().Session().DeviceOpen());
  f->backend.RemoveDevice(f->keyboard);
  Settle();
  ASSERT_TRUE(test::WaitFor([&] { return w().Session().WirelessMode(); }, 5000));
  Settle();
  EXPECT_TRUE(w().Session().DeviceOpen());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  ExpectHoldsTheModel(*air, true);
}

}  // namespace
}  // namespace zorv
