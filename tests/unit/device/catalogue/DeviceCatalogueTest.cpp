/*
 * Checks the road from an encrypted archive to a list of device entries: parsing the JSON,
 * extracting the archive, and reusing an earlier extraction. The parser tests work on text alone,
 * while the archive tests build a program folder in a temporary directory, write an archive there
 * and call ReadDeviceCatalogue, then look at the entries, the files on disk, the error file and
 * the log. Several tests read twice, because the first read leaves a record that decides whether
 * the second extracts again. The last two tests check shipped data instead: the archive made by
 * the build, and the udev rules against the catalogue source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "LogCapture.h"
#include "TempDir.h"
#include "ZipWriter.h"
#include "device/catalogue/DeviceCatalogue.h"
#include "platform/AtomicFile.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Default for both Settings() and WriteArchive(), so an archive opens unless a test passes a
// different password to one of them.
constexpr char kPassword[] = "MopGlyphQuartzBin";

// The first model sets the optional keys and adds an unknown one; the second leaves most out to
// show the defaults, and packs two vendor ids and two names into comma-separated strings.
const char kTwoModels[] = R"({
  "NDevice": [
    {"DevType": 2, "Pid": "4B31", "Vid": "5A4F", "isUSB": 1, "DevName": "Zorv KeyboardA",
     "UITextName": "Zorv KeyboardA", "DevFolder": "KeyboardA", "DevTypeString": "Keyboard",
     "NormalImage": "n.png", "HotImage": "h.png", "PushedImage": "p.png",
     "Width": 120, "Height": 80, "Padding": [1, 2, 3, 4], "DevCmpStr": 0, "DevNO": 7,
     "Unknown": "ignored"},
    {"DevType": 1, "Pid": "00ff", "Vid": "5A4F,1d57", "DevName": "Mouse One,Mouse Two"}
  ]
})";

TEST(ParseDeviceCatalogueTest, KeysAndDefaults) {
  std::vector<DeviceEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseDeviceCatalogue(kTwoModels, entries, error)) << error;
  ASSERT_EQ(entries.size(), 2u);

  const DeviceEntry& k = entries[0];
  EXPECT_EQ(k.kind, DeviceKind::Keyboard);
  EXPECT_EQ(k.Pid, 0x4B31);
  EXPECT_THAT(k.Vids, ElementsAre(0x5A4F));
  EXPECT_EQ(k.isUSB, 1);
  EXPECT_THAT(k.DevNames, ElementsAre("Zorv KeyboardA"));
  EXPECT_EQ(k.UITextName, "Zorv KeyboardA");
  EXPECT_EQ(k.DevFolder, "KeyboardA");
  EXPECT_EQ(k.DevTypeString, "Keyboard");
  // Joined so that one comparison covers all three images and also fails if two of them are
  // swapped.
  EXPECT_EQ(k.NormalImage + k.HotImage + k.PushedImage, "n.pngh.pngp.png");
  EXPECT_EQ(k.Width, 120);
  EXPECT_EQ(k.Height, 80);
  EXPECT_THAT(k.Padding, ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(k.DevCmpStr, 0);
  EXPECT_EQ(k.DevNO, 7);

  const DeviceEntry& m = entries[1];
  EXPECT_EQ(m.kind, DeviceKind::Mouse);
  EXPECT_EQ(m.Pid, 255);
  EXPECT_THAT(m.Vids, ElementsAre(0x5A4F, 0x1D57));
  EXPECT_THAT(m.DevNames, ElementsAre("Mouse One", "Mouse Two"));
  EXPECT_EQ(m.isUSB, 0);
  EXPECT_EQ(m.Width, 100);
  EXPECT_EQ(m.Height, 100);
  EXPECT_THAT(m.Padding, ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(m.DevCmpStr, 1);  // the product string is checked unless the catalogue says not
  EXPECT_EQ(m.DevNO, 0);
  // Parsing only describes a model. Presence, path and handles stay empty until a device is
  // probed.
  EXPECT_EQ(m.present, 0);
  EXPECT_TRUE(m.devicePath.empty());
  EXPECT_FALSE(m.readHandle || m.writeHandle);

  // The list still holds two entries here; a size of 1 afterwards shows that a parse replaces the
  // list and does not append to it.
  ASSERT_TRUE(ParseDeviceCatalogue(R"({"NDevice": [{}]})", entries, error));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, DeviceKind::None);
  EXPECT_EQ(entries[0].Pid, 0);
  EXPECT_THAT(entries[0].Vids, IsEmpty());
  EXPECT_THAT(entries[0].DevNames, IsEmpty());
  // A kind the program does not serve has no page and no requests.
  ASSERT_TRUE(ParseDeviceCatalogue(R"({"NDevice": [{"DevType": 3}]})", entries, error));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, DeviceKind::None);
}

// A failed parse keeps the entries read before the bad one. For example, {}, {}, 5 leaves 2, and a
// wrong type in the second element leaves 1. Text that is not JSON at all leaves the list at its
// starting size of 1, while valid JSON without a device array leaves it empty.
TEST(ParseDeviceCatalogueTest, Errors) {
  struct Case {
    const char* label;
    const char* json;
    size_t entriesAfter;  // starting from one entry already in the list
  };
  // The integer cases sit just outside a range: 4294967296 is 2^32, which would turn into 0 if cut
  // to 32 bits, and -2147483649 is one below INT_MIN.
  const Case cases[] = {
      {"NotJson", "{\"NDevice\": [", 1},
      // A readable file without a device list is a catalogue without devices.
      {"NoList", R"({"Devices": []})", 0},
      {"ListNotAnArray", R"({"NDevice": {"DevType": 2}})", 0},
      {"NotAnObject", "[1, 2]", 0},
      {"WrongTypeInSecond", R"({"NDevice": [{"DevType": 2}, {"DevType": "two"}, {}]})", 1},
      {"PidAsNumber", R"({"NDevice": [{"Pid": 1234}]})", 0},
      {"ShortPadding", R"({"NDevice": [{"DevType": 1}, {"Padding": [1, 2]}]})", 1},
      {"ElementNotObject", R"({"NDevice": [{}, {}, 5]})", 2},
      // Numbers an int cannot hold are refused like a value of the wrong type.
      {"HugeFloat", R"({"NDevice": [{"DevType": 2}, {"DevType": 2.2e108}]})", 1},
      {"HugeInteger", R"({"NDevice": [{"DevNO": 4294967296}]})", 0},
      {"BelowIntRange", R"({"NDevice": [{"DevNO": -2147483649}]})", 0},
      {"HugePadding", R"({"NDevice": [{"DevType": 1}, {"Padding": [1e300, 0, 0, 0]}]})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DeviceEntry> entries(1);
    entries[0].DevNO = 99;
    std::string error;
    EXPECT_FALSE(ParseDeviceCatalogue(c.json, entries, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(entries.size(), c.entriesAfter);
  }
}

// Conversion skips a leading space and an optional 0x, then stops at the first character that is
// not a hex digit, so "12zz" gives 0x12. Without digits the result is 0, and a value too large for
// an int is held at INT_MAX.
TEST(HexTextToIntTest, Table) {
  const std::pair<const char*, int> cases[] = {{"5A4F", 0x5A4F},  {"00ff", 255},  {"0x1d57", 0x1D57},
                                               {" 4B31", 0x4B31}, {"12zz", 0x12}, {"", 0},
                                               {"zz", 0},         {"0x", 0},      {"FFFFFFFFFF", INT_MAX}};
  for (const auto& [text, value] : cases) EXPECT_EQ(HexTextToInt(text), value) << text;
}

// A program folder with an archive at res/Home/Icons/Ndevice.zip.
class CatalogueArchiveTest : public ::testing::Test {
 public:
  // Leaves cacheFolder unset, so the extraction goes beside the archive; a test of an installation
  // sets it afterwards.
  CatalogueSettings Settings(std::string password = kPassword) const {
    CatalogueSettings s;
    s.programFolder = tmp_.path();
    s.password = std::move(password);
    return s;
  }
  fs::path Icons() const { return tmp_ / "res/Home/Icons"; }
  fs::path ErrorLog() const { return tmp_ / "res/file_error.txt"; }

  // Entries are stored in the order given, repeated names included, which the tests of order and
  // bounds rely on. A second call puts another archive in the place of the first.
  void WriteArchive(const std::vector<ZipWriterEntry>& entries, std::string_view password = kPassword) {
    fs::create_directories(Icons());
    test::WriteFileBytes(Icons() / "Ndevice.zip", WriteZipArchive(entries, password));
  }
  // The error file is written only if it already exists, so creating it is what switches those
  // lines on.
  void EnableErrorLog(const std::string& old = "") {
    fs::create_directories(ErrorLog().parent_path());
    test::WriteFileBytes(ErrorLog(), old);
  }
  static ZipWriterEntry Entry(std::string name, std::string data) {
    ZipWriterEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
  }

  TempDir tmp_;
};

TEST_F(CatalogueArchiveTest, CatalogueComesFromTheNdeviceEntry) {
  // The old content has to vanish completely: the exact comparison below would also fail on a
  // leftover tail.
  EnableErrorLog(std::string(500, '#'));  // old content longer than this run's lines
  WriteArchive({Entry("readme.txt", "hello"), Entry("Ndevice.json", kTwoModels), Entry("logo.png", "png")});
  const std::vector<DeviceEntry> entries = ReadDeviceCatalogue(Settings());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].DevFolder, "KeyboardA");
  // Other files each give "[3] ERROR": Ndevice.json is deleted before every extraction.
  EXPECT_EQ(test::ReadFileBytes(ErrorLog()),
            "[2.1]ERROR:GetLastError:0\n[3] ERROR\n"
            "[2.1]ERROR:GetLastError:0\n"
            "[2.1]ERROR:GetLastError:0\n[3] ERROR\n");
  EXPECT_EQ(test::ReadFileBytes(Icons() / "readme.txt"), "hello");
  EXPECT_FALSE(fs::exists(Icons() / "Ndevice.json"));  // removed after loading
}

// Installed, the archive is in the read-only shipped tree and everything the extraction
// writes goes below the user's cache folder, at the same relative paths.
TEST_F(CatalogueArchiveTest, AnInstallationExtractsIntoTheCacheFolderAndWritesNothingBesideTheArchive) {
  WriteArchive({Entry("Ndevice.json", kTwoModels), Entry("logo.png", "png")});
  const auto shippedFiles = [&] { return test::ListFolder(Icons()); };
  // Taken before the first read, so that a file added beside the archive changes the listing
  // compared below.
  const std::string before = shippedFiles();
  TempDir cache;
  fs::create_directories(cache / "res");
  // Only the cache gets an error file. The lines must turn up there, and none may be created in
  // the program folder.
  test::WriteFileBytes(cache / "res/file_error.txt", "");
  CatalogueSettings settings = Settings();
  settings.cacheFolder = cache.path();
  ASSERT_EQ(ReadDeviceCatalogue(settings).size(), 2u);
  EXPECT_EQ(test::ReadFileBytes(cache / "res/Home/Icons/logo.png"), "png");
  EXPECT_FALSE(test::ReadFileBytes(cache / "res/file_error.txt").empty());
  EXPECT_EQ(shippedFiles(), before);
  EXPECT_FALSE(fs::exists(ErrorLog()));
  // The next start finds its extraction current in the cache.
  test::LogCapture log;
  // The capture starts after the first read, so the word "current" can only come from this second
  // one.
  ASSERT_EQ(ReadDeviceCatalogue(settings).size(), 2u);
  EXPECT_THAT(log.text(), HasSubstr("current"));
}

TEST_F(CatalogueArchiveTest, LastReadableCatalogueDecides) {
  // Traced in order: the first catalogue gives 2 entries, "not json" changes nothing, the third
  // replaces them with the single "Only", and "{broken" again changes nothing. The entry in b/ is
  // tried as a catalogue too, whose failure is logged.
  WriteArchive({Entry("Ndevice.json", kTwoModels), Entry("b/Ndevice.json", "not json"),
                Entry("Ndevice.json", R"({"NDevice": [{"DevFolder": "Only"}]})"),
                Entry("Ndevice.json", "{broken")});
  test::LogCapture log;
  const std::vector<DeviceEntry> entries = ReadDeviceCatalogue(Settings());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].DevFolder, "Only");
  EXPECT_THAT(log.text(), HasSubstr("parse error"));
}

TEST_F(CatalogueArchiveTest, FailuresGiveAnEmptyCatalogueAndTheirLogLines) {
  struct Case {
    const char* label;
    std::function<void(CatalogueArchiveTest&)> arrange;
    std::string password;
    // The error file must equal fileLines exactly, while logText need only occur somewhere in the
    // program's log.
    std::string fileLines;
    std::string logText;
  };
  // A missing archive and an unreadable one give the same error file line and differ only in the
  // log. In the wrong password case both entries produce their pair of lines, so one failed entry
  // does not end the extraction.
  const std::vector<Case> cases = {
      {"MissingArchive", [](CatalogueArchiveTest&) {}, kPassword, "[1] ERROR:65536\n",
       "Unzip failed!err=65536"},
      {"NotAnArchive",
       [](CatalogueArchiveTest& t) {
         fs::create_directories(t.Icons());
         test::WriteFileBytes(t.Icons() / "Ndevice.zip", std::string(300, 'x'));
       },
       kPassword, "[1] ERROR:65536\n", "cannot be opened"},
      {"WrongPassword",
       [](CatalogueArchiveTest& t) {
         t.WriteArchive({Entry("Ndevice.json", kTwoModels), Entry("x.txt", "x")});
       },
       "WrongGlyphQuartzX",
       "[2.1]ERROR:GetLastError:0\n[2.2] ERROR:zrt:4096\n[2.1]ERROR:GetLastError:0\n[2.2] ERROR:zrt:4096\n",
       "wrong password (4096)"},
      {"DamagedEntry",
       [](CatalogueArchiveTest& t) {
         std::string zip = WriteZipArchive({Entry("Ndevice.json", kTwoModels)}, kPassword);
         // The offset adds up the local file header (30 bytes), the name "Ndevice.json" (12) and
         // the encryption header (12), then goes 5 bytes further. Leaving the encryption header
         // untouched lets the password check pass, so the failure is reported as damage and not as
         // a wrong password.
         zip[30 + 12 + 12 + 5] ^= 0x33;  // inside the compressed data
         fs::create_directories(t.Icons());
         test::WriteFileBytes(t.Icons() / "Ndevice.zip", zip);
       },
       kPassword, "[2.1]ERROR:GetLastError:0\n[2.2] ERROR:zrt:83886080\n", "data is damaged (83886080)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the archive and files of the previous case. The error file is made again before
    // arrange runs, because it lies in the folder just removed.
    fs::remove_all(tmp_.path() / "res");
    EnableErrorLog();
    c.arrange(*this);
    test::LogCapture log;
    EXPECT_THAT(ReadDeviceCatalogue(Settings(c.password)), IsEmpty());
    EXPECT_EQ(test::ReadFileBytes(ErrorLog()), c.fileLines);
    EXPECT_THAT(log.text(), HasSubstr(c.logText));
    EXPECT_THAT(log.text(), HasSubstr("device catalogue is empty"));
    // Neither the right nor the wrong password may reach the log, whatever the failure.
    EXPECT_THAT(log.text(), Not(HasSubstr(kPassword)));
    EXPECT_THAT(log.text(), Not(HasSubstr("WrongGlyphQuartzX")));
    EXPECT_FALSE(fs::exists(Icons() / "Ndevice.json"));
  }
}

TEST_F(CatalogueArchiveTest, WithoutTheErrorFileNothingIsWrittenThere) {
  WriteArchive({Entry("Ndevice.json", kTwoModels)});
  EXPECT_EQ(ReadDeviceCatalogue(Settings()).size(), 2u);
  EXPECT_FALSE(fs::exists(ErrorLog()));
}

TEST_F(CatalogueArchiveTest, HostileEntryNamesStayInTheCatalogueFolder) {
  // From res/Home/Icons, three steps up lead to the temporary folder itself, so an escaped file
  // would be met by the walk below. Backslashes count as separators too: "..\..\Ndevice.json" is
  // still recognised as the catalogue and gives its 2 entries.
  WriteArchive({Entry("../../../escape.txt", "x"), Entry("/abs.txt", "x"), Entry("C:\\..\\drive.txt", "x"),
                Entry("..\\..\\Ndevice.json", kTwoModels)});
  const std::vector<DeviceEntry> entries = ReadDeviceCatalogue(Settings());
  EXPECT_EQ(entries.size(), 2u);
  std::vector<std::string> outside;
  for (const auto& item : fs::recursive_directory_iterator(tmp_.path())) {
    const std::string rel = fs::relative(item.path(), tmp_.path()).string();
    // A zero from rfind(..., 0) means "starts with". The two parent folders and whatever begins
    // with the catalogue folder's path are expected; anything else is collected, so a failure
    // names it.
    if (rel != "res" && rel != "res/Home" && rel.rfind("res/Home/Icons", 0) != 0) outside.push_back(rel);
  }
  EXPECT_THAT(outside, IsEmpty());
  EXPECT_TRUE(fs::exists(Icons() / "escape.txt"));
  EXPECT_TRUE(fs::exists(Icons() / "abs.txt"));
  EXPECT_TRUE(fs::exists(Icons() / "drive.txt"));
}

// An entry named like the archive or its extraction record is not written over them, and a
// model folder that is a path (absolute, "..", with separators) names no folder.
TEST_F(CatalogueArchiveTest, EntriesNeverReplaceTheArchiveNorNameFoldersOutsideTheirPlace) {
  WriteArchive({Entry("Ndevice.zip", "not an archive"), Entry("Ndevice.extracted", "not a record"),
                Entry("Ndevice.json", R"({"NDevice": [{"DevFolder": "KeyboardA"}, {"DevFolder": ".."},
                                          {"DevFolder": "/etc"}, {"DevFolder": "../../x"}, {"DevFolder": "a\\b"}]})")});
  // Kept from before the read, to compare byte for byte after an entry of the same name was met.
  const std::string archive = test::ReadFileBytes(Icons() / "Ndevice.zip");
  const std::vector<DeviceEntry> entries = ReadDeviceCatalogue(Settings());
  // A refused folder name does not drop its model: all 5 entries remain, and only DevFolder is
  // emptied. In the JSON above, "a\\b" stands for a name with one backslash.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].DevFolder, "KeyboardA");
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i].DevFolder, "") << i;
  EXPECT_EQ(test::ReadFileBytes(Icons() / "Ndevice.zip"), archive);
  // The next start reads the same archive again.
  EXPECT_EQ(ReadDeviceCatalogue(Settings()).size(), 5u);
}

TEST_F(CatalogueArchiveTest, AnUnchangedArchiveIsExtractedOnceAndAChangedOneReplacesItsFiles) {
  EnableErrorLog();
  WriteArchive({Entry("pics/old.png", "old"), Entry("Ndevice.json", kTwoModels), Entry("logo.png", "png")});
  int writes = 0;
  // Counts writes whose parent folder is the catalogue folder or lies below it, so the error file
  // in res/ is left out. Returning true lets the write go ahead.
  SetAtomicWriteHookForTesting([&](const fs::path& target) {
    writes += target.parent_path().string().rfind(Icons().string(), 0) == 0;
    return true;
  });
  ASSERT_EQ(ReadDeviceCatalogue(Settings()).size(), 2u);
  EXPECT_EQ(writes, 4);  // three entries and the record
  const std::string lines = test::ReadFileBytes(ErrorLog());

  // Started again: the same catalogue and log lines, nothing extracted.
  writes = 0;
  const std::vector<DeviceEntry> again = ReadDeviceCatalogue(Settings());
  ASSERT_EQ(again.size(), 2u);
  // The catalogue is complete although nothing was written, so it does not depend on Ndevice.json
  // being extracted again.
  EXPECT_EQ(again[1].Pid, 0xFF);
  EXPECT_EQ(writes, 0);
  // The error file holds the same lines once, neither emptied nor doubled, although no extraction
  // took place.
  EXPECT_EQ(test::ReadFileBytes(ErrorLog()), lines);

  // An extracted file gone: extracted again.
  fs::remove(Icons() / "logo.png");
  ASSERT_EQ(ReadDeviceCatalogue(Settings()).size(), 2u);
  // A single missing file brings back the whole extraction: three entries and the record, not just
  // logo.png.
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(test::ReadFileBytes(Icons() / "logo.png"), "png");

  // Another archive: the earlier extraction's files (and the folder they leave empty) go.
  WriteArchive({Entry("Ndevice.json", R"({"NDevice": [{"DevFolder": "Only"}]})"), Entry("new.png", "new")});
  const std::vector<DeviceEntry> changed = ReadDeviceCatalogue(Settings());
  // The hook holds a reference to the local counter and must not outlive it.
  SetAtomicWriteHookForTesting({});
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].DevFolder, "Only");
  EXPECT_FALSE(fs::exists(Icons() / "pics"));
  EXPECT_FALSE(fs::exists(Icons() / "logo.png"));
  EXPECT_EQ(test::ReadFileBytes(Icons() / "new.png"), "new");
  // Removing the earlier extraction's files must spare the archive that the new ones came from.
  EXPECT_TRUE(fs::exists(Icons() / "Ndevice.zip"));
}

// The program's first start: the extracted files are in place for the catalogue at once, and
// their flush and the record wait for the caller (after the first paint). A start that ended
// before that finds no record and extracts again.
TEST_F(CatalogueArchiveTest, AFirstExtractionIsRecordedOnlyWhenItsFlushRuns) {
  WriteArchive({Entry("pics/a.png", "a"), Entry("Ndevice.json", kTwoModels), Entry("pics/b.png", "b")});
  const fs::path record = Icons() / kCatalogueExtractionRecord;
  // The order matters. The first round never runs its flush and so leaves no record, which makes
  // the second round extract again; the other way round, the second would find a record and have
  // nothing to flush.
  for (const bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "ended before the flush");
    CatalogueFlush later;
    ASSERT_EQ(ReadDeviceCatalogue(Settings(), &later).size(), 2u);
    EXPECT_EQ(test::ReadFileBytes(Icons() / "pics/b.png"), "b");
    EXPECT_FALSE(fs::exists(record));
    // Each folder written to is flushed once: the catalogue folder and pics/.
    EXPECT_EQ(later.folders.size(), 2u);
    // Passing a CatalogueFlush hands the last step to the caller: the record appears only through
    // Run().
    if (flushed) later.Run();
    EXPECT_EQ(fs::exists(record), flushed);
  }
  int writes = 0;
  // The comma expression counts the write and then returns true, so the write is allowed.
  SetAtomicWriteHookForTesting([&](const fs::path&) { return ++writes, true; });
  ASSERT_EQ(ReadDeviceCatalogue(Settings()).size(), 2u);
  SetAtomicWriteHookForTesting({});
  EXPECT_EQ(writes, 0) << "recorded: not extracted again";
}

TEST_F(CatalogueArchiveTest, EntriesBeyondTheBoundAreRefusedWithALogLine) {
  std::vector<ZipWriterEntry> many{Entry("Ndevice.json", kTwoModels)};
  for (int i = 0; i < 5; ++i) many.push_back(Entry("p" + std::to_string(i) + ".png", "x"));
  WriteArchive(many);
  CatalogueSettings settings = Settings();
  settings.maxEntries = 3;
  test::LogCapture log;
  EXPECT_EQ(ReadDeviceCatalogue(settings).size(), 2u);
  // The archive holds the catalogue and p0 to p4, 6 entries in all. A bound of 3 takes
  // Ndevice.json, p0 and p1, so p2.png is the first one left out.
  EXPECT_THAT(log.text(), HasSubstr("holds 6 entries; only the first 3 are read"));
  EXPECT_TRUE(fs::exists(Icons() / "p1.png"));
  EXPECT_FALSE(fs::exists(Icons() / "p2.png"));
}

TEST_F(CatalogueArchiveTest, ADamagedRecordRemovesNeitherTheArchiveNorFilesOutsideTheCatalogueFolder) {
  WriteArchive({Entry("Ndevice.json", kTwoModels)});
  test::WriteFileBytes(tmp_ / "res/Home/keep.png", "keep");
  // The files listed in a record are those removed when an extraction is replaced. These names
  // point at the archive, once directly and once through "./", and at res/Home/keep.png outside
  // the catalogue folder; none of them may be deleted.
  test::WriteFileBytes(Icons() / "Ndevice.extracted",
                       R"({"archive": "1:2", "files": ["Ndevice.zip", "../keep.png", "./Ndevice.zip"],
                           "catalogues": [], "log": []})");
  EXPECT_EQ(ReadDeviceCatalogue(Settings()).size(), 2u);
  EXPECT_TRUE(fs::exists(Icons() / "Ndevice.zip"));
  EXPECT_EQ(test::ReadFileBytes(tmp_ / "res/Home/keep.png"), "keep");
  // The next start finds the archive and its record.
  EXPECT_EQ(ReadDeviceCatalogue(Settings()).size(), 2u);
}

// The archive the build ships with the program.
TEST(ShippedCatalogueTest, IsEncryptedAndHoldsTheSampleDevices) {
  const fs::path shipped = ZORV_CATALOGUE_ARCHIVE;
  ASSERT_TRUE(fs::exists(shipped)) << shipped;

  // Every entry is encrypted, and reading it without the password fails.
  unzFile zip = unzOpen64(shipped.c_str());
  ASSERT_TRUE(zip);
  int entries = 0;
  for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip), ++entries) {
    unz_file_info64 info{};
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    // Bit 0 of a ZIP entry's flags marks it as encrypted.
    EXPECT_EQ(info.flag & 1u, 1u);
    ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    // The extra 64 bytes keep the requested length above zero after the last byte, so that a
    // return of 0 means the end of the entry and not a full buffer.
    std::string buffer(info.uncompressed_size + 64, '\0');
    int read = 0;
    int n;
    while ((n = unzReadCurrentFile(zip, buffer.data() + read, static_cast<unsigned>(buffer.size() - read))) >
           0) {
      read += n;
    }
    const int closed = unzCloseCurrentFile(zip);
    // Reading encrypted data as if it were plain can fail in two places: while unpacking, with a
    // negative count, or on closing, when the checksum does not match. Either one is accepted.
    EXPECT_TRUE(n < 0 || closed != UNZ_OK) << "read without the password";
  }
  unzClose(zip);
  EXPECT_EQ(entries, 1);

  TempDir tmp;
  fs::create_directories(tmp / "res/Home/Icons");
  fs::copy_file(shipped, tmp / "res/Home/Icons/Ndevice.zip");
  CatalogueSettings settings;
  // The password is left at its default, so this also checks that the build encrypts the archive
  // with the one the program uses.
  settings.programFolder = tmp.path();
  const std::vector<DeviceEntry> list = ReadDeviceCatalogue(settings);  // the default password
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, DeviceKind::Keyboard);
  EXPECT_EQ(list[0].DevFolder, "KeyboardA");
  EXPECT_THAT(list[0].Vids, ElementsAre(0x5A4F));
  EXPECT_EQ(list[0].Pid, 0x4B31);
  EXPECT_THAT(list[0].DevNames, ElementsAre("Zorv KeyboardA"));
  EXPECT_EQ(list[1].kind, DeviceKind::Mouse);
  EXPECT_EQ(list[1].DevFolder, "MouseA");
  EXPECT_THAT(list[1].Vids, ElementsAre(0x5A4F));
  EXPECT_EQ(list[1].Pid, 0x4D31);
  EXPECT_THAT(list[1].DevNames, ElementsAre("Zorv MouseA"));
}

// The udev rule grants access to exactly the ids of the catalogue source, one rule each.
TEST(UdevRuleTest, CoversExactlyTheCatalogueIds) {
  std::vector<DeviceEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseDeviceCatalogue(
      test::ReadFileBytes(fs::path(ZORV_SOURCE_DIR) / "tools/catalogue/Ndevice.json"), entries, error))
      << error;
  std::set<std::pair<int, int>> catalogue;
  for (const DeviceEntry& e : entries) {
    // A model with several vendor ids needs one pair for each, and models sharing the same ids
    // fall together in the set.
    for (int vid : e.Vids) catalogue.insert({vid, e.Pid});
  }

  std::set<std::pair<int, int>> rules;
  std::istringstream text(test::ReadFileBytes(fs::path(ZORV_SOURCE_DIR) / "res/udev/70-zorv.rules"));
  // Only four lower-case hex digits are accepted, the form in which the kernel shows these
  // attributes and against which udev compares the text.
  const std::regex rule(
      R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re");
  for (std::string line; std::getline(text, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, rule)) << line;
    // insert reports false for a pair already present, so a repeated rule fails here; the set
    // comparison below could not see it.
    EXPECT_TRUE(rules.insert({HexTextToInt(m[1].str()), HexTextToInt(m[2].str())}).second) << line;
  }
  // Equality works both ways: a model without a rule fails, and so does a rule for ids that are
  // not in the catalogue.
  EXPECT_EQ(rules, catalogue);
}

}  // namespace
}  // namespace zorv
