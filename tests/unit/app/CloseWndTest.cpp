// The close prompt: the choice it starts with, the messages its confirm sends in order, and
// cancelling, which stores nothing.

#include "OwnerWindowFixture.h"
#include "app/CloseWnd.h"
#include "ui/WindowMessages.h"

namespace zorv {
namespace {

class ClosePrompt : public test::OwnerWindowFixture {
 protected:
  // Runs the prompt modally; `act` drives it once it is shown. Returns the modal result.
  UINT Run(int closeOption, int remind, std::function<void(CPaintManagerUI&)> act) {
    CCloseWnd prompt(closeOption, remind);
    test::WhenWindowShown(u"CloseWnd", [&](WindowImplBase& w) {
      CPaintManagerUI& pm = w.PaintManager();
      minimizeShown = test::IsSelected(pm.FindControl(u"Minimize"));
      exitShown = test::IsSelected(pm.FindControl(u"Exit"));
      boxShown = test::IsSelected(pm.FindControl(u"NotRemindAgain"));
      act(pm);
    });
    const UINT result = prompt.RunModal(*owner);
    test::ProcessEvents();
    return result;
  }
  // The messages of the prompt in the order the owner got them.
  std::string Sent() const {
    std::string log;
    for (const auto& m : owner->messages) {
      std::string name;
      if (m.msg == msg::WM_SET_CLOSE_CONFIG) name = "config";
      if (m.msg == msg::WM_CLOSE_CHOSEN) name = "chosen";
      if (m.msg == msg::WM_CLOSEWND_CLOSED) name = "closed";
      if (name.empty()) continue;
      if (!log.empty()) log += ' ';
      log +=
          name + "(" + std::to_string(static_cast<LPARAM>(m.wParam)) + "," + std::to_string(m.lParam) + ")";
    }
    return log;
  }
  bool minimizeShown = false;
  bool exitShown = false;
  bool boxShown = false;
};

TEST_F(ClosePrompt, ConfirmingUnchangedSendsTheStoredChoiceThenClosesTheWindow) {
  const UINT result = Run(1, 1, [](CPaintManagerUI& pm) { test::Click(pm.FindControl(u"OkButton")); });
  EXPECT_EQ(result, 1u);
  EXPECT_FALSE(minimizeShown);
  EXPECT_TRUE(exitShown);
  EXPECT_FALSE(boxShown);
  EXPECT_EQ(Sent(), "config(1,-1) config(-1,1) chosen(0,0) closed(0,0)");
  EXPECT_EQ(FindWindow(u"CloseWnd", {}), nullptr);
}

TEST_F(ClosePrompt, TickingTheBoxAndChoosingToHideIsWhatConfirmSends) {
  const UINT result = Run(1, 1, [](CPaintManagerUI& pm) {
    test::Click(pm.FindControl(u"NotRemindAgain"));
    test::Click(pm.FindControl(u"Minimize"));
    EXPECT_TRUE(test::IsSelected(pm.FindControl(u"NotRemindAgain")));
    EXPECT_FALSE(test::IsSelected(pm.FindControl(u"Exit")));
    test::Click(pm.FindControl(u"OkButton"));
  });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Sent(), "config(0,-1) config(-1,0) chosen(0,0) closed(0,0)");
}

TEST_F(ClosePrompt, StartsFromAHidingChoiceWithoutRemindingAndUntickingAsksAgain) {
  Run(0, 0, [](CPaintManagerUI& pm) {
    test::Click(pm.FindControl(u"NotRemindAgain"));
    test::Click(pm.FindControl(u"OkButton"));
  });
  EXPECT_TRUE(minimizeShown);
  EXPECT_FALSE(exitShown);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(Sent(), "config(0,-1) config(-1,1) chosen(0,0) closed(0,0)");
}

TEST_F(ClosePrompt, CancellingStoresNothing) {
  for (const char16_t* button : {u"CancelButton", u"btn_close"}) {
    SCOPED_TRACE(CDuiString(button).ToUtf8());
    owner->messages.clear();
    const UINT result = Run(1, 1, [&](CPaintManagerUI& pm) {
      test::Click(pm.FindControl(u"Minimize"));
      test::Click(pm.FindControl(u"NotRemindAgain"));
      test::Click(pm.FindControl(button));
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Sent(), "closed(0,0)");
  }
}

}  // namespace
}  // namespace zorv
