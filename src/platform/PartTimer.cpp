#include "platform/PartTimer.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace zorv {

PartTimer::PartTimer() : timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Expired(); });
}

PartTimer::~PartTimer() { timer_->stop(); }

void PartTimer::Start(int ms, std::function<void()> done) {
  call_ = std::move(done);
  repeating_ = false;
  timer_->setSingleShot(true);
  timer_->start(std::max(ms, 1));
}

void PartTimer::StartEvery(int ms, std::function<void()> tick) {
  call_ = std::move(tick);
  repeating_ = true;
  timer_->setSingleShot(false);
  timer_->start(std::max(ms, 1));
}

void PartTimer::Stop() {
  timer_->stop();
  call_ = nullptr;
}

bool PartTimer::Active() const { return call_ != nullptr; }

void PartTimer::Expired() {
  if (!call_) return;
  if (repeating_) {
    // A copy: the call may stop or re-arm this timer.
    const std::function<void()> tick = call_;
    tick();
    return;
  }
  // The call is taken out first, since it may arm the next pause.
  timer_->stop();
  const std::function<void()> done = std::move(call_);
  call_ = nullptr;
  done();
}

}  // namespace zorv
