#pragma once

// The main window of the program (skin "MainWnd.xml", 990 × 690) and the owner of everything
// that lives for the whole run: the keyboard controller, the macro store, the device
// catalogue with its live device list, the language tables, the notification-area icon and
// the small state that ties them together (which device is current, whether one is open,
// whether the window is hidden).
//
// Where things are (each file holds one part of the window and says what it holds):
//   MainWindow.cpp        construction, window set-up, "windowinit" (the start-up sequence),
//                         the main window's own controls (their notifications go on to the
//                         pages part's router)
//   MainMessages.cpp      HandleCustomMessage: the tray icon's message, the system
//                         messages, the input roads and the timers
//   DeviceSession.h/.cpp  the device session (DeviceSession, no window in it): the two kinds
//                         and the current device, the handles' routes, the links, the status
//                         timers and polls, and the window's side of the device roads (the
//                         kinds' controllers and status polls, the wireless link, device
//                         changes)
//   ConnectionView.h/.cpp the connection view (ConnectionView): the connection state on
//                         screen, the picture, battery and device name, the connection box, the
//                         header's device menu
//   DevicePages.h/.cpp    the pages part (DevicePages): the pages, which one shows, opening and
//                         building them, each present kind's configuration, the router;
//                         MacroTab.cpp its macro tab and recording
//   ConnectionBox.h/.cpp  the connection box (a small class of its own)
//   DeviceReports.cpp     the readers and dispatcher, the wireless link component
//   DeviceRequests.cpp    a kind's configuration loaded from its files (LoadKindConfig);
//                         the pages ask their controller for applies themselves
//   SmallWindows.h/.cpp   the small windows part (SmallWindows): tip window, DPI popup,
//                         settings, sleep time, version, the dimming and the mask
//   MainTray.h/.cpp       the tray and exit part (TrayAndExit): the notification-area icon,
//                         hiding, restoring, the close choice and its prompt, the exit wait
//   MainLanguage.cpp      languages, the font table and the control texts
//
// Everything runs on the UI thread. Worker threads reach the window only through the UI
// hand-over (UiThreadDispatcher): the readers and the dispatcher call the device kinds'
// handlers there (DeviceEvents), the wireless link component its link; the link states that
// the input readers change are atomic.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CloseWnd.h"
#include "app/ConnectionBox.h"
#include "app/ConnectionView.h"
#include "app/DevicePages.h"
#include "app/DeviceSession.h"
#include "app/MainTray.h"
#include "app/SmallWindows.h"
#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "device/PauseClock.h"
#include "device/WirelessComponentPlugin.h"
#include "device/catalogue/DeviceChangeHandler.h"
#include "device/catalogue/FindDev.h"
#include "device/hid/HidBackend.h"
#include "keyboard/KeyboardController.h"
#include "macro/MacroPage.h"
#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/FileNotice.h"
#include "platform/PartTimer.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"
#include "platform/UiDispatch.h"
#include "skin/Skin.h"
#include "ui/HomeLayout.h"
#include "ui/LanguageTexts.h"
#include "ui/MainWindowPage.h"

namespace zorv {

class CPopTipWnd;
class DescriptorWatch;
class X11LayoutEvents;
class DpiPopup;
class KeyboardDeviceEvents;
class KeyboardLayout;
class MouseDeviceEvents;
class WirelessLink;

// What the entry point (or a test) gives the main window.
struct MainWindowSetup {
  std::filesystem::path programFolder;             // holds res/ as shipped
  UserFolders userFolders;                         // what the program writes; empty: programFolder
  std::string resourceRoot;                        // "./" + [Init] ResPath
  CDuiString instanceName;                         // [Init] MutexName: window class and first title
  std::string commandLine;                         // "-silent" for a silent start (platform/CommandLine.h)
  // What the start did to the user's files before the window (a file set aside), told with
  // what the window's own start finds.
  std::vector<FileNotice> startNotices;
  HidBackend* backend = nullptr;                   // the door to devices; null: no devices at all
  PauseClock* pauseClock = nullptr;                // the protocol's pauses; null: real ones
  const KeyboardLayout* keyboardLayout = nullptr;  // key names; null: the current layout
  // Makes the wireless link component (tests: a simulated one); the window's events go to the
  // sink. Null: the registered component, when there is one.
  std::function<std::shared_ptr<WirelessLinkComponent>(WirelessEventSink)> wirelessComponent;
  int deviceSettleMs = DeviceChangeHandler::kSettleMs;  // the pause after a device change
  // The timer of that pause (tests: one on a clock they move themselves); null: the window's
  // own (DeviceSettlePause).
  OneShotTimer* settleTimer = nullptr;
  // The wait for a keyboard that reported a reset to come back, and its timer (as above).
  int resetReturnMs = DeviceChangeHandler::kResetReturnMs;
  OneShotTimer* resetReturnTimer = nullptr;
};

class CZorvMainWnd : public WindowImplBase,
                     private DevicePagesHost,
                     private SmallWindowsHost,
                     private TrayHost,
                     private DeviceSessionHost,
                     private ConnectionViewHost {
 public:
  explicit CZorvMainWnd(MainWindowSetup setup);
  ~CZorvMainWnd() override;

  // ---- the skin library's side
  CDuiString GetWindowClassName() const override { return instanceName_; }
  CDuiString GetSkinFile() override { return u"MainWnd.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  CControlUI* CreateControl(const CDuiString& className) override;
  std::optional<CDuiString> QueryControlText(const CDuiString& key, const CDuiString& controlClass) override;

  // ---- the pages: which one shows, opening them, the router, the macro tab (DevicePages.h)
  DevicePages& Pages() { return pages_; }
  const DevicePages& Pages() const { return pages_; }

  // ---- the device session: the current device, the kinds' links and routes, the status
  // timers (DeviceSession.h)
  DeviceSession& Session() { return session_; }
  const DeviceSession& Session() const override { return session_; }
  // ---- the connection view: the connection state on screen, the connection box, the device
  // menu (ConnectionView.h)
  ConnectionView& Connection() { return connection_; }
  const ConnectionView& Connection() const { return connection_; }

  // ---- the notification-area icon, hiding and exit
  TrayAndExit& Tray() { return tray_; }
  const TrayAndExit& Tray() const { return tray_; }

  // ---- what the rest of the program and the tests read
  const std::filesystem::path& ProgramFolder() const { return programFolder_; }
  const std::string& ResourceRoot() const { return resourceRoot_; }
  const HomeLayout& Home() const { return home_; }
  KeyboardController& Keyboard() { return keyboard_; }
  MouseController& Mouse() { return mouse_; }
  CMacroStore& MacroStore() { return macroStore_; }
  DeviceLink& Link() { return *deviceLink_; }
  // The input readers, the event queue and its dispatcher, the link states.
  DeviceEvents& Events() { return *deviceEvents_; }
  WirelessLink& Wireless() { return *wirelessLink_; }
  // The small windows: the keyboard page's tip window (hidden until the page shows it) and
  // the DPI popup (null before "windowinit"), the settings, sleep-time and version windows;
  // what the settings window tells the window (SettingAnswers).
  SmallWindows& Windows() { return smallWindows_; }
  FindDev* Devices() { return findDev_.get(); }
  const LanguageTexts& Texts() const { return texts_; }
  int AppliedLanguage() const { return appliedLanguage_; }
  const std::map<std::u16string, int>& InstalledFonts() const { return installedFonts_; }
  // The start-up sequence has run to its end (its second half follows the first paint).
  bool StartupFinished() const { return startupFinished_; }
  // The window's own pause after a device change (unused when the setup gave a timer).
  PartTimer& DeviceSettlePause() { return settleTimer_; }

 private:

  // ---- MainWindow.cpp
  // An exception a handler of the event loop let through (skin/EventLoopGuard.h): said in a
  // box; the program goes on.
  void TellHandlerFailure(const std::string& what);
  void RunStartupSequence();
  void FinishStartupSequence();
  void ChangeSkin();
  // Runs `task` on the UI thread from the event loop, unless the window is gone by then.
  void PostUi(std::function<void()> task);

  // ---- MainMessages.cpp
  void OnMouseMove(LPARAM lParam);
  // A release while a macro recording runs, anywhere but on the record button: the
  // recording warning box; true when it was handled.
  bool OnLeftButtonUpWhileRecording(LPARAM lParam);
  bool OnLeftButtonDown(LPARAM lParam);
  void OnMoveWindow();
  // PageHost: the window is the source of the control texts again.
  void ReloadTexts() override;
  // The current keyboard layout was replaced: keys are named again wherever they show.
  void KeyboardLayoutChanged();

  // The user cannot see the window (TrayAndExit::WindowHidden). No connection box pops up
  // meanwhile; the return to the window shows the one its state calls for.
  bool WindowHidden() const override { return tray_.WindowHidden(); }
  // TrayHost: what the tray and exit part asks of the window.
  void ShowCurrentDevice(bool quiet) override;
  void CloseConnectionBox() override { connection_.CloseConnectionBox(); }
  void RaiseConnectionBox() override { connection_.RaiseConnectionBox(); }
  void DimWindow(bool dim) override { smallWindows_.Dim(dim); }
  void ShowRunningApply() override;
  void EndProgram() override;

  // ---- MainLanguage.cpp
  void ApplyLanguage(int index);
  // The language's widths (and the rows that keep their place) on the controls inside
  // `within`, on every control when null.
  void FitControlsToLanguage(CControlUI* within);
  void LoadExFont(const std::filesystem::path& file);
  void RemoveFonts();

  // ---- the pages part's side (DevicePagesHost)
  const DeviceEntry* CatalogueEntry(int index) const override {
    return index >= 0 ? session_.Entry(static_cast<size_t>(index)) : nullptr;
  }
  int CurrentEntry() const override { return session_.CurrentDeviceIndex(); }
  int PresentEntryOf(DeviceKind kind) const override { return session_.KindEntry(kind); }
  bool CurrentDeviceOpen() const override { return session_.DeviceOpen(); }
  void LoadKindFiles(DeviceKind kind) override { LoadKindConfig(kind); }
  void RouteKindHandles() override { session_.RouteFeatureHandles(); }
  void SkinSetLoaded() override;
  void LaterControlsBuilt(const std::vector<CControlUI*>& tops) override;

  // ---- the device session's side (DeviceSessionHost)
  void OpenPageOf(int entryIndex) override { pages_.OpenDevicePage(entryIndex, u"ClickDevice"); }
  void FollowCurrentDevice() override { pages_.FollowCurrentDevice(); }
  void ShowCurrentDevicePage() override { pages_.ShowCurrentDevicePage(); }
  bool MacroRecording() const override { return pages_.MacroRecording(); }
  void CancelRecording() override { pages_.CancelRecording(); }
  bool Exiting() const override { return tray_.Exiting(); }
  void ShowConnection() override { connection_.ShowConnection(); }
  void ShowWirelessConnected() override { connection_.ShowWirelessConnected(); }
  void ShowWirelessFailure(WirelessFailure reason) override { connection_.ShowWirelessFailure(reason); }
  void ShowBattery(int level, bool backgroundColour) override { connection_.ShowBattery(level, backgroundColour); }
  void ShowCharging(bool visible) override { connection_.ShowCharging(visible); }
  void SetDpiSliderMax(int gearCount) override { smallWindows_.SetDpiSliderMax(gearCount); }
  void ShowDpiPopup(const std::string& deviceName, int stage, int gear, const std::string& dpiText,
                    int profile) override {
    smallWindows_.ShowDpiPopup(deviceName, stage, gear, dpiText, profile);
  }
  uint64_t WindowHandle() const override { return reinterpret_cast<uint64_t>(GetHWND()); }

  // ---- the connection view's side (ConnectionViewHost; Session() and WindowHidden() above)
  void ChooseDevice(int entryIndex) override { session_.ChooseDevice(entryIndex); }
  void ShowPageConnection(DeviceKind shownKind, const PageConnection& connection) override {
    pages_.ShowConnection(shownKind, connection);
  }
  void RefreshShownKeyboardPage() override { pages_.RefreshShownKeyboardPage(); }
  void StopRecording() override { pages_.StopRecording(); }
  void HideToTray() override { tray_.HideToTray(); }
  void DestroyPopupWindows() override { smallWindows_.DestroyPopupWindows(); }
  void ShowMask(bool show) override { smallWindows_.ShowMask(show); }

  // ---- DeviceReports.cpp
  void StartDispatcher();
  void StartReaderThreads();
  void StopDeviceThreads();
  bool RegisterWirelessComponent();

  // ---- DeviceRequests.cpp
  // The kind's configuration loaded from its files (the keyboard's profiles, the mouse's
  // load).
  void LoadKindConfig(DeviceKind kind);
  void RefreshMouseFromDevice();

  // ---- SmallWindowsHost
  void ApplyLanguageId(const std::string& id) override;
  void BackFromSettings() override;
  void TellNotSaved(const WriteResult& failed, HWND owner) override { pages_.TellNotSaved(failed, owner); }
  void TellNotSaved(const WriteResult& failed) override { pages_.TellNotSaved(failed); }
  void CloseOptionChosen(int choice) override { tray_.Answers().SetCloseOption(choice); }
  void RemindChosen(int remind) override { tray_.Answers().SetRemind(remind); }

  // ---- set-up
  std::filesystem::path programFolder_;
  UserFolders userFolders_;
  std::string resourceRoot_;
  CDuiString instanceName_;
  std::string commandLine_;
  std::vector<FileNotice> startNotices_;
  SettingsFile settings_;
  HomeLayout home_;

  // ---- devices
  HidBackend* backend_ = nullptr;
  std::unique_ptr<PauseClock> ownClock_;
  std::unique_ptr<DeviceLink> deviceLink_;
  std::unique_ptr<FindDev> findDev_;
  // The window's pauses: after a device change, and the wait for a reset keyboard's return
  // (each unused when the setup gave its own timer).
  PartTimer settleTimer_;
  PartTimer resetReturnTimer_;
  std::unique_ptr<DeviceChangeHandler> deviceChange_;
  std::unique_ptr<DescriptorWatch> noticeWatch_;
  int layoutListener_ = 0;
  std::unique_ptr<X11LayoutEvents> x11Layout_;
  std::unique_ptr<DescriptorWatch> x11LayoutWatch_;
  const KeyboardLayout* keyboardLayout_ = nullptr;

  // ---- the device session and its view (before what reports to them: they go last)
  DeviceSession session_;
  ConnectionView connection_;

  // ---- the keyboard and macros
  CMacroStore macroStore_;
  KeyboardController keyboard_;
  MouseController mouse_;

  // ---- what the devices report: readers, dispatcher, status polls, device keys, the wireless
  // link (after the controllers: their threads end before the controllers go)
  std::unique_ptr<DeviceEvents> deviceEvents_;
  std::unique_ptr<KeyboardDeviceEvents> keyboardEvents_;
  std::unique_ptr<MouseDeviceEvents> mouseEvents_;
  PartTimer wirelessTimer_;  // the pause before a new wireless connect request
  std::unique_ptr<WirelessLink> wirelessLink_;
  std::function<std::shared_ptr<WirelessLinkComponent>(WirelessEventSink)> makeWirelessComponent_;

  // ---- the pages part
  DevicePages pages_;

  // ---- languages and fonts
  LanguageTexts texts_;
  HWND failureBox_ = nullptr;  // the box of TellHandlerFailure while it is open
  int requestedLanguage_ = 0;
  int appliedLanguage_ = 0;
  std::filesystem::path languageFilePath_;
  std::map<std::u16string, std::filesystem::path> fontTable_;  // face name → font file
  std::map<std::u16string, int> installedFonts_;               // face name → font id

  // ---- window and device state
  std::string preResPath1_;
  std::string preResPath2_;
  bool startupFinished_ = false;  // the whole start-up sequence has run

  // What PostUi hands over runs while this lives.
  UiPoster uiPoster_{&UiThreadDispatcher()};

  // ---- the parts of the window
  TrayAndExit tray_;
  SmallWindows smallWindows_;
};

// Points the skin library at the program folder and the skin set that res/Set.ini names
// ([Init] ResPath), and makes the main window object (its window not created yet).
std::unique_ptr<CZorvMainWnd> MakeMainWindow(MainWindowSetup setup);

}  // namespace zorv
