/*
 * Lists and extracts zip entries, using minizip for the directory and the raw bytes and doing the
 * decryption, inflation and checks here. GetZipEntry moves minizip to an entry, combines directory
 * record and local extra field into a ZipEntryInfo and caches it. ExtractZipEntry starts with that
 * call, so that ReadEntryData finds the reader on the right entry, and it writes the file once the
 * data has passed its checks. The position, the cache and the copy buffer live in ZipArchive
 * without a lock, so calls on one archive must not overlap.
 */
#include "device/catalogue/ZipEntries.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "device/catalogue/PkwareCipher.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBufferSize = 16 * 1024;
constexpr size_t kMaxNameUnits = 260;
// 1970-01-01 UTC as a file time: 11644473600 seconds after 1601-01-01, in steps of 100 ns.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;

// What the layer keeps of an entry besides its ZipEntryInfo.
struct EntryDetails {
  uint32_t flags = 0;
  uint32_t crc = 0;
  uint32_t dosDateTime = 0;
  int method = 0;
};

}  // namespace

// One open archive, owner of the minizip handle, with the state that successive calls share.
class ZipArchive {
 public:
  ~ZipArchive() {
    if (reader) unzClose(reader);
    std::fill(password.begin(), password.end(), '\0');
  }

  unzFile reader = nullptr;
  std::string password;
  fs::path root;
  uint64_t maxEntrySize = 0;
  int count = 0;
  int currentIndex = -1;  // the entry minizip stands on, -1 before the first move
  // Entries from this index on cannot be reached: the directory is damaged before them (the
  // entries are only reached one after another), and `unreachable` says how.
  int reachable = INT_MAX;
  ZipResult unreachable = kZipOk;
  // Index of the entry held in cachedInfo and cachedDetails, or -1. While it is set, minizip
  // stands on that same entry, since GetZipEntry clears it before it moves the reader.
  int cachedIndex = -1;
  ZipEntryInfo cachedInfo;
  EntryDetails cachedDetails;
  std::vector<uint8_t> buffer;  // the copy buffer, made on first use
  int lastError = 0;
  std::vector<fs::path> unflushedFolders;  // where files were written and not yet flushed
};

namespace {

uint64_t UnixToFileTime(int64_t unixTime) {
  // Times before 1970 work too: the cast and the product wrap modulo 2^64 and the addition wraps
  // back, so -1 gives the epoch constant less 10000000.
  return static_cast<uint64_t>(unixTime) * kFileTimeTicksPerSecond + kUnixEpochAsFileTime;
}

// The DOS date and time of an entry are local time.
uint64_t DosToFileTime(uint32_t dosDateTime) {
  // The date is in the upper half. Its year field counts from 1980 but tm_year from 1900, hence
  // the 80 below: 0x5A21 holds year 45, month 1 and day 1, which becomes tm_year 125, tm_mon 0 and
  // tm_mday 1, so 1 January 2025.
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFFu;
  std::tm tm{};
  tm.tm_year = static_cast<int>((date >> 9) & 0x7Fu) + 80;
  tm.tm_mon = static_cast<int>((date >> 5) & 0x0Fu) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1Fu);
  tm.tm_hour = static_cast<int>((time >> 11) & 0x1Fu);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3Fu);
  // DOS times count seconds in steps of two.
  tm.tm_sec = static_cast<int>((time & 0x1Fu) * 2);
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // A time mktime cannot express becomes 0, which SetFileTimes later writes as 1 January 1970.
  return t == static_cast<std::time_t>(-1) ? 0 : UnixToFileTime(t);
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The extended-timestamp block ("UT") of an extra field overrides the DOS time: a flags
// byte, then the Unix times it names (modification, access, creation) as far as the
// block holds them.
void ApplyExtendedTimestamp(const std::vector<uint8_t>& extra, ZipEntryInfo& info) {
  size_t pos = 0;
  // Each block starts with two little-endian 16-bit numbers, its id and the size of its data, so
  // fewer than four bytes left cannot hold another block.
  while (pos + 4 <= extra.size()) {
    const uint16_t id = static_cast<uint16_t>(extra[pos] | extra[pos + 1] << 8);
    const size_t size = static_cast<size_t>(extra[pos + 2] | extra[pos + 3] << 8);
    const size_t data = pos + 4;
    // A block that claims more bytes than the field has ends the walk; times taken from earlier
    // blocks stay.
    if (data + size > extra.size()) return;
    if (id == 0x5455 && size >= 1) {
      const uint8_t flags = extra[data];
      size_t p = data + 1;
      uint64_t* targets[] = {&info.modificationTime, &info.accessTime, &info.creationTime};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // Flags may name more times than are stored: with flags 7 and size 5 just the modification
        // time is set, and the other two keep the DOS time.
        if (p + 4 > data + size) break;
        *targets[bit] = UnixToFileTime(static_cast<int32_t>(ReadLe32(&extra[p])));
        p += 4;
      }
    }
    pos = data + size;
  }
}

uint32_t AttributesOf(uint32_t versionMadeBy, uint32_t external, bool& isLink) {
  isLink = false;
  // The high byte of versionMadeBy names the system that made the entry, which decides how
  // `external` is read. For the four hosts below its low bits are DOS attributes, and 0x37 keeps
  // the five kZipAttr bits.
  const uint32_t host = (versionMadeBy >> 8) & 0xFFu;
  if (host == 0 || host == 7 || host == 11 || host == 14) return external & 0x37u;
  // For other hosts the upper 16 bits are taken as a Unix mode: 0x40000000 is the directory bit
  // and 0x00800000 the owner's write permission. A regular file with mode 0444 has 0x81240000 here
  // and gets archive plus read-only, 0x21.
  const uint32_t mode = external >> 16;
  isLink = host == 3 && (mode & S_IFMT) == S_IFLNK;
  uint32_t attributes = kZipAttrArchive;
  if (external & 0x40000000u) attributes |= kZipAttrDirectory;
  if (!(external & 0x00800000u)) attributes |= kZipAttrReadOnly;
  return attributes;
}

// Cuts a UTF-8 text to at most `units` UTF-16 code units, at a character boundary.
std::string LimitUtf16Units(const std::string& text, size_t units) {
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A four-byte character needs a surrogate pair in UTF-16, so with 259 of 260 units used it no
    // longer fits and the text ends before it.
    const size_t cost = length == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i += length;
  }
  return text.substr(0, i);
}

// Puts minizip on entry `index`. Since it can only step forward, a smaller index starts again from
// the first entry. On failure currentIndex goes back to -1, which makes the next call start over
// as well.
ZipResult MoveTo(ZipArchive& a, int index) {
  // Every later entry is behind the same damage: walking the directory again to find that out
  // would make reading a damaged archive take the square of its entries.
  if (index >= a.reachable) return a.unreachable;
  const auto fail = [&](int err, int from) {
    a.currentIndex = -1;
    a.reachable = from;
    a.unreachable = err == UNZ_ERRNO ? kZipReadFailed : kZipDamagedHeader;
    return a.unreachable;
  };
  if (a.currentIndex < 0 || index < a.currentIndex) {
    const int err = unzGoToFirstFile(a.reader);
    if (err != UNZ_OK) return fail(err, 0);
    a.currentIndex = 0;
  }
  while (a.currentIndex < index) {
    const int err = unzGoToNextFile(a.reader);
    // The entry being left is still good, so the limit is the one after it: a failed step from
    // entry 4 sets `reachable` to 5, and entries 0 to 4 can still be read.
    if (err != UNZ_OK) return fail(err, a.currentIndex + 1);
    ++a.currentIndex;
  }
  return kZipOk;
}

ZipResult OpenCurrentRaw(ZipArchive& a) {
  int method = 0;
  // The 1 asks for raw mode, in which minizip hands over the stored bytes without inflating them;
  // no password is given because ReadEntryData decrypts on its own.
  const int err = unzOpenCurrentFile3(a.reader, &method, nullptr, 1, nullptr);
  if (err == UNZ_OK) return kZipOk;
  return err == UNZ_ERRNO ? kZipReadFailed : kZipDamagedHeader;
}

// Compares step by step rather than as text, so /data/rootless does not count as inside
// /data/root, while the root itself does. Both paths must be resolved beforehand, as a ".." step
// gets no special treatment.
bool IsInside(const fs::path& folder, const fs::path& root) {
  auto r = root.begin();
  auto f = folder.begin();
  for (; r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // the trailing separator of the root
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

// The raw bytes of the current entry, decrypted, inflated and checked.
ZipResult ReadEntryData(ZipArchive& a, const ZipEntryInfo& info, const EntryDetails& details,
                        std::string& out) {
  // These sizes are the archive's own claims, so they are held against the limit before they are
  // used to reserve memory. The compressed size may be 12 bytes over it, for the encryption
  // header.
  if (info.uncompressedSize > a.maxEntrySize || info.compressedSize > a.maxEntrySize + kPkwareHeaderSize) {
    return kZipEntryTooLarge;
  }
  ZipResult result = OpenCurrentRaw(a);
  if (result != kZipOk) return result;
  if (a.buffer.empty()) a.buffer.resize(kCopyBufferSize);

  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(info.compressedSize));
  for (;;) {
    const int n = unzReadCurrentFile(a.reader, a.buffer.data(), static_cast<unsigned>(a.buffer.size()));
    if (n < 0) {
      unzCloseCurrentFile(a.reader);
      return n == UNZ_ERRNO ? kZipReadFailed : kZipDecompressFailed;
    }
    if (n == 0) break;
    raw.insert(raw.end(), a.buffer.begin(), a.buffer.begin() + n);
  }
  unzCloseCurrentFile(a.reader);
  // Fewer or more bytes than the directory states means the entry is cut or inconsistent.
  if (raw.size() != info.compressedSize) return kZipDecompressFailed;

  std::span<uint8_t> payload(raw);
  if (details.flags & 1u) {
    if (raw.size() < kPkwareHeaderSize) return kZipDamagedHeader;
    PkwareCipher cipher(a.password);
    // The header is decrypted together with the data because its bytes must be stirred in first to
    // bring the keys to the state the first data byte needs. The payload is a view of `raw`, so
    // `raw` holds plain bytes afterwards.
    cipher.Decrypt(payload);
    const uint8_t check = (details.flags & 8u) ? static_cast<uint8_t>((details.dosDateTime >> 8) & 0xFFu)
                                               : static_cast<uint8_t>(details.crc >> 24);
    if (raw[kPkwareHeaderSize - 1] != check) return kZipWrongPassword;
    payload = payload.subspan(kPkwareHeaderSize);
  }

  out.clear();
  out.reserve(static_cast<size_t>(info.uncompressedSize));
  if (details.method == 0) {
    out.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
  } else if (details.method == Z_DEFLATED) {
    z_stream zs{};
    // Negative window bits select a bare deflate stream, as zip stores it, without zlib's header
    // and checksum; the CRC-32 below is therefore the check on the content.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return kZipDecompressFailed;
    zs.next_in = payload.data();
    zs.avail_in = static_cast<uInt>(payload.size());
    int err = Z_OK;
    while (err == Z_OK) {
      zs.next_out = a.buffer.data();
      zs.avail_out = static_cast<uInt>(a.buffer.size());
      err = inflate(&zs, Z_NO_FLUSH);
      const size_t produced = a.buffer.size() - zs.avail_out;
      // Tested before appending, so `out` never grows past the stated size, however far the stream
      // would expand.
      if (out.size() + produced > info.uncompressedSize) {
        err = Z_DATA_ERROR;  // more than the header promised
        break;
      }
      out.append(reinterpret_cast<const char*>(a.buffer.data()), produced);
      if (err == Z_OK && produced == 0 && zs.avail_in == 0) break;  // the data ended early
    }
    inflateEnd(&zs);
    // Success requires the stream's own end mark: the two breaks above leave Z_DATA_ERROR or Z_OK
    // in err, and both are refused here.
    if (err != Z_STREAM_END) return kZipDecompressFailed;
  } else {
    return kZipDamagedHeader;
  }
  // Catches a stored entry whose length differs from the stated size and a deflate stream that
  // ended properly but too short.
  if (out.size() != info.uncompressedSize) return kZipDecompressFailed;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (static_cast<uint32_t>(crc) != details.crc) return kZipDecompressFailed;
  return kZipOk;
}

void SetFileTimes(const fs::path& file, const ZipEntryInfo& info) {
  auto toTimespec = [](uint64_t fileTime) {
    timespec ts{};
    if (fileTime >= kUnixEpochAsFileTime) {
      const uint64_t since = fileTime - kUnixEpochAsFileTime;
      ts.tv_sec = static_cast<time_t>(since / kFileTimeTicksPerSecond);
      // The remainder is below 10000000 ticks, so times 100 it stays under the one second that
      // tv_nsec must not reach.
      ts.tv_nsec = static_cast<long>((since % kFileTimeTicksPerSecond) * 100);
    }
    return ts;
  };
  const timespec times[2] = {toTimespec(info.accessTime), toTimespec(info.modificationTime)};
  // The result is not looked at: a file whose times cannot be set still counts as extracted.
  utimensat(AT_FDCWD, file.c_str(), times, 0);  // creation times cannot be set here
}

}  // namespace

std::string SafeZipEntryName(std::string_view stored) {
  std::string name = Utf8ToAnsi(stored);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // Repeats until nothing changes because one removal can expose the next: "a/../C:/b" becomes
  // "C:/b", and the second pass drops the drive and then the separator, leaving "b". Each change
  // shortens the name, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    if (name.size() >= 2 && name[1] == ':') {
      name.erase(0, 2);
      changed = true;
    }
    if (!name.empty() && name[0] == '/') {
      name.erase(0, 1);
      changed = true;
    }
    if (const size_t up = name.find("/../"); up != std::string::npos) {
      name.erase(0, up + 4);
      changed = true;
    }
  }
  std::vector<std::string> steps;
  for (const std::string& step : SplitString(name, "/")) {
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." can still stand at the start or the end: "a/b/.." gives "a", and in "../x" there is
      // nothing to remove, so it gives "x".
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string safe;
  for (const std::string& step : steps) {
    if (!safe.empty()) safe += '/';
    safe += step;
  }
  return safe;
}

ZipArchivePtr OpenZipArchive(const fs::path& file, std::string_view password, uint64_t maxEntrySize) {
  unzFile reader = unzOpen64(file.c_str());
  if (!reader) return nullptr;
  unz_global_info64 global{};
  // Entry indexes are int throughout, so a larger count is refused. The reader is closed by hand
  // here because no ZipArchive owns it yet.
  if (unzGetGlobalInfo64(reader, &global) != UNZ_OK || global.number_entry > 0x7FFFFFFF) {
    unzClose(reader);
    return nullptr;
  }
  ZipArchivePtr archive(new ZipArchive);
  archive->reader = reader;
  archive->password = std::string(password);
  archive->count = static_cast<int>(global.number_entry);
  archive->maxEntrySize = maxEntrySize;
  std::error_code ec;
  archive->root = fs::current_path(ec);
  return archive;
}

void SetZipRoot(ZipArchive& archive, const fs::path& root) { archive.root = root; }

ZipResult GetZipEntry(ZipArchive* archive, int index, ZipEntryInfo& info) {
  if (!archive || !archive->reader) return kZipBadArgument;
  ZipArchive& a = *archive;
  if (index == -1) {
    info = ZipEntryInfo{};
    info.index = a.count;
    return kZipOk;
  }
  if (index < -1 || index >= a.count) return kZipBadArgument;
  if (index == a.cachedIndex) {
    info = a.cachedInfo;
    return kZipOk;
  }
  // Cleared before the reader moves, so that a failure further down cannot leave a cache that
  // disagrees with minizip's position.
  a.cachedIndex = -1;

  ZipResult result = MoveTo(a, index);
  if (result != kZipOk) return result;
  unz_file_info64 fi{};
  // The name length is a 16-bit field in the zip format, so the longest name, 65535 bytes, fits
  // with its terminator.
  std::string storedName(65536, '\0');
  int err = unzGetCurrentFileInfo64(a.reader, &fi, storedName.data(), static_cast<uLong>(storedName.size()),
                                    nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err == UNZ_ERRNO ? kZipReadFailed : kZipDamagedHeader;
  storedName.resize(std::min<size_t>(fi.size_filename, storedName.size()));

  // The local header holds the extra field with the full timestamps; opening the entry
  // also checks that the local header agrees with the directory.
  result = OpenCurrentRaw(a);
  if (result != kZipOk) return result;
  std::vector<uint8_t> extra;
  // Without a buffer the call returns the field's size. Zero or an error code leaves `extra`
  // empty, and the entry then keeps its DOS times.
  const int extraSize = unzGetLocalExtrafield(a.reader, nullptr, 0);
  if (extraSize > 0) {
    extra.resize(static_cast<size_t>(extraSize));
    if (unzGetLocalExtrafield(a.reader, extra.data(), static_cast<unsigned>(extra.size())) != extraSize) {
      unzCloseCurrentFile(a.reader);
      return kZipReadFailed;
    }
  }
  unzCloseCurrentFile(a.reader);

  ZipEntryInfo entry;
  entry.index = index;
  // Just the reported name is cut; ExtractZipEntry takes its target name from the caller.
  entry.name = LimitUtf16Units(SafeZipEntryName(storedName), kMaxNameUnits);
  entry.attributes =
      AttributesOf(static_cast<uint32_t>(fi.version), static_cast<uint32_t>(fi.external_fa), entry.isLink);
  const uint64_t dosTime = DosToFileTime(static_cast<uint32_t>(fi.dosDate));
  // The DOS time must be set for all three first, as the block applied next replaces only the
  // times it holds.
  entry.accessTime = entry.creationTime = entry.modificationTime = dosTime;
  ApplyExtendedTimestamp(extra, entry);
  entry.compressedSize = fi.compressed_size;
  entry.uncompressedSize = fi.uncompressed_size;

  a.cachedDetails = EntryDetails{static_cast<uint32_t>(fi.flag), static_cast<uint32_t>(fi.crc),
                                 static_cast<uint32_t>(fi.dosDate), static_cast<int>(fi.compression_method)};
  a.cachedInfo = entry;
  a.cachedIndex = index;
  info = entry;
  return kZipOk;
}

bool EnsureDirectoryPath(const fs::path& base, std::string_view relativePath) {
  std::error_code ec;
  const fs::path folder = relativePath.empty() ? base : base / fs::path(std::string(relativePath));
  fs::create_directories(folder, ec);
  // The outcome is judged by what is there now: a folder that already existed is a success, a
  // plain file of that name is a failure.
  return fs::is_directory(folder, ec);
}

ZipResult ExtractZipEntry(ZipArchive* archive, int index, std::string_view name) {
  // Index -1 is refused here, since GetZipEntry would answer it with the entry count and report
  // success.
  if (!archive || !archive->reader || index < 0) return kZipBadArgument;
  ZipArchive& a = *archive;
  a.lastError = 0;
  ZipEntryInfo info;
  // Also on a cache hit, this leaves minizip on the entry and cachedDetails matching it, as
  // ReadEntryData needs.
  ZipResult result = GetZipEntry(archive, index, info);
  if (result != kZipOk) return result;
  const EntryDetails details = a.cachedDetails;
  const std::string safeName = SafeZipEntryName(name);

  // Folders that already exist must not lead out of the root (through a link).
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(a.root, ec);
  // Resolves the links in the part of the path that exists. With root /out and a link /out/a to
  // /etc, the folder /out/a/b resolves to /etc/b and is refused, as is a path that cannot be
  // resolved.
  auto staysInside = [&](const fs::path& p) {
    std::error_code e;
    const fs::path resolved = fs::weakly_canonical(p, e);
    return !e && IsInside(resolved, root);
  };

  if (info.attributes & kZipAttrDirectory) {
    if (!staysInside(a.root / safeName) || !EnsureDirectoryPath(a.root, safeName)) {
      a.lastError = errno;
      return kZipCannotCreate;
    }
    return kZipOk;
  }
  if (info.isLink) {
    LogWarning("archive entry \"" + info.name + "\" is a link; it is not extracted");
    return kZipCannotCreate;
  }
  const size_t slash = safeName.rfind('/');
  const std::string folderPart = slash == std::string::npos ? std::string() : safeName.substr(0, slash);
  const std::string filePart = slash == std::string::npos ? safeName : safeName.substr(slash + 1);
  const fs::path target = a.root / safeName;
  // A name such as ".." is empty once made safe and leaves no file to write. Both tests come
  // before the data is read, so a refused target costs no decoding.
  if (filePart.empty() || !staysInside(target.parent_path())) return kZipCannotCreate;

  std::string data;
  // The whole entry is decoded and checked in memory before folders are made, so a wrong password
  // or bad data leaves nothing new on disk.
  result = ReadEntryData(a, info, details, data);
  if (result == kZipEntryTooLarge) {
    LogWarning("archive entry \"" + info.name + "\" is larger than " + std::to_string(a.maxEntrySize) +
               " bytes; it is not extracted");
  }
  if (result != kZipOk) return result;

  // The parent folders exist by now, so this second check resolves the full path, where the first
  // could meet missing steps.
  if (!EnsureDirectoryPath(a.root, folderPart) || !staysInside(target.parent_path()) ||
      fs::is_directory(target, ec)) {
    a.lastError = errno;
    return kZipCannotCreate;
  }
  // Flushed together with the folder's other files (SyncZipExtraction).
  const WriteResult written = WriteFileAtomicUnsynced(target, data);
  // Noted before the write's result is looked at, so the folder is listed after a failed write
  // too.
  if (std::find(a.unflushedFolders.begin(), a.unflushedFolders.end(), target.parent_path()) ==
      a.unflushedFolders.end())
    a.unflushedFolders.push_back(target.parent_path());
  if (!written) {
    a.lastError = errno;
    LogWarning("cannot write " + target.string() + ": " + written.error);
    return kZipWriteFailed;
  }
  if (info.attributes & kZipAttrReadOnly) {
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  }
  // Has to follow the write, which would set a new modification time. The file may be read-only
  // already, because setting explicit times depends on owning the file, not on write permission.
  SetFileTimes(target, info);
  return kZipOk;
}

int ZipLastSystemError(const ZipArchive* archive) { return archive ? archive->lastError : 0; }

std::vector<fs::path> TakeUnflushedFolders(ZipArchive& archive) { return std::exchange(archive.unflushedFolders, {}); }

void FreeZipArchive(ZipArchivePtr& archive) { archive.reset(); }

// The delete belongs in this file, where ZipArchive is a complete type; users of the header see
// just its declaration.
void ZipArchiveCloser::operator()(ZipArchive* archive) const { delete archive; }

}  // namespace zorv
