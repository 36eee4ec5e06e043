/*
 * Runs the control tree of a skinned window: it turns window messages into control events, passes
 * notifications to the registered notifiers, finds controls by name or point, and sets up layout,
 * timers and deletion. Work that must not happen on the spot (layout, posted notifications,
 * deletion) goes as events to a helper QObject, the agent, which calls back into the manager. Init
 * creates that agent, so it has to come before timers, posted notifications and after-paint tasks.
 * Controls can die inside their own handlers, so code that uses a control after an event first
 * checks its alive token. Paths, the Qt style sheet and the list of managers are shared by the
 * whole process.
 */
#include "skin/UIManager.h"

#include <QFile>

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QToolTip>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "skin/SkinPrivate.h"
#include "skin/UIContainer.h"
#include "skin/WindowImplBase.h"

namespace zorv {
namespace {

// Held as a function-local static, so it is built on first use and does not depend on the order in
// which source files initialise their globals.
CDuiString& InstancePath() {
  static CDuiString path;
  return path;
}

CDuiString& ResourcePath() {
  static CDuiString path;
  return path;
}

// The living managers in order of creation: the constructor adds itself and the destructor takes
// itself out, so ReloadText and ReloadSkin can reach each window.
std::vector<CPaintManagerUI*>& Managers() {
  static std::vector<CPaintManagerUI*> managers;
  return managers;
}

// Milliseconds since the first call, not since the system started, so values are good for
// comparing with each other and nothing else. The cast to DWORD makes them wrap to 0 after about
// 49.7 days.
DWORD Timestamp() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<DWORD>(clock.elapsed());
}

// Gives paths one form that file names can be appended to: "C:\skin" becomes "C:/skin/". An empty
// path stays empty, as a lone slash would mean the root folder.
CDuiString WithSlash(const CDuiString& path) {
  CDuiString p = path;
  p.Replace(u"\\", u"/");
  if (!p.IsEmpty() && p[p.GetLength() - 1] != u'/') p += u'/';
  return p;
}

CDuiString LowerName(const CDuiString& name) {
  CDuiString n = name;
  n.MakeLower();
  return n;
}

// Events the manager posts to itself.
enum class AgentEvent { Layout = QEvent::User + 101, Notify, Cleanup };

// Carries its own copy of the notification, since the poster's message may be gone by the time the
// event is handled. The token tells then whether the sender still lives; it is null when there was
// no sender.
struct NotifyEvent : QEvent {
  NotifyEvent(TNotifyUI m, std::shared_ptr<const bool> alive)
      : QEvent(static_cast<QEvent::Type>(AgentEvent::Notify)),
        msg(std::move(m)),
        senderAlive(std::move(alive)) {}
  TNotifyUI msg;
  std::shared_ptr<const bool> senderAlive;
};

// Receives the manager's posted events and is the parent of its timers. It can outlive the manager
// for a short while, because the destructor detaches it and leaves the deletion to the event loop;
// hence the null checks on manager_.
class ManagerAgent : public QObject {
 public:
  explicit ManagerAgent(CPaintManagerUI* manager) : manager_(manager) {}
  bool event(QEvent* e) override;
  // Watches the window's widget for its first paint.
  bool eventFilter(QObject* watched, QEvent* e) override;
  // The manager is going away: pending work is dropped.
  void Detach() { manager_ = nullptr; }
  // Runs the tasks kept for after the first paint.
  void RunAfterPaint();

 private:
  CPaintManagerUI* manager_;
};

CControlUI* CollectUpdates(CControlUI* control, void* data) {
  if (!control->IsUpdateNeeded()) return nullptr;
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return control;
}

CControlUI* FindFromPoint(CControlUI* control, void* data) {
  return control->GetPos().Contains(*static_cast<const POINT*>(data)) ? control : nullptr;
}

CControlUI* FindFromName(CControlUI* control, void* data) {
  return control->GetName() == *static_cast<const CDuiString*>(data) ? control : nullptr;
}

struct ClassSearch {
  CDuiString className;
  std::vector<CControlUI*>* found;
};

// Returns nullptr even for a match so that the walk goes on to the end; the matches are handed
// back through the vector in ClassSearch.
CControlUI* FindFromClass(CControlUI* control, void* data) {
  auto* search = static_cast<ClassSearch*>(data);
  if (control->GetClass() == search->className) search->found->push_back(control);
  return nullptr;
}

CControlUI* CollectAll(CControlUI* control, void* data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return nullptr;
}

}  // namespace

// ---- text source ----------------------------------------------------------------------------

CResourceManager* CResourceManager::GetInstance() {
  static CResourceManager instance;
  return &instance;
}

// Asks the window itself first, then the shared source, and falls back on the key. A key that
// neither knows, say "ok_button", is therefore shown as the text "ok_button".
CDuiString CResourceManager::TextFor(const CDuiString& key, const CDuiString& controlClass,
                                     const CPaintManagerUI* manager) const {
  auto* own = manager != nullptr ? dynamic_cast<IQueryControlText*>(manager->GetWindow()) : nullptr;
  // When the window is also the shared source it is skipped here, so the same object is not asked
  // twice for a key it does not know.
  if (own != nullptr && own != m_source) {
    if (std::optional<CDuiString> text = own->QueryControlText(key, controlClass)) return *text;
  }
  if (m_source != nullptr) {
    if (std::optional<CDuiString> text = m_source->QueryControlText(key, controlClass)) return *text;
  }
  return key;
}

void CResourceManager::ReloadText() {
  for (CPaintManagerUI* pm : Managers()) ReloadText(*pm);
}

void CResourceManager::ReloadText(CPaintManagerUI& manager) {
  if (!manager.GetTitleKey().IsEmpty() && manager.GetWindow() != nullptr) {
    manager.GetWindow()->SetWindowText(GetInstance()->TextFor(manager.GetTitleKey(), u"Window", &manager));
  }
  if (manager.GetRoot() == nullptr) return;
  // The controls are gathered before any text changes, so the walk is already over when ReloadText
  // starts to alter them.
  std::vector<CControlUI*> all;
  manager.GetRoot()->FindControl(CollectAll, &all, UIFIND_ALL);
  for (CControlUI* c : all) c->ReloadText();
}

// ---- manager ----------------------------------------------------------------------------------

bool ManagerAgent::event(QEvent* e) {
  // After Detach the agent's own events are swallowed. Layout has the lowest number of the three
  // (User + 101, followed by 102 and 103), so one comparison covers them, while Qt's deferred
  // delete, which is numbered below User, still gets through and frees the agent.
  if (manager_ == nullptr && e->type() >= static_cast<QEvent::Type>(AgentEvent::Layout)) return true;
  switch (static_cast<AgentEvent>(e->type())) {
    case AgentEvent::Layout:
      // Cleared before the layout runs: a NeedUpdate made during it must be able to post a fresh
      // event.
      manager_->impl().layoutPosted = false;
      manager_->UpdateLayout();
      return true;
    case AgentEvent::Notify: {
      auto* ne = static_cast<NotifyEvent*>(e);
      // The sender may have been deleted while the event was waiting. Its pointer is then dropped,
      // but sSenderName keeps the name noted at posting time, since SendNotify refreshes it just
      // for a living sender. Mouse position and time are stamped again on delivery.
      if (ne->senderAlive && !*ne->senderAlive) ne->msg.pSender = nullptr;
      manager_->SendNotify(ne->msg, false);
      return true;
    }
    case AgentEvent::Cleanup: {
      auto& list = manager_->impl().delayedCleanup;
      manager_->impl().cleanupPosted = false;
      std::vector<CControlUI*> doomed;
      // The list is emptied before anything is deleted. A destructor that hands over another
      // control adds it to the fresh list and, as the flag is already cleared, posts a new event
      // for it.
      doomed.swap(list);
      for (CControlUI* c : doomed) delete c;
      return true;
    }
  }
  return QObject::event(e);
}

// Returns false on each path, so the paint itself goes ahead; the filter takes itself off after
// the first one.
bool ManagerAgent::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::Paint || manager_ == nullptr || manager_->impl().painted) return false;
  manager_->impl().painted = true;
  watched->removeEventFilter(this);
  // Once the whole pass is over: the controls' widgets paint in the same pass, after this one.
  if (!manager_->impl().afterPaint.empty()) QTimer::singleShot(0, this, [this] { RunAfterPaint(); });
  return false;
}

void ManagerAgent::RunAfterPaint() {
  if (manager_ == nullptr) return;
  std::vector<std::function<void()>> tasks;
  // Tasks are taken out before they run, so one that queues another task does not alter the vector
  // being walked; RunAfterFirstPaint schedules a new run for it. A second timer that fires later
  // finds an empty list and does nothing.
  tasks.swap(manager_->impl().afterPaint);
  for (auto& task : tasks) {
    if (manager_ == nullptr) return;  // an earlier task closed the window
    task();
  }
}

namespace detail {
namespace {

QString& QtSheet() {
  static QString sheet;
  return sheet;
}

// Marks the widgets that take the sheet, so that a change of skin set restyles them.
constexpr char kQtDrawnProperty[] = "zorvQtDrawn";

// The colour of `property` in the first rule of `selector` ("QToolTip { color: #E6E8EB; }").
QColor RuleColour(const QString& sheet, const QString& selector, const QString& property) {
  const QRegularExpression rule(QRegularExpression::escape(selector) + QStringLiteral("\\s*\\{([^}]*)\\}"));
  const QRegularExpressionMatch m = rule.match(sheet);
  if (!m.hasMatch()) return {};
  // The property must follow the start of the rule or a semicolon, so "color" is not found inside
  // "background-color". With "background-color: #111; color: #222" the search for "color" gives
  // #222.
  const QRegularExpression value(QStringLiteral("(?:^|;)\\s*") + QRegularExpression::escape(property) +
                                 QStringLiteral("\\s*:\\s*([^;]+)"));
  const QRegularExpressionMatch v = value.match(m.captured(1));
  return v.hasMatch() ? QColor(v.captured(1).trimmed()) : QColor();
}

}  // namespace

void TakeQtStyleSheet(const QString& file) {
  QFile in(file);
  // A file that cannot be opened leaves an empty sheet, which also clears the styling of the
  // marked widgets below.
  QtSheet() = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->property(kQtDrawnProperty).toBool()) w->setStyleSheet(QtSheet());
  }
  // Tool tips are Qt's own windows that no parent's sheet reaches: they take the set's
  // colours through their palette.
  QPalette tips = QApplication::palette();
  const QColor base = RuleColour(QtSheet(), QStringLiteral("QToolTip"), QStringLiteral("background"));
  const QColor text = RuleColour(QtSheet(), QStringLiteral("QToolTip"), QStringLiteral("color"));
  // A colour that the sheet lacks or that cannot be parsed is invalid, and the tool tips keep the
  // application palette's colour. As the palette is taken afresh on each call, nothing of the
  // previous set stays behind.
  if (base.isValid()) tips.setColor(QPalette::ToolTipBase, base);
  if (text.isValid()) tips.setColor(QPalette::ToolTipText, text);
  QToolTip::setPalette(tips);
}

void StyleQtDrawn(QWidget* widget) {
  if (widget == nullptr) return;
  // The mark is set even while no sheet is loaded, so that a later TakeQtStyleSheet still reaches
  // this widget.
  widget->setProperty(kQtDrawnProperty, true);
  if (!QtSheet().isEmpty()) widget->setStyleSheet(QtSheet());
}

}  // namespace detail

CPaintManagerUI::CPaintManagerUI() : m_impl(std::make_unique<Impl>()) { Managers().push_back(this); }

CPaintManagerUI::~CPaintManagerUI() {
  auto& all = Managers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  for (auto& t : m_impl->timers) delete t.timer;
  // The list must not keep pointers to deleted timers: controls are destroyed next, and a
  // KillTimers call for one of them would touch them.
  m_impl->timers.clear();
  std::vector<CControlUI*> doomed;
  doomed.swap(m_impl->delayedCleanup);
  for (CControlUI* c : doomed) delete c;
  // m_root is cleared before the tree is deleted, so a lookup made by a control's destructor finds
  // no root rather than a half-destroyed tree.
  CControlUI* root = m_root;
  m_root = nullptr;
  delete root;
  if (m_impl->agent != nullptr) {
    // Deleted later: this may run inside one of the agent's own events.
    static_cast<ManagerAgent*>(m_impl->agent)->Detach();
    m_impl->agent->deleteLater();
  }
}

// Falls back on the program's folder while no path is set. Since WithSlash leaves an empty path
// empty, SetInstancePath with an empty string brings that default back.
CDuiString CPaintManagerUI::GetInstancePath() {
  if (InstancePath().IsEmpty()) InstancePath() = WithSlash(CDuiString::FromUtf8(ProgramFolder().string()));
  return InstancePath();
}

void CPaintManagerUI::SetInstancePath(const CDuiString& path) { InstancePath() = WithSlash(path); }

CDuiString CPaintManagerUI::GetResourcePath() { return ResourcePath(); }

void CPaintManagerUI::SetResourcePath(const CDuiString& path) {
  ResourcePath() = WithSlash(path);
  // Style sheets and widgets need a running QApplication. A path set before one exists is stored,
  // but no sheet is loaded for it.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    detail::TakeQtStyleSheet(ToQString(ResourcePath()) + QStringLiteral("Qt.qss"));
}

void CPaintManagerUI::ReloadSkin() {
  detail::ClearImageCache();
  for (CPaintManagerUI* pm : Managers()) pm->Invalidate();
}

int CPaintManagerUI::MessageLoop() { return QApplication::exec(); }

std::vector<CPaintManagerUI*> CPaintManagerUI::GetAllManagers() { return Managers(); }

// May be called again with another window: the agent is made once and kept, and the paint filter
// is installed as long as no first paint has been seen.
void CPaintManagerUI::Init(CWindowWnd* window) {
  m_window = window;
  if (m_impl->agent == nullptr) m_impl->agent = new ManagerAgent(this);
  if (m_window != nullptr && m_window->widget() != nullptr && !m_impl->painted)
    m_window->widget()->installEventFilter(m_impl->agent);
}

// Queues a task for after the window's first paint; before Init there is no agent and the task is
// dropped. Once painted, the task runs from the event loop, never inside this call.
void CPaintManagerUI::RunAfterFirstPaint(std::function<void()> task) {
  auto* agent = static_cast<ManagerAgent*>(m_impl->agent);
  if (agent == nullptr) return;
  m_impl->afterPaint.push_back(std::move(task));
  if (m_impl->painted) {
    QTimer::singleShot(0, agent, [agent] { agent->RunAfterPaint(); });
  } else if (m_impl->afterPaint.size() == 1) {
    // A fallback for a window that does not get painted in time. The first task of a batch arms
    // it, and the run takes whatever is queued by then; if the paint comes first, this timer finds
    // nothing left to do.
    QTimer::singleShot(kFirstPaintWaitMs, agent, [agent] { agent->RunAfterPaint(); });
  }
}

bool CPaintManagerUI::IsFirstPaintDone() const { return m_impl->painted; }

HWND CPaintManagerUI::GetPaintWindow() const { return m_window != nullptr ? m_window->GetHWND() : nullptr; }

// Replaces the window's tree and takes over the new root. The focus is dropped while the old tree
// is still whole, so the old control gets its kill-focus event, and the old root is deleted later
// because this call may come from one of its own handlers. Resetting m_firstLayoutDone makes the
// new root send its own window-init notification. A null root just empties the window and returns
// false.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  SetFocus(nullptr);
  m_hover = nullptr;
  m_eventClick = nullptr;
  if (m_root != nullptr) AddDelayedCleanup(m_root);
  m_root = root;
  m_firstLayoutDone = false;
  if (root == nullptr) return false;
  root->NeedUpdate();
  NeedUpdate();
  const bool done = InitControls(root, nullptr);
  // Parts waiting to be built go into this tree only.
  if (!m_impl->laterParts.empty()) {
    std::vector<CControlUI*> all;
    root->FindControl(CollectAll, &all, UIFIND_ALL);
    std::erase_if(m_impl->laterParts, [&all](const Impl::LaterPart& p) {
      return std::find(all.begin(), all.end(), p.parent) == all.end();
    });
  }
  return done;
}

// Ties a subtree to this manager and enters its named controls in the name table. A control
// already listed under its name is not added twice, so repeating the call for a subtree does no
// harm.
bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (control == nullptr) return false;
  control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
  std::vector<CControlUI*> all;
  control->FindControl(CollectAll, &all, UIFIND_ALL);
  for (CControlUI* c : all) {
    if (c->GetName().IsEmpty()) continue;
    auto& list = m_impl->names[c->GetName().str()];
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  }
  return true;
}

// Expects the control to carry its new name already, with the former one passed in. The control
// joins the end of the new name's list, so if another control had that name first, FindControl by
// name goes on returning that one.
void CPaintManagerUI::RenameControl(CControlUI* control, const CDuiString& oldName) {
  if (!oldName.IsEmpty()) {
    auto it = m_impl->names.find(oldName.str());
    if (it != m_impl->names.end()) {
      auto& list = it->second;
      list.erase(std::remove(list.begin(), list.end(), control), list.end());
      if (list.empty()) m_impl->names.erase(it);
    }
  }
  if (!control->GetName().IsEmpty()) m_impl->names[control->GetName().str()].push_back(control);
}

// Forgets one control, not its children, without sending it any event. It looks in the name table
// under the control's present name, so the name must not change without RenameControl.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (control == nullptr) return;
  // Waiting parts keep a raw pointer to their parent, and BuildLaterParts would follow it after
  // the parent is gone.
  std::erase_if(m_impl->laterParts, [control](const Impl::LaterPart& p) { return p.parent == control; });
  if (m_focus == control) m_focus = nullptr;
  if (m_hover == control) m_hover = nullptr;
  if (m_eventClick == control) m_eventClick = nullptr;
  if (m_root == control) m_root = nullptr;
  if (!control->GetName().IsEmpty()) {
    auto it = m_impl->names.find(control->GetName().str());
    if (it != m_impl->names.end()) {
      auto& list = it->second;
      list.erase(std::remove(list.begin(), list.end(), control), list.end());
      if (list.empty()) m_impl->names.erase(it);
    }
  }
  // The control's group is not known here, so each group is searched.
  for (auto& [group, list] : m_impl->optionGroups) {
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
  }
  KillTimers(control);
}

// Takes ownership of the control and deletes it from the event loop, so a handler may dispose of
// the very control whose event is running.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (control == nullptr) return;
  // Gone from the tree at once: it can no longer be found, hovered or focused.
  std::vector<CControlUI*> all;
  control->FindControl(CollectAll, &all, UIFIND_ALL);
  for (CControlUI* c : all) ReapObjects(c);
  if (control->GetManager() == this) control->SetManager(this, nullptr, false);
  // The control's own widget would otherwise stay on screen until the cleanup event runs.
  if (control->widget() != nullptr) control->widget()->hide();
  m_impl->delayedCleanup.push_back(control);
  // One posted event serves however many controls are added before it runs. Without an agent
  // nothing is posted, and the list waits for the destructor.
  if (!m_impl->cleanupPosted && m_impl->agent != nullptr) {
    m_impl->cleanupPosted = true;
    QCoreApplication::postEvent(m_impl->agent, new QEvent(static_cast<QEvent::Type>(AgentEvent::Cleanup)));
  }
}

// Keeps a piece of skin to be built later inside `parent`. The callback is stored as a plain
// pointer and must live until BuildLaterParts; a parent that is not a container makes the part be
// dropped.
void CPaintManagerUI::AddLaterPart(CControlUI* parent, detail::SkinNode skin, IDialogBuilderCallback* callback) {
  auto* container = parent != nullptr ? static_cast<IContainerUI*>(parent->GetInterface(DUI_CTR_ICONTAINER)) : nullptr;
  if (container == nullptr) return;
  const int before = static_cast<int>(std::count_if(m_impl->laterParts.begin(), m_impl->laterParts.end(),
                                                    [parent](const Impl::LaterPart& p) { return p.parent == parent; }));
  // The place counts the parts already waiting for this parent as one control each. With children
  // A and B, a part P gets index 2; if C is then added, a part Q gets 3 + 1 = 4. Built in that
  // order the result is A, B, P, C, Q.
  m_impl->laterParts.push_back({parent, container->GetCount() + before, std::move(skin), callback});
}

std::vector<CControlUI*> CPaintManagerUI::BuildLaterParts() {
  std::vector<CControlUI*> built;
  std::vector<Impl::LaterPart> parts;
  parts.swap(m_impl->laterParts);
  for (const Impl::LaterPart& part : parts) {
    auto* container = static_cast<IContainerUI*>(part.parent->GetInterface(DUI_CTR_ICONTAINER));
    // Built apart, then put in place whole: the controls are initialised once, with every
    // attribute set, as those of the skin's own build are.
    CContainerUI holder;
    // With auto-destroy off, RemoveAll below lets the finished controls go without deleting them,
    // and they can move to their real parent.
    holder.SetAutoDestroy(false);
    detail::BuildSkinPart(part.skin, part.callback, *this, &holder);
    std::vector<CControlUI*> made;
    for (int i = 0; i < holder.GetCount(); ++i) made.push_back(holder.GetItemAt(i));
    holder.RemoveAll();
    // Children may have been removed since the part was queued: an index of 4 in a container that
    // now holds 2 becomes 2, which appends.
    int index = std::min(part.index, container->GetCount());
    for (CControlUI* control : made) {
      // A refused control still belongs to this function, so it is deleted here, and the index
      // does not advance because no place was taken.
      if (!container->AddAt(control, index)) {
        delete control;
        continue;
      }
      ++index;
      built.push_back(control);
    }
  }
  // A name the skin gives twice finds the control that comes first in the skin, as if every
  // part had been built with the rest: the names of the built parts are put in tree order.
  if (!built.empty() && m_root != nullptr) {
    std::vector<CControlUI*> all;
    m_root->FindControl(CollectAll, &all, UIFIND_ALL);
    std::unordered_map<const CControlUI*, size_t> order;
    for (size_t i = 0; i < all.size(); ++i) order.emplace(all[i], i);
    const auto place = [&order](const CControlUI* c) {
      const auto it = order.find(c);
      // A control outside the shown tree ranks after those in it; the stable sort leaves such
      // controls in their former order among themselves.
      return it != order.end() ? it->second : order.size();
    };
    for (CControlUI* top : built) {
      std::vector<CControlUI*> part;
      top->FindControl(CollectAll, &part, UIFIND_ALL);
      for (const CControlUI* c : part) {
        if (c->GetName().IsEmpty()) continue;
        auto it = m_impl->names.find(c->GetName().str());
        if (it == m_impl->names.end() || it->second.size() < 2) continue;
        std::stable_sort(it->second.begin(), it->second.end(),
                         [&place](const CControlUI* a, const CControlUI* b) { return place(a) < place(b); });
      }
    }
  }
  return built;
}

bool CPaintManagerUI::HasLaterParts() const { return !m_impl->laterParts.empty(); }

namespace {
bool NamesControl(const detail::SkinNode& n, const CDuiString& name) {
  if (n.Attr(u"name") == name) return true;
  return std::any_of(n.children.begin(), n.children.end(),
                     [&](const detail::SkinNode& c) { return NamesControl(c, name); });
}
}  // namespace

// Also true for a control that exists just as waiting skin. FindControl returns nullptr for such a
// name until BuildLaterParts has run, so a true result does not promise a pointer.
bool CPaintManagerUI::HasNamedControl(const CDuiString& name) const {
  if (FindControl(name) != nullptr) return true;
  return std::any_of(m_impl->laterParts.begin(), m_impl->laterParts.end(),
                     [&](const Impl::LaterPart& p) { return NamesControl(p.skin, name); });
}

// Answers from the name table without walking the tree. Where several controls share a name, the
// front of the list wins.
CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) const {
  auto it = m_impl->names.find(name.str());
  if (it == m_impl->names.end() || it->second.empty()) return nullptr;
  return it->second.front();
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (m_root == nullptr) return nullptr;
  return m_root->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const CDuiString& name) const {
  if (parent == nullptr) parent = m_root;
  if (parent == nullptr) return nullptr;
  // Every named control of the tree this manager shows is in its name table (it enters at
  // InitControls or SetName): below such a parent, the table tells the answer when no control
  // or one control of that name lies there. Several are walked, in the order only the walk
  // knows; so is a parent outside that tree (one being built, or one taken out of it).
  CControlUI* top = parent;
  while (top->GetParent() != nullptr) top = top->GetParent();
  if (top == m_root && parent->GetManager() == this) {
    const auto it = m_impl->names.find(name.str());
    if (it == m_impl->names.end()) return nullptr;
    CControlUI* only = nullptr;
    int below = 0;
    for (CControlUI* c : it->second) {
      // The climb starts at the control itself, so `parent` counts as a match when it bears the
      // name. With "ok" once under A and once under B, a search below A counts one and needs no
      // walk; a second match below `parent` ends the count and leads to the walk.
      CControlUI* up = c;
      while (up != nullptr && up != parent) up = up->GetParent();
      if (up == nullptr) continue;
      only = c;
      if (++below > 1) break;
    }
    if (below <= 1) return only;
  }
  // A copy is needed because the walk takes its data as a non-const pointer.
  CDuiString n = name;
  return parent->FindControl(FindFromName, &n, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
  if (parent == nullptr) parent = m_root;
  if (parent == nullptr) return nullptr;
  return parent->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* parent,
                                                                 const CDuiString& className) const {
  std::vector<CControlUI*> found;
  if (parent == nullptr) parent = m_root;
  if (parent == nullptr) return found;
  ClassSearch search{className, &found};
  parent->FindControl(FindFromClass, &search, UIFIND_ALL);
  return found;
}

bool CPaintManagerUI::AddOptionGroup(const CDuiString& group, CControlUI* control) {
  auto& list = m_impl->optionGroups[group.str()];
  if (std::find(list.begin(), list.end(), control) != list.end()) return false;
  list.push_back(control);
  return true;
}

// Returns a pointer into the manager's own table, not a copy: it follows later changes and is
// invalid once RemoveOptionGroup takes out the group's last control.
const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const CDuiString& group) const {
  auto it = m_impl->optionGroups.find(group.str());
  return it == m_impl->optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const CDuiString& group, CControlUI* control) {
  auto it = m_impl->optionGroups.find(group.str());
  if (it == m_impl->optionGroups.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), control), list.end());
  if (list.empty()) m_impl->optionGroups.erase(it);
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
  m_notifiers.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
  if (it == m_notifiers.end()) return false;
  m_notifiers.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam, LPARAM lParam,
                                 bool async) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

// Fills in sender name, mouse position and time, then delivers at once or posts. A posted
// notification is lost when Init has not yet made the agent.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  if (msg.pSender != nullptr) msg.sSenderName = msg.pSender->GetName();
  msg.ptMouse = m_lastMouse;
  msg.dwTimestamp = Timestamp();
  if (async) {
    if (m_impl->agent == nullptr) return;
    std::shared_ptr<const bool> alive = msg.pSender != nullptr ? msg.pSender->AliveToken() : nullptr;
    QCoreApplication::postEvent(m_impl->agent, new NotifyEvent(msg, std::move(alive)));
    return;
  }
  DeliverNotify(msg);
}

void CPaintManagerUI::DeliverNotify(TNotifyUI& msg) {
  // A notifier may remove others (or itself) while it handles the notification.
  const std::vector<INotifyUI*> notifiers = m_notifiers;
  for (INotifyUI* n : notifiers) {
    // Looked up in the live list each time, as a notifier removed during delivery may already be
    // deleted. One added during delivery is not in the copy and first hears the next notification.
    const bool stillThere = std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end();
    if (!stillThere) continue;
    std::shared_ptr<const bool> senderAlive = msg.pSender != nullptr ? msg.pSender->AliveToken() : nullptr;
    n->Notify(msg);
    // If a notifier destroyed the sender, those after it get a null sender and have to rely on
    // sSenderName.
    if (senderAlive && !*senderAlive) msg.pSender = nullptr;
  }
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_focus) return;
  if (m_focus != nullptr) {
    CControlUI* old = m_focus;
    std::shared_ptr<const bool> alive = old->AliveToken();
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    // The kill-focus event names the control that is about to gain the focus, or null when none
    // is.
    event.pSender = control;
    event.dwTimestamp = Timestamp();
    old->Event(event);
    m_focus = nullptr;
    // The handler may have deleted the control, so the notification needs the token taken before
    // the event.
    if (*alive) SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  if (m_window != nullptr && m_window->widget() != nullptr) {
    QWidget* w = m_window->widget();
    // If a child widget has Qt's keyboard focus, it goes back to the window's widget, so that
    // later keys are no longer typed into that child.
    if (QApplication::focusWidget() != w && w->isAncestorOf(QApplication::focusWidget())) w->setFocus();
  }
  if (control == nullptr) return;
  // A hidden or disabled control, or one of another manager, is refused after the old one has lost
  // the focus; the window is then left with no focused control.
  if (control->GetManager() == this && control->IsVisible() && control->IsEnabled()) {
    m_focus = control;
    std::shared_ptr<const bool> alive = control->AliveToken();
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    event.pSender = control;
    event.dwTimestamp = Timestamp();
    control->Event(event);
    if (*alive) SendNotify(control, DUI_MSGTYPE_SETFOCUS);
  }
}

// Starts a repeating timer, replacing one with the same control and id. It fails for a null
// control or before Init.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapseMs) {
  if (control == nullptr || m_impl->agent == nullptr) return false;
  KillTimer(control, id);
  auto* timer = new QTimer(m_impl->agent);
  // QTimer takes a signed int of milliseconds: 0 is raised to 1, and 0xFFFFFFFF is cut to
  // 0x7FFFFFFF instead of turning negative.
  timer->setInterval(static_cast<int>(std::max<UINT>(1, std::min<UINT>(elapseMs, 0x7FFFFFFF))));
  std::shared_ptr<const bool> alive = control->AliveToken();
  QObject::connect(timer, &QTimer::timeout, timer, [control, id, alive] {
    if (!*alive) return;
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = control;
    event.dwTimestamp = Timestamp();
    event.wParam = id;
    control->Event(event);
  });
  timer->start();
  m_impl->timers.push_back({control, id, timer});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  auto& timers = m_impl->timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->control == control && it->id == id) {
      // Not deleted at once, because the control may call this from the timer's own timeout, which
      // is still running; stop keeps it from firing again in the meantime.
      it->timer->deleteLater();
      static_cast<QTimer*>(it->timer)->stop();
      timers.erase(it);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
  auto& timers = m_impl->timers;
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->control == control) {
      static_cast<QTimer*>(it->timer)->stop();
      it->timer->deleteLater();
      it = timers.erase(it);
    } else {
      ++it;
    }
  }
}

// Marks the layout as stale and posts a single event, so ten calls in a row still lead to one
// layout.
void CPaintManagerUI::NeedUpdate() {
  m_updateNeeded = true;
  if (!m_impl->layoutPosted && m_impl->agent != nullptr) {
    m_impl->layoutPosted = true;
    QCoreApplication::postEvent(m_impl->agent, new QEvent(static_cast<QEvent::Type>(AgentEvent::Layout)));
  }
}

// Nested calls made while controls are being placed return at once through m_inLayout; their
// request stays in m_updateNeeded for the next pass.
void CPaintManagerUI::DoLayout() {
  if (m_root == nullptr || m_inLayout) return;
  const SIZE client = GetClientSize();
  if (client.cx <= 0 || client.cy <= 0) return;
  m_inLayout = true;
  // Placing controls can raise new requests, so up to four passes are made. The limit ends a
  // layout that keeps asking for itself; what remains is left to the event that NeedUpdate posted.
  for (int pass = 0; pass < 4 && m_updateNeeded; ++pass) {
    m_updateNeeded = false;
    const RECT rc{0, 0, client.cx, client.cy};
    if (m_root->IsUpdateNeeded() || !(m_root->GetPos() == rc)) {
      m_root->SetPos(rc, true);
      continue;
    }
    std::vector<CControlUI*> found;
    m_root->FindControl(CollectUpdates, &found, UIFIND_VISIBLE | UIFIND_ME_FIRST | UIFIND_UPDATETEST);
    for (CControlUI* c : found) {
      // Placing an earlier control may already have settled this one.
      if (!c->IsUpdateNeeded()) continue;
      if (c->IsFloat() && c->GetParent() != nullptr) {
        // A floating control is placed by its parent.
        CControlUI* parent = c->GetParent();
        parent->SetPos(parent->GetPos(), true);
      } else {
        c->SetPos(c->GetPos(), true);
      }
    }
  }
  m_inLayout = false;
}

void CPaintManagerUI::UpdateLayout() {
  DoLayout();
  if (m_firstLayoutDone || m_root == nullptr || m_window == nullptr || m_window->widget() == nullptr) return;
  if (!m_window->widget()->isVisible()) return;
  const SIZE client = GetClientSize();
  if (client.cx <= 0 || client.cy <= 0) return;
  // Set before the notification is sent, so a handler that calls UpdateLayout does not cause a
  // second one. It is sent once per attached root, and not before the window is visible with a
  // real size.
  m_firstLayoutDone = true;
  SendNotify(m_root, DUI_MSGTYPE_WINDOWINIT);
}

void CPaintManagerUI::Invalidate() {
  if (m_window != nullptr && m_window->widget() != nullptr) {
    m_window->widget()->update();
    // Child widgets paint in their own paint events, so they are asked one by one.
    for (QWidget* w : m_window->widget()->findChildren<QWidget*>()) w->update();
  }
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (m_window != nullptr && m_window->widget() != nullptr) m_window->widget()->update(ToQRect(rc));
}

SIZE CPaintManagerUI::GetClientSize() const {
  if (m_window == nullptr || m_window->widget() == nullptr) return {};
  return {m_window->widget()->width(), m_window->widget()->height()};
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_initSize = {cx, cy};
  if (m_window != nullptr && m_window->widget() != nullptr && cx > 0 && cy > 0)
    m_window->widget()->resize(cx, cy);
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_minInfo = {std::max(0, cx), std::max(0, cy)};
  if (m_window != nullptr && m_window->widget() != nullptr)
    m_window->widget()->setMinimumSize(m_minInfo.cx, m_minInfo.cy);
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
  m_maxInfo = {std::max(0, cx), std::max(0, cy)};
  // The limit is applied when both values are positive: a zero maximum would shrink the widget to
  // nothing. With 0 and 600 the widget's maximum stays as it was.
  if (m_window != nullptr && m_window->widget() != nullptr && cx > 0 && cy > 0) {
    m_window->widget()->setMaximumSize(cx, cy);
  }
}

void CPaintManagerUI::AddFont(int id, const CDuiString& name, int size, bool bold, bool underline,
                              bool italic, bool isDefault) {
  TFontInfo info{name, std::clamp(size, 1, 400), bold, underline, italic};
  // An id outside 0 to kMaxFontId is not stored, though the font can still become the default one.
  // The cache is emptied because its fonts were made from the former definitions.
  if (id >= 0 && id <= kMaxFontId) m_impl->fonts[id] = info;
  if (isDefault) m_defaultFont = info;
  m_impl->fontCache.clear();
  Invalidate();
}

// A negative id means the default font; an id that was never added gives nullptr, which the caller
// must expect.
const TFontInfo* CPaintManagerUI::GetFontInfo(int id) const {
  if (id < 0) return &m_defaultFont;
  auto it = m_impl->fonts.find(id);
  return it == m_impl->fonts.end() ? nullptr : &it->second;
}

void CPaintManagerUI::SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline,
                                     bool italic) {
  m_defaultFont = {name, std::clamp(size, 1, 400), bold, underline, italic};
  m_impl->fontCache.clear();
  Invalidate();
}

void CPaintManagerUI::RemoveAllFonts() {
  m_impl->fonts.clear();
  m_impl->fontCache.clear();
}

void CPaintManagerUI::AddDefaultAttributeList(const CDuiString& className, const CDuiString& list) {
  // Stored and looked up in lower case, so "Button" and "button" share one entry. A second list
  // for a class replaces the first.
  m_impl->defaultAttributes[LowerName(className).str()] = list;
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(const CDuiString& className) const {
  auto it = m_impl->defaultAttributes.find(LowerName(className).str());
  return it == m_impl->defaultAttributes.end() ? CDuiString() : it->second;
}

void CPaintManagerUI::SendMouseEvent(CControlUI* control, int type, POINT pt, WPARAM keyState,
                                     WPARAM wParam) {
  if (control == nullptr) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.dwTimestamp = Timestamp();
  event.ptMouse = pt;
  event.wKeyState = keyState;
  event.wParam = wParam;
  control->Event(event);
}

// Turns a window message into events for the controls. It returns false with a zero result for
// each message, so the window's own handling goes on. The point is read from lParam up front but
// has a meaning for mouse messages alone.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (m_root == nullptr) return false;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      m_lastMouse = pt;
      CControlUI* hit = FindControl(pt);
      if (hit != nullptr && hit->GetManager() != this) hit = nullptr;
      if (hit != m_hover) {
        CControlUI* old = m_hover;
        // The new hover is stored before the leave event goes out. That event's handler may change
        // the tree and with it m_hover, so the enter event is sent just if `hit` is still the
        // hovered control.
        m_hover = hit;
        if (old != nullptr) SendMouseEvent(old, UIEVENT_MOUSELEAVE, pt, wParam);
        if (m_hover == hit && hit != nullptr) SendMouseEvent(hit, UIEVENT_MOUSEENTER, pt, wParam);
      }
      // While the left button is held, moves go to the pressed control even when the mouse is
      // outside it, which lets a drag go on past its edge.
      if (m_eventClick != nullptr) {
        SendMouseEvent(m_eventClick, UIEVENT_MOUSEMOVE, pt, wParam);
      } else if (m_hover != nullptr) {
        SendMouseEvent(m_hover, UIEVENT_MOUSEMOVE, pt, wParam);
      }
      break;
    }
    case WM_ACTIVATE:
      // Another window takes over (a pop-up opened from a button, say): the mouse has left
      // this window's controls as far as they are concerned, so none stays hot until the
      // mouse comes back.
      if (LOWORD(wParam) == WA_INACTIVE && m_hover != nullptr) {
        CControlUI* old = m_hover;
        m_hover = nullptr;
        SendMouseEvent(old, UIEVENT_MOUSELEAVE, m_lastMouse, 0);
      }
      break;
    case WM_MOUSELEAVE:
      // Ignored while the left button is down, since the pressed control still follows the mouse.
      if (m_hover != nullptr && m_eventClick == nullptr) {
        CControlUI* old = m_hover;
        m_hover = nullptr;
        SendMouseEvent(old, UIEVENT_MOUSELEAVE, m_lastMouse, 0);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      m_lastMouse = pt;
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) break;
      // Remembered for double clicks too, so the release that follows finds its control as it does
      // after a single press.
      m_eventClick = control;
      std::shared_ptr<const bool> alive = control->AliveToken();
      control->SetFocus();
      // Moving the focus runs handlers that may delete this control.
      if (!*alive) break;
      SendMouseEvent(control, msg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam);
      break;
    }
    case WM_LBUTTONUP: {
      m_lastMouse = pt;
      if (m_eventClick == nullptr) break;
      CControlUI* control = m_eventClick;
      // Forgotten before the event is sent, as the handler may delete the control. The release
      // goes to the control that was pressed, wherever the mouse is by then.
      m_eventClick = nullptr;
      SendMouseEvent(control, UIEVENT_BUTTONUP, pt, wParam);
      break;
    }
    case WM_RBUTTONDOWN: {
      m_lastMouse = pt;
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) break;
      std::shared_ptr<const bool> alive = control->AliveToken();
      control->SetFocus();
      if (!*alive) break;
      SendMouseEvent(control, UIEVENT_RBUTTONDOWN, pt, wParam);
      break;
    }
    case WM_RBUTTONUP: {
      m_lastMouse = pt;
      // The right button holds no control: its release goes to whatever lies under the mouse,
      // which need not be the control that got the press.
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) break;
      SendMouseEvent(control, UIEVENT_RBUTTONUP, pt, wParam);
      break;
    }
    case WM_MOUSEWHEEL: {
      POINT client = pt;
      // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
      // converted before the lookup.
      if (m_window != nullptr) client = m_window->ScreenToClient(pt);
      CControlUI* control = FindControl(client);
      if (control == nullptr || control->GetManager() != this) break;
      // The high word is signed: 0xFF88 reads as -120 and gives 1 (down), while 120 gives 0 (up).
      // The size of the turn is not passed on.
      const int delta = static_cast<std::int16_t>(HIWORD(wParam));
      SendMouseEvent(control, UIEVENT_SCROLLWHEEL, client, LOWORD(wParam), delta > 0 ? 0 : 1);
      break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR: {
      // Keys go to the focused control; without one they are dropped.
      if (m_focus == nullptr) break;
      TEventUI event;
      event.Type = (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) ? UIEVENT_KEYDOWN
                   : msg == WM_CHAR                            ? UIEVENT_CHAR
                                                               : UIEVENT_KEYUP;
      event.pSender = m_focus;
      event.dwTimestamp = Timestamp();
      event.chKey = wParam;
      event.lParam = lParam;
      event.ptMouse = m_lastMouse;
      m_focus->Event(event);
      break;
    }
    case WM_SIZE:
      // Nothing is placed here. The posted event lays out once, with the size the window has by
      // then, so a quick run of size changes does not cost a layout each.
      if (m_root != nullptr) m_root->NeedUpdate();
      NeedUpdate();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace zorv
