// Navigation and connection state: the device page of the current device, the choice of
// the current device among the first two catalogue entries, and the connection state on
// screen (picture, charging mark, the connection box, the status timers, and the full apply
// that brings a newly linked keyboard in line with the stored configuration).

#include <algorithm>

#include "app/MainWindow.h"
#include "app/MainWindowParts.h"
#include "keyboard/KeyboardPage.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "platform/TextHelpers.h"

namespace zorv {

namespace {

constexpr const char16_t* kUsbConnectPicture = u"res/Home/UsbConnect.png";
constexpr const char16_t* kWirelessPicture = u"res/Home/bluetooth.png";
constexpr const char16_t* kReceiverUnlinkedPicture = u"res/Home/2.4GNoConnect.png";
constexpr const char16_t* kReceiverLinkedPicture = u"res/Home/2.4GConnect.png";

// A model folder of the catalogue names one folder below the page and data roots; anything
// else (separators, "..") could lead the program to files outside them.
bool PlainFolderName(const std::string& folder) {
  return !folder.empty() && folder != "." && folder != ".." &&
         folder.find_first_of("/\\") == std::string::npos;
}

}  // namespace

const DeviceEntry* CZorvMainWnd::Entry(size_t index) const {
  if (findDev_ == nullptr || index >= findDev_->entries().size()) return nullptr;
  return &findDev_->entries()[index];
}

bool CZorvMainWnd::EntryPresent(size_t index) const {
  const DeviceEntry* entry = Entry(index);
  return entry != nullptr && entry->present != 0;
}

void CZorvMainWnd::RouteFeatureHandles() {
  std::shared_ptr<HidDevice> keyboard;
  std::shared_ptr<HidDevice> mouse;
  if (findDev_ != nullptr) {
    for (size_t i = 0; i < findDev_->entries().size(); ++i) {
      const DeviceEntry& e = findDev_->entries()[i];
      if (e.present == 0) continue;
      std::shared_ptr<HidDevice>& handle = e.DevType == kDevTypeMouse ? mouse : keyboard;
      if (handle == nullptr) handle = findDev_->WriteHandle(i);
    }
  }
  deviceLink_->transport().SetFeatureHandle(DeviceKind::Keyboard, keyboard);
  deviceLink_->transport().SetFeatureHandle(DeviceKind::Mouse, mouse);
}

// ---- device pages --------------------------------------------------------------------------------------

void CZorvMainWnd::OpenDevicePage(int entryIndex, std::u16string_view source) {
  const DeviceEntry* entry = entryIndex >= 0 ? Entry(static_cast<size_t>(entryIndex)) : nullptr;
  if (entry == nullptr) return;
  if (!PlainFolderName(entry->DevFolder)) {
    LogWarning("catalogue entry " + std::to_string(entryIndex) + ": the model folder \"" + entry->DevFolder +
               "\" is not a plain folder name; its page is not opened");
    return;
  }
  if (entry->DevType == kDevTypeMouse) {
    currentDeviceKind_ = kPageMouse;
    SetControlVisible(u"ver_kbpage", false);
    OpenMousePage(source, *entry);
  } else if (entry->DevType == kDevTypeKeyboard) {
    currentDeviceKind_ = kPageKeyboard;
    OpenKeyboardPage(source, *entry);
  }
}

void CZorvMainWnd::OpenKeyboardPage(std::u16string_view /*source*/, const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  if (skinChanged_ != 0 || currentKeyboardFolder_ == u"NULL" || folder != currentKeyboardFolder_) {
    currentKeyboardFolder_ = folder;
    keyboard_.SetDataFolder(programFolder_ / "res" / "KeyboardVesk" / entry.DevFolder);
    if (ownKeyboardPage_ != nullptr) ownKeyboardPage_->SetDeviceName(Utf8ToUtf16(entry.UITextName));
    if (keyboardPage_ != nullptr) {
      keyboardPage_->LoadLayouts(
          ResolveProgramPath(programFolder_, resourceRoot_ + "/KeyboardVesk/" + entry.DevFolder));
    }
    SendMessage(msg::WM_DeviceConfig, msg::kSideKeyboard, 1);
    return;
  }
  keyboardHooks_->RefreshMacroBindings();
  keyboardHooks_->RefreshChangedKeyMarks();
}

void CZorvMainWnd::OpenMousePage(std::u16string_view source, const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const bool full = source == u"ClickDevice" &&
                    (skinChanged_ != 0 || currentMouseFolder_ == u"NULL" || folder != currentMouseFolder_);
  if (full) {
    currentMouseFolder_ = folder;
    mouse_.SetDevice(programFolder_ / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
    if (mousePage_ != nullptr) {
      mousePage_->LoadLayouts(
          ResolveProgramPath(programFolder_, resourceRoot_ + "/MouseVesk/" + entry.DevFolder));
    }
    SetControlVisible(u"ver_mousepage", true);
    SendMessage(msg::WM_DeviceConfig, msg::kSideMouse, 1);
    skinChanged_ = 0;
    return;
  }
  mouse_.RefreshMouseMacroBindings();
  mouseHooks_->ShowMouseKeyTexts();
  if (mousePage_ != nullptr) mousePage_->RefreshShown();
}

// ---- the current device --------------------------------------------------------------------------------

void CZorvMainWnd::SelectCurrentDevice(bool quiet) {
  deviceOpen_ = 0;
  bool changed = true;
  if (EntryPresent(0)) {
    currentDeviceIndex_ = 0;
    deviceOpen_ = 1;
    SetLinkState(1);
    changed = currentDeviceSlot_ != 1;
    currentDeviceSlot_ = 1;
  } else if (EntryPresent(1)) {
    currentDeviceIndex_ = 1;
    deviceOpen_ = 1;
    changed = currentDeviceSlot_ != 2;
    currentDeviceSlot_ = 2;
  } else {
    SetLinkState(0);
    currentDeviceSlot_ = 1;
  }
  RouteFeatureHandles();
  if (!quiet) SendMessage(msg::WM_KB_STATUS, changed ? 1 : 0, 1);
}

// ---- the connection state --------------------------------------------------------------------------------

void CZorvMainWnd::ArmKeyboardStatusTimer() {
  keyboard_.SetTimerArmed(true);
  SetTimer(kKeyboardStatusTimer, kStatusTimerMs);
}

void CZorvMainWnd::KillKeyboardStatusTimer() {
  KillTimer(kKeyboardStatusTimer);
  keyboard_.SetTimerArmed(false);
}

void CZorvMainWnd::FollowLink(int link) {
  if (link != 0) {
    if (currentDeviceSlot_ == 2) {
      deviceOpen_ = 1;
      if (EntryPresent(1)) currentDeviceIndex_ = 1;
    } else if (currentDeviceSlot_ == 1 && EntryPresent(0)) {
      currentDeviceIndex_ = 0;
    }
  } else if (currentDeviceSlot_ == 2) {
    deviceOpen_ = 0;
  }
  if (savedWindowRect_.left == 0 && savedWindowRect_.right == 0) savedWindowRect_ = GetWindowRect();
}

void CZorvMainWnd::ShowNoDevice(int link, const char16_t* secondTab) {
  StopRecording();
  EnableControl(u"btn_Mac", false);
  EnableControl(secondTab, false);
  EnableControl(u"ver_mousepage", false);
  if (hidden_ == 0) {
    DestroyPopupWindows();
    CloseConnectionBox();
    SendMessage(msg::WM_SHOW_MASK, 1, 0);
    // The mouse's own message texts come with the mouse controller; until then both sides
    // use the keyboard's, which say the same.
    const KeyboardMessageTexts& t = keyboard_.Texts();
    if (currentDeviceSlot_ == 2 && link == 0) {
      std::string lines;
      for (const std::string& line : t.wireLessUnconnectTip) lines += (lines.empty() ? "" : "\n") + line;
      ShowConnectionBox(kBoxWirelessUnconnected, CDuiString::FromUtf8(t.tip), CDuiString::FromUtf8(lines));
    } else {
      ShowConnectionBox(kBoxNoDevice, CDuiString::FromUtf8(t.tip), CDuiString::FromUtf8(t.noDevice));
    }
    CenterConnectionBox(savedWindowRect_);
  }
  savedWindowRect_.left = savedWindowRect_.right = 0;
  ShowDeviceName();
}

void CZorvMainWnd::ShowDeviceOpen(bool macroTab, const char16_t* secondTab) {
  CloseConnectionBox();
  SetControlVisible(u"btn_Mac", macroTab);
  EnableControl(u"btn_Mac", macroTab);
  if (secondTab != nullptr) EnableControl(secondTab, true);
  EnableControl(u"ver_mousepage", true);
  // Selected again with notifications, so that the page under it refreshes.
  const int selected = GetOptionGroupSelIndex(m_pm, u"navigation_bar");
  SelectOptionGroupItem(m_pm, u"navigation_bar", selected < 0 ? 0 : selected);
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

void CZorvMainWnd::RefreshConnectionUI(bool startApply) {
  const bool wireless = WirelessMode();
  const int link = LinkState();
  if (!wireless) {
    FollowLink(link);
  } else if (savedWindowRect_.left == 0 && savedWindowRect_.right == 0) {
    savedWindowRect_ = GetWindowRect();
  }
  if (deviceOpen_ == 0) {
    keyboard_.SetStatusValue(-1);
    if (!wireless) KillKeyboardStatusTimer();
    ShowNoDevice(link, u"btn_kb");
  } else {
    if (!wireless && !keyboard_.TimerArmed()) ArmKeyboardStatusTimer();
    ShowDeviceOpen(!wireless, nullptr);
    // The busy flag is not taken from whoever holds it: the apply is kept until it lets go.
    if (startApply) keyboard_.StartApply(true);
  }
  ShowConnectionPicture(false);
}

void CZorvMainWnd::RefreshMouseConnectionUI() {
  const int link = MouseLinkState();
  FollowLink(link);
  if (deviceOpen_ == 0) {
    KillTimer(kMouseStatusTimer);
    mouse_.SetTimerArmed(false);
    ShowNoDevice(link, u"btn_Null");
    PlayMouseAnimations(false);
  } else {
    if (!mouse_.TimerArmed()) {
      SetTimer(kMouseStatusTimer, kStatusTimerMs);
      mouse_.SetTimerArmed(true);
    }
    ShowDeviceOpen(true, u"btn_Null");
    // The DPI page shows the profile's stage again.
    if (mouse_.Loaded()) mouse_.SelectDpiStageUi(mouse_.Model().adv[MouseProfileIndex()].currentStage);
    PlayMouseAnimations(true);
    StartMouseApply(true);
  }
  ShowConnectionPicture(true);
}

size_t CZorvMainWnd::MouseProfileIndex() const {
  return static_cast<size_t>(std::clamp(mouse_.Model().currentProfile, 0, kMouseProfiles - 1));
}

void CZorvMainWnd::PlayMouseAnimations(bool play) {
  for (const char16_t* name : {u"gif_key", u"gif_light"}) {
    if (auto* gif = ControlCast<CGifAnimUI>(m_pm.FindControl(name))) {
      if (play) {
        gif->PlayGif();
      } else {
        gif->StopGif();
      }
    }
  }
}

void CZorvMainWnd::ShowConnectionPicture(bool mouseSide) {
  CControlUI* picture = m_pm.FindControl(u"connect_state");
  const bool wireless = !mouseSide && WirelessMode();
  // The mouse side shows the keyboard-side link as well (the receiver's link).
  const int link = LinkState();
  if (currentDeviceSlot_ == 1) {
    if (picture != nullptr) picture->SetBkImage(wireless ? kWirelessPicture : kUsbConnectPicture);
    if (!wireless) SetControlVisible(u"in_charge", link != 0);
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

void CZorvMainWnd::ShowWirelessConnected() {
  if (connectionBoxKind_ != 0) {
    SendMessage(msg::WM_SHOW_MASK, 0, 0);
    CloseConnectionBox();
  }
  if (CControlUI* picture = m_pm.FindControl(u"connect_state")) picture->SetBkImage(kWirelessPicture);
  keyboard_.LoadProfiles();
  RefreshConnectionUI(true);
}

}  // namespace zorv
