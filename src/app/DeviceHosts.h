#pragma once

// The main window's pause timers (its own files only): the device-change road's and the
// wireless link's. The other device roads are answered by the device choice part
// (DeviceChoice.h).

#include "app/MainWindow.h"

namespace zorv {

// A pause on one of the main window's timers (the one-second pause of the device-change road,
// the pause before a new wireless connect request): the UI thread goes on meanwhile.
class CZorvMainWnd::SettleTimer final : public OneShotTimer {
 public:
  SettleTimer(CZorvMainWnd& w, UINT id) : w_(w), id_(id) {}
  void Start(int ms, std::function<void()> done) override {
    done_ = std::move(done);
    w_.SetTimer(id_, static_cast<UINT>(ms));
  }
  void Stop() override {
    done_ = nullptr;
    w_.KillTimer(id_);
  }
  // WM_TIMER of the pause: the call is taken out first, since it may start the next pause.
  void Expired() {
    w_.KillTimer(id_);
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
  }

 private:
  CZorvMainWnd& w_;
  UINT id_;
  std::function<void()> done_;
};

}  // namespace zorv
