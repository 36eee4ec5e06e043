#pragma once

// For tests only: the Qt widgets behind windows and controls, so that a test can send real
// input events and grab pictures. Program code never uses this.

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

namespace zorv {

class CControlUI;
class CWindowWnd;

QWidget* WidgetOfControl(CControlUI* control);
QWidget* WidgetOfWindow(CWindowWnd* window);
// The native text field of an edit control (null for other controls).
QWidget* NativeFieldOf(CControlUI* edit);

// The text a control draws as it is drawn now: the lines drawn (the whole text or a cut
// one), the rectangle, Qt flags and font they are drawn with; none for a control that draws
// no text of its own or none at all.
struct DrawnText {
  QString text;
  QRect rect;
  int flags = 0;
  QFont font;
};
std::optional<DrawnText> DrawnTextOf(CControlUI* control);

}  // namespace zorv
