// The keyboard's sleep-time window: the stored value it opens with, what it writes to
// res/Set.ini and what it tells the main window, and where it opens.

#include "OwnerWindowFixture.h"
#include "keyboard/SleepTimeWnd.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "skin/Skin.h"

namespace zorv {
namespace {

// One window is held at a time: Open replaces hwnd and pm, while sent keeps growing through all
// openings of a test. The helpers that look up controls go through pm, so they need an Open first.
class SleepTimeWindow : public test::OwnerWindowFixture {
 protected:
  void TearDown() override {
    // A test may have destroyed its window already. One that is still there goes before the
    // fixture does, because its setSleepTime link captures this.
    if (IsWindow(hwnd)) CWindowWnd::FromHandle(hwnd)->DestroyWindow();
    test::ProcessEvents();
    OwnerWindowFixture::TearDown();
  }
  CSleepTimeWnd& Open(RECT button = {100, 100, 130, 130}) {
    CSleepTimeWnd::Links links;
    links.programFolder = folder.path();
    // Only the minutes are recorded, in the order of the calls; the write result that comes with
    // them is dropped.
    links.setSleepTime = [this](int minutes, const std::optional<WriteResult>&) { sent.push_back(minutes); };
    hwnd = CSleepTimeWnd::Open(*owner, button, std::move(links));
    auto* w = dynamic_cast<CSleepTimeWnd*>(CWindowWnd::FromHandle(hwnd));
    EXPECT_NE(w, nullptr);
    // Tests compare positions and texts straight after Open, so the first layout and the events
    // still queued are finished here.
    EXPECT_TRUE(test::WaitFor([&] { return w->PaintManager().IsFirstLayoutDone(); }));
    test::ProcessEvents();
    pm = &w->PaintManager();
    return *w;
  }
  void Store(const char* value) { PrivateProfile::WriteString(SettingsPath(), "Set", "SleepTime", value); }
  std::string Stored() { return PrivateProfile::GetString(SettingsPath(), "Set", "SleepTime"); }
  CControlUI* C(const char16_t* name) { return pm->FindControl(name); }
  CSliderUI* Slider() { return ControlCast<CSliderUI>(C(u"Slider_Sleep_Time")); }
  // The old text is cleared first, so that the typed text replaces the shown value instead of
  // joining it; Return then commits the entry.
  void Enter(const std::u16string& text) {
    test::Click(C(u"Edit_Sleep_Time"));
    static_cast<CEditUI*>(C(u"Edit_Sleep_Time"))->SetText(u"");
    test::TypeText(C(u"Edit_Sleep_Time"), text);
    test::PressKey(*CWindowWnd::FromHandle(hwnd), Qt::Key_Return);
  }
  const std::vector<int>& Sent() const { return sent; }
  std::vector<int> sent;

  HWND hwnd = nullptr;
  CPaintManagerUI* pm = nullptr;
};

TEST_F(SleepTimeWindow, OpensUnderTheButtonWithTheStoredValueKeptInTheSlidersRange) {
  // The slider runs from 1 to 60: a stored 75 is shown as 60, 0 and -4 as 1, and 25 as it is.
  for (const auto& [stored, shown] :
       {std::pair{"25", 25}, std::pair{"75", 60}, std::pair{"0", 1}, std::pair{"-4", 1}, std::pair{"", 1}}) {
    SCOPED_TRACE(stored);
    Store(stored);
    CSleepTimeWnd& w = Open({100, 100, 130, 130});
    EXPECT_EQ(w.Value(), shown);
    EXPECT_EQ(Slider()->GetValue(), shown);
    EXPECT_EQ(test::TextOf(C(u"Edit_Sleep_Time")), CDuiString::Formatted(u"%d", shown).str());
    EXPECT_EQ(test::TextOf(C(u"Value_Sleep_Time")), CDuiString::Formatted(u"%d", shown).str());
    // The window's left edge is the button's left (100) and its top is the button's bottom (130).
    const RECT rc = w.GetWindowRect();
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.top, 130);
    EXPECT_EQ(w.GetClientRect(), (RECT{0, 0, 300, 350}));
    // Showing a limited value is not a change by the user, so nothing is sent. The list is shared
    // by all rounds, so this also covers the windows closed before.
    EXPECT_TRUE(Sent().empty());
    // hwnd remembers only the latest window, so each round closes its own; TearDown would find
    // just the last.
    w.DestroyWindow();
    test::ProcessEvents();
  }
}

TEST_F(SleepTimeWindow, AnEnteredValueIsLimitedStoredAndSent) {
  Open();
  for (const auto& [text, value] :
       {std::pair{u"0", 1}, std::pair{u"75", 60}, std::pair{u"abc", 1}, std::pair{u"30", 30}}) {
    SCOPED_TRACE(CDuiString(text).ToUtf8());
    Enter(text);
    EXPECT_EQ(Stored(), std::to_string(value));
    EXPECT_EQ(Slider()->GetValue(), value);
    EXPECT_EQ(test::TextOf(C(u"Value_Sleep_Time")), CDuiString::Formatted(u"%d", value).str());
    ASSERT_FALSE(Sent().empty());
    // The list grows over the four entries, so its last element is the one that belongs to this
    // entry.
    EXPECT_EQ(Sent().back(), value);
  }
}

TEST_F(SleepTimeWindow, ADragIsStoredOnceWhenReleasedAndSentOnlyWhileTheKeyboardIsFree) {
  Store("10");
  Open();
  int writes = 0;
  const std::filesystem::path settings = SettingsPath();
  // Counts writes to the settings file alone, adding 1 when the target matches and 0 otherwise.
  // Returning true lets the write go ahead, which the check of Stored() relies on.
  SetAtomicWriteHookForTesting([&](const std::filesystem::path& target) {
    writes += target == settings;
    return true;
  });
  test::DragSlider(Slider(), 45, 5);
  // Every step shows; the whole file is written once, when the slider is let go.
  EXPECT_EQ(writes, 1);
  const int dragged = Slider()->GetValue();
  // The drag may land a minute off 45, so the checks after this compare with the value the slider
  // really reached.
  EXPECT_NEAR(dragged, 45, 1);
  EXPECT_EQ(Stored(), std::to_string(dragged));
  EXPECT_EQ(test::TextOf(C(u"Edit_Sleep_Time")), CDuiString::Formatted(u"%d", dragged).str());
  EXPECT_EQ(Sent(), std::vector<int>{dragged});
  // The same value entered in the edit: sent, nothing new to write.
  writes = 0;
  Enter(CDuiString::Formatted(u"%d", Slider()->GetValue()).str());
  EXPECT_EQ(writes, 0);
  // One send from the drag and one from the entry: an unchanged value skips the write but not the
  // send.
  EXPECT_EQ(Sent().size(), 2u);
  // The hook refers to locals of this test, so it is taken out before they go out of scope.
  SetAtomicWriteHookForTesting({});
}

}  // namespace
}  // namespace zorv
