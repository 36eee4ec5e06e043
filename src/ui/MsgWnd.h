#pragma once

// The program's skinned message box: a small window with a title, a message text and up to
// two buttons. Every text comes from the caller; an empty text keeps the skin's own.
//
//   ShowMessageBox       modal; 1 when "confirm_btn" closed it, 0 for "cancel_btn",
//                        "closebtn", Escape or the window's own close
//   ShowMessageModeless  shown and left open; the caller goes on at once
//
// A box's icon tells its kind. Only a question offers two buttons; every other box has one
// ("confirm_btn", with the caller's text), since there is nothing to choose.
//
// The main window also makes boxes of its own with CMsgWnd directly: the connection box
// (skin type 2, kind 1 "no device" or 2 "wireless device not connected"), whose close button
// tells its opener (Answers::msgBoxClosed) and leaves the box open, and the box whose confirm
// button ends the program (quitOnConfirm). Ending the program goes through the owner's
// close (WM_CLOSE posted to it), so that the owner saves what it holds and cleans up as on
// any exit; without an owner the message loop is ended directly.
//
// A box object deletes itself once its window is gone: nobody keeps a pointer to a box of
// the two functions, and the owner of a box made directly forgets it when it closes it.

#include <functional>
#include <string_view>

#include "skin/Skin.h"
#include "ui/LanguageTexts.h"

namespace zorv {

// What a box says: a note, a warning, an error, or a question the user answers.
enum class BoxIcon { Info, Warning, Error, Question };

class CMsgWnd : public WindowImplBase {
 public:
  enum BoxKind { kOrdinary = 0, kNoDevice = 1, kWirelessNotConnected = 2 };
  static constexpr const char16_t* kConfirmButton = u"confirm_btn";
  static constexpr const char16_t* kCancelButton = u"cancel_btn";

  // skinType: 1 "msg.xml", 2 "msg3.xml", any other value "msg2.xml".
  explicit CMsgWnd(int skinType = 0, int boxKind = kOrdinary, bool quitOnConfirm = false);

  CDuiString GetWindowClassName() const override { return u"MsgWnd"; }
  CDuiString GetSkinFile() override;
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  void OnFinalMessage(HWND hwnd) override;

  // A non-empty text goes to "MessageTitle" and becomes the window's title.
  void SetTitle(const CDuiString& text);
  // A non-empty text goes to "MessageText"; with skin type 2 a kind-1 box shows it in
  // "MessageTextNoDevice" and a kind-2 box in "MessageTextWirelessUnconnect" (the other one
  // hidden); other kinds change nothing there.
  void SetMessageText(const CDuiString& text);
  // Non-empty texts go to the two buttons.
  void SetButtonTexts(const CDuiString& confirm, const CDuiString& cancel);
  // The icon of the box's kind; every kind but a question shows only "confirm_btn".
  void SetKind(BoxIcon icon);

  // What a connection box (skin type 2) tells its opener, at once.
  struct Answers {
    std::function<void()> msgBoxClosed;  // its close button; the box stays open
    std::function<void()> hideMask;      // its "cancel_btn" ("Later"); the box then closes
  };
  void SetAnswers(Answers answers) { answers_ = std::move(answers); }

  int SkinType() const { return skinType_; }
  int Kind() const { return boxKind_; }

  // The window name every box is created with.
  static constexpr const char16_t* kWindowName = u"msgwnd";

 private:
  void SetTextOf(const char16_t* control, const CDuiString& text);
  // The box grows to show the whole message (`message`, a label that breaks words).
  void FitMessage(CControlUI* message);

  int boxKind_;
  int skinType_;
  bool quitOnConfirm_;
  Answers answers_;
  CControlUI* closeButton_ = nullptr;
};

// Modal box over `parent`: 1 confirmed, 0 otherwise. A question shows both buttons; any other
// kind only the confirm button (cancelText is then not shown).
int ShowMessageBox(HWND parent, const CDuiString& title, const CDuiString& text, int skinType,
                   const CDuiString& confirmText, const CDuiString& cancelText, BoxIcon icon);

// Box of skin type 0 over `parent`, shown and focused, with one button of that text; returns
// at once with its window.
HWND ShowMessageModeless(HWND parent, const CDuiString& title, const CDuiString& text,
                         const CDuiString& buttonText, BoxIcon icon = BoxIcon::Info);

// What a named macro too long for the device kept out: a macro group file or a whole
// configuration exchange file.
enum class MacroExceedsIn { Group, File };

// The modal box that refuses a macro the device cannot hold, wherever a user makes or binds
// one, with the [Macro] texts: "Exceed", or, naming the macro that kept a file from being
// imported, "ImportExceed" (a group file) or "ImportFileExceed" (their "%s" is the name).
void ShowMacroExceedsBox(HWND parent, const TextTable& macroTexts, std::u16string_view macroName = {},
                         MacroExceedsIn in = MacroExceedsIn::Group);

}  // namespace zorv
