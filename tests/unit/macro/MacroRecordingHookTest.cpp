// Recording through the program's key hook: key events as the window system delivers them
// (with X keycodes) become the macro's actions, and no control acts on them meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "LogCapture.h"
#include "MacroTestData.h"
#include "TempDir.h"
#include "macro/MacroFile.h"
#include "macro/MacroStore.h"

namespace zorv {
namespace {

// Drives a macro store through the key hook as the macro page does and checks what was recorded.
// Key sends a QKeyEvent to the focused line edit; while the hook is in place the event goes
// through RecordHookProc into RecordKeyEvent, and Actions reads the result back from the stored
// group. Start has to run first; FinishRecording, called by the test or from within the hook, ends
// the recording and removes the hook. The clock moves on 10 ms at each reading, so the times do
// not depend on how fast the test runs.
class StepClock final : public RecordingClock {
 public:
  int64_t MillisecondsOfDay() override { return now += 10; }
  int64_t now = 0;
};

class RecordingHookTest : public testing::Test {
 protected:
  RecordingHookTest() {
    std::filesystem::create_directories(dir_ / "res/MacroVesk/MacroData");
    test::WriteFileBytes(
        dir_ / std::string(kMacroConfigFile),
        MacroFileText({test::MakeGroup(test::Guid(1), u"G", {test::MakeMacro(test::Guid(10), u"m")})}));
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(store_.LoadMacroConfig().ok());
    store_.SetRecordingClock(std::make_shared<StepClock>());

    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(edit_);
    layout->addWidget(other_);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Key sends to the window's focus widget, so edit_ needs the focus before the first event;
    // other_ is where a Tab could move it.
    edit_->setFocus();
  }

  // What the macro page does: start, install the hook, stop on "Over".
  void Start() {
    ASSERT_TRUE(store_.SelectMacro(0, 0));
    ASSERT_TRUE(store_.StartRecording(0, 0, kLoopOptionCycleTimes).ok());
    if (!store_.HasRecorderHook()) {
      store_.SetRecorderHook(InstallKeyHook([this](const HookKeyEvent& event) {
        if (store_.RecordKeyEvent(RecordHookProc(event)).status == RecordedKey::Status::Over) {
          // This runs inside the hook that FinishRecording removes, so the callback does nothing
          // after it.
          EXPECT_TRUE(store_.FinishRecording(0, 0).ok());
        }
      }));
    }
    ASSERT_TRUE(store_.HasRecorderHook());
  }

  void Key(QEvent::Type type, int key, quint32 xKeycode, const QString& text = {}, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, xKeycode, 0, 0, text, autoRepeat);
    QApplication::sendEvent(window_.focusWidget(), &event);
  }

  std::vector<std::pair<int, int>> Actions() const {
    std::vector<std::pair<int, int>> out;
    const MacroActions& a = store_.Groups()[0].MacroInfo[0].macData;
    for (int i = 0; i < a.num; ++i) out.emplace_back(a.macVal[i], a.macSta[i]);
    return out;
  }

  test::TempDir dir_;
  test::LogCapture log_;
  // Takes its folder from dir_, which therefore has to be declared, and so built, first.
  CMacroStore store_{dir_.path()};
  QWidget window_;
  QLineEdit* edit_ = new QLineEdit(&window_);
  QLineEdit* other_ = new QLineEdit(&window_);
};

// X keycodes 38, 105 and 23 come out as codes 0x04, 0xE4 and 0x2B, with state 1 for a press and 2
// for a release. Eight events give six actions because the two auto-repeat ones are dropped.
TEST_F(RecordingHookTest, KeysBecomeActionsAndReachNothingElse) {
  Start();
  Key(QEvent::KeyPress, Qt::Key_A, 38, "a");
  Key(QEvent::KeyRelease, Qt::Key_A, 38, "a", true);  // X's report of a held key
  Key(QEvent::KeyPress, Qt::Key_A, 38, "a", true);
  Key(QEvent::KeyRelease, Qt::Key_A, 38, "a");
  Key(QEvent::KeyPress, Qt::Key_Control, 105);  // Right Control
  Key(QEvent::KeyPress, Qt::Key_Tab, 23);
  Key(QEvent::KeyRelease, Qt::Key_Tab, 23);
  Key(QEvent::KeyRelease, Qt::Key_Control, 105);
  EXPECT_EQ(edit_->text(), "");
  EXPECT_EQ(window_.focusWidget(), edit_);

  ASSERT_TRUE(store_.FinishRecording(0, 0).ok());
  EXPECT_FALSE(store_.HasRecorderHook());
  EXPECT_THAT(Actions(), testing::ElementsAre(std::pair(0x04, 1), std::pair(0x04, 2), std::pair(0xE4, 1),
                                              std::pair(0x2B, 1), std::pair(0x2B, 2), std::pair(0xE4, 2)));

  // The hook is gone: keys reach the controls again.
  Key(QEvent::KeyPress, Qt::Key_A, 38, "a");
  EXPECT_EQ(edit_->text(), "a");
}

TEST_F(RecordingHookTest, RecordingThatGoesOverTheBudgetEndsInsideTheHook) {
  Start();
  // Even i is a press, so the 50 events from i = 250 on start with a press and hold 25 of them;
  // releases type nothing.
  for (int i = 0; i < 300; ++i) Key(i % 2 == 0 ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_A, 38, "a");
  EXPECT_FALSE(store_.IsRecording());
  EXPECT_FALSE(store_.HasRecorderHook());
  EXPECT_EQ(Actions().size(), 250u);
  // The events after the end reached the control: 25 presses of the 50 left.
  EXPECT_EQ(edit_->text(), QString(25, 'a'));
}

}  // namespace
}  // namespace zorv
