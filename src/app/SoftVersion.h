#pragma once

// The version window (skin "SoftVersion.xml", class "SoftVersion"): the installed version
// (<program folder>/Version/LocalVersion.json) against the newest one named by the version
// file fetched from the address it holds (<program folder>/SeverVersion.json), whether the
// computer is online, the separate upgrade program <program folder>/Upgrade.exe, a file
// download and a document. Reports go to the system message box (caption "提示框").
//
// The program makes no network requests: downloads are served from the local disk only
// ("file:" addresses and absolute paths of regular files); any other address behaves as
// when no internet connection can be opened. The online state is what the desktop's
// network service tells, without a request of its own.
//
// When the upgrade program has started, the program ends through its owner's close
// (WM_CLOSE to the owner), so that the main window saves what it holds as on any exit.

#include <filesystem>
#include <string>
#include <string_view>

#include "skin/Skin.h"

namespace zorv {

inline constexpr const char16_t* kSystemBoxCaption = u"提示框";

class SoftVersion : public WindowImplBase {
 public:
  // programFolder: the folder of the running program.
  explicit SoftVersion(std::filesystem::path programFolder);

  CDuiString GetWindowClassName() const override { return u"SoftVersion"; }
  CDuiString GetSkinFile() override { return u"SoftVersion.xml"; }
  void Notify(TNotifyUI& msg) override;

  // Creates the window as the main window does (title "透明窗口演示", visible pop-up tool
  // window of 800 × 572 owned by `owner`), centres it and runs it modally.
  UINT RunModal(HWND owner);

  // The address "btn_TempBtn" downloads into <program folder>/123/.
  static constexpr std::string_view kTempFileAddress = "https://zorv.example.org/files/ZorvManual.pdf";

  CDuiString serverCenterUrl = u"0";  // LocalVersion.json "SeverCenterURL"
  CDuiString curVersion = u"0";       // LocalVersion.json "CurVersion"
  CDuiString maxVersion = u"0";       // SeverVersion.json "MaxVersion"

 private:
  void ShowOnlineState();
  void ShowVersions();
  void StartUpgrade();

  std::filesystem::path programFolder_;
};

// Reads {"LocalVersion": {"CurVersion", "SeverCenterURL"}} in that order; a parse error or a
// missing key ends the reading with a log line, the fields not reached keep their values.
// False when the file cannot be opened (nothing is read).
bool ReadLocalVersionFile(const std::filesystem::path& file, CDuiString& curVersion,
                          CDuiString& serverCenterUrl);
// Reads {"SeverVersion": {"MaxVersion"}} the same way.
bool ReadServerVersionFile(const std::filesystem::path& file, CDuiString& maxVersion);

// Fetches `address` into the file `target`, replacing it whole. False, with the file left as
// it was, when the address cannot be fetched.
bool DownloadToFile(std::string_view address, const std::filesystem::path& target);

// Fetches `address` into `folder` (created when missing, one level) under the part of the
// address after its last "/", in blocks of 512 bytes. Returns the local file's path; the
// folder when no connection can be opened (every address but a local one). A local address
// that cannot be opened still creates the file, empty. A name of "", "." or ".." is no file
// name: nothing is written and the folder is returned.
std::filesystem::path DownloadFile(std::string_view address, const std::filesystem::path& folder);

}  // namespace zorv
