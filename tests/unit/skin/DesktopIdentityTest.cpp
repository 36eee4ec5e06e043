// The program's window belongs to its menu entry: the application the program runs on gives
// the desktop the entry's name (Wayland's app id) and the class its windows carry on X11,
// which the entry names as StartupWMClass, whatever name the program was started by.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "skin/WindowImplBase.h"

namespace zorv {
namespace {

// The value of `key` in the entry's [Desktop Entry] group.
std::string EntryValue(const std::filesystem::path& entry, const std::string& key) {
  std::ifstream in(entry);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

TEST(DesktopIdentity, TheApplicationNamesItsMenuEntryAndTheEntryItsWindowClass) {
  const std::filesystem::path entry = std::filesystem::path(ZORV_SOURCE_DIR) / "packaging/org.example.zorv.desktop";
  ASSERT_TRUE(std::filesystem::exists(entry));
  int argc = 1;
  char started[] = "/opt/elsewhere/zorv-wrapper";
  char* argv[] = {started, nullptr};
  const CSkinApplication app(argc, argv);
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString() + ".desktop", entry.filename().string());
  // Qt's X11 windows carry the application name as their class.
  EXPECT_EQ(QGuiApplication::applicationName().toStdString(), EntryValue(entry, "StartupWMClass"));
  EXPECT_EQ(EntryValue(entry, "Exec"), QGuiApplication::applicationName().toStdString());
}

}  // namespace
}  // namespace zorv
