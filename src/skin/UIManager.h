#pragma once

// CPaintManagerUI: one per window. It holds the window's control tree, finds controls by
// name, keeps the option groups, the font table (ids 0 to 99) and the default attributes
// of the skin, delivers notifications to the window, and turns the window's input into
// control events. The process-wide resource path (where skins and pictures are read
// from) and the control-text source live here as well.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "skin/DuiString.h"
#include "skin/UIControl.h"
#include "skin/UIDefs.h"

namespace zorv {

class CWindowWnd;
namespace detail {
struct SkinNode;
}

struct TFontInfo {
  CDuiString sFontName;
  int iSize = 12;  // pixel height
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

// The window that answers the control-text query: the text a control with a given text key
// shows, or nothing to keep the skin's own text.
class IQueryControlText {
 public:
  virtual std::optional<CDuiString> QueryControlText(const CDuiString& key,
                                                     const CDuiString& controlClass) = 0;

 protected:
  ~IQueryControlText() = default;
};

// Makes controls for skin tags the skin library does not know (a window's CreateControl).
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const CDuiString& className) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

// The control texts. Every window is the text source of its own controls (a window that is an
// IQueryControlText and answers the key); what it leaves unanswered comes from the process's
// source (the program's main window), else the key itself shows. Opening a window with a text
// table of its own therefore never changes the texts of another window.
class CResourceManager {
 public:
  static CResourceManager* GetInstance();
  void SetTextQueryInterface(IQueryControlText* source) { m_source = source; }
  IQueryControlText* GetTextQueryInterface() const { return m_source; }
  // The shown text for a key of a control of `manager`'s window (null: no window).
  CDuiString TextFor(const CDuiString& key, const CDuiString& controlClass,
                     const CPaintManagerUI* manager = nullptr) const;
  // Every control with a text key in every window asks for its text again.
  void ReloadText();
  // The controls of one window ask for their texts again.
  static void ReloadText(CPaintManagerUI& manager);
  // A source that goes away (its window is destroyed) leaves no dangling pointer.
  void Forget(IQueryControlText* source) {
    if (m_source == source) m_source = nullptr;
  }

 private:
  IQueryControlText* m_source = nullptr;
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // ---- process-wide -----------------------------------------------------------------------
  // The program folder with a trailing "/" (from the running executable).
  static CDuiString GetInstancePath();
  static void SetInstancePath(const CDuiString& path);
  // Where skin files and pictures are read from, with a trailing "/".
  static CDuiString GetResourcePath();
  static void SetResourcePath(const CDuiString& path);
  // Forgets every loaded picture, so that the next paint reads them again.
  static void ReloadSkin();
  // The decoded pictures are kept up to a bound in bytes, the least recently drawn leaving
  // first (0: the program's own bound); what they hold now.
  static void SetPictureCacheLimit(size_t bytes);
  static size_t PictureCacheBytes();
  // Runs the event loop until PostQuitMessage; returns its exit code.
  static int MessageLoop();
  // The managers of all live windows, in creation order.
  static std::vector<CPaintManagerUI*> GetAllManagers();

  // ---- window ----------------------------------------------------------------------------
  void Init(CWindowWnd* window);
  CWindowWnd* GetWindow() const { return m_window; }
  HWND GetPaintWindow() const;

  // ---- controls --------------------------------------------------------------------------
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_root; }
  // Gives the control (and its children) this manager and the parent, and registers names
  // and option groups.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets a control that goes away (names, groups, focus, timers).
  void ReapObjects(CControlUI* control);
  // Deletes the control later, when the event loop runs next (removed children of
  // containers go this way, so that a control can be removed from its own notification).
  void AddDelayedCleanup(CControlUI* control);

  // Parts of a skin marked <Include source="…" later="true"> are read with the skin but built
  // when BuildLaterParts is called (after the first paint, or when the window needs one of
  // them first), each at its place in its container. Returns the top controls it built, in
  // the skin's order; none when nothing was waiting.
  void AddLaterPart(CControlUI* parent, detail::SkinNode skin, IDialogBuilderCallback* callback);
  std::vector<CControlUI*> BuildLaterParts();
  bool HasLaterParts() const;
  // A control of that name is built, or is named in a part still to be built.
  bool HasNamedControl(const CDuiString& name) const;

  // The first registered control of that name (names compared exactly), or null.
  CControlUI* FindControl(const CDuiString& name) const;
  // The topmost visible, enabled control that takes the mouse at a client point.
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, const CDuiString& name) const;
  CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;
  std::vector<CControlUI*> FindSubControlsByClass(CControlUI* parent, const CDuiString& className) const;
  // Called by controls whose name changes.
  void RenameControl(CControlUI* control, const CDuiString& oldName);

  // ---- option groups ---------------------------------------------------------------------
  // Options of a group in the order they joined; null for an unknown group.
  bool AddOptionGroup(const CDuiString& group, CControlUI* control);
  const std::vector<CControlUI*>* GetOptionGroup(const CDuiString& group) const;
  void RemoveOptionGroup(const CDuiString& group, CControlUI* control);

  // ---- notifications ---------------------------------------------------------------------
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  // Synchronous notifications reach every notifier before SendNotify returns; asynchronous
  // ones are delivered when the event loop runs next.
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool async = false);

  // ---- focus, capture, mouse ---------------------------------------------------------------
  CControlUI* GetFocus() const { return m_focus; }
  void SetFocus(CControlUI* control);
  CControlUI* GetHoverControl() const { return m_hover; }
  POINT GetMousePos() const { return m_lastMouse; }

  // ---- control timers (UIEVENT_TIMER to the control) ---------------------------------------
  bool SetTimer(CControlUI* control, UINT id, UINT elapseMs);
  bool KillTimer(CControlUI* control, UINT id);
  void KillTimers(CControlUI* control);

  // ---- layout and painting -----------------------------------------------------------------
  // Asks for a layout pass (carried out when the event loop runs next, or by UpdateLayout).
  void NeedUpdate();
  // Runs a pending layout pass now; sends "windowinit" after the first one.
  void UpdateLayout();
  bool IsFirstLayoutDone() const { return m_firstLayoutDone; }
  // Runs `task` from the event loop once the window has been painted for the first time (at
  // once, from the event loop, when it already has been), so that work the first picture does
  // not need comes after it. A window that is not painted within kFirstPaintWaitMs (not
  // shown, or covered by the desktop) runs it then all the same. Dropped with the manager.
  void RunAfterFirstPaint(std::function<void()> task);
  bool IsFirstPaintDone() const;
  static constexpr int kFirstPaintWaitMs = 1000;
  void Invalidate();
  void Invalidate(const RECT& rc);
  SIZE GetClientSize() const;
  SIZE GetInitSize() const { return m_initSize; }
  void SetInitSize(int cx, int cy);
  RECT GetCaptionRect() const { return m_captionRect; }
  void SetCaptionRect(RECT rc) { m_captionRect = rc; }
  // The text key of the window's title (the skin's Window "title"): the title the desktop
  // shows (task switchers, window lists) is the window's text for it, and follows its
  // language. Empty: the window keeps the title it was given.
  const CDuiString& GetTitleKey() const { return m_titleKey; }
  void SetTitleKey(const CDuiString& key) { m_titleKey = key; }
  SIZE GetMinInfo() const { return m_minInfo; }
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const { return m_maxInfo; }
  void SetMaxInfo(int cx, int cy);

  // Colours of the window's texts (Window attributes).
  DWORD GetDefaultFontColor() const { return m_defaultFontColor; }
  void SetDefaultFontColor(DWORD c) { m_defaultFontColor = c; }
  DWORD GetDefaultDisabledColor() const { return m_defaultDisabledColor; }
  void SetDefaultDisabledColor(DWORD c) { m_defaultDisabledColor = c; }
  DWORD GetDefaultSelectedBkColor() const { return m_defaultSelectedBkColor; }
  void SetDefaultSelectedBkColor(DWORD c) { m_defaultSelectedBkColor = c; }

  // ---- fonts ----------------------------------------------------------------------------
  // Adds or replaces font `id` (0 to 99); isDefault also makes it the default font.
  void AddFont(int id, const CDuiString& name, int size, bool bold, bool underline, bool italic,
               bool isDefault = false);
  // Font `id`, or null when there is none; -1 is the default font.
  const TFontInfo* GetFontInfo(int id) const;
  const TFontInfo& GetDefaultFontInfo() const { return m_defaultFont; }
  void SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline, bool italic);
  void RemoveAllFonts();
  static constexpr int kMaxFontId = 99;

  // ---- skin defaults ----------------------------------------------------------------------
  void AddDefaultAttributeList(const CDuiString& className, const CDuiString& list);
  CDuiString GetDefaultAttributeList(const CDuiString& className) const;

  // ---- window messages --------------------------------------------------------------------
  // The default handling of input and timers for the controls; true when it consumed the
  // message (result in `result`).
  bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  struct Impl;
  Impl& impl() const { return *m_impl; }

 private:
  void SendMouseEvent(CControlUI* control, int type, POINT pt, WPARAM keyState, WPARAM wParam = 0);
  void DeliverNotify(TNotifyUI& msg);
  void DoLayout();

  std::unique_ptr<Impl> m_impl;
  CWindowWnd* m_window = nullptr;
  CControlUI* m_root = nullptr;
  CControlUI* m_focus = nullptr;
  CControlUI* m_hover = nullptr;
  CControlUI* m_eventClick = nullptr;
  POINT m_lastMouse;
  std::vector<INotifyUI*> m_notifiers;
  SIZE m_initSize;
  RECT m_captionRect;
  CDuiString m_titleKey;
  SIZE m_minInfo;
  SIZE m_maxInfo;
  DWORD m_defaultFontColor = 0xFF000000;
  DWORD m_defaultDisabledColor = 0xFFA7A6AA;
  DWORD m_defaultSelectedBkColor = 0xFFBAE4FF;
  TFontInfo m_defaultFont;
  bool m_updateNeeded = false;
  bool m_firstLayoutDone = false;
  bool m_inLayout = false;
};

}  // namespace zorv
