// Navigation and connection state: the device page of the current device, the choice of
// the current device among the first two catalogue entries, and the connection state on
// screen (picture, charging mark, the connection box, the status timers, and the full apply
// that brings a newly linked keyboard in line with the stored configuration).

#include <algorithm>
#include <fstream>
#include <iterator>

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

// A text as the value of an XML attribute.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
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

// ---- the two kinds ------------------------------------------------------------------------------------
//
// The catalogue holds keyboards and mice. Each kind has its own device: the present entry of
// that kind (the one whose page shows, else the first in catalogue order), wired or through
// a receiver, with its own link, status timer, applies and device keys. The window shows the
// page of one entry, the current device:
//   - the entry the user chose (or that start-up found) while it stays present; the same
//     model attached another way earlier in the catalogue (wired before its receiver) comes
//     first;
//   - when it leaves, the first present entry of its kind, else of the other kind, so that a
//     present device's page is always what the window shows;
//   - when nothing is present, the page of the entry that left stays, disabled, with the
//     connection box; the first device that arrives then opens its page.

bool CZorvMainWnd::EntryWired(int index) const {
  const DeviceEntry* entry = index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  return entry != nullptr && entry->isUSB != 0;
}

int CZorvMainWnd::EntryType(int index) const {
  const DeviceEntry* entry = index >= 0 ? Entry(static_cast<size_t>(index)) : nullptr;
  return entry != nullptr ? entry->DevType : 0;
}

int CZorvMainWnd::ShownKind() const {
  return EntryType(currentDeviceIndex_) == kDevTypeMouse ? kDevTypeMouse : kDevTypeKeyboard;
}

int CZorvMainWnd::KindEntry(int devType) const {
  if (EntryType(currentDeviceIndex_) == devType && EntryPresent(static_cast<size_t>(currentDeviceIndex_)))
    return currentDeviceIndex_;
  const size_t count = findDev_ != nullptr ? findDev_->entries().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    if (EntryPresent(i) && Entry(i)->DevType == devType) return static_cast<int>(i);
  }
  return -1;
}

int CZorvMainWnd::DeviceSlotOf(int devType) const {
  const int index = KindEntry(devType);
  return index < 0 || EntryWired(index) ? 1 : 2;
}

bool CZorvMainWnd::KindOpen(int devType) const {
  const int index = KindEntry(devType);
  if (devType == kDevTypeMouse) return index >= 0 && (EntryWired(index) || MouseLinkState() != 0);
  if (index >= 0 && (EntryWired(index) || LinkState() != 0)) return true;
  return WirelessMode() && wirelessOpen_;
}

int CZorvMainWnd::ChooseShownEntry() const {
  const int current = currentDeviceIndex_;
  const DeviceEntry* chosen = current >= 0 ? Entry(static_cast<size_t>(current)) : nullptr;
  const size_t count = findDev_ != nullptr ? findDev_->entries().size() : 0;
  if (chosen != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(current); ++i) {
      const DeviceEntry& e = *Entry(i);
      if (EntryPresent(i) && e.DevType == chosen->DevType && e.DevFolder == chosen->DevFolder)
        return static_cast<int>(i);
    }
    if (EntryPresent(static_cast<size_t>(current))) return current;
    for (size_t i = 0; i < count; ++i) {
      if (EntryPresent(i) && Entry(i)->DevType == chosen->DevType) return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (EntryPresent(i)) return static_cast<int>(i);
  }
  return current;
}

std::vector<int> CZorvMainWnd::PresentEntries() const {
  std::vector<int> present;
  const size_t count = findDev_ != nullptr ? findDev_->entries().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const DeviceEntry& e = *Entry(i);
    if (EntryPresent(i) && PlainFolderName(e.DevFolder) &&
        (e.DevType == kDevTypeKeyboard || e.DevType == kDevTypeMouse)) {
      present.push_back(static_cast<int>(i));
    }
  }
  return present;
}

void CZorvMainWnd::OpenDeviceMenu(CControlUI* sender) {
  deviceMenu_.reset();
  const std::vector<int> present = PresentEntries();
  if (present.empty()) return;
  // The menu's look comes from the skin set; its items are the present devices.
  std::string xml;
  {
    std::ifstream in((CPaintManagerUI::GetResourcePath() + u"device_menu.xml").ToUtf8(), std::ios::binary);
    xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t end = xml.find("</Menu>");
  if (end == std::string::npos) {
    LogWarning("the device menu's skin file \"device_menu.xml\" is missing or holds no menu");
    return;
  }
  std::string items;
  for (const int index : present) {
    items += "<MenuElement name=\"" + Utf16ToUtf8(kDeviceMenuItem) + std::to_string(index) + "\" text=\"" +
             XmlEscape(Entry(static_cast<size_t>(index))->UITextName) + "\"/>";
  }
  xml.insert(end, items);
  deviceMenu_ = std::make_unique<CMenuWnd>();
  const RECT pos = sender != nullptr ? sender->GetPos() : RECT{};
  const POINT at = ClientToScreen({pos.left, pos.bottom});
  if (!deviceMenu_->Init(CDuiString::FromUtf8(xml), at, &m_pm)) deviceMenu_.reset();
}

void CZorvMainWnd::ChooseDevice(int entryIndex) {
  if (entryIndex < 0 || !EntryPresent(static_cast<size_t>(entryIndex))) return;
  LogInfo("device chosen: " + Entry(static_cast<size_t>(entryIndex))->UITextName);
  const bool macroTab = currentDeviceKind_ == kPageMacro;
  currentDeviceIndex_ = entryIndex;
  SelectCurrentDevice(true);
  if (macroTab) {
    // Back from the macro tab to the chosen device's page.
    if (auto* kb = ControlCast<COptionUI>(m_pm.FindControl(u"btn_kb"))) kb->Selected(true, true);
    if (auto* tab = ControlCast<CTabLayoutUI>(m_pm.FindControl(u"tab_main"))) tab->SelectItem(0);
    OnDevicePageClick();
  } else {
    OpenDevicePage(currentDeviceIndex_, u"ClickDevice");
  }
  ShowShownConnection();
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
  pageEntry_ = entryIndex;
  if (entry->DevType == kDevTypeMouse) {
    currentDeviceKind_ = kPageMouse;
    SetControlVisible(u"ver_kbpage", false);
    OpenMousePage(source, *entry);
    SetControlVisible(u"ver_mousepage", true);
  } else if (entry->DevType == kDevTypeKeyboard) {
    currentDeviceKind_ = kPageKeyboard;
    SetControlVisible(u"ver_mousepage", false);
    OpenKeyboardPage(source, *entry);
    if (keyboardPage_ != nullptr) keyboardPage_->RefreshShown();
  }
}

void CZorvMainWnd::OpenKeyboardPage(std::u16string_view /*source*/, const DeviceEntry& entry) {
  if (BuildKeyboardPage(entry)) return;
  keyboardHooks_->RefreshMacroBindings();
  keyboardHooks_->RefreshChangedKeyMarks();
}

bool CZorvMainWnd::BuildKeyboardPage(const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const std::filesystem::path skinFolder =
      ResolveProgramPath(programFolder_, resourceRoot_ + "/KeyboardVesk/" + entry.DevFolder);
  if (!BuildsAnew(keyboardPage_, folder, currentKeyboardFolder_, skinChanged_.keyboard, skinFolder))
    return false;
  currentKeyboardFolder_ = loadedKeyboardFolder_ = folder;
  keyboard_.SetDataFolder(programFolder_ / "res" / "KeyboardVesk" / entry.DevFolder);
  if (ownKeyboardPage_ != nullptr) ownKeyboardPage_->SetDeviceName(Utf8ToUtf16(entry.UITextName));
  if (keyboardPage_ != nullptr) keyboardPage_->LoadLayouts(skinFolder);
  SendMessage(msg::WM_DeviceConfig, msg::kSideKeyboard, 1);
  return true;
}

bool CZorvMainWnd::BuildsAnew(MainWindowPage* page, const std::u16string& folder,
                              const std::u16string& builtFolder, bool& skinChanged,
                              const std::filesystem::path& skinFolder) {
  const bool samePage = builtFolder != u"NULL" && folder == builtFolder;
  if (samePage && !skinChanged) return false;
  skinChanged = false;
  if (!samePage) return true;
  // The page of the same model in another skin set takes that set's places and pictures;
  // what it shows stays, and its configuration is not read again.
  if (page != nullptr) {
    page->LoadLayouts(skinFolder);
    page->RefreshLook();
  }
  return false;
}

void CZorvMainWnd::OpenMousePage(std::u16string_view source, const DeviceEntry& entry) {
  // A page the other skin set has not built yet is built whatever the source.
  if ((source == u"ClickDevice" || skinChanged_.mouse) && BuildMousePage(entry)) return;
  mouse_.RefreshMouseMacroBindings();
  mouseHooks_->ShowMouseKeyTexts();
  if (mousePage_ != nullptr) mousePage_->RefreshShown();
}

bool CZorvMainWnd::BuildMousePage(const DeviceEntry& entry) {
  const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
  const std::filesystem::path skinFolder =
      ResolveProgramPath(programFolder_, resourceRoot_ + "/MouseVesk/" + entry.DevFolder);
  if (!BuildsAnew(mousePage_, folder, currentMouseFolder_, skinChanged_.mouse, skinFolder)) return false;
  currentMouseFolder_ = loadedMouseFolder_ = folder;
  mouse_.SetDevice(programFolder_ / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
  if (mousePage_ != nullptr) mousePage_->LoadLayouts(skinFolder);
  SendMessage(msg::WM_DeviceConfig, msg::kSideMouse, 1);
  return true;
}

void CZorvMainWnd::LoadPresentKinds() {
  // A present device's configuration is loaded even while the other kind's page shows: its
  // device keys and its applies work on it. Its page is built when it opens.
  const int shownType = EntryType(currentDeviceIndex_);
  if (const int k = KindEntry(kDevTypeKeyboard); k >= 0 && shownType != kDevTypeKeyboard) {
    const DeviceEntry& entry = *Entry(static_cast<size_t>(k));
    const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
    if (PlainFolderName(entry.DevFolder) && folder != currentKeyboardFolder_ && folder != loadedKeyboardFolder_) {
      loadedKeyboardFolder_ = folder;
      keyboard_.SetDataFolder(programFolder_ / "res" / "KeyboardVesk" / entry.DevFolder);
      SendMessage(msg::WM_DeviceConfig, msg::kSideKeyboard, 1);
    }
  }
  if (const int m = KindEntry(kDevTypeMouse); m >= 0 && shownType != kDevTypeMouse) {
    const DeviceEntry& entry = *Entry(static_cast<size_t>(m));
    const std::u16string folder = Utf8ToUtf16(entry.DevFolder);
    if (PlainFolderName(entry.DevFolder) && folder != currentMouseFolder_ && folder != loadedMouseFolder_) {
      loadedMouseFolder_ = folder;
      mouse_.SetDevice(programFolder_ / "res" / "MouseVesk" / entry.DevFolder, entry.UITextName);
      SendMessage(msg::WM_DeviceConfig, msg::kSideMouse, 1);
    }
  }
}

// ---- the current device --------------------------------------------------------------------------------

void CZorvMainWnd::SelectCurrentDevice(bool quiet) {
  const int shownBefore = currentDeviceIndex_;
  const int slotBefore = currentDeviceSlot_;
  const int keyboardBefore = keyboardEntry_;
  const int mouseBefore = mouseEntry_;
  currentDeviceIndex_ = ChooseShownEntry();
  keyboardEntry_ = KindEntry(kDevTypeKeyboard);
  mouseEntry_ = KindEntry(kDevTypeMouse);
  // A wired device is linked while it is present; a side without a device has no link.
  if (keyboardEntry_ < 0) {
    SetLinkState(0);
  } else if (EntryWired(keyboardEntry_)) {
    SetLinkState(1);
  }
  if (mouseEntry_ < 0) {
    SetMouseLinkState(0);
  } else if (EntryWired(mouseEntry_)) {
    SetMouseLinkState(1);
  }
  const bool anyPresent = currentDeviceIndex_ >= 0 && EntryPresent(static_cast<size_t>(currentDeviceIndex_));
  currentDeviceSlot_ = anyPresent ? DeviceSlotOf(EntryType(currentDeviceIndex_)) : 1;
  deviceOpen_ = KindOpen(ShownKind()) ? 1 : 0;
  RouteFeatureHandles();
  if (startupDone_) {
    LoadPresentKinds();
    // The page follows the current device, unless the macro tab is in front: the page under
    // it is opened when the user goes back.
    if (currentDeviceIndex_ != pageEntry_ && currentDeviceKind_ != kPageMacro)
      OpenDevicePage(currentDeviceIndex_, u"ClickDevice");
  }
  if (quiet) return;
  const bool changed = !anyPresent || currentDeviceSlot_ != slotBefore || currentDeviceIndex_ != shownBefore ||
                       keyboardEntry_ != keyboardBefore;
  // A poll that finds the keyboard busy is dropped: the change is shown at once all the same.
  const bool keyboardBusy = keyboard_.IsBusy();
  SendMessage(msg::WM_KB_STATUS, changed ? 1 : 0, 1);
  if (keyboardBusy && changed) RefreshConnectionUI(false);
  if (mouseEntry_ != mouseBefore || currentDeviceIndex_ != shownBefore) RefreshMouseConnectionUI(true);
}

// ---- the connection state --------------------------------------------------------------------------------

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

void CZorvMainWnd::ShowNoDevice(int link, const char16_t* secondTab) {
  StopRecording();
  EnableControl(u"btn_Mac", false);
  EnableControl(secondTab, false);
  EnableControl(u"ver_mousepage", false);
  // While the user cannot see the window no box pops up: the return to the window shows it.
  if (!WindowHidden()) {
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
    savedWindowRect_.left = savedWindowRect_.right = 0;
  }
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

void CZorvMainWnd::ShowShownConnection() {
  if (savedWindowRect_.left == 0 && savedWindowRect_.right == 0) savedWindowRect_ = GetWindowRect();
  deviceOpen_ = KindOpen(ShownKind()) ? 1 : 0;
  const bool mouseSide = ShownKind() == kDevTypeMouse;
  if (deviceOpen_ == 0) {
    ShowNoDevice(mouseSide ? MouseLinkState() : LinkState(), mouseSide ? u"btn_Null" : u"btn_kb");
    if (mouseSide) PlayMouseAnimations(false);
  } else if (mouseSide) {
    ShowDeviceOpen(true, u"btn_Null");
    // The DPI page shows the profile's stage again.
    if (mouse_.Loaded()) mouse_.SelectDpiStageUi(mouse_.Model().adv[MouseProfileIndex()].currentStage);
    PlayMouseAnimations(true);
  } else {
    ShowDeviceOpen(!WirelessMode(), nullptr);
  }
  // The keyboard page shows only while its device is there.
  if (!mouseSide && keyboardPage_ != nullptr && currentDeviceKind_ == kPageKeyboard) keyboardPage_->RefreshShown();
  ShowConnectionPicture(mouseSide);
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
  if (!open || !startApply) return;
  if (keyboardSide) {
    keyboard_.StartApply(true);
  } else if (mouse_.Loaded()) {
    StartMouseApply(true);
  }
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
  // Each side shows its own device's link.
  const int link = mouseSide ? MouseLinkState() : LinkState();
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
