#include "app/ConnectionBox.h"

#include "platform/Log.h"

namespace zorv {

CWindowWnd* ConnectionBox::Box() const { return hwnd_ != nullptr ? CWindowWnd::FromHandle(hwnd_) : nullptr; }

int ConnectionBox::Kind() const { return hwnd_ != nullptr && IsWindow(hwnd_) ? kind_ : 0; }

void ConnectionBox::Show(HWND parent, int kind, const CDuiString& title, const CDuiString& text, bool fixedText) {
  Close();
  // The failure box ends the program with its confirm button; the others hide it with their
  // close button (the answers).
  auto* box = kind == kBoxWirelessFailed ? new CMsgWnd(0, CMsgWnd::kOrdinary, true) : new CMsgWnd(2, kind);
  box->SetAnswers(answers_);
  const HWND hwnd = box->Create(parent, CMsgWnd::kWindowName, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
  if (hwnd == nullptr) {
    delete box;
    LogWarning("the connection box could not be created: " + text.ToUtf8());
    return;
  }
  box->SetTitle(title);
  box->SetMessageText(text);
  box->ShowWindow(true, false);
  hwnd_ = hwnd;
  kind_ = kind;
  fixedText_ = fixedText;
  text_ = text;
  LogInfo("connection: " + (title.IsEmpty() ? std::string() : title.ToUtf8() + ": ") + text.ToUtf8());
}

void ConnectionBox::Close() {
  if (CWindowWnd* box = Box()) box->DestroyWindow();
  hwnd_ = nullptr;
  kind_ = 0;
  fixedText_ = false;
  text_.Empty();
}

void ConnectionBox::SetTexts(const CDuiString& title, const CDuiString& text) {
  if (Kind() == 0) return;
  if (!fixedText_) text_ = text;
  if (auto* box = dynamic_cast<CMsgWnd*>(Box())) {
    box->SetTitle(title);
    box->SetMessageText(text_);
  }
}

void ConnectionBox::CenterOn(const RECT& on) {
  CWindowWnd* box = Box();
  if (box == nullptr) return;
  const RECT own = box->GetWindowRect();
  box->MoveWindow(on.left + (on.Width() - own.Width()) / 2, on.top + (on.Height() - own.Height()) / 2,
                  own.Width(), own.Height());
}

void ConnectionBox::BringToFront() {
  if (CWindowWnd* box = Box()) box->BringToFront();
}

}  // namespace zorv
