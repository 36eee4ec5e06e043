// The two kinds and the current device: the catalogue entries the window knows, which entry
// of each kind is the kind's device, which one the window shows (SelectCurrentDevice), where
// each kind's requests go, and the header's device menu.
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

#include <fstream>
#include <iterator>

#include "app/MainWindow.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/MainWindowPage.h"

namespace zorv {

namespace {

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

void CZorvMainWnd::SelectCurrentDevice(bool quiet) {
  const int shownBefore = currentDeviceIndex_;
  const int slotBefore = currentDeviceSlot_;
  const int keyboardBefore = keyboardEntry_;
  const int mouseBefore = mouseEntry_;
  currentDeviceIndex_ = ChooseShownEntry();
  keyboardEntry_ = KindEntry(kDevTypeKeyboard);
  mouseEntry_ = KindEntry(kDevTypeMouse);
  const auto openedAnew = [&](int entry, unsigned& seen) {
    const unsigned openings = entry >= 0 ? Entry(static_cast<size_t>(entry))->openings : 0;
    const bool anew = entry >= 0 && openings != seen;
    seen = openings;
    return anew;
  };
  const bool keyboardAnew = openedAnew(keyboardEntry_, keyboardOpenings_);
  const bool mouseAnew = openedAnew(mouseEntry_, mouseOpenings_);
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
  // While the window waits to exit it only lets go of what left: no page, no poll, no box.
  if (tray_.Exiting()) return;
  // The page follows the current device, unless the macro tab is in front: the page under it
  // is opened when the user goes back.
  if (startupDone_) pages_.FollowCurrentDevice();
  if (quiet) return;
  const bool changed = !anyPresent || currentDeviceSlot_ != slotBefore || currentDeviceIndex_ != shownBefore ||
                       keyboardEntry_ != keyboardBefore || keyboardAnew;
  // A poll that finds the keyboard busy is dropped: the change is shown at once all the same.
  const bool keyboardBusy = keyboard_.IsBusy();
  StatusPoll(kDevTypeKeyboard, changed, true);
  // A keyboard opened anew gets its full apply kept until the holder lets go.
  if (keyboardBusy && changed) RefreshConnectionUI(keyboardAnew);
  if (mouseEntry_ != mouseBefore || currentDeviceIndex_ != shownBefore || mouseAnew) RefreshMouseConnectionUI(true);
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
  FeatureTransport& transport = deviceLink_->transport();
  // A run that saw another handle than the one routed now (or none) wrote to a device that
  // left, or to nothing: its end tells nothing of its own, the device's return writes again.
  const auto lost = [&](DeviceKind kind, const std::shared_ptr<HidDevice>& now) {
    return transport.FeatureHandle(kind) != now;
  };
  if (keyboard_.ApplyRunning() && lost(DeviceKind::Keyboard, keyboard)) keyboardWriteLost_ = true;
  if (MouseApplyRunning() && lost(DeviceKind::Mouse, mouse)) mouseWriteLost_ = true;
  transport.SetFeatureHandle(DeviceKind::Keyboard, keyboard);
  transport.SetFeatureHandle(DeviceKind::Mouse, mouse);
}

std::vector<int> CZorvMainWnd::PresentEntries() const {
  std::vector<int> present;
  const size_t count = findDev_ != nullptr ? findDev_->entries().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const DeviceEntry& e = *Entry(i);
    if (EntryPresent(i) && PlainModelFolder(e.DevFolder) &&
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
  currentDeviceIndex_ = entryIndex;
  SelectCurrentDevice(true);
  // The chosen device's page, from the macro tab too.
  pages_.ShowCurrentDevicePage();
  ShowShownConnection();
}

}  // namespace zorv
