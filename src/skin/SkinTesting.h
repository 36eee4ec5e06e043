#pragma once

// For tests only: the Qt widgets behind windows and controls, so that a test can send real
// input events and grab pictures. Program code never uses this.

#include <cstddef>

class QWidget;

namespace zorv {

class CControlUI;
class CWindowWnd;

QWidget* WidgetOfControl(CControlUI* control);
QWidget* WidgetOfWindow(CWindowWnd* window);
// The native text field of an edit control (null for other controls).
QWidget* NativeFieldOf(CControlUI* edit);
// The decoded-picture cache: its bound in bytes (0: the program's own) and what it holds.
void SetPictureCacheLimit(size_t bytes);
size_t PictureCacheBytes();

}  // namespace zorv
