#include "app/MainWindow.h"

#include "platform/SettingsFile.h"
#include "skin/OptionGroups.h"

namespace zorv {

CZorvMainWnd::CZorvMainWnd(std::filesystem::path programFolder, std::string resourceRoot,
                           CDuiString instanceName)
    : home_(std::move(programFolder)),
      resourceRoot_(std::move(resourceRoot)),
      instanceName_(std::move(instanceName)) {}

void CZorvMainWnd::InitWindow() { SetIcon(u"res/Home/zorv.png"); }

void CZorvMainWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    home_.root = resourceRoot_;
    home_.LoadHomeLayout(m_pm);
    SelectOptionGroupItem(m_pm, u"navigation_bar", 0);
  }
  WindowImplBase::Notify(msg);
}

void CZorvMainWnd::OnClick(TNotifyUI& msg) {
  if (msg.sSenderName == u"btn_close") {
    PostQuitMessage(0);
  } else if (msg.sSenderName == u"btn_min") {
    Minimize();
  }
}

LRESULT CZorvMainWnd::HandleCustomMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& handled) {
  handled = msg == WM_CLOSE;
  if (handled) PostQuitMessage(0);
  return 0;
}

std::unique_ptr<CZorvMainWnd> MakeMainWindow(const std::filesystem::path& programFolder) {
  const SettingsFile settings = SettingsFile::InProgramFolder(programFolder);
  const std::string resPath = settings.Text(setting::kResPath);
  CPaintManagerUI::SetInstancePath(CDuiString::FromUtf8(programFolder.string()));
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + CDuiString::FromUtf8(resPath));
  return std::make_unique<CZorvMainWnd>(programFolder, "./" + resPath,
                                        CDuiString::FromUtf8(settings.Text(setting::kMutexName)));
}

}  // namespace zorv
