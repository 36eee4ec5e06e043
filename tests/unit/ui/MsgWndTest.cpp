// The skinned message box: what each button returns or sends, the texts it fills, the
// connection box of the main window and the modeless box.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OwnerWindowFixture.h"
#include "skin/Skin.h"
#include "ui/LanguageTexts.h"
#include "ui/MsgWnd.h"

namespace zorv {
namespace {

// Drives the skinned message box through its window: a test opens it on the fixture's owner
// window, clicks or presses in it, then checks the returned number, the texts and the WM_CLOSE
// messages the owner got. A modal call returns only after the box has closed, so the steps inside
// it are handed to WhenWindowShown beforehand. A modeless or directly created box is driven by the
// test itself, with ProcessEvents letting queued work run. Several lookups go by "MsgWnd" alone,
// so a box must be gone before the next one is looked up that way.
class MsgBox : public test::OwnerWindowFixture {
 protected:
  void TearDown() override {
    // Boxes left open by a test go with it.
    while (HWND h = FindWindow(u"MsgWnd", {})) CWindowWnd::FromHandle(h)->DestroyWindow();
    // Work still queued for the destroyed boxes runs here, ahead of the base class's own teardown.
    test::ProcessEvents();
    OwnerWindowFixture::TearDown();
  }
  // The cast gives null when the window found is not a CMsgWnd.
  static CMsgWnd* OpenBox() {
    return dynamic_cast<CMsgWnd*>(CWindowWnd::FromHandle(FindWindow(u"MsgWnd", {})));
  }
  // Needs an open box: the result of OpenBox is used without a test, so call it inside a modal
  // callback or while a modeless box is up.
  static std::u16string Text(const char16_t* control) {
    return test::TextOf(OpenBox()->PaintManager().FindControl(control));
  }
};

TEST_F(MsgBox, EachWayOfClosingGivesItsResult) {
  struct Case {
    int skinType;
    BoxIcon icon;
    const char16_t* button;  // null: the window's own close; "Escape": that key
    // 1 for the confirm button, 0 for the other ways of closing in this table.
    int result;
  };
  for (const Case c : {Case{0, BoxIcon::Info, u"confirm_btn", 1}, Case{0, BoxIcon::Question, u"cancel_btn", 0},
                       Case{0, BoxIcon::Error, u"closebtn", 0}, Case{1, BoxIcon::Question, u"confirm_btn", 1},
                       Case{1, BoxIcon::Question, u"cancel_btn", 0}, Case{0, BoxIcon::Warning, nullptr, 0},
                       Case{1, BoxIcon::Question, u"Escape", 0}, Case{0, BoxIcon::Info, u"Escape", 0}}) {
    SCOPED_TRACE(c.button != nullptr ? CDuiString(c.button).ToUtf8() : "window close");
    test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
      if (c.button == nullptr) {
        // Posted, so the close is handled from the message queue and not in the middle of this
        // callback.
        box.PostMessage(WM_CLOSE, 0, 0);
      } else if (std::u16string_view(c.button) == u"Escape") {
        test::PressKey(box, Qt::Key_Escape);
      } else {
        test::Click(box.PaintManager().FindControl(c.button));
      }
    });
    // Blocks until the callback above has closed the box; a way of closing that did not work would
    // show as a hang or a wrong number here.
    EXPECT_EQ(ShowMessageBox(*owner, u"Title", u"Text", c.skinType, u"", u"", c.icon), c.result);
    test::ProcessEvents();
    // Also guards the next round, whose lookup by the same name could otherwise meet this box.
    EXPECT_EQ(FindWindow(u"MsgWnd", {}), nullptr);
  }
  // The owner was never asked to close.
  EXPECT_TRUE(owner->MessagesOf(WM_CLOSE).empty());
}

TEST_F(MsgBox, GivenTextsAreShownAndEmptyOnesKeepTheSkinTexts) {
  // Filled while the box is open and compared after it has closed, because its controls can be
  // read only during the modal run.
  std::u16string title, text, confirm, cancel;
  CDuiString windowName;
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    title = Text(u"MessageTitle");
    text = Text(u"MessageText");
    confirm = Text(u"confirm_btn");
    cancel = Text(u"cancel_btn");
    windowName = box.GetWindowName();
    EXPECT_EQ(box.GetOwner(), owner->GetHWND());
    test::Click(box.PaintManager().FindControl(u"cancel_btn"));
  });
  // One call covers both rules: the confirm text is given and replaces the skin's, the cancel text
  // is empty and leaves the skin's.
  EXPECT_EQ(ShowMessageBox(*owner, u"Delete", u"Delete the macro?", 1, u"Yes", u"", BoxIcon::Question), 0);
  EXPECT_EQ(title, u"Delete");
  EXPECT_EQ(text, u"Delete the macro?");
  EXPECT_EQ(confirm, u"Yes");
  EXPECT_EQ(cancel, u"Cancel");  // the skin's own
  EXPECT_EQ(windowName, u"msgwnd");

  // The same variables are used again. If this callback did not run, they would still hold
  // "Delete" and "Yes" and the checks below would fail.
  test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
    title = Text(u"MessageTitle");
    confirm = Text(u"confirm_btn");
    test::Click(box.PaintManager().FindControl(u"confirm_btn"));
  });
  EXPECT_EQ(ShowMessageBox(*owner, u"", u"", 0, u"", u"", BoxIcon::Info), 1);
  EXPECT_EQ(title, u"Tip");
  EXPECT_EQ(confirm, u"OK");
}

// A box whose buttons are spelled in other letter cases.
class CasedBox : public CMsgWnd {
 public:
  // Gives the markup itself in place of a file name. The two buttons float at fixed places, 0 to
  // 90 and 100 to 190 across a window 200 wide, so a click on one cannot land on the other.
  CDuiString GetSkinFile() override {
    return u"<Window size=\"200,100\"><VerticalLayout>"
           u"<Button name=\"Confirm_Btn\" float=\"true\" pos=\"0,0,90,30\"/>"
           u"<Button name=\"CANCEL_BTN\" float=\"true\" pos=\"100,0,190,30\"/>"
           u"</VerticalLayout></Window>";
  }
};

TEST_F(MsgBox, ButtonNamesAreMatchedWithoutRegardToCase) {
  for (const auto& [button, result] : {std::pair{u"Confirm_Btn", 1}, std::pair{u"CANCEL_BTN", 0}}) {
    // These tests do not delete a box made with new, and they leave its pointer alone once the
    // window has closed.
    auto* box = new CasedBox;
    // Created without WS_VISIBLE; the box comes up through ShowModal below, which is what sets off
    // the WhenWindowShown step.
    ASSERT_NE(box->Create(*owner, CMsgWnd::kWindowName, WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
    test::WhenWindowShown(u"MsgWnd",
                          [&](WindowImplBase& w) { test::Click(w.PaintManager().FindControl(button)); });
    EXPECT_EQ(box->ShowModal(), static_cast<UINT>(result));
  }
}

TEST_F(MsgBox, ConnectionBoxHidesTheProgramOnCloseAndEndsItOnConfirm) {
  auto* box = new CMsgWnd(2, CMsgWnd::kNoDevice);
  int closed = 0;
  // Only msgBoxClosed is counted. hideMask is an empty function, so this run also expects the box
  // to manage without one.
  box->SetAnswers({.msgBoxClosed = [&] { ++closed; }, .hideMask = {}});
  const HWND hwnd = box->Create(*owner, CMsgWnd::kWindowName, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
  // The clicks below aim at places that the layout gives the controls, so the test waits for the
  // first layout.
  ASSERT_TRUE(test::WaitFor([&] { return box->PaintManager().IsFirstLayoutDone(); }));
  box->SetTitle(u"Tip");
  box->SetMessageText(u"Connect the keyboard");
  CPaintManagerUI& pm = box->PaintManager();
  EXPECT_TRUE(pm.FindControl(u"MessageTextNoDevice")->IsVisible());
  EXPECT_FALSE(pm.FindControl(u"MessageTextWirelessUnconnect")->IsVisible());
  // SetMessageText names no control: the kind given to the constructor decides which of the two
  // labels takes the text.
  EXPECT_EQ(test::TextOf(pm.FindControl(u"MessageTextNoDevice")), u"Connect the keyboard");

  // The close button tells the opener at once and leaves the box open.
  test::Click(pm.FindControl(u"closebtn"));
  // Checked before any events are processed, so the callback has to run within the click itself.
  EXPECT_EQ(closed, 1);
  test::ProcessEvents();
  ASSERT_TRUE(IsWindow(hwnd));

  // Confirming closes the box and asks the owner to end the program (its own exit road).
  test::Click(pm.FindControl(u"confirm_btn"));
  test::ProcessEvents();
  EXPECT_FALSE(IsWindow(hwnd));
  // The list holds what the owner got during the whole test, so a count of one also shows that the
  // close button above sent nothing.
  EXPECT_EQ(owner->MessagesOf(WM_CLOSE).size(), 1u);
}

TEST_F(MsgBox, WirelessBoxShowsTheOtherTextAndAnOrdinaryKindChangesNeither) {
  auto* wireless = new CMsgWnd(2, CMsgWnd::kWirelessNotConnected);
  wireless->Create(*owner, CMsgWnd::kWindowName, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
  wireless->SetMessageText(u"Turn the keyboard on");
  EXPECT_FALSE(wireless->PaintManager().FindControl(u"MessageTextNoDevice")->IsVisible());
  EXPECT_TRUE(wireless->PaintManager().FindControl(u"MessageTextWirelessUnconnect")->IsVisible());
  EXPECT_EQ(test::TextOf(wireless->PaintManager().FindControl(u"MessageTextWirelessUnconnect")),
            u"Turn the keyboard on");
  // Closing the box this way must not reach the owner either: the last check of this test wants
  // its WM_CLOSE list empty, and that list covers both boxes.
  wireless->DestroyWindow();

  // Same skin type as the box above, which holds both labels, but with a kind that picks neither
  // of them.
  auto* ordinary = new CMsgWnd(2, CMsgWnd::kOrdinary);
  ordinary->Create(*owner, CMsgWnd::kWindowName, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
  CPaintManagerUI& pm = ordinary->PaintManager();
  // Both texts are read before SetMessageText and compared after it, so the test does not depend
  // on the skin's wording.
  const std::u16string noDevice = test::TextOf(pm.FindControl(u"MessageTextNoDevice"));
  const std::u16string unconnected = test::TextOf(pm.FindControl(u"MessageTextWirelessUnconnect"));
  ordinary->SetMessageText(u"Something");
  EXPECT_EQ(test::TextOf(pm.FindControl(u"MessageTextNoDevice")), noDevice);
  EXPECT_EQ(test::TextOf(pm.FindControl(u"MessageTextWirelessUnconnect")), unconnected);
  // Its confirm button closes it without ending anything.
  test::Click(pm.FindControl(u"confirm_btn"));
  test::ProcessEvents();
  EXPECT_TRUE(owner->MessagesOf(WM_CLOSE).empty());
}

TEST_F(MsgBox, QuitOnConfirmEndsTheProgramOnce) {
  // The third argument makes the difference: an ordinary box without it leaves the owner alone on
  // confirm, as the test above checks, while this one sends it WM_CLOSE.
  auto* box = new CMsgWnd(0, CMsgWnd::kOrdinary, true);
  box->Create(*owner, CMsgWnd::kWindowName, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
  ASSERT_TRUE(test::WaitFor([&] { return box->PaintManager().IsFirstLayoutDone(); }));
  test::Click(box->PaintManager().FindControl(u"confirm_btn"));
  test::ProcessEvents();
  EXPECT_EQ(owner->MessagesOf(WM_CLOSE).size(), 1u);
  EXPECT_EQ(FindWindow(u"MsgWnd", {}), nullptr);
}

TEST_F(MsgBox, ModelessBoxReturnsAtOnceAndStaysUntilClosed) {
  const HWND hwnd = ShowMessageModeless(*owner, u"Export", u"The profile was exported.", u"Close");
  // The handle comes back while the box is still open, so the test can go on and look at it
  // without a callback.
  ASSERT_NE(hwnd, nullptr);
  test::ProcessEvents();
  CMsgWnd* box = OpenBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsWindowVisible());
  EXPECT_EQ(box->SkinType(), 0);
  EXPECT_EQ(Text(u"MessageTitle"), u"Export");
  EXPECT_EQ(Text(u"MessageText"), u"The profile was exported.");
  // It tells; there is nothing to choose: one button, with the caller's text.
  EXPECT_EQ(Text(u"confirm_btn"), u"Close");
  // The skin still holds the cancel button; it is hidden, not missing, so looking it up by name
  // works.
  EXPECT_FALSE(box->PaintManager().FindControl(u"cancel_btn")->IsVisible());
  test::Click(box->PaintManager().FindControl(u"confirm_btn"));
  test::ProcessEvents();
  EXPECT_FALSE(IsWindow(hwnd));
}

// Only a question offers two buttons; the icon tells the box's kind, in both skin sets, and
// each kind's picture is its own.
TEST_F(MsgBox, OnlyAQuestionOffersTwoButtonsAndTheIconTellsTheKind) {
  struct Case {
    BoxIcon icon;
    bool modeless;
    size_t buttons;
    const char16_t* picture;
  };
  const Case cases[] = {
      {BoxIcon::Info, false, 1, u"Popup/info.png"},      {BoxIcon::Warning, false, 1, u"Popup/warn.png"},
      {BoxIcon::Error, false, 1, u"Popup/error.png"},    {BoxIcon::Question, false, 2, u"Popup/question.png"},
      {BoxIcon::Error, true, 1, u"Popup/error.png"},     {BoxIcon::Info, true, 1, u"Popup/info.png"},
  };
  // Takes pictures from the modal rows only. Those name each of the four kinds once; the modeless
  // rows repeat Error and Info and would spoil both the count of four and the comparison of pairs.
  std::vector<QImage> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(CDuiString(c.picture).ToUtf8() + (c.modeless ? " modeless" : " modal"));
    // Must start at 0 in each round, since the callback adds to it: a question ends at 2, the
    // other kinds at 1.
    size_t buttons = 0;
    CDuiString picture;
    const auto look = [&](WindowImplBase& box) {
      CPaintManagerUI& pm = box.PaintManager();
      for (const char16_t* name : {u"confirm_btn", u"cancel_btn"}) buttons += pm.FindControl(name)->IsVisible() ? 1 : 0;
      // The name of the picture is compared here, its drawn pixels at the end of the test, so two
      // files with the same drawing would still be noticed.
      picture = pm.FindControl(u"msg_icon")->GetBkImage();
      if (!c.modeless) pictures.push_back(test::GrabControl(pm.FindControl(u"msg_icon")));
    };
    if (c.modeless) {
      ShowMessageModeless(*owner, u"Title", u"Text", u"OK", c.icon);
      test::ProcessEvents();
      look(*OpenBox());
      // Without this the next round's lookup could find this box instead of its own.
      OpenBox()->DestroyWindow();
      test::ProcessEvents();
    } else {
      test::WhenWindowShown(u"MsgWnd", [&](WindowImplBase& box) {
        look(box);
        test::Click(box.PaintManager().FindControl(u"confirm_btn"));
      });
      // Questions run with skin type 1 and the other kinds with 0, so the icon is checked in both
      // skins.
      ShowMessageBox(*owner, u"Title", u"Text", c.icon == BoxIcon::Question ? 1 : 0, u"", u"", c.icon);
    }
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(picture, c.picture);
  }
  // The four kinds are drawn apart (no "i" on an error).
  ASSERT_EQ(pictures.size(), 4u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // More than two colours rules out an icon area left blank or filled flat.
    EXPECT_GT(test::CountColors(pictures[i]), 2);
    // Starting at i + 1 compares each pair once: 3 + 2 + 1 = 6 pairs for four pictures.
    for (size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
  }
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

// Every box the program shows takes its text from a language's [Messages] (the save-failure
// box, the questions, the errors and notes): in each of the languages, each such text, with
// its places filled by a long file path, is laid out whole inside the box, and the box's
// buttons stay below it and inside the window.
TEST_F(MsgBox, EveryMessageFitsItsBoxInEveryLanguage) {
  const std::filesystem::path languages = std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "Language";
  const std::u16string path = u"/home/a-user-with-a-long-name/.local/share/zorv/res/KeyboardVesk/KeyboardA/Config/Profile0.json";
  std::vector<std::string> faults;
  // Counts the boxes looked at, so that a run which loaded no messages cannot pass.
  int boxes = 0;
  for (int index = 0; index < kLanguageCount; ++index) {
    const std::string id = LanguageIndexToId(index);
    const LanguageTexts texts = LoadLanguageTexts(languages / (id + ".ini"), languages / "lan_en.ini");
    // The save-failure box first: its text is the longest.
    std::vector<TextEntry> entries = texts.messages.entries;
    // Moves the SaveFailed keys to the front and keeps the order within both groups. This only
    // sets the order of the report, whose last line names the first fault.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const TextEntry& e) { return e.key.rfind(u"SaveFailed", 0) == 0; });
    for (const TextEntry& entry : entries) {
      std::u16string text = entry.text;
      // After a replacement the search goes on behind the inserted path, so the new text is not
      // scanned again. With "%1" at index 10 and a path of 95 characters, the next search starts
      // at 105.
      for (const std::u16string_view place : {u"%1", u"%2", u"%s"}) {
        for (size_t at = text.find(place); at != std::u16string::npos; at = text.find(place, at + path.size()))
          text.replace(at, place.size(), path);
      }
      // The modeless form lets the loop measure the box and go on without an answer.
      const HWND hwnd = ShowMessageModeless(*owner, u"Title", CDuiString(text), u"OK", BoxIcon::Error);
      ASSERT_NE(hwnd, nullptr);
      test::ProcessEvents();
      auto* box = dynamic_cast<CMsgWnd*>(CWindowWnd::FromHandle(hwnd));
      ASSERT_NE(box, nullptr);
      auto* label = ControlCast<CLabelUI>(box->PaintManager().FindControl(u"MessageText"));
      CControlUI* button = box->PaintManager().FindControl(CMsgWnd::kConfirmButton);
      ASSERT_NE(label, nullptr);
      ASSERT_NE(button, nullptr);
      const RECT shown = label->GetPos();
      const RECT client = box->GetClientRect();
      // Asks for the height the text takes at the label's present width; the 0 leaves the height
      // open.
      const int needed = label->EstimateTextSize({shown.right - shown.left, 0}).cy;
      // Four faults are looked for: text taller than its label, the label past the window's
      // bottom, the button starting above the label's end, and the button past the bottom. A label
      // from 60 to 100 shows 40, so a text that needs 54 is reported.
      if (needed > shown.bottom - shown.top || shown.bottom > client.bottom || button->GetPos().top < shown.bottom ||
          button->GetPos().bottom > client.bottom) {
        // Faults are gathered and not checked one by one, so a single run gives their number over
        // all languages.
        faults.push_back(id + " " + CDuiString(entry.key).ToUtf8() + ": needs " + std::to_string(needed) +
                         ", shown " + std::to_string(shown.bottom - shown.top));
      }
      box->DestroyWindow();
      test::ProcessEvents();
      ++boxes;
    }
  }
  // An average of more than one message per language; with no entries loaded, the empty fault list
  // below would mean nothing.
  EXPECT_GT(boxes, kLanguageCount);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(faults.empty()) << faults.size() << " cut, the first: " << faults.front();
}

}  // namespace
}  // namespace zorv
