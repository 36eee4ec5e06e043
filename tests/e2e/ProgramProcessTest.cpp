// The program as a process on a copy of its runnable tree: a second start hands over to the
// first (which shows its window again) and ends with 0, from any working folder; a stop
// signal ends the program through its exit, which saves the keyboard's current profile.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ProgramTree.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::ProgramProcess;
using test::ProgramTree;

// The program with its standard error in a file, started from a working folder.
class Process : public ProgramProcess {
 public:
  Process(const ProgramTree& tree, const fs::path& log, const fs::path& workingFolder)
      : ProgramProcess(tree, {"QT_QPA_PLATFORM=offscreen"}, log, workingFolder) {}
};

std::string ReadLog(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  return test::ReadFileBytes(file);
}

// Waits until the log holds the line.
bool WaitForLog(const fs::path& file, const std::string& line, std::chrono::milliseconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ReadLog(file).find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(ProgramProcess, ASecondStartShowsTheFirstInstanceAndEndsWithZero) {
  ProgramTree tree;
  Process first(tree, tree / "first.log", tree / "res");
  ASSERT_GT(first.pid(), 0);
  ASSERT_TRUE(WaitForLog(tree / "first.log", "start-up done")) << ReadLog(tree / "first.log");

  // Started from another folder: the settings come from the program folder all the same.
  Process second(tree, tree / "second.log", "/");
  ASSERT_GT(second.pid(), 0);
  EXPECT_EQ(second.WaitForExit(20s), 0) << ReadLog(tree / "second.log");
  EXPECT_TRUE(WaitForLog(tree / "first.log", "a later start asked for the window", 5s));
  EXPECT_EQ(ReadLog(tree / "second.log").find("start-up done"), std::string::npos);
  EXPECT_EQ(first.WaitForExit(0ms), -1) << "the first instance ended";
}

TEST(ProgramProcess, AStopSignalEndsTheProgramThroughItsExit) {
  ProgramTree tree;
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(WaitForLog(tree / "program.log", "start-up done")) << ReadLog(tree / "program.log");
  const fs::path profile = tree / "res/KeyboardVesk/KeyboardA/Config/Profile0.json";
  const std::string before = test::ReadFileBytes(profile);
  ASSERT_TRUE(fs::remove(profile));
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.WaitForExit(20s), 0) << ReadLog(tree / "program.log");
  ASSERT_TRUE(fs::exists(profile));
  EXPECT_FALSE(test::ReadFileBytes(profile).empty());
  // The lock went with the program: the next start is the instance again.
  Process next(tree, tree / "next.log", tree / "res");
  EXPECT_TRUE(WaitForLog(tree / "next.log", "start-up done")) << ReadLog(tree / "next.log");
}

TEST(ProgramProcess, StartsWithoutASettingsFileAndWritesItBack) {
  ProgramTree tree;
  ASSERT_TRUE(fs::remove(tree / "res/Set.ini"));
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  EXPECT_TRUE(WaitForLog(tree / "program.log", "start-up done")) << ReadLog(tree / "program.log");
  const std::string settings = test::ReadFileBytes(tree / "res/Set.ini");
  EXPECT_NE(settings.find("MutexName=ZorvConfigurator"), std::string::npos) << settings;
  EXPECT_NE(settings.find("ResPath=res/SkinDark"), std::string::npos) << settings;
}

// A settings file that claims a terabyte (sparse) is set aside, the start goes on with the
// shipped settings, and the user is told where the file is kept.
TEST(ProgramProcess, AHugeSettingsFileIsSetAsideAndTold) {
  ProgramTree tree;
  const fs::path settings = tree / "res/Set.ini";
  ASSERT_TRUE(fs::remove(settings));
  test::WriteFileBytes(settings, "");
  fs::resize_file(settings, uintmax_t{1} << 40);
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  EXPECT_TRUE(WaitForLog(tree / "program.log", "start-up done")) << ReadLog(tree / "program.log");
  EXPECT_NE(test::ReadFileBytes(settings).find("MutexName=ZorvConfigurator"), std::string::npos);
  EXPECT_EQ(fs::file_size(tree / "res/Set.ini.damaged"), uintmax_t{1} << 40);
  EXPECT_NE(ReadLog(tree / "program.log").find(settings.string() + " is too large to be read. It is kept as " +
                                                settings.string() + ".damaged"),
            std::string::npos)
      << ReadLog(tree / "program.log");
}

// An installation whose user's data folder cannot be made (XDG_DATA_HOME names a file): the
// start ends with 1 and a box that names the folders, and no frame reaches a device.
TEST(ProgramProcess, AnUnmakeableDataFolderIsToldAndNothingReachesADevice) {
  ProgramTree tree;
  fs::create_directories(tree / "prefix/bin");
  fs::create_directories(tree / "prefix/share/zorv");
  fs::copy_file(tree.Program(), tree / "prefix/bin/zorv");
  fs::rename(tree / "res", tree / "prefix/share/zorv/res");
  test::WriteFileBytes(tree / "a-file", "");
  std::vector<std::string> environment = tree.Environment();
  for (const std::string& setting :
       {"XDG_DATA_HOME=" + (tree / "a-file").string(), std::string("QT_QPA_PLATFORM=offscreen"),
        std::string("ZORV_HID_BACKEND=simulated"), "ZORV_SIMULATED_FRAME_LOG=" + (tree / "frames").string()})
    environment.push_back(setting);
  test::ChildProcess program({(tree / "prefix/bin/zorv").string()}, environment, tree / "program.log", tree / "prefix");
  ASSERT_GT(program.pid(), 0);
  EXPECT_EQ(program.WaitForExit(20s), 1) << ReadLog(tree / "program.log");
  EXPECT_NE(ReadLog(tree / "program.log").find("Your folders " + (tree / "home/.config/zorv").string() + ", " +
                                                (tree / "a-file/zorv").string() + " cannot be made or filled"),
            std::string::npos)
      << ReadLog(tree / "program.log");
  EXPECT_FALSE(fs::exists(tree / "frames"));
}

// Settings that cannot be written (a folder stands where the file belongs): the start ends
// with 1 and says which file, where it is, and what to check.
TEST(ProgramProcess, SettingsThatCannotBeWrittenEndTheStartNamingTheirFile) {
  ProgramTree tree;
  ASSERT_TRUE(fs::remove(tree / "res/Set.ini"));
  fs::create_directory(tree / "res/Set.ini");
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  EXPECT_EQ(program.WaitForExit(20s), 1) << ReadLog(tree / "program.log");
  const std::string said = "The settings file " + (tree / "res/Set.ini").string() +
                           " cannot be written. Check that you can write to its folder.";
  EXPECT_NE(ReadLog(tree / "program.log").find(said), std::string::npos) << ReadLog(tree / "program.log");
}

// A program folder whose name is no UTF-8 (bytes a Latin-1 system would write): the program
// starts there and finds its files.
TEST(ProgramProcess, StartsInAFolderWhoseNameIsNoUtf8) {
  ProgramTree tree("Programme f\xFCr Caf\xE9");
  Process program(tree, tree / "program.log", tree / "res");
  ASSERT_GT(program.pid(), 0);
  EXPECT_TRUE(WaitForLog(tree / "program.log", "start-up done")) << ReadLog(tree / "program.log");
  EXPECT_EQ(ReadLog(tree / "program.log").find("cannot be opened"), std::string::npos);
}

// No skin at all, or a skin missing one page's file: the installation is damaged, and the
// user is told so rather than asked to connect a device that is connected.
TEST(ProgramProcess, AMainWindowThatCannotBeMadeEndsTheProgramWithAnErrorAndSaysWhy) {
  const char* const damaged[] = {"no skin", "KeyboardPage.xml", "KeyboardLightPage.xml", "mousepage.xml",
                                 "tab_mac.xml"};
  for (const std::string missing : damaged) {
    SCOPED_TRACE(missing);
    ProgramTree tree;
    const std::string skin = missing == "no skin" ? "res/NoSuchSkin" : "res/SkinDark";
    if (missing != "no skin") {
      ASSERT_TRUE(fs::remove(tree / skin / missing));
    }
    test::WriteFileBytes(tree / "res/Set.ini",
                         "[Init]\nMutexName=ZorvConfigurator\nResPath=" + skin + "\n[Set]\nLanguage=4\n");
    Process program(tree, tree / "program.log", tree / "res");
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.WaitForExit(20s), 1) << ReadLog(tree / "program.log");
    // In the user's language (German here).
    EXPECT_NE(ReadLog(tree / "program.log").find("Das Hauptfenster kann nicht ge"), std::string::npos)
        << ReadLog(tree / "program.log");
    EXPECT_EQ(ReadLog(tree / "program.log").find("start-up done"), std::string::npos);
  }
}

}  // namespace
}  // namespace zorv
