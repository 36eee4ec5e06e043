#pragma once

// The Qt side of the skin library. Only the skin library's own sources include this.

#include <QColor>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <any>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "skin/DuiString.h"
#include "skin/UIControl.h"
#include "skin/UIManager.h"
#include "skin/WindowImplBase.h"

namespace zorv {

inline QString ToQString(const CDuiString& s) { return QString::fromUtf16(s.GetData(), s.GetLength()); }
inline CDuiString FromQString(const QString& s) {
  return CDuiString(
      std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}
inline QColor ToQColor(DWORD c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c), ColorAlpha(c)); }
inline DWORD FromQColor(const QColor& c) {
  return (static_cast<DWORD>(c.alpha()) << 24) | (static_cast<DWORD>(c.red()) << 16) |
         (static_cast<DWORD>(c.green()) << 8) | static_cast<DWORD>(c.blue());
}
inline QRect ToQRect(const RECT& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); }
inline RECT FromQRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The surface a control paints on: coordinates are the window's client coordinates.
class CPaintContext {
 public:
  CPaintContext(QPainter& painter, CPaintManagerUI* manager, RECT rcPaint)
      : painter(painter), manager(manager), rcPaint(rcPaint) {}
  QPainter& painter;
  CPaintManagerUI* manager;
  RECT rcPaint;
};

namespace detail {

// A colour 0xAARRGGBB as a style-sheet colour.
inline QString Css(DWORD c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(ColorRed(c))
      .arg(ColorGreen(c))
      .arg(ColorBlue(c))
      .arg(ColorAlpha(c) / 255.0, 0, 'f', 3);
}


// The widget that shows one control. It paints the control and hands its input to the
// window. Controls delete their widget later (deleteLater), so that a control may go away
// while its widget is handling an event.
class ControlWidget : public QWidget {
 public:
  explicit ControlWidget(CControlUI* control);
  ~ControlWidget() override;
  CControlUI* control = nullptr;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// Lets CControlUI's widget pointer be cleared from the widget side.
void ForgetWidget(CControlUI* control);

// The top-level widget of a window.
class WindowWidget : public QWidget {
 public:
  WindowWidget(CWindowWnd* window, QWidget* owner, Qt::WindowFlags flags);
  ~WindowWidget() override;
  CWindowWnd* window = nullptr;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// Turns the Qt input of a window's widgets into window messages.
class InputRouter : public QObject {
 public:
  explicit InputRouter(CWindowWnd* window) : window_(window) {}
  void Forget() { window_ = nullptr; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HandleMouse(QWidget* widget, QEvent* event);
  bool HandleKey(QWidget* widget, QEvent* event);
  CWindowWnd* window_;
  bool dragging_ = false;
  QPoint dragStartGlobal_;
  QPoint dragStartWindow_;
};

// Installs the window's input routing on a widget of one of its controls.
void AttachInput(CWindowWnd* window, QWidget* widget);

// Per-window state that only the implementation needs.
struct WindowState {
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  InputRouter* router = nullptr;
  std::map<UINT, QObject*> timers;  // id -> QTimer
  QEventLoop* modalLoop = nullptr;
  UINT* modalResult = nullptr;
  UINT closeCode = 0;
  bool destroying = false;
};

// ---- window handles and message posting ------------------------------------------------
HWND RegisterWindow(CWindowWnd* window);
void UnregisterWindow(HWND hwnd);
CWindowWnd* LookupWindow(HWND hwnd);    // UI thread
std::vector<CWindowWnd*> AllWindows();  // UI thread, creation order

// ---- skin files -------------------------------------------------------------------------
// One element of a skin file.
struct SkinNode {
  CDuiString name;
  std::vector<std::pair<CDuiString, CDuiString>> attrs;
  std::vector<SkinNode> children;

  bool Is(const char16_t* tag) const { return name.CompareNoCase(tag) == 0; }
  CDuiString Attr(const char16_t* key) const {
    for (const auto& [k, v] : attrs) {
      if (k.CompareNoCase(key) == 0) return v;
    }
    return {};
  }
  bool HasAttr(const char16_t* key) const {
    for (const auto& a : attrs) {
      if (a.first.CompareNoCase(key) == 0) return true;
    }
    return false;
  }
};

// True when the text is XML itself rather than a file name.
bool IsXmlText(const CDuiString& xml);
// Reads a skin file (relative to the resource path) or XML text into elements.
bool LoadSkinXml(const CDuiString& xml, SkinNode& root, CDuiString& error);

// Builds the controls of an included file's root element (read before) into `holder`, with
// the manager's defaults and fonts, as the skin's own build does.
void BuildSkinPart(const SkinNode& root, IDialogBuilderCallback* callback, CPaintManagerUI& manager,
                   CControlUI* holder);

// ---- what Qt draws itself ----
// Scroll bars, file dialogs, the text fields' menus and tool tips take the skin set's look
// from its Qt.qss. The sheet is set on those widgets alone: set on the application, it would
// polish every control of every window and override the colours the text fields set.
// Reads the set's sheet (none: Qt's own look) and gives it to every widget styled so far.
void TakeQtStyleSheet(const QString& file);
// Gives `widget` (and what it holds) the set's sheet, now and at each change of set.
void StyleQtDrawn(QWidget* widget);

// ---- pictures --------------------------------------------------------------------------
struct DrawInfo {
  CDuiString file;
  RECT source;
  RECT dest;
  RECT corner;
  bool hasSource = false;
  bool hasDest = false;
  bool hasCorner = false;
  int fade = 255;
  bool xtiled = false;
  bool ytiled = false;
  bool hole = false;
};
// Parses "file='a.png' source='l,t,r,b' dest='l,t,r,b' ..." or a plain file name.
DrawInfo ParseDrawInfo(const CDuiString& text);
// The picture of a skin path (resource path first, then the program folder); null image
// when it cannot be read. Kept in a cache bounded by bytes (the least recently drawn
// pictures leave it first), emptied by ReloadSkin.
QImage LoadSkinImage(const CDuiString& file);
QString ResolveSkinPath(const CDuiString& file);
void ClearImageCache();
// The cache's bound: about six window-sized pictures, as many as one window and its pop-ups
// draw at once.
inline constexpr size_t kDefaultImageCacheBytes = 16u * 1024u * 1024u;

// Draws a picture into the item rectangle (dest relative to it); false when it cannot be
// loaded.
bool DrawImageString(CPaintContext& ctx, const RECT& rcItem, const CDuiString& image,
                     const CDuiString& modify = {});
void DrawColor(CPaintContext& ctx, const RECT& rc, DWORD color);
void DrawGradient(CPaintContext& ctx, const RECT& rc, DWORD first, DWORD second, bool vertical);
void DrawBorder(CPaintContext& ctx, const RECT& rc, int size, SIZE round, DWORD color);
void DrawRoundRect(CPaintContext& ctx, const RECT& rc, int radius, DWORD fill, DWORD border,
                   int borderSize = 1);
// How a text is drawn in a rectangle: as asked when it fits; else wrapped at word ends onto
// more lines when the rectangle has the height for them; else cut with "…" (on its last
// line that fits). `whole` tells whether all of the text shows.
struct TextLayout {
  QString text;   // what is drawn
  int flags = 0;  // Qt alignment and line flags it is drawn with
  bool whole = true;
};
TextLayout LayOutText(const QFont& font, const QRect& rc, const QString& text, UINT style);
// Whether the letters of a one-line text drawn in the line box `line` stay within `rc`.
bool LettersWithin(const QFontMetrics& fm, const QRect& rc, const QRect& line, const QString& text);
// Text in a rectangle with DT_* style flags and font `font` of the manager (-1 default),
// laid out by LayOutText.
void DrawText(CPaintContext& ctx, const RECT& rc, const CDuiString& text, DWORD color, int font, UINT style);
// Size of a text in a font of the manager; width limited to maxWidth when wrapping.
SIZE MeasureText(CPaintManagerUI* manager, const CDuiString& text, int font, UINT style, int maxWidth);
QFont FontOf(CPaintManagerUI* manager, int font);

// A colour lighter (amount > 0) or darker (amount < 0), for the built-in looks.
DWORD ShadeColor(DWORD color, int amount);

// The look of controls that have no pictures: colours taken from the skin when it gives
// them, else these.
struct Theme {
  DWORD face = 0xFFE4E7EC;
  DWORD faceHot = 0xFFD5DAE2;
  DWORD facePushed = 0xFFC3CAD5;
  DWORD accent = 0xFF2F80ED;
  DWORD border = 0xFF9AA3AF;
  DWORD text = 0xFF1F2328;
  DWORD disabled = 0xFFA7A6AA;
  DWORD track = 0xFFC9CED6;
  DWORD window = 0xFFF6F7F9;
};
const Theme& DefaultTheme();

}  // namespace detail

// Manager internals (fonts, names, groups, timers, posted work).
struct CPaintManagerUI::Impl {
  std::unordered_map<std::u16string, std::vector<CControlUI*>> names;
  std::map<std::u16string, std::vector<CControlUI*>> optionGroups;
  std::map<int, TFontInfo> fonts;
  mutable std::map<int, QFont> fontCache;
  std::map<std::u16string, CDuiString> defaultAttributes;  // lower-case class name
  std::vector<CControlUI*> delayedCleanup;
  struct Timer {
    CControlUI* control;
    UINT id;
    QObject* timer;
  };
  std::vector<Timer> timers;
  QObject* agent = nullptr;  // receives the manager's posted work
  bool layoutPosted = false;
  bool cleanupPosted = false;
  bool painted = false;                           // the window has been painted once
  std::vector<std::function<void()>> afterPaint;  // RunAfterFirstPaint's tasks
  // Parts of the skin that wait to be built (BuildLaterParts), in the skin's order.
  struct LaterPart {
    CControlUI* parent;  // the container they go into
    int index;           // their place among its children, counting the parts before them
    detail::SkinNode skin;
    IDialogBuilderCallback* callback;
  };
  std::vector<LaterPart> laterParts;
};

}  // namespace zorv
