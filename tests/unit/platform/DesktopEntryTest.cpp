// The desktop-session start entry, the opener's checks of texts that come from files, and
// the process list.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "TempDir.h"
#include "platform/AutoStart.h"
#include "platform/OpenTarget.h"
#include "platform/Processes.h"

namespace zorv {
namespace {

// Points the autostart folder into a temporary folder while it lives.
class AutoStartHome {
 public:
  // The old value is copied into saved_ before setenv, because a later setenv may invalidate the
  // pointer getenv returned.
  AutoStartHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // hadOld_ tells "was not set" apart from "was set to an empty text", which saved_ alone could
    // not. The comma puts both assignments under the one if.
    if (old != nullptr) saved_ = old, hadOld_ = true;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  // The body runs before dir_ is destroyed, so the variable stops naming the temporary folder
  // while that folder's object still lives.
  ~AutoStartHome() {
    if (hadOld_) {
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Only builds the path and creates nothing, so a test can also use it to check that no folder
  // was made.
  std::filesystem::path Folder() const { return dir_.path() / "autostart"; }

 private:
  test::TempDir dir_;
  std::string saved_;
  bool hadOld_ = false;
};

// Removing gives 1 when an entry was there and went, and -1 when there was none. The third code,
// 0, is for a refused name and is tested further down.
TEST(AutoStart, EntryIsWrittenReadAndRemovedWithTheResultCodes) {
  AutoStartHome home;
  EXPECT_EQ(AutoStartFolder(), home.Folder());
  EXPECT_EQ(RemoveAutoStartEntry("Zorv"), -1);
  ASSERT_TRUE(WriteAutoStartEntry("Zorv", "/opt/zorv/zorv", {"-silent"}));
  const std::string text = test::ReadFileBytes(home.Folder() / "Zorv.desktop");
  // One search text for four lines, so their order and adjacency are checked too. TryExec carries
  // the bare path, while Exec quotes it.
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Zorv\nTryExec=/opt/zorv/zorv\n"), std::string::npos)
      << text;
  EXPECT_EQ(ReadAutoStartExec("Zorv"), "\"/opt/zorv/zorv\" \"-silent\"");
  // Rewriting without the argument drops it.
  ASSERT_TRUE(WriteAutoStartEntry("Zorv", "/opt/zorv/zorv", {}));
  EXPECT_EQ(ReadAutoStartExec("Zorv"), "\"/opt/zorv/zorv\"");
  EXPECT_EQ(RemoveAutoStartEntry("Zorv"), 1);
  EXPECT_FALSE(std::filesystem::exists(home.Folder() / "Zorv.desktop"));
  EXPECT_EQ(RemoveAutoStartEntry("Zorv"), -1);
}

// Relative base folders count as unset, as the base-directory rules say: with a relative
// XDG_CONFIG_HOME and no absolute HOME there is no autostart folder, and nothing is written
// below the working folder.
TEST(AutoStart, RelativeBaseFoldersAreIgnored) {
  // Needed here for its destructor: the test overwrites XDG_CONFIG_HOME itself, and home puts back
  // the value from before the test.
  AutoStartHome home;
  const char* savedHome = std::getenv("HOME");
  // A copy, since the setenv calls below may invalidate savedHome's text. After them savedHome is
  // only compared with null.
  const std::string oldHome = savedHome != nullptr ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(AutoStartFolder(), "/home/someone/.config/autostart");
  setenv("HOME", "relative-home", 1);
  EXPECT_EQ(AutoStartFolder(), "");
  EXPECT_FALSE(WriteAutoStartEntry("Zorv", "/opt/zorv/zorv", {}));
  unsetenv("HOME");
  EXPECT_EQ(AutoStartEntryPath("Zorv"), "");
  // If HOME was not set at the start, the unsetenv above has already left it that way.
  if (savedHome != nullptr) setenv("HOME", oldHome.c_str(), 1);
}

TEST(AutoStart, ProgramPathsAreQuotedSoThatTheyStayOneArgument) {
  // Inside quotes ", `, $ and \ take a backslash; the file's string escapes double every
  // backslash once more; % is doubled.
  EXPECT_EQ(DesktopExecLine("/a b/zorv", {}), "\"/a b/zorv\"");
  // Two steps: $ becomes \$ by the quoting, then \\$ by the string escape, which this literal
  // spells with four backslashes. Parentheses stay as they are.
  EXPECT_EQ(DesktopExecLine("/x/$(rm)`q`\"/z", {}), "\"/x/\\\\$(rm)\\\\`q\\\\`\\\\\"/z\"");
  // One backslash becomes two by the quoting and four by the string escape, so eight in the
  // literal.
  EXPECT_EQ(DesktopExecLine("/x\\y/100%", {}), "\"/x\\\\\\\\y/100%%\"");
  EXPECT_EQ(DesktopExecLine("/x/zorv", {"a;b"}), "\"/x/zorv\" \"a;b\"");
  // A line break would end the Exec line early and start another line of the entry, so the answer
  // is an empty text, as for an empty program.
  EXPECT_EQ(DesktopExecLine("/x/\nzorv", {}), "");
  EXPECT_EQ(DesktopExecLine("", {}), "");
}

TEST(AutoStart, TheEntryIsValidAndTriesTheProgramFileItNames) {
  // command -v ends with a non-zero status when the shell finds no such tool, and then the test is
  // skipped instead of failing.
  if (std::system("command -v desktop-file-validate > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs it)";
  }
  AutoStartHome home;
  // TryExec is a plain string: only the backslash is escaped there.
  for (const char* program : {"/usr/bin/zorv", "/opt/my apps/zorv\\1/zorv"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(WriteAutoStartEntry("Zorv", program, {"-silent"}));
    const std::filesystem::path entry = home.Folder() / "Zorv.desktop";
    const std::string text = test::ReadFileBytes(entry);
    std::string tryExec;
    // Builds the expected value by hand: zorv\1 becomes zorv\\1, and the space in "my apps" stays
    // bare.
    for (char c : std::string(program)) tryExec += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(text.find("\nTryExec=" + tryExec + "\n"), std::string::npos) << text;
    const std::string log = (home.Folder() / "validate.log").string();
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "' > '" + log + "' 2>&1").c_str()), 0)
        << test::ReadFileBytes(log);
    // The exit status alone could hide warnings, so the validator must also print nothing.
    EXPECT_EQ(test::ReadFileBytes(log), "");
  }
}

TEST(AutoStart, NamesFromTheSettingsFileCannotLeaveTheFolder) {
  AutoStartHome home;
  for (const char* name : {"", ".", "..", "../evil", "a/b", "x\ny"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsValidAutoStartName(name));
    EXPECT_FALSE(WriteAutoStartEntry(name, "/opt/zorv/zorv", {}));
    // 0 means the name was refused, as opposed to -1 for a good name without an entry.
    EXPECT_EQ(RemoveAutoStartEntry(name), 0);
  }
  // A refused write must not even create the autostart folder.
  EXPECT_FALSE(std::filesystem::exists(home.Folder()));
  EXPECT_TRUE(IsValidAutoStartName("Zorv Configurator"));
}

// ---- the opener's checks ----------------------------------------------------------------------

class OpenTargetCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes(dir / "manual.pdf", "%PDF");
    test::WriteFileBytes(dir / "docs" / "a b.txt", "text");
    test::WriteFileBytes(dir / "tool.sh", "#!/bin/sh\n");
    ::chmod((dir / "tool.sh").c_str(), 0755);
    // Gets no execute permission, unlike tool.sh, so its refusal below cannot rest on the file
    // mode.
    test::WriteFileBytes(dir / "launcher.desktop", "[Desktop Entry]\nExec=xterm\n");
    std::filesystem::create_directories(dir / "folder");
  }
  test::TempDir dir;
};

TEST_F(OpenTargetCheck, AddressesAndDocumentsPassProgramsAndOtherSchemesDoNot) {
  struct Case {
    std::string text;
    bool ok;
    OpenTarget::Kind kind;
    std::string what;  // the address, or the file relative to the folder
  };
  const std::string abs = (dir / "manual.pdf").string();
  // Accepted texts lose outer spaces but keep their case, backslashes become slashes, and %20 is
  // decoded. The "%zz" case starts with the path of an existing file, so only the bad escape is
  // new in it. Kind is not compared for refused texts.
  const std::vector<Case> cases = {
      {"https://zorv.example.org/manual", true, OpenTarget::Kind::Address, "https://zorv.example.org/manual"},
      {"  HTTP://zorv.example.org  ", true, OpenTarget::Kind::Address, "HTTP://zorv.example.org"},
      {"mailto:help@zorv.example.org", true, OpenTarget::Kind::Address, "mailto:help@zorv.example.org"},
      {"manual.pdf", true, OpenTarget::Kind::LocalFile, "manual.pdf"},
      {"docs\\a b.txt", true, OpenTarget::Kind::LocalFile, "docs/a b.txt"},
      {abs, true, OpenTarget::Kind::LocalFile, "manual.pdf"},
      {"file://" + abs, true, OpenTarget::Kind::LocalFile, "manual.pdf"},
      {"file://localhost" + (dir / "docs").string() + "/a%20b.txt", true, OpenTarget::Kind::LocalFile,
       "docs/a b.txt"},
      {"", false, {}, ""},
      {"   ", false, {}, ""},
      {"tool.sh", false, {}, ""},
      {"launcher.desktop", false, {}, ""},
      {"folder", false, {}, ""},
      {"missing.pdf", false, {}, ""},
      {"/bin/sh", false, {}, ""},
      {"file:///bin/sh", false, {}, ""},
      {"file://otherhost/etc/hosts", false, {}, ""},
      {"file://" + abs + "%zz", false, {}, ""},
      {"javascript:alert(1)", false, {}, ""},
      {"smb://server/share", false, {}, ""},
      {"x-scheme-handler:run", false, {}, ""},
      {"https://a.example\n--help", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::optional<OpenTarget> t = CheckOpenTarget(c.text, dir.path(), &why);
    // ASSERT, because t is dereferenced below and must hold a value for an accepted text.
    ASSERT_EQ(t.has_value(), c.ok) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(t->kind, c.kind);
    if (c.kind == OpenTarget::Kind::Address) {
      EXPECT_EQ(t->address, c.what);
    } else {
      EXPECT_EQ(t->file, (dir / c.what).lexically_normal());
    }
  }
}

TEST(Processes, TheRunningTestIsListedUnderItsProgramName) {
  const auto list = ListProcesses();
  ASSERT_TRUE(list.has_value());
  const std::string self = ProgramFile().filename().string();
  bool found = false;
  int last = 0;
  for (const ProcessEntry& p : *list) {
    // Starting from 0, this demands positive process ids in strictly rising order, which also
    // rules out duplicates.
    EXPECT_GT(p.pid, last);
    last = p.pid;
    if (p.pid == ::getpid()) {
      found = true;
      EXPECT_EQ(p.exeName, self);
    }
  }
  // Without this the loop would pass on a list that lacks the test's own process.
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zorv
