#pragma once

// The hand-over to the UI thread, the one way the program defers work to the event loop.
// Worker threads never touch a control nor change what the UI thread owns; they post a task,
// and the UI thread runs it in its own time, tasks in the order they were posted. The UI
// thread itself posts what must run after the notification it is handling (what a posted
// window message did). The skin library implements it on its event loop
// (UiThreadDispatcher); tests run the tasks themselves.

#include <functional>
#include <memory>
#include <utility>

namespace zorv {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Safe from any thread; never runs the task before returning. The task holds values, not
  // pointers into the poster's stack.
  virtual void Post(std::function<void()> task) = 0;
};

// The posts of one owner (a page, a controller's lifecycle): a task that the owner posted
// and that comes to run after the owner is gone is dropped. The owner keeps the poster as a
// member; without a dispatcher nothing is posted.
class UiPoster {
 public:
  explicit UiPoster(UiDispatcher* ui = nullptr) : ui_(ui) {}
  UiPoster(const UiPoster&) = delete;
  UiPoster& operator=(const UiPoster&) = delete;

  void SetUi(UiDispatcher* ui) { ui_ = ui; }
  UiDispatcher* Ui() const { return ui_; }

  // Any thread, while the owner lives.
  void Post(std::function<void()> task) const { PostWhileAlive(ui_, alive_, std::move(task)); }

  // The same posting as a copy that may outlive the owner (handed to another component, whose
  // threads may still call it after the owner is gone): from then on it posts nothing.
  std::function<void(std::function<void()>)> Detached() const {
    return [ui = ui_, alive = std::weak_ptr<int>(alive_)](std::function<void()> task) {
      if (alive.expired()) return;
      PostWhileAlive(ui, alive, std::move(task));
    };
  }

 private:
  static void PostWhileAlive(UiDispatcher* ui, std::weak_ptr<int> alive, std::function<void()> task) {
    if (ui == nullptr) return;
    ui->Post([alive = std::move(alive), task = std::move(task)] {
      if (alive.lock()) task();
    });
  }

  UiDispatcher* ui_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zorv
