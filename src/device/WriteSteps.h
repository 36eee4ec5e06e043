#pragma once

// How far a whole write to a device has come, counted in the settings it sends. A device
// writer says how many settings the write sends before the first one goes (Begin) and counts
// each one that has gone, arrived or not (Advance); the observer hears (done, total) after
// every step. The writer calls it on the apply worker's thread: the observer hands the
// figures on to the UI thread itself.

#include <functional>
#include <utility>

namespace zorv {

class WriteSteps {
 public:
  using Observer = std::function<void(int done, int total)>;

  // Set before any write starts; none: the steps are only counted.
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  void Begin(int total) {
    total_ = total;
    done_ = 0;
  }
  void Advance() {
    if (done_ < total_) ++done_;
    if (observer_) observer_(done_, total_);
  }

  int Done() const { return done_; }
  int Total() const { return total_; }

 private:
  Observer observer_;
  int done_ = 0;
  int total_ = 0;
};

}  // namespace zorv
