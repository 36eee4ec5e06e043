#include "app/Application.h"

#include <system_error>

#include "app/MainWindow.h"
#include "platform/ProgramFolder.h"
#include "skin/UIManager.h"
#include "skin/WindowImplBase.h"

namespace zorv {

int RunApplication(int argc, char** argv) {
  const std::filesystem::path folder = ProgramFolder();
  CSkinApplication app(argc, argv);
  // Every relative path of the program is taken from the program folder.
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  std::unique_ptr<CZorvMainWnd> window = MakeMainWindow(folder);
  if (window->Create(nullptr, window->GetWindowClassName(), 0x96C80000u, 0, 0, 0, 990, 690) == nullptr)
    return 0;
  window->CenterWindow();
  CPaintManagerUI::MessageLoop();
  return 0;
}

}  // namespace zorv
