/*
 * Compares the installed version with the newest known one and lets the user fetch a version file,
 * start the upgrade program or open the manual. Clicks arrive in Notify, which hands them to the
 * method for the button. A fetch takes its address from the installed version file, copies what it
 * names into the cache folder and then rereads that copy, so the label shows what is on disk. The
 * version fields start as "0", which the display and the fetch take to mean not known. Both
 * download functions pass their address through LocalSource, which turns down what does not point
 * at this computer.
 */
#include "app/SoftVersion.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"
#include "ui/ProgramWindows.h"

namespace zorv {
namespace {

using json = nlohmann::json;

// Reads the texts of `keys` under `object` in order into `out`; stops at the first problem.
bool ReadVersionTexts(const std::filesystem::path& file, const char* object,
                      std::initializer_list<std::pair<const char*, CDuiString*>> keys) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return false;
  // Parsing, a missing key and a value of the wrong type all throw, and a broken file must not end
  // the window: the catch turns each into a log line. A number counts as the wrong type, so
  // {"MaxVersion": 3} ends the reading just as a missing "MaxVersion" does.
  try {
    const json doc = json::parse(bytes);
    for (const auto& [key, out] : keys) {
      // The texts are taken as they are in the file; invalid UTF-8 is repaired.
      *out = CDuiString::FromUtf8(AnsiToUtf8(doc.at(object).at(key).get<std::string>()));
    }
  } catch (const std::exception& e) {
    LogWarning(file.filename().string() + ": " + e.what());
  }
  // True says that the file was read, not that the texts were found. A caller that needs to know
  // looks at the field, which still holds "0" when nothing was ever read into it.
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

// Uses the same test as the downloads, so a button shown on its answer cannot disagree with what a
// fetch accepts.
bool IsLocalAddress(std::string_view address) { return LocalSource(address).has_value(); }

FetchResult DownloadToFile(std::string_view address, const std::filesystem::path& target) {
  const std::optional<std::filesystem::path> source = LocalSource(address);
  if (!source) {
    LogInfo("download: \"" + std::string(address) +
            "\" is not fetched (the program makes no network requests)");
    return FetchResult::NotLocal;
  }
  std::error_code ec;
  std::string bytes;
  // The source is read whole before the target is touched, so an unreadable source leaves an
  // earlier copy in place. The regular-file test comes first because opening a pipe could wait
  // without end.
  if (!std::filesystem::is_regular_file(*source, ec) || !ReadWholeFile(*source, bytes)) {
    LogInfo("download: \"" + std::string(address) + "\" cannot be read");
    return FetchResult::Unreadable;
  }
  // The error code is not looked at here; the result of the write below decides whether the fetch
  // failed.
  std::filesystem::create_directories(target.parent_path(), ec);
  if (const WriteResult w = WriteFileAtomic(target, bytes); !w) {
    LogWarning("download: " + w.error);
    return FetchResult::NotSaved;
  }
  return FetchResult::Fetched;
}

bool ReadLocalVersionFile(const std::filesystem::path& file, CDuiString& curVersion,
                          CDuiString& serverCenterUrl) {
  return ReadVersionTexts(file, "LocalVersion",
                          {{"CurVersion", &curVersion}, {"SeverCenterURL", &serverCenterUrl}});
}

bool ReadServerVersionFile(const std::filesystem::path& file, CDuiString& maxVersion) {
  // The spelling "Sever" belongs to the file format. Changed here alone, the lookup would throw
  // and the field would keep its old value.
  return ReadVersionTexts(file, "SeverVersion", {{"MaxVersion", &maxVersion}});
}

std::filesystem::path DownloadFile(std::string_view address, const std::filesystem::path& folder) {
  const size_t slash = address.rfind('/');
  const std::string name(slash == std::string_view::npos ? address : address.substr(slash + 1));
  std::error_code ec;
  // This comes before the address is examined, so the folder is made even when the address is then
  // refused.
  if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
  const std::optional<std::filesystem::path> source = LocalSource(address);
  if (!source) {
    LogInfo("download: no connection for \"" + std::string(address) +
            "\" (the program makes no network requests)");
    return folder;
  }
  // An address ending in a slash gives an empty name, and ".." would point outside the folder.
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
  // The last read usually falls short and fails, yet gcount still holds its bytes. For 1300 bytes
  // the blocks are 512, 512 and 276; the next read gets 0 and ends the loop. Testing the read
  // alone would lose the 276.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    out.write(block, in.gcount());
    if (!out) {
      LogWarning("download: cannot write " + target.string());
      break;
    }
  }
  return target;
}

// The fallback for an empty cache folder reads programFolder_, which is set by then because it is
// declared before cacheFolder_. Keep that order in the class.
SoftVersion::SoftVersion(std::filesystem::path programFolder, LanguageTexts texts,
                         std::filesystem::path cacheFolder)
    : programFolder_(std::move(programFolder)),
      texts_(std::move(texts)),
      cacheFolder_(cacheFolder.empty() ? programFolder_ : std::move(cacheFolder)) {}

UINT SoftVersion::RunModal(HWND owner) {
  ModalWindowPlace place;
  place.x = place.y = 0;
  place.cx = 800;
  place.cy = 572;
  return RunModalWindow(*this, owner, CDuiString(texts_.othersUI.Text(u"Version", u"Version")), place);
}

// Each control is looked up and skipped when the skin has none of that name. The versions are
// shown without the box for a missing file, so opening the window does not interrupt the user.
void SoftVersion::InitWindow() {
  // The manual shows only when one is installed; nothing is fetched from the network.
  std::error_code ec;
  if (CControlUI* c = m_pm.FindControl(kManualButton))
    c->SetVisible(std::filesystem::is_regular_file(programFolder_ / kManualFile, ec));
  if (CControlUI* c = m_pm.FindControl(kFetchManualButton)) c->SetVisible(IsLocalAddress(kTempFileAddress));
  // The installed version shows at once; the newest one once a version file was fetched.
  ShowVersions(false);
}

CDuiString SoftVersion::Text(std::u16string_view key, std::u16string_view english) const {
  return CDuiString(texts_.messages.Text(key, english));
}

void SoftVersion::Report(std::u16string_view key, std::u16string_view english) {
  SystemMessageBox(GetHWND(), Text(key, english), CDuiString(texts_.othersUI.Text(u"Tip", u"Tip")));
}

void SoftVersion::ReportFilled(std::u16string_view key, std::u16string_view english, const CDuiString& value) {
  SystemMessageBox(GetHWND(), FillPlaceholders(Text(key, english), {value}),
                   CDuiString(texts_.othersUI.Text(u"Tip", u"Tip")));
}

void SoftVersion::ShowOnlineState() {
  // Three outcomes: an empty optional means the state is unknown and must not be reported as
  // offline.
  const std::optional<bool> online = QueryOnlineState();
  if (!online) {
    Report(u"OnlineUnknown", u"It cannot be told whether the computer is connected to a network.");
  } else if (*online) {
    Report(u"Online", u"The computer is connected to a network.");
  } else {
    Report(u"Offline", u"The computer is not connected to a network.");
  }
}

void SoftVersion::ShowVersions(bool tellMissing) {
  // The installed version is the one the program ships with, read anew.
  CDuiString url;
  // The address goes into a local that is dropped; serverCenterUrl is set by FetchVersionFile.
  ReadLocalVersionFile(programFolder_ / kLocalVersionFile, curVersion, url);
  const bool newestKnown = ReadServerVersionFile(cacheFolder_ / kFetchedVersionFile, maxVersion);
  if (!newestKnown && tellMissing)
    Report(u"VersionFileMissing", u"The newest version is not known yet: fetch the version file first.");
  const CDuiString unknown = Text(u"VersionUnknown", u"unknown");
  const CDuiString installed = curVersion == u"0" ? unknown : curVersion;
  // Both tests are needed. Without a file, maxVersion may still hold the text of an earlier read;
  // with a file that lacks the key, the read reports true while the field may still be "0".
  const CDuiString newest = !newestKnown || maxVersion == u"0" ? unknown : maxVersion;
  if (CControlUI* label = m_pm.FindControl(u"lab_IndexVersion")) {
    label->SetText(FillPlaceholders(Text(u"Versions", u"Installed version %s, newest version %s"),
                                    {installed, newest}));
  }
}

void SoftVersion::FetchVersionFile() {
  ReadLocalVersionFile(programFolder_ / kLocalVersionFile, curVersion, serverCenterUrl);
  const std::string address = serverCenterUrl.ToUtf8();
  // "0" is the field's initial value, left when the file or its key could not be read; an empty
  // text is a key without an address.
  if (address.empty() || address == "0") {
    Report(u"VersionNoAddress",
           u"This installation names no version file: Version/LocalVersion.json gives no address under "
           u"\"SeverCenterURL\".");
    return;
  }
  const CDuiString shown = CDuiString::FromUtf8(address);
  const std::filesystem::path target = cacheFolder_ / kFetchedVersionFile;
  switch (DownloadToFile(address, target)) {
    case FetchResult::Fetched:
      ShowVersions(false);
      return;
    case FetchResult::NotLocal:
      ReportFilled(u"VersionNotLocal",
                   u"The version file is not fetched from %s: the program reads version files only from this "
                   u"computer and makes no network requests.",
                   shown);
      return;
    case FetchResult::Unreadable:
      ReportFilled(u"VersionUnreadable", u"The version file %s is not there or cannot be read.", shown);
      return;
    case FetchResult::NotSaved:
      ReportFilled(u"VersionNotSaved", u"The version file cannot be saved as %s.",
                   CDuiString::FromUtf8(target.string()));
      return;
  }
}

void SoftVersion::StartUpgrade() {
  // Started before anything closes, so a failed start leaves this window and the program running.
  if (!StartProgramDetached(programFolder_ / "Upgrade.exe", programFolder_)) {
    Report(u"UpgradeMissing", u"The upgrade program is not installed.");
    return;
  }
  // The program ends for the upgrade, through the owner's own exit.
  const HWND owner = GetOwner();
  Close(IDOK);
  // The close is posted, not sent, so this handler returns before the owner acts on it. Without a
  // living owner, or when posting fails, the message loop is told to quit instead.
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
    FetchVersionFile();
  } else if (name == u"btn_IndexVersion") {
    ShowVersions(true);
  } else if (name == u"btn_StartUpdata") {
    StartUpgrade();
  } else if (name == kFetchManualButton) {
    DownloadFile(kTempFileAddress, (programFolder_ / kManualFile).parent_path());
  } else if (name == kManualButton) {
    // The installed manual, handed to the desktop's opener; never run as a program.
    const std::string manual = (programFolder_ / kManualFile).string();
    if (!OpenDocumentOrAddress(manual, programFolder_)) {
      ReportFilled(u"OpenFailed", u"%s could not be opened: the desktop has no program set up to open it.",
                   CDuiString::FromUtf8(manual));
    }
  }
}

// Values are copied in without being scanned again, so a path containing "%s" does not use up the
// next value. "%s to %s" with {"1", "2"} gives "1 to 2"; with {"1"} alone it gives "1 to %s", and
// surplus values are dropped.
CDuiString FillPlaceholders(const CDuiString& format, std::initializer_list<CDuiString> values) {
  std::u16string out;
  const std::u16string& f = format.str();
  auto next = values.begin();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'%' && i + 1 < f.size() && f[i + 1] == u's' && next != values.end()) {
      out += next->str();
      ++next;
      ++i;
    } else {
      out += f[i];
    }
  }
  return CDuiString(std::move(out));
}

}  // namespace zorv
