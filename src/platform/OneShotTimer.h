#pragma once

// A single-shot timer of the UI thread, as the parts that wait hand it in (PartTimer is the
// real one; tests hand in their own and move it themselves).

#include <functional>

namespace zorv {

class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  // Calls `done` once, on the UI thread, `ms` milliseconds from now; replaces a pending call.
  virtual void Start(int ms, std::function<void()> done) = 0;
  virtual void Stop() = 0;
};

}  // namespace zorv
