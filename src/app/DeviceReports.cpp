// What the devices report, taken in on the UI thread: each kind's status poll and its
// battery and charging marks, the input readers and the dispatcher (which hand the device
// keys to the kinds' device events themselves), and the wireless link (its component
// registered with the link's own event sink).

#include "app/MainWindow.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "mouse/MouseDeviceEvents.h"

namespace zorv {

void CZorvMainWnd::StatusPoll(int devType, bool force, bool takeStatus) {
  deviceEvents_->StatusPoll(devType == kDevTypeMouse ? DeviceKind::Mouse : DeviceKind::Keyboard, force, takeStatus);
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
  // The component reports from its own threads: the link takes its events on the UI thread.
  WirelessEventSink sink = wirelessLink_->EventSink();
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

}  // namespace zorv
