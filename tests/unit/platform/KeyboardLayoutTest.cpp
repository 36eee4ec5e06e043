/*
 * Checks which character a keyboard layout gives for a Linux key code, with layouts from in-memory
 * tables, named xkb keymaps and an X server. A key without a single printable character gives an
 * empty KeyCharacter, and an accent key keeps its character but is marked dead. The current layout
 * is shared by the whole process, so the test that replaces it also puts the system's back. The
 * live test starts Xvfb as a child process, learns its display name through a pipe and is skipped
 * when no name arrives.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/KeyboardLayout.h"

namespace zorv {

// GoogleTest finds this through argument-dependent lookup, so it stands in zorv and outside the
// unnamed namespace. A failed comparison then shows "^" (dead) and not a dump of the object.
void PrintTo(const KeyCharacter& c, std::ostream* os) {
  *os << '"' << c.text << '"' << (c.dead ? " (dead)" : "");
}

namespace {

TEST(KeyboardLayout, FixedLayoutKeepsOnlySinglePrintableCharacters) {
  // Length counts in characters, not bytes: code 6 takes four bytes in UTF-8 and stays, while code
  // 2 has two characters and is dropped. Code 9 is a byte that is not valid UTF-8, and it is
  // dropped as well.
  const FixedKeyboardLayout layout({
      {1, {"\r"}},
      {2, {"ab"}},
      {3, {"x"}},
      {4, {"\x7F"}},
      {5, {"\u0085"}},  // C1 control
      {6, {"\U0001F600"}},
      {7, {"^", true}},
      {8, {""}},
      {9, {"\xFF"}},
      {10, {" "}},
  });
  // Codes 11 and -1 have no row in the table above and must read as empty like the rejected ones.
  const std::pair<int, KeyCharacter> cases[] = {
      {1, {}},          {2, {}}, {3, {"x"}}, {4, {}},     {5, {}},  {6, {"\U0001F600"}},
      {7, {"^", true}}, {8, {}}, {9, {}},    {10, {" "}}, {11, {}}, {-1, {}},
  };
  for (const auto& [code, character] : cases) EXPECT_EQ(layout.CharacterOf(code), character) << code;
}

TEST(KeyboardLayout, FixedUsAndGermanLayouts) {
  const auto us = FixedKeyboardLayout::Us();
  const auto de = FixedKeyboardLayout::German();
  EXPECT_EQ(us->CharacterOf(KEY_Y), KeyCharacter{"y"});
  EXPECT_EQ(de->CharacterOf(KEY_Y), KeyCharacter{"z"});
  EXPECT_EQ(us->CharacterOf(KEY_GRAVE), KeyCharacter{"`"});
  // The extra parentheses are needed because the macro would take the comma inside the braces as
  // the start of another argument.
  EXPECT_EQ(de->CharacterOf(KEY_GRAVE), (KeyCharacter{"^", true}));
  EXPECT_EQ(de->CharacterOf(KEY_EQUAL), (KeyCharacter{"\u00B4", true}));
  for (int key : {KEY_ENTER, KEY_TAB, KEY_ESC, KEY_BACKSPACE, KEY_DELETE, KEY_KP7, KEY_LEFTSHIFT}) {
    EXPECT_TRUE(us->CharacterOf(key).empty()) << key;
    EXPECT_TRUE(de->CharacterOf(key).empty()) << key;
  }
}

TEST(KeyboardLayout, UpperCasesEachCharacterOnItsOwn) {
  // The number of characters must not change: ß stays although its full upper case is SS. U+01C6
  // must become the upper-case U+01C4, not the title-case U+01C5 between them.
  const std::pair<const char*, const char*> cases[] = {
      {"a", "A"},           {"abc1", "ABC1"},     {"\u00E4", "\u00C4"},  // ä
      {"\u00FF", "\u0178"},                                              // ÿ
      {"\u00DF", "\u00DF"},                                              // ß has no one-character upper case
      {"\u00E9", "\u00C9"},                                              // é
      {"\u0436", "\u0416"},                                              // ж
      {"\u03C9", "\u03A9"},                                              // ω
      {"\u01C6", "\u01C4"},                                              // dž
      {"\u00B4", "\u00B4"},                                              // ´
      {"^", "^"},           {"\u4E2D", "\u4E2D"}, {"\U0001F600", "\U0001F600"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpperCaseEachCharacter(in), out) << in;
}

TEST(KeyboardLayout, CurrentLayoutCanBeReplaced) {
  std::shared_ptr<const KeyboardLayout> german = FixedKeyboardLayout::German();
  SetCurrentKeyboardLayout(german);
  EXPECT_EQ(CurrentKeyboardLayout(), german);
  // Null drops the replacement, and the next call returns the system's layout. It also keeps the
  // German layout from leaking into later tests of the same process.
  SetCurrentKeyboardLayout(nullptr);
  const auto system = CurrentKeyboardLayout();
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system, german);
  EXPECT_EQ(CurrentKeyboardLayout(), system);  // kept once opened
}

TEST(KeyboardLayout, XkbNamedLayouts) {
  const auto us = OpenNamedKeyboardLayout("us");
  const auto de = OpenNamedKeyboardLayout("de");
  const auto fr = OpenNamedKeyboardLayout("fr");
  ASSERT_NE(us, nullptr);
  ASSERT_NE(de, nullptr);
  ASSERT_NE(fr, nullptr);
  // The rows borrow the layouts, which the pointers above keep alive. KEY_ names stand for
  // positions on a US keyboard, so KEY_Q on the French layout gives "a" and KEY_2 gives é without
  // Shift.
  const struct {
    const KeyboardLayout* layout;
    int key;
    KeyCharacter character;
  } cases[] = {
      {us.get(), KEY_A, {"a"}},
      {us.get(), KEY_GRAVE, {"`"}},
      {us.get(), KEY_KPSLASH, {"/"}},
      {us.get(), KEY_SPACE, {" "}},
      {us.get(), KEY_ENTER, {}},   // Return is a control character
      {us.get(), KEY_DELETE, {}},  // so is DEL
      {us.get(), KEY_KP7, {}},     // no Num Lock: KP_Home
      {us.get(), KEY_LEFTSHIFT, {}},
      {us.get(), KEY_F1, {}},
      {de.get(), KEY_Y, {"z"}},
      {de.get(), KEY_MINUS, {"\u00DF"}},
      {de.get(), KEY_GRAVE, {"^", true}},
      {de.get(), KEY_EQUAL, {"\u00B4", true}},
      {fr.get(), KEY_Q, {"a"}},
      {fr.get(), KEY_2, {"\u00E9"}},
      {fr.get(), KEY_LEFTBRACE, {"^", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.layout->CharacterOf(c.key), c.character) << c.key;
  for (int key : {0, -1, 100000}) EXPECT_TRUE(us->CharacterOf(key).empty()) << key;
  EXPECT_EQ(OpenNamedKeyboardLayout("no-such-layout"), nullptr);
}

TEST(KeyboardLayout, DefaultKeymapNeedsNoXServer) {
  const auto layout = OpenDefaultKeyboardLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(layout->CharacterOf(KEY_A).empty());
  EXPECT_TRUE(layout->CharacterOf(KEY_ENTER).empty());
}

TEST(KeyboardLayout, NoXServerGivesNoX11Layout) {
  // The first name is well formed but expects no server behind it; the second is no display name
  // at all. Both must end in null.
  EXPECT_EQ(OpenX11KeyboardLayout(":59999"), nullptr);
  EXPECT_EQ(OpenX11KeyboardLayout("not a display"), nullptr);
}

// A virtual X server for one test; skipped where Xvfb is not installed.
class VirtualXServer {
 public:
  // Returns once Xvfb has written its display number, has closed the pipe, or has sent nothing for
  // 20 seconds. If the pipe, the fork or the exec fails, display_ stays empty, which the test
  // takes as its sign to skip.
  VirtualXServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The copy made by dup2 does not inherit close-on-exec, so descriptor 3 outlives the exec
      // while the original pipe ends close.
      dup2(fds[1], 3);  // -displayfd 3: Xvfb writes the display number there when ready
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "320x240x24",
             static_cast<char*>(nullptr));
      // Reached when Xvfb could not be started. _exit leaves out the exit handlers and buffered
      // output that the child inherited from the test program.
      _exit(127);
    }
    // With the parent's write end still open, read would not see the end of the pipe when the
    // child dies, and the wait would run into its timeout.
    close(fds[1]);
    // The number arrives byte by byte up to a line break: "5\n" gives the display ":5". The 20
    // seconds apply to each byte anew.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&pfd, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  // Waiting after the signal reaps the child, so no zombie is left and the server has ended before
  // the next test. A pid_ of -1 must not reach kill, where it would address every process the user
  // may signal.
  ~VirtualXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(KeyboardLayout, LiveLayoutOfAnXServer) {
  VirtualXServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  const auto layout = OpenX11KeyboardLayout(server.display().c_str());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->CharacterOf(KEY_A), KeyCharacter{"a"});
  EXPECT_EQ(layout->CharacterOf(KEY_1), KeyCharacter{"1"});
  EXPECT_TRUE(layout->CharacterOf(KEY_ENTER).empty());
}

}  // namespace
}  // namespace zorv
