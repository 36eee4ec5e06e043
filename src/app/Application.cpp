#include "app/Application.h"

#include <system_error>

#include "app/MainWindow.h"
#include "device/hid/HidBackendFactory.h"
#include "platform/DescriptorWatch.h"
#include "platform/ExitSignals.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"
#include "platform/SingleInstance.h"

namespace zorv {

std::string CommandLineText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

int RunApplication(int argc, char** argv) {
  const std::filesystem::path folder = ProgramFolder();
  const SettingsFile settings = SettingsFile::InProgramFolder(folder);
  // A later start asks the running instance for its window and ends, before it opens one.
  SingleInstance instance(settings.Text(setting::kMutexName));
  if (instance.Acquire() == SingleInstance::Result::HandedOver) return 0;

  CSkinApplication app(argc, argv);
  // Every relative path of the program is taken from the program folder.
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  const std::unique_ptr<HidBackend> backend = CreateHidBackend();
  MainWindowSetup setup;
  setup.programFolder = folder;
  setup.commandLine = CommandLineText(argc, argv);
  setup.backend = backend.get();
  std::unique_ptr<CZorvMainWnd> window = MakeMainWindow(std::move(setup));
  CZorvMainWnd* w = window.get();
  instance.Listen([w] { w->BringBackForLaterStart(); });
  // The end of the session and a stop request go the way the exit command goes.
  const DescriptorWatch exitSignals(ExitSignalDescriptor(), [w] {
    if (!TakeExitSignal()) return;
    LogInfo("exit requested by a signal");
    w->ExitApplication();
  });
  if (window->Create(nullptr, window->GetWindowClassName(), 0x96C80000u, 0, 0, 0, 990, 690) == nullptr)
    return 0;
  window->CenterWindow();
  CPaintManagerUI::MessageLoop();
  return 0;
}

}  // namespace zorv
