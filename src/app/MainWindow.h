#pragma once

// The main window of the program (skin "MainWnd.xml", 990 × 690): the home page over the
// page area. This is the shell that opens; the window's full behaviour is built on it.

#include <filesystem>
#include <memory>
#include <string>

#include "skin/WindowImplBase.h"
#include "ui/HomeLayout.h"

namespace zorv {

class CZorvMainWnd : public WindowImplBase {
 public:
  // resourceRoot: "./" + [Init] ResPath; instanceName: [Init] MutexName.
  CZorvMainWnd(std::filesystem::path programFolder, std::string resourceRoot, CDuiString instanceName);

  CDuiString GetWindowClassName() const override { return instanceName_; }
  CDuiString GetSkinFile() override { return u"MainWnd.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  // Closing the window ends the program.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  const HomeLayout& Home() const { return home_; }

 private:
  HomeLayout home_;
  std::string resourceRoot_;
  CDuiString instanceName_;
};

// Points the skin library at the program folder and the skin set that res/Set.ini names
// ([Init] ResPath), and makes the main window object (its window not created yet).
std::unique_ptr<CZorvMainWnd> MakeMainWindow(const std::filesystem::path& programFolder);

}  // namespace zorv
