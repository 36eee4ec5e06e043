// The main window's connection view (see ConnectionView.h).

#include "app/ConnectionView.h"

#include <fstream>
#include <iterator>

#include "app/DeviceSession.h"
#include "device/WirelessLink.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"
#include "ui/NamedControls.h"

namespace zorv {

namespace {

constexpr const char16_t* kUsbConnectPicture = u"res/Home/UsbConnect.png";
constexpr const char16_t* kWirelessPicture = u"res/Home/bluetooth.png";
constexpr const char16_t* kReceiverUnlinkedPicture = u"res/Home/2.4GNoConnect.png";
constexpr const char16_t* kReceiverLinkedPicture = u"res/Home/2.4GConnect.png";
// No wired device: the header says so by its picture as by its text (the set's own picture).
constexpr const char16_t* kUnpluggedPicture = u"Popup/unplugged.png";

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

ConnectionView::ConnectionView(Links links) : links_(links) {
  // The connection box's buttons.
  connectionBox_.SetAnswers({.msgBoxClosed = [this] { MsgBoxClosed(); }, .hideMask = [this] { Host().ShowMask(false); }});
}

ConnectionView::~ConnectionView() = default;

// ---- the connection state on screen -----------------------------------------------------------------------

void ConnectionView::ShowConnection() {
  if (savedWindowRect_.left == 0 && savedWindowRect_.right == 0) savedWindowRect_ = Window().GetWindowRect();
  const DeviceSession& session = Session();
  const bool mouseSide = session.ShownKind() == DeviceKind::Mouse;
  if (!session.DeviceOpen()) {
    ShowNoDevice(mouseSide ? session.MouseLinkState() : session.LinkState(),
                 mouseSide ? kNoDeviceTab : main_wnd::kDeviceTab);
  } else if (mouseSide) {
    ShowDeviceOpen(true, kNoDeviceTab);
  } else {
    ShowDeviceOpen(!session.WirelessMode(), nullptr);
  }
  ShowPageConnection();
  // The keyboard page shows only while its device is there.
  if (!mouseSide) Host().RefreshShownKeyboardPage();
  ShowConnectionPicture(mouseSide);
}

void ConnectionView::ShowPageConnection() {
  const DeviceSession& session = Session();
  const DeviceKind shown = session.ShownKind();
  // A mouse on the linked receiver offers its report rates.
  const bool receiverLinked =
      shown == DeviceKind::Mouse && session.CurrentDeviceSlot() == 2 && session.MouseLinkState() != 0;
  Host().ShowPageConnection(shown, {.open = session.DeviceOpen(), .receiverLinked = receiverLinked});
}

void ConnectionView::ShowNoDevice(int link, const char16_t* secondTab) {
  Host().StopRecording();
  // The macro page keeps working: macros live in the macro file, not on a device.
  EnableControl(Pm(), secondTab, false);
  // While the user cannot see the window no box pops up: the return to the window shows it.
  if (!Host().WindowHidden()) {
    Host().DestroyPopupWindows();
    connectionBox_.Close();
    Host().ShowMask(true);
    const int kind = Session().CurrentDeviceSlot() == 2 && link == 0 ? kBoxWirelessUnconnected : kBoxNoDevice;
    connectionBox_.Show(Window().GetHWND(), kind, *links_.texts);
    connectionBox_.CenterOn(savedWindowRect_);
    savedWindowRect_.left = savedWindowRect_.right = 0;
  }
  ShowDeviceName();
}

void ConnectionView::MsgBoxClosed() {
  connectionBox_.Close();
  Host().HideToTray();
}

void ConnectionView::Minimising() {
  connectionBox_.Close();
  savedWindowRect_ = Window().GetWindowRect();
}

void ConnectionView::WindowMoved(const RECT& window) {
  if (connectionBox_.Kept()) connectionBox_.CenterOn(window);
}

void ConnectionView::LanguageChanged() {
  if (connectionBox_.Kept()) {
    connectionBox_.SetTexts(*links_.texts);
  }
}

void ConnectionView::ShowDeviceOpen(bool macroTab, const char16_t* secondTab) {
  connectionBox_.Close();
  SetControlVisible(Pm(), main_wnd::kMacroTab, macroTab);
  EnableControl(Pm(), main_wnd::kMacroTab, macroTab);
  if (secondTab != nullptr) EnableControl(Pm(), secondTab, true);
  // Selected again with notifications, so that the page under it refreshes.
  const int selected = GetOptionGroupSelIndex(Pm(), kNavigationGroup);
  SelectOptionGroupItem(Pm(), kNavigationGroup, selected < 0 ? 0 : selected);
  if (centredOnce_ == 0) {
    Window().CenterWindow();
    centredOnce_ = 1;
    // The rectangle kept for the connection box follows the window it was taken from.
    if (savedWindowRect_.left != 0 || savedWindowRect_.right != 0) savedWindowRect_ = Window().GetWindowRect();
  }
  ShowDeviceName();
}

void ConnectionView::ShowDeviceName() {
  CControlUI* label = Pm().FindControl(u"lab_DeviceName");
  if (label == nullptr) return;
  const DeviceEntry* entry = Session().DeviceOpen() ? Session().CurrentEntry() : nullptr;
  if (entry != nullptr && !entry->UITextName.empty()) {
    label->SetText(CDuiString::FromUtf8(entry->UITextName));
  } else {
    // A text key, so that it follows the language.
    label->SetTextKey(u"No device connected");
  }
}

void ConnectionView::ShowConnectionPicture() {
  const bool mouseSide = Session().ShownKind() == DeviceKind::Mouse;
  ShowConnectionPicture(mouseSide);
  // The mouse page's report rates follow the picture.
  if (mouseSide) ShowPageConnection();
}

void ConnectionView::ShowConnectionPicture(bool mouseSide) {
  CControlUI* picture = Pm().FindControl(kConnectionPicture);
  const DeviceSession& session = Session();
  const bool wireless = !mouseSide && session.WirelessMode();
  // Each side shows its own device's link.
  const int link = mouseSide ? session.MouseLinkState() : session.LinkState();
  if (session.CurrentDeviceSlot() == 1) {
    const bool plugged = wireless || session.DeviceOpen();
    if (picture != nullptr)
      picture->SetBkImage(wireless ? kWirelessPicture : plugged ? kUsbConnectPicture : kUnpluggedPicture);
    if (!wireless) SetControlVisible(Pm(), kChargingMark, plugged && link != 0);
  } else if (session.CurrentDeviceSlot() == 2 && picture != nullptr) {
    picture->SetBkImage(wireless    ? kWirelessPicture
                        : link == 0 ? kReceiverUnlinkedPicture
                                    : kReceiverLinkedPicture);
  }
}

void ConnectionView::ShowBattery(int level, bool backgroundColour) {
  CControlUI* colours = Pm().FindControl(u"battery_progress2");
  if (auto* progress = ControlCast<CProgressUI>(Pm().FindControl(u"battery_progress"))) {
    if (colours != nullptr)
      progress->SetForeColor(backgroundColour ? colours->GetBkColor() : colours->GetForeColor());
    progress->SetValue(level);
  }
  if (CControlUI* text = Pm().FindControl(u"battery_Text")) text->SetText(CDuiString::FromUtf8(std::to_string(level)));
}

void ConnectionView::ShowCharging(bool visible) { SetControlVisible(Pm(), kChargingMark, visible); }

void ConnectionView::ShowWirelessConnected() {
  if (connectionBox_.Kept()) {
    Host().ShowMask(false);
    connectionBox_.Close();
  }
  if (CControlUI* picture = Pm().FindControl(kConnectionPicture);
      picture != nullptr && Session().ShownKind() == DeviceKind::Keyboard)
    picture->SetBkImage(kWirelessPicture);
}

void ConnectionView::ShowWirelessFailure(WirelessFailure reason) {
  // Without a wireless link component nothing more is said: the component is no part of the
  // program, and the connection box that the state calls for (no device) tells the user what
  // to do. While the window is hidden no box is made.
  switch (reason) {
    case WirelessFailure::Unavailable:
      LogInfo("wireless link: no wireless link component is registered");
      return;
    case WirelessFailure::Failed:
      if (Host().WindowHidden()) {
        LogInfo("wireless link: the connection failed");
        return;
      }
      connectionBox_.Show(Window().GetHWND(), kBoxWirelessFailed, *links_.texts);
      connectionBox_.CenterOn(Window().GetWindowRect());
      return;
  }
}

// ---- the header's device menu -----------------------------------------------------------------------------

void ConnectionView::OpenDeviceMenu(CControlUI* sender) {
  deviceMenu_.reset();
  const std::vector<int> present = Session().PresentEntries();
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
             XmlEscape(Session().Entry(static_cast<size_t>(index))->UITextName) + "\"/>";
  }
  xml.insert(end, items);
  deviceMenu_ = std::make_unique<CMenuWnd>();
  const RECT pos = sender != nullptr ? sender->GetPos() : RECT{};
  const POINT at = Window().ClientToScreen({pos.left, pos.bottom});
  if (!deviceMenu_->Init(CDuiString::FromUtf8(xml), at, &Pm(),
                         [this](const MenuCmd& item) { OnMenuItem(item.name.str()); }))
    deviceMenu_.reset();
}

bool ConnectionView::OnMenuItem(std::u16string_view name) {
  if (name.rfind(kDeviceMenuItem, 0) != 0) return false;
  // The header's device menu: its items carry the entry index.
  // Taken before the menu goes: the name may be the menu's own.
  const std::u16string index(name.substr(kDeviceMenuItem.size()));
  deviceMenu_.reset();
  int entry = 0;
  for (const char16_t c : index) entry = c >= u'0' && c <= u'9' && entry < 1000 ? entry * 10 + (c - u'0') : -1;
  if (!index.empty() && entry >= 0) Host().ChooseDevice(entry);
  return true;
}

}  // namespace zorv
