#pragma once

// The main window's connection view: what the header and the window show of the device
// session (DeviceSession.h): the current device's page enabled or the connection box over it,
// the connection picture, the battery and charging marks, the device name, and the header's
// device menu. What the device pages show of the connection they decide themselves
// (MainWindowPage::ShowConnection). The view reads the session, and asks everything else of the
// window, through ConnectionViewHost; the window tells it of the session's changes. UI thread
// only.

#include <memory>
#include <string_view>

#include "app/ConnectionBox.h"
#include "device/DeviceKind.h"
#include "skin/Skin.h"
#include "ui/MainWindowPage.h"

namespace zorv {

class DeviceSession;
enum class WirelessFailure;
struct LanguageTexts;

// The header's device menu names its items by this prefix and the entry index.
inline constexpr std::u16string_view kDeviceMenuItem = u"device_";

// The main window's own controls named in more than one place (those its pages also touch
// are in ui/MainWindowPage.h).
inline constexpr const char16_t* kNavigationGroup = u"navigation_bar";  // btn_kb, btn_Mac
inline constexpr const char16_t* kNoDeviceTab = u"btn_Null";
inline constexpr const char16_t* kConnectionPicture = u"connect_state";
inline constexpr const char16_t* kChargingMark = u"in_charge";

// What the connection view asks of the window it belongs to.
class ConnectionViewHost {
 public:
  virtual ~ConnectionViewHost() = default;
  // The device session the view shows.
  virtual const DeviceSession& Session() const = 0;
  // The header's device menu chose a present entry: its page opens.
  virtual void ChooseDevice(int entryIndex) = 0;
  // The device pages show their part of the connection of the device the window shows.
  virtual void ShowPageConnection(DeviceKind shownKind, const PageConnection& connection) = 0;
  // The keyboard page, when it is in front, shows its device's state again.
  virtual void RefreshShownKeyboardPage() = 0;
  // A macro recording ends when no device is left.
  virtual void StopRecording() = 0;
  // The user cannot see the window: no box pops up meanwhile.
  virtual bool WindowHidden() const = 0;
  // The connection box's close button: the program hides.
  virtual void HideToTray() = 0;
  // The small windows over the page go while the connection box shows; the mask under it.
  virtual void DestroyPopupWindows() = 0;
  virtual void ShowMask(bool show) = 0;
};

class ConnectionView {
 public:
  struct Links {
    WindowImplBase* window = nullptr;
    ConnectionViewHost* host = nullptr;
    const LanguageTexts* texts = nullptr;  // the connection box's words
  };
  explicit ConnectionView(Links links);
  ~ConnectionView();
  ConnectionView(const ConnectionView&) = delete;
  ConnectionView& operator=(const ConnectionView&) = delete;

  // ---- the connection state on screen
  // The current device's connection state: its page enabled or the box its state calls for,
  // what the pages show of it, the picture, the device name.
  void ShowConnection();
  // The connection picture again (another skin set).
  void ShowConnectionPicture();
  // The wireless link brought the keyboard in: a kept box goes, the picture says so.
  void ShowWirelessConnected();
  // The wireless link could not bring the keyboard in: the box its reason calls for.
  void ShowWirelessFailure(WirelessFailure reason);
  // "battery_Text" shows the level; "battery_progress" takes it with the background colour of
  // "battery_progress2" when `backgroundColour`, else with its fore colour.
  void ShowBattery(int level, bool backgroundColour);
  // "in_charge" shown or hidden.
  void ShowCharging(bool visible);

  // ---- the connection box
  // The connection box while it is open (kind 1 or 2), else 0.
  int ConnectionBoxKind() const { return connectionBox_.Kind(); }
  HWND ConnectionBox() const { return connectionBox_.Window(); }
  const CDuiString& ConnectionBoxText() const { return connectionBox_.Text(); }
  void CloseConnectionBox() { connectionBox_.Close(); }
  void RaiseConnectionBox() { connectionBox_.BringToFront(); }
  // The window is minimised: the box goes, and comes back where the window was.
  void Minimising();
  // The window moved: a kept box follows it.
  void WindowMoved(const RECT& window);
  // Another language: a kept box stays of its kind and takes that kind's text.
  void LanguageChanged();

  // ---- the header's device menu
  void OpenDeviceMenu(CControlUI* sender);
  // The device menu while it is open (null otherwise).
  CMenuWnd* DeviceMenu() const { return deviceMenu_ != nullptr && deviceMenu_->IsOpen() ? deviceMenu_.get() : nullptr; }
  // A menu item of the device menu was chosen (its name carries the entry index); false when
  // the name is not one of the device menu's.
  bool OnMenuItem(std::u16string_view name);

 private:
  WindowImplBase& Window() const { return *links_.window; }
  CPaintManagerUI& Pm() const { return links_.window->PaintManager(); }
  ConnectionViewHost& Host() const { return *links_.host; }
  const DeviceSession& Session() const { return links_.host->Session(); }

  // The parts the keyboard and mouse sides of the connection state share.
  void ShowNoDevice(int link, const char16_t* secondTab);
  void ShowDeviceOpen(bool macroTab, const char16_t* secondTab);
  // The connection box's close button: the box goes and the window hides.
  void MsgBoxClosed();
  // The header's device name: the device the pages show, or that none is connected.
  void ShowDeviceName();
  void ShowConnectionPicture(bool mouseSide);
  // What the pages show of the connection of the device the window shows.
  void ShowPageConnection();

  Links links_;
  // Where the window was when the connection box last went (the box comes back there).
  RECT savedWindowRect_;
  int centredOnce_ = 0;

  zorv::ConnectionBox connectionBox_;
  std::unique_ptr<CMenuWnd> deviceMenu_;
};

}  // namespace zorv
