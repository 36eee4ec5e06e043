/*
 * Builds a whole zip archive in memory in one pass over the entries. For each entry the data is
 * optionally deflated, then optionally encrypted, and the result goes into one string behind its
 * local header while the matching central record collects in a second string. After the loop the
 * central records are appended, followed by the end record that says where they start. Sizes, CRC
 * and offset are known before a header is written, so nothing is patched afterwards.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

#include "device/catalogue/PkwareCipher.h"

namespace zorv {
namespace {

// Writes the low 16 bits, low byte first, whatever the host's byte order; higher bits are dropped.
// Through Put32, 0x04034b50 comes out as the bytes 50 4B 03 04.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Whether a name uses bytes beyond ASCII, all of them in well-formed UTF-8 sequences.
bool IsUtf8BeyondAscii(std::string_view name) {
  bool beyond = false;
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    beyond = true;
    size_t length = 0;
    uint32_t code = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > name.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms, surrogates or values past the Unicode
    // range. E0 80 80 decodes to 0 and ED A0 80 to 0xD800, so both are refused here.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += length;
  }
  return beyond;
}

std::string Deflate(const std::string& data) {
  z_stream zs{};
  // Negative window bits give a raw deflate stream without zlib header or checksum, which is what
  // zip method 8 expects.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // With the output sized by deflateBound, a single Z_FINISH call can complete the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int err = deflate(&zs, Z_FINISH);
  // Released before the result is checked, so the throw below does not leak zlib's state.
  deflateEnd(&zs);
  if (err != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(zs.total_out);
  return out;
}

}  // namespace

std::string WriteZipArchive(const std::vector<ZipWriterEntry>& entries, std::string_view password) {
  std::string archive;
  std::string directory;
  for (const ZipWriterEntry& e : entries) {
    // Taken over the plain data, before compression and encryption.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const bool deflated = e.deflate && !e.directory;
    std::string payload = deflated ? Deflate(e.data) : e.data;
    uint16_t flags = 0;
    std::string extra = e.extra;
    // A name beyond ASCII is marked as UTF-8 (bit 11), so that unzip tools do not read it in
    // an old code page; tools that go by the entry's host system first take it from the
    // Unicode path field (0x7075: version 1, CRC-32 of the stored name, the name). A name
    // that is not UTF-8 at all is stored unmarked, as given.
    if (IsUtf8BeyondAscii(e.name)) {
      flags |= 0x800;
      Put16(extra, 0x7075);
      // The 5 covers the version byte and the four CRC bytes: a 6-byte name gives a field length
      // of 11.
      Put16(extra, static_cast<uint32_t>(5 + e.name.size()));
      extra += static_cast<char>(1);
      Put32(extra, static_cast<uint32_t>(
                       crc32(0L, reinterpret_cast<const Bytef*>(e.name.data()), static_cast<uInt>(e.name.size()))));
      extra += e.name;
    }
    if (e.encrypt) {
      flags |= 1;
      // Seeded from the CRC and the entry's position instead of a random source, which keeps the
      // output repeatable.
      std::mt19937 random(crc ^ static_cast<uint32_t>(archive.size()));
      std::string header(kPkwareHeaderSize, '\0');
      for (size_t i = 0; i + 1 < header.size(); ++i) header[i] = static_cast<char>(random() & 0xFF);
      // The last header byte is the CRC's high byte, by which a reader can test a password: CRC
      // 0x12345678 gives 0x12.
      header.back() = static_cast<char>(crc >> 24);
      // The header goes in front before encryption, as the cipher's state runs on from it into the
      // data. It therefore also counts in the compressed size written below.
      payload = header + payload;
      PkwareCipher cipher(password);
      cipher.Encrypt({reinterpret_cast<uint8_t*>(payload.data()), payload.size()});
    }
    // An override changes only this header field; the payload and CRC still describe the real
    // data.
    const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    const uint16_t method = deflated ? 8 : 0;
    // Must be read before the local header is appended, since the central record points at that
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    uint32_t attributes = e.externalAttributes;
    // For DOS-host entries, 0x10 is the attribute that marks a directory.
    if (e.directory && (e.versionMadeBy >> 8) == 0) attributes |= 0x10;

    Put32(archive, 0x04034b50);
    Put16(archive, 20);
    Put16(archive, flags);
    Put16(archive, method);
    Put32(archive, e.dosDateTime);  // time, then date
    Put32(archive, crc);
    Put32(archive, static_cast<uint32_t>(payload.size()));
    Put32(archive, size);
    Put16(archive, static_cast<uint32_t>(e.name.size()));
    Put16(archive, static_cast<uint32_t>(extra.size()));
    archive += e.name;
    archive += extra;
    archive += payload;

    Put32(directory, 0x02014b50);
    Put16(directory, e.versionMadeBy);
    Put16(directory, 20);
    Put16(directory, flags);
    Put16(directory, method);
    Put32(directory, e.dosDateTime);
    Put32(directory, crc);
    Put32(directory, static_cast<uint32_t>(payload.size()));
    Put32(directory, size);
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, static_cast<uint32_t>(extra.size()));
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, attributes);
    Put32(directory, offset);
    directory += e.name;
    directory += extra;
  }
  // Read before the directory is appended, so it is the position of the first central record.
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

}  // namespace zorv
