#pragma once

// Where the device catalogue comes from and how it is opened.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorv {

// The password of the catalogue archive shipped with the program (17 ASCII letters).
// It is a setting so that another archive can be used; it is never logged or shown.
inline constexpr std::string_view kDefaultCataloguePassword = "MopGlyphQuartzBin";

// No archive entry larger than this is extracted; the catalogue is a few kilobytes.
inline constexpr uint64_t kMaxCatalogueEntrySize = 16u * 1024u * 1024u;

// No more archive entries than this are read; the catalogue needs one (Ndevice.json) and
// the rest are a few pictures. The entries beyond are refused with a log line.
inline constexpr int kMaxCatalogueEntries = 256;

struct CatalogueSettings {
  std::filesystem::path programFolder;  // the archive's path below is relative to it
  // The extracted files and the error log go below it (the same relative paths); empty: the
  // program folder.
  std::filesystem::path cacheFolder;
  std::string password{kDefaultCataloguePassword};
  uint64_t maxEntrySize = kMaxCatalogueEntrySize;
  int maxEntries = kMaxCatalogueEntries;
};

// Paths of the catalogue, relative to the program folder (the archive) and the cache folder
// (the rest).
inline constexpr std::string_view kCatalogueArchivePath = "res/Home/Icons/Ndevice.zip";
inline constexpr std::string_view kCatalogueFolder = "res/Home/Icons";
inline constexpr std::string_view kCatalogueFileName = "Ndevice.json";
inline constexpr std::string_view kCatalogueErrorLogPath = "res/file_error.txt";
// In the catalogue folder: what the last extraction of the archive gave (the archive's
// size and checksum, the files it wrote, the catalogue texts and the error-log lines), so
// that an unchanged archive is not extracted again and a changed one replaces its files.
inline constexpr std::string_view kCatalogueExtractionRecord = "Ndevice.extracted";

}  // namespace zorv
