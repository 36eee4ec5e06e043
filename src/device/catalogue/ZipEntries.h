#pragma once

// The small zip entry layer under the device catalogue: minizip's unzip part reads the
// archive's directory and hands over each entry's bytes raw; this layer decrypts them
// (traditional PKWARE), inflates them, checks their CRC-32 and writes them below a root
// folder that nothing in the archive can leave.
//
// Every operation returns a result code (0 is success); log lines show them in decimal.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

using ZipResult = uint32_t;
inline constexpr ZipResult kZipOk = 0;
inline constexpr ZipResult kZipBadArgument = 0x10000;         // index out of range, or no archive
inline constexpr ZipResult kZipCannotCreate = 0x200;          // the target file cannot be created
inline constexpr ZipResult kZipWriteFailed = 0x400;           // writing the target file failed
inline constexpr ZipResult kZipDamagedHeader = 0x700;         // the entry's header is damaged
inline constexpr ZipResult kZipReadFailed = 0x800;            // reading the archive failed
inline constexpr ZipResult kZipWrongPassword = 0x1000;        // the password does not fit
inline constexpr ZipResult kZipEntryTooLarge = 0x2000;        // the entry is larger than the limit
inline constexpr ZipResult kZipDecompressFailed = 0x5000000;  // bad data, size or CRC-32

// Attribute bits of ZipEntryInfo.
inline constexpr uint32_t kZipAttrReadOnly = 0x01;
inline constexpr uint32_t kZipAttrHidden = 0x02;
inline constexpr uint32_t kZipAttrSystem = 0x04;
inline constexpr uint32_t kZipAttrDirectory = 0x10;
inline constexpr uint32_t kZipAttrArchive = 0x20;

struct ZipEntryInfo {
  int index = 0;     // for the request with index -1: the number of entries
  std::string name;  // UTF-8, relative, "/" separators, made safe (SafeZipEntryName)
  uint32_t attributes = 0;
  // Windows file times (100 ns steps since 1601-01-01 UTC).
  uint64_t accessTime = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  bool isLink = false;  // a symbolic link made on a Unix host; never extracted
};

class ZipArchive;
struct ZipArchiveCloser {
  void operator()(ZipArchive* archive) const;
};
using ZipArchivePtr = std::unique_ptr<ZipArchive, ZipArchiveCloser>;

// Opens an archive for reading; nullptr when the file is missing or not a zip archive.
// The root folder starts as the current directory; the password is kept (never logged).
ZipArchivePtr OpenZipArchive(const std::filesystem::path& file, std::string_view password,
                             uint64_t maxEntrySize);
void SetZipRoot(ZipArchive& archive, const std::filesystem::path& root);

// index -1: info.index = number of entries. Otherwise the entry's information.
ZipResult GetZipEntry(ZipArchive* archive, int index, ZipEntryInfo& info);

// Writes entry `index` to `name` below the root folder (the name is made safe first, so
// it never leads out of the root). A directory entry creates its folders. The file is
// written whole or not at all, and not flushed: the caller flushes every folder written to
// once (TakeUnflushedFolders, SyncFolder) before it counts the extraction as done.
ZipResult ExtractZipEntry(ZipArchive* archive, int index, std::string_view name);
// The folders files were written to since the last call, each once.
std::vector<std::filesystem::path> TakeUnflushedFolders(ZipArchive& archive);

// The errno of the last failed system call of the last extraction (0 when none failed).
int ZipLastSystemError(const ZipArchive* archive);

// Creates the base folder and every folder of `relativePath` that is missing.
bool EnsureDirectoryPath(const std::filesystem::path& base, std::string_view relativePath);

void FreeZipArchive(ZipArchivePtr& archive);

// A stored entry name made safe to use below a root folder: "\" becomes "/"; leading
// drive parts and separators and everything up to a "/../" are dropped; then "." and
// empty steps are dropped and ".." steps are resolved without ever rising above the
// root. Invalid UTF-8 is repaired. The result is relative and may be empty.
std::string SafeZipEntryName(std::string_view stored);

}  // namespace zorv
