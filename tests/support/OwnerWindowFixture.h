#pragma once

// For tests of the program's small windows: the dark skin set, a temporary program folder
// with a copy of the shipped res/Set.ini, the desktop-session start folder inside it
// (XDG_CONFIG_HOME), system message boxes recorded instead of shown, and an owner window
// (the main window's stand-in) that records every message it gets and keeps its window when
// asked to close.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SkinDriver.h"
#include "TempDir.h"
#include "skin/Skin.h"

namespace zorv::test {

class OwnerWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path source(ZORV_SOURCE_DIR);
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8((source / "res" / "SkinDark").string()));
    CPaintManagerUI::ReloadSkin();
    std::filesystem::create_directories(folder / "res");
    std::filesystem::copy_file(source / "res" / "Set.ini", SettingsPath());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    savedConfigHome = old != nullptr ? old : "";
    hadConfigHome = old != nullptr;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    SetSystemMessageBoxHook([this](HWND, const CDuiString& text, const CDuiString& caption) {
      boxes.push_back(text.ToUtf8());
      captions.push_back(caption.ToUtf8());
    });
    owner = ShowSkinWindow(u"<Window size=\"990,690\"><VerticalLayout/></Window>");
    // The owner keeps its window when asked to close, so that the request can be seen.
    owner->onMessage = [](UINT msg, WPARAM, LPARAM, bool& handled) {
      handled = msg == WM_CLOSE;
      return LRESULT{0};
    };
  }
  void TearDown() override {
    owner.reset();
    ProcessEvents();
    SetSystemMessageBoxHook({});
    if (hadConfigHome) {
      setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::filesystem::path SettingsPath() const { return folder / "res" / "Set.ini"; }
  std::filesystem::path AutoStartEntry(const std::string& name = "Zorv") const {
    return folder / "config" / "autostart" / (name + ".desktop");
  }
  // "wParam,lParam" of every message of that number the owner got, as signed values.
  std::string Args(UINT msg) const {
    std::string all;
    for (const auto& m : owner->MessagesOf(msg)) {
      if (!all.empty()) all += ' ';
      all += std::to_string(static_cast<LPARAM>(m.wParam)) + "," + std::to_string(m.lParam);
    }
    return all;
  }

  TempDir folder;
  std::unique_ptr<SkinTestWindow> owner;
  std::vector<std::string> boxes;
  std::vector<std::string> captions;
  std::string savedConfigHome;
  bool hadConfigHome = false;
};

}  // namespace zorv::test
