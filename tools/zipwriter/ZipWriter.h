#pragma once

// Writes zip archives whose entries are encrypted with the traditional PKWARE scheme:
// the build makes the device catalogue archive with it, and tests make fixtures (which
// may also be hostile: any stored name, link entries, headers that lie about sizes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

struct ZipWriterEntry {
  std::string name;  // stored exactly as given
  std::string data;
  bool deflate = true;
  bool encrypt = true;
  bool directory = false;
  uint16_t versionMadeBy = 20;                                             // high byte: host (0 DOS, 3 Unix)
  uint32_t externalAttributes = 0x20;                                      // DOS archive bit
  uint32_t dosDateTime = (44u << 25 | 1u << 21 | 1u << 16) | (12u << 11);  // 2024-01-01 12:00
  std::string extra;                     // extra field, in the local and the central header
  std::optional<uint32_t> declaredSize;  // an uncompressed size to write instead of the true one
};

// The bytes of an archive holding the entries in order. Encrypted entries use `password`.
// The same input always gives the same bytes.
std::string WriteZipArchive(const std::vector<ZipWriterEntry>& entries, std::string_view password);

}  // namespace zorv
