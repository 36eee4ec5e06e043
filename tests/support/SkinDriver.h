#pragma once

// Helpers for UI tests: build a window from skin XML (or a skin file) offscreen, find
// controls by name, drive them with real input events (click, type, drag a slider, keys),
// record notifications and messages, read texts and states, and grab pictures.
//
//   auto w = test::ShowSkinWindow(u"<Window size=\"200,100\"><VerticalLayout>"
//                                 u"<Button name=\"ok\" text=\"OK\"/></VerticalLayout></Window>");
//   test::Click(w->Find(u"ok"));
//   EXPECT_EQ(w->NoteLog(), "click:ok");

#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "skin/Skin.h"

namespace zorv {
// Rectangles, points and UI texts in test messages.
void PrintTo(const RECT& rc, std::ostream* os);
void PrintTo(const POINT& pt, std::ostream* os);
void PrintTo(const CDuiString& text, std::ostream* os);
}  // namespace zorv

namespace zorv::test {

// A window from skin XML text or a skin file that records what reaches it.
class SkinTestWindow : public WindowImplBase {
 public:
  explicit SkinTestWindow(CDuiString skin, CDuiString className = u"SkinTestWindow");

  CDuiString GetSkinFile() override { return skin_; }
  CDuiString GetWindowClassName() const override { return className_; }

  struct Note {
    std::u16string type;
    std::u16string sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  struct Message {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  // Every notification, in order ("windowinit" included).
  std::vector<Note> notes;
  // Every window message that reached HandleCustomMessage, input messages included.
  std::vector<Message> messages;
  // Optional hooks, run after recording.
  std::function<void(TNotifyUI&)> onNotify;
  std::function<LRESULT(UINT, WPARAM, LPARAM, bool&)> onMessage;
  std::function<CControlUI*(const CDuiString&)> onCreateControl;
  std::function<std::optional<CDuiString>(const CDuiString&)> onQueryText;
  // Whether the base handling (OnClick for "click") runs after onNotify.
  bool baseNotify = true;

  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  CControlUI* CreateControl(const CDuiString& className) override;
  std::optional<CDuiString> QueryControlText(const CDuiString& key, const CDuiString& controlClass) override;

  // The control of that name; a test failure when it is missing.
  CControlUI* Find(const char16_t* name);
  template <typename T>
  T* FindAs(const char16_t* name) {
    return dynamic_cast<T*>(Find(name));
  }
  // "type:sender" of the notifications since the last ClearNotes, joined by spaces; types
  // listed in `skip` are left out (windowinit, setfocus and killfocus by default).
  std::string NoteLog(std::vector<std::u16string> skip = {u"windowinit", u"setfocus", u"killfocus"}) const;
  void ClearNotes() { notes.clear(); }
  // Messages of one number that reached the window.
  std::vector<Message> MessagesOf(UINT msg) const;

 private:
  CDuiString skin_;
  CDuiString className_;
};

// Creates the window (shown, offscreen unless the platform says otherwise) and runs the
// event loop until its first layout is done. The window is destroyed with the pointer.
std::unique_ptr<SkinTestWindow> ShowSkinWindow(const CDuiString& skin, HWND owner = nullptr);

// Runs the event loop until nothing is pending (posted messages, layouts, deferred
// deletions), and then for `ms` more.
void ProcessEvents(int ms = 0);
// Runs the event loop until the condition holds or the time is up; the condition's result.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000);
// Runs `action` from the event loop once ShowModal (or another nested loop) runs.
void WhenIdle(std::function<void()> action);
// Runs `action` from the event loop once a live window of that class is shown and laid out
// (a modal window the code under test opens, say); a test failure when none shows up in
// time, unless it is not `required` (a random road's click may open nothing).
void WhenWindowShown(const CDuiString& className, std::function<void(WindowImplBase&)> action,
                     int timeoutMs = 3000, bool required = true);
// The texts of the message boxes (windows of class "MsgWnd") open now, as UTF-8; they are
// closed.
std::vector<std::string> TakeMessageBoxes();
// What a message box showed when it was answered.
struct AnsweredBox {
  bool shown = false;
  std::u16string title;
  std::u16string text;
  std::vector<std::u16string> buttons;  // the visible ones' texts, cancel first
};
// Answers the next message box the code under test opens (modal, say): clicks its confirm
// or cancel button, after noting what it showed in `*seen` (when given).
void AnswerMessageBox(bool confirm, AnsweredBox* seen = nullptr);

// Input, delivered to the widget under the point as the window system would.
void Click(CControlUI* control);
void RightClick(CControlUI* control);
void DoubleClick(CControlUI* control);
void ClickAt(CWindowWnd& window, POINT clientPt, bool right = false);
void PressAt(CWindowWnd& window, POINT clientPt);
void MoveTo(CWindowWnd& window, POINT clientPt, bool leftDown = false);
void ReleaseAt(CWindowWnd& window, POINT clientPt);
void Hover(CControlUI* control);
void Wheel(CControlUI* control, int delta);
// Clicks an edit (giving it the focus) and types the text into it.
void TypeText(CControlUI* edit, const std::u16string& text);
// A key press and release (Qt key code) to the window's focus.
void PressKey(CWindowWnd& window, int qtKey);
// Clicks the window's edit of that name, replaces its text by typing `text` and presses Return.
void EnterText(CWindowWnd& window, CPaintManagerUI& pm, const char16_t* edit, const std::u16string& text);
// Presses a slider's thumb, drags it in steps to the value's position and releases it.
void DragSlider(CSliderUI* slider, int toValue, int steps = 4);
// Chooses a row of a combo through its drop-down.
void ChooseComboItem(CComboUI* combo, int index);
// Chooses a row of a combo as a user does with the mouse: opens the drop-down, turns the
// wheel over it until the row shows, and clicks the row. False when the row cannot be
// brought into view or the click does not choose it.
bool ClickComboItem(CComboUI* combo, int index);

// Clicks the item of that name in the skin menu open now (one shows at a time), as the user
// does, and lets the menu's answer run. False, with a test failure, when no open menu shows
// the item.
bool ChooseMenuItem(const char16_t* item);
// Opens the menu behind `opener` with a click (a tree's row: with the right button), as the
// user does, and chooses its item. The click is made again while no menu shows (a read or a
// write of the device can hold the page under its cover for a moment); false, with a test
// failure, when none shows within 10 s.
bool ChooseFromMenu(CControlUI* opener, const char16_t* item);

// Centre of a control in its window's client coordinates.
POINT CenterOf(CControlUI* control);
std::u16string TextOf(CControlUI* control);
bool IsSelected(CControlUI* control);

// Pictures.
QImage Grab(CWindowWnd& window);
QImage GrabControl(CControlUI* control);
// How many different colours the part of the picture holds (a blank area has one).
int CountColors(const QImage& image, QRect area = QRect());
// The contrast ratio (1 to 21, as readability guidelines measure it) between the picture's
// most common colour, its background, and the colour that stands out most from it: for a
// picture of a text field, the contrast of its text.
double TextContrast(const QImage& image);

}  // namespace zorv::test
