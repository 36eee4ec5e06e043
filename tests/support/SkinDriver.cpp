/*
 * Drives skin windows from tests: it turns a control's place into Qt mouse, wheel and key events,
 * runs the event loop so that the program can answer, and reads back notes, texts and pictures.
 * Input aimed at a control goes to the child widget under its centre. PressAt, MoveTo and
 * ReleaseAt share one remembered widget, so a drag has to run in that order. WaitFor polls while
 * events are handled; WhenIdle, WhenWindowShown and AnswerMessageBox return at once and act from a
 * later run of the event loop, so they are called before the step they answer.
 */
#include "SkinDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "skin/SkinTesting.h"

namespace zorv {

// GoogleTest looks PrintTo up in the namespace of the printed type, hence zorv here and not
// zorv::test.
void PrintTo(const RECT& rc, std::ostream* os) {
  *os << "(" << rc.left << "," << rc.top << ")-(" << rc.right << "," << rc.bottom << ")";
}
void PrintTo(const POINT& pt, std::ostream* os) { *os << "(" << pt.x << "," << pt.y << ")"; }
void PrintTo(const CDuiString& text, std::ostream* os) { *os << '"' << text.ToUtf8() << '"'; }

}  // namespace zorv

namespace zorv::test {

// ---- window ------------------------------------------------------------------------------------

SkinTestWindow::SkinTestWindow(CDuiString skin, CDuiString className)
    : skin_(std::move(skin)), className_(std::move(className)) {}

void SkinTestWindow::Notify(TNotifyUI& msg) {
  // The names are copied before the hook runs, so the note stays readable after its control is
  // gone.
  notes.push_back({msg.sType.str(), msg.sSenderName.str(), msg.wParam, msg.lParam});
  // The token outlives the sender and so can tell, after the hook, whether the control still
  // exists; the bare pointer could not.
  std::shared_ptr<const bool> alive = msg.pSender != nullptr ? msg.pSender->AliveToken() : nullptr;
  if (onNotify) onNotify(msg);
  // The hook may have removed the sender.
  if (alive && !*alive) msg.pSender = nullptr;
  if (baseNotify) WindowImplBase::Notify(msg);
}

LRESULT SkinTestWindow::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  messages.push_back({msg, wParam, lParam});
  // Without a hook the message is only recorded and reported as not handled; a hook sets the flag
  // to claim it.
  handled = false;
  if (onMessage) return onMessage(msg, wParam, lParam, handled);
  return 0;
}

CControlUI* SkinTestWindow::CreateControl(const CDuiString& className) {
  return onCreateControl ? onCreateControl(className) : nullptr;
}

std::optional<CDuiString> SkinTestWindow::QueryControlText(const CDuiString& key, const CDuiString& /*cls*/) {
  return onQueryText ? onQueryText(key) : std::nullopt;
}

CControlUI* SkinTestWindow::Find(const char16_t* name) {
  CControlUI* c = m_pm.FindControl(name);
  // The test is marked as failed but goes on, so the caller still gets null and has to expect it.
  if (c == nullptr) ADD_FAILURE() << "no control named " << CDuiString(name).ToUtf8();
  return c;
}

// Notes keep their order of arrival: a click from "ok" and a timer from "t" give "click:ok
// timer:t", or "click:ok" with timer in `skip`.
std::string SkinTestWindow::NoteLog(std::vector<std::u16string> skip) const {
  std::string log;
  for (const Note& n : notes) {
    if (std::find(skip.begin(), skip.end(), n.type) != skip.end()) continue;
    if (!log.empty()) log += ' ';
    log += CDuiString(n.type).ToUtf8() + ":" + CDuiString(n.sender).ToUtf8();
  }
  return log;
}

std::vector<SkinTestWindow::Message> SkinTestWindow::MessagesOf(UINT msg) const {
  std::vector<Message> out;
  for (const Message& m : messages) {
    if (m.msg == msg) out.push_back(m);
  }
  return out;
}

std::unique_ptr<SkinTestWindow> ShowSkinWindow(const CDuiString& skin, HWND owner) {
  auto window = std::make_unique<SkinTestWindow>(skin);
  window->Create(owner, u"test", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
  SkinTestWindow* w = window.get();
  // Clicks are aimed by the places of the controls, which the first layout sets, so the window is
  // handed out only after waiting for it.
  WaitFor([w] { return w->PaintManager().IsFirstLayoutDone(); });
  ProcessEvents();
  return window;
}

// ---- event loop -------------------------------------------------------------------------------

void ProcessEvents(int ms) {
  // Handling one event may post another, so several rounds run to let such chains settle.
  for (int i = 0; i < 20; ++i) {
    // processEvents does not carry out a deleteLater made outside a running event loop, so
    // deferred deletes are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (ms > 0) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QThread::msleep(1);
    }
  }
}

namespace {
// A wait gives up only when what it waits for plainly is not coming. Under ThreadSanitizer
// everything runs several times slower (more so on a loaded machine), so the same wait allows
// more time there; a condition that holds ends the wait at once either way.
#if defined(__SANITIZE_THREAD__)
constexpr int kWaitScale = 5;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang tells of ThreadSanitizer through __has_feature, GCC through the macro tested first. The
// nested #if spares compilers that lack __has_feature from parsing it.
constexpr int kWaitScale = 5;
#else
constexpr int kWaitScale = 1;
#endif
#else
constexpr int kWaitScale = 1;
#endif
}  // namespace

// The condition is tested before the clock, so one that already holds returns true without
// handling a single event. With a scale of 5, a timeout of 2000 ms allows 10000 ms.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  const qint64 limit = static_cast<qint64>(timeoutMs) * kWaitScale;
  while (!condition()) {
    if (t.elapsed() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

// The zero timer fires from the event loop, so the action never runs inside this call but in a
// later ProcessEvents, WaitFor or nested loop.
void WhenIdle(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// Looks for the window every 5 ms from the event loop. As it returns at once, it can be set up
// before a call that opens a modal window and blocks until that is closed.
void WhenWindowShown(const CDuiString& className, std::function<void(WindowImplBase&)> action,
                     int timeoutMs, bool required) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(className, {})));
    // A window can be found before it is shown and laid out, when its controls cannot be clicked
    // by place yet, so all three are asked for.
    const bool ready =
        window != nullptr && window->IsWindowVisible() && window->PaintManager().IsFirstLayoutDone();
    if (!ready && clock->elapsed() < timeoutMs) return;
    // Stopped before the action, which may run the event loop itself: another tick there would act
    // a second time and use the deleted clock. The timer is the sender of this call, so its own
    // deletion is deferred.
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (!ready) {
      if (required) ADD_FAILURE() << "no window of class " << className.ToUtf8() << " showed up";
      return;
    }
    action(*window);
  });
  timer->start();
}

// ---- input ---------------------------------------------------------------------------------------

namespace {

// The widget that gets an event, with the point in that widget's coordinates and on the screen. A
// null widget means that the window has none.
struct Target {
  QWidget* widget = nullptr;
  QPoint local;
  QPoint global;
};

// `pt` is in window coordinates. With a child at (100,50), the point (110,60) gives that child and
// local (10,10); where no child lies, the window's own widget is the target.
Target TargetAt(CWindowWnd& window, POINT pt) {
  QWidget* top = WidgetOfWindow(&window);
  Target t;
  if (top == nullptr) return t;
  const QPoint p(pt.x, pt.y);
  QWidget* child = top->childAt(p);
  t.widget = child != nullptr ? child : top;
  t.local = t.widget->mapFrom(top, p);
  t.global = top->mapToGlobal(p);
  return t;
}

// The widget that took the last press, one for all windows. QPointer turns null when the widget is
// deleted in mid-drag, and moves and releases then fall back to the widget under the point.
QPointer<QWidget>& Grabber() {
  static QPointer<QWidget> grabber;
  return grabber;
}

// `button` is the one that changed, `buttons` those down afterwards: left and left for a press,
// left and none for its release, none and left for a drag move. sendEvent delivers before it
// returns, so the event can live on the stack.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  if (widget == nullptr) return;
  QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

CWindowWnd* WindowOf(CControlUI* control) {
  if (control == nullptr || control->GetManager() == nullptr) return nullptr;
  return control->GetManager()->GetWindow();
}

}  // namespace

// Does not run the event loop: what the press posts waits until the caller handles events.
void PressAt(CWindowWnd& window, POINT pt) {
  const Target t = TargetAt(window, pt);
  Grabber() = t.widget;
  SendMouse(t.widget, QEvent::MouseButtonPress, t.local, t.global, Qt::LeftButton, Qt::LeftButton);
}

void MoveTo(CWindowWnd& window, POINT pt, bool leftDown) {
  QWidget* top = WidgetOfWindow(&window);
  if (top == nullptr) return;
  // While a button is down, the widget that took the press gets the moves, as Qt does.
  QWidget* target = leftDown && Grabber() != nullptr ? Grabber().data() : TargetAt(window, pt).widget;
  if (target == nullptr) return;
  const QPoint p(pt.x, pt.y);
  SendMouse(target, QEvent::MouseMove, target->mapFrom(top, p), top->mapToGlobal(p), Qt::NoButton,
            leftDown ? Qt::LeftButton : Qt::NoButton);
}

void ReleaseAt(CWindowWnd& window, POINT pt) {
  QWidget* top = WidgetOfWindow(&window);
  if (top == nullptr) return;
  QWidget* target = Grabber() != nullptr ? Grabber().data() : TargetAt(window, pt).widget;
  // Forgotten before the null test, or later moves with the button down would still go to the old
  // widget.
  Grabber() = nullptr;
  if (target == nullptr) return;
  const QPoint p(pt.x, pt.y);
  SendMouse(target, QEvent::MouseButtonRelease, target->mapFrom(top, p), top->mapToGlobal(p), Qt::LeftButton,
            Qt::NoButton);
}

void ClickAt(CWindowWnd& window, POINT pt, bool right) {
  const Target t = TargetAt(window, pt);
  if (t.widget == nullptr) return;
  const Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
  // The press may delete its widget, for instance by closing a window; the QPointer is then null
  // and the release is dropped.
  QPointer<QWidget> target = t.widget;
  SendMouse(target, QEvent::MouseButtonPress, t.local, t.global, b, b);
  if (target != nullptr) SendMouse(target, QEvent::MouseButtonRelease, t.local, t.global, b, Qt::NoButton);
  ProcessEvents();
}

// In window coordinates, halves cut off: (10,20)-(21,40) gives (15,30).
POINT CenterOf(CControlUI* control) {
  const RECT& rc = control->GetPos();
  return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void Click(CControlUI* control) {
  CWindowWnd* w = WindowOf(control);
  if (w == nullptr) {
    ADD_FAILURE() << "Click: the control has no window";
    return;
  }
  // The pointer arrives before it presses, so the control sees the hover first, as with a real
  // mouse.
  MoveTo(*w, CenterOf(control));
  ClickAt(*w, CenterOf(control));
}

void RightClick(CControlUI* control) {
  CWindowWnd* w = WindowOf(control);
  // Unlike Click, this returns without a test failure when the control has no window; DoubleClick,
  // Hover, Wheel and DragSlider do the same.
  if (w == nullptr) return;
  ClickAt(*w, CenterOf(control), true);
}

void DoubleClick(CControlUI* control) {
  CWindowWnd* w = WindowOf(control);
  if (w == nullptr) return;
  const Target t = TargetAt(*w, CenterOf(control));
  QPointer<QWidget> target = t.widget;
  SendMouse(target, QEvent::MouseButtonPress, t.local, t.global, Qt::LeftButton, Qt::LeftButton);
  SendMouse(target, QEvent::MouseButtonRelease, t.local, t.global, Qt::LeftButton, Qt::NoButton);
  // Qt delivers the second press of a double click as a DblClick event in place of a plain press.
  // Any of these events may delete the widget; SendMouse skips the rest when the QPointer is null.
  SendMouse(target, QEvent::MouseButtonDblClick, t.local, t.global, Qt::LeftButton, Qt::LeftButton);
  SendMouse(target, QEvent::MouseButtonRelease, t.local, t.global, Qt::LeftButton, Qt::NoButton);
  ProcessEvents();
}

void Hover(CControlUI* control) {
  CWindowWnd* w = WindowOf(control);
  if (w == nullptr) return;
  MoveTo(*w, CenterOf(control));
  ProcessEvents();
}

void Wheel(CControlUI* control, int delta) {
  CWindowWnd* w = WindowOf(control);
  if (w == nullptr) return;
  const Target t = TargetAt(*w, CenterOf(control));
  if (t.widget == nullptr) return;
  // The delta is an angle in eighths of a degree: 120 is one notch of a common wheel, and positive
  // values turn it away from the user.
  QWheelEvent event(QPointF(t.local), QPointF(t.global), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(t.widget, &event);
  ProcessEvents();
}

void TypeText(CControlUI* edit, const std::u16string& text) {
  Click(edit);
  QWidget* field = NativeFieldOf(edit);
  if (field == nullptr) {
    ADD_FAILURE() << "TypeText: not an edit";
    return;
  }
  // Sent key by key, so the field's own key handling runs for each character. The text is added to
  // what the field holds; EnterText empties it first.
  QTest::keyClicks(field, QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  ProcessEvents();
}

void EnterText(CWindowWnd& window, CPaintManagerUI& pm, const char16_t* edit, const std::u16string& text) {
  CControlUI* c = pm.FindControl(edit);
  if (c == nullptr) {
    ADD_FAILURE() << "EnterText: no control " << CDuiString(edit).ToUtf8();
    return;
  }
  Click(c);
  c->SetText(u"");
  TypeText(c, text);
  PressKey(window, Qt::Key_Return);
  ProcessEvents();
}

void PressKey(CWindowWnd& window, int qtKey) {
  // The focus is the application's and may lie in another window, hence the check below that it
  // belongs to this one.
  QWidget* target = QApplication::focusWidget();
  QWidget* top = WidgetOfWindow(&window);
  // With no window active (a small window over it just closed, and no window manager to
  // give the activation back) the key goes where the window's own focus is, as it would once
  // the user's click activated the window.
  if (target == nullptr || top == nullptr || (target != top && !top->isAncestorOf(target))) {
    target = top != nullptr && top->focusWidget() != nullptr ? top->focusWidget() : top;
  }
  if (target == nullptr) return;
  QTest::keyClick(target, static_cast<Qt::Key>(qtKey));
  ProcessEvents();
}

void DragSlider(CSliderUI* slider, int toValue, int steps) {
  CWindowWnd* w = WindowOf(slider);
  if (w == nullptr) return;
  const RECT thumb = slider->GetThumbRect();
  const POINT start{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  const RECT& rc = slider->GetPos();
  const SIZE ts = slider->GetThumbSize();
  // At least 1, so that a slider whose limits are equal does not divide by zero below.
  const long range = std::max(1, slider->GetMaxValue() - slider->GetMinValue());
  const long part = std::clamp(toValue, slider->GetMinValue(), slider->GetMaxValue()) - slider->GetMinValue();
  POINT end = start;
  if (slider->IsHorizontal()) {
    // The thumb's centre travels the slider's length less one thumb. With left 100, width 220,
    // thumb 20 and limits 0 to 100, the value 25 gives 100 + 10 + 200 * 25 / 100 = 160.
    end.x = rc.left + ts.cx / 2 + static_cast<int>((rc.Width() - ts.cx) * part / range);
  } else {
    // A vertical slider counts from the bottom: with bottom 300, height 220 and the same thumb and
    // limits, 25 gives 300 - 10 - 50 = 240.
    end.y = rc.bottom - ts.cy / 2 - static_cast<int>((rc.Height() - ts.cy) * part / range);
  }
  MoveTo(*w, start);
  PressAt(*w, start);
  // The moves divide the way evenly and the last one lands exactly on `end`: from 110 to 160 in 5
  // steps, x is 120, 130, 140, 150, 160.
  for (int i = 1; i <= steps; ++i) {
    const POINT p{start.x + (end.x - start.x) * i / steps, start.y + (end.y - start.y) * i / steps};
    MoveTo(*w, p, true);
  }
  ReleaseAt(*w, end);
  ProcessEvents();
}

void ChooseComboItem(CComboUI* combo, int index) {
  Click(combo);
  ProcessEvents();
  auto* menu = WidgetOfControl(combo)->findChild<QMenu*>();
  if (menu == nullptr) {
    ADD_FAILURE() << "ChooseComboItem: the drop-down did not open";
    return;
  }
  // The drop-down lists the visible rows in order.
  int visibleIndex = 0;
  // `index` counts hidden rows too: with row 1 hidden, index 3 is entry 2 of the drop-down.
  for (int i = 0; i < index; ++i) {
    if (combo->GetItemAt(i) != nullptr && combo->GetItemAt(i)->IsOwnVisible()) ++visibleIndex;
  }
  const QList<QAction*> actions = menu->actions();
  if (visibleIndex >= actions.size()) {
    ADD_FAILURE() << "ChooseComboItem: no row " << index;
    return;
  }
  // The entry is triggered directly, without the mouse. That does not close the menu, so it is
  // closed by hand.
  actions[visibleIndex]->trigger();
  menu->close();
  ProcessEvents();
}

namespace {
// The item of that name in the menu open now, if one shows it.
std::pair<QMenu*, QAction*> OpenMenuItem(const QString& name) {
  // An open menu is a top-level widget of its own. Items are matched by object name, not by their
  // shown text, and hidden menus and items are passed over.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(window);
    if (menu == nullptr || !menu->isVisible()) continue;
    for (QAction* action : menu->actions()) {
      if (action->objectName() == name && action->isVisible()) return {menu, action};
    }
  }
  return {nullptr, nullptr};
}
}  // namespace

// Clicks in the menu that is open now and does not wait for one; ChooseFromMenu opens it first.
bool ChooseMenuItem(const char16_t* item) {
  const QString name = QString::fromUtf16(item);
  const auto [menu, action] = OpenMenuItem(name);
  if (menu == nullptr) {
    ADD_FAILURE() << "ChooseMenuItem: no open menu shows the item " << name.toStdString();
    return false;
  }
  const QPoint at = menu->actionGeometry(action).center();
  QTest::mouseMove(menu, at);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
  ProcessEvents();
  return true;
}

bool ChooseFromMenu(CControlUI* opener, const char16_t* item) {
  const QString name = QString::fromUtf16(item);
  const auto menuShows = [&] { return OpenMenuItem(name).first != nullptr; };
  // A click opens a new menu in place of one still on its way, so each click has its while.
  bool shown = menuShows();
  // No click is made when the item already shows. Otherwise up to five clicks get 2000 ms each,
  // times the wait scale.
  for (int click = 0; click < 5 && !shown; ++click) {
    // A row of a tree opens its menu with the right button, any other control with the left.
    opener->GetInterface(u"TreeNode") != nullptr ? RightClick(opener) : Click(opener);
    shown = WaitFor(menuShows, 2000);
  }
  if (!shown) {
    QStringList open;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) open << (window->metaObject()->className() + QString(":") + window->objectName());
    }
    ADD_FAILURE() << "ChooseFromMenu: the click opened no menu with the item " << name.toStdString()
                  << " (opener visible " << opener->IsVisible() << ", enabled " << opener->IsEnabled()
                  << "; windows shown: " << open.join(u' ').toStdString() << ")";
    return false;
  }
  return ChooseMenuItem(item);
}

// Chooses the row as a user does, with wheel and mouse, where ChooseComboItem triggers it
// directly. The result is whether the combo then has that row selected.
bool ClickComboItem(CComboUI* combo, int index) {
  Click(combo);
  ProcessEvents();
  QMenu* menu = nullptr;
  // The combo may own menus that are not open, so only a visible one counts.
  for (QMenu* m : WidgetOfControl(combo)->findChildren<QMenu*>()) {
    if (m->isVisible()) menu = m;
  }
  if (menu == nullptr) {
    ADD_FAILURE() << "ClickComboItem: the drop-down did not open";
    return false;
  }
  int visibleIndex = 0;
  for (int i = 0; i < index; ++i) {
    if (combo->GetItemAt(i) != nullptr && combo->GetItemAt(i)->IsOwnVisible()) ++visibleIndex;
  }
  const QList<QAction*> actions = menu->actions();
  if (visibleIndex >= actions.size()) return false;
  QAction* row = actions[visibleIndex];
  // The wheel, a notch at a time, until the row lies wholly inside the drop-down.
  for (int notch = 0; notch < 60 && !menu->rect().contains(menu->actionGeometry(row)); ++notch) {
    // A row above the top edge needs the wheel turned up, any other down. The limit of 60 notches
    // ends the loop for a row that never fits.
    const int delta = menu->actionGeometry(row).top() < 0 ? 120 : -120;
    const QPoint at = menu->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(menu->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(menu, &wheel);
    ProcessEvents();
  }
  const QRect place = menu->actionGeometry(row);
  // A row still partly outside is not clicked, as its centre may lie beyond the menu.
  if (!menu->rect().contains(place)) {
    menu->close();
    ProcessEvents();
    return false;
  }
  QTest::mouseMove(menu, place.center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, place.center());
  ProcessEvents();
  // A click that the row did not take leaves the menu open, and it would stay in the way of later
  // input.
  if (menu->isVisible()) menu->close();
  ProcessEvents();
  return combo->GetCurSel() == index;
}

// A missing control and an empty text both give "", so use Find where the difference matters.
std::u16string TextOf(CControlUI* control) { return control != nullptr ? control->GetText().str() : u""; }

std::vector<std::string> TakeMessageBoxes() {
  std::vector<std::string> texts;
  for (int guard = 0; guard < 10; ++guard) {
    const HWND h = FindWindow(u"MsgWnd", u"");
    if (h == nullptr) break;
    auto* box = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(h));
    if (box == nullptr) break;
    texts.push_back(CDuiString(TextOf(box->PaintManager().FindControl(u"MessageText"))).ToUtf8());
    // Each box is closed before the next search, which would otherwise find the same one again. No
    // button is pressed, and at most ten boxes are taken.
    box->DestroyWindow();
    ProcessEvents();
  }
  return texts;
}

// `seen` is filled in later, when the box shows, so it has to live until then. Its fields are left
// untouched when no box comes.
void AnswerMessageBox(bool confirm, AnsweredBox* seen) {
  WhenWindowShown(u"MsgWnd", [confirm, seen](WindowImplBase& box) {
    CPaintManagerUI& pm = box.PaintManager();
    // All is read before the click, which may destroy the box and its controls.
    if (seen != nullptr) {
      seen->shown = true;
      seen->title = TextOf(pm.FindControl(u"MessageTitle"));
      seen->text = TextOf(pm.FindControl(u"MessageText"));
      seen->buttons.clear();
      for (const char16_t* name : {u"cancel_btn", u"confirm_btn"}) {
        CControlUI* button = pm.FindControl(name);
        if (button != nullptr && button->IsVisible()) seen->buttons.push_back(TextOf(button));
      }
    }
    Click(pm.FindControl(confirm ? u"confirm_btn" : u"cancel_btn"));
  });
}

// Anything that is neither an option nor a list item, null included, counts as not selected.
bool IsSelected(CControlUI* control) {
  if (auto* option = dynamic_cast<COptionUI*>(control)) return option->IsSelected();
  if (auto* item =
          control != nullptr ? static_cast<IListItemUI*>(control->GetInterface(u"ListItem")) : nullptr) {
    return item->IsSelected();
  }
  return false;
}

// ---- pictures ----------------------------------------------------------------------------------

QImage Grab(CWindowWnd& window) {
  // Pending layouts and repaints are handled first, so that the picture shows the present state.
  ProcessEvents();
  QWidget* top = WidgetOfWindow(&window);
  return top != nullptr ? top->grab().toImage() : QImage();
}

QImage GrabControl(CControlUI* control) {
  ProcessEvents();
  QWidget* w = WidgetOfControl(control);
  return w != nullptr ? w->grab().toImage() : QImage();
}

namespace {

double RelativeLuminance(QRgb c) {
  // Undoes the sRGB curve of one channel, since the weights below hold for linear light. Black
  // gives 0 and white 1.
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, equal colours
// 1.
double ContrastRatio(QRgb a, QRgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Takes the most frequent colour as the background and returns the highest contrast another colour
// has with it, so the paler edge pixels of smoothed text do not lower the result. A picture of one
// colour gives 1, a null picture 0.
double TextContrast(const QImage& image) {
  if (image.isNull()) return 0;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> counts;
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // The top byte is masked off so that pixels are grouped by colour alone.
    for (int x = 0; x < img.width(); ++x) ++counts[line[x] & 0xFFFFFFu];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) best = std::max(best, ContrastRatio(background, it.key()));
  return best;
}

int CountColors(const QImage& image, QRect area) {
  if (image.isNull()) return 0;
  // Alpha is kept here, so one colour at two opacities counts twice.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  // A null area means the whole picture. Any other is cut to the picture, since scan lines outside
  // it must not be read; with nothing left the count is 0.
  if (area.isNull()) area = img.rect();
  area = area.intersected(img.rect());
  QSet<QRgb> colors;
  // QRect's bottom and right are the last row and column inside it, hence <= in both loops.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) colors.insert(line[x]);
  }
  return static_cast<int>(colors.size());
}

}  // namespace zorv::test
