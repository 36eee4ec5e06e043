#pragma once

// The hand-over from a worker thread to the UI thread. Worker threads never touch a control
// nor change what the UI thread owns; they post a task, and the UI thread runs it in its own
// time, tasks in the order they were posted. The main window implements it on the skin
// library's message posting; tests run the tasks themselves.

#include <functional>

namespace zorv {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Safe from any thread; never runs the task before returning. The task holds values, not
  // pointers into the poster's stack.
  virtual void Post(std::function<void()> task) = 0;
};

}  // namespace zorv
