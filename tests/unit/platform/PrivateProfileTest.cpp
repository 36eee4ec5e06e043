/*
 * Checks reading and writing of INI files by the rules of the Windows private profile functions.
 * Two tables feed most of the single-value cases: a row gives a file's whole content and either
 * the value read from it or the content after a write. Separate tests cover missing files, length
 * limits, integers, whole sections, encodings, permissions and deletion. Written files are
 * compared as raw bytes, because line ends, byte-order marks and untouched lines must survive a
 * write.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempDir.h"
#include "platform/PrivateProfile.h"

namespace zorv {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// One row of the read table. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits and underscores.
struct ReadCase {
  const char* name;
  // A std::string rather than a char pointer, since UTF-16 content holds zero bytes that would end
  // a C string early.
  std::string file;
  const char* section;
  const char* key;
  const char* expected;
};

class PrivateProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(PrivateProfileRead, ReadsLikeTheWindowsFunctions) {
  const ReadCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "a.ini", c.file);
  // No row has the text <default> in its file, so an empty value that was found can be told from a
  // key that was not.
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", c.section, c.key, "<default>"), c.expected);
}

const std::string kUtf16Le = [] {
  // "[Sec]\r\nName=Grüße\r\n" as UTF-16LE with a byte-order mark.
  const std::u16string text = u"[Sec]\r\nName=Gr\u00FC\u00DFe\r\n";
  std::string bytes = "\xFF\xFE";
  // Low byte first, whatever the byte order of the machine: U+00FC becomes FC 00.
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}();

// In one_pair_only, \"\"x\"\" loses its outer quotes and keeps the inner ones. In
// duplicate_section_first_wins, B stands in the second [Set] and is not found, as the search ends
// with the first. In invalid_utf8_repaired, the byte FF becomes U+FFFD, which is EF BF BD in
// UTF-8. The literal before "e" is split because e is a hex digit and would otherwise join the
// escape \x9F.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateProfileRead,
    testing::Values(
        ReadCase{"plain", "[Set]\nLanguage=3\n", "Set", "Language", "3"},
        ReadCase{"crlf", "[Set]\r\nLanguage=3\r\n", "Set", "Language", "3"},
        ReadCase{"case_of_names", "[SeT]\nlanguage=4\n", "sEt", "LANGUAGE", "4"},
        ReadCase{"blanks_around", "  [ Set ]  \n  Language  =   5  \n", "Set", "Language", "5"},
        ReadCase{"double_quotes", "[Set]\nName=\"a b \"\n", "Set", "Name", "a b "},
        ReadCase{"single_quotes", "[Set]\nName='x'\n", "Set", "Name", "x"},
        ReadCase{"one_pair_only", "[Set]\nName=\"\"x\"\"\n", "Set", "Name", "\"x\""},
        ReadCase{"unmatched_quote", "[Set]\nName=\"x\n", "Set", "Name", "\"x"},
        ReadCase{"duplicate_key_first_wins", "[Set]\nA=1\nA=2\n", "Set", "A", "1"},
        ReadCase{"duplicate_section_first_wins", "[Set]\nA=1\n[Set]\nA=2\nB=3\n", "Set", "B", "<default>"},
        ReadCase{"empty_value", "[Set]\nA=\n", "Set", "A", ""},
        ReadCase{"value_with_equals", "[Set]\nA=b=c\n", "Set", "A", "b=c"},
        ReadCase{"comment_is_not_a_key", "[Set]\n;A=1\n", "Set", "A", "<default>"},
        ReadCase{"key_of_other_section", "[One]\nA=1\n[Two]\nB=2\n", "Two", "A", "<default>"},
        ReadCase{"key_before_any_section", "A=1\n[Set]\n", "Set", "A", "<default>"},
        ReadCase{"missing_section", "[Set]\nA=1\n", "Other", "A", "<default>"},
        ReadCase{"no_final_newline", "[Set]\nA=1", "Set", "A", "1"},
        ReadCase{"utf8_bom", "\xEF\xBB\xBF[Set]\nA=\xC3\xA9\n", "Set", "A", "\xC3\xA9"},
        ReadCase{"utf16le_bom", kUtf16Le, "Sec", "Name", "Gr\xC3\xBC\xC3\x9F" "e"},
        ReadCase{"invalid_utf8_repaired", "[Set]\nA=\xFFz\n", "Set", "A", "\xEF\xBF\xBDz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateProfile, MissingFileReadsAsEmpty) {
  TempDir dir;
  // A missing file is no error for a reader: the fallback comes back, and lists are empty.
  EXPECT_EQ(PrivateProfile::GetString(dir / "none.ini", "Set", "A", "d"), "d");
  EXPECT_EQ(PrivateProfile::GetInt(dir / "none.ini", "Set", "A", 9), 9);
  EXPECT_TRUE(PrivateProfile::GetSection(dir / "none.ini", "Set").empty());
  EXPECT_TRUE(PrivateProfile::GetSectionNames(dir / "none.ini").empty());
}

TEST(PrivateProfile, BufferLimitCutsWholeCharacters) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[S]\nA=" + std::string(300, 'x') + "\nB=\xC3\xA9\xC3\xA9\xC3\xA9\n");
  // The limit includes the terminating zero of the Windows buffer, so 260 leaves 259 characters.
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "S", "A", "", 260), std::string(259, 'x'));
  // The limit counts characters and not UTF-8 bytes: 3 leaves room for two é, which are four
  // bytes.
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "S", "B", "", 3), "\xC3\xA9\xC3\xA9");
}

TEST(PrivateProfile, IntegerUsesTheRuntimeRule) {
  TempDir dir;
  // A stops at the first non-digit and gives 7; B has no leading digits and gives 0. D loses its
  // quotes first, then the blank inside them is skipped. E does not fit into 32 bits and is held
  // at the largest int.
  WriteFileBytes(dir / "a.ini", "[S]\nA=7a\nB=a7\nC=\nD=\" -3\"\nE=99999999999\n");
  EXPECT_EQ(PrivateProfile::GetInt(dir / "a.ini", "S", "A"), 7);
  EXPECT_EQ(PrivateProfile::GetInt(dir / "a.ini", "S", "B"), 0);
  // The key exists with an empty value, so the result is 0 and not the fallback 5, which is for a
  // missing key.
  EXPECT_EQ(PrivateProfile::GetInt(dir / "a.ini", "S", "C", 5), 0);
  EXPECT_EQ(PrivateProfile::GetInt(dir / "a.ini", "S", "D"), -3);
  EXPECT_EQ(PrivateProfile::GetInt(dir / "a.ini", "S", "E"), 2147483647);
  EXPECT_EQ(PrivateProfile::GetInt(dir / "a.ini", "S", "Missing", 5), 5);
}

TEST(PrivateProfile, SectionEntriesInFileOrder) {
  TempDir dir;
  // [A] and [a] are the same section to a lookup, so asking for "a" gives x and y from the first
  // and not w from the second. The list of section names still shows both spellings.
  WriteFileBytes(dir / "a.ini", "[A]\nx=1\n; note\ny='2'\n\n[B]\nz=3\n[a]\nw=4\n");
  const auto entries = PrivateProfile::GetSection(dir / "a.ini", "a");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (PrivateProfile::Entry{"x", "1"}));
  EXPECT_EQ(entries[1], (PrivateProfile::Entry{"y", "2"}));
  EXPECT_EQ(PrivateProfile::GetSectionNames(dir / "a.ini"), (std::vector<std::string>{"A", "B", "a"}));
  // Several sections from one read: each as GetSection gives it, in the order asked.
  const std::vector<std::string_view> names{"b", "Missing", "A"};
  const auto sections = PrivateProfile::GetSections(dir / "a.ini", names);
  ASSERT_EQ(sections.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(sections[i], PrivateProfile::GetSection(dir / "a.ini", names[i])) << names[i];
  // Even without a file there is one empty list per name asked, so a caller can match results to
  // names by index.
  EXPECT_EQ(PrivateProfile::GetSections(dir / "none.ini", names),
            std::vector<std::vector<PrivateProfile::Entry>>(names.size()));
}

// One row of the write table: before and after are the complete bytes of the file, so a change to
// any other line, comment or line end fails the row.
struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class PrivateProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(PrivateProfileWrite, ChangesOnlyTheLineConcerned) {
  const WriteCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "a.ini", c.before);
  ASSERT_TRUE(PrivateProfile::WriteString(dir / "a.ini", c.section, c.key, c.value));
  EXPECT_EQ(ReadFileBytes(dir / "a.ini"), c.after);
}

// A new key goes below the section's last line with content, so the blank line before [Two] stays
// a separator. A last line without a newline gets one before the key is added. In
// line_breaks_cannot_add_keys, \n turns into one blank and \r\n into two; the value stays on one
// line, and [Evil] cannot become a section.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateProfileWrite,
    testing::Values(
        WriteCase{"replace_keeps_comments", "; top\n[Set]\n; about A\nA=1\n\nB=2\n", "Set", "A", "9",
                  "; top\n[Set]\n; about A\nA=9\n\nB=2\n"},
        WriteCase{"replace_keeps_key_spelling", "[set]\nlanguage=1\n", "Set", "Language", "2",
                  "[set]\nlanguage=2\n"},
        WriteCase{"replace_first_of_duplicates", "[S]\nA=1\nA=2\n", "S", "A", "3", "[S]\nA=3\nA=2\n"},
        WriteCase{"add_key_before_blank_lines", "[One]\nA=1\n\n[Two]\nB=2\n", "One", "C", "3",
                  "[One]\nA=1\nC=3\n\n[Two]\nB=2\n"},
        WriteCase{"add_key_to_last_section_without_newline", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
        WriteCase{"add_section", "[S]\nA=1\n", "New", "K", "v", "[S]\nA=1\n\n[New]\nK=v\n"},
        WriteCase{"keeps_crlf", "[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"keeps_utf8_bom", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "\xC3\xA9",
                  "\xEF\xBB\xBF[S]\nA=\xC3\xA9\n"},
        WriteCase{"line_breaks_cannot_add_keys", "[S]\nA=1\n", "S", "A", "x\n[Evil]\r\nB=1",
                  "[S]\nA=x [Evil]  B=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateProfile, WriteCreatesTheFileWhenTheFolderExists) {
  TempDir dir;
  ASSERT_TRUE(PrivateProfile::WriteInt(dir / "new.ini", "Set", "Language", -4));
  EXPECT_EQ(ReadFileBytes(dir / "new.ini"), "[Set]\nLanguage=-4\n");
  // A write creates a missing file but not a missing folder; it reports false and leaves nothing
  // behind.
  EXPECT_FALSE(PrivateProfile::WriteInt(dir / "missing" / "new.ini", "Set", "Language", 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(PrivateProfile, Utf16FileIsWrittenBackAsUtf16) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", kUtf16Le);
  // The value is passed as UTF-8, here U+4E2D, whatever the encoding of the file.
  ASSERT_TRUE(PrivateProfile::WriteString(dir / "a.ini", "Sec", "Other", "\xE4\xB8\xAD"));
  const std::string bytes = ReadFileBytes(dir / "a.ini");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The line that was there before must still decode after the file has been written again.
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "Sec", "Name"), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "Sec", "Other"), "\xE4\xB8\xAD");
  // The new line is in the file's encoding: U+4E2D as 2D 4E.
  EXPECT_NE(bytes.find(std::string("=\0\x2D\x4E", 4)), std::string::npos);
}

TEST(PrivateProfile, AWriteKeepsTheBytesOfEveryOtherLine) {
  // Latin-1 and Shift-JIS bytes on lines the write does not touch, CRLF line ends.
  TempDir dir;
  // E9, FC and the Jp bytes are not valid UTF-8 here. Decoding the file and encoding it again
  // would turn them into U+FFFD and lose the originals, so a write has to carry untouched lines
  // over as bytes.
  const std::string before = "; Caf\xE9 r\xE9glages\r\n[Set]\r\nName=M\xFCller\r\nJp=\x93\xFA\x96\x7B\r\nA=1\r\n";
  WriteFileBytes(dir / "a.ini", before);
  // Read as repaired UTF-8 ...
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "Set", "Name"), "M\xEF\xBF\xBDller");
  // ... and written back byte for byte, but for the one line changed.
  ASSERT_TRUE(PrivateProfile::WriteInt(dir / "a.ini", "Set", "A", 2));
  std::string expected = before;
  expected.replace(expected.find("A=1"), 3, "A=2");
  EXPECT_EQ(ReadFileBytes(dir / "a.ini"), expected);
  // A new key and a new section keep them too.
  ASSERT_TRUE(PrivateProfile::WriteString(dir / "a.ini", "New", "B", "x"));
  // The added blank line, header and key use CRLF like the rest of the file.
  EXPECT_EQ(ReadFileBytes(dir / "a.ini"), expected + "\r\n[New]\r\nB=x\r\n");
}

TEST(PrivateProfile, AFallbackComesBackWithoutTrailingBlanks) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[Set]\nA=1\n");
  // Trailing blanks and tabs are cut from the fallback, while the leading blanks stay.
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "Set", "Missing", "  value \t "), "  value");
  EXPECT_EQ(PrivateProfile::GetString(dir / "none.ini", "Set", "A", "x  "), "x");
  // Trimming gives "abc", then the limit of 3 leaves two characters.
  EXPECT_EQ(PrivateProfile::GetString(dir / "a.ini", "Set", "Missing", "abc  ", 3), "ab");
}

TEST(PrivateProfile, AReadOnlyFileIsNotReplacedAndALinkIsWrittenThrough) {
  TempDir dir;
  WriteFileBytes(dir / "ro.ini", "[Set]\nA=1\n");
  // Replacing a file by rename needs rights on the folder alone and would succeed here, so the
  // mode of the file itself has to stop the write.
  ASSERT_EQ(chmod((dir / "ro.ini").c_str(), 0444), 0);
  EXPECT_FALSE(PrivateProfile::WriteInt(dir / "ro.ini", "Set", "A", 2));
  EXPECT_EQ(ReadFileBytes(dir / "ro.ini"), "[Set]\nA=1\n");

  std::filesystem::create_directory(dir / "real");
  WriteFileBytes(dir / "real" / "Set.ini", "[Set]\nA=1\n");
  // The relative target is resolved from the folder of the link, not from the working directory.
  std::filesystem::create_symlink("real/Set.ini", dir / "Set.ini");
  ASSERT_TRUE(PrivateProfile::WriteInt(dir / "Set.ini", "Set", "A", 3));
  // Renaming a new file over the link would leave a plain file here and the old value in
  // real/Set.ini.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Set.ini"));
  EXPECT_EQ(ReadFileBytes(dir / "real" / "Set.ini"), "[Set]\nA=3\n");
}

TEST(PrivateProfile, DeleteKeyAndSection) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n");
  // Names match without regard to case here too: "a" and "X" reach [A] and x.
  ASSERT_TRUE(PrivateProfile::DeleteKey(dir / "a.ini", "a", "X"));
  ASSERT_TRUE(PrivateProfile::DeleteSection(dir / "a.ini", "B"));
  // Deleting a section takes its header and its keys; deleting a key leaves the header and the
  // other keys.
  EXPECT_EQ(ReadFileBytes(dir / "a.ini"), "[A]\ny=2\n");
}

}  // namespace
}  // namespace zorv
