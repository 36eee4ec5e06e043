// The key hook on Qt: an event filter on the application object sees every event delivered
// to any object of the UI thread before the object does. While a hook is installed it takes
// the key presses and releases (and the shortcut checks that come before a press), hands
// them to the newest hook and marks them handled, so that no widget, shortcut or focus
// chain acts on them.

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "platform/KeyHook.h"
#include "platform/Log.h"

namespace zorv {
namespace {

struct HookEntry {
  HookKeySink sink;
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
    if (newest->sink) newest->sink(HookKeyEvent{MessageOf(key), key.nativeScanCode()});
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
  QtKeyHook(KeyHookFilter* filter, std::shared_ptr<HookEntry> entry)
      : filter_(filter), entry_(std::move(entry)) {
    filter_->Add(entry_);
  }
  ~QtKeyHook() override {
    if (filter_) filter_->Remove(entry_.get());
  }

 private:
  QPointer<KeyHookFilter> filter_;
  std::shared_ptr<HookEntry> entry_;
};

}  // namespace

std::unique_ptr<KeyHook> InstallKeyHook(HookKeySink sink) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    LogWarning("key hook not installed: the program has no application object");
    return nullptr;
  }
  QPointer<KeyHookFilter>& filter = Filter();
  if (!filter || filter->parent() != app) filter = new KeyHookFilter(app);
  return std::make_unique<QtKeyHook>(filter.data(), std::make_shared<HookEntry>(HookEntry{std::move(sink)}));
}

}  // namespace zorv
