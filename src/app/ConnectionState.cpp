// The connection state on screen, for each kind: the status poll timer, the page enabled or
// the connection box over it, the connection picture and the charging mark, the device name
// in the header, and the full apply that brings a newly linked device in line with the
// stored configuration (RefreshConnectionUI, RefreshMouseConnectionUI). The wireless link's
// side: the device came up (ShowWirelessConnected), or a message about the connection.

#include <algorithm>
#include <utility>

#include "app/MainWindow.h"
#include "device/WirelessLink.h"
#include "mouse/MousePage.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/MainWindowPage.h"
#include "ui/WindowMessages.h"

namespace zorv {

namespace {

constexpr const char16_t* kUsbConnectPicture = u"res/Home/UsbConnect.png";
constexpr const char16_t* kWirelessPicture = u"res/Home/bluetooth.png";
constexpr const char16_t* kReceiverUnlinkedPicture = u"res/Home/2.4GNoConnect.png";
constexpr const char16_t* kReceiverLinkedPicture = u"res/Home/2.4GConnect.png";
// No wired device: the header says so by its picture as by its text (the set's own picture).
constexpr const char16_t* kUnpluggedPicture = u"Popup/unplugged.png";

}  // namespace

void CZorvMainWnd::SetStatusTimer(int devType, bool armed) {
  const UINT timer = devType == kDevTypeMouse ? kMouseStatusTimer : kKeyboardStatusTimer;
  if (armed) {
    SetTimer(timer, kStatusTimerMs);
  } else {
    KillTimer(timer);
  }
  if (devType == kDevTypeMouse) {
    mouse_.SetTimerArmed(armed);
  } else {
    keyboard_.SetTimerArmed(armed);
  }
}

bool CZorvMainWnd::StatusTimerArmed(int devType) const {
  return devType == kDevTypeMouse ? mouse_.TimerArmed() : keyboard_.TimerArmed();
}

void CZorvMainWnd::RefreshConnectionUI(bool startApply) { RefreshKindConnection(kDevTypeKeyboard, startApply); }

void CZorvMainWnd::RefreshMouseConnectionUI(bool startApply) { RefreshKindConnection(kDevTypeMouse, startApply); }

void CZorvMainWnd::RefreshKindConnection(int devType, bool startApply) {
  const bool keyboardSide = devType == kDevTypeKeyboard;
  const bool open = KindOpen(devType);
  // In wireless mode the keyboard's status timer is left as it is.
  const bool ownTimer = !keyboardSide || !WirelessMode();
  if (!open) {
    if (keyboardSide) keyboard_.SetStatusValue(-1);
    if (ownTimer) SetStatusTimer(devType, false);
  } else if (ownTimer && !StatusTimerArmed(devType)) {
    SetStatusTimer(devType, true);
  }
  // Each side's state shows while its page does; the other kind's page is left alone.
  if (ShownKind() == devType) ShowShownConnection();
  // The busy flag is not taken from whoever holds it: the apply is kept until it lets go.
  // A mouse whose configuration is not loaded yet gets its apply after the load.
  if (!startApply) return;
  // The link state this apply is for: a status poll starts another only when the link
  // changes again.
  DeviceLinkStates& states = deviceEvents_->States();
  if (keyboardSide) {
    states.SetLastLinkState(LinkState());
  } else {
    states.SetLastMouseLinkState(MouseLinkState());
  }
  if (!open) return;
  if (keyboardSide) {
    keyboard_.StartApply(true);
  } else if (mouse_.Loaded()) {
    StartMouseApply(true);
  }
}

void CZorvMainWnd::ShowShownConnection() {
  if (savedWindowRect_.left == 0 && savedWindowRect_.right == 0) savedWindowRect_ = GetWindowRect();
  deviceOpen_ = KindOpen(ShownKind()) ? 1 : 0;
  const bool mouseSide = ShownKind() == kDevTypeMouse;
  if (deviceOpen_ == 0) {
    ShowNoDevice(mouseSide ? MouseLinkState() : LinkState(), mouseSide ? kNoDeviceTab : main_wnd::kDeviceTab);
    if (mouseSide) PlayMouseAnimations(false);
  } else if (mouseSide) {
    ShowDeviceOpen(true, kNoDeviceTab);
    // The DPI page shows the profile's stage again.
    if (mouse_.Loaded()) mouse_.SelectDpiStageUi(mouse_.Model().adv[MouseProfileIndex()].currentStage);
    PlayMouseAnimations(true);
  } else {
    ShowDeviceOpen(!WirelessMode(), nullptr);
  }
  // The keyboard page shows only while its device is there.
  if (!mouseSide) pages_.RefreshShownKeyboardPage();
  ShowConnectionPicture(mouseSide);
}

void CZorvMainWnd::ShowNoDevice(int link, const char16_t* secondTab) {
  pages_.StopRecording();
  // The macro page keeps working: macros live in the macro file, not on a device.
  EnableControl(secondTab, false);
  EnableControl(mouse_page::kPageRoot, false);
  // While the user cannot see the window no box pops up: the return to the window shows it.
  if (!WindowHidden()) {
    DestroyPopupWindows();
    connectionBox_.Close();
    ShowMask(true);
    // The mouse's own message texts come with the mouse controller; until then both sides
    // use the keyboard's, which say the same.
    const int kind = currentDeviceSlot_ == 2 && link == 0 ? kBoxWirelessUnconnected : kBoxNoDevice;
    connectionBox_.Show(GetHWND(), kind, CDuiString::FromUtf8(keyboard_.Texts().tip), ConnectionBoxMessage(kind));
    connectionBox_.CenterOn(savedWindowRect_);
    savedWindowRect_.left = savedWindowRect_.right = 0;
  }
  ShowDeviceName();
}

bool CZorvMainWnd::KindDeviceGone(int devType) const {
  const DeviceKind kind = devType == kDevTypeMouse ? DeviceKind::Mouse : DeviceKind::Keyboard;
  FeatureTransport& transport = deviceLink_->transport();
  if (transport.WirelessMode(kind)) return false;
  const std::shared_ptr<HidDevice> handle = transport.FeatureHandle(kind);
  return handle == nullptr || !handle->Attached();
}

bool CZorvMainWnd::KindWritable(int devType) const {
  if (!KindOpen(devType)) return false;
  const DeviceKind kind = devType == kDevTypeMouse ? DeviceKind::Mouse : DeviceKind::Keyboard;
  const FeatureTransport& transport = deviceLink_->transport();
  return transport.WirelessMode(kind) || transport.FeatureHandle(kind) != nullptr;
}

bool CZorvMainWnd::TakeWriteLost(int devType) {
  return std::exchange(devType == kDevTypeMouse ? mouseWriteLost_ : keyboardWriteLost_, false);
}

CDuiString CZorvMainWnd::ConnectionBoxMessage(int kind) const {
  const KeyboardMessageTexts& t = keyboard_.Texts();
  if (kind == kBoxWirelessFailed) {
    return CDuiString(texts_.keyboard.Text(u"WirelessFailed", u"The wireless connection failed. Restart the program."));
  }
  if (kind == kBoxWirelessUnconnected) {
    std::string lines;
    for (const std::string& line : t.wireLessUnconnectTip) lines += (lines.empty() ? "" : "\n") + line;
    return CDuiString::FromUtf8(lines);
  }
  return CDuiString::FromUtf8(t.noDevice);
}

void CZorvMainWnd::ShowDeviceOpen(bool macroTab, const char16_t* secondTab) {
  connectionBox_.Close();
  SetControlVisible(main_wnd::kMacroTab, macroTab);
  EnableControl(main_wnd::kMacroTab, macroTab);
  if (secondTab != nullptr) EnableControl(secondTab, true);
  EnableControl(mouse_page::kPageRoot, true);
  // Selected again with notifications, so that the page under it refreshes.
  const int selected = GetOptionGroupSelIndex(m_pm, kNavigationGroup);
  SelectOptionGroupItem(m_pm, kNavigationGroup, selected < 0 ? 0 : selected);
  if (centredOnce_ == 0) {
    CenterWindow();
    centredOnce_ = 1;
    // The rectangle kept for the connection box follows the window it was taken from.
    if (savedWindowRect_.left != 0 || savedWindowRect_.right != 0) savedWindowRect_ = GetWindowRect();
  }
  ShowDeviceName();
}

void CZorvMainWnd::ShowDeviceName() {
  CControlUI* label = m_pm.FindControl(u"lab_DeviceName");
  if (label == nullptr) return;
  const DeviceEntry* entry = deviceOpen_ != 0 ? Entry(static_cast<size_t>(currentDeviceIndex_)) : nullptr;
  if (entry != nullptr && !entry->UITextName.empty()) {
    label->SetText(CDuiString::FromUtf8(entry->UITextName));
  } else {
    // A text key, so that it follows the language.
    label->SetTextKey(u"No device connected");
  }
}

void CZorvMainWnd::ShowConnectionPicture(bool mouseSide) {
  CControlUI* picture = m_pm.FindControl(kConnectionPicture);
  const bool wireless = !mouseSide && WirelessMode();
  // Each side shows its own device's link.
  const int link = mouseSide ? MouseLinkState() : LinkState();
  if (currentDeviceSlot_ == 1) {
    const bool plugged = wireless || deviceOpen_ != 0;
    if (picture != nullptr)
      picture->SetBkImage(wireless ? kWirelessPicture : plugged ? kUsbConnectPicture : kUnpluggedPicture);
    if (!wireless) SetControlVisible(kChargingMark, plugged && link != 0);
  } else if (currentDeviceSlot_ == 2 && picture != nullptr) {
    picture->SetBkImage(wireless    ? kWirelessPicture
                        : link == 0 ? kReceiverUnlinkedPicture
                                    : kReceiverLinkedPicture);
    // A mouse on the linked receiver offers its report rates.
    if (mouseSide && !wireless && link != 0) {
      if (mouse_.Loaded()) mouse_.SelectReportRateUi(mouse_.Model().adv[MouseProfileIndex()].rateIndex);
      SetControlVisible(u"MouseAdv_UsbRate", true);
      for (int i = 1; i <= 4; ++i) {
        const std::u16string name = u"btn_MouseAdv_UsbRate" + Utf8ToUtf16(std::to_string(i));
        SetControlVisible(name.c_str(), true);
      }
    }
  }
}

size_t CZorvMainWnd::MouseProfileIndex() const {
  return static_cast<size_t>(std::clamp(mouse_.Model().currentProfile, 0, kMouseProfiles - 1));
}

void CZorvMainWnd::PlayMouseAnimations(bool play) {
  for (const char16_t* name : {mouse_page::kKeyAnimation, mouse_page::kLightAnimation}) {
    if (auto* gif = ControlCast<CGifAnimUI>(m_pm.FindControl(name))) {
      if (play) {
        gif->PlayGif();
      } else {
        gif->StopGif();
      }
    }
  }
}

void CZorvMainWnd::ShowWirelessConnected() {
  if (connectionBox_.Kept()) {
    ShowMask(false);
    connectionBox_.Close();
  }
  if (CControlUI* picture = m_pm.FindControl(kConnectionPicture)) picture->SetBkImage(kWirelessPicture);
  keyboard_.LoadProfiles();
  RefreshConnectionUI(true);
}

void CZorvMainWnd::ShowConnectionMessage(WirelessFailure reason) {
  // Without a wireless link component nothing more is said: the component is no part of the
  // program, and the connection box that the state calls for (no device) tells the user what
  // to do. While the window is hidden no box is made.
  switch (reason) {
    case WirelessFailure::Unavailable:
      LogInfo("wireless link: no wireless link component is registered");
      return;
    case WirelessFailure::Failed:
      if (WindowHidden()) {
        LogInfo("wireless link: the connection failed");
        return;
      }
      connectionBox_.Show(GetHWND(), kBoxWirelessFailed, CDuiString::FromUtf8(keyboard_.Texts().tip),
                          CDuiString(texts_.keyboard.Text(u"WirelessFailed",
                                                          u"The wireless connection failed. Restart the program.")),
                          false);
      connectionBox_.CenterOn(GetWindowRect());
      return;
  }
}

}  // namespace zorv
