// The main window with the simulated keyboard: start-up finds and brings it in line, the
// connection state follows an unplug and a replug (the one-second pause does not hold the UI
// thread), a full apply asked of the keyboard controller reaches the device, and an exit waits for
// an apply that is writing.

#include <gtest/gtest.h>


#include "GatePauseClock.h"
#include "MainWindowFixture.h"

namespace zorv {
namespace {

using test::MainWindowFixture;

int CountCommands(const std::vector<ReceivedFrame>& frames, uint8_t command) {
  int n = 0;
  for (const ReceivedFrame& f : frames) n += f.command() == command ? 1 : 0;
  return n;
}

class DeviceRoads : public ::testing::Test {
 protected:
  void StartWithKeyboard() {
    f.keyboard = f.backend.AddSampleKeyboard();
    f.Open();
    ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000));
  }
  CZorvMainWnd& w() { return *f.window; }
  MainWindowFixture f;
};

TEST_F(DeviceRoads, StartUpFindsTheKeyboardAndWritesItsSlot) {
  StartWithKeyboard();
  EXPECT_TRUE(w().Session().DeviceOpen());
  EXPECT_EQ(w().Session().CurrentDeviceIndex(), 0);
  EXPECT_EQ(w().Session().CurrentDeviceSlot(), 1);
  EXPECT_EQ(w().Session().LinkState(), 1);
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  EXPECT_TRUE(f.Find(u"btn_Mac")->IsEnabled());
  EXPECT_TRUE(f.Find(u"in_charge")->IsVisible());
  EXPECT_EQ(f.Find(u"connect_state")->GetBkImage(), u"res/Home/UsbConnect.png");
  EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Keyboard), w().Devices()->WriteHandle(0));
  // The first full apply found a device that does not hold the stored slot: it wrote the
  // keys and stamped the slot on both sides; the status poll timer runs again afterwards.
  const std::vector<ReceivedFrame> frames = f.keyboard->Frames();
  EXPECT_GT(CountCommands(frames, 0x04), 0);
  const int slot = w().Keyboard().CurrentSlot();
  EXPECT_EQ(f.keyboard->State().stamps[static_cast<size_t>(slot)],
            w().Keyboard().Model().configStamps[static_cast<size_t>(slot)]);
  EXPECT_TRUE(w().Keyboard().TimerArmed());
}

// The window is painted before the start-up talks to the devices (each status read costs the
// protocol's pause): the first picture already shows the keyboard found and its page, and
// the status reads, the loads and the applies follow it in their order.
TEST_F(DeviceRoads, TheFirstPictureComesBeforeTheStartUpTalksToTheDevices) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.mouse = f.backend.AddSampleMouse();
  ASSERT_NO_FATAL_FAILURE(f.Create());
  struct AtFirstPicture {
    bool seen = false;
    bool painted = false;
    bool finished = true;
    size_t keyboardFrames = 0;
    size_t mouseFrames = 0;
    std::u16string deviceName;
    bool macroTab = false;
    int profiles = 0;
  } first;
  w().PaintManager().RunAfterFirstPaint([&] {
    first.seen = true;
    first.painted = w().PaintManager().IsFirstPaintDone();
    first.finished = w().StartupFinished();
    first.keyboardFrames = f.keyboard->Frames().size();
    first.mouseFrames = f.mouse->Frames().size();
    first.deviceName = test::TextOf(f.Find(u"lab_DeviceName"));
    first.macroTab = f.Find(u"btn_Mac")->IsEnabled();
    first.profiles = w().Keyboard().Profiles().ProfileCount();
  });
  ASSERT_TRUE(test::WaitFor([&] { return w().StartupFinished(); }));
  ASSERT_TRUE(first.seen);
  EXPECT_TRUE(first.painted);
  EXPECT_FALSE(first.finished);
  EXPECT_EQ(first.keyboardFrames, 0u);
  EXPECT_EQ(first.mouseFrames, 0u);
  EXPECT_EQ(first.deviceName, u"Zorv KeyboardA");
  EXPECT_TRUE(first.macroTab);
  EXPECT_GT(first.profiles, 0);
  // Then, in the start-up's order: the keyboard load's status read and the first status poll
  // (the mouse's load reads its status between them), and the first full applies.
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000));
  const std::vector<ReceivedFrame> keyboard = f.keyboard->Frames();
  ASSERT_GE(keyboard.size(), 3u);
  EXPECT_EQ(keyboard[0].command(), 0x81);
  EXPECT_EQ(keyboard[1].command(), 0x81);
  EXPECT_EQ(keyboard[2].command(), 0x82);  // the apply's slot read
  const std::vector<ReceivedFrame> mouse = f.mouse->Frames();
  ASSERT_GE(mouse.size(), 2u);
  EXPECT_EQ(mouse[0].command(), 0x81);
  EXPECT_EQ(w().Session().LinkState(), 1);
  EXPECT_TRUE(w().Keyboard().TimerArmed());
}

// The pages not shown first are built after the first picture. A mouse alone has its page in
// the first picture, and a click on the macro tab before the start-up's end finds the macro
// tab whole, with the macro file's groups.
TEST_F(DeviceRoads, AMouseAloneIsInTheFirstPictureAndAnEarlyClickFindsTheMacroTabWhole) {
  f.mouse = f.backend.AddSampleMouse();
  ASSERT_NO_FATAL_FAILURE(f.Create());
  struct AtFirstPicture {
    bool seen = false;
    bool finished = true;
    bool mousePageShown = false;
    std::u16string deviceName;
    int macroGroups = -1;
  } first;
  w().PaintManager().RunAfterFirstPaint([&] {
    first.seen = true;
    first.finished = w().StartupFinished();
    CControlUI* page = f.Find(u"ver_mousepage");
    first.mousePageShown = page != nullptr && page->IsVisible();
    first.deviceName = test::TextOf(f.Find(u"lab_DeviceName"));
    w().PaintManager().SendNotify(f.Find(u"btn_Mac"), DUI_MSGTYPE_CLICK);
    if (auto* tree = ControlCast<CTreeViewUI>(f.Find(u"tre_Macro_GroupDisplay"))) first.macroGroups = tree->GetCount();
  });
  ASSERT_TRUE(test::WaitFor([&] { return w().StartupFinished(); }));
  ASSERT_TRUE(first.seen);
  EXPECT_FALSE(first.finished);
  EXPECT_TRUE(first.mousePageShown);
  EXPECT_EQ(first.deviceName, u"Zorv MouseA");
  EXPECT_GT(first.macroGroups, 0);
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Macro);
}

// A click on the header's Macros button in the first moments after the first picture: the
// rest of the start-up leaves the macro tab in front with the Device button that leads back,
// and that button brings the device page and the Macros button back.
TEST_F(DeviceRoads, AnEarlyClickOnMacrosKeepsTheHeaderItShowed) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.mouse = f.backend.AddSampleMouse();
  ASSERT_NO_FATAL_FAILURE(f.Create());
  bool early = false;
  w().PaintManager().RunAfterFirstPaint([&] {
    early = !w().StartupFinished();
    test::Click(f.Find(main_wnd::kMacroTab));
  });
  ASSERT_TRUE(test::WaitFor([&] { return w().StartupFinished(); }));
  ASSERT_TRUE(test::WaitFor([&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); }, 10000));
  test::ProcessEvents(50);
  ASSERT_TRUE(early);
  auto* tabs = ControlCast<CTabLayoutUI>(f.Find(main_wnd::kMainTabs));
  const auto shows = [&](const char16_t* area) { return tabs->GetCurSel() == tabs->GetItemIndex(f.Find(area)); };
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Macro);
  EXPECT_TRUE(shows(main_wnd::kMacroPageArea)) << "the macro tab is in front";
  EXPECT_FALSE(f.Find(main_wnd::kMacroTab)->IsVisible());
  EXPECT_TRUE(f.Find(main_wnd::kBackToDevice)->IsVisible()) << "the way back to the device page is shown";

  test::Click(f.Find(main_wnd::kBackToDevice));
  test::ProcessEvents(50);
  EXPECT_EQ(w().Pages().CurrentPage(), DevicePage::Keyboard);
  EXPECT_TRUE(shows(main_wnd::kDevicePageArea));
  EXPECT_TRUE(f.Find(main_wnd::kMacroTab)->IsVisible());
  EXPECT_FALSE(f.Find(main_wnd::kBackToDevice)->IsVisible());
}

// With no device, the mouse page built after the first picture is as unusable as the "no
// device" state left every page; a mouse plugged in makes it usable.
TEST_F(DeviceRoads, WithNoDeviceTheMousePageBuiltLaterIsUnusableUntilAMouseComes) {
  f.Open();
  ASSERT_NE(f.Find(u"ver_mousepage"), nullptr);
  EXPECT_FALSE(f.Find(u"ver_mousepage")->IsEnabled());
  f.mouse = f.backend.AddSampleMouse();
  f.SettleDevices();
  ASSERT_TRUE(test::WaitFor([&] { return !w().Mouse().IsBusy(); }, 10000));
  EXPECT_TRUE(f.Find(u"ver_mousepage")->IsEnabled());
  EXPECT_TRUE(f.Find(u"ver_mousepage")->IsVisible());
}

TEST_F(DeviceRoads, TheConnectionStateFollowsAnUnplugAndAReplug) {
  StartWithKeyboard();
  EXPECT_EQ(test::TextOf(f.Find(u"lab_DeviceName")), u"Zorv KeyboardA");
  f.backend.RemoveDevice(f.keyboard);
  // The pause after the change runs on a timer: the event loop goes on meanwhile.
  bool handled = false;
  PostToUiThread([&] { handled = true; });
  ASSERT_TRUE(test::WaitFor([&] { return handled; }));
  EXPECT_TRUE(w().Session().DeviceOpen());
  ASSERT_TRUE(f.SettleDevices());
  ASSERT_TRUE(test::WaitFor([&] { return w().Connection().ConnectionBoxKind() != 0; }, 5000));
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), kBoxNoDevice);
  EXPECT_TRUE(f.Find(u"tranWnd")->IsVisible());  // the mask under the box
  EXPECT_FALSE(w().Session().DeviceOpen());
  EXPECT_EQ(w().Session().LinkState(), 0);
  EXPECT_FALSE(w().Keyboard().TimerArmed());
  EXPECT_TRUE(f.Find(u"btn_Mac")->IsEnabled());  // the macro page works without a device
  EXPECT_EQ(f.Find(u"connect_state")->GetBkImage(), u"Popup/unplugged.png");
  EXPECT_FALSE(f.Find(u"in_charge")->IsVisible());
  EXPECT_EQ(w().Link().transport().FeatureHandle(DeviceKind::Keyboard), nullptr);
  EXPECT_EQ(test::TextOf(f.Find(u"lab_DeviceName")), u"No device connected");

  f.keyboard->ClearFrames();
  f.backend.ReplugDevice(f.keyboard);
  ASSERT_TRUE(f.SettleDevices());
  ASSERT_TRUE(test::WaitFor([&] { return w().Session().DeviceOpen(); }, 5000));
  EXPECT_EQ(w().Connection().ConnectionBoxKind(), 0);
  EXPECT_EQ(w().Session().LinkState(), 1);
  EXPECT_TRUE(f.Find(u"btn_Mac")->IsEnabled());
  EXPECT_TRUE(f.Find(u"in_charge")->IsVisible());
  EXPECT_EQ(test::TextOf(f.Find(u"lab_DeviceName")), u"Zorv KeyboardA");
  // The newly linked keyboard is compared with the stored configuration again.
  ASSERT_TRUE(
      test::WaitFor([&] { return !f.keyboard->Frames().empty() && !w().Keyboard().IsBusy(); }, 10000));
  EXPECT_TRUE(w().Keyboard().TimerArmed());
}

TEST_F(DeviceRoads, AFullApplyAskedForByMessageReachesTheKeyboard) {
  StartWithKeyboard();
  // The device lost what it held: a full apply writes the whole slot again.
  f.keyboard->EditState([](FirmwareState& s) { s.stamps = {}; });
  f.keyboard->ClearFrames();
  // The run's end comes through the UI thread: until events are processed it holds the flag.
  w().Keyboard().RequestApply(ApplyRequest::Full(0));
  ASSERT_TRUE(w().Keyboard().IsBusy());
  // Another request while it runs is kept: one more run follows, which finds the device up
  // to date and only reads its slot and stamps (0x82) again.
  w().Keyboard().RequestApply(ApplyRequest::Full(0));
  ASSERT_TRUE(test::WaitFor(
      [&] { return !w().Keyboard().IsBusy() && CountCommands(f.keyboard->Frames(), 0x82) >= 4; }, 10000));
  test::ProcessEvents(50);
  EXPECT_FALSE(w().Keyboard().IsBusy());
  const std::vector<ReceivedFrame> frames = f.keyboard->Frames();
  EXPECT_EQ(CountCommands(frames, 0x82), 4);
  EXPECT_GT(CountCommands(frames, 0x04), 0);
  EXPECT_EQ(f.keyboard->State().stamps[0], w().Keyboard().Model().configStamps[0]);
}


TEST_F(DeviceRoads, AnExitWaitsForTheApplyThatIsWriting) {
  test::GatePauseClock gate;
  f.pauseClock = &gate;
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }));
  ASSERT_TRUE(w().Keyboard().ApplyRunning());
  const std::filesystem::path profile = w().Keyboard().Profiles().ProfileFile(
      w().Keyboard().Profiles().SlotProfile(w().Keyboard().CurrentSlot()));

  w().SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(w().Tray().Exiting());
  EXPECT_FALSE(w().IsWindowVisible());
  test::ProcessEvents(300);
  EXPECT_FALSE(w().Tray().ExitFinished());
  std::filesystem::remove(profile);

  gate.Open();
  ASSERT_TRUE(test::WaitFor([&] { return w().Tray().ExitFinished(); }, 10000));
  EXPECT_FALSE(w().Keyboard().IsBusy());
  // The apply's end stored the slot's new stamp and the profile file before the exit went on.
  const int slot = w().Keyboard().CurrentSlot();
  EXPECT_EQ(f.keyboard->State().stamps[static_cast<size_t>(slot)],
            w().Keyboard().Model().configStamps[static_cast<size_t>(slot)]);
  EXPECT_TRUE(std::filesystem::exists(profile));
}

// Idle after start-up: once the start-up's writes are done and each kind's status poll has run
// once, two more periods of both polls (their timers fired by the test) start no apply and
// write no file: the devices receive status reads and nothing else.
TEST_F(DeviceRoads, IdleAfterStartUpStartsNoApplyAndWritesNoFile) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.mouse = f.backend.AddSampleMouse();
  f.Open();
  const auto idle = [&] { return !w().Keyboard().IsBusy() && !w().Mouse().IsBusy(); };
  const auto pollBoth = [&] {
    for (const DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse}) {
      PartTimer& poll = w().Session().StatusTimer(kind);
      EXPECT_TRUE(poll.Active());
      poll.ExpireForTesting();
    }
    test::ProcessEvents();
    return test::WaitFor(idle, 10000);
  };
  ASSERT_TRUE(test::WaitFor(idle, 10000));
  ASSERT_TRUE(pollBoth());  // the first poll of each kind, and what it may start
  test::ProcessEvents();
  const auto before = f.FileStamps();
  f.keyboard->ClearFrames();
  f.mouse->ClearFrames();
  for (int period = 0; period < 2; ++period) ASSERT_TRUE(pollBoth());
  test::ProcessEvents();
  for (const auto& device : {f.keyboard, f.mouse}) {
    const std::vector<ReceivedFrame> frames = device->Frames();
    EXPECT_FALSE(frames.empty()) << "the polls read the status";
    for (const ReceivedFrame& frame : frames) {
      EXPECT_TRUE(frame.isReadRequest() && (frame.command() & 0x7F) == 1)
          << "command " << int{frame.command()} << " sent while idle";
    }
  }
  EXPECT_EQ(f.FileStamps(), before);
}

}  // namespace
}  // namespace zorv
