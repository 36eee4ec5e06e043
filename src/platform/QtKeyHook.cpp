// The key hook on Qt: an event filter on the application object sees every event delivered
// to any object of the UI thread before the object does. While a hook is installed it takes
// the key presses and releases (and the shortcut checks that come before a press), hands
// them to the newest hook and marks them handled, so that no widget, shortcut or focus
// chain acts on them.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/KeyHook.h"
#include "platform/Log.h"

namespace zorv {
namespace {

struct HookEntry {
  HookKeySink sink;
  std::map<uint32_t, int> held;  // key number -> the release message its press calls for

  void Deliver(const HookKeyEvent& event) {
    if (key_message::IsPress(event.message)) {
      held[event.nativeScanCode] =
          event.message == key_message::kSysKeyDown ? key_message::kSysKeyUp : key_message::kKeyUp;
    } else {
      held.erase(event.nativeScanCode);
    }
    if (sink) sink(event);
  }
  void ReleaseHeld() {
    // Taken first: a sink that ends the hook or releases again finds nothing left.
    const std::map<uint32_t, int> keys = std::move(held);
    held.clear();
    for (const auto& [key, release] : keys) {
      if (sink) sink(HookKeyEvent{release, key});
    }
  }
};

int MessageOf(const QKeyEvent& key) {
  const bool press = key.type() == QEvent::KeyPress;
  const Qt::KeyboardModifiers mods = key.modifiers();
  const bool alt = (mods & Qt::AltModifier) || key.key() == Qt::Key_Alt;
  const bool system = (alt && !(mods & Qt::ControlModifier)) || key.key() == Qt::Key_F10;
  if (press) return system ? key_message::kSysKeyDown : key_message::kKeyDown;
  return system ? key_message::kSysKeyUp : key_message::kKeyUp;
}

class KeyHookFilter final : public QObject {
 public:
  explicit KeyHookFilter(QObject* app) : QObject(app) {}

  void Add(const std::shared_ptr<HookEntry>& entry) {
    if (hooks_.empty()) parent()->installEventFilter(this);
    hooks_.push_back(entry);
  }

  void Remove(const HookEntry* entry) {
    std::erase_if(hooks_, [entry](const std::shared_ptr<HookEntry>& h) { return h.get() == entry; });
    if (hooks_.empty()) parent()->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (hooks_.empty()) return QObject::eventFilter(watched, event);
    const bool focusLost =
        event->type() == QEvent::WindowDeactivate ||
        (event->type() == QEvent::ApplicationStateChange &&
         static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive);
    if (focusLost) {
      // The releases of keys held now go to the window that takes the focus: they are given
      // here instead.
      const std::vector<std::shared_ptr<HookEntry>> hooks = hooks_;
      for (const auto& hook : hooks) hook->ReleaseHeld();
      return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Accepted: the key is "wanted" by its receiver, so no shortcut fires; the press that
        // follows comes here as well.
        event->accept();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        break;
      default:
        return QObject::eventFilter(watched, event);
    }
    event->accept();
    const auto& key = *static_cast<QKeyEvent*>(event);
    // X reports a held key as releases and presses in turn; the releases are not real.
    if (key.type() == QEvent::KeyRelease && key.isAutoRepeat()) return true;
    const std::shared_ptr<HookEntry> newest = hooks_.back();  // lives on if the sink removes it
    newest->Deliver(HookKeyEvent{MessageOf(key), key.nativeScanCode()});
    return true;
  }

 private:
  std::vector<std::shared_ptr<HookEntry>> hooks_;
};

QPointer<KeyHookFilter>& Filter() {
  static QPointer<KeyHookFilter> filter;
  return filter;
}

class QtKeyHook final : public KeyHook {
 public:
  QtKeyHook(KeyHookFilter* filter, std::shared_ptr<HookEntry> entry, bool grabKeyboard)
      : filter_(filter), entry_(std::move(entry)) {
    filter_->Add(entry_);
    if (grabKeyboard) {
      QWindow* window = QGuiApplication::focusWindow();
      if (window != nullptr && window->setKeyboardGrabEnabled(true)) {
        grabbed_ = window;
      } else {
        LogInfo("key hook: the keyboard cannot be grabbed; desktop shortcuts stay with the desktop");
      }
    }
  }
  ~QtKeyHook() override {
    if (grabbed_) grabbed_->setKeyboardGrabEnabled(false);
    if (filter_) filter_->Remove(entry_.get());
  }
  void ReleaseHeldKeys() override { entry_->ReleaseHeld(); }

 private:
  QPointer<KeyHookFilter> filter_;
  std::shared_ptr<HookEntry> entry_;
  QPointer<QWindow> grabbed_;
};

}  // namespace

std::unique_ptr<KeyHook> InstallKeyHook(HookKeySink sink, bool grabKeyboard) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    LogWarning("key hook not installed: the program has no application object");
    return nullptr;
  }
  QPointer<KeyHookFilter>& filter = Filter();
  if (!filter || filter->parent() != app) filter = new KeyHookFilter(app);
  auto entry = std::make_shared<HookEntry>();
  entry->sink = std::move(sink);
  return std::make_unique<QtKeyHook>(filter.data(), std::move(entry), grabKeyboard);
}

}  // namespace zorv
