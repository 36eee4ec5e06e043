// The keyboard and the mouse as two devices in the main window with the simulated devices:
// the header's device choice, every combination of the two kinds arriving and leaving while
// each page shows, and the window's own states (minimised, hidden, exiting, a desktop
// without a notification area) with the connection box they call for.

#include <gtest/gtest.h>

#include "GatePauseClock.h"
#include "MainWindowFixture.h"

namespace zorv {
namespace {

using test::MainWindowFixture;

constexpr int kKeyboardEntry = 0;  // the sample catalogue: entry 0 the keyboard, entry 1 the mouse
constexpr int kMouseEntry = 1;
constexpr const char16_t* kNoDeviceText = u"No device is connected. Connect a keyboard or a mouse.";

// Input report 5 of the mouse: buttons (bit b: button b down) and the DPI stage.
std::vector<uint8_t> MouseButtons(uint16_t buttons, uint8_t stage) {
  return {5, 1, static_cast<uint8_t>(buttons & 0xFF), static_cast<uint8_t>(buttons >> 8), 0, 0, 0, 0, stage, 0};
}

// One row of the road table: which devices there are at the start, the page the user looks
// at, what comes and goes, and what the window shows afterwards.
enum class View { Keyboard, Mouse, Macro };
struct Row {
  const char* name;
  bool keyboard, mouse;                   // present at the start
  View view;                              // what the user looks at
  std::vector<std::pair<bool, bool>> steps;  // (keyboard?, plugged in?)
  int page;                               // the current device's page afterwards
  bool open;                              // that page is live
  int box;                                // the connection box
};
// A step's device, the keyboard (K) or the mouse (M), plugged in (In) or pulled out (Out).
constexpr bool K = true, M = false, In = true, Out = false;

class DeviceKinds : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f->window; }

  // A new window with the devices asked for (a device plugged in later is made then).
  void Reset() {
    fixture_.reset();
    fixture_ = std::make_unique<MainWindowFixture>();
    f = fixture_.get();
  }
  void Open(bool keyboard, bool mouse, std::string commandLine = {}) {
    if (keyboard) f->keyboard = f->backend.AddSampleKeyboard();
    if (mouse) f->mouse = f->backend.AddSampleMouse();
    f->Open(std::move(commandLine));
    Settle();
  }
  // The window after the pauses of the device changes so far and the applies they start.
  void Settle() {
    do {
      ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 15000));
    } while (f->SettleDevices());
    test::ProcessEvents(50);
  }
  void Plug(bool keyboard, bool in) {
    std::shared_ptr<SimulatedDevice>& device = keyboard ? f->keyboard : f->mouse;
    if (in && device == nullptr) {
      device = keyboard ? f->backend.AddSampleKeyboard() : f->backend.AddSampleMouse();
    } else if (in) {
      f->backend.ReplugDevice(device);
    } else {
      f->backend.RemoveDevice(device);
    }
    Settle();
  }
  bool There(const std::shared_ptr<SimulatedDevice>& device) const { return device != nullptr && device->IsPlugged(); }
  // The header's device choice: its button opens the menu of the present devices.
  void ChooseThroughHeader(int entry) {
    test::Click(f->Find(u"btn_DeviceSel"));
    ASSERT_TRUE(test::WaitFor([&] { return w().Connection().DeviceMenu() != nullptr; }));
    CMenuElementUI* item =
        w().Connection().DeviceMenu()->FindItem(CDuiString(u"device_" + Utf8ToUtf16(std::to_string(entry))));
    ASSERT_NE(item, nullptr) << "entry " << entry << " is not offered";
    w().Connection().DeviceMenu()->ChooseItem(item);
    test::ProcessEvents(100);
    Settle();
  }
  void ShowMacroTab() {
    test::Click(f->Find(u"btn_Mac"));
    test::ProcessEvents(50);
    ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Macro);
  }
  // A full apply asked for as the pages ask: true when the device received frames. Without
  // the device nothing runs.
  bool ApplyReaches(const std::shared_ptr<SimulatedDevice>& device, const std::function<bool()>& busy,
                    const std::function<void()>& ask) {
    if (!There(device)) {
      ask();
      test::ProcessEvents(100);
      return busy();
    }
    device->EditState([](FirmwareState& s) { s.stamps = {}; });
    device->ClearFrames();
    ask();
    test::WaitFor([&] { return !device->Frames().empty() && !busy(); }, 10000);
    return !device->Frames().empty();
  }
  bool KeyboardApplyReaches() {
    const LPARAM slot = w().Keyboard().CurrentSlot();
    return ApplyReaches(
        f->keyboard, [&] { return w().Keyboard().IsBusy(); },
        [&] { w().Keyboard().RequestApply(ApplyRequest::Full(slot)); });
  }
  bool MouseApplyReaches() {
    const LPARAM profile = w().Mouse().CurrentProfile();
    return ApplyReaches(
        f->mouse, [&] { return w().Mouse().IsBusy(); },
        [&] { w().Mouse().RequestApply(ApplyRequest::Full(profile)); });
  }
  // The mouse's DPI key (button 5) at stage 2 reaches the mouse controller.
  bool MouseDpiKeyReaches() {
    if (!w().Mouse().Loaded()) return false;
    const auto profile = static_cast<size_t>(w().Mouse().CurrentProfile());
    w().Mouse().Model().adv[profile].currentStage = 0;
    f->mouse->PushInputReport(MouseButtons(1 << 5, 2));
    f->mouse->PushInputReport(MouseButtons(0, 2));
    return test::WaitFor([&] { return w().Mouse().Model().adv[profile].currentStage == 1; }, 3000);
  }

  // Each row: the devices there at the start and the view shown, then the devices coming and
  // going; afterwards the current device, its page, the connection box and what reaches each
  // device.
  void CheckRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Reset();
      Open(row.keyboard, row.mouse);
      if (row.view == View::Mouse) {
        if (w().Session().CurrentDeviceIndex() != kMouseEntry) ChooseThroughHeader(kMouseEntry);
        ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Mouse);
      } else if (row.view == View::Macro) {
        ShowMacroTab();
      } else {
        ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
      }
      for (const auto& [keyboard, in] : row.steps) Plug(keyboard, in);

      const bool macro = row.view == View::Macro;
      EXPECT_EQ(w().Session().CurrentDeviceIndex(), row.page);
      EXPECT_EQ(w().Pages().CurrentPage(),
                macro ? DevicePage::Macro : row.page == kMouseEntry ? DevicePage::Mouse : DevicePage::Keyboard);
      EXPECT_EQ(w().Session().DeviceOpen(), row.open);
      EXPECT_EQ(w().Connection().ConnectionBoxKind(), row.box);
      if (row.box != 0) {
        EXPECT_EQ(w().Connection().ConnectionBoxText(), kNoDeviceText);
      }
      // The macro page works with or without a device.
      EXPECT_TRUE(f->Find(u"btn_Mac")->IsEnabled());
      if (!macro && row.page == kMouseEntry) {
        EXPECT_TRUE(f->Find(u"ver_mousepage")->IsVisible());
        EXPECT_EQ(f->Find(u"ver_mousepage")->IsEnabled(), row.open);
        EXPECT_FALSE(f->Find(u"ver_kbpage")->IsVisible());
      } else if (!macro) {
        EXPECT_EQ(f->Find(u"ver_kbpage")->IsVisible(), row.open);
        EXPECT_FALSE(f->Find(u"ver_mousepage")->IsVisible());
      }
      // Each apply reaches its own device, and nothing runs for a device that is not there.
      const bool keyboardThere = There(f->keyboard);
      const bool mouseThere = There(f->mouse);
      EXPECT_EQ(KeyboardApplyReaches(), keyboardThere);
      EXPECT_EQ(MouseApplyReaches(), mouseThere);
      if (mouseThere) {
        EXPECT_TRUE(MouseDpiKeyReaches()) << "the mouse's DPI key";
      }
      if (HasFailure()) break;
    }
  }

  std::unique_ptr<MainWindowFixture> fixture_ = std::make_unique<MainWindowFixture>();
  MainWindowFixture* f = fixture_.get();

};

TEST_F(DeviceKinds, WithBothDevicesTheHeaderLeadsToTheMousePagesAndBack) {
  Open(true, true);
  ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  EXPECT_EQ(w().Session().PresentEntries(), (std::vector<int>{kKeyboardEntry, kMouseEntry}));

  ChooseThroughHeader(kMouseEntry);
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Mouse);
  EXPECT_EQ(w().Session().CurrentDeviceIndex(), kMouseEntry);
  EXPECT_TRUE(w().Session().DeviceOpen());
  EXPECT_TRUE(f->Find(u"ver_mousepage")->IsVisible());
  EXPECT_TRUE(f->Find(u"ver_mousepage")->IsEnabled());
  EXPECT_FALSE(f->Find(u"ver_kbpage")->IsVisible());
  EXPECT_EQ(test::TextOf(f->Find(u"lab_DeviceName")), u"Zorv MouseA");
  EXPECT_EQ(test::TextOf(f->Find(u"btn_MouseKey_Click1")), u"Right Click");
  // The mouse's own pages: its DPI page through its tab.
  test::Click(f->Find(u"opt_Mouse_Dpi"));
  test::ProcessEvents(50);
  EXPECT_TRUE(test::IsSelected(f->Find(u"opt_Mouse_Dpi")));
  EXPECT_TRUE(MouseApplyReaches());

  // From the macro tab the choice goes straight to the chosen device's page.
  ShowMacroTab();
  ChooseThroughHeader(kKeyboardEntry);
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  EXPECT_EQ(w().Session().CurrentDeviceIndex(), kKeyboardEntry);
  EXPECT_TRUE(f->Find(u"ver_kbpage")->IsVisible());
  EXPECT_FALSE(f->Find(u"ver_mousepage")->IsVisible());
  EXPECT_FALSE(f->Find(u"btn_kb_main")->IsVisible());
  EXPECT_EQ(test::TextOf(f->Find(u"lab_DeviceName")), u"Zorv KeyboardA");
  EXPECT_TRUE(KeyboardApplyReaches());
  // The choice is kept while the chosen device stays present.
  Plug(false, false);
  Plug(false, true);
  EXPECT_EQ(w().Session().CurrentDeviceIndex(), kKeyboardEntry);
}

TEST_F(DeviceKinds, TheKeyboardAloneArrivingAndLeavingWhileEachPageShows) {
  CheckRows({
      {"keyboard arrives (empty page)", false, false, View::Keyboard, {{K, In}}, kKeyboardEntry, true, 0},
      {"keyboard leaves its page", true, false, View::Keyboard, {{K, Out}}, kKeyboardEntry, false, kBoxNoDevice},
      {"keyboard leaves under the macro tab", true, false, View::Macro, {{K, Out}}, kKeyboardEntry, false, kBoxNoDevice},
      {"keyboard leaves and returns", true, false, View::Keyboard, {{K, Out}, {K, In}}, kKeyboardEntry, true, 0},
      {"keyboard leaves and returns, macro tab", true, false, View::Macro, {{K, Out}, {K, In}}, kKeyboardEntry, true, 0},
  });
}

TEST_F(DeviceKinds, TheMouseAloneArrivingAndLeavingWhileEachPageShows) {
  CheckRows({
      {"mouse arrives (empty page)", false, false, View::Keyboard, {{M, In}}, kMouseEntry, true, 0},
      {"mouse leaves its page", false, true, View::Mouse, {{M, Out}}, kMouseEntry, false, kBoxNoDevice},
      {"mouse leaves under the macro tab", false, true, View::Macro, {{M, Out}}, kMouseEntry, false, kBoxNoDevice},
      {"mouse leaves and returns", false, true, View::Mouse, {{M, Out}, {M, In}}, kMouseEntry, true, 0},
      {"mouse leaves and returns, macro tab", false, true, View::Macro, {{M, Out}, {M, In}}, kMouseEntry, true, 0},
  });
}

TEST_F(DeviceKinds, BothKindsArrivingAndLeavingWhileEachPageShows) {
  CheckRows({
      {"mouse arrives at the keyboard page", true, false, View::Keyboard, {{M, In}}, kKeyboardEntry, true, 0},
      {"keyboard arrives at the mouse page", false, true, View::Mouse, {{K, In}}, kMouseEntry, true, 0},
      {"mouse arrives under the macro tab", true, false, View::Macro, {{M, In}}, kKeyboardEntry, true, 0},
      {"keyboard leaves its page, the mouse stays", true, true, View::Keyboard, {{K, Out}}, kMouseEntry, true, 0},
      {"mouse leaves its page, the keyboard stays", true, true, View::Mouse, {{M, Out}}, kKeyboardEntry, true, 0},
      {"keyboard leaves under the macro tab", true, true, View::Macro, {{K, Out}}, kMouseEntry, true, 0},
      {"mouse leaves at the keyboard page", true, true, View::Keyboard, {{M, Out}}, kKeyboardEntry, true, 0},
      {"keyboard leaves at the mouse page", true, true, View::Mouse, {{K, Out}}, kMouseEntry, true, 0},
      {"keyboard leaves and returns", true, true, View::Keyboard, {{K, Out}, {K, In}}, kMouseEntry, true, 0},
      {"mouse leaves and returns", true, true, View::Mouse, {{M, Out}, {M, In}}, kKeyboardEntry, true, 0},
      {"keyboard leaves and returns, macro tab", true, true, View::Macro, {{K, Out}, {K, In}}, kMouseEntry, true, 0},
  });
}

// ---- the window's own states

TEST_F(DeviceKinds, TheReturnFromMinimisedShowsTheConnectionAsX11DeliversIt) {
  Open(true, false);
  ASSERT_EQ(w().Connection().ConnectionBoxKind(), 0);
  test::Click(f->Find(u"btn_min"));
  f->backend.RemoveDevice(f->keyboard);
  Settle();
  // Nothing shows over a minimised window.
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  // X11 restores the window first, then activates it: the activation is no longer marked as
  // one while minimised.
  w().Restore();
  w().SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  EXPECT_FALSE(w().Session().DeviceOpen());
  EXPECT_TRUE(f->Find(u"btn_Mac")->IsEnabled());
}

TEST_F(DeviceKinds, ASilentStartThenAnUnplugShowsNothingUntilTheWindowComesBack) {
  f->settings().Write(setting::kAutomaticallyOpenEn, 1);
  f->settings().Write(setting::kAutomaticallyHideEn, 1);
  Open(false, true, "-silent");
  ASSERT_FALSE(w().IsWindowVisible());
  EXPECT_TRUE(w().Tray().Hidden());
  f->backend.RemoveDevice(f->mouse);
  Settle();
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  EXPECT_FALSE(w().Session().DeviceOpen());
  // The icon brings the window back, with the box the state calls for over it.
  w().SendMessage(WM_TRAYICON, 0, WM_LBUTTONUP);
  EXPECT_TRUE(w().IsWindowVisible());
  EXPECT_FALSE(w().Tray().Hidden());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
}

TEST_F(DeviceKinds, ALaterStartOverAHiddenWindowShowsTheCurrentBox) {
  Open(true, false);
  w().Tray().HideToTray();
  f->backend.RemoveDevice(f->keyboard);
  Settle();
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  w().Tray().BringBackForLaterStart();
  EXPECT_TRUE(w().IsWindowVisible());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
}

TEST_F(DeviceKinds, WithoutANotificationAreaHidingMinimises) {
  f->trayAvailable = false;
  Open(true, false);
  f->settings().Write(setting::kRemind, 0);
  w().Windows().SetRemind(0);
  test::Click(f->Find(u"btn_close"));
  test::ProcessEvents(100);
  EXPECT_FALSE(w().Tray().Hidden());
  EXPECT_FALSE(w().Tray().Exiting());
  EXPECT_TRUE(w().IsWindowVisible() || w().IsMinimized());
  // The close prompt says what its first choice does on this desktop.
  w().Windows().SetRemind(1);
  test::WhenWindowShown(u"CloseWnd", [](WindowImplBase& prompt) {
    EXPECT_EQ(test::TextOf(prompt.PaintManager().FindControl(u"Minimize")),
              u"Minimise the window (this desktop has no notification area)");
    test::Click(prompt.PaintManager().FindControl(u"CancelButton"));
  });
  w().Restore();
  test::Click(f->Find(u"btn_close"));
  EXPECT_FALSE(w().Tray().Exiting());
}

// Last of the window's tests here: the exit ends the event loop of the test program too.
TEST_F(DeviceKinds, AnUnplugDuringTheExitWaitShowsNothing) {
  test::GatePauseClock gate;
  f->pauseClock = &gate;
  f->keyboard = f->backend.AddSampleKeyboard();
  f->Open();
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }));
  w().SendMessage(WM_CLOSE, 0, 0);
  ASSERT_TRUE(w().Tray().Exiting());
  ASSERT_FALSE(w().Tray().ExitFinished());
  f->backend.RemoveDevice(f->keyboard);
  ASSERT_TRUE(f->SettleDevices());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  gate.Open();
  ASSERT_TRUE(test::WaitFor([&] { return w().Tray().ExitFinished(); }, 10000));
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
}

}  // namespace
}  // namespace zorv
