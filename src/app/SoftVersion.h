#pragma once

// The version window (skin "SoftVersion.xml", class "SoftVersion"): the installed version
// (<program folder>/Version/LocalVersion.json, which the build writes), shown as the window
// opens, against the newest one named by the version file fetched from the address it holds
// (kept as <cache folder>/Version/SeverVersion.json, so that an installation, which its
// users cannot write, can fetch it too; a fetch that fails says why), whether the computer is
// online, the separate upgrade program <program folder>/Upgrade.exe and the installed manual.
// Reports go to the system message box, in the user's language ([Messages], the caption
// [OthersUI] "Tip").
//
// The program makes no network requests: downloads are served from the local disk only
// ("file:" addresses and absolute paths of regular files); any other address behaves as
// when no internet connection can be opened. The online state is what the desktop's
// network service tells, without a request of its own; when it cannot tell, the window
// says so. Nothing is created beside the program but the manual's folder, whose fetch never
// runs (its address is not a local one).
//
// When the upgrade program has started, the program ends through its owner's close
// (WM_CLOSE to the owner), so that the main window saves what it holds as on any exit.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "skin/Skin.h"
#include "ui/LanguageTexts.h"

namespace zorv {

class SoftVersion : public WindowImplBase {
 public:
  // programFolder: the folder of the running program; texts: the language's texts;
  // cacheFolder: the user's cache folder, where the fetched version file goes (empty: the
  // program folder, as a portable tree keeps it).
  explicit SoftVersion(std::filesystem::path programFolder, LanguageTexts texts = {},
                       std::filesystem::path cacheFolder = {});

  CDuiString GetWindowClassName() const override { return u"SoftVersion"; }
  CDuiString GetSkinFile() override { return u"SoftVersion.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

  // Creates the window as the main window does (a hidden pop-up tool window of 800 × 572
  // owned by `owner`, titled from its skin), centres it and runs it modally.
  UINT RunModal(HWND owner);

  // Inside the program folder (the fetched version file inside the cache folder).
  // The buttons that open the installed manual (kManualFile) and fetch it (kTempFileAddress).
  static constexpr const char16_t* kManualButton = u"btn_OpenPdf";
  static constexpr const char16_t* kFetchManualButton = u"btn_TempBtn";
  static constexpr std::string_view kLocalVersionFile = "Version/LocalVersion.json";
  static constexpr std::string_view kFetchedVersionFile = "Version/SeverVersion.json";
  static constexpr std::string_view kManualFile = "Manual/ZorvManual.pdf";
  // The address "btn_TempBtn" downloads into the manual's folder; not a local one, so the
  // button does not show.
  static constexpr std::string_view kTempFileAddress = "https://zorv.example.org/files/ZorvManual.pdf";

  CDuiString serverCenterUrl = u"0";  // LocalVersion.json "SeverCenterURL"
  CDuiString curVersion = u"0";       // LocalVersion.json "CurVersion"
  CDuiString maxVersion = u"0";       // SeverVersion.json "MaxVersion"

 private:
  void ShowOnlineState();
  // The two versions in the label; without a fetched version file the newest is "unknown",
  // and `tellMissing` says so in a box too.
  void ShowVersions(bool tellMissing);
  void FetchVersionFile();
  void StartUpgrade();
  CDuiString Text(std::u16string_view key, std::u16string_view english) const;
  void Report(std::u16string_view key, std::u16string_view english);
  // The same with "%s" of the text filled in.
  void ReportFilled(std::u16string_view key, std::u16string_view english, const CDuiString& value);

  std::filesystem::path programFolder_;
  LanguageTexts texts_;
  std::filesystem::path cacheFolder_;
};

// The format with each "%s" replaced by the next value, in order (other text as it is).
CDuiString FillPlaceholders(const CDuiString& format, std::initializer_list<CDuiString> values);

// Whether the address is one the program fetches (a local file).
bool IsLocalAddress(std::string_view address);

// Reads {"LocalVersion": {"CurVersion", "SeverCenterURL"}} in that order; a parse error or a
// missing key ends the reading with a log line, the fields not reached keep their values.
// False when the file cannot be opened (nothing is read).
bool ReadLocalVersionFile(const std::filesystem::path& file, CDuiString& curVersion,
                          CDuiString& serverCenterUrl);
// Reads {"SeverVersion": {"MaxVersion"}} the same way.
bool ReadServerVersionFile(const std::filesystem::path& file, CDuiString& maxVersion);

// How a fetch into a named file went.
enum class FetchResult {
  Fetched,
  NotLocal,    // not an address of this computer: the program makes no network requests
  Unreadable,  // a local address of no regular file that can be read
  NotSaved,    // the target could not be written
};
// Fetches `address` into the file `target` (its folders made when missing), replacing it
// whole; unless Fetched the file is left as it was.
FetchResult DownloadToFile(std::string_view address, const std::filesystem::path& target);

// Fetches `address` into `folder` (created when missing, one level) under the part of the
// address after its last "/", in blocks of 512 bytes. Returns the local file's path; the
// folder when no connection can be opened (every address but a local one). A local address
// that cannot be opened still creates the file, empty. A name of "", "." or ".." is no file
// name: nothing is written and the folder is returned.
std::filesystem::path DownloadFile(std::string_view address, const std::filesystem::path& folder);

}  // namespace zorv
