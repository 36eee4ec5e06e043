#pragma once

// For tests only: the Qt widgets behind windows and controls, so that a test can send real
// input events and grab pictures. Program code never uses this.

class QWidget;

namespace zorv {

class CControlUI;
class CWindowWnd;

QWidget* WidgetOfControl(CControlUI* control);
QWidget* WidgetOfWindow(CWindowWnd* window);
// The native text field of an edit control (null for other controls).
QWidget* NativeFieldOf(CControlUI* edit);

}  // namespace zorv
