#include "app/AutoUpdate.h"

#include <unistd.h>

#include "app/SoftVersion.h"
#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/Processes.h"

namespace zorv {
namespace {

constexpr const char* kUpdaterProcess = "AutoUpdate.exe";

UpdaterLaunch StartUpdater(const std::filesystem::path& programFolder, HWND owner, const LanguageTexts& texts) {
  const std::filesystem::path program = programFolder / "AutoUpdate" / kUpdaterProcess;
  if (StartProgramDetached(program, programFolder)) return UpdaterLaunch::Started;
  LogWarning("update: cannot start the updater " + program.string());
  SystemMessageBox(owner, CDuiString(texts.messages.Text(u"UpdaterStartFailed", kUpdaterStartFailedText)),
                   CDuiString(texts.othersUI.Text(u"Tip", u"Tip")));
  return UpdaterLaunch::StartFailed;
}

}  // namespace

UpdaterLaunch LaunchAutoUpdate(const std::filesystem::path& programFolder, HWND owner,
                               const LanguageTexts& texts) {
  const auto processes = ListProcesses();
  if (!processes) return StartUpdater(programFolder, owner, texts);
  for (const ProcessEntry& p : *processes) {
    // Only this user's updater counts: another user's process of that name is not ours to wait for.
    if (p.exeName != kUpdaterProcess || p.user != geteuid()) continue;
    if (p.pid <= 0) return StartUpdater(programFolder, owner, texts);
    // The updater's window (class "CZorvMainWnd", title "AutoUpdate"), as far as this
    // program can reach windows: a window of another process is the desktop's to raise.
    if (CWindowWnd* window = CWindowWnd::FromHandle(FindWindow(u"CZorvMainWnd", u"AutoUpdate"))) {
      if (window->IsMinimized()) {
        window->Restore();
      } else {
        window->ShowWindow(true);
      }
    } else {
      LogInfo("update: the updater runs already (process " + std::to_string(p.pid) + ")");
      SystemMessageBox(owner, CDuiString(texts.messages.Text(u"UpdaterRunning", kUpdaterRunningText)),
                       CDuiString(texts.othersUI.Text(u"Tip", u"Tip")));
    }
    return UpdaterLaunch::AlreadyRunning;
  }
  return StartUpdater(programFolder, owner, texts);
}

}  // namespace zorv
