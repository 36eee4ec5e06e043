#pragma once

// How the program's windows are made: the main window's style, and the one road of every
// modal window (create it hidden over its owner, centre it, fill it, run it modally).

#include <functional>
#include <memory>

#include "skin/WindowImplBase.h"

namespace zorv {

// The main window: a captioned pop-up with a system menu that clips its children, shown at
// once. The settings window takes it too, created hidden.
inline constexpr DWORD kMainWindowStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;

// Where and how a modal window is created. Without WS_VISIBLE: the modal run shows it. A size
// of CW_USEDEFAULT (or 0) keeps the skin's own size.
struct ModalWindowPlace {
  DWORD style = WS_POPUP;
  DWORD exStyle = WS_EX_TOOLWINDOW;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  int cx = CW_USEDEFAULT;
  int cy = CW_USEDEFAULT;
  bool centre = true;  // over the owner (on the screen without one)
};

// Creates `window` over `owner`, centres it when asked, lets `fill` set it up and runs it
// modally. Returns the close code, 0 when the window could not be created. The caller owns
// the window object.
UINT RunModalWindow(CWindowWnd& window, HWND owner, const CDuiString& name, const ModalWindowPlace& place,
                    const std::function<void()>& fill = {});

// The same for a window object that deletes itself once its window is gone (its
// OnFinalMessage): it goes here when its window could not be created; only the close code is
// used afterwards.
UINT RunModalWindow(std::unique_ptr<CWindowWnd> window, HWND owner, const CDuiString& name,
                    const ModalWindowPlace& place, const std::function<void()>& fill = {});

// A window's answer that waits for the event loop: `task` runs there (after what is being
// handled now), and only while `window` (the one that takes the answer) is still there.
void PostToWindow(HWND window, std::function<void()> task);

}  // namespace zorv
