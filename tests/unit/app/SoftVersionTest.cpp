// The version window with the program's stand-ins: versions read from the two files (the
// installed one as the build writes it), the version file fetched from a local address (the
// program makes no network requests), the online state, the upgrade program and the manual,
// in the user's language.

#include <sys/stat.h>

#include "LogCapture.h"
#include "OwnerWindowFixture.h"
#include "app/SoftVersion.h"
#include "platform/DesktopServices.h"
#include "platform/PrivateProfile.h"
#include "platform/ProgramIdentity.h"

#include <algorithm>

namespace zorv {
namespace {

class VersionWindow : public test::OwnerWindowFixture {
 protected:
  void SetUp() override {
    OwnerWindowFixture::SetUp();
    SetDesktopOpenHookForTesting([this](const OpenTarget& t) {
      opened.push_back(t.kind == OpenTarget::Kind::Address ? t.address : t.file.string());
      return true;
    });
  }
  void TearDown() override {
    window.reset();
    test::ProcessEvents();
    SetDesktopOpenHookForTesting({});
    SetOnlineStateHookForTesting({});
    OwnerWindowFixture::TearDown();
  }
  SoftVersion& Open(LanguageTexts texts = {}, std::filesystem::path cacheFolder = {}) {
    window = std::make_unique<SoftVersion>(folder.path(), std::move(texts), std::move(cacheFolder));
    window->Create(*owner, u"Version", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
    EXPECT_TRUE(test::WaitFor([&] { return window->PaintManager().IsFirstLayoutDone(); }));
    test::ProcessEvents();
    return *window;
  }
  void Click(const char16_t* name) {
    test::Click(window->PaintManager().FindControl(name));
    test::ProcessEvents();
  }
  std::u16string Label() { return test::TextOf(window->PaintManager().FindControl(u"lab_IndexVersion")); }

  std::unique_ptr<SoftVersion> window;
  std::vector<std::string> opened;
};

TEST_F(VersionWindow, ComparesWithTheShippedVersionFileInTheUsersLanguageAndCreatesNothing) {
  // The program folder as the build lays it out: the version file the build writes.
  std::filesystem::create_directories(folder / "Version");
  std::filesystem::copy_file(ZORV_LOCAL_VERSION_FILE, folder / "Version" / "LocalVersion.json");
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
      names.push_back(e.path().lexically_relative(folder.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  const std::filesystem::path german = std::filesystem::path(ZORV_SOURCE_DIR) / "res/Language/lan_de.ini";
  Open(LoadLanguageTexts(german, {}));
  // The installed version shows as the window opens: the one zorv --version names.
  EXPECT_EQ(CDuiString(Label()).ToUtf8(), "Installierte Version " + std::string(ProgramVersion()) + ", neueste Version unbekannt");
  EXPECT_TRUE(boxes.empty());
  Click(u"btn_DownVersion");  // the build names no version file: the user is told so
  Click(u"btn_IndexVersion");
  EXPECT_EQ(boxes, (std::vector<std::string>{PrivateProfile::GetString(german, "Messages", "VersionNoAddress"),
                                             PrivateProfile::GetString(german, "Messages", "VersionFileMissing")}));
  const std::string tip = PrivateProfile::GetString(german, "OthersUI", "Tip");
  EXPECT_EQ(captions, (std::vector<std::string>{tip, tip}));
  EXPECT_EQ(CDuiString(Label()).ToUtf8(), "Installierte Version " + std::string(ProgramVersion()) + ", neueste Version unbekannt");
  EXPECT_EQ(window->GetWindowText(), CDuiString::FromUtf8(PrivateProfile::GetString(german, "OthersUI", "Version")));
  // No manual installed: its button does not show, nor the download from the network.
  EXPECT_FALSE(window->PaintManager().FindControl(u"btn_OpenPdf")->IsVisible());
  EXPECT_FALSE(window->PaintManager().FindControl(u"btn_TempBtn")->IsVisible());
  EXPECT_EQ(entries(), before);
}

TEST_F(VersionWindow, TheFetchedVersionFileIsComparedWithTheInstalledVersion) {
  test::WriteFileBytes(folder / "server" / "SeverVersion.json",
                       R"({"SeverVersion": {"MaxVersion": "1.3.0"}})");
  test::WriteFileBytes(folder / "Version" / "LocalVersion.json",
                       R"({"LocalVersion": {"CurVersion": "1.2.0", "SeverCenterURL": "file://)" +
                           (folder / "server" / "SeverVersion.json").string() + R"("}})");
  Open();
  EXPECT_EQ(Label(), u"Installed version 1.2.0, newest version unknown");
  Click(u"btn_DownVersion");
  EXPECT_EQ(window->curVersion, u"1.2.0");
  EXPECT_EQ(test::ReadFileBytes(folder / "Version" / "SeverVersion.json"),
            R"({"SeverVersion": {"MaxVersion": "1.3.0"}})");
  EXPECT_FALSE(std::filesystem::exists(folder / "SeverVersion.json"));
  // The fetch itself shows the newest version.
  EXPECT_EQ(Label(), u"Installed version 1.2.0, newest version 1.3.0");
  Click(u"btn_IndexVersion");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Label(), u"Installed version 1.2.0, newest version 1.3.0");
}

TEST_F(VersionWindow, AVersionFileWithoutTheAddressStopsWithALogLineAndFetchesNothing) {
  test::WriteFileBytes(folder / "Version" / "LocalVersion.json",
                       R"({"LocalVersion": {"CurVersion": "2.0"}})");
  test::LogCapture log;
  Open();
  Click(u"btn_DownVersion");
  EXPECT_EQ(window->curVersion, u"2.0");
  EXPECT_EQ(window->serverCenterUrl, u"0");
  EXPECT_NE(log.text().find("LocalVersion.json"), std::string::npos) << log.text();
  EXPECT_FALSE(std::filesystem::exists(folder / "Version" / "SeverVersion.json"));
  EXPECT_EQ(boxes, std::vector<std::string>{"This installation names no version file: Version/LocalVersion.json "
                                            "gives no address under \"SeverCenterURL\"."});
  boxes.clear();
  // A broken file leaves the values read before: the newest version stays unknown.
  test::WriteFileBytes(folder / "Version" / "SeverVersion.json", "{\"SeverVersion\": ");
  Click(u"btn_IndexVersion");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Label(), u"Installed version 2.0, newest version unknown");
}

// A fetch that fails says why: an address of another computer, a file that is not there.
TEST_F(VersionWindow, AFailedFetchSaysWhy) {
  struct Case {
    std::string address;
    std::string said;
  };
  const std::string missing = (folder / "nowhere" / "SeverVersion.json").string();
  for (const Case& c : {Case{"https://zorv.example.org/SeverVersion.json",
                             "The version file is not fetched from https://zorv.example.org/SeverVersion.json: the "
                             "program reads version files only from this computer and makes no network requests."},
                        Case{"file://" + missing, "The version file file://" + missing +
                                                      " is not there or cannot be read."}}) {
    SCOPED_TRACE(c.address);
    test::WriteFileBytes(folder / "Version" / "LocalVersion.json",
                         R"({"LocalVersion": {"CurVersion": "2.0", "SeverCenterURL": ")" + c.address + R"("}})");
    Open();
    boxes.clear();
    Click(u"btn_DownVersion");
    EXPECT_EQ(boxes, std::vector<std::string>{c.said});
    EXPECT_FALSE(std::filesystem::exists(folder / "Version" / "SeverVersion.json"));
  }
  // A cache folder where the file cannot go (a file stands where its folder belongs): the
  // box names the file that could not be saved.
  test::WriteFileBytes(folder / "server" / "SeverVersion.json", R"({"SeverVersion": {"MaxVersion": "1.3.0"}})");
  test::WriteFileBytes(folder / "Version" / "LocalVersion.json",
                       R"({"LocalVersion": {"CurVersion": "2.0", "SeverCenterURL": ")" +
                           (folder / "server" / "SeverVersion.json").string() + R"("}})");
  test::WriteFileBytes(folder / "cache" / "Version", "not a folder");
  Open({}, folder / "cache");
  boxes.clear();
  Click(u"btn_DownVersion");
  EXPECT_EQ(boxes, std::vector<std::string>{"The version file cannot be saved as " +
                                            (folder / "cache" / "Version" / "SeverVersion.json").string() + "."});
  EXPECT_FALSE(std::filesystem::exists(folder / "Version" / "SeverVersion.json"));
}

TEST_F(VersionWindow, TheOnlineStateIsWhatTheDesktopTellsAndUnknownWhenItCannotTell) {
  Open();
  for (const auto& [state, text] :
       {std::pair{std::optional<bool>(true), "The computer is connected to a network."},
        std::pair{std::optional<bool>(false), "The computer is not connected to a network."},
        std::pair{std::optional<bool>(), "It cannot be told whether the computer is connected to a network."}}) {
    boxes.clear();
    SetOnlineStateHookForTesting([s = state] { return s; });
    Click(u"btn_Online");
    EXPECT_EQ(boxes, std::vector<std::string>{text});
  }
}

TEST_F(VersionWindow, WithoutTheUpgradeProgramTheWindowSaysSoAndStays) {
  Open();
  Click(u"btn_StartUpdata");
  EXPECT_EQ(boxes, std::vector<std::string>{"The upgrade program is not installed."});
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_TRUE(owner->MessagesOf(WM_CLOSE).empty());
}

TEST_F(VersionWindow, AStartedUpgradeEndsTheProgramThroughTheMainWindowsExit) {
  std::filesystem::copy_file("/bin/true", folder / "Upgrade.exe");
  Open();
  Click(u"btn_StartUpdata");
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_EQ(owner->MessagesOf(WM_CLOSE).size(), 1u);
}

TEST_F(VersionWindow, AnInstalledManualIsOfferedAndOpened) {
  test::WriteFileBytes(folder / "Manual" / "ZorvManual.pdf", "%PDF");
  Open();
  CControlUI* manual = window->PaintManager().FindControl(u"btn_OpenPdf");
  ASSERT_TRUE(manual->IsVisible());
  EXPECT_EQ(test::TextOf(manual), u"User manual");
  Click(u"btn_OpenPdf");
  EXPECT_EQ(opened, std::vector<std::string>{(folder / "Manual" / "ZorvManual.pdf").string()});
}

TEST(VersionTexts, PlaceholdersAreFilledInOrderAndNothingElseChanges) {
  EXPECT_EQ(FillPlaceholders(u"a %s b %s c", {u"1", u"2"}), u"a 1 b 2 c");
  EXPECT_EQ(FillPlaceholders(u"%s", {u"%s"}), u"%s");
  EXPECT_EQ(FillPlaceholders(u"%d %s %s %s", {u"x"}), u"%d x %s %s");
  EXPECT_EQ(FillPlaceholders(u"100%", {u"x"}), u"100%");
}

TEST(Download, LocalAddressesArriveWholeAndOthersMakeNoConnection) {
  test::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
  test::WriteFileBytes(dir / "src" / "data.bin", bytes);
  const std::filesystem::path target =
      DownloadFile("file://" + (dir / "src" / "data.bin").string(), dir / "out");
  EXPECT_EQ(target, dir / "out" / "data.bin");
  EXPECT_EQ(test::ReadFileBytes(target), bytes);

  // No connection: the folder is returned and nothing is written in it.
  EXPECT_EQ(DownloadFile("https://zorv.example.org/x.pdf", dir / "net"), dir / "net");
  EXPECT_EQ(test::ListFolder(dir / "net"), "");
  // A local address that cannot be read still leaves the file, empty.
  EXPECT_EQ(DownloadFile("file://" + (dir / "missing.txt").string(), dir / "out"),
            dir / "out" / "missing.txt");
  EXPECT_EQ(test::ReadFileBytes(dir / "out" / "missing.txt"), "");
  // A pipe is not read (it could block the window for good).
  ASSERT_EQ(::mkfifo((dir / "src" / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(DownloadFile((dir / "src" / "pipe").string(), dir / "out"), dir / "out" / "pipe");
  EXPECT_EQ(test::ReadFileBytes(dir / "out" / "pipe"), "");
  // The name is the part after the last "/"; one that names no file writes nothing.
  EXPECT_EQ(DownloadFile("file://" + (dir / "src").string() + "/..", dir / "out2"), dir / "out2");
  EXPECT_EQ(test::ListFolder(dir / "out2"), "");

  // A fetch into a named file replaces it whole, or leaves it when nothing can be fetched.
  test::WriteFileBytes(dir / "kept.json", "old");
  EXPECT_EQ(DownloadToFile("https://zorv.example.org/v.json", dir / "kept.json"), FetchResult::NotLocal);
  EXPECT_EQ(test::ReadFileBytes(dir / "kept.json"), "old");
  EXPECT_EQ(DownloadToFile("file://" + (dir / "src" / "nothing.bin").string(), dir / "kept.json"),
            FetchResult::Unreadable);
  EXPECT_EQ(test::ReadFileBytes(dir / "kept.json"), "old");
  EXPECT_EQ(DownloadToFile("file://" + (dir / "src" / "data.bin").string(), dir / "kept.json"), FetchResult::Fetched);
  EXPECT_EQ(test::ReadFileBytes(dir / "kept.json"), bytes);
}

}  // namespace
}  // namespace zorv
