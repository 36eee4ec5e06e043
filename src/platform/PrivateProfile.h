#pragma once

// INI files with the semantics of the Windows private-profile functions:
// - section and key names are matched ignoring ASCII case; the first match wins;
// - names and values are cut of surrounding blanks, and one pair of matching quotes
//   (' or ") around a value is removed on reading;
// - lines may end in CRLF or LF; lines starting with ';' are comments;
// - a missing file or section reads as empty;
// - a write changes only the line it concerns (or adds one) and keeps every other line,
//   comment and blank line byte for byte as it was (text in another code page included);
//   the file is created when its folder exists;
// - a fallback comes back with its trailing blanks cut;
// - files in UTF-8 (with or without a byte-order mark) and UTF-16LE with a byte-order
//   mark are read, and a file is written back in the encoding it had;
// - every write replaces the file whole through a temporary file and a rename; a read-only
//   file is not written (the write fails), and a symbolic link is written through (AtomicFile).
// Texts are UTF-8. Calls are serialised process-wide, so that a read-modify-write of one
// thread never interleaves with another's.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorv {

// The buffer the program reads an INI value into (maxChars below): a value keeps at most one
// character less.
inline constexpr size_t kIniValueChars = 260;

class PrivateProfile {
 public:
  using Entry = std::pair<std::string, std::string>;  // key, value

  // The value of the key, or `fallback` when the file, section or key is missing.
  // maxChars > 0 limits the result to maxChars - 1 characters, as a caller's buffer of
  // that many characters does (a character is one Unicode code point).
  static std::string GetString(const std::filesystem::path& file, std::string_view section,
                               std::string_view key, std::string_view fallback = {},
                               size_t maxChars = 0);

  // The value as an integer by the runtime's text-to-integer rule ("7a" -> 7, "a7" -> 0),
  // or `fallback` when the key is missing.
  static int GetInt(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, int fallback = 0);

  // Whether the section, or the key in it, exists.
  static bool HasSection(const std::filesystem::path& file, std::string_view section);
  static bool HasKey(const std::filesystem::path& file, std::string_view section,
                     std::string_view key);

  // Every key=value line of the first section of that name, in file order (values as
  // GetString gives them). Empty when the file or section is missing.
  static std::vector<Entry> GetSection(const std::filesystem::path& file,
                                       std::string_view section);
  // GetSection of each named section, from one read of the file: one list per name, in the
  // order of `sections`.
  static std::vector<std::vector<Entry>> GetSections(const std::filesystem::path& file,
                                                     const std::vector<std::string_view>& sections);

  // The names of all sections in file order.
  static std::vector<std::string> GetSectionNames(const std::filesystem::path& file);

  // Sets key=value in the section, adding the key or the section when missing. Line
  // breaks in the value are written as blanks, so that a value can never add lines.
  // Returns false when the file cannot be written (for instance its folder is missing).
  static bool WriteString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view value);
  // Writes the value as "%d".
  static bool WriteInt(const std::filesystem::path& file, std::string_view section,
                       std::string_view key, int value);
  // Sets several keys of one section in one rewrite of the file.
  static bool WriteEntries(const std::filesystem::path& file, std::string_view section,
                           const std::vector<Entry>& entries);

  // Removes the key's line (true also when it was not there), or the whole section.
  static bool DeleteKey(const std::filesystem::path& file, std::string_view section,
                        std::string_view key);
  static bool DeleteSection(const std::filesystem::path& file, std::string_view section);
};

// The values of one section, read once, for reading many of its keys: keys are matched
// ignoring ASCII case and the first line of a name wins, as GetString finds them.
class PrivateProfileSection {
 public:
  PrivateProfileSection(const std::filesystem::path& file, std::string_view section);
  // The lines of a section already read (GetSection, GetSections).
  explicit PrivateProfileSection(const std::vector<PrivateProfile::Entry>& entries);
  bool Has(std::string_view key) const;
  // The value, empty when the key is missing; maxChars as GetString.
  std::string Text(std::string_view key, size_t maxChars = 0) const;
  // The value by the text-to-integer rule; 0 when the key is missing.
  int Int(std::string_view key) const;

 private:
  std::unordered_map<std::string, std::string> values_;  // by key folded to lower case
};

}  // namespace zorv
