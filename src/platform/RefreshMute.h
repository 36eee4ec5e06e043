#pragma once

// "Ignore the notifications my own refresh causes", the one way the program does it. Whoever
// fills controls from the model (a page, its controller, the window taking another skin set)
// holds the filler's mute for the time of the filling; the handlers of the user's changes ask
// whether it is on and then store and apply nothing. Holds nest: the mute is on until the
// outermost hold ends. UI thread only.

#include <utility>

namespace zorv {

class RefreshMute {
 public:
  // The mute is on for the hold's lifetime.
  class [[nodiscard]] Hold {
   public:
    explicit Hold(RefreshMute& mute) : mute_(&mute) { ++mute_->depth_; }
    ~Hold() {
      if (mute_ != nullptr) --mute_->depth_;
    }
    Hold(Hold&& other) noexcept : mute_(std::exchange(other.mute_, nullptr)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;

   private:
    RefreshMute* mute_;
  };

  RefreshMute() = default;
  RefreshMute(const RefreshMute&) = delete;
  RefreshMute& operator=(const RefreshMute&) = delete;

  Hold Mute() { return Hold(*this); }
  bool On() const { return depth_ > 0; }

 private:
  int depth_ = 0;
};

}  // namespace zorv
