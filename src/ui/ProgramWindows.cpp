/*
 * Creates modal windows hidden, lets the caller fill them and only then runs them, so the user
 * never sees one half set up. It also posts answers to the UI thread.
 */
#include "ui/ProgramWindows.h"

namespace zorv {
namespace {

bool CreateModalWindow(CWindowWnd& window, HWND owner, const CDuiString& name, const ModalWindowPlace& place) {
  if (window.Create(owner, name, place.style, place.exStyle, place.x, place.y, place.cx, place.cy) == nullptr)
    return false;
  if (place.centre) window.CenterWindow();
  return true;
}

}  // namespace

UINT RunModalWindow(CWindowWnd& window, HWND owner, const CDuiString& name, const ModalWindowPlace& place,
                    const std::function<void()>& fill) {
  if (!CreateModalWindow(window, owner, name, place)) return 0;
  if (fill) fill();
  return window.ShowModal();
}

UINT RunModalWindow(std::unique_ptr<CWindowWnd> window, HWND owner, const CDuiString& name,
                    const ModalWindowPlace& place, const std::function<void()>& fill) {
  if (!CreateModalWindow(*window, owner, name, place)) return 0;
  // Released before the modal run: still held here, the object would be deleted a second time on
  // return.
  CWindowWnd* const own = window.release();  // from here on it deletes itself
  if (fill) fill();
  return own->ShowModal();
}

void PostToWindow(HWND window, std::function<void()> task) {
  PostToUiThread([window, task = std::move(task)] {
    // Tested when the task runs, since the window may have gone after the posting.
    if (IsWindow(window)) task();
  });
}

}  // namespace zorv
