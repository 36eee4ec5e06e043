// The close prompt: the choice it starts with, what its confirm tells the opener in order, and
// cancelling, which stores nothing.

#include "OwnerWindowFixture.h"
#include "app/CloseWnd.h"

namespace zorv {
namespace {

// The opener's side: every answer in the order it came.
class Answers final : public CloseAnswers {
 public:
  void SetCloseOption(int choice) override { Add("option(" + std::to_string(choice) + ")"); }
  void SetRemind(int remind) override { Add("remind(" + std::to_string(remind) + ")"); }
  void CloseChosen() override { Add("chosen"); }
  void CloseWndClosed() override { Add("closed"); }
  // Joins the answers with single spaces, so one string comparison checks their order, their
  // values and that no extra one came.
  void Add(const std::string& answer) { log += (log.empty() ? "" : " ") + answer; }
  std::string log;
};

// Shows the prompt on the fixture's owner window and keeps both the state it opened with and the
// answers it sent, for the test to check after Run returns.
class ClosePrompt : public test::OwnerWindowFixture {
 protected:
  // Runs the prompt modally; `act` drives it once it is shown. Returns the modal result.
  UINT Run(int closeOption, int remind, std::function<void(CPaintManagerUI&)> act) {
    CCloseWnd prompt(closeOption, remind, answers);
    // Registered before RunModal, which blocks until the prompt ends; the callback runs from the
    // modal event loop.
    test::WhenWindowShown(u"CloseWnd", [&](WindowImplBase& w) {
      CPaintManagerUI& pm = w.PaintManager();
      // The opening state is read before `act`, whose clicks change it.
      minimizeShown = test::IsSelected(pm.FindControl(u"Minimize"));
      exitShown = test::IsSelected(pm.FindControl(u"Exit"));
      boxShown = test::IsSelected(pm.FindControl(u"NotRemindAgain"));
      act(pm);
    });
    const UINT result = prompt.RunModal(*owner);
    test::ProcessEvents();
    return result;
  }
  std::string Sent() const { return answers.log; }
  Answers answers;
  bool minimizeShown = false;
  bool exitShown = false;
  bool boxShown = false;
};

// A close option of 1 opens with Exit selected, and a remind value of 1 leaves the box unticked;
// confirming sends both back as they were.
TEST_F(ClosePrompt, ConfirmingUnchangedSendsTheStoredChoiceThenClosesTheWindow) {
  const UINT result = Run(1, 1, [](CPaintManagerUI& pm) { test::Click(pm.FindControl(u"OkButton")); });
  EXPECT_EQ(result, 1u);
  EXPECT_FALSE(minimizeShown);
  EXPECT_TRUE(exitShown);
  EXPECT_FALSE(boxShown);
  EXPECT_EQ(Sent(), "option(1) remind(1) chosen closed");
  EXPECT_EQ(FindWindow(u"CloseWnd", {}), nullptr);
}

// The box is the inverse of the remind value, so ticking it sends remind(0); choosing Minimize
// deselects Exit and sends option(0).
TEST_F(ClosePrompt, TickingTheBoxAndChoosingToHideIsWhatConfirmSends) {
  const UINT result = Run(1, 1, [](CPaintManagerUI& pm) {
    test::Click(pm.FindControl(u"NotRemindAgain"));
    test::Click(pm.FindControl(u"Minimize"));
    EXPECT_TRUE(test::IsSelected(pm.FindControl(u"NotRemindAgain")));
    EXPECT_FALSE(test::IsSelected(pm.FindControl(u"Exit")));
    test::Click(pm.FindControl(u"OkButton"));
  });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Sent(), "option(0) remind(0) chosen closed");
}

// The opposite start, 0 and 0, shows Minimize selected and the box ticked; one click on the box
// turns remind back to 1.
TEST_F(ClosePrompt, StartsFromAHidingChoiceWithoutRemindingAndUntickingAsksAgain) {
  Run(0, 0, [](CPaintManagerUI& pm) {
    test::Click(pm.FindControl(u"NotRemindAgain"));
    test::Click(pm.FindControl(u"OkButton"));
  });
  EXPECT_TRUE(minimizeShown);
  EXPECT_FALSE(exitShown);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(Sent(), "option(0) remind(1) chosen closed");
}

TEST_F(ClosePrompt, CancellingStoresNothing) {
  for (const char16_t* button : {u"CancelButton", u"btn_close"}) {
    SCOPED_TRACE(CDuiString(button).ToUtf8());
    // Both rounds share the fixture's log; without clearing, the second would read "closed
    // closed".
    answers.log.clear();
    const UINT result = Run(1, 1, [&](CPaintManagerUI& pm) {
      // Both settings are changed first, so an answer sent despite cancelling would show up in the
      // log as an option or remind entry.
      test::Click(pm.FindControl(u"Minimize"));
      test::Click(pm.FindControl(u"NotRemindAgain"));
      test::Click(pm.FindControl(button));
    });
    // Cancelling gives the modal result 0, against 1 for confirming, and the opener still hears
    // that the window closed.
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Sent(), "closed");
  }
}

}  // namespace
}  // namespace zorv
