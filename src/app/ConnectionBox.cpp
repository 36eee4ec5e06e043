/*
 * Keeps at most one connection message box, known by its window handle together with its kind and
 * text. Show replaces whatever box is open, Close clears all three fields, and SetTexts rewrites
 * an open box in another language. The box can vanish without Close being called, so the handle is
 * checked before it is used.
 */
#include "app/ConnectionBox.h"

#include "platform/Log.h"

namespace zorv {

CWindowWnd* ConnectionBox::Box() const { return hwnd_ != nullptr ? CWindowWnd::FromHandle(hwnd_) : nullptr; }

// A handle whose window is gone counts as no box, even while kind_ still holds the old value.
int ConnectionBox::Kind() const { return hwnd_ != nullptr && IsWindow(hwnd_) ? kind_ : 0; }

CDuiString ConnectionBox::Title(const LanguageTexts& texts) { return CDuiString(texts.keyboard.Text(u"Tip")); }

CDuiString ConnectionBox::Message(int kind, const LanguageTexts& texts) {
  // The mouse's texts say the same; the keyboard's serve both kinds.
  if (kind == kBoxWirelessFailed) {
    return CDuiString(texts.keyboard.Text(u"WirelessFailed", u"The wireless connection failed. Restart the program."));
  }
  if (kind == kBoxWirelessUnconnected) {
    std::u16string lines;
    for (const char16_t* key :
         {u"WireLessUnconnectTip", u"WireLessUnconnectTip1", u"WireLessUnconnectTip2", u"WireLessUnconnectTip3"}) {
      // The line break goes in front of a text only once something precedes it, so the message
      // never starts with a break added here.
      lines += (lines.empty() ? u"" : u"\n") + texts.keyboard.Text(key);
    }
    return CDuiString(std::move(lines));
  }
  return CDuiString(texts.keyboard.Text(u"NoDevice"));
}

void ConnectionBox::Show(HWND parent, int kind, const LanguageTexts& texts) {
  // Closing first also clears the fields, so if the creation below fails, Kind gives 0 and not the
  // previous box's kind.
  Close();
  const CDuiString title = Title(texts);
  const CDuiString text = Message(kind, texts);
  // The failure box ends the program with its confirm button; the others hide it with their
  // close button (the answers).
  auto* box = kind == kBoxWirelessFailed ? new CMsgWnd(0, CMsgWnd::kOrdinary, true) : new CMsgWnd(2, kind);
  box->SetAnswers(answers_);
  const HWND hwnd = box->Create(parent, CMsgWnd::kWindowName, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
  if (hwnd == nullptr) {
    // Without a window the object still belongs to this function; after a successful creation only
    // the handle is kept.
    delete box;
    LogWarning("the connection box could not be created: " + text.ToUtf8());
    return;
  }
  box->SetTitle(title);
  box->SetMessageText(text);
  box->ShowWindow(true, false);
  hwnd_ = hwnd;
  kind_ = kind;
  text_ = text;
  LogInfo("connection: " + (title.IsEmpty() ? std::string() : title.ToUtf8() + ": ") + text.ToUtf8());
}

void ConnectionBox::Close() {
  if (CWindowWnd* box = Box()) box->DestroyWindow();
  hwnd_ = nullptr;
  kind_ = 0;
  text_.Empty();
}

void ConnectionBox::SetTexts(const LanguageTexts& texts) {
  if (Kind() == 0) return;
  text_ = Message(kind_, texts);
  if (auto* box = dynamic_cast<CMsgWnd*>(Box())) {
    box->SetTitle(Title(texts));
    box->SetMessageText(text_);
  }
}

void ConnectionBox::CenterOn(const RECT& on) {
  CWindowWnd* box = Box();
  if (box == nullptr) return;
  const RECT own = box->GetWindowRect();
  // Half the spare room goes on each side: a 400 wide box over a 990 wide area starting at 100
  // gets its left edge at 100 + 295 = 395. A box larger than the area sticks out evenly.
  box->MoveWindow(on.left + (on.Width() - own.Width()) / 2, on.top + (on.Height() - own.Height()) / 2,
                  own.Width(), own.Height());
}

void ConnectionBox::BringToFront() {
  if (CWindowWnd* box = Box()) box->BringToFront();
}

}  // namespace zorv
