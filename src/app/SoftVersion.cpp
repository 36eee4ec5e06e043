#include "app/SoftVersion.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

using json = nlohmann::json;

// Reads the texts of `keys` under `object` in order into `out`; stops at the first problem.
bool ReadVersionTexts(const std::filesystem::path& file, const char* object,
                      std::initializer_list<std::pair<const char*, CDuiString*>> keys) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return false;
  try {
    const json doc = json::parse(bytes);
    for (const auto& [key, out] : keys) {
      // The texts are taken as they are in the file; invalid UTF-8 is repaired.
      *out = CDuiString::FromUtf8(AnsiToUtf8(doc.at(object).at(key).get<std::string>()));
    }
  } catch (const std::exception& e) {
    LogWarning(file.filename().string() + ": " + e.what());
  }
  return true;
}

// Where a local address points: a "file:" address's path or an absolute path.
std::optional<std::filesystem::path> LocalSource(std::string_view address) {
  if (address.starts_with("file://")) {
    std::string_view rest = address.substr(7);
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (!rest.starts_with("/")) return std::nullopt;
    return std::filesystem::path(std::string(rest));
  }
  if (address.starts_with("/")) return std::filesystem::path(std::string(address));
  return std::nullopt;
}

}  // namespace

bool DownloadToFile(std::string_view address, const std::filesystem::path& target) {
  const std::optional<std::filesystem::path> source = LocalSource(address);
  std::error_code ec;
  std::string bytes;
  if (!source || !std::filesystem::is_regular_file(*source, ec) || !ReadWholeFile(*source, bytes)) {
    LogInfo("download: \"" + std::string(address) +
            "\" cannot be fetched (the program makes no network requests)");
    return false;
  }
  if (const WriteResult w = WriteFileAtomic(target, bytes); !w) {
    LogWarning("download: " + w.error);
    return false;
  }
  return true;
}

bool ReadLocalVersionFile(const std::filesystem::path& file, CDuiString& curVersion,
                          CDuiString& serverCenterUrl) {
  return ReadVersionTexts(file, "LocalVersion",
                          {{"CurVersion", &curVersion}, {"SeverCenterURL", &serverCenterUrl}});
}

bool ReadServerVersionFile(const std::filesystem::path& file, CDuiString& maxVersion) {
  return ReadVersionTexts(file, "SeverVersion", {{"MaxVersion", &maxVersion}});
}

std::filesystem::path DownloadFile(std::string_view address, const std::filesystem::path& folder) {
  const size_t slash = address.rfind('/');
  const std::string name(slash == std::string_view::npos ? address : address.substr(slash + 1));
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
  const std::optional<std::filesystem::path> source = LocalSource(address);
  if (!source) {
    LogInfo("download: no connection for \"" + std::string(address) +
            "\" (the program makes no network requests)");
    return folder;
  }
  if (name.empty() || name == "." || name == "..") {
    LogWarning("download: \"" + std::string(address) + "\" names no file");
    return folder;
  }
  const std::filesystem::path target = folder / name;
  // Only a regular file is read: a pipe or a device could block the window for good.
  std::ifstream in;
  if (std::filesystem::is_regular_file(*source, ec)) in.open(*source, std::ios::binary);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    LogWarning("download: cannot create " + target.string());
    return target;
  }
  if (!in) {
    LogWarning("download: cannot open \"" + std::string(address) + "\"");
    return target;
  }
  char block[512];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    out.write(block, in.gcount());
    if (!out) {
      LogWarning("download: cannot write " + target.string());
      break;
    }
  }
  return target;
}

SoftVersion::SoftVersion(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {}

UINT SoftVersion::RunModal(HWND owner) {
  if (Create(owner, u"透明窗口演示", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572) == nullptr)
    return 0;
  CenterWindow();
  return ShowModal();
}

void SoftVersion::ShowOnlineState() {
  const std::optional<bool> online = QueryOnlineState();
  SystemMessageBox(GetHWND(), online.value_or(true) ? u"有网" : u"无网", kSystemBoxCaption);
}

void SoftVersion::ShowVersions() {
  if (!ReadServerVersionFile(programFolder_ / "SeverVersion.json", maxVersion))
    SystemMessageBox(GetHWND(), u"文件不存在", kSystemBoxCaption);
  if (CControlUI* label = m_pm.FindControl(u"lab_IndexVersion"))
    label->SetText(CDuiString::Formatted(u"当前版本%s，最新版本：%s", curVersion, maxVersion));
}

void SoftVersion::StartUpgrade() {
  if (!StartProgramDetached(programFolder_ / "Upgrade.exe", programFolder_)) {
    SystemMessageBox(GetHWND(), u"找不到 Upgrade.exe", kSystemBoxCaption);
    return;
  }
  // The program ends for the upgrade, through the owner's own exit.
  const HWND owner = GetOwner();
  Close(IDOK);
  if (!(IsWindow(owner) && zorv::PostMessage(owner, WM_CLOSE, 0, 0))) PostQuitMessage(0);
}

void SoftVersion::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK) return;
  const CDuiString& name = msg.sSenderName;
  if (name == u"closebtn") {
    Close(IDOK);
  } else if (name == u"btn_Online") {
    ShowOnlineState();
  } else if (name == u"btn_DownVersion") {
    ReadLocalVersionFile(programFolder_ / "Version" / "LocalVersion.json", curVersion, serverCenterUrl);
    DownloadToFile(serverCenterUrl.ToUtf8(), programFolder_ / "SeverVersion.json");
  } else if (name == u"btn_IndexVersion") {
    ShowVersions();
  } else if (name == u"btn_StartUpdata") {
    StartUpgrade();
  } else if (name == u"btn_TempBtn") {
    DownloadFile(kTempFileAddress, programFolder_ / "123");
  } else if (name == u"btn_OpenPdf") {
    // The document the button names, handed to the desktop's opener; never run as a program.
    if (msg.pSender != nullptr) OpenDocumentOrAddress(msg.pSender->GetText().ToUtf8(), programFolder_);
  }
}

}  // namespace zorv
