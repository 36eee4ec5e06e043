// The main window with the simulated devices and the pieces wired into it: keys pressed on the
// devices reach the controllers and the pages through the readers and the dispatcher, the
// status polls show the battery, the connection box follows the devices, the wireless link
// brings a keyboard in over the air, an exit leaves no device thread behind, and the mouse
// controller's applies reach the simulated mouse.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "InputReports.h"
#include "MainWindowFixture.h"
#include "device/SimulatedWirelessComponent.h"
#include "device/WirelessLink.h"
#include "keyboard/SleepTimeWnd.h"
#include "platform/TextHelpers.h"
#include "ui/MsgWnd.h"
#include "ui/PopTipWnd.h"

namespace zorv {
namespace {

using test::KeyboardKeys;
using test::MainWindowFixture;
using test::MouseButtons;

// The mouse page's calls as the main window passes them on.
class RecordingMouseHooks : public MousePageHooks {
 public:
  std::vector<MouseApplyResult> applies;
  std::vector<bool> timer;
  void SetStatusTimer(bool armed) override { timer.push_back(armed); }
  void ApplyFinished(const MouseApplyResult& result) override { applies.push_back(result); }
};

// The keyboard page's calls.
class RecordingKeyboardHooks : public KeyboardPageHooks {
 public:
  std::vector<int> slots;
  int resets = 0;
  void SelectSlotUi(int slot) override { slots.push_back(slot); }
  void ResetKeyPageView() override { ++resets; }
};


class MainWindowWiring : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f.window; }
  // The keyboard (the first catalogue entry, linked by its cable) and the mouse, the mouse's
  // page opened and loaded.
  void StartWithMouse() {
    f.keyboard = f.backend.AddSampleKeyboard();
    mouse = f.backend.AddSampleMouse();
    f.Open();
    w().Pages().SetMousePage(&mousePage, &mouseHooks);
    w().Pages().OpenDevicePage(1, u"ClickDevice");
    ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Loaded() && !w().Mouse().IsBusy(); }, 10000));
  }

  CControlUI* BoxControl(const char16_t* name) {
    auto* box = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(w().Connection().ConnectionBox()));
    return box != nullptr ? box->PaintManager().FindControl(name) : nullptr;
  }

  MainWindowFixture f;
  std::shared_ptr<SimulatedDevice> mouse;
  test::RecordingPage mousePage;
  RecordingMouseHooks mouseHooks;
  test::RecordingPage keyboardPage;
  RecordingKeyboardHooks keyboardHooks;
};

TEST_F(MainWindowWiring, KeysPressedOnTheDevicesReachTheControllersAndThePages) {
  f.settings().Write(setting::kDpiPopEn, 1);
  StartWithMouse();
  w().Pages().SetKeyboardPage(&keyboardPage, &keyboardHooks);
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000));
  EXPECT_EQ(w().Events().RunningReaders(), 2u);

  // A key of the keyboard's current slot becomes the profile key of slot 1.
  KeyboardConfigModel& model = w().Keyboard().Model();
  const int slot = w().Keyboard().CurrentSlot();
  ASSERT_GE(slot, 0);
  int place = -1;
  for (auto& [name, key] : model.slotMaps[static_cast<size_t>(slot)]) {
    const size_t bar = key.matrixPos.find('_');
    if (bar == std::string::npos || key.matrixPos.size() != bar + 2) continue;
    place = std::stoi(key.matrixPos.substr(0, bar)) * 8 + (key.matrixPos[bar + 1] - '0');
    key.keyCode = 314;
    break;
  }
  ASSERT_GE(place, 0);
  const int otherSlot = slot == 1 ? 0 : 1;
  if (otherSlot == 0) {
    for (auto& [name, key] : model.slotMaps[static_cast<size_t>(slot)]) {
      if (key.keyCode == 314) key.keyCode = 313;
    }
  }
  f.keyboard->PushInputReport(KeyboardKeys({place}));
  f.keyboard->PushInputReport(KeyboardKeys({}));
  ASSERT_TRUE(test::WaitFor([&] { return !keyboardHooks.slots.empty(); }, 10000));
  EXPECT_EQ(keyboardHooks.slots, std::vector<int>{otherSlot});
  EXPECT_GT(keyboardHooks.resets, 0);
  EXPECT_EQ(w().Keyboard().Model().currentSlot, otherSlot);

  // The mouse's DPI key (page key 5, button 5) at stage 3: the profile's stage and the popup.
  const auto profile = static_cast<size_t>(w().Mouse().CurrentProfile());
  mouse->PushInputReport(MouseButtons(1 << 5, 0, 3));
  mouse->PushInputReport(MouseButtons(0, 0, 3));
  ASSERT_TRUE(test::WaitFor([&] { return w().Mouse().Model().adv[profile].currentStage == 2; }, 10000));
  ASSERT_NE(w().Windows().DpiPopupWindow(), nullptr);
  EXPECT_TRUE(w().Windows().DpiPopupWindow()->Shown());

  // Its profile key (page key 6, button 6) reporting profile 1: the profile and a full apply.
  const size_t applies = mouseHooks.applies.size();
  mouse->PushInputReport(MouseButtons(1 << 6, 1, 0));
  mouse->PushInputReport(MouseButtons(0, 1, 0));
  ASSERT_TRUE(
      test::WaitFor([&] { return mouseHooks.applies.size() > applies && !w().Mouse().IsBusy(); }, 10000));
  EXPECT_EQ(w().Mouse().CurrentProfile(), 1);
  EXPECT_EQ(mouseHooks.applies.back().profile, 1);
}

TEST_F(MainWindowWiring, TheStatusPollShowsTheBattery) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));
  auto* progress = ControlCast<CProgressUI>(f.Find(u"battery_progress"));
  CControlUI* colours = f.Find(u"battery_progress2");
  ASSERT_NE(progress, nullptr);
  ASSERT_NE(colours, nullptr);
  struct Case {
    uint8_t battery;
    int shown;
    bool background;
  };
  for (const Case c : {Case{0xFF, 100, true}, Case{25, 25, false}, Case{0x80 | 26, 26, true}}) {
    SCOPED_TRACE(c.battery);
    f.keyboard->EditState([&](FirmwareState& s) { s.battery = c.battery; });
    w().Events().StatusPoll(DeviceKind::Keyboard, false, true);
    f.TakeDeviceReads();  // the read runs on the keyboard's worker; its answer is shown after
    EXPECT_EQ(test::TextOf(f.Find(u"battery_Text")), Utf8ToUtf16(std::to_string(c.shown)));
    EXPECT_EQ(progress->GetValue(), c.shown);
    EXPECT_EQ(progress->GetForeColor(), c.background ? colours->GetBkColor() : colours->GetForeColor());
    // The first entry's keyboard is linked by its cable: it counts as charging.
    EXPECT_TRUE(f.Find(u"in_charge")->IsVisible());
  }
}

TEST_F(MainWindowWiring, TheConnectionBoxFollowsAnUnplugAndAReplug) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));
  EXPECT_EQ(w().Connection().ConnectionBox(), nullptr);

  f.backend.RemoveDevice(f.keyboard);
  ASSERT_TRUE(f.SettleDevices());
  ASSERT_TRUE(test::WaitFor([&] { return w().Connection().ConnectionBox() != nullptr; }, 5000));
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  auto* box = dynamic_cast<CMsgWnd*>(CWindowWnd::FromHandle(w().Connection().ConnectionBox()));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->SkinType(), 2);
  EXPECT_EQ(box->Kind(), CMsgWnd::kNoDevice);
  EXPECT_EQ(test::TextOf(BoxControl(u"MessageTextNoDevice")), w().Texts().keyboard.Text(u"NoDevice"));
  EXPECT_TRUE(box->IsWindowVisible());
  // Centred on the main window.
  const RECT main = w().GetWindowRect();
  const RECT own = box->GetWindowRect();
  EXPECT_EQ(own.left, main.left + (main.Width() - own.Width()) / 2);
  EXPECT_EQ(own.top, main.top + (main.Height() - own.Height()) / 2);

  f.backend.ReplugDevice(f.keyboard);
  ASSERT_TRUE(f.SettleDevices());
  ASSERT_TRUE(test::WaitFor([&] { return w().Session().DeviceOpen(); }, 5000));
  EXPECT_EQ(w().Connection().ConnectionBox(), nullptr);
  EXPECT_EQ(FindWindow(u"MsgWnd", CMsgWnd::kWindowName), nullptr);
}

TEST_F(MainWindowWiring, AnExitLeavesNoDeviceThreadBehind) {
  StartWithMouse();
  EXPECT_EQ(w().Events().RunningReaders(), 2u);
  EXPECT_TRUE(w().Events().DispatcherRunning());
  w().SendMessage(WM_CLOSE, 0, 0);
  ASSERT_TRUE(test::WaitFor([&] { return w().Tray().ExitFinished(); }, 10000));
  EXPECT_EQ(w().Events().RunningReaders(), 0u);
  EXPECT_FALSE(w().Events().DispatcherRunning());
  // Nothing starts them again afterwards.
  w().Events().StatusPoll(DeviceKind::Keyboard, true, true);
  f.backend.ReplugDevice(f.keyboard);
  f.SettleDevices();
  test::ProcessEvents(100);
  EXPECT_EQ(w().Events().RunningReaders(), 0u);
}

TEST_F(MainWindowWiring, TheWirelessLinkBringsTheKeyboardInOverTheAir) {
  // The keyboard is out of reach of the cable: only the component reaches it.
  SimulatedBackend overTheAir;
  std::shared_ptr<SimulatedDevice> air = overTheAir.AddSampleKeyboard();
  std::shared_ptr<SimulatedWirelessComponent> component;
  f.wirelessComponent = [&](WirelessEventSink sink) {
    component = std::make_shared<SimulatedWirelessComponent>(air, std::move(sink));
    return component;
  };
  f.Open();
  ASSERT_NE(component, nullptr);
  ASSERT_TRUE(
      test::WaitFor([&] { return w().Session().WirelessMode() && w().Session().DeviceOpen(); }, 5000));
  EXPECT_EQ(component->ConnectRequests(), std::vector<std::string>{"Zorv KeyboardA"});
  EXPECT_EQ(w().Connection().ConnectionBox(), nullptr);
  EXPECT_EQ(f.Find(u"connect_state")->GetBkImage(), u"res/Home/bluetooth.png");
  // The keyboard's full apply goes over the air.
  ASSERT_TRUE(test::WaitFor([&] { return !air->Frames().empty() && !w().Keyboard().IsBusy(); }, 10000));

  // The link goes down: the window shows that no device is there.
  component->Emit(kWirelessDisconnected, "");
  ASSERT_TRUE(test::WaitFor(
      [&] { return !w().Session().WirelessMode() && w().Connection().ConnectionBox() != nullptr; }, 5000));
  EXPECT_FALSE(w().Session().DeviceOpen());
}

TEST_F(MainWindowWiring, TheMainWindowsButtonsOpenItsSmallWindows) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));

  // The settings and version windows run modally and are closed by their own buttons.
  for (const auto& [button, windowClass, close] :
       {std::tuple{u"btn_set", u"setting", u"btn_close"},
        std::tuple{u"modal_popwnd_btn", u"SoftVersion", u"closebtn"}}) {
    SCOPED_TRACE(CDuiString(button).ToUtf8());
    bool shown = false;
    test::WhenWindowShown(windowClass, [&, close = close](WindowImplBase& window) {
      shown = true;
      test::Click(window.PaintManager().FindControl(close));
    });
    test::Click(f.Find(button));
    test::ProcessEvents();
    EXPECT_TRUE(shown);
    EXPECT_EQ(FindWindow(windowClass, u""), nullptr);
    EXPECT_FALSE(f.Find(u"tranWnd_setting")->IsVisible());
  }

  // The sleep-time window opens under its button, once, inside the main window (the button is
  // near its right edge: the windows' right edges meet), and the next press on the main window
  // closes it.
  test::Click(f.Find(u"KbSet"));
  test::Click(f.Find(u"KbSet"));
  test::ProcessEvents();
  const HWND sleep = FindWindow(u"SleepTimeWnd", u"");
  ASSERT_NE(sleep, nullptr);
  const RECT button = f.Find(u"KbSet")->GetPos();
  const POINT corner = w().ClientToScreen({button.left, button.bottom});
  const RECT flyout = CWindowWnd::FromHandle(sleep)->GetWindowRect();
  EXPECT_EQ(flyout.right, std::min<int>(w().GetWindowRect().right, corner.x + CSleepTimeWnd::kWidth));
  EXPECT_LE(flyout.left, corner.x);
  EXPECT_EQ(flyout.top, corner.y);
  test::PressAt(w(), {10, 300});
  test::ReleaseAt(w(), {10, 300});
  ASSERT_TRUE(test::WaitFor([&] { return FindWindow(u"SleepTimeWnd", u"") == nullptr; }));

  // The close prompt: "Exit" chosen and not asked again; the program ends.
  test::WhenWindowShown(u"CloseWnd", [&](WindowImplBase& prompt) {
    test::Click(prompt.PaintManager().FindControl(u"Exit"));
    test::Click(prompt.PaintManager().FindControl(u"NotRemindAgain"));
    test::Click(prompt.PaintManager().FindControl(u"OkButton"));
  });
  test::Click(f.Find(u"btn_close"));
  ASSERT_TRUE(test::WaitFor([&] { return w().Tray().ExitFinished(); }, 10000));
  EXPECT_EQ(f.settings().Int(setting::kCloseOption), 1);
  EXPECT_EQ(f.settings().Int(setting::kRemind), 0);
  EXPECT_EQ(w().Events().RunningReaders(), 0u);
}

TEST_F(MainWindowWiring, MouseAppliesAskedForByTheMainWindowReachTheMouse) {
  StartWithMouse();
  EXPECT_EQ(w().Mouse().DeviceFolder(), f.Folder() / "res/MouseVesk/MouseA");
  EXPECT_EQ(w().Mouse().MouseName(), "Zorv MouseA");
  ASSERT_EQ(mousePage.layouts.size(), 1u);
  EXPECT_EQ(mousePage.layouts[0].filename(), "MouseA");
  ASSERT_TRUE(w().Mouse().Loaded());

  // A full apply: the mouse lost what it held (the start brought it in line), so the whole
  // profile is written and stamped.
  const size_t profile = static_cast<size_t>(w().Mouse().CurrentProfile());
  mouse->EditState([](FirmwareState& s) { s.stamps = {}; });
  mouse->ClearFrames();
  w().Mouse().PostApply(ApplyRequest::Full(profile));
  ASSERT_TRUE(test::WaitFor([&] { return !mouseHooks.applies.empty(); }, 10000));
  EXPECT_EQ(mouseHooks.applies.back().status, MouseApplyResult::Status::Written);
  EXPECT_TRUE(mouseHooks.applies.back().wholeProfile);
  EXPECT_GT(mouse->Frames().size(), 2u);
  EXPECT_EQ(mouse->State().stamps[profile], w().Mouse().Model().stamps[profile]);
  // The status poll timer runs again after the apply.
  ASSERT_FALSE(mouseHooks.timer.empty());
  EXPECT_TRUE(mouseHooks.timer.back());
  EXPECT_TRUE(w().Mouse().TimerArmed());

  // A power setting from the settings window: stored and sent to the mouse.
  w().Windows().SetSleepTime(7);
  ASSERT_TRUE(test::WaitFor([&] { return mouseHooks.applies.size() == 2 && !w().Mouse().IsBusy(); }, 10000));
  EXPECT_EQ(mouse->State().sleepSeconds, 7 * 60);
  EXPECT_EQ(w().Mouse().Model().sleepTime, 7);
  EXPECT_EQ(f.settings().Int(setting::kSleepTime), 7);
}

}  // namespace
}  // namespace zorv
