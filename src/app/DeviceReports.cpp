// What the devices report: the input readers and the dispatcher (which hand the device keys
// to the kinds' device events themselves), and the wireless link's component (registered with
// the link's own event sink). The status polls are the device session's
// (DeviceSession.h), what they show the connection view's (ConnectionView.h).

#include "app/MainWindow.h"
#include "device/WirelessLink.h"
#include "keyboard/KeyboardDeviceEvents.h"
#include "mouse/MouseDeviceEvents.h"

namespace zorv {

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
  // The registration lives in the user's config root (a portable tree's own folder).
  const std::filesystem::path registration = WirelessRegistrationFile(userFolders_.config);
  if (std::shared_ptr<WirelessLinkComponent> component =
          LoadWirelessComponent(registration, programFolder_, std::move(sink))) {
    transport.SetWirelessComponent(std::move(component));
  }
  return zorv::RegisterWirelessComponent(registration, programFolder_) != 0;
}

}  // namespace zorv
