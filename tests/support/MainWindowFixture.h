#pragma once

// A main window on a temporary copy of the program folder (res/ with the built device
// catalogue), with simulated devices, a pause clock that does not sleep, a settle pause after
// device changes that ends when the test moves its clock (SettleDevices), the US keyboard
// layout and an autostart folder of its own. For the app's UI tests and the end-to-end tests;
// the including target defines ZORV_SOURCE_DIR and ZORV_CATALOGUE_ARCHIVE and links zorv_app
// and zorv_skin_test_support.
//
//   MainWindowFixture f;
//   f.keyboard = f.backend.AddSampleKeyboard();
//   f.Open();                        // created, its start-up sequence run
//   EXPECT_TRUE(f.window->Session().DeviceOpen());
//   f.backend.RemoveDevice(f.keyboard);
//   f.SettleDevices();               // the window after the settle pause
//   EXPECT_FALSE(f.window->Session().DeviceOpen());

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The program's headers before the test driver's Qt headers (whose keyword macros they do not expect).
#include "app/MainWindow.h"
#include "device/SimulatedWirelessComponent.h"
#include "device/WirelessLink.h"
#include "device/hid/SimulatedBackend.h"
#include "platform/KeyboardLayout.h"
#include "platform/SettingsFile.h"
#include "platform/TextHelpers.h"
#include "ui/ProgramWindows.h"
// clang-format off
#include "ManualTimer.h"
#include "SkinDriver.h"
#include "TempDir.h"
// clang-format on

namespace zorv::test {

class MainWindowFixture {
 public:
  explicit MainWindowFixture(std::string skinSet = "SkinDark") : skinSet_(std::move(skinSet)) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(ZORV_SOURCE_DIR) / "res", Folder() / "res", fs::copy_options::recursive);
    fs::create_directories(Folder() / "res/Home/Icons");
    fs::copy_file(ZORV_CATALOGUE_ARCHIVE, Folder() / "res/Home/Icons/Ndevice.zip",
                  fs::copy_options::overwrite_existing);
    settings().Write(setting::kResPath, "res/" + skinSet_);
    // The desktop-session start entry goes to a folder of the fixture's own.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = config;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  ~MainWindowFixture() {
    window.reset();
    SetSystemMessageBoxHook({});
    if (savedConfigHome_) {
      setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  MainWindowFixture(const MainWindowFixture&) = delete;
  MainWindowFixture& operator=(const MainWindowFixture&) = delete;

  const std::filesystem::path& Folder() const { return dir_.path(); }
  SettingsFile settings() const { return SettingsFile::InProgramFolder(Folder()); }
  std::filesystem::path KeyboardFolder() const { return Folder() / "res/KeyboardVesk/KeyboardA"; }
  // When each file of the program folder was last written: equal stamps before and after a
  // step mean it wrote nothing.
  std::map<std::filesystem::path, std::filesystem::file_time_type> FileStamps() const {
    std::map<std::filesystem::path, std::filesystem::file_time_type> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Folder()))
      if (e.is_regular_file()) all[e.path()] = e.last_write_time();
    return all;
  }

  // Makes the window object as the entry point does (skin paths from res/Set.ini).
  void Make(std::string commandLine = {}) {
    MainWindowSetup setup;
    setup.programFolder = Folder();
    setup.commandLine = std::move(commandLine);
    setup.backend = &backend;
    setup.pauseClock = pauseClock != nullptr ? pauseClock : &clock;
    setup.keyboardLayout = layout_.get();
    setup.wirelessComponent = wirelessComponent;
    setup.deviceSettleMs = deviceSettleMs;
    setup.settleTimer = realSettleTimer ? nullptr : &settleTimer;
    setup.resetReturnMs = resetReturnMs;
    setup.resetReturnTimer = realSettleTimer ? nullptr : &resetReturnTimer;
    setup.userFolders = userFolders;
    SetSystemMessageBoxHook(
        [this](HWND, const CDuiString& text, const CDuiString&) { boxes.push_back(text.ToUtf8()); });
    window = MakeMainWindow(std::move(setup));
    // The desktop of the tests has a notification area unless a test says otherwise.
    window->Tray().SetTrayAvailableForTesting(trayAvailable);
    CPaintManagerUI::ReloadSkin();
  }
  // Creates the window as the entry point does; the event loop has not run yet.
  void Create(std::string commandLine = {}) {
    if (!window) Make(std::move(commandLine));
    ASSERT_NE(window->Create(nullptr, window->GetWindowClassName(), kMainWindowStyle, 0, 0, 0, 990, 690), nullptr);
  }
  // Creates the window and runs the event loop until the start-up sequence of "windowinit"
  // has run to its end (its second half follows the first paint).
  void Open(std::string commandLine = {}) {
    Create(std::move(commandLine));
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return window->StartupFinished(); }, 15000));
    ProcessEvents();
    TakeDeviceReads();
  }
  // The device reads under way (status polls, the loads' reads: made on the kinds' workers)
  // answered and their answers taken by the window.
  void TakeDeviceReads() {
    EXPECT_TRUE(WaitFor(
        [&] {
          return !window->Keyboard().StatusPollRunning() && !window->Keyboard().LoadRunning() &&
                 !window->Mouse().StatusPollRunning() && !window->Mouse().LoadRunning();
        },
        10000))
        << "a device read was not answered";
    ProcessEvents();
  }
  CControlUI* Find(const char16_t* name) { return window->PaintManager().FindControl(name); }
  // The device changes made so far, as the window has them once their settle pauses have
  // passed: it takes their notices, then the clock moves past each pause in turn (a change
  // that came during a pause waits for a pause of its own). False when no pause ran.
  bool SettleDevices() {
    bool settled = false;
    for (;;) {
      EXPECT_TRUE(WaitFor([&] { return backend.PendingNotices() == 0; }, 5000)) << "the window took no notice";
      const std::optional<int> due = settleTimer.DueIn();
      if (!due) break;
      settleTimer.Advance(*due);
      settled = true;
    }
    ProcessEvents();
    TakeDeviceReads();
    return settled;
  }

  // The sleep time entered in the window of the header's sleep button, which is closed after.
  // The main window may close it while events are handled: then the entry ends there.
  void EnterSleepTime(int minutes) {
    window->SendMessage(WM_LBUTTONDOWN, 0, 0);  // a press closes an open sleep window
    Click(Find(u"KbSet"));
    const HWND hwnd = FindWindow(u"SleepTimeWnd", u"");
    auto* sleep = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(hwnd));
    if (sleep == nullptr) return;
    if (CControlUI* edit = sleep->PaintManager().FindControl(u"Edit_Sleep_Time")) {
      Click(edit);
      if (IsWindow(hwnd)) {
        edit->SetText(u"");
        TypeText(edit, Utf8ToUtf16(std::to_string(minutes)));
      }
      if (IsWindow(hwnd)) PressKey(*sleep, Qt::Key_Return);
      ProcessEvents();
    }
    if (IsWindow(hwnd)) sleep->DestroyWindow();
    ProcessEvents();
  }

  // A keyboard that only the wireless link component reaches (out of reach of a cable), set
  // up before Make: the component the window registers carries its reports and answers with
  // `connectOutcome` to a connect request (0: no answer). `wireless` is that component once
  // the window made it.
  std::shared_ptr<SimulatedDevice> AddKeyboardOverTheAir(int32_t connectOutcome = kWirelessConnected) {
    std::shared_ptr<SimulatedDevice> air = airBackend_.AddSampleKeyboard();
    wirelessComponent = [this, air, connectOutcome](WirelessEventSink sink) {
      wireless = std::make_shared<SimulatedWirelessComponent>(air, std::move(sink));
      wireless->SetConnectOutcome(connectOutcome);
      return wireless;
    };
    return air;
  }
  std::shared_ptr<SimulatedWirelessComponent> wireless;

  SimulatedBackend backend;
  RecordingPauseClock clock;
  PauseClock* pauseClock = nullptr;  // another clock than `clock`, set before Make
  // Makes the wireless link component, set before Make (none: no component is registered).
  std::function<std::shared_ptr<WirelessLinkComponent>(WirelessEventSink)> wirelessComponent;
  std::shared_ptr<SimulatedDevice> keyboard;
  std::shared_ptr<SimulatedDevice> mouse;
  bool trayAvailable = true;  // set before Make
  int deviceSettleMs = DeviceChangeHandler::kSettleMs;  // the pause after a device change, set before Make
  // The settle pause's timer and clock, moved by SettleDevices (or by the test itself).
  ManualTimer settleTimer;
  bool realSettleTimer = false;  // the window's own timer for the pause instead, set before Make
  // The wait for a reset keyboard's return and its timer, moved by the test (the window's own
  // with realSettleTimer); the wait set before Make.
  int resetReturnMs = DeviceChangeHandler::kResetReturnMs;
  ManualTimer resetReturnTimer;
  // Where the window keeps what it writes, as an installation's; set before Make (empty: the
  // program folder, a portable tree).
  UserFolders userFolders;
  std::unique_ptr<CZorvMainWnd> window;
  std::vector<std::string> boxes;

 private:
  TempDir dir_;
  SimulatedBackend airBackend_;
  std::string skinSet_;
  std::optional<std::string> savedConfigHome_;
  std::unique_ptr<KeyboardLayout> layout_ = FixedKeyboardLayout::Us();
};

// A page that records what the main window hands it.
class RecordingPage : public MainWindowPage {
 public:
  struct Note {
    std::u16string type;
    std::u16string sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  std::vector<Note> notes;
  std::vector<std::filesystem::path> layouts;
  int refreshes = 0;
  int textsTaken = 0;

  void OnPageNotify(TNotifyUI& msg) override {
    notes.push_back({msg.sType.str(), msg.sSenderName.str(), msg.wParam, msg.lParam});
  }
  void LoadLayouts(const std::filesystem::path& skinFolder) override { layouts.push_back(skinFolder); }
  void RefreshShown() override { ++refreshes; }
  void TakeTexts(const LanguageTexts& /*texts*/) override { ++textsTaken; }
  // "type:sender" of the notes of one type, joined by blanks.
  std::string Log(std::u16string_view type = {}) const {
    std::string all;
    for (const Note& n : notes) {
      if (!type.empty() && n.type != type) continue;
      if (!all.empty()) all += ' ';
      all += CDuiString(n.type).ToUtf8() + ":" + CDuiString(n.sender).ToUtf8();
    }
    return all;
  }
};

}  // namespace zorv::test
