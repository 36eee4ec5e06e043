#pragma once

// CControlUI: the base of every control of the skin library. A control is found by name
// through its window's paint manager, keeps its state (text, pictures, colours, position,
// visibility) and reports what the user does as notifications (TNotifyUI) to the window.
// Positions are in the window's client coordinates, as GetPos returns them.

#include <any>
#include <memory>
#include <optional>

#include "skin/DuiString.h"
#include "skin/UIDefs.h"

namespace zorv {

class CPaintManagerUI;
class CPaintContext;  // the drawing surface handed to DoPaint; only the skin library draws on it
class CControlUI;
namespace detail {
class ControlWidget;
void ForgetWidget(CControlUI* control);
}  // namespace detail

// ---- notifications --------------------------------------------------------------------------
// Type names of the notifications the skin library sends.
inline constexpr const char16_t* DUI_MSGTYPE_WINDOWINIT = u"windowinit";
inline constexpr const char16_t* DUI_MSGTYPE_CLICK = u"click";
inline constexpr const char16_t* DUI_MSGTYPE_SELECTCHANGED = u"selectchanged";
inline constexpr const char16_t* DUI_MSGTYPE_SETFOCUS = u"setfocus";
inline constexpr const char16_t* DUI_MSGTYPE_KILLFOCUS = u"killfocus";
inline constexpr const char16_t* DUI_MSGTYPE_RETURN = u"return";
inline constexpr const char16_t* DUI_MSGTYPE_TEXTCHANGED = u"textchanged";
inline constexpr const char16_t* DUI_MSGTYPE_VALUECHANGED = u"valuechanged";
inline constexpr const char16_t* DUI_MSGTYPE_MOVEVALUECHANGED = u"movevaluechanged";
inline constexpr const char16_t* DUI_MSGTYPE_ITEMSELECT = u"itemselect";
inline constexpr const char16_t* DUI_MSGTYPE_ITEMCLICK = u"itemclick";
inline constexpr const char16_t* DUI_MSGTYPE_ITEMRCLICK = u"itemrclick";
inline constexpr const char16_t* DUI_MSGTYPE_MENU = u"menu";
inline constexpr const char16_t* DUI_MSGTYPE_ITEMACTIVATE = u"itemactivate";
inline constexpr const char16_t* DUI_MSGTYPE_TREEITEMDBCLICK = u"treeitemdbclick";
inline constexpr const char16_t* DUI_MSGTYPE_ITEMEXPAND = u"itemexpand";
inline constexpr const char16_t* DUI_MSGTYPE_TABSELECT = u"tabselect";
inline constexpr const char16_t* DUI_MSGTYPE_PREDROPDOWN = u"predropdown";
inline constexpr const char16_t* DUI_MSGTYPE_DROPDOWN = u"dropdown";
inline constexpr const char16_t* DUI_MSGTYPE_COLORCHANGED = u"colorchanged";
inline constexpr const char16_t* DUI_MSGTYPE_TIMER = u"timer";

struct TNotifyUI {
  CDuiString sType;
  // The control that sent it. A handler that removes controls may take the sender away:
  // code after such a handler uses sSenderName, which always stays.
  CControlUI* pSender = nullptr;
  // The sender's name when the notification was made (also when an asynchronous
  // notification's sender is gone before delivery and pSender is null).
  CDuiString sSenderName;
  DWORD dwTimestamp = 0;
  POINT ptMouse;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // A value that travels with a notification the program makes itself (never a pointer).
  std::any payload;
};

// Receives the notifications of a paint manager's controls (windows implement it).
class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// ---- control events -------------------------------------------------------------------------
enum UIEVENT {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse;
  WPARAM chKey = 0;  // virtual key of key events
  WPARAM wKeyState = 0;
  WPARAM wParam = 0;  // timer id; wheel: 0 up, 1 down
  LPARAM lParam = 0;
};

struct TPercentInfo {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, void*);

// The child list of a control that holds other controls (containers, the option
// container). The paint manager and the skin reader reach children only through it.
class IContainerUI {
 public:
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int newIndex) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  virtual bool Remove(CControlUI* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;

 protected:
  ~IContainerUI() = default;
};

inline constexpr const char16_t* DUI_CTR_ICONTAINER = u"IContainer";
inline constexpr int kMaxControlSize = 9999;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetClass() const;
  // The control itself (or an interface of it) for a name such as "Control", "Button",
  // "Option", "IContainer"; null when it does not answer to that name.
  virtual void* GetInterface(const CDuiString& name);
  virtual UINT GetControlFlags() const;

  const CDuiString& GetName() const { return m_sName; }
  void SetName(const CDuiString& name);

  CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  CControlUI* GetParent() const { return m_pParent; }
  // Called by a container that lets go of this control without destroying it: the control
  // is no longer shown there until it is added somewhere again.
  void DetachFromParent();

  // Text. A text set by the skin is also the key under which the window's text source is
  // asked for the shown text (ReloadText); a text set by code is shown as it is.
  virtual CDuiString GetText() const;
  virtual void SetText(const CDuiString& text);
  const CDuiString& GetTextKey() const { return m_sTextKey; }
  void SetTextKey(const CDuiString& key);
  // Asks the text source again for a control with a text key or a tooltip key.
  void ReloadText();

  // The tooltip, as the text: one set by the skin is a key the text source is asked for;
  // one set by code is shown as it is.
  CDuiString GetToolTip() const { return m_sToolTip; }
  void SetToolTip(const CDuiString& text);
  void SetToolTipKey(const CDuiString& key);
  // The tooltip the user gets over the control: its own, else, while its text shows cut
  // ("…"), the whole text.
  CDuiString ShownToolTip() const;

  // Where a control that draws its own text draws it: the rectangle, the font index and the
  // DT_ style. A text too long for the rectangle is wrapped onto more lines when the
  // rectangle has the height for them, else cut with "…" (and shown whole in the tooltip).
  struct TextPlacement {
    RECT rc;
    int font = -1;
    UINT style = 0;
  };
  virtual std::optional<TextPlacement> GetTextPlacement() const { return std::nullopt; }
  CDuiString GetUserData() const { return m_sUserData; }
  void SetUserData(const CDuiString& text) { m_sUserData = text; }
  std::uintptr_t GetTag() const { return m_tag; }
  void SetTag(std::uintptr_t tag) { m_tag = tag; }

  // Colours (0xAARRGGBB) and pictures.
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD color);
  DWORD GetBkColor2() const { return m_dwBackColor2; }
  void SetBkColor2(DWORD color);
  DWORD GetForeColor() const { return m_dwForeColor; }
  void SetForeColor(DWORD color);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD color);
  DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
  void SetFocusBorderColor(DWORD color);
  int GetBorderSize() const { return m_nBorderSize; }
  void SetBorderSize(int size);
  SIZE GetBorderRound() const { return m_cxyBorderRound; }
  void SetBorderRound(SIZE round);
  CDuiString GetBkImage() const { return m_sBkImage; }
  virtual void SetBkImage(const CDuiString& image);
  CDuiString GetForeImage() const { return m_sForeImage; }
  void SetForeImage(const CDuiString& image);

  // Position.
  virtual const RECT& GetPos() const { return m_rcItem; }
  // The rectangle relative to the parent's top-left corner.
  virtual RECT GetRelativePos() const;
  // The area left for content and children (the item rectangle here; containers take
  // away their inset).
  virtual RECT GetClientPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool needInvalidate = true);
  virtual void Move(SIZE offset, bool needInvalidate = true);
  int GetWidth() const { return m_rcItem.Width(); }
  int GetHeight() const { return m_rcItem.Height(); }
  int GetX() const { return m_rcItem.left; }
  int GetY() const { return m_rcItem.top; }
  RECT GetPadding() const { return m_rcPadding; }
  void SetPadding(RECT padding);
  SIZE GetFixedXY() const { return m_cXY; }
  void SetFixedXY(SIZE xy);
  TPercentInfo GetFloatPercent() const { return m_piFloatPercent; }
  void SetFloatPercent(TPercentInfo percent);
  UINT GetFloatAlign() const { return m_uFloatAlign; }
  void SetFloatAlign(UINT align);
  int GetFixedWidth() const { return m_cxyFixed.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return m_cxyFixed.cy; }
  void SetFixedHeight(int cy);
  int GetMinWidth() const { return m_cxyMin.cx; }
  void SetMinWidth(int cx);
  int GetMaxWidth() const { return m_cxyMax.cx; }
  void SetMaxWidth(int cx);
  int GetMinHeight() const { return m_cxyMin.cy; }
  void SetMinHeight(int cy);
  int GetMaxHeight() const { return m_cxyMax.cy; }
  void SetMaxHeight(int cy);
  // The size the control wants in a layout; 0 in a direction means "take what is left".
  virtual SIZE EstimateSize(SIZE available);
  bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool isFloat);

  // State.
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  // The control's own visibility flag, whatever its parents show.
  bool IsOwnVisible() const { return m_bVisible; }
  virtual void SetVisible(bool visible = true);
  // Visibility given by a parent that is hidden or shown.
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool enabled = true);
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual void SetKeyboardEnabled(bool enabled = true);
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  // Does what a click does (buttons send "click"); false when the control is hidden or
  // disabled.
  virtual bool Activate();

  // Searches the control (and, in containers, its children) with the UIFIND_* flags.
  virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);

  // Repaint and layout requests; they are carried out when the event loop runs next.
  void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void Init();
  virtual void DoInit() {}

  // Input: the paint manager hands events to Event, which hands them to DoEvent. Controls
  // pass events they do not use on to their parent.
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Attributes in the skin's syntax (names compared ignoring case).
  virtual void SetAttribute(const CDuiString& name, const CDuiString& value);
  // Applies a list of the form name="value" name2="value2".
  CControlUI* ApplyAttributeList(const CDuiString& list);
  // The same for the attributes `keep` accepts.
  CControlUI* ApplyAttributeList(const CDuiString& list, bool (*keep)(const CDuiString& name));

  // Painting (called by the skin library).
  virtual void DoPaint(CPaintContext& ctx, const RECT& rcPaint);
  virtual void PaintBkColor(CPaintContext& ctx);
  virtual void PaintBkImage(CPaintContext& ctx);
  virtual void PaintStatusImage(CPaintContext& ctx);
  virtual void PaintText(CPaintContext& ctx);
  virtual void PaintBorder(CPaintContext& ctx);
  // Draws a picture given in the skin's syntax into the control's rectangle; false when
  // the picture cannot be loaded.
  bool DrawImage(CPaintContext& ctx, const CDuiString& image, const CDuiString& modify = {});

  // The hot state of controls with a hot look: true when the event was a mouse enter or
  // leave (handled).
  static bool TrackHot(CControlUI& control, const TEventUI& event, UINT& state);

  // For the skin library: the widget that shows this control.
  detail::ControlWidget* widget() const { return m_widget; }
  // A flag that turns false when the control is destroyed (for deferred work).
  std::shared_ptr<const bool> AliveToken() const { return m_alive; }

 protected:
  // The text as shown without the text source (for controls that draw it themselves).
  const CDuiString& RawText() const { return m_sText; }
  void SetRawText(const CDuiString& text);
  // Called after the shown text changed (controls with a native text field update it).
  virtual void OnTextChanged() {}
  // Positions the widget at the item rectangle; called by SetPos and Move.
  void SyncWidgetGeometry();
  void SyncWidgetVisibility();

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sTextKey;
  CDuiString m_sToolTip;
  CDuiString m_sToolTipKey;
  CDuiString m_sUserData;
  std::uintptr_t m_tag = 0;
  RECT m_rcItem;
  RECT m_rcPadding;
  SIZE m_cXY;
  SIZE m_cxyFixed;
  SIZE m_cxyMin;
  SIZE m_cxyMax{kMaxControlSize, kMaxControlSize};
  TPercentInfo m_piFloatPercent;
  UINT m_uFloatAlign = 0;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bUpdateNeeded = true;
  bool m_bSetPos = false;
  DWORD m_dwBackColor = 0;
  DWORD m_dwBackColor2 = 0;
  DWORD m_dwForeColor = 0;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  int m_nBorderSize = 0;
  SIZE m_cxyBorderRound;
  CDuiString m_sBkImage;
  CDuiString m_sForeImage;

 private:
  friend void detail::ForgetWidget(CControlUI* control);
  detail::ControlWidget* m_widget = nullptr;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The control as T when it is one (dynamic check), else null.
template <typename T>
T* ControlCast(CControlUI* control) {
  return dynamic_cast<T*>(control);
}

// Attribute value helpers shared by the controls (the skin's syntax).
namespace attr {
// "true" (exact) is true; anything else false.
bool ParseBool(const CDuiString& value);
// Up to four integers separated by single characters ("1,2,3,4"); missing ones are 0.
// Values are limited to +-100000, so that sums of them cannot overflow.
RECT ParseRect(const CDuiString& value);
SIZE ParseSize(const CDuiString& value);
int ParseInt(const CDuiString& value);
// "#AARRGGBB", "#RRGGBB" (opaque) or "0x..."; 0 for anything else.
DWORD ParseColor(const CDuiString& value);
}  // namespace attr

}  // namespace zorv
