// Every write to a device has a visible result. A full apply says above its overlay what it
// writes; when a write has ended the page bar says it was saved to the device, or that it
// was not and what to do; an export confirms where it went.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "GatePauseClock.h"
#include "MainWindowFixture.h"
#include "keyboard/KeyboardPage.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/WindowMessages.h"

namespace zorv {
namespace {

class WriteResult : public ::testing::Test {
 protected:
  CZorvMainWnd& w() { return *f.window; }
  CControlUI* Find(const char16_t* name) { return FindKeyboardControl(w().PaintManager(), name); }
  std::u16string Text(const char* section, const char* key) {
    return Utf8ToUtf16(PrivateProfile::GetString(f.Folder() / "res/Language/lan_en.ini", section, key, ""));
  }
  bool Idle() { return test::WaitFor([&] { return !w().Keyboard().IsBusy(); }, 10000); }
  test::MainWindowFixture f;
};

// The steps a held full apply shows above its overlay while it is let go one pause at a time,
// as (done, total) read from the status under what it writes; {-1, -1} for a text that is
// not a step. Ends when the device is no longer busy.
std::vector<std::pair<int, int>> WatchSteps(test::GatePauseClock& gate, CControlUI* status,
                                            const std::u16string& writing,
                                            const std::function<bool()>& busy) {
  std::vector<std::pair<int, int>> seen;
  std::u16string last;
  for (int i = 0; i < 20000 && busy(); ++i) {
    // One pause at a time: the worker is held again before the page is read, so every step
    // it reported before that pause has reached the page (passes given ahead of the worker
    // would let it run to its end between two reads).
    const int holds = gate.Holds();
    gate.Pass(1);
    test::WaitFor([&] { return gate.Holds() > holds || !busy(); }, 10000);
    test::ProcessEvents(2);
    const std::u16string text = status->IsVisible() ? test::TextOf(status) : u"";
    if (text.empty() || text == last || text == writing) continue;
    last = text;
    const std::string step = Utf16ToUtf8(text);
    int done = -1;
    int total = -1;
    if (text.rfind(writing + u"\n", 0) != 0 ||
        std::sscanf(step.c_str() + Utf16ToUtf8(writing).size(), "\nStep %d of %d", &done, &total) != 2) {
      seen.emplace_back(-1, -1);
      continue;
    }
    seen.emplace_back(done, total);
  }
  gate.Open();
  return seen;
}

// The steps came one after the other up to the last of one total.
void ExpectCountedUpToTheEnd(const std::vector<std::pair<int, int>>& steps) {
  ASSERT_GE(steps.size(), 3u);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(steps[i].first, 0);
    EXPECT_EQ(steps[i].second, steps[0].second);
    if (i > 0) {
      EXPECT_GT(steps[i].first, steps[i - 1].first);
    }
  }
  EXPECT_EQ(steps.back().first, steps.back().second);
}

TEST_F(WriteResult, AFullApplySaysWhatItWritesAboveItsOverlayAndThatItWasSaved) {
  test::GatePauseClock gate;
  f.pauseClock = &gate;
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(test::WaitFor([&] { return gate.Waiting(); }));
  CControlUI* status = Find(u"apply_status");
  ASSERT_TRUE(Find(u"tranWnd")->IsVisible());
  ASSERT_TRUE(status->IsVisible());
  EXPECT_EQ(test::TextOf(status), Text("Keyboard", "Applying"));
  // Drawn over the overlay, not dimmed by it: its background is the skin's own colour.
  test::ProcessEvents(50);
  const QImage shot = test::Grab(w());
  const RECT rc = status->GetPos();
  EXPECT_EQ(shot.pixelColor(rc.left + 24, rc.top + 6).rgb() & 0xFFFFFFu, status->GetBkColor() & 0xFFFFFFu);

  // Let go one pause at a time, it counts the settings it has sent.
  ExpectCountedUpToTheEnd(
      WatchSteps(gate, status, Text("Keyboard", "Applying"), [&] { return w().Keyboard().IsBusy(); }));
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);
  EXPECT_FALSE(status->IsVisible());
  EXPECT_TRUE(Find(u"apply_result")->IsVisible());
  EXPECT_FALSE(Find(u"apply_failed")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"apply_result")), Text("Keyboard", "ApplySaved"));
}

TEST_F(WriteResult, AFullMouseApplyCountsItsStepsAboveItsOverlayAndSaysThatItWasSaved) {
  test::GatePauseClock gate;
  gate.Open();
  f.pauseClock = &gate;
  f.mouse = f.backend.AddSampleMouse();
  f.Open();
  MouseController& mouse = w().Mouse();
  ASSERT_TRUE(test::WaitFor([&] { return mouse.Loaded() && !mouse.IsBusy(); }, 10000));
  test::ProcessEvents();
  ASSERT_TRUE(f.Find(u"ver_mousepage")->IsVisible());

  // The mouse lost what it held: the whole profile is written.
  f.mouse->EditState([](FirmwareState& s) { s.stamps = {}; });
  gate.Close();
  w().Mouse().RequestApply(ApplyRequest::Full(mouse.CurrentProfile()));
  CControlUI* status = f.Find(u"apply_status");
  ASSERT_TRUE(status->IsVisible());
  EXPECT_EQ(test::TextOf(status), Text("Mouse", "Applying"));
  ExpectCountedUpToTheEnd(
      WatchSteps(gate, status, Text("Mouse", "Applying"), [&] { return mouse.IsBusy(); }));
  ASSERT_TRUE(test::WaitFor([&] { return !mouse.IsBusy(); }, 10000));
  test::ProcessEvents(50);
  EXPECT_FALSE(status->IsVisible());
  EXPECT_TRUE(f.Find(u"apply_result")->IsVisible());
  EXPECT_EQ(test::TextOf(f.Find(u"apply_result")), Text("Mouse", "ApplySaved"));
  const auto profile = static_cast<size_t>(mouse.CurrentProfile());
  EXPECT_EQ(f.mouse->State().stamps[profile], mouse.Model().stamps[profile]);
}

TEST_F(WriteResult, AWriteTheKeyboardDoesNotTakeSaysSoUntilOneArrives) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(Idle());
  // The keyboard loses every frame of the next change.
  f.keyboard->LoseSendsAfterFrames(0, 1000, true);
  test::Click(Find(u"btn_KBKey_A"));
  test::Click(Find(u"ItemValue0x05_B"));
  ASSERT_TRUE(test::WaitFor([&] { return Find(u"apply_failed")->IsVisible(); }, 10000));
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(Find(u"apply_result")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"apply_failed")), Text("Keyboard", "ApplyFailed"));

  // The next change that arrives says it was saved.
  f.keyboard->LoseSendsAfterFrames(0, 0, true);
  test::Click(Find(u"btn_KBKey_A"));
  test::Click(Find(u"ItemValue0x06_C"));
  ASSERT_TRUE(test::WaitFor([&] { return Find(u"apply_result")->IsVisible(); }, 10000));
  EXPECT_FALSE(Find(u"apply_failed")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"apply_result")), Text("Keyboard", "ApplySaved"));
}

TEST_F(WriteResult, AnExportConfirmsWhereItWent) {
  f.keyboard = f.backend.AddSampleKeyboard();
  f.Open();
  ASSERT_TRUE(Idle());
  const std::filesystem::path file = f.Folder() / "mine.KB.Config";
  SetFileDialogHook([&](HWND, const FileDialogRequest&) { return file; });
  w().Pages().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Export");
  SetFileDialogHook({});
  ASSERT_TRUE(std::filesystem::exists(file));
  std::u16string wanted = Text("Keyboard", "ExportDone");
  wanted.replace(wanted.find(u"%s"), 2, u"mine.KB.Config");
  EXPECT_TRUE(Find(u"apply_result")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"apply_result")), wanted);
}

}  // namespace
}  // namespace zorv
