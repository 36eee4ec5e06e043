#pragma once

// The main window of the program (skin "MainWnd.xml", 990 × 690) and the owner of everything
// that lives for the whole run: the keyboard controller, the macro store, the device
// catalogue with its live device list, the language tables, the notification-area icon and
// the small state that ties them together (which device is current, whether one is open,
// whether the window is hidden).
//
// Where things are (each file holds one part of the window and says what it holds):
//   MainWindow.cpp        construction, window set-up, "windowinit" (the start-up sequence),
//                         the main window's own controls and the notification router
//   MainMessages.cpp      HandleCustomMessage: the program's window messages, the system
//                         messages, the input roads and the timers
//   CurrentDevice.cpp     the two kinds and the current device, the device menu
//   DevicePages.h/.cpp    the pages part (DevicePages): the pages, which one shows, opening and
//                         building them, each present kind's configuration, the router;
//                         MacroTab.cpp its macro tab and recording
//   ConnectionState.cpp   the connection state on screen and the status timers
//   ConnectionBox.h/.cpp  the connection box (a small class of its own)
//   DeviceReports.cpp     status polls, device keys, readers and dispatcher, the wireless link
//   DeviceRequests.cpp    loads, saves, applies and settings asked of the two controllers
//   SmallWindows.h/.cpp   the small windows part (SmallWindows): tip window, DPI popup,
//                         settings, sleep time, version, the dimming and the mask
//   MainTray.h/.cpp       the tray and exit part (TrayAndExit): the notification-area icon,
//                         hiding, restoring, the close choice and its prompt, the exit wait
//   MainLanguage.cpp      languages, the font table and the control texts
//   DeviceHosts.h         the window's side of the device roads (pause timers,
//                         the kinds' status timers and run ends, status polls, wireless
//                         link, device changes)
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
#include "app/DevicePages.h"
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
class MousePage;
class WirelessLink;
enum class WirelessFailure;
class KeyboardPage;

// Timers of the main window.
inline constexpr UINT kMouseStatusTimer = 2;
inline constexpr UINT kKeyboardStatusTimer = 3;
inline constexpr UINT kStatusTimerMs = 20000;
inline constexpr UINT kDeviceSettleTimer = 100;  // the pause after a device change
inline constexpr UINT kWirelessRetryTimer = 103;  // the pause before a new wireless connect request
// (101, 102 and 104 are the tray and exit part's, MainTray.h)

// The main window's own controls named in more than one place (those its pages also touch
// are in ui/MainWindowPage.h).
inline constexpr const char16_t* kNavigationGroup = u"navigation_bar";  // btn_kb, btn_Mac
inline constexpr const char16_t* kNoDeviceTab = u"btn_Null";
inline constexpr const char16_t* kConnectionPicture = u"connect_state";
inline constexpr const char16_t* kChargingMark = u"in_charge";

// The header's device menu names its items by this prefix and the entry index.
inline constexpr std::u16string_view kDeviceMenuItem = u"device_";

// What the entry point (or a test) gives the main window.
struct MainWindowSetup {
  std::filesystem::path programFolder;             // holds res/ as shipped
  UserFolders userFolders;                         // what the program writes; empty: programFolder
  std::string resourceRoot;                        // "./" + [Init] ResPath
  CDuiString instanceName;                         // [Init] MutexName: window class and first title
  std::string commandLine;                         // everything after the program name
  HidBackend* backend = nullptr;                   // the door to devices; null: no devices at all
  PauseClock* pauseClock = nullptr;                // the protocol's pauses; null: real ones
  const KeyboardLayout* keyboardLayout = nullptr;  // key names; null: the current layout
  // Makes the wireless link component (tests: a simulated one); the window's events go to the
  // sink. Null: the registered component, when there is one.
  std::function<std::shared_ptr<WirelessLinkComponent>(WirelessEventSink)> wirelessComponent;
  int deviceSettleMs = DeviceChangeHandler::kSettleMs;  // the pause after a device change
  // The timer of that pause (tests: one on a clock they move themselves); null: the window's.
  OneShotTimer* settleTimer = nullptr;
};

class CZorvMainWnd : public WindowImplBase, private DevicePagesHost, private SmallWindowsHost, private TrayHost {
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

  // ---- the pages: which one shows, opening them, the router (DevicePages.h)
  DevicePages& Pages() { return pages_; }
  const DevicePages& Pages() const { return pages_; }
  void SetKeyboardPage(MainWindowPage* page, KeyboardPageHooks* hooks) { pages_.SetKeyboardPage(page, hooks); }
  void SetMousePage(MainWindowPage* page, MousePageHooks* hooks = nullptr) { pages_.SetMousePage(page, hooks); }
  void SetMacroPage(MainWindowPage* page) { pages_.SetMacroPage(page); }
  void MainNotifyRouter(TNotifyUI& msg) { pages_.MainNotifyRouter(msg); }
  void OpenDevicePage(int entryIndex, std::u16string_view source) { pages_.OpenDevicePage(entryIndex, source); }

  // ---- navigation and connection state
  void SelectCurrentDevice(bool quiet);
  void RefreshConnectionUI(bool startApply);
  // The mouse side's connection state; a newly linked mouse gets a full apply when asked.
  void RefreshMouseConnectionUI(bool startApply = true);
  void ShowWirelessConnected();
  // The header's device choice: the chosen present entry's page opens ("ClickDevice").
  void ChooseDevice(int entryIndex);
  // The present keyboards and mice the device menu lists, by catalogue index.
  std::vector<int> PresentEntries() const;
  // The device menu while it is open (null otherwise).
  CMenuWnd* DeviceMenu() const { return deviceMenu_ != nullptr && deviceMenu_->IsOpen() ? deviceMenu_.get() : nullptr; }
  // The present entry of a kind (the one whose page shows, else the first), -1 when none.
  int KindEntry(int devType) const;
  // The kind's device can be reached: present and linked (the keyboard also through the
  // wireless link).
  bool KindOpen(int devType) const;

  // ---- the notification-area icon, hiding and exit
  TrayAndExit& Tray() { return tray_; }
  const TrayAndExit& Tray() const { return tray_; }

  // ---- languages
  void ApplyLanguage(int index);

  // ---- what the rest of the program and the tests read
  const std::filesystem::path& ProgramFolder() const { return programFolder_; }
  const UserFolders& UserFiles() const { return userFolders_; }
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
  // the DPI popup (null before "windowinit"), the settings, sleep-time and version windows.
  SmallWindows& Windows() { return smallWindows_; }
  FindDev* Devices() { return findDev_.get(); }
  const LanguageTexts& Texts() const { return texts_; }
  int AppliedLanguage() const { return appliedLanguage_; }
  const std::map<std::u16string, int>& InstalledFonts() const { return installedFonts_; }
  int CurrentDeviceKind() const { return pages_.CurrentDeviceKind(); }
  bool DeviceOpen() const { return deviceOpen_ != 0; }
  int CurrentDeviceIndex() const { return currentDeviceIndex_; }
  int CurrentDeviceSlot() const { return currentDeviceSlot_; }
  int LinkState() const { return deviceEvents_->States().LinkState(); }
  void SetLinkState(int state) { deviceEvents_->States().SetLinkState(state); }
  int MouseLinkState() const { return deviceEvents_->States().MouseLinkState(); }
  void SetMouseLinkState(int state) { deviceEvents_->States().SetMouseLinkState(state); }
  int LastLinkState() const { return deviceEvents_->States().LastLinkState(); }
  void SetLastLinkState(int state) { deviceEvents_->States().SetLastLinkState(state); }
  // The start-up sequence has run to its end (its second half follows the first paint).
  bool StartupFinished() const { return startupFinished_; }
  bool HasEveryPage() { return pages_.HasEveryPage(); }
  bool WirelessPending() const;
  bool WirelessMode() const;
  const std::u16string& CurrentKeyboardFolder() const { return pages_.CurrentKeyboardFolder(); }
  const std::u16string& CurrentMouseFolder() const { return pages_.CurrentMouseFolder(); }
  const std::u16string& LastNavButton() const { return pages_.LastNavButton(); }
  // The connection box while it is open (kind 1 or 2), else 0.
  int ConnectionBoxKind() const { return connectionBox_.Kind(); }
  HWND ConnectionBox() const { return connectionBox_.Window(); }
  const CDuiString& ConnectionBoxText() const { return connectionBox_.Text(); }
  bool BoundMacroChanged() const { return pages_.BoundMacroChanged(); }
  MacroPage* OwnMacroPage() const { return pages_.OwnMacroPage(); }
  KeyboardPage* OwnKeyboardPage() const { return pages_.OwnKeyboardPage(); }
  // The settings file (res/Set.ini).
  SettingsFile& Settings() { return settings_; }
  // What the settings window and the close prompt tell the window (they are given these).
  SettingAnswers& SettingWindowAnswers() { return smallWindows_; }
  CloseAnswers& ClosePromptAnswers() { return tray_.Answers(); }

 private:
  template <int DevType, UINT Timer>
  class KindHost;
  class SettleTimer;
  class DeviceHost;
  template <class Host, int DevType>
  class StatusRelay;
  class KeyboardStatus;
  class MouseStatus;
  class WirelessHost;

  // ---- MainWindow.cpp
  void RunStartupSequence();
  void FinishStartupSequence();
  void ChangeSkin();
  // Runs `task` on the UI thread from the event loop, unless the window is gone by then.
  void PostUi(std::function<void()> task);
  void SetControlVisible(const char16_t* name, bool visible);
  bool ControlVisible(const char16_t* name);
  void EnableControl(const char16_t* name, bool enabled);

  // ---- MainMessages.cpp
  void OnMainTimer(UINT id);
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

  // A menu item (the notification-area menu, the device menu, the pages' menus).
  void OnMenuClick(const MenuCmd* cmd, LPARAM lParam);
  // The user cannot see the window (TrayAndExit::WindowHidden). No connection box pops up
  // meanwhile; the return to the window shows the one its state calls for.
  bool WindowHidden() const { return tray_.WindowHidden(); }
  // TrayHost: what the tray and exit part asks of the window.
  void ShowCurrentDevice(bool quiet) override;
  void CloseConnectionBox() override { connectionBox_.Close(); }
  void RaiseConnectionBox() override { connectionBox_.BringToFront(); }
  void DimWindow(bool dim) override { smallWindows_.Dim(dim); }
  void ShowRunningApply() override;
  void EndProgram() override;

  // ---- MainLanguage.cpp
  void LoadExFont(const std::filesystem::path& file);
  void RemoveFonts();

  // ---- CurrentDevice.cpp
  // The catalogue entry of an index (null when the catalogue holds fewer entries).
  const DeviceEntry* Entry(size_t index) const;
  bool EntryPresent(size_t index) const;
  bool EntryWired(int index) const;
  int EntryType(int index) const;
  // The kind of the current device's page (a keyboard when the entry is unknown).
  int ShownKind() const;
  int DeviceSlotOf(int devType) const;
  int ChooseShownEntry() const;
  // Every device kind's requests go to the first present entry of that kind.
  void RouteFeatureHandles();
  void OpenDeviceMenu(CControlUI* sender);

  // ---- the pages part's side (DevicePagesHost)
  const DeviceEntry* CatalogueEntry(int index) const override {
    return index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  }
  int CurrentEntry() const override { return currentDeviceIndex_; }
  int PresentEntryOf(int devType) const override { return KindEntry(devType); }
  bool CurrentDeviceOpen() const override { return deviceOpen_ != 0; }
  void LoadKindFiles(int devType) override { LoadKindConfig(devType); }
  void RouteKindHandles() override { RouteFeatureHandles(); }
  void SkinSetLoaded() override;

  // ---- ConnectionState.cpp
  // The kind's status poll timer (2 the mouse's, 3 the keyboard's), with the controller's
  // record of it.
  void SetStatusTimer(int devType, bool armed);
  bool StatusTimerArmed(int devType) const;
  // RefreshConnectionUI and RefreshMouseConnectionUI: the kind's timer, the state shown while
  // its page shows, and the full apply of a linked device when asked.
  void RefreshKindConnection(int devType, bool startApply);
  // The connection state of the shown page: enabled or the box, the picture.
  void ShowShownConnection();
  // The parts the keyboard and mouse sides of the connection refresh share.
  void ShowNoDevice(int link, const char16_t* secondTab);
  // The message of a connection box of that kind, in the current language.
  CDuiString ConnectionBoxMessage(int kind) const;
  // The kind's device went away under its handle (pulled out, not yet handled) or has none.
  bool KindDeviceGone(int devType) const;
  // Whether the kind's handle changed while its apply ran, and forgets it.
  bool TakeWriteLost(int devType);
  // An apply started now reaches the kind's device: it is open, and its handle is routed (after
  // a device change the handle follows at the end of the settle pause, though the device counts
  // as open from the change on). Until then a request is kept as for a device that is away.
  bool KindWritable(int devType) const;
  void ShowDeviceOpen(bool macroTab, const char16_t* secondTab);
  // The header's device name: the device the pages show, or that none is connected.
  void ShowDeviceName();
  void ShowConnectionPicture(bool mouseSide);
  size_t MouseProfileIndex() const;
  void PlayMouseAnimations(bool play);
  // The wireless link could not bring the keyboard in: the box its reason calls for.
  void ShowConnectionMessage(WirelessFailure reason);

  // ---- DeviceReports.cpp
  // The kind's status poll (the keyboard's or the mouse's), at once.
  void StatusPoll(int devType, bool force, bool takeStatus);
  void ShowBattery(int level, bool backgroundColour);
  void ShowCharging(bool visible);
  void StartDispatcher();
  void StartReaderThreads();
  void StopDeviceThreads();
  bool RegisterWirelessComponent();
  void ConnectWireless();

  // ---- DeviceRequests.cpp
  // The kind's configuration loaded from its files (the keyboard's profiles, the mouse's
  // load).
  void LoadKindConfig(int devType);
  void RefreshMouseFromDevice();
  void SaveMouseSettings();
  bool MouseApplyRunning() const;
  void StartMouseApply(bool full);

  // ---- the small windows part's side (SmallWindows.h)
  // The catalogue entry's device name for the DPI popup.
  void ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText, int profile);
  void SetDpiSliderMax(int gearCount) { smallWindows_.SetDpiSliderMax(gearCount); }
  void HideTipWindow() { smallWindows_.HideTipWindow(); }
  void DestroyPopupWindows() { smallWindows_.DestroyPopupWindows(); }
  void ShowMask(bool show) { smallWindows_.ShowMask(show); }
  // SmallWindowsHost
  void ApplyLanguageId(const std::string& id) override;
  void BackFromSettings() override;
  // The connection box's close button: the box goes and the window hides.
  void MsgBoxClosed();

  // ---- set-up
  std::filesystem::path programFolder_;
  UserFolders userFolders_;
  std::string resourceRoot_;
  CDuiString instanceName_;
  std::string commandLine_;
  SettingsFile settings_;
  HomeLayout home_;

  // ---- devices
  HidBackend* backend_ = nullptr;
  std::unique_ptr<PauseClock> ownClock_;
  std::unique_ptr<DeviceLink> deviceLink_;
  std::unique_ptr<FindDev> findDev_;
  std::unique_ptr<SettleTimer> settleTimer_;
  std::unique_ptr<DeviceHost> deviceHost_;
  std::unique_ptr<DeviceChangeHandler> deviceChange_;
  std::unique_ptr<DescriptorWatch> noticeWatch_;
  int layoutListener_ = 0;
  std::unique_ptr<X11LayoutEvents> x11Layout_;
  std::unique_ptr<DescriptorWatch> x11LayoutWatch_;
  const KeyboardLayout* keyboardLayout_ = nullptr;

  // ---- the keyboard and macros
  std::unique_ptr<DeviceKindHost> keyboardHost_;
  CMacroStore macroStore_;
  KeyboardController keyboard_;
  std::unique_ptr<DeviceKindHost> mouseHost_;
  MouseController mouse_;

  // ---- what the devices report: readers, dispatcher, status polls, device keys, the wireless
  // link (after the controllers: their threads end before the controllers go)
  std::unique_ptr<DeviceEvents> deviceEvents_;
  std::unique_ptr<KeyboardStatus> keyboardStatus_;
  std::unique_ptr<MouseStatus> mouseStatus_;
  std::unique_ptr<KeyboardDeviceEvents> keyboardEvents_;
  std::unique_ptr<MouseDeviceEvents> mouseEvents_;
  std::unique_ptr<WirelessHost> wirelessHost_;
  std::unique_ptr<SettleTimer> wirelessTimer_;
  std::unique_ptr<WirelessLink> wirelessLink_;
  std::function<std::shared_ptr<WirelessLinkComponent>(WirelessEventSink)> makeWirelessComponent_;

  // ---- the pages part
  DevicePages pages_;

  // ---- languages and fonts
  LanguageTexts texts_;
  int requestedLanguage_ = 0;
  int appliedLanguage_ = 0;
  std::filesystem::path languageFilePath_;
  std::map<std::u16string, std::filesystem::path> fontTable_;  // face name → font file
  std::map<std::u16string, int> installedFonts_;               // face name → font id

  // ---- the device menu
  std::unique_ptr<CMenuWnd> deviceMenu_;

  // ---- window and device state
  RECT savedWindowRect_;
  int currentDeviceSlot_ = 2;
  int centredOnce_ = 0;
  std::string preResPath1_;
  std::string preResPath2_;
  int deviceOpen_ = 0;            // the current device's page is live
  int currentDeviceIndex_ = 0;    // the entry whose page shows
  int keyboardEntry_ = -1;        // the present keyboard and mouse, -1 when none
  int mouseEntry_ = -1;
  // How often each was opened (DeviceEntry::openings) when last chosen: another count means
  // its device was opened anew, and is brought in line as a newly linked one.
  unsigned keyboardOpenings_ = 0;
  unsigned mouseOpenings_ = 0;
  // The kind's handle went (its device left, or was opened anew) while its apply ran: that
  // run's end shows no box of its own (the connection state says what happened).
  bool keyboardWriteLost_ = false;
  bool mouseWriteLost_ = false;
  bool wirelessOpen_ = false;     // the wireless link brought the keyboard in
  bool startupDone_ = false;      // the first page is open
  bool startupFinished_ = false;  // the whole start-up sequence has run

  // ---- the connection box
  zorv::ConnectionBox connectionBox_;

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
