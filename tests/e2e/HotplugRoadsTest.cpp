// The main window with the simulated keyboard and mouse, the devices coming and going in
// ways the window does not see one step at a time: a device out and back in before the
// window handles its removal (one device, or both during one pause), a keyboard's reset
// report followed by a removal, a wireless keyboard's charging cable in and out, a device that
// is on another slot than the window shows when its full apply comes; and the boxes
// these events call for: one per event, of their own kind in every language, none while the
// window waits to exit.

#include <gtest/gtest.h>

#include "GatePauseClock.h"
#include "InputReports.h"
#include "MainWindowFixture.h"
#include "device/SimulatedWirelessComponent.h"
#include "device/WirelessLink.h"

namespace zorv {
namespace {

using test::KeyboardKeys;
using test::KeyboardReset;
using test::MainWindowFixture;
using test::MouseButtons;

constexpr size_t kKeyboardEntry = 0;  // the sample catalogue: entry 0 the keyboard, entry 1 the mouse
constexpr size_t kMouseEntry = 1;


class HotplugRoads : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f->window; }

  void Start(bool withMouse = true) {
    f = std::make_unique<MainWindowFixture>();
    f->keyboard = f->backend.AddSampleKeyboard();
    if (withMouse) f->mouse = f->backend.AddSampleMouse();
    f->Open();
    Settle();
  }
  // Waits for the pause after a device change and the applies that a change starts.
  // The window after the pauses of the device changes so far and the applies they start (a
  // device that leaves during an apply is a change too).
  void Settle() {
    do {
      ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 15000));
    } while (f->SettleDevices());
    test::ProcessEvents(50);
  }

  // The device holds the stamp of the configuration the window shows.
  bool KeyboardInLine() {
    const auto slot = static_cast<size_t>(w().Keyboard().CurrentSlot());
    return f->keyboard->State().stamps[slot] == w().Keyboard().Model().configStamps[slot];
  }
  bool MouseInLine() {
    const auto profile = static_cast<size_t>(w().Mouse().CurrentProfile());
    return f->mouse->State().stamps[profile] == w().Mouse().Model().stamps[profile];
  }

  // A key of the keyboard's current slot made the key of the other slot, pressed on the
  // device: true when the controller took the slot (the reader reads the keyboard).
  bool KeyboardKeyReaches() {
    KeyboardConfigModel& model = w().Keyboard().Model();
    const int slot = w().Keyboard().CurrentSlot();
    const int other = slot == 0 ? 1 : 0;
    int place = -1;
    for (auto& [name, key] : model.slotMaps[static_cast<size_t>(slot)]) {
      const size_t bar = key.matrixPos.find('_');
      if (bar == std::string::npos || key.matrixPos.size() != bar + 2) continue;
      place = std::stoi(key.matrixPos.substr(0, bar)) * 8 + (key.matrixPos[bar + 1] - '0');
      key.keyCode = other == 0 ? 313 : 314;
      break;
    }
    if (place < 0) return false;
    f->keyboard->PushInputReport(KeyboardKeys({place}));
    f->keyboard->PushInputReport(KeyboardKeys({}));
    return test::WaitFor([&] { return model.currentSlot == other; }, 5000);
  }
  // The mouse's DPI key (button 5) at stage 2 reaches the mouse controller.
  bool MouseKeyReaches() {
    const auto profile = static_cast<size_t>(w().Mouse().CurrentProfile());
    w().Mouse().Model().adv[profile].currentStage = 0;
    f->mouse->PushInputReport(MouseButtons(1 << 5, 0, 2));
    f->mouse->PushInputReport(MouseButtons(0, 0, 2));
    return test::WaitFor([&] { return w().Mouse().Model().adv[profile].currentStage == 1; }, 5000);
  }

  std::unique_ptr<MainWindowFixture> f;
};

// Out and back before the window handled the removal (a loose cable, a hub dropping both
// devices during one pause): each device that went is opened anew, its reader reads it, the
// connection shows, and the full apply brings back in line a device that lost its
// configuration meanwhile.
TEST_F(HotplugRoads, ADeviceOutAndBackBeforeTheWindowHandlesItIsOpenedAnew) {
  struct Case {
    const char* name;
    bool keyboard, mouse;  // goes out and back
  };
  for (const Case& c : {Case{"keyboard", true, false}, Case{"mouse", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_TRUE(KeyboardInLine() && MouseInLine());
    const std::weak_ptr<HidDevice> oldKeyboard = w().Devices()->WriteHandle(kKeyboardEntry);
    const std::weak_ptr<HidDevice> oldMouse = w().Devices()->WriteHandle(kMouseEntry);
    std::vector<std::shared_ptr<SimulatedDevice>> cycled;
    if (c.keyboard) cycled.push_back(f->keyboard);
    if (c.mouse) cycled.push_back(f->mouse);
    // The UI thread handles nothing between these steps.
    for (const auto& d : cycled) f->backend.RemoveDevice(d);
    for (const auto& d : cycled) {
      d->EditState([](FirmwareState& s) { s.stamps = {}; });
      d->ClearFrames();
    }
    for (const auto& d : cycled) f->backend.ReplugDevice(d);
    Settle();
    Settle();  // a second notice of the same device waits its turn behind the first pause

    EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
    EXPECT_TRUE(w().Session().DeviceOpen());
    EXPECT_TRUE(f->boxes.empty());
    EXPECT_EQ(w().Events().RunningReaders(), 2u);
    const std::shared_ptr<HidDevice> keyboard = w().Devices()->WriteHandle(kKeyboardEntry);
    const std::shared_ptr<HidDevice> mouse = w().Devices()->WriteHandle(kMouseEntry);
    ASSERT_TRUE(keyboard && mouse);
    EXPECT_EQ(keyboard != oldKeyboard.lock(), c.keyboard);
    EXPECT_EQ(mouse != oldMouse.lock(), c.mouse);
    EXPECT_TRUE(keyboard->Attached() && mouse->Attached());
    EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Keyboard), keyboard);
    EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Mouse), mouse);
    EXPECT_EQ(f->keyboard->OpenHandles(), 2) << "the old handles are let go";
    EXPECT_EQ(f->mouse->OpenHandles(), 2);
    EXPECT_TRUE(KeyboardInLine());
    EXPECT_TRUE(MouseInLine());
    for (const auto& d : cycled) {
      EXPECT_FALSE(d->Frames().empty());
      EXPECT_EQ(d->RejectedFrames(), 0);
    }
    EXPECT_TRUE(KeyboardKeyReaches());
    EXPECT_TRUE(MouseKeyReaches());
    Settle();
    EXPECT_TRUE(KeyboardInLine()) << "the key's slot change reached the keyboard";
  }
}

// The device is on another slot (profile) than the window shows while it holds that one too:
// it comes back switched on another computer, or the keyboard took its profile key by itself
// just before a running write selected the window's slot, and the key reached the window
// after the write's end. The full apply that follows finds the slot's stamp equal and puts the
// device on the slot the window shows.
TEST_F(HotplugRoads, TheFullApplyPutsADeviceOnAnotherSlotOnTheSlotTheWindowShows) {
  enum class Road { KeyboardBackOnItsOtherSlot, MouseBackOnAnotherProfile, KeyboardKeyBeforeAWriteSelected };
  for (const Road road :
       {Road::KeyboardBackOnItsOtherSlot, Road::MouseBackOnAnotherProfile, Road::KeyboardKeyBeforeAWriteSelected}) {
    SCOPED_TRACE(static_cast<int>(road));
    Start();
    const bool keyboard = road != Road::MouseBackOnAnotherProfile;
    const std::shared_ptr<SimulatedDevice>& device = keyboard ? f->keyboard : f->mouse;
    const auto shown = [&] { return keyboard ? w().Keyboard().CurrentSlot() : w().Mouse().CurrentProfile(); };
    const int before = shown();
    const auto other = static_cast<uint8_t>(before == 0 ? 1 : 0);
    if (road == Road::KeyboardKeyBeforeAWriteSelected) {
      // The keyboard holds both slots; the one shown is to be written whole.
      for (const int slot : {static_cast<int>(other), before}) {
        device->EditState([&](FirmwareState& s) { s.stamps[static_cast<size_t>(slot)] = 0; });
        w().Keyboard().RequestApply(ApplyRequest::Full(slot));
        Settle();
      }
      device->EditState([&](FirmwareState& s) {
        s.stamps[static_cast<size_t>(before)] = 0;
        s.activeSlot = other;  // the key, taken by the keyboard
      });
      w().Keyboard().RequestApply(ApplyRequest::Full(before));
      Settle();
      ASSERT_EQ(device->State().activeSlot, before) << "the write selected its slot";
      ASSERT_TRUE(KeyboardKeyReaches()) << "the key's report comes after the write";
    } else {
      f->backend.RemoveDevice(device);
      device->EditState([&](FirmwareState& s) { s.activeSlot = other; });
      f->backend.ReplugDevice(device);
    }
    Settle();
    Settle();
    EXPECT_EQ(device->State().activeSlot, shown()) << "the device is on the slot the window shows";
    EXPECT_TRUE(keyboard ? KeyboardInLine() : MouseInLine());
    EXPECT_EQ(device->RejectedFrames(), 0);
  }
}

// A keyboard's reset report covers its own next removal only: a mouse leaving afterwards is
// shown as always, and once the keyboard is back its next removal is shown too.
TEST_F(HotplugRoads, AResetReportThenARemovalOfAnotherDeviceIsShown) {
  Start();
  f->keyboard->PushInputReport(KeyboardReset());
  test::ProcessEvents(300);
  ASSERT_EQ(w().Events().Decoder().ResetReportEntry(), static_cast<int>(kKeyboardEntry));
  w().Pages().OpenDevicePage(static_cast<int>(kMouseEntry), u"ClickDevice");
  Settle();
  f->backend.RemoveDevice(f->mouse);
  Settle();
  // The mouse was the page shown; the keyboard's page takes its place.
  EXPECT_EQ(w().Session().CurrentDeviceIndex(), static_cast<int>(kKeyboardEntry));
  EXPECT_TRUE(w().Session().DeviceOpen());
  EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Mouse), nullptr);

  // The keyboard's own removal after its reset is passed over; its return ends that.
  f->backend.RemoveDevice(f->keyboard);
  Settle();
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  f->backend.ReplugDevice(f->keyboard);
  Settle();
  EXPECT_EQ(w().Events().Decoder().ResetReportEntry(), -1);
  f->backend.RemoveDevice(f->keyboard);
  Settle();
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  EXPECT_FALSE(w().Session().DeviceOpen());
}

// A keyboard that reported a reset and then leaves without coming back: for a few seconds
// its removal is taken for the reset's own re-plug, then it is shown as gone, the box over the
// page; the mouse's page takes its place when the mouse is there.
TEST_F(HotplugRoads, AKeyboardGoneAfterItsResetReportIsShownGone) {
  for (const bool withMouse : {false, true}) {
    SCOPED_TRACE(withMouse ? "with the mouse" : "alone");
    Start(withMouse);
    f->keyboard->PushInputReport(KeyboardReset());
    ASSERT_TRUE(test::WaitFor([&] { return w().Events().Decoder().ResetReportEntry() == static_cast<int>(kKeyboardEntry); }));
    Settle();
    f->backend.RemoveDevice(f->keyboard);
    Settle();
    EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0) << "taken for the reset's re-plug";
    ASSERT_TRUE(f->resetReturnTimer.DueIn().has_value());
    f->resetReturnTimer.Advance(*f->resetReturnTimer.DueIn());
    Settle();
    EXPECT_EQ(w().Events().Decoder().ResetReportEntry(), -1);
    EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Keyboard), nullptr);
    EXPECT_EQ(w().Events().RunningReaders(), withMouse ? 1u : 0u);
    if (withMouse) {
      EXPECT_EQ(w().Session().CurrentDeviceIndex(), static_cast<int>(kMouseEntry));
      EXPECT_TRUE(w().Session().DeviceOpen());
      EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Mouse);
    } else {
      EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice) << "the box says the keyboard is gone";
      EXPECT_FALSE(w().Session().DeviceOpen()) << "the keyboard's page is not live";
    }
    f.reset();
  }
}

// A wireless keyboard on its charging cable: the connect request made before it came stays
// unanswered while it hangs on the cable; when the cable goes, the link asks again and the
// keyboard comes in over the air.
TEST_F(HotplugRoads, AKeyboardLeavingItsChargingCableComesInOverTheAir) {
  f = std::make_unique<MainWindowFixture>();
  SimulatedBackend overTheAir;
  std::shared_ptr<SimulatedDevice> air = overTheAir.AddSampleKeyboard();
  std::shared_ptr<SimulatedWirelessComponent> component;
  f->wirelessComponent = [&](WirelessEventSink sink) {
    component = std::make_shared<SimulatedWirelessComponent>(air, std::move(sink));
    component->SetConnectOutcome(0);  // out of reach: no answer
    return component;
  };
  f->Open();
  ASSERT_NE(component, nullptr);
  ASSERT_TRUE(test::WaitFor([&] { return w().Session().WirelessPending(); }, 5000));
  f->keyboard = f->backend.AddSampleKeyboard();  // the charging cable
  Settle();
  ASSERT_TRUE(w().Session().DeviceOpen());
  ASSERT_FALSE(w().Session().WirelessMode());
  EXPECT_EQ(component->ConnectRequests().size(), 1u);

  component->SetConnectOutcome(kWirelessConnected);
  f->backend.RemoveDevice(f->keyboard);
  Settle();
  EXPECT_EQ(component->ConnectRequests().size(), 2u);
  EXPECT_TRUE(w().Session().WirelessMode());
  EXPECT_TRUE(w().Session().DeviceOpen());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  ASSERT_TRUE(test::WaitFor([&] { return !air->Frames().empty() && !w().Keyboard().IsBusy(); }, 10000));
}

// The wireless link failed again and again: its box keeps saying so (and its button still
// ends the program) after the language changed, in the new language.
TEST_F(HotplugRoads, TheWirelessFailureBoxKeepsItsKindAcrossALanguageChange) {
  f = std::make_unique<MainWindowFixture>();
  SimulatedBackend overTheAir;
  std::shared_ptr<SimulatedDevice> air = overTheAir.AddSampleKeyboard();
  std::shared_ptr<SimulatedWirelessComponent> component;
  f->wirelessComponent = [&](WirelessEventSink sink) {
    component = std::make_shared<SimulatedWirelessComponent>(air, std::move(sink));
    component->SetConnectOutcome(0);
    return component;
  };
  f->Open();
  ASSERT_NE(component, nullptr);
  for (int i = 0; i <= WirelessLink::kMaxRetries; ++i) component->Emit(kWirelessConnectFailed, "");
  ASSERT_TRUE(
      test::WaitFor([&] { return w().Connection().ConnectionBoxKind() == kBoxWirelessFailed; }, 5000));
  w().Windows().SetLanguage("lan_cz");
  test::ProcessEvents(200);
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxWirelessFailed);
  EXPECT_EQ(w().Connection().ConnectionBoxText(),
            CDuiString(u"Bezdrátové připojení selhalo. Restartujte program."));
}

// The keyboard pulled out in the middle of a write: the no-device box only (the settings the
// write did not bring are written when the keyboard is back), and none left once it is back.
TEST_F(HotplugRoads, AnUnplugDuringAWriteShowsOneBox) {
  Start(false);
  f->keyboard->EditState([](FirmwareState& s) { s.stamps = {}; });
  f->keyboard->DisappearAfterFrames(6);
  w().Keyboard().RequestApply(ApplyRequest::Full(w().Keyboard().CurrentSlot()));
  Settle();
  ASSERT_FALSE(f->keyboard->IsPlugged());
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  EXPECT_EQ(test::TakeMessageBoxes().size(), 1u) << "the no-device box alone";

  f->backend.ReplugDevice(f->keyboard);
  Settle();
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  EXPECT_TRUE(test::TakeMessageBoxes().empty());
  EXPECT_TRUE(KeyboardInLine());
}

// A device pulled out while the window waits for an apply to end before it exits: no box,
// and the hidden window opens no other page.
TEST_F(HotplugRoads, ARemovalDuringTheExitWaitOpensNothing) {
  f = std::make_unique<MainWindowFixture>();
  test::GatePauseClock gate;
  f->pauseClock = &gate;
  f->keyboard = f->backend.AddSampleKeyboard();
  f->mouse = f->backend.AddSampleMouse();
  f->Open();
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }));
  ASSERT_TRUE(w().Keyboard().ApplyRunning());
  ASSERT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  w().SendMessage(WM_CLOSE, 0, 0);
  ASSERT_TRUE(w().Tray().Exiting());

  bool boxSeen = false;
  const auto boxThere = [&] { return FindWindow(u"MsgWnd", u"") != nullptr; };
  f->backend.RemoveDevice(f->keyboard);
  const auto watch = [&] {
    test::WaitFor(
        [&] {
          boxSeen = boxSeen || boxThere();
          return false;
        },
        150);
  };
  watch();
  ASSERT_TRUE(f->SettleDevices());
  watch();
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard) << "no page is loaded for the mouse";
  gate.Open();
  ASSERT_TRUE(test::WaitFor(
      [&] {
        boxSeen = boxSeen || boxThere();
        return w().Tray().ExitFinished();
      },
      10000));
  EXPECT_FALSE(boxSeen);
  EXPECT_TRUE(f->boxes.empty());
}

}  // namespace
}  // namespace zorv
