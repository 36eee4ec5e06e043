/*
 * Runs message-driven windows on top of Qt: a window object gets a numeric handle in a locked
 * registry, and Qt events of its widget become WM_ messages. Input comes through an event filter,
 * window events through the widget, and both go to DispatchMessage, then HandleMessage and
 * DefWindowProc; a window built from a skin puts its own handler and its paint manager in between.
 * Messages and tasks from other threads travel through a dispatcher object on the application's
 * thread, and a sender there waits until its message is handled or dropped. A handler may destroy
 * its window, hence the shared alive flag and the repeated handle lookups.
 */
#include "skin/WindowImplBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/ProgramIdentity.h"
#include "platform/ThreadName.h"
#include "skin/SkinPrivate.h"
#include "skin/SkinQtApplication.h"
#include "skin/UICommonControls.h"
#include "skin/UIDlgBuilder.h"

namespace zorv {
namespace {

// ---- handles -------------------------------------------------------------------------------

struct Registry {
  // Not recursive: a function that takes this lock must not be called while it is held.
  std::mutex mutex;
  std::map<std::uintptr_t, CWindowWnd*> windows;  // ordered: creation order
  // Handles count up and are not given out again, so a stale handle finds no window instead of a
  // newer one. The first window gets 0x10000, the next 0x10001.
  std::uintptr_t nextId = 0x10000;
  QObject* dispatcher = nullptr;  // guarded by mutex
};

// Built on first use, which the language makes thread safe, so it does not matter which thread
// asks first.
Registry& Reg() {
  static Registry r;
  return r;
}

// A handle is a number carried in a pointer type; here it is compared and looked up, not
// dereferenced.
std::uintptr_t IdOf(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// Completion of a message sent from another thread.
struct SyncSlot {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  LRESULT result = 0;
  // The first completion wins and later ones are ignored, so a result once given cannot be
  // replaced by the 0 of a dropped event.
  void Complete(LRESULT r) {
    std::lock_guard lock(mutex);
    if (done) return;
    done = true;
    result = r;
    cv.notify_all();
  }
};

// Qt leaves the numbers from QEvent::User on to applications. The three values must stay distinct,
// because the dispatcher chooses its static_cast by them.
constexpr QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::User + 201);
constexpr QEvent::Type kTaskEvent = static_cast<QEvent::Type>(QEvent::User + 202);
constexpr QEvent::Type kFinalEvent = static_cast<QEvent::Type>(QEvent::User + 203);

// One message on its way to the UI thread. The payload travels inside the event, so the sender
// need not keep it; the slot is null for a posted message, where nobody waits.
struct MessageEvent : QEvent {
  MessageEvent(HWND h, UINT m, WPARAM w, LPARAM l, std::any p, std::shared_ptr<SyncSlot> s)
      : QEvent(kMessageEvent),
        hwnd(h),
        msg(m),
        wParam(w),
        lParam(l),
        payload(std::move(p)),
        sync(std::move(s)) {}
  ~MessageEvent() override {
    if (sync) sync->Complete(0);  // never handled: the sender stops waiting
  }
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::any payload;
  std::shared_ptr<SyncSlot> sync;
};

struct TaskEvent : QEvent {
  explicit TaskEvent(std::function<void()> f) : QEvent(kTaskEvent), task(std::move(f)) {}
  std::function<void()> task;
};

// The handle is already unregistered when this event is delivered, so the window cannot be looked
// up. It is carried as a pointer, which may be used only while the alive flag confirms it.
struct FinalEvent : QEvent {
  FinalEvent(HWND h, std::weak_ptr<bool> a, CWindowWnd* w)
      : QEvent(kFinalEvent), hwnd(h), alive(std::move(a)), window(w) {}
  HWND hwnd;
  std::weak_ptr<bool> alive;
  CWindowWnd* window;
};

// Lives on the UI thread; every posted message and task goes through it.
class Dispatcher : public QObject {
 public:
  Dispatcher() = default;
  // Later posts find no dispatcher and fail instead of reaching a destroyed object.
  ~Dispatcher() override {
    std::lock_guard lock(Reg().mutex);
    if (Reg().dispatcher == this) Reg().dispatcher = nullptr;
  }
  bool event(QEvent* e) override {
    // Events of ours are made on the posting thread and posted under the registry lock.
    // Taking that lock once here makes the hand-over visible to thread checkers, which do not
    // see the synchronisation inside Qt's event queue.
    { std::lock_guard lock(Reg().mutex); }
    if (e->type() == kMessageEvent) {
      auto* m = static_cast<MessageEvent*>(e);
      // Looked up on delivery, not on posting: a window destroyed in between gives null, and a
      // waiting sender gets 0.
      CWindowWnd* w = detail::LookupWindow(m->hwnd);
      LRESULT r = 0;
      // Moved out so that the event's destructor no longer completes the slot; the sender gets the
      // handler's result from the call below.
      std::shared_ptr<SyncSlot> sync = std::move(m->sync);
      // The payload pointer is set here even when the any holds nothing, and it is valid only
      // until Qt deletes the event after this function returns.
      if (w != nullptr) r = w->DispatchMessage(m->msg, m->wParam, m->lParam, &m->payload);
      if (sync) sync->Complete(r);
      return true;
    }
    if (e->type() == kTaskEvent) {
      auto task = std::move(static_cast<TaskEvent*>(e)->task);
      // Calling an empty std::function would throw, so an empty task is passed over.
      if (task) task();
      return true;
    }
    if (e->type() == kFinalEvent) {
      auto* f = static_cast<FinalEvent*>(e);
      // The lock fails once the last holder of the flag is gone, and the flag reads false when
      // someone still holds it after the window's destructor ran. In both cases the window pointer
      // is left alone.
      std::shared_ptr<bool> alive = f->alive.lock();
      if (alive && *alive) f->window->OnFinalMessage(f->hwnd);
      return true;
    }
    return QObject::event(e);
  }
};

// Gives null while there is no application object; a later call tries again. The dispatcher is a
// child of the application object and goes with it.
QObject* EnsureDispatcher() {
  std::lock_guard lock(Reg().mutex);
  if (Reg().dispatcher == nullptr && QCoreApplication::instance() != nullptr) {
    auto* d = new Dispatcher;
    // The move must come before setParent: Qt does not move an object that has a parent, and
    // parent and child have to live on the same thread.
    d->moveToThread(QCoreApplication::instance()->thread());
    d->setParent(QCoreApplication::instance());
    Reg().dispatcher = d;
  }
  return Reg().dispatcher;
}

// Posts under the registry lock, so that the dispatcher cannot go away meanwhile.
bool PostToDispatcher(QEvent* event) {
  std::lock_guard lock(Reg().mutex);
  // The event belongs to this function either way: postEvent hands it to Qt, and without a
  // dispatcher it is deleted here, so a task it carries never runs.
  if (Reg().dispatcher == nullptr) {
    delete event;
    return false;
  }
  QCoreApplication::postEvent(Reg().dispatcher, event);
  return true;
}

bool PostWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l, std::any payload,
                       std::shared_ptr<SyncSlot> sync) {
  std::lock_guard lock(Reg().mutex);
  // Fails before an event is made. Nothing would then complete the sender's slot, so a caller that
  // gets false must not wait on it.
  if (Reg().windows.find(IdOf(hwnd)) == Reg().windows.end() || Reg().dispatcher == nullptr) return false;
  QCoreApplication::postEvent(Reg().dispatcher,
                              new MessageEvent(hwnd, msg, w, l, std::move(payload), std::move(sync)));
  return true;
}

LRESULT SendWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l, std::any payload) {
  // On the UI thread the handler is called directly, ahead of messages still in the queue. Waiting
  // for the queue here would block the thread that has to empty it.
  if (IsUiThread()) {
    CWindowWnd* window = detail::LookupWindow(hwnd);
    if (window == nullptr) return 0;
    return window->DispatchMessage(msg, w, l, payload.has_value() ? &payload : nullptr);
  }
  auto sync = std::make_shared<SyncSlot>();
  if (!PostWindowMessage(hwnd, msg, w, l, std::move(payload), sync)) return 0;
  std::unique_lock lock(sync->mutex);
  // The predicate covers a message that was handled before the wait began. The slot is completed
  // by the handler's result, or with 0 when the event is deleted undelivered.
  sync->cv.wait(lock, [&] { return sync->done; });
  return sync->result;
}

// Qt key -> virtual key.
WPARAM VirtualKey(const QKeyEvent* e) {
  const int k = e->key();
  // Qt uses the ASCII codes for A to Z and 0 to 9, and so do the virtual keys, so no conversion is
  // needed: A is 0x41 in both.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return static_cast<WPARAM>(k);
  // Both sets number the function keys in sequence, so the distance from F1 carries over: F5
  // becomes VK_F1 + 4.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + static_cast<WPARAM>(k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; as a virtual key it is Tab again, with Shift told
    // separately.
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    default:
      break;
  }
  // 0 means that the key has no virtual key here. HandleKey then sends no key message, but still
  // sends the characters the key typed.
  return 0;
}

// The key message's lParam: repeat count and, for keys of the main block, the scan code
// (X keycode - 8 is the evdev code, which equals the PC set-1 code for those keys).
LPARAM KeyLParam(const QKeyEvent* e, bool up) {
  const quint32 native = e->nativeScanCode();
  // The repeat count is 1 for each event, auto-repeated ones included.
  LPARAM l = 1;
  // Accepts evdev codes 1 to 88 and leaves the scan code 0 for others. X keycode 38 gives 30,
  // which is 0x1E, so lParam becomes 0x001E0001.
  if (native >= 9 && native - 8 < 89) l |= static_cast<LPARAM>(native - 8) << 16;
  // Bits 30 and 31 say that the key was down before and is now being released.
  if (up) l |= static_cast<LPARAM>(0xC0000000u);
  return l;
}

// Uses the state stored in the event. For a release Qt has already taken the released button out
// of it, so a left button up arrives without MK_LBUTTON.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM w = 0;
  if ((buttons & Qt::LeftButton) != 0) w |= MK_LBUTTON;
  if ((buttons & Qt::RightButton) != 0) w |= MK_RBUTTON;
  if ((mods & Qt::ShiftModifier) != 0) w |= MK_SHIFT;
  if ((mods & Qt::ControlModifier) != 0) w |= MK_CONTROL;
  return w;
}

// Raising is the window manager's business; the offscreen platform has none.
void Raise(QWidget* w) {
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) w->raise();
}

// Empty until SetSystemMessageBoxHook fills it; an empty hook leaves the normal message box in
// use.
SystemMessageBoxHook& MessageBoxHook() {
  static SystemMessageBoxHook hook;
  return hook;
}

}  // namespace

namespace detail {

HWND RegisterWindow(CWindowWnd* window) {
  // Must stay ahead of the lock below, since EnsureDispatcher takes the same mutex.
  EnsureDispatcher();
  std::lock_guard lock(Reg().mutex);
  const std::uintptr_t id = Reg().nextId++;
  Reg().windows[id] = window;
  return reinterpret_cast<HWND>(id);
}

void UnregisterWindow(HWND hwnd) {
  std::lock_guard lock(Reg().mutex);
  Reg().windows.erase(IdOf(hwnd));
}

// The lock is released on return, so the pointer is good only as long as nothing destroys the
// window. Keep the handle and look it up again after calls that may do so.
CWindowWnd* LookupWindow(HWND hwnd) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().windows.find(IdOf(hwnd));
  return it == Reg().windows.end() ? nullptr : it->second;
}

// A copy in creation order, so that callers can walk it without the lock and call functions that
// take the lock themselves.
std::vector<CWindowWnd*> AllWindows() {
  std::lock_guard lock(Reg().mutex);
  std::vector<CWindowWnd*> all;
  for (const auto& [id, w] : Reg().windows) all.push_back(w);
  return all;
}

// ---- the window's widget ------------------------------------------------------------------

WindowWidget::WindowWidget(CWindowWnd* w, QWidget* owner, Qt::WindowFlags flags)
    : QWidget(owner, flags), window(w) {
  // Closing must not delete the widget: its lifetime is tied to the window object, which holds a
  // pointer to it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is down, and hovering would go
  // unnoticed.
  setMouseTracking(true);
}

WindowWidget::~WindowWidget() {
  // Deleted from outside (its owner went away): the window object is told.
  if (window != nullptr) {
    // Both links are cut before DestroyWindow runs. With m_widget null it leaves this
    // half-destroyed widget alone, but still unregisters the handle, ends a modal run and posts
    // the final message.
    CWindowWnd* w = window;
    window = nullptr;
    w->m_widget = nullptr;
    w->DestroyWindow();
  }
}

bool WindowWidget::event(QEvent* e) {
  // The window object clears this link in its destructor, while the widget lives on until its
  // deferred deletion and then behaves as a plain widget.
  if (window == nullptr) return QWidget::event(e);
  switch (e->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
      const WPARAM state = e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE;
      // The low word holds the activation state and bit 16 the minimised flag, so a minimised
      // window that loses activation sends 0x10000.
      window->DispatchMessage(WM_ACTIVATE, state | (isMinimized() ? (WPARAM{1} << 16) : 0), 0);
      break;
    }
    case QEvent::Leave:
      window->DispatchMessage(WM_MOUSELEAVE, 0, 0);
      break;
    case QEvent::KeyboardLayoutChange:
      window->DispatchMessage(WM_INPUTLANGCHANGE, 0, 0);
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  // The window manager's close button: the window decides through WM_CLOSE.
  e->ignore();
  // wParam is the close code, so a modal run that ends through this message returns 0.
  if (window != nullptr) window->DispatchMessage(WM_CLOSE, 0, 0);
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (window != nullptr) window->DispatchMessage(WM_SIZE, 0, MAKELPARAM(width(), height()));
}

void WindowWidget::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (window != nullptr) window->DispatchMessage(WM_MOVE, 0, MAKELPARAM(x(), y()));
}

void WindowWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only showing is reported; hiding the widget sends no message from here.
  if (window != nullptr) window->DispatchMessage(WM_SHOWWINDOW, 1, 0);
}

void WindowWidget::paintEvent(QPaintEvent* /*e*/) {
  // The root control covers the window; an empty window shows the default face.
  QPainter p(this);
  p.fillRect(rect(), ToQColor(DefaultTheme().window));
}

// ---- input --------------------------------------------------------------------------------

void AttachInput(CWindowWnd* window, QWidget* widget) {
  // Before Create there is neither a widget nor a router, so there is nothing to attach to.
  if (window == nullptr || widget == nullptr || window->widget() == nullptr) return;
  WindowState* state = window->state();
  if (state == nullptr || state->router == nullptr) return;
  // Removing first makes it harmless to attach the same widget again.
  widget->removeEventFilter(state->router);
  widget->installEventFilter(state->router);
  // An event filter sees only the events of the object it is installed on, so the line edits
  // directly inside a control's widget need it as well.
  for (QLineEdit* edit : widget->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    edit->removeEventFilter(state->router);
    edit->installEventFilter(state->router);
  }
}

bool InputRouter::eventFilter(QObject* watched, QEvent* event) {
  // True swallows an event and false lets Qt deliver it as usual; a router without a window lets
  // everything pass.
  if (window_ == nullptr || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return HandleMouse(widget, event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return HandleKey(widget, event);
    case QEvent::ContextMenu:
      // Only text fields keep Qt's context menu event; for other widgets it is swallowed.
      return qobject_cast<QLineEdit*>(widget) == nullptr;
    default:
      return false;
  }
}

bool InputRouter::HandleMouse(QWidget* widget, QEvent* event) {
  QWidget* top = window_->widget();
  if (top == nullptr) return false;
  auto* edit = qobject_cast<QLineEdit*>(widget);
  CPaintManagerUI* pm = nullptr;
  // Only windows built from a skin have a paint manager. For others pm stays null and the text
  // field rules below do not apply.
  if (auto* wib = dynamic_cast<WindowImplBase*>(window_)) pm = wib->GetPaintManager();
  // Inside a focused text field, the field has the mouse to itself.
  if (edit != nullptr && pm != nullptr && pm->GetFocus() != nullptr) {
    auto* focused = dynamic_cast<CEditUI*>(pm->GetFocus());
    if (focused != nullptr && focused->HasNativeFocus() && focused->widget() == edit->parentWidget() &&
        event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
      // The window still hears of the move, in its own coordinates, while the false below leaves
      // the event to the field, for instance to extend a selection. Presses do not take this
      // branch, since they may change the focus.
      if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = widget->mapTo(top, me->position().toPoint());
        window_->DispatchMessage(WM_MOUSEMOVE, MouseKeyState(me->buttons(), me->modifiers()),
                                 MAKELPARAM(p.x(), p.y()));
      }
      return false;
    }
  }
  if (event->type() == QEvent::Wheel) {
    auto* we = static_cast<QWheelEvent*>(event);
    // A purely horizontal turn counts as a vertical one; an event with neither is swallowed
    // without a message.
    const int delta = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
    if (delta == 0) return true;
    const QPoint g = we->globalPosition().toPoint();
    // The delta sits in the high word as a signed 16-bit pattern: -120 becomes 0xFF88, and the
    // cast keeps its sign from spreading into higher bits. Unlike the other mouse messages, this
    // one carries a screen position.
    window_->DispatchMessage(WM_MOUSEWHEEL,
                             (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16) |
                                 MouseKeyState(we->buttons(), we->modifiers()),
                             MAKELPARAM(g.x(), g.y()));
    return true;
  }
  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint p = widget->mapTo(top, me->position().toPoint());
  const LPARAM lParam = MAKELPARAM(p.x(), p.y());
  const Qt::MouseButton button = me->button();

  switch (event->type()) {
    case QEvent::MouseMove:
      if (dragging_) {
        // Measured from the start of the drag, not from the last move, so errors do not add up. A
        // window at (100, 50) grabbed at (300, 60) is moved to (110, 70) when the pointer reaches
        // (310, 80).
        top->move(dragStartWindow_ + (me->globalPosition().toPoint() - dragStartGlobal_));
        return true;
      }
      window_->DispatchMessage(WM_MOUSEMOVE, MouseKeyState(me->buttons(), me->modifiers()), lParam);
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (button != Qt::LeftButton && button != Qt::RightButton) return true;
      if (!top->isActiveWindow()) window_->DispatchMessage(WM_MOUSEACTIVATE, 0, 0);
      // The handler of the activation message may have taken the window away.
      if (window_ == nullptr) return true;
      // Only a single left press can start a move, and it is then not sent as WM_LBUTTONDOWN. A
      // double click on the caption skips this test and reaches the window as WM_LBUTTONDBLCLK.
      if (button == Qt::LeftButton && event->type() == QEvent::MouseButtonPress) {
        const QPoint g = me->globalPosition().toPoint();
        if (window_->OnNcHitTest({g.x(), g.y()}) == HTCAPTION) {
          QWindow* handle = top->windowHandle();
          // The window system is asked to move the window first. Only when it cannot does the
          // router follow the pointer itself, through the MouseMove case above.
          if (handle == nullptr || !handle->startSystemMove()) {
            dragging_ = true;
            dragStartGlobal_ = g;
            dragStartWindow_ = top->pos();
          }
          return true;
        }
      }
      UINT msg = WM_LBUTTONDOWN;
      if (button == Qt::RightButton) {
        msg = event->type() == QEvent::MouseButtonDblClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
      } else if (event->type() == QEvent::MouseButtonDblClick) {
        msg = WM_LBUTTONDBLCLK;
      }
      // The handler may delete the widget under the pointer. The guard then turns null, and edit,
      // which points to the same object, must not be used.
      QPointer<QWidget> guard(widget);
      window_->DispatchMessage(msg, MouseKeyState(me->buttons(), me->modifiers()), lParam);
      // A press that gave a text field the focus also places its caret.
      if (edit != nullptr && guard != nullptr && pm != nullptr) {
        auto* focused = dynamic_cast<CEditUI*>(pm->GetFocus());
        if (focused != nullptr && focused->widget() == edit->parentWidget()) return false;
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      // The press that began the drag was not sent to the window, so its release is not sent
      // either.
      if (dragging_ && button == Qt::LeftButton) {
        dragging_ = false;
        return true;
      }
      if (button != Qt::LeftButton && button != Qt::RightButton) return true;
      QPointer<QWidget> guard(widget);
      window_->DispatchMessage(button == Qt::LeftButton ? WM_LBUTTONUP : WM_RBUTTONUP,
                               MouseKeyState(me->buttons(), me->modifiers()), lParam);
      // The field gets the release too, since it needs it to finish what a press passed on to it
      // began.
      if (edit != nullptr && guard != nullptr) return false;
      return true;
    }
    default:
      return false;
  }
}

bool InputRouter::HandleKey(QWidget* widget, QEvent* event) {
  auto* ke = static_cast<QKeyEvent*>(event);
  const bool up = event->type() == QEvent::KeyRelease;
  // The key itself is checked as well, because the event for pressing Alt may not list Alt among
  // its modifiers yet.
  const bool alt = (ke->modifiers() & Qt::AltModifier) != 0 || ke->key() == Qt::Key_Alt;
  const WPARAM vk = VirtualKey(ke);
  if (qobject_cast<QLineEdit*>(widget) != nullptr) {
    // A text field types for itself. Tab and Escape are the window's: Tab does not move the
    // keyboard focus by itself (a window may take it to its next field), and Escape closes a
    // dialog as its cancel button does.
    if (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Tab) {
      // Both press and release are kept from the field, but only the press becomes a message.
      if (!up) window_->DispatchMessage(WM_KEYDOWN, vk, KeyLParam(ke, false));
      return true;
    }
    // Shift+Tab is swallowed without a message, so Qt does not move the focus backwards; other
    // keys go on to the field.
    return ke->key() == Qt::Key_Backtab;
  }
  if (vk != 0)
    window_->DispatchMessage(up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN), vk,
                             KeyLParam(ke, up));
  // The key message goes first and may take the window away, hence the new check. The text is sent
  // per UTF-16 unit, so a character above U+FFFF arrives as two WM_CHAR messages.
  if (!up && !ke->text().isEmpty() && window_ != nullptr) {
    for (QChar c : ke->text()) window_->DispatchMessage(WM_CHAR, c.unicode(), KeyLParam(ke, false));
  }
  // Swallowed even when nothing was sent, so unhandled keys do not travel on to parent widgets.
  return true;
}

}  // namespace detail

// ---- window ---------------------------------------------------------------------------------

CWindowWnd::CWindowWnd() : m_state(std::make_unique<detail::WindowState>()) {}

// The alive flag falls before anything is torn down, so that frames still on the stack and a
// queued final message leave the object alone. The steps below also serve a window that is deleted
// without DestroyWindow.
CWindowWnd::~CWindowWnd() {
  *m_state->alive = false;
  if (m_hWnd != nullptr) {
    detail::UnregisterWindow(m_hWnd);
    m_hWnd = nullptr;
  }
  if (m_state->modalLoop != nullptr) {
    *m_state->modalResult = m_state->closeCode;
    m_state->modalLoop->quit();
    m_state->modalLoop = nullptr;
  }
  for (auto& [id, timer] : m_state->timers) delete timer;
  m_state->timers.clear();
  // The destructor may run inside the router's own event filter, so the router only loses its
  // window now and is deleted later by the event loop.
  if (m_state->router != nullptr) {
    m_state->router->Forget();
    m_state->router->deleteLater();
  }
  if (m_widget != nullptr) {
    // Cutting the link keeps the widget's remaining events and its destructor from calling back
    // into this object.
    m_widget->window = nullptr;
    m_widget->hide();
    m_widget->deleteLater();
    m_widget = nullptr;
  }
}

CWindowWnd* CWindowWnd::FromHandle(HWND hwnd) { return detail::LookupWindow(hwnd); }

HWND CWindowWnd::Create(HWND parent, const CDuiString& name, DWORD style, DWORD exStyle, const RECT& rc) {
  return Create(parent, name, style, exStyle, rc.left, rc.top, rc.Width(), rc.Height());
}

HWND CWindowWnd::Create(HWND parent, const CDuiString& name, DWORD style, DWORD exStyle, int x, int y, int cx,
                        int cy) {
  // A second call changes nothing and returns the existing handle.
  if (m_hWnd != nullptr) return m_hWnd;
  m_owner = parent;
  m_name = name;
  m_style = style;
  m_exStyle = exStyle;
  CWindowWnd* owner = detail::LookupWindow(parent);
  // Frameless, because the skin supplies the caption; InputRouter moves the window where
  // OnNcHitTest answers HTCAPTION.
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if ((exStyle & WS_EX_TOOLWINDOW) != 0) flags |= Qt::Tool;
  if ((exStyle & WS_EX_TOPMOST) != 0) flags |= Qt::WindowStaysOnTopHint;
  if ((exStyle & WS_EX_NOACTIVATE) != 0) flags |= Qt::WindowDoesNotAcceptFocus;
  // The owner's widget becomes the Qt parent and deletes this one when it goes; the widget's
  // destructor then tells this object. An unknown parent handle gives a window without an owner
  // widget.
  m_widget = new detail::WindowWidget(this, owner != nullptr ? owner->widget() : nullptr, flags);
  if ((exStyle & WS_EX_NOACTIVATE) != 0) {
    m_widget->setAttribute(Qt::WA_ShowWithoutActivating);
    m_widget->setFocusPolicy(Qt::NoFocus);
  }
  m_widget->setWindowTitle(ToQString(name));
  m_widget->setObjectName(ToQString(GetWindowClassName()));
  m_state->router = new detail::InputRouter(this);
  m_widget->installEventFilter(m_state->router);
  // The handle must exist before OnCreate: DispatchMessage ignores a window without one, and
  // timers and posted messages need it.
  m_hWnd = detail::RegisterWindow(this);
  // One unusable dimension replaces both: 500 by 0 becomes 400 by 300, not 500 by 300.
  const bool defaultSize = cx == CW_USEDEFAULT || cy == CW_USEDEFAULT || cx <= 0 || cy <= 0;
  m_widget->resize(defaultSize ? 400 : cx, defaultSize ? 300 : cy);
  // OnCreate may destroy the window or even delete this object. The local copy of the flag
  // survives that, and it is tested before any member is read.
  std::shared_ptr<bool> alive = m_state->alive;
  OnCreate();
  if (!*alive || m_hWnd == nullptr) return nullptr;
  // Placed after OnCreate, which may change the size (a skin brings its own), so that centring
  // uses the final size. One default coordinate is enough to centre the window.
  if (x != CW_USEDEFAULT && y != CW_USEDEFAULT) {
    m_widget->move(x, y);
  } else {
    CenterWindow();
  }
  if ((style & WS_DISABLED) != 0) m_widget->setEnabled(false);
  // Shown last, so that the window appears with its content, size and place settled.
  if ((style & WS_VISIBLE) != 0) ShowWindow(true);
  return m_hWnd;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (m_widget == nullptr) return;
  if (!show) {
    m_widget->hide();
    return;
  }
  // show() would leave a minimised window minimised, so it is restored instead.
  if (m_widget->isMinimized()) {
    m_widget->showNormal();
  } else {
    m_widget->show();
  }
  // A window that must not be activated is still raised, whatever takeFocus says.
  if ((m_exStyle & WS_EX_NOACTIVATE) != 0) {
    Raise(m_widget);
  } else if (takeFocus) {
    Raise(m_widget);
    m_widget->activateWindow();
  }
}

bool CWindowWnd::IsWindowVisible() const { return m_widget != nullptr && m_widget->isVisible(); }

bool CWindowWnd::IsMinimized() const { return m_widget != nullptr && m_widget->isMinimized(); }

UINT CWindowWnd::ShowModal() {
  if (m_hWnd == nullptr || m_widget == nullptr) return 0;
  QEventLoop loop;
  UINT result = 0;
  // The loop and the result live in this stack frame. DestroyWindow or the destructor stores the
  // close code through these pointers and quits the loop.
  m_state->modalLoop = &loop;
  m_state->modalResult = &result;
  // With an owner only the owner's windows are blocked; without one, the whole application is.
  m_widget->setWindowModality(m_owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  // The modality takes effect when the window is mapped. A window created hidden is mapped
  // once, here; one already shown has to be unmapped and mapped again, which a reparenting
  // window manager may lose (the window then never shows): modal windows are created hidden.
  if (m_widget->isVisible()) {
    LogWarning("window " + GetWindowClassName().ToUtf8() + ": shown before its modal run");
    m_widget->hide();
  }
  ShowWindow(true);
  std::shared_ptr<bool> alive = m_state->alive;
  loop.exec(QEventLoop::DialogExec);
  // The run may also end without this window closing (the application was asked to end):
  // the window then forgets the loop, which is gone with this frame.
  if (*alive && m_state->modalLoop == &loop) {
    m_state->modalLoop = nullptr;
    m_state->modalResult = nullptr;
  }
  // This object may be gone now: only the local result is used.
  return result;
}

void CWindowWnd::Close(UINT ret) {
  // Posted, so the handler that asks for the close finishes first. The value travels as wParam
  // into closeCode and comes back from ShowModal: Close(IDOK) makes it return IDOK.
  if (m_hWnd != nullptr) PostMessage(WM_CLOSE, ret, 0);
}

void CWindowWnd::DestroyWindow() {
  // Guards against a nested call from one of the steps below; once the handle is gone, further
  // calls do nothing.
  if (m_hWnd == nullptr || m_state->destroying) return;
  m_state->destroying = true;
  const HWND old = m_hWnd;
  // Unregistered first: messages still in the queue no longer find the window, and threads waiting
  // for one of them get 0.
  detail::UnregisterWindow(old);
  m_hWnd = nullptr;
  for (auto& [id, timer] : m_state->timers) delete timer;
  m_state->timers.clear();
  if (m_widget != nullptr) {
    m_widget->hide();
    // The hidden widget is kept for the destructor, but its modality must go so that it cannot go
    // on blocking other windows.
    m_widget->setWindowModality(Qt::NonModal);
  }
  if (auto* source = dynamic_cast<IQueryControlText*>(this)) CResourceManager::GetInstance()->Forget(source);
  if (m_state->modalLoop != nullptr) {
    *m_state->modalResult = m_state->closeCode;
    // quit only asks the loop to end; ShowModal returns after the handlers on the stack have
    // returned.
    m_state->modalLoop->quit();
    m_state->modalLoop = nullptr;
  }
  m_state->destroying = false;
  // The final message comes from the event loop, never from inside a handler of this window.
  PostToDispatcher(new FinalEvent(old, m_state->alive, this));
}

// Callers keep a copy across calls that may delete the window. The flag stays true after
// DestroyWindow and falls only in the destructor, so a caller that needs a usable window must test
// the handle too.
std::shared_ptr<bool> CWindowWnd::AliveFlag() const { return m_state->alive; }

// An override may delete the object here, since the dispatcher does not touch it after this call.
void CWindowWnd::OnFinalMessage(HWND /*hwnd*/) {}

void CWindowWnd::CenterWindow() {
  if (m_widget == nullptr) return;
  QRect area;
  CWindowWnd* owner = detail::LookupWindow(m_owner);
  // A hidden or minimised owner has no useful place on the screen, so the window is then centred
  // in the screen's available area.
  if (owner != nullptr && owner->widget() != nullptr && owner->widget()->isVisible() &&
      !owner->widget()->isMinimized()) {
    area = owner->widget()->frameGeometry();
  } else {
    QScreen* screen = m_widget->screen() != nullptr ? m_widget->screen() : QGuiApplication::primaryScreen();
    area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  }
  const QSize s = m_widget->size();
  // For an owner at x 100, 800 wide, a window 400 wide goes to 100 + 400 / 2 = 300. A window
  // larger than the area begins to the left of it or above it.
  m_widget->move(area.left() + (area.width() - s.width()) / 2, area.top() + (area.height() - s.height()) / 2);
}

void CWindowWnd::SetIcon(const CDuiString& pictureFile) {
  if (m_widget == nullptr) return;
  const QString path = detail::ResolveSkinPath(pictureFile);
  if (!path.isEmpty()) m_widget->setWindowIcon(QIcon(path));
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Qualified because this member hides the function of the same name. Handles start at 0x10000,
  // so a null one finds no window and gives 0.
  return zorv::SendMessage(m_hWnd, msg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return zorv::PostMessage(m_hWnd, msg, wParam, lParam);
}

bool CWindowWnd::SetTimer(UINT id, UINT elapseMs) {
  if (m_hWnd == nullptr || m_widget == nullptr) return false;
  // Setting an id that is already running replaces its timer and starts the interval anew.
  KillTimer(id);
  auto* timer = new QTimer;
  // An interval of 0 becomes 1 ms, and the upper bound is the largest int, which is the type
  // QTimer takes.
  timer->setInterval(static_cast<int>(std::clamp<UINT>(elapseMs, 1, 0x7FFFFFFF)));
  const HWND hwnd = m_hWnd;
  // The handle is captured, not this, so a late tick finds no window instead of a deleted one. The
  // timer repeats until it is killed.
  QObject::connect(timer, &QTimer::timeout, timer, [hwnd, id] {
    if (CWindowWnd* w = detail::LookupWindow(hwnd)) w->DispatchMessage(WM_TIMER, id, 0);
  });
  timer->start();
  m_state->timers[id] = timer;
  return true;
}

bool CWindowWnd::KillTimer(UINT id) {
  auto it = m_state->timers.find(id);
  if (it == m_state->timers.end()) return false;
  QObject* timer = it->second;
  m_state->timers.erase(it);
  static_cast<QTimer*>(timer)->stop();
  // A WM_TIMER handler may kill its own timer, which is then still emitting its signal, so the
  // deletion waits for the event loop.
  timer->deleteLater();
  return true;
}

RECT CWindowWnd::GetWindowRect() const {
  if (m_widget == nullptr) return {};
  return FromQRect(m_widget->frameGeometry());
}

RECT CWindowWnd::GetClientRect() const {
  if (m_widget == nullptr) return {};
  return {0, 0, m_widget->width(), m_widget->height()};
}

void CWindowWnd::MoveWindow(int x, int y, int cx, int cy) {
  if (m_widget == nullptr) return;
  // Keeps the window at least 1 by 1, whatever size is asked for.
  m_widget->setGeometry(x, y, std::max(1, cx), std::max(1, cy));
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (m_widget == nullptr) return;
  // A negative value keeps that dimension: (-1, 200) changes only the height.
  m_widget->resize(cx < 0 ? m_widget->width() : cx, cy < 0 ? m_widget->height() : cy);
}

POINT CWindowWnd::ClientToScreen(POINT pt) const {
  if (m_widget == nullptr) return pt;
  const QPoint g = m_widget->mapToGlobal(QPoint(pt.x, pt.y));
  return {g.x(), g.y()};
}

POINT CWindowWnd::ScreenToClient(POINT pt) const {
  if (m_widget == nullptr) return pt;
  const QPoint c = m_widget->mapFromGlobal(QPoint(pt.x, pt.y));
  return {c.x(), c.y()};
}

void CWindowWnd::SetWindowText(const CDuiString& title) {
  if (m_widget != nullptr) m_widget->setWindowTitle(ToQString(title));
}

CDuiString CWindowWnd::GetWindowText() const {
  return m_widget != nullptr ? FromQString(m_widget->windowTitle()) : CDuiString();
}

void CWindowWnd::BringToFront() {
  if (m_widget == nullptr) return;
  Raise(m_widget);
  if ((m_exStyle & WS_EX_NOACTIVATE) == 0) m_widget->activateWindow();
}

void CWindowWnd::SetTopmost(bool topmost) {
  if (m_widget == nullptr) return;
  // Changing a window flag makes Qt hide the widget, so a window that was visible has to be shown
  // again.
  const bool visible = m_widget->isVisible();
  m_widget->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
  if (visible) m_widget->show();
}

void CWindowWnd::Minimize() {
  if (m_widget != nullptr) m_widget->showMinimized();
}

void CWindowWnd::Restore() {
  if (m_widget == nullptr) return;
  m_widget->showNormal();
  Raise(m_widget);
  m_widget->activateWindow();
}

LRESULT CWindowWnd::DispatchMessage(UINT msg, WPARAM wParam, LPARAM lParam, const std::any* payload) {
  if (m_hWnd == nullptr) return 0;
  // Stored before the handler runs, because DestroyWindow, called from it, passes the code to the
  // modal run. A later WM_CLOSE overwrites the code of one that was refused.
  if (msg == WM_CLOSE) m_state->closeCode = static_cast<UINT>(wParam);
  std::shared_ptr<bool> alive = m_state->alive;
  // Dispatches nest: a handler that sends another message gets its own payload back when the inner
  // call returns. The restore is skipped when the object was deleted meanwhile.
  const std::any* saved = m_payload;
  m_payload = payload;
  const LRESULT r = HandleMessage(msg, wParam, lParam);
  if (*alive) m_payload = saved;
  return r;
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(msg, wParam, lParam);
}

// By default no point is a caption, so the router never starts moving such a window.
LRESULT CWindowWnd::OnNcHitTest(POINT /*screenPt*/) { return HTCLIENT; }

LRESULT CWindowWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked out because Windows reserves them for its own use in
      // WM_SYSCOMMAND.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) Minimize();
      if ((wParam & 0xFFF0) == SC_RESTORE) Restore();
      // Goes through the window's own handling of WM_CLOSE, which may refuse it, instead of
      // destroying the window directly.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

// ---- window from a skin ------------------------------------------------------------------------

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  // Done here as well as in DestroyWindow, because a window may be deleted without that call.
  CResourceManager::GetInstance()->Forget(this);
  m_pm.RemoveNotifier(this);
}

void WindowImplBase::OnCreate() {
  m_pm.Init(this);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(GetSkinFile(), this, &m_pm);
  // A skin that cannot be loaded does not stop the creation: the error is logged, a null root is
  // attached and InitWindow still runs, so a control looked up there may be missing.
  if (root == nullptr) {
    LogError("window " + GetWindowClassName().ToUtf8() + ": " + builder.GetLastError().ToUtf8());
  }
  m_pm.AttachDialog(root);
  // The controls were built before they belonged to this window: they take its texts now.
  CResourceManager::ReloadText(m_pm);
  m_pm.AddNotifier(this);
  const SIZE init = m_pm.GetInitSize();
  // The skin's size replaces the one given to Create; a skin without a full size leaves that one
  // in place.
  if (init.cx > 0 && init.cy > 0 && widget() != nullptr) widget()->resize(init.cx, init.cy);
  // Last, when the controls, their texts and the window size are in place, so that an override can
  // work with them.
  InitWindow();
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

// An override has to call this version to keep the two standard buttons working. Closing is
// posted, so the button that sent the click outlives its own notification.
void WindowImplBase::OnClick(TNotifyUI& msg) {
  const CDuiString& name = msg.sSenderName;
  if (name == u"closebtn") {
    Close(IDOK);
  } else if (name == u"minbtn") {
    Minimize();
  }
}

LRESULT WindowImplBase::HandleCustomMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                            bool& handled) {
  // False lets HandleMessage carry on; an override that sets it true ends the handling with its
  // own result.
  handled = false;
  return 0;
}

CControlUI* WindowImplBase::CreateControl(const CDuiString& /*className*/) { return nullptr; }

std::optional<CDuiString> WindowImplBase::QueryControlText(const CDuiString& /*key*/,
                                                           const CDuiString& /*cls*/) {
  // No value means that the window has no text to offer, which differs from offering an empty one.
  return std::nullopt;
}

LRESULT WindowImplBase::OnNcHitTest(POINT screenPt) {
  const POINT pt = ScreenToClient(screenPt);
  const RECT client = GetClientRect();
  const RECT caption = m_pm.GetCaptionRect();
  // A bottom of -1 stretches the caption over the whole client height. Only top and bottom of the
  // rectangle count, across the full width: with 0 and 30, y 29 is inside and y 30 is not.
  const int bottom = caption.bottom == -1 ? client.bottom : caption.bottom;
  if (pt.x >= client.left && pt.x < client.right && pt.y >= caption.top && pt.y < bottom) {
    CControlUI* control = m_pm.FindControl(pt);
    if (control != nullptr) {
      static const char16_t* const kStatic[] = {
          u"ControlUI",          u"LabelUI",     u"TextUI",    u"ContainerUI", u"VerticalLayoutUI",
          u"HorizontalLayoutUI", u"TabLayoutUI", u"GifAnimUI", u"ProgressUI",  u"AnimationTabLayoutUI"};
      // Only a control that does not use the mouse itself lets the window be dragged. The class
      // name must match exactly, so a control with a class name of its own is client area until it
      // is listed.
      const CDuiString cls = control->GetClass();
      for (const char16_t* s : kStatic) {
        if (cls == s) return HTCAPTION;
      }
    }
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<bool> alive = AliveFlag();
  bool handled = false;
  LRESULT r = HandleCustomMessage(msg, wParam, lParam, handled);
  // The custom handler may have deleted this object, so nothing of it is read unless the flag
  // still holds.
  if (handled || !*alive) return r;
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && GetOwner() != nullptr) {
    // Escape in a dialog (a window with an owner) presses its cancel button, or else its close
    // button, so that the dialog closes as that button closes it.
    static constexpr const char16_t* kEscapeButtons[] = {u"cancel_btn", u"CancelButton", u"popcancel",
                                                         u"btn_Motify_Cancel", u"closebtn", u"btn_close"};
    for (const char16_t* name : kEscapeButtons) {
      CControlUI* button = m_pm.FindControl(name);
      // The first usable button in list order wins. When none is visible and enabled, Escape goes
      // on to the paint manager like any other key.
      if (button == nullptr || !button->IsVisible() || !button->IsEnabled()) continue;
      m_pm.SendNotify(button, DUI_MSGTYPE_CLICK);
      return 0;
    }
  }
  if (msg == WM_SHOWWINDOW) {
    m_pm.NeedUpdate();
    return 0;
  }
  if (m_pm.MessageHandler(msg, wParam, lParam, r)) return r;
  // The paint manager may have run a click handler that deleted the window.
  if (!*alive) return 0;
  return DefWindowProc(msg, wParam, lParam);
}

// ---- functions on handles ----------------------------------------------------------------------

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostWindowMessage(hwnd, msg, wParam, lParam, {}, nullptr);
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any payload) {
  return PostWindowMessage(hwnd, msg, wParam, lParam, std::move(payload), nullptr);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendWindowMessage(hwnd, msg, wParam, lParam, {});
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any payload) {
  return SendWindowMessage(hwnd, msg, wParam, lParam, std::move(payload));
}

bool IsWindow(HWND hwnd) {
  std::lock_guard lock(Reg().mutex);
  // The answer holds only for this moment: on another thread the window may be gone before the
  // caller uses it.
  return hwnd != nullptr && Reg().windows.find(IdOf(hwnd)) != Reg().windows.end();
}

void DestroyOwnedWindows(HWND owner) {
  if (owner == nullptr) return;
  // Handles are collected in creation order and destroyed in reverse. If a main window owns a
  // dialog that owns a popup, the popup goes first, then the dialog; the main window itself stays.
  std::vector<HWND> owned;
  for (CWindowWnd* w : detail::AllWindows()) {
    int depth = 0;
    // Walks up the chain of owners, so indirectly owned windows are found too. The depth limit
    // ends the walk if owners ever form a ring.
    for (HWND o = w->GetOwner(); o != nullptr && depth < 64; ++depth) {
      if (o == owner) {
        owned.push_back(w->GetHWND());
        break;
      }
      CWindowWnd* next = detail::LookupWindow(o);
      o = next != nullptr ? next->GetOwner() : nullptr;
    }
  }
  // A window's destruction may take others with it: each is looked up again.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    if (CWindowWnd* w = detail::LookupWindow(*it)) w->DestroyWindow();
  }
}

HWND FindWindow(const CDuiString& className, const CDuiString& windowName) {
  for (CWindowWnd* w : detail::AllWindows()) {
    // An empty class or window name matches anything, and the oldest match wins. The window name
    // may be the one given to Create or the current title.
    if (!className.IsEmpty() && w->GetWindowClassName() != className) continue;
    if (!windowName.IsEmpty() && w->GetWindowName() != windowName && w->GetWindowText() != windowName)
      continue;
    return w->GetHWND();
  }
  return nullptr;
}

void PostQuitMessage(int exitCode) {
  // Posted, so it works from any thread and the messages and tasks already posted come first.
  PostToUiThread([exitCode] { QCoreApplication::exit(exitCode); });
}

void PostToUiThread(std::function<void()> task) {
  // Without an application object there is still no dispatcher after this, and the task is
  // dropped. On the UI thread, too, the task runs later from the event loop, not inside this call.
  EnsureDispatcher();
  PostToDispatcher(new TaskEvent(std::move(task)));
}

UiDispatcher& UiThreadDispatcher() {
  class EventLoop final : public UiDispatcher {
   public:
    void Post(std::function<void()> task) override { PostToUiThread(std::move(task)); }
  };
  static EventLoop loop;
  return loop;
}

bool IsUiThread() {
  // False as well while there is no application object.
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void SystemMessageBox(HWND owner, const CDuiString& text, const CDuiString& caption) {
  // A hook replaces the box entirely and is asked first, on the offscreen platform too.
  if (MessageBoxHook()) {
    MessageBoxHook()(owner, text, caption);
    return;
  }
  // Nobody could see or close a box on the offscreen platform: the text goes to the log.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    LogInfo("message box: " + caption.ToUtf8() + ": " + text.ToUtf8());
    return;
  }
  CWindowWnd* w = CWindowWnd::FromHandle(owner);
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                  w != nullptr ? w->widget() : nullptr);
  // Runs its own event loop and returns when the box is closed, so messages, timers and tasks go
  // on being handled meanwhile.
  box.exec();
}

void SetSystemMessageBoxHook(SystemMessageBoxHook hook) { MessageBoxHook() = std::move(hook); }

RECT GetWorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 1024, 768};
  return FromQRect(screen->availableGeometry());
}

POINT GetCursorPos() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

// ---- application ------------------------------------------------------------------------------

struct CSkinApplication::Impl {
  // Stays null when an application object already existed; that one belongs to someone else.
  std::unique_ptr<SkinQtApplication> app;
  // Fills the font database while the main thread builds the window: the first text the
  // window lays out would otherwise wait for it on the main thread (fontconfig reads its
  // configuration and lists every font). The database keeps its own lock, so a text laid
  // out meanwhile waits for the list only. Joined before the application object goes.
  std::thread fontList;
};

CSkinApplication::CSkinApplication(int& argc, char** argv) : m_impl(std::make_unique<Impl>()) {
  // An application object that already exists is used as it is, and its names and settings are
  // left alone.
  if (QCoreApplication::instance() == nullptr) {
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // The desktop ties the windows to the program's menu entry (its icon, its name, its
    // launcher) by these, whatever name the program was started by: on X11 the windows' class
    // is the application name (the entry's StartupWMClass), on Wayland their app id is the
    // desktop file name.
    const std::string_view command = ProgramCommandName();
    const std::string_view entry = ProgramDesktopFileName();
    QCoreApplication::setApplicationName(QString::fromUtf8(command.data(), static_cast<qsizetype>(command.size())));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
    m_impl->app = std::make_unique<SkinQtApplication>(argc, argv);
    // Closing the last window does not end the program; PostQuitMessage does.
    QApplication::setQuitOnLastWindowClosed(false);
    m_impl->fontList = std::thread([] {
      NameThisThread("font list");
      QFontDatabase::families();
    });
  }
  // Made now, on the main thread, so that other threads find it when they post their first message
  // or task.
  EnsureDispatcher();
}

CSkinApplication::~CSkinApplication() {
  // Destroying a thread that is still joinable would terminate the program, and the list must be
  // finished while the application object still exists.
  if (m_impl->fontList.joinable()) m_impl->fontList.join();
}

}  // namespace zorv

// ---- testing hooks ------------------------------------------------------------------------------

#include "skin/SkinTesting.h"

namespace zorv {

QWidget* WidgetOfControl(CControlUI* control) { return control != nullptr ? control->widget() : nullptr; }

std::optional<DrawnText> DrawnTextOf(CControlUI* control) {
  // No value comes back for a null control, an empty text, a control without a text placement or
  // an empty rectangle.
  if (control == nullptr || control->GetText().IsEmpty()) return std::nullopt;
  const std::optional<CControlUI::TextPlacement> placed = control->GetTextPlacement();
  if (!placed || placed->rc.IsEmpty()) return std::nullopt;
  const QFont font = detail::FontOf(control->GetManager(), placed->font);
  const QRect rect = ToQRect(placed->rc);
  // Lays the text out with the control's own font, rectangle and style, and returns the laid-out
  // text, which need not equal GetText.
  const detail::TextLayout shown = detail::LayOutText(font, rect, ToQString(control->GetText()), placed->style);
  return DrawnText{shown.text, rect, shown.flags, font};
}

QWidget* WidgetOfWindow(CWindowWnd* window) { return window != nullptr ? window->widget() : nullptr; }

QWidget* NativeFieldOf(CControlUI* edit) {
  // The field is a line edit directly inside the edit control's widget; null for any other
  // control, or while no such child exists.
  if (dynamic_cast<CEditUI*>(edit) == nullptr || edit->widget() == nullptr) return nullptr;
  return edit->widget()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace zorv
