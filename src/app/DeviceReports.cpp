// What the devices report, taken in on the UI thread: each kind's status poll (WM_KB_STATUS,
// WM_MOUSE_STATUS) and its battery and charging marks, the device keys of a catalogue entry
// (WM_DEVICE_*_KEY) handed to the kind's device events, the input readers and the
// dispatcher, and the wireless link (its component registered, its events).

#include <any>

#include "app/MainWindow.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "mouse/MouseDeviceEvents.h"

namespace zorv {

void CZorvMainWnd::KeyboardStatusPoll(WPARAM force, LPARAM takeStatus) {
  keyboardEvents_->OnStatusPoll(force != 0, takeStatus != 0);
}

void CZorvMainWnd::MouseStatusPoll(WPARAM force, LPARAM takeStatus) {
  mouseEvents_->OnStatusPoll(force != 0, takeStatus != 0);
}

bool CZorvMainWnd::EntryIsMouse(LPARAM entry) const {
  const DeviceEntry* e = entry >= 0 ? Entry(static_cast<size_t>(entry)) : nullptr;
  return e != nullptr && e->DevType == kDevTypeMouse;
}

void CZorvMainWnd::OnDeviceDpiKey(WPARAM wParam, LPARAM entry) {
  if (!EntryIsMouse(entry)) return;
  mouseEvents_->OnDpiKey(wParam, static_cast<int>(entry), EntryPresent(static_cast<size_t>(entry)),
                         entry == currentDeviceIndex_);
}

void CZorvMainWnd::OnDeviceProfileKey(WPARAM wParam, LPARAM entry) {
  if (entry < 0 || Entry(static_cast<size_t>(entry)) == nullptr) return;
  const bool present = EntryPresent(static_cast<size_t>(entry));
  const bool current = entry == currentDeviceIndex_;
  if (EntryIsMouse(entry)) {
    mouseEvents_->OnProfileKey(wParam, present, current);
  } else {
    keyboardEvents_->OnProfileKey(static_cast<int>(wParam), present, current);
  }
}

void CZorvMainWnd::OnDeviceFuncKey(WPARAM wParam, LPARAM entry) {
  if (entry < 0 || Entry(static_cast<size_t>(entry)) == nullptr) return;
  const bool present = EntryPresent(static_cast<size_t>(entry));
  if (EntryIsMouse(entry)) {
    mouseEvents_->OnFunctionKey(wParam, present);
  } else {
    keyboardEvents_->OnFunctionKey(static_cast<int>(wParam), present);
  }
}

void CZorvMainWnd::OnDeviceRateKey(WPARAM wParam, LPARAM entry) {
  if (!EntryIsMouse(entry)) return;
  mouseEvents_->OnRateKey(wParam, EntryPresent(static_cast<size_t>(entry)));
}

void CZorvMainWnd::ShowBattery(int level, bool backgroundColour) {
  CControlUI* colours = m_pm.FindControl(u"battery_progress2");
  if (auto* progress = ControlCast<CProgressUI>(m_pm.FindControl(u"battery_progress"))) {
    if (colours != nullptr)
      progress->SetForeColor(backgroundColour ? colours->GetBkColor() : colours->GetForeColor());
    progress->SetValue(level);
  }
  if (CControlUI* text = m_pm.FindControl(u"battery_Text"))
    text->SetText(CDuiString::FromUtf8(std::to_string(level)));
}

void CZorvMainWnd::ShowCharging(bool visible) { SetControlVisible(kChargingMark, visible); }

void CZorvMainWnd::StartDispatcher() { deviceEvents_->StartDispatcher(); }

void CZorvMainWnd::StartReaderThreads() { deviceEvents_->StartReaderThreads(); }

void CZorvMainWnd::StopDeviceThreads() { deviceEvents_->Stop(); }

bool CZorvMainWnd::RegisterWirelessComponent() {
  // The component reports from its own threads: its events are posted to the window it was
  // given, and are dropped once that window is gone.
  WirelessEventSink sink = [](uint64_t window, uint32_t message, int32_t code, const std::string& text) {
    zorv::PostMessage(reinterpret_cast<HWND>(window), message, 0, static_cast<LPARAM>(code), std::any(text));
  };
  FeatureTransport& transport = deviceLink_->transport();
  if (makeWirelessComponent_) {
    std::shared_ptr<WirelessLinkComponent> component = makeWirelessComponent_(std::move(sink));
    transport.SetWirelessComponent(component);
    return component != nullptr;
  }
  const std::filesystem::path registration = DefaultWirelessRegistrationFile();
  if (std::shared_ptr<WirelessLinkComponent> component =
          LoadWirelessComponent(registration, std::move(sink))) {
    transport.SetWirelessComponent(std::move(component));
  }
  return zorv::RegisterWirelessComponent(registration, programFolder_) != 0;
}

void CZorvMainWnd::ConnectWireless() { wirelessLink_->ConnectWireless(); }

void CZorvMainWnd::OnWirelessEvent(LPARAM code, const std::string& text) {
  wirelessLink_->OnWirelessEvent(static_cast<int32_t>(code), text);
}

}  // namespace zorv
