/*
 * Checks the zip reader against archives that WriteZipArchive builds in memory, looking at both
 * the result codes and what is on disk afterwards. Most tests share ZipFixture: Write stores an
 * archive in the extraction root, ExtractAll opens it, sets the root, asks for the entry count and
 * extracts in index order, and Escaped lists what landed elsewhere in the temporary folder. The
 * codes come back in the order the entries were written, so a test compares them as one list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "LogCapture.h"
#include "TempDir.h"
#include "ZipWriter.h"
#include "device/catalogue/ZipEntries.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr char kPassword[] = "MopGlyphQuartzBin";
constexpr uint64_t kLimit = 1024 * 1024;

ZipWriterEntry File(std::string name, std::string data, bool deflate = true) {
  ZipWriterEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.deflate = deflate;
  return e;
}

// The link target is the entry's data, stored without deflate. The high byte 3 of versionMadeBy
// names Unix as the host, so the upper 16 bits of the external attributes are a Unix mode: S_IFLNK
// | 0777 is 0xA1FF, which gives 0xA1FF0000.
ZipWriterEntry UnixLink(std::string name, std::string target) {
  ZipWriterEntry e = File(std::move(name), std::move(target), false);
  e.versionMadeBy = 3 << 8 | 20;
  e.externalAttributes = (S_IFLNK | 0777u) << 16;
  return e;
}

// A program folder in a temporary folder; archives are extracted below its
// res/Home/Icons, and everything else in the temporary folder counts as outside.
class ZipFixture : public ::testing::Test {
 protected:
  fs::path Root() const { return tmp_ / "prog/res/Home/Icons"; }
  fs::path Archive() const { return Root() / "test.zip"; }
  fs::path Outside() const { return tmp_ / "outside"; }

  void SetUp() override {
    fs::create_directories(Root());
    fs::create_directories(Outside());
  }

  void Write(const std::vector<ZipWriterEntry>& entries, std::string_view password = kPassword) {
    test::WriteFileBytes(Archive(), WriteZipArchive(entries, password));
  }

  // Extracts every entry under its own name and returns the result codes.
  std::vector<ZipResult> ExtractAll(std::string_view password = kPassword, uint64_t limit = kLimit) {
    auto archive = OpenZipArchive(Archive(), password, limit);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // and an empty list returned.
    EXPECT_TRUE(archive);
    std::vector<ZipResult> codes;
    if (!archive) return codes;
    SetZipRoot(*archive, Root());
    ZipEntryInfo count;
    // Index -1 asks about the archive as a whole and puts the number of entries into index.
    EXPECT_EQ(GetZipEntry(archive.get(), -1, count), kZipOk);
    for (int i = 0; i < count.index; ++i) {
      ZipEntryInfo info;
      const ZipResult r = GetZipEntry(archive.get(), i, info);
      // A failed lookup is recorded in the entry's place, so code i still belongs to entry i.
      codes.push_back(r != kZipOk ? r : ExtractZipEntry(archive.get(), i, info.name));
    }
    FreeZipArchive(archive);
    return codes;
  }

  // Every file or folder of the temporary folder outside the extraction root, other
  // than the folders that lead to it and the outside folder itself.
  std::vector<std::string> Escaped() const {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(tmp_.path())) {
      const fs::path p = item.path();
      const std::string rel = fs::relative(p, tmp_.path()).string();
      if (rel.rfind("prog/res/Home/Icons", 0) == 0) continue;
      // Only the folders themselves are excepted: "outside/evil.txt" or "prog/evil.txt" is still
      // reported.
      if (rel == "prog" || rel == "prog/res" || rel == "prog/res/Home" || rel == "outside") continue;
      found.push_back(rel);
    }
    return found;
  }

  TempDir tmp_;
};

// $OUT in either name stands for the outside folder, whose path is known only when the test runs.
struct HostileCase {
  const char* label;
  std::string storedName;
  std::string expectedBelowRoot;  // where the file lands, relative to the root
};

// ZipFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class HostileNameTest : public ZipFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNameTest, StaysBelowTheRoot) {
  const HostileCase& c = GetParam();
  std::string name = c.storedName;
  const std::string outside = Outside().string();
  std::string expected = c.expectedBelowRoot;
  if (size_t at = name.find("$OUT"); at != std::string::npos) name.replace(at, 4, outside);
  // substr(1) drops the leading slash: an absolute stored name is expected below the root, and
  // joining a path that starts with a slash to Root() would give that absolute path instead.
  if (size_t at = expected.find("$OUT"); at != std::string::npos) expected.replace(at, 4, outside.substr(1));
  Write({File(name, "payload")});

  EXPECT_THAT(ExtractAll(), ElementsAreArray({kZipOk}));
  EXPECT_THAT(Escaped(), ::testing::IsEmpty());
  EXPECT_TRUE(fs::is_empty(Outside()));
  EXPECT_EQ(test::ReadFileBytes(Root() / expected), "payload");
}

// Parent steps take away folders already named and have no effect once none are left. In
// "a/b/../../../../evil.txt" the first two cancel b and a and the other two do nothing, leaving
// evil.txt; "x/y/.." leaves x, which becomes a file.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values(HostileCase{"ParentSteps", "../../../outside/evil.txt", "outside/evil.txt"},
                      HostileCase{"BackslashParentSteps", "..\\..\\x\\evil.txt", "x/evil.txt"},
                      HostileCase{"Absolute", "$OUT/evil.txt", "$OUT/evil.txt"},
                      HostileCase{"DriveAndBackslash", "C:\\evil.txt", "evil.txt"},
                      HostileCase{"MixedSeparators", "a/..\\..\\../b\\..//../evil.txt", "evil.txt"},
                      HostileCase{"ParentAfterFolder", "a/b/../../../../evil.txt", "evil.txt"},
                      HostileCase{"DotSteps", "./x/./evil.txt", "x/evil.txt"},
                      HostileCase{"TrailingParent", "x/y/..", "x"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZipFixture, LinkEntriesAreNeverMadeAndNothingGoesThroughThem) {
  // A link entry is refused; a later entry under its name goes into a real folder.
  Write({UnixLink("link", Outside().string()), File("link/evil.txt", "payload")});
  EXPECT_THAT(ExtractAll(), ElementsAreArray({kZipCannotCreate, kZipOk}));
  EXPECT_FALSE(fs::is_symlink(Root() / "link"));
  EXPECT_EQ(test::ReadFileBytes(Root() / "link/evil.txt"), "payload");
  EXPECT_TRUE(fs::is_empty(Outside()));

  // A link already in the folder that leads outside is not followed.
  fs::create_directory_symlink(Outside(), Root() / "planted");
  // One entry lies directly below the planted link and the other would need a new folder there, so
  // both ways through the link are covered.
  Write({File("planted/evil.txt", "payload"), File("planted/sub/evil.txt", "payload")});
  EXPECT_THAT(ExtractAll(), ElementsAreArray({kZipCannotCreate, kZipCannotCreate}));
  EXPECT_TRUE(fs::is_empty(Outside()));
}

TEST_F(ZipFixture, ExtractsStoredDeflatedAndFolderEntries) {
  const std::string big(100000, 'z');
  ZipWriterEntry folder = File("sub/", "");
  folder.directory = true;
  Write({File("stored.txt", "plain text", false), File("deflated.txt", big, true), folder,
         File("sub/deep/file.txt", "deep")});
  EXPECT_THAT(ExtractAll(), ElementsAreArray({kZipOk, kZipOk, kZipOk, kZipOk}));
  EXPECT_EQ(test::ReadFileBytes(Root() / "stored.txt"), "plain text");
  EXPECT_EQ(test::ReadFileBytes(Root() / "deflated.txt"), big);
  EXPECT_TRUE(fs::is_directory(Root() / "sub"));
  // No entry names sub/deep, so extraction has to make that folder itself.
  EXPECT_EQ(test::ReadFileBytes(Root() / "sub/deep/file.txt"), "deep");
}

TEST_F(ZipFixture, UnencryptedEntriesNeedNoPassword) {
  ZipWriterEntry e = File("open.txt", "open");
  e.encrypt = false;
  Write({e});
  EXPECT_THAT(ExtractAll(""), ElementsAreArray({kZipOk}));
  EXPECT_EQ(test::ReadFileBytes(Root() / "open.txt"), "open");
}

TEST_F(ZipFixture, NamesBeyondAsciiAreMarkedAsUtf8) {
  // The literal is split before "e" because a hex escape takes in every hex digit that follows.
  // The third name holds a lone 0xE9, which is not valid UTF-8, so like the ASCII name it gets no
  // flag.
  std::vector<ZipWriterEntry> entries = {File("Gr\xC3\xBC\xC3\x9F" "e/Caf\xC3\xA9.txt", "utf8"),
                                         File("plain.txt", "ascii"), File("caf\xE9.txt", "latin1")};
  // Encryption would set bit 0 of the same flags and make unzip ask for a password.
  for (ZipWriterEntry& e : entries) e.encrypt = false;
  const std::string bytes = WriteZipArchive(entries, kPassword);
  // The general-purpose flags of the local headers (offset 6) and the central headers (8).
  const auto flagsAfter = [&](std::string_view signature, size_t offset) {
    std::vector<int> flags;
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      // The field is little-endian: bytes 00 08 give 0x800, the bit that marks a UTF-8 name. The
      // casts stop a byte of 0x80 or more from being widened as a negative number.
      flags.push_back(static_cast<unsigned char>(bytes[at + offset]) |
                      static_cast<unsigned char>(bytes[at + offset + 1]) << 8);
    }
    return flags;
  };
  EXPECT_EQ(flagsAfter(std::string_view("PK\x03\x04", 4), 6), (std::vector<int>{0x800, 0, 0}));
  EXPECT_EQ(flagsAfter(std::string_view("PK\x01\x02", 4), 8), (std::vector<int>{0x800, 0, 0}));

  // A standard unzip tool extracts the entry under its real name (the writer adds the Unicode
  // path field, which unzip reads where the host system would make it take an old code page).
  if (std::system("command -v unzip > /dev/null 2>&1") != 0) return;
  test::WriteFileBytes(Archive(), bytes);
  const fs::path out = tmp_ / "unzipped";
  const std::string command = "unzip -qq -o '" + Archive().string() + "' -d '" + out.string() + "' > /dev/null 2>&1";
  std::system(command.c_str());
  EXPECT_EQ(test::ReadFileBytes(out / "Gr\xC3\xBC\xC3\x9F" "e/Caf\xC3\xA9.txt"), "utf8");
  EXPECT_EQ(test::ReadFileBytes(out / "plain.txt"), "ascii");
}

TEST_F(ZipFixture, FailuresLeaveNoFileBehind) {
  struct Case {
    const char* label;
    std::string password;
    // Changes the finished archive bytes; null leaves them as written.
    std::function<void(std::string&)> damage;
    ZipResult expected;
  };
  // The payload of the first entry starts after its 30-byte local header and name.
  const size_t payloadStart = 30 + std::string("target.txt").size();
  // The payload starts at byte 40 (30 + 10). Byte 60 lies past the 12-byte encryption header, so
  // the password check still passes and the change shows only on unpacking. Byte 26 is the low
  // byte of the name length in the local header, which turns 10 into 99.
  const std::vector<Case> cases = {
      {"WrongPassword", "WrongGlyphQuartzX", nullptr, kZipWrongPassword},
      {"EmptyPassword", "", nullptr, kZipWrongPassword},
      {"DamagedData", kPassword, [&](std::string& z) { z[payloadStart + 20] ^= 0x5A; }, kZipDecompressFailed},
      {"DamagedLocalHeader", kPassword, [](std::string& z) { z[26] = 99; }, kZipDamagedHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string noise(5000, '\0');
    // Varied bytes keep the deflated payload long enough to reach the byte that DamagedData
    // changes; i = 1 gives 7919 >> 3 = 989, stored as 221.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
    std::string bytes = WriteZipArchive({File("target.txt", noise)}, kPassword);
    if (c.damage) c.damage(bytes);
    test::WriteFileBytes(Archive(), bytes);
    // The cases share one root, so a file left by an earlier case would be blamed on this one.
    fs::remove(Root() / "target.txt");
    EXPECT_THAT(ExtractAll(c.password), ElementsAreArray({c.expected}));
    EXPECT_FALSE(fs::exists(Root() / "target.txt"));
    EXPECT_THAT(Escaped(), ::testing::IsEmpty());
  }
}

TEST_F(ZipFixture, OversizedEntriesAreSkipped) {
  test::LogCapture log;
  // Too large by its header, and larger than its header says (a lying header).
  ZipWriterEntry liar = File("liar.bin", std::string(4096, '\0'));
  // 16 passes the size limit, so the entry fails only when its unpacked data does not match the
  // declared size: hence kZipDecompressFailed, not kZipEntryTooLarge.
  liar.declaredSize = 16;
  Write({File("huge.bin", std::string(kLimit + 1, '\0')), liar, File("small.txt", "ok")});
  // small.txt comes last to show that the two refusals leave the archive usable.
  EXPECT_THAT(ExtractAll(), ElementsAreArray({kZipEntryTooLarge, kZipDecompressFailed, kZipOk}));
  EXPECT_FALSE(fs::exists(Root() / "huge.bin"));
  EXPECT_FALSE(fs::exists(Root() / "liar.bin"));
  EXPECT_THAT(log.text(), HasSubstr("\"huge.bin\" is larger than"));
}

TEST_F(ZipFixture, ExistingFileIsReplacedWhole) {
  // Writing three bytes over the old 10000 without truncating would leave 9997 of them behind.
  test::WriteFileBytes(Root() / "Ndevice.json", std::string(10000, 'o'));
  Write({File("Ndevice.json", "new")});
  EXPECT_THAT(ExtractAll(), ElementsAreArray({kZipOk}));
  EXPECT_EQ(test::ReadFileBytes(Root() / "Ndevice.json"), "new");
}

TEST_F(ZipFixture, EntryInformation) {
  ZipWriterEntry stamped = File("stamped.txt", "x");
  // Extended timestamp: modification and access times.
  const uint32_t mtime = 1700000000, atime = 1700000100;
  // Extra field with id UT, length 9 (one flag byte and two 4-byte times) and flags 3 for both
  // times. The explicit length 5 is needed because the literal holds a zero byte.
  stamped.extra = std::string("UT\x09\x00\x03", 5);
  for (uint32_t t : {mtime, atime}) {
    for (int i = 0; i < 4; ++i) stamped.extra += static_cast<char>((t >> (8 * i)) & 0xFF);
  }
  ZipWriterEntry readOnly = File("ro.txt", "r");
  // 0x21 is the DOS read-only bit 0x01 with the archive bit 0x20.
  readOnly.externalAttributes = 0x21;
  Write({stamped, readOnly, UnixLink("ln", "target")});

  auto archive = OpenZipArchive(Archive(), kPassword, kLimit);
  ASSERT_TRUE(archive);
  SetZipRoot(*archive, Root());
  ZipEntryInfo info;
  ASSERT_EQ(GetZipEntry(archive.get(), -1, info), kZipOk);
  EXPECT_EQ(info.index, 3);
  EXPECT_EQ(GetZipEntry(archive.get(), 3, info), kZipBadArgument);
  EXPECT_EQ(GetZipEntry(archive.get(), -2, info), kZipBadArgument);
  EXPECT_EQ(GetZipEntry(nullptr, 0, info), kZipBadArgument);

  // Asked out of order: the reader goes back to the start when needed.
  ASSERT_EQ(GetZipEntry(archive.get(), 2, info), kZipOk);
  EXPECT_TRUE(info.isLink);
  EXPECT_EQ(info.attributes, kZipAttrArchive);
  ASSERT_EQ(GetZipEntry(archive.get(), 0, info), kZipOk);
  EXPECT_EQ(info.name, "stamped.txt");
  EXPECT_EQ(info.uncompressedSize, 1u);
  EXPECT_GT(info.compressedSize, 12u);  // the encryption header comes first
  // Unix seconds become 100-nanosecond steps counted from 1601: 1700000000 gives
  // 133444736000000000. The ull factor makes the product 64 bits wide, since mtime alone has 32.
  EXPECT_EQ(info.modificationTime, mtime * 10000000ull + 116444736000000000ull);
  EXPECT_EQ(info.accessTime, atime * 10000000ull + 116444736000000000ull);
  ASSERT_EQ(GetZipEntry(archive.get(), 1, info), kZipOk);
  EXPECT_EQ(info.attributes, kZipAttrReadOnly | kZipAttrArchive);

  ASSERT_EQ(ExtractZipEntry(archive.get(), 0, "stamped.txt"), kZipOk);
  struct stat st {};
  // The times are checked before anything reads the file, as a read may move the access time.
  ASSERT_EQ(stat((Root() / "stamped.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, static_cast<time_t>(mtime));
  EXPECT_EQ(st.st_atime, static_cast<time_t>(atime));
  ASSERT_EQ(ExtractZipEntry(archive.get(), 1, "ro.txt"), kZipOk);
  EXPECT_EQ(fs::status(Root() / "ro.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(ZipArchiveTest, MissingOrDamagedArchiveDoesNotOpen) {
  TempDir tmp;
  EXPECT_FALSE(OpenZipArchive(tmp / "missing.zip", kPassword, kLimit));
  test::WriteFileBytes(tmp / "junk.zip", "this is not an archive at all");
  EXPECT_FALSE(OpenZipArchive(tmp / "junk.zip", kPassword, kLimit));
  std::string cut = WriteZipArchive({File("a.txt", "a")}, kPassword);
  // The end record is 22 bytes long without a comment, so cutting 30 removes it and the tail of
  // the central header before it.
  test::WriteFileBytes(tmp / "cut.zip", cut.substr(0, cut.size() - 30));
  EXPECT_FALSE(OpenZipArchive(tmp / "cut.zip", kPassword, kLimit));
  ZipEntryInfo info;
  EXPECT_EQ(GetZipEntry(nullptr, -1, info), kZipBadArgument);
}

TEST(SafeZipEntryNameTest, Table) {
  // The cleaned name uses forward slashes and has no drive, empty, "." or ".." parts; nothing may
  // be left, as for "x/..". In the last row 0xC3 starts a two-byte character that "(" cannot
  // complete, so it alone becomes U+FFFD (EF BF BD) and "(" stays.
  const std::pair<std::string, std::string> cases[] = {
      {"Ndevice.json", "Ndevice.json"},
      {"..\\..\\x\\file.json", "x/file.json"},
      {"D:\\folder\\file", "folder/file"},
      {"\\\\server\\share\\f", "server/share/f"},
      {"a:b:c", "c"},
      {"/../../f", "f"},
      {"..", ""},
      {"a/b/../c", "c"},
      {"a/./b//c/", "a/b/c"},
      {"x/..", ""},
      {"\xC3\x28.txt", "\xEF\xBF\xBD(.txt"},
  };
  for (const auto& [stored, safe] : cases) EXPECT_EQ(SafeZipEntryName(stored), safe) << stored;
}

}  // namespace
}  // namespace zorv
