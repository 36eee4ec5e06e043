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

struct CatalogueSettings {
  std::filesystem::path programFolder;  // every path below is relative to it
  std::string password{kDefaultCataloguePassword};
  uint64_t maxEntrySize = kMaxCatalogueEntrySize;
};

// Paths of the catalogue, relative to the program folder.
inline constexpr std::string_view kCatalogueArchivePath = "res/Home/Icons/Ndevice.zip";
inline constexpr std::string_view kCatalogueFolder = "res/Home/Icons";
inline constexpr std::string_view kCatalogueFileName = "Ndevice.json";
inline constexpr std::string_view kCatalogueErrorLogPath = "res/file_error.txt";

}  // namespace zorv
