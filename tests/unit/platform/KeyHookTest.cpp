// The key hook on Qt: while installed it takes every key event of the program, and nothing
// else acts on the keys; without it keys reach the controls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/KeyHook.h"

namespace zorv {

void PrintTo(const HookKeyEvent& e, std::ostream* os) {
  *os << "{0x" << std::hex << e.message << std::dec << ", " << e.nativeScanCode << "}";
}

namespace {

using key_message::kKeyDown;
using key_message::kKeyUp;
using key_message::kSysKeyDown;
using key_message::kSysKeyUp;
using testing::ElementsAre;

// X keycodes (evdev code + 8).
constexpr quint32 kXA = 38;
constexpr quint32 kXTab = 23;
constexpr quint32 kXLeftAlt = 64;
constexpr quint32 kXS = 39;
constexpr quint32 kXF10 = 76;

class KeyHookTest : public testing::Test {
 protected:
  KeyHookTest() {
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(first_);
    layout->addWidget(second_);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    first_->setFocus();
  }

  // A key event as the window system delivers it, to the control that has the focus.
  void Key(QEvent::Type type, int key, quint32 native, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}, bool autoRepeat = false) {
    QKeyEvent event(type, key, mods, native, 0, 0, text, autoRepeat);
    QApplication::sendEvent(window_.focusWidget(), &event);
  }
  void Click(int key, quint32 native, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    Key(QEvent::KeyPress, key, native, mods, text);
    Key(QEvent::KeyRelease, key, native, mods, text);
  }

  HookKeySink Collect() {
    return [this](const HookKeyEvent& e) { events_.push_back(e); };
  }

  QWidget window_;
  QLineEdit* first_ = new QLineEdit(&window_);
  QLineEdit* second_ = new QLineEdit(&window_);
  std::vector<HookKeyEvent> events_;
};

TEST_F(KeyHookTest, HookTakesTheKeysFromControlsFocusAndShortcuts) {
  int shortcuts = 0;
  QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window_);
  QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcuts; });

  // Without a hook: the control types, Tab moves the focus, the shortcut fires.
  Click(Qt::Key_A, kXA, Qt::NoModifier, "a");
  Click(Qt::Key_S, kXS, Qt::ControlModifier);
  Click(Qt::Key_Tab, kXTab);
  EXPECT_EQ(first_->text(), "a");
  EXPECT_EQ(shortcuts, 1);
  EXPECT_EQ(window_.focusWidget(), second_);
  first_->setFocus();

  {
    std::unique_ptr<KeyHook> hook = InstallKeyHook(Collect());
    ASSERT_NE(hook, nullptr);
    Click(Qt::Key_A, kXA, Qt::NoModifier, "a");
    Click(Qt::Key_S, kXS, Qt::ControlModifier);
    Click(Qt::Key_Tab, kXTab);
    EXPECT_EQ(first_->text(), "a");
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(window_.focusWidget(), first_);
    EXPECT_THAT(events_, ElementsAre(HookKeyEvent{kKeyDown, kXA}, HookKeyEvent{kKeyUp, kXA},
                                     HookKeyEvent{kKeyDown, kXS}, HookKeyEvent{kKeyUp, kXS},
                                     HookKeyEvent{kKeyDown, kXTab}, HookKeyEvent{kKeyUp, kXTab}));
  }

  // Removed: everything as before.
  events_.clear();
  Click(Qt::Key_B, 56, Qt::NoModifier, "b");
  Click(Qt::Key_S, kXS, Qt::ControlModifier);
  EXPECT_EQ(first_->text(), "ab");
  EXPECT_EQ(shortcuts, 2);
  EXPECT_TRUE(events_.empty());
}

TEST_F(KeyHookTest, SystemKeysAndAutoRepeat) {
  std::unique_ptr<KeyHook> hook = InstallKeyHook(Collect());
  Key(QEvent::KeyPress, Qt::Key_Alt, kXLeftAlt);           // Alt itself
  Key(QEvent::KeyPress, Qt::Key_A, kXA, Qt::AltModifier);  // a key with Alt held
  Key(QEvent::KeyRelease, Qt::Key_A, kXA, Qt::AltModifier);
  Key(QEvent::KeyRelease, Qt::Key_Alt, kXLeftAlt, Qt::AltModifier);
  Key(QEvent::KeyPress, Qt::Key_A, kXA, Qt::AltModifier | Qt::ControlModifier);  // with Control: not
  Key(QEvent::KeyRelease, Qt::Key_A, kXA, Qt::AltModifier | Qt::ControlModifier);
  Key(QEvent::KeyPress, Qt::Key_F10, kXF10);
  Key(QEvent::KeyRelease, Qt::Key_F10, kXF10);
  // A held key as X reports it: releases and presses marked as repeats in between.
  Key(QEvent::KeyPress, Qt::Key_A, kXA);
  Key(QEvent::KeyRelease, Qt::Key_A, kXA, Qt::NoModifier, {}, true);
  Key(QEvent::KeyPress, Qt::Key_A, kXA, Qt::NoModifier, {}, true);
  Key(QEvent::KeyRelease, Qt::Key_A, kXA);
  EXPECT_THAT(events_, ElementsAre(HookKeyEvent{kSysKeyDown, kXLeftAlt}, HookKeyEvent{kSysKeyDown, kXA},
                                   HookKeyEvent{kSysKeyUp, kXA}, HookKeyEvent{kSysKeyUp, kXLeftAlt},
                                   HookKeyEvent{kKeyDown, kXA}, HookKeyEvent{kKeyUp, kXA},
                                   HookKeyEvent{kSysKeyDown, kXF10}, HookKeyEvent{kSysKeyUp, kXF10},
                                   HookKeyEvent{kKeyDown, kXA}, HookKeyEvent{kKeyDown, kXA},
                                   HookKeyEvent{kKeyUp, kXA}));
  EXPECT_EQ(first_->text(), "");
}

TEST_F(KeyHookTest, NewestHookGetsTheKeysAndMayRemoveItselfWhileItRuns) {
  std::vector<HookKeyEvent> older;
  std::unique_ptr<KeyHook> first = InstallKeyHook([&](const HookKeyEvent& e) {
    older.push_back(e);
    first.reset();  // as a recording that ends on this key
  });
  std::unique_ptr<KeyHook> second = InstallKeyHook(Collect());
  Click(Qt::Key_A, kXA, Qt::NoModifier, "a");
  EXPECT_EQ(events_.size(), 2u);
  EXPECT_TRUE(older.empty());

  second.reset();
  Key(QEvent::KeyPress, Qt::Key_A, kXA, Qt::NoModifier, "a");
  EXPECT_THAT(older, ElementsAre(HookKeyEvent{kKeyDown, kXA}));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(first_->text(), "");

  // No hook is left: the next key reaches the control.
  Key(QEvent::KeyPress, Qt::Key_A, kXA, Qt::NoModifier, "a");
  EXPECT_EQ(first_->text(), "a");
  EXPECT_EQ(older.size(), 1u);
}

}  // namespace
}  // namespace zorv
