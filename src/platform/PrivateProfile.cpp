/*
 * Reads and edits INI files as a list of lines. A call takes the process-wide lock, loads the
 * whole file into an IniDocument, finds the section header and then searches for the key below it.
 * A write changes the lines in memory and then replaces the whole file. Nothing is cached between
 * calls, so each one sees the file as it is on disk. A line keeps its own text beside the parsed
 * name and value, and only that text is written back. PrivateProfileSection works differently: it
 * holds one section's values in a map and needs neither file nor lock once built.
 */
#include "PrivateProfile.h"

#include <mutex>
#include <system_error>

#include "AtomicFile.h"
#include "TextHelpers.h"

namespace zorv {
namespace {

// A local static is built on first use, so a call made while other globals are being initialised
// still finds a ready mutex. It is not recursive: code that holds it must not call a public
// function that locks again.
std::mutex& ProfileMutex() {
  static std::mutex m;
  return m;
}

enum class Encoding { Utf8, Utf8Bom, Utf16LeBom };

// Serialise writes only `text`; the other fields serve the searches. To change a line, replace it
// whole through ParseLine, since a new `name` or `value` alone would not reach the file.
struct Line {
  std::string text;  // the line's bytes as the file holds them, without the line ending
  enum Kind { Other, Section, Key } kind = Other;
  std::string name;   // section or key name, cut of blanks
  std::string value;  // raw value of a key line, cut of blanks
};

struct IniDocument {
  Encoding encoding = Encoding::Utf8;
  std::string eol = "\n";
  // False only when the loaded text stops without a line feed, so that a rewrite does not add one.
  bool endsWithEol = true;
  std::vector<Line> lines;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Strip(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Names and values are read from the line repaired as UTF-8; the line's own bytes stay as
// they are, so that a line no write touches goes back to the file unchanged.
Line ParseLine(std::string text) {
  Line line;
  const std::string readable = Utf8ToAnsi(text);
  const std::string_view body = Strip(readable);
  if (!body.empty() && body.front() == '[') {
    line.kind = Line::Section;
    const size_t close = body.find(']');
    // "[Main] ; note" has its bracket at 5, so 4 characters from position 1 give "Main". Without a
    // closing bracket the rest of the line is the name.
    line.name = std::string(Strip(body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
  } else if (!body.empty() && body.front() != ';') {
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c". A line without one stays
    // Other, so it is kept in the file but no search finds it.
    const size_t eq = body.find('=');
    if (eq != std::string_view::npos) {
      line.kind = Line::Key;
      line.name = std::string(Strip(body.substr(0, eq)));
      line.value = std::string(Strip(body.substr(eq + 1)));
    }
  }
  line.text = std::move(text);
  return line;
}

// Joins byte pairs, low byte first: 41 00 becomes 0x0041. The casts to unsigned char keep a byte
// such as 0xE9 from turning negative and setting the high bits. An odd last byte is dropped.
std::string DecodeUtf16Le(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

// Splits each unit by arithmetic, low byte first, so the result does not depend on the machine's
// byte order. Serialise puts the byte-order mark in front.
std::string EncodeUtf16Le(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// The byte-order mark picks the encoding and is cut off before the lines are split; left in, it
// would stand before the "[" of a header on the first line and hide that section.
IniDocument Parse(std::string_view bytes) {
  IniDocument doc;
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    doc.encoding = Encoding::Utf16LeBom;
    text = DecodeUtf16Le(bytes.substr(2));
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.encoding = Encoding::Utf8Bom;
    text = bytes.substr(3);
  } else {
    text = bytes;
  }
  const size_t firstLf = text.find('\n');
  if (firstLf != std::string::npos && firstLf > 0 && text[firstLf - 1] == '\r') doc.eol = "\r\n";
  doc.endsWithEol = text.empty() || text.back() == '\n';
  size_t start = 0;
  // "a\r\nb" gives "a" (start 0, end 2, stop 1) and then "b" (start 3, end 4). A text ending in a
  // line feed yields no extra empty line, because `start` has then reached the size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    doc.lines.push_back(ParseLine(text.substr(start, stop - start)));
    start = last ? end : end + 1;
  }
  return doc;
}

// On false `doc` keeps its defaults, an empty document. The reading functions treat that like a
// missing file; WriteEntries must not, see there.
bool Load(const std::filesystem::path& file, IniDocument& doc) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes, read_limit::kIni)) return false;
  doc = Parse(bytes);
  return true;
}

std::string Serialise(const IniDocument& doc) {
  std::string text;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    text += doc.lines[i].text;
    // The last line gets an ending only if the file had one there, so "a\nb" goes back without a
    // final line feed.
    if (i + 1 < doc.lines.size() || doc.endsWithEol) text += doc.eol;
  }
  switch (doc.encoding) {
    case Encoding::Utf8:
      return text;
    case Encoding::Utf8Bom:
      return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16LeBom:
      return "\xFF\xFE" + EncodeUtf16Le(text);
  }
  // The switch returns for each enumerator; this line gives the function a result on the remaining
  // path.
  return text;
}

bool Save(const std::filesystem::path& file, const IniDocument& doc) {
  return WriteFileAtomic(file, Serialise(doc)).ok;
}

// Index of the first section header of that name, or -1.
long FindSection(const IniDocument& doc, std::string_view section) {
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].kind == Line::Section && EqualsIgnoreAsciiCase(doc.lines[i].name, section)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// End (exclusive) of the section whose header is at `header`.
size_t SectionEnd(const IniDocument& doc, size_t header) {
  size_t i = header + 1;
  while (i < doc.lines.size() && doc.lines[i].kind != Line::Section) ++i;
  return i;
}

// Accepts the -1 of FindSection, so the two calls can be nested without a check between them. The
// search stops at the next header: with [A] x=1 [A] y=2, the key y of the second [A] is not found.
long FindKey(const IniDocument& doc, long header, std::string_view key) {
  if (header < 0) return -1;
  const size_t end = SectionEnd(doc, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (doc.lines[i].kind == Line::Key && EqualsIgnoreAsciiCase(doc.lines[i].name, key)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::string Unquote(const std::string& value) {
  // The size test keeps a lone quote as it is: its front and back are the same character, and size
  // - 2 would wrap around. Blanks inside the quotes stay, since the value was stripped before.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Counts the bytes that begin a character; those of the form 10xxxxxx continue one and are passed
// over, so a cut never splits a character. "aéb" is 4 bytes: with maxChars 3, keep is 2, and the b
// at byte 3 is one too many, leaving "aé". A limit of 0 means no limit, 1 gives an empty text.
std::string CutToChars(std::string text, size_t maxChars) {
  if (maxChars == 0) return text;
  const size_t keep = maxChars - 1;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == keep) {
        text.resize(i);
        return text;
      }
      ++chars;
    }
  }
  return text;
}

// A fallback comes back without its trailing blanks, as a value read from the file does.
std::string Fallback(std::string_view fallback, size_t maxChars) {
  size_t e = fallback.size();
  while (e > 0 && IsBlank(fallback[e - 1])) --e;
  return CutToChars(std::string(fallback.substr(0, e)), maxChars);
}

// Each CR and each LF becomes a blank of its own, so "\r\n" turns into two. SetKey passes section
// and key names through here as well, as they too could otherwise break a line.
std::string OneLine(std::string_view value) {
  std::string v(value);
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return v;
}

// Three cases: a missing section is appended with its key, a present key has its line replaced,
// and a missing key is inserted into the section. New lines go through ParseLine, so the next
// SetKey on the same document can find them.
void SetKey(IniDocument& doc, std::string_view section, std::string_view key, std::string_view value) {
  const std::string keyName(Strip(OneLine(key)));
  const std::string v = OneLine(value);
  long header = FindSection(doc, section);
  if (header < 0) {
    // One blank line sets the new section apart, unless the document is empty or already ends in a
    // blank line.
    if (!doc.lines.empty() && !Strip(doc.lines.back().text).empty()) doc.lines.push_back(ParseLine(""));
    doc.lines.push_back(ParseLine("[" + OneLine(section) + "]"));
    doc.lines.push_back(ParseLine(keyName + "=" + v));
    doc.endsWithEol = true;
    return;
  }
  const long at = FindKey(doc, header, key);
  if (at >= 0) {
    // The key keeps the spelling the file has, but blanks around "=" go: "Speed = 3" set to 5
    // under the name "speed" becomes "Speed=5".
    doc.lines[static_cast<size_t>(at)] = ParseLine(doc.lines[static_cast<size_t>(at)].name + "=" + v);
    return;
  }
  // New keys go after the section's last non-blank line, before blank lines that
  // separate it from the next section.
  size_t insert = SectionEnd(doc, static_cast<size_t>(header));
  while (insert > static_cast<size_t>(header) + 1 && Strip(doc.lines[insert - 1].text).empty()) --insert;
  // For the lines [A], x=1, blank, [B] the section ends at 3 and the loop steps back to 2, so the
  // new key lands right after x=1.
  doc.lines.insert(doc.lines.begin() + static_cast<long>(insert), ParseLine(keyName + "=" + v));
  // When the new line became the last one, it gets a line ending even if the old last line had
  // none.
  if (insert == doc.lines.size() - 1) doc.endsWithEol = true;
}

}  // namespace

// Quotes come off before the cut, so they do not count towards maxChars. A key that is present
// with an empty value gives an empty text, not the fallback.
std::string PrivateProfile::GetString(const std::filesystem::path& file, std::string_view section,
                                      std::string_view key, std::string_view fallback,
                                      size_t maxChars) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  if (!Load(file, doc)) return Fallback(fallback, maxChars);
  const long at = FindKey(doc, FindSection(doc, section), key);
  if (at < 0) return Fallback(fallback, maxChars);
  return CutToChars(Unquote(doc.lines[static_cast<size_t>(at)].value), maxChars);
}

// The fallback covers only a failed read or a missing key. A key whose value is no number goes
// through TextToInt like the others.
int PrivateProfile::GetInt(const std::filesystem::path& file, std::string_view section,
                           std::string_view key, int fallback) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  if (!Load(file, doc)) return fallback;
  const long at = FindKey(doc, FindSection(doc, section), key);
  if (at < 0) return fallback;
  return TextToInt(Unquote(doc.lines[static_cast<size_t>(at)].value));
}

bool PrivateProfile::HasSection(const std::filesystem::path& file, std::string_view section) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  return Load(file, doc) && FindSection(doc, section) >= 0;
}

bool PrivateProfile::HasKey(const std::filesystem::path& file, std::string_view section,
                            std::string_view key) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  return Load(file, doc) && FindKey(doc, FindSection(doc, section), key) >= 0;
}

namespace {

// Repeated keys are all listed, in file order; picking the first is left to the user of the list,
// as PrivateProfileSection does.
std::vector<PrivateProfile::Entry> SectionEntries(const IniDocument& doc, std::string_view section) {
  std::vector<PrivateProfile::Entry> entries;
  const long header = FindSection(doc, section);
  if (header < 0) return entries;
  const size_t end = SectionEnd(doc, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (doc.lines[i].kind == Line::Key) entries.emplace_back(doc.lines[i].name, Unquote(doc.lines[i].value));
  }
  return entries;
}

}  // namespace

std::vector<PrivateProfile::Entry> PrivateProfile::GetSection(const std::filesystem::path& file,
                                                               std::string_view section) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  if (!Load(file, doc)) return {};
  return SectionEntries(doc, section);
}

std::vector<std::vector<PrivateProfile::Entry>> PrivateProfile::GetSections(
    const std::filesystem::path& file, const std::vector<std::string_view>& sections) {
  std::lock_guard lock(ProfileMutex());
  // Sized before the read, so that a failed one still returns an empty list for each name and
  // callers can index the result by their own order.
  std::vector<std::vector<Entry>> result(sections.size());
  IniDocument doc;
  if (!Load(file, doc)) return result;
  for (size_t i = 0; i < sections.size(); ++i) result[i] = SectionEntries(doc, sections[i]);
  return result;
}

std::vector<std::string> PrivateProfile::GetSectionNames(const std::filesystem::path& file) {
  std::lock_guard lock(ProfileMutex());
  std::vector<std::string> names;
  IniDocument doc;
  if (!Load(file, doc)) return names;
  for (const Line& line : doc.lines) {
    if (line.kind == Line::Section) names.push_back(line.name);
  }
  return names;
}

bool PrivateProfile::WriteString(const std::filesystem::path& file, std::string_view section,
                                 std::string_view key, std::string_view value) {
  // No lock here: WriteEntries takes it, and locking twice in one thread is not allowed for this
  // mutex.
  return WriteEntries(file, section, {{std::string(key), std::string(value)}});
}

bool PrivateProfile::WriteInt(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, int value) {
  return WriteString(file, section, key, std::to_string(value));
}

bool PrivateProfile::WriteEntries(const std::filesystem::path& file, std::string_view section,
                                  const std::vector<Entry>& entries) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  std::error_code ec;
  // A missing file starts as an empty document. One that exists but cannot be read ends the write,
  // since saving would replace its content with just the new keys.
  if (std::filesystem::exists(file, ec) && !Load(file, doc)) return false;
  for (const auto& [key, value] : entries) SetKey(doc, section, key, value);
  return Save(file, doc);
}

// Removes only the first matching line; a later duplicate in the section is then the one that
// reads find. When nothing matches, the file is not rewritten.
bool PrivateProfile::DeleteKey(const std::filesystem::path& file, std::string_view section,
                               std::string_view key) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  if (!Load(file, doc)) return true;
  const long at = FindKey(doc, FindSection(doc, section), key);
  if (at < 0) return true;
  doc.lines.erase(doc.lines.begin() + at);
  return Save(file, doc);
}

bool PrivateProfile::DeleteSection(const std::filesystem::path& file, std::string_view section) {
  std::lock_guard lock(ProfileMutex());
  IniDocument doc;
  if (!Load(file, doc)) return true;
  const long header = FindSection(doc, section);
  if (header < 0) return true;
  const size_t end = SectionEnd(doc, static_cast<size_t>(header));
  // Erases from the header up to the next header, so comments and blank lines in between go too. A
  // second section of the same name stays.
  doc.lines.erase(doc.lines.begin() + header, doc.lines.begin() + static_cast<long>(end));
  return Save(file, doc);
}

PrivateProfileSection::PrivateProfileSection(const std::filesystem::path& file, std::string_view section)
    : PrivateProfileSection(PrivateProfile::GetSection(file, section)) {}

PrivateProfileSection::PrivateProfileSection(const std::vector<PrivateProfile::Entry>& entries) {
  // emplace does not overwrite, so the first line of a name wins. Has, Text and Int must fold
  // their key the same way to find it.
  for (const auto& [key, value] : entries) values_.emplace(AsciiLower(key), value);
}

bool PrivateProfileSection::Has(std::string_view key) const { return values_.count(AsciiLower(key)) != 0; }

std::string PrivateProfileSection::Text(std::string_view key, size_t maxChars) const {
  const auto it = values_.find(AsciiLower(key));
  return it == values_.end() ? std::string() : CutToChars(it->second, maxChars);
}

int PrivateProfileSection::Int(std::string_view key) const {
  const auto it = values_.find(AsciiLower(key));
  return it == values_.end() ? 0 : TextToInt(it->second);
}

}  // namespace zorv
