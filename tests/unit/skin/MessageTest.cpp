// Window messages (posted and sent, from the UI thread and from workers), timers and modal
// runs, alone and inside each other.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "SkinDriver.h"

namespace zorv {
namespace {

using test::SkinTestWindow;

constexpr const char16_t* kSkin =
    uR"(<Window size="200,120"><VerticalLayout>
  <Button name="closebtn" height="30" text="x"/><Label name="text" text="hello"/>
</VerticalLayout></Window>)";

// Private message numbers above WM_USER, apart from the WM_TIMER and WM_CLOSE that the tests also
// watch.
constexpr UINT kPing = WM_USER + 1010;
constexpr UINT kAsk = WM_USER + 1011;

bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(Messages, PostedFromAWorkerArriveInOrderOnTheUiThread) {
  auto w = test::ShowSkinWindow(kSkin);
  // Atomic because the handler would run on another thread in just the case it counts.
  std::atomic<int> offThread{0};
  w->onMessage = [&](UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg == kPing) {
      if (!OnUiThread()) ++offThread;
      handled = true;
    }
    return 0;
  };
  const HWND hwnd = w->GetHWND();
  std::thread worker([hwnd] {
    // wParam carries the index and lParam its negative, so the order and both parameters can be
    // checked on arrival.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(hwnd, kPing, static_cast<WPARAM>(i), -i));
  });
  // Joining before events run works because a post does not wait: the messages queue up while this
  // thread is blocked.
  worker.join();
  ASSERT_TRUE(test::WaitFor([&] { return w->MessagesOf(kPing).size() == 50; }));
  const auto pings = w->MessagesOf(kPing);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(pings[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(pings[static_cast<size_t>(i)].lParam, -i);
  }
  EXPECT_EQ(offThread, 0);
}

TEST(Messages, SendFromAWorkerWaitsForTheUiThreadAndReturnsTheResult) {
  auto w = test::ShowSkinWindow(kSkin);
  std::atomic<bool> handlerDone{false};
  w->onMessage = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    if (msg != kAsk) return 0;
    EXPECT_TRUE(OnUiThread());
    QThread::msleep(30);  // the sender must still be waiting
    handlerDone = true;
    handled = true;
    return static_cast<LRESULT>(wParam * 2);
  };
  const HWND hwnd = w->GetHWND();
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> doneBeforeReturn{false};
  std::thread worker([&] {
    result = SendMessage(hwnd, kAsk, 21, 0);
    // Read right after the send returns: it is true only if the handler had finished by then.
    doneBeforeReturn = handlerDone.load();
  });
  // Unlike with posts, the wait must come before the join: the worker is blocked until this thread
  // handles the message, so joining first would hang both. -1 means no answer yet; the answer is
  // 21 × 2 = 42.
  ASSERT_TRUE(test::WaitFor([&] { return result != -1; }));
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(doneBeforeReturn);
  // From the UI thread it runs at once.
  EXPECT_EQ(SendMessage(hwnd, kAsk, 5, 0), 10);
}

TEST(Messages, GoneWindowsTakeNothingAndWorkersDoNotHang) {
  auto w = test::ShowSkinWindow(kSkin);
  const HWND hwnd = w->GetHWND();
  EXPECT_TRUE(IsWindow(hwnd));
  w->DestroyWindow();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, kPing, 0, 0));
  LRESULT r = -1;
  std::thread worker([&] { r = SendMessage(hwnd, kAsk, 1, 0); });
  // No events are run before this join, so the send to the gone window has to return by itself;
  // its 0 replaces the -1 set above.
  worker.join();
  EXPECT_EQ(r, 0);
  test::ProcessEvents();
}

TEST(Messages, APayloadTravelsByValueWithThePost) {
  auto w = test::ShowSkinWindow(kSkin);
  std::u16string seen;
  w->onMessage = [&](UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg == kPing && w->MessagePayload() != nullptr) {
      // The cast must name the exact type the worker stored, std::u16string; std::any_cast throws
      // std::bad_any_cast for another one.
      seen = std::any_cast<std::u16string>(*w->MessagePayload());
      handled = true;
    }
    return 0;
  };
  const HWND hwnd = w->GetHWND();
  std::thread worker([hwnd] {
    std::u16string text = u"lan_de";  // the worker's own copy goes away at once
    PostMessage(hwnd, kPing, 0, 0, std::any(text));
  });
  worker.join();
  ASSERT_TRUE(test::WaitFor([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, u"lan_de");
}

TEST(Messages, TimersTickByIdUntilKilled) {
  auto w = test::ShowSkinWindow(kSkin);
  ASSERT_TRUE(w->SetTimer(3, 10));
  ASSERT_TRUE(w->SetTimer(2, 15));
  ASSERT_TRUE(test::WaitFor([&] {
    size_t threes = 0;
    size_t twos = 0;
    // wParam is the timer's id, which tells the two timers apart.
    for (const auto& m : w->MessagesOf(WM_TIMER)) (m.wParam == 3 ? threes : twos) += 1;
    return threes >= 3 && twos >= 2;
  }));
  EXPECT_TRUE(w->KillTimer(3));
  EXPECT_FALSE(w->KillTimer(3));
  EXPECT_TRUE(w->KillTimer(2));
  // Ticks recorded before the kill are dropped, so whatever is found below can only have come
  // after it.
  w->messages.clear();
  test::ProcessEvents(60);
  EXPECT_TRUE(w->MessagesOf(WM_TIMER).empty());
}

// A window that deletes itself when its window is gone, as pop-ups of the program do.
class SelfDeletingWindow : public SkinTestWindow {
 public:
  // The flag belongs to the test and must outlive the window, as the destructor writes to it.
  explicit SelfDeletingWindow(bool* deleted) : SkinTestWindow(kSkin), deleted_(deleted) {}
  ~SelfDeletingWindow() override { *deleted_ = true; }
  // Only for an object made with new; no member may be used after this.
  void OnFinalMessage(HWND) override { delete this; }

 private:
  bool* deleted_;
};

TEST(Messages, ModalRunsReturnTheCloseCodeEvenWhenTheWindowDeletesItself) {
  auto owner = test::ShowSkinWindow(kSkin);
  bool deleted = false;
  auto* popup = new SelfDeletingWindow(&deleted);
  popup->Create(owner->GetHWND(), u"popup", UI_WNDSTYLE_DIALOG, WS_EX_TOOLWINDOW);
  // Kept in a local because the window object may be gone once ShowModal returns.
  const HWND hwnd = popup->GetHWND();
  // Queued before ShowModal, which does not return until the window closes; the 7 in wParam
  // becomes its result.
  test::WhenIdle([hwnd] { PostMessage(hwnd, WM_CLOSE, 7, 0); });
  EXPECT_EQ(popup->ShowModal(), 7u);
  test::ProcessEvents();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Messages, TheDefaultCloseButtonEndsAModalRun) {
  auto owner = test::ShowSkinWindow(kSkin);
  SkinTestWindow popup(kSkin);
  popup.Create(owner->GetHWND(), u"popup", UI_WNDSTYLE_DIALOG, 0);
  test::WhenIdle([&] { test::Click(popup.Find(u"closebtn")); });
  EXPECT_EQ(popup.ShowModal(), IDOK);
}

TEST(Messages, AWindowThatHandlesCloseItselfStaysOpen) {
  auto w = test::ShowSkinWindow(kSkin);
  w->onMessage = [](UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    // Marking WM_CLOSE as handled keeps the default close from running; other messages stay
    // unhandled and take their usual course.
    handled = msg == WM_CLOSE;
    return 0;
  };
  w->Close(1);
  test::ProcessEvents();
  EXPECT_TRUE(IsWindow(w->GetHWND()));
  EXPECT_EQ(w->MessagesOf(WM_CLOSE).size(), 1u);
}

TEST(Messages, WorkersAndTimersReachTheOwnerWhileAPopupRunsModally) {
  auto owner = test::ShowSkinWindow(kSkin);
  SkinTestWindow popup(kSkin);
  popup.Create(owner->GetHWND(), u"popup", UI_WNDSTYLE_DIALOG, 0);
  const HWND ownerHwnd = owner->GetHWND();
  const HWND popupHwnd = popup.GetHWND();
  std::vector<UINT> seenDuringModal;
  bool modalRunning = false;
  bool closeAsked = false;
  owner->onMessage = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    if (msg == kPing || msg == kAsk || msg == WM_TIMER) {
      // The handler runs on the UI thread for posted and sent messages alike, so the plain vector
      // needs no lock.
      if (modalRunning) seenDuringModal.push_back(msg);
      handled = true;
      if (msg == kAsk) return static_cast<LRESULT>(wParam + 1);
      // The popup ends once the timer has ticked after the worker's messages arrived,
      // however slowly the machine runs.
      const bool askSeen =
          std::find(seenDuringModal.begin(), seenDuringModal.end(), kAsk) != seenDuringModal.end();
      // The timer keeps ticking until it is killed, so closeAsked limits it to one close request.
      if (msg == WM_TIMER && askSeen && !closeAsked) {
        closeAsked = true;
        PostMessage(popupHwnd, WM_CLOSE, 3, 0);
      }
    }
    return 0;
  };
  std::thread worker;
  std::atomic<LRESULT> sent{0};
  // Runs inside the popup's modal loop, so the timer and the worker start only once that loop is
  // serving events.
  test::WhenIdle([&] {
    modalRunning = true;
    owner->SetTimer(9, 5);
    worker = std::thread([&] {
      PostMessage(ownerHwnd, kPing, 0, 0);
      sent = SendMessage(ownerHwnd, kAsk, 41, 0);
    });
  });
  EXPECT_EQ(popup.ShowModal(), 3u);
  modalRunning = false;
  // The close was asked for only after kAsk had been handled, so the worker gets its answer and
  // the join ends.
  worker.join();
  owner->KillTimer(9);
  EXPECT_EQ(sent, 42);
  // Timer ticks may come at any point; the worker's messages arrive in the order sent.
  std::vector<UINT> workerMessages;
  for (UINT msg : seenDuringModal) {
    if (msg != WM_TIMER) workerMessages.push_back(msg);
  }
  EXPECT_EQ(workerMessages, (std::vector<UINT>{kPing, kAsk}));
  EXPECT_NE(std::find(seenDuringModal.begin(), seenDuringModal.end(), WM_TIMER), seenDuringModal.end());
}

TEST(Messages, NestedModalRunsEndInsideOut) {
  auto owner = test::ShowSkinWindow(kSkin);
  SkinTestWindow outer(kSkin);
  SkinTestWindow inner(kSkin);
  outer.Create(owner->GetHWND(), u"outer", UI_WNDSTYLE_DIALOG, 0);
  UINT innerResult = 0;
  // Each run sits inside the loop of the one before it: the inner ShowModal blocks this callback,
  // so the outer window is asked to close only after the inner result is in.
  test::WhenIdle([&] {
    inner.Create(outer.GetHWND(), u"inner", UI_WNDSTYLE_DIALOG, 0);
    test::WhenIdle([&] { inner.Close(11); });
    innerResult = inner.ShowModal();
    outer.Close(22);
  });
  EXPECT_EQ(outer.ShowModal(), 22u);
  EXPECT_EQ(innerResult, 11u);
}

TEST(Messages, FindWindowByClassOrName) {
  auto w = test::ShowSkinWindow(kSkin);
  EXPECT_EQ(FindWindow(u"SkinTestWindow", u""), w->GetHWND());
  EXPECT_EQ(FindWindow(u"", u"test"), w->GetHWND());
  EXPECT_EQ(FindWindow(u"NoSuchClass", u""), nullptr);
}

}  // namespace
}  // namespace zorv
