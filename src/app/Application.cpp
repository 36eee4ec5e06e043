#include "app/Application.h"

#include <system_error>

#include "app/MainWindow.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"
#include "skin/UIManager.h"
#include "skin/WindowImplBase.h"

namespace zorv {

int RunApplication(int argc, char** argv) {
  const std::filesystem::path folder = ProgramFolder();
  const SettingsFile settings = SettingsFile::InProgramFolder(folder);
  const CDuiString instanceName = CDuiString::FromUtf8(settings.Text(setting::kMutexName));
  const std::string resPath = settings.Text(setting::kResPath);

  CSkinApplication app(argc, argv);
  // Every relative path of the program is taken from the program folder.
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  CPaintManagerUI::SetInstancePath(CDuiString::FromUtf8(folder.string()));
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + CDuiString::FromUtf8(resPath));

  CZorvMainWnd window(folder, "./" + resPath, instanceName);
  if (window.Create(nullptr, instanceName, 0x96C80000u, 0, 0, 0, 990, 690) == nullptr) return 0;
  window.CenterWindow();
  CPaintManagerUI::MessageLoop();
  return 0;
}

}  // namespace zorv
