#pragma once

// Windows of the skin library.
//
// CWindowWnd is a top-level window with a handle (HWND), window messages, timers by id and
// modal runs. WindowImplBase is the window every screen of the program derives from: it
// builds its controls from a skin file (GetSkinFile) and delivers
//   - control notifications to Notify (and "click" to OnClick),
//   - window messages, timers (WM_TIMER) and the window's input messages to
//     HandleCustomMessage first; a message it marks handled goes no further.
//
// Messages: PostMessage is safe from any thread and returns at once; SendMessage runs the
// handler at once on the UI thread, and from another thread blocks until the UI thread has
// handled it. Both keep working while a modal run of any window is under way. A message
// may carry a value payload (MessagePayload) that lives as long as its handling.

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "platform/UiDispatch.h"
#include "skin/DuiString.h"
#include "skin/UIControl.h"
#include "skin/UIDefs.h"
#include "skin/UIManager.h"

namespace zorv {

namespace detail {
class WindowWidget;
struct WindowState;
}  // namespace detail

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }  // NOLINT
  // The live window of a handle (UI thread only), or null.
  static CWindowWnd* FromHandle(HWND hwnd);

  // Creates the window. `parent` is the owner (the window stays above it and is centred
  // on it); style WS_VISIBLE shows it at once, WS_EX_TOOLWINDOW makes a tool window,
  // WS_EX_NOACTIVATE one that is shown and raised without ever taking the focus.
  // A size of 0 or CW_USEDEFAULT keeps the skin's own size.
  HWND Create(HWND parent, const CDuiString& name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
  HWND Create(HWND parent, const CDuiString& name, DWORD style, DWORD exStyle, const RECT& rc);
  void ShowWindow(bool show = true, bool takeFocus = true);
  bool IsWindowVisible() const;
  bool IsMinimized() const;
  // Shows the window and runs a nested event loop until the window is closed; returns the
  // close code (Close's argument). Create the window hidden (no WS_VISIBLE): it is then mapped
  // once, by this run. The object may be deleted when this returns, if its
  // OnFinalMessage deletes it: the result does not depend on it.
  UINT ShowModal();
  // Asks the window to close (WM_CLOSE with the code, handled later by the event loop).
  void Close(UINT ret = IDOK);
  // Destroys the window at once (hidden, handle invalid); OnFinalMessage follows from the
  // event loop.
  void DestroyWindow();
  // Centres the window over its owner, or on the screen without one.
  void CenterWindow();
  void SetIcon(const CDuiString& pictureFile);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // Timers by id: WM_TIMER (wParam = id) every elapseMs until killed. Setting an id that
  // runs restarts it.
  bool SetTimer(UINT id, UINT elapseMs);
  bool KillTimer(UINT id);

  // Geometry in screen coordinates.
  RECT GetWindowRect() const;
  RECT GetClientRect() const;  // (0, 0, width, height)
  void MoveWindow(int x, int y, int cx, int cy);
  void ResizeClient(int cx = -1, int cy = -1);
  POINT ClientToScreen(POINT pt) const;
  POINT ScreenToClient(POINT pt) const;
  void SetWindowText(const CDuiString& title);
  CDuiString GetWindowText() const;
  CDuiString GetWindowName() const { return m_name; }
  // Brings the window to the front of the others and gives it the activation.
  void BringToFront();
  void SetTopmost(bool topmost);
  void Minimize();
  void Restore();
  HWND GetOwner() const { return m_owner; }

  // The payload of the message being handled now (null when it has none).
  const std::any* MessagePayload() const { return m_payload; }

  virtual CDuiString GetWindowClassName() const = 0;
  // Every message of the window arrives here.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Where a press at a screen point lands (HTCAPTION drags the window); HTCLIENT here.
  virtual LRESULT OnNcHitTest(POINT screenPt);
  // Called after the window was destroyed (from the event loop); a window object that
  // owns itself deletes itself here.
  virtual void OnFinalMessage(HWND hwnd);

  // For the skin library.
  detail::WindowWidget* widget() const { return m_widget; }
  detail::WindowState* state() const { return m_state.get(); }
  // Called by the window's widget; the argument is the message as it came.
  LRESULT DispatchMessage(UINT msg, WPARAM wParam, LPARAM lParam, const std::any* payload = nullptr);

 protected:
  // Called while the window is being created, before it is shown.
  virtual void OnCreate() {}
  // A flag that turns false when this object is destroyed.
  std::shared_ptr<bool> AliveFlag() const;
  // The message's default handling (close, minimise and restore).
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

 private:
  friend class detail::WindowWidget;

  HWND m_owner = nullptr;
  CDuiString m_name;
  DWORD m_style = 0;
  DWORD m_exStyle = 0;
  detail::WindowWidget* m_widget = nullptr;
  std::unique_ptr<detail::WindowState> m_state;
  const std::any* m_payload = nullptr;
};

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  CPaintManagerUI& PaintManager() { return m_pm; }
  CPaintManagerUI* GetPaintManager() { return &m_pm; }

  // The skin file, relative to the resource path (or the skin's XML text itself when it
  // starts with "<").
  virtual CDuiString GetSkinFile() = 0;
  // Called after the skin was built, while the window is created.
  virtual void InitWindow() {}
  // Every notification of the window's controls. The default sends "click" to OnClick.
  void Notify(TNotifyUI& msg) override;
  // The default: "closebtn" closes the window, "minbtn" minimises it.
  virtual void OnClick(TNotifyUI& msg);
  // Messages before the default handling; set handled to stop them there.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // Control factory for skin tags the skin library does not know.
  CControlUI* CreateControl(const CDuiString& className) override;
  // The control-text query; the default keeps the skin's texts.
  std::optional<CDuiString> QueryControlText(const CDuiString& key, const CDuiString& controlClass) override;
  // Where a press at a screen point lands: HTCAPTION inside the skin's caption rectangle
  // on a static control (labels, containers: the window is dragged), else HTCLIENT.
  LRESULT OnNcHitTest(POINT screenPt) override;

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnCreate() override;

  CPaintManagerUI m_pm;
};

// ---- functions on window handles ------------------------------------------------------------
// Safe from any thread; false when the window is gone.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any payload);
// From the UI thread: runs the handler now. From another thread: waits until the UI thread
// has handled it (0 when the window is gone or the program ends first).
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any payload);
bool IsWindow(HWND hwnd);
// Destroys every live window that `owner` owns, directly or through other windows, the most
// recent first; their modal runs end. The owner itself stays.
void DestroyOwnedWindows(HWND owner);
// A live window by class name and/or window name (an empty text matches any); null if none.
HWND FindWindow(const CDuiString& className, const CDuiString& windowName);
// Ends MessageLoop with the exit code.
void PostQuitMessage(int exitCode);
// Runs a function on the UI thread when the event loop runs next (safe from any thread).
void PostToUiThread(std::function<void()> task);
// The same as the program's hand-over to the UI thread: the one dispatcher that the window
// gives its controllers, pages and device threads. Tasks run in the order they were posted,
// also while a modal window runs its own loop.
UiDispatcher& UiThreadDispatcher();
bool IsUiThread();

// The system message box (plain OK box): blocks until it is closed. On the offscreen platform,
// where nobody sees it, the text goes to the log instead.
void SystemMessageBox(HWND owner, const CDuiString& text, const CDuiString& caption);
// For tests: replaces the system message box (an empty function restores it).
using SystemMessageBoxHook =
    std::function<void(HWND owner, const CDuiString& text, const CDuiString& caption)>;
void SetSystemMessageBoxHook(SystemMessageBoxHook hook);

// Screen information.
RECT GetWorkArea();
POINT GetCursorPos();

// The Qt application the skin library runs on, named as the program and its desktop entry
// (platform/ProgramIdentity.h). The entry point makes one before any window; tests that
// already have an application do not need it.
class CSkinApplication {
 public:
  CSkinApplication(int& argc, char** argv);
  ~CSkinApplication();
  CSkinApplication(const CSkinApplication&) = delete;
  CSkinApplication& operator=(const CSkinApplication&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace zorv
