// Every write to a device has a visible result. A full apply says above its overlay what it
// writes; when a write has ended the page bar says it was saved to the device, or that it
// was not and what to do; an export confirms where it went.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "GatePauseClock.h"
#include "MainWindowFixture.h"
#include "keyboard/KeyboardPage.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"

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

  gate.Open();
  ASSERT_TRUE(Idle());
  test::ProcessEvents(50);
  EXPECT_FALSE(status->IsVisible());
  EXPECT_TRUE(Find(u"apply_result")->IsVisible());
  EXPECT_FALSE(Find(u"apply_failed")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"apply_result")), Text("Keyboard", "ApplySaved"));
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
  w().OwnKeyboardPage()->ProfileMenu().OnProfileMenuCommand(u"Export");
  SetFileDialogHook({});
  ASSERT_TRUE(std::filesystem::exists(file));
  std::u16string wanted = Text("Keyboard", "ExportDone");
  wanted.replace(wanted.find(u"%s"), 2, u"mine.KB.Config");
  EXPECT_TRUE(Find(u"apply_result")->IsVisible());
  EXPECT_EQ(test::TextOf(Find(u"apply_result")), wanted);
}

}  // namespace
}  // namespace zorv
