/*
 * Turns the packed device catalogue into a list of DeviceEntry values and avoids unpacking the
 * same archive twice. ReadDeviceCatalogue compares the archive's size and checksum with the record
 * of the last extraction. On a match it parses the catalogue texts kept in that record; otherwise
 * it removes the old files, extracts the entries one by one and parses each Ndevice.json that
 * appears. The new record is written last, by CatalogueFlush, after the folders have been flushed,
 * so a record on disk stands for a finished extraction. ParseDeviceCatalogue does the reading of
 * the JSON for both ways.
 */
#include "device/catalogue/DeviceCatalogue.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "device/catalogue/ZipEntries.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A number an int cannot hold is a value of the wrong type, as a text would be.
int IntValue(const json& value, const std::string& what) {
  // Unsigned is asked first because the library also counts an unsigned number as an integer, and
  // one above the int64_t range would turn negative there. 3000000000 is refused; a text passes
  // this test and makes get<int>() throw instead.
  const bool fits = value.is_number_unsigned()  ? value.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)
                    : value.is_number_integer() ? value.get<int64_t>() >= INT_MIN && value.get<int64_t>() <= INT_MAX
                    : value.is_number_float()   ? value.get<double>() >= INT_MIN && value.get<double>() <= INT_MAX
                                                : true;
  if (!fits) throw std::out_of_range("the value of \"" + what + "\" is out of range");
  return value.get<int>();
}

// The fallback stands in for a missing key only; a key with a value of the wrong type throws and
// ends the parsing of the catalogue.
int IntOf(const json& element, const char* key, int fallback) {
  const auto it = element.find(key);
  return it == element.end() ? fallback : IntValue(*it, key);
}

std::string TextOf(const json& element, const char* key) {
  const auto it = element.find(key);
  return it == element.end() ? std::string() : Utf8ToAnsi(it->get<std::string>());
}

DeviceEntry EntryFromElement(const json& element) {
  // find() on a value that is not an object gives end(), so without this test a bare number in the
  // list would become an entry made of defaults.
  if (!element.is_object()) {
    throw json::type_error::create(302, "catalogue element is not an object", &element);
  }
  DeviceEntry entry;
  entry.kind = DeviceKindFromCatalogue(IntOf(element, "DevType", 0));
  if (const auto it = element.find("Pid"); it != element.end()) {
    entry.Pid = HexTextToInt(it->get<std::string>());
  }
  if (const auto it = element.find("Vid"); it != element.end()) {
    // "1A2B,3C4D" gives the two numbers 6699 and 15437.
    for (const std::string& part : SplitString(it->get<std::string>(), ",")) {
      entry.Vids.push_back(HexTextToInt(part));
    }
  }
  entry.isUSB = IntOf(element, "isUSB", 0);
  if (const auto it = element.find("DevName"); it != element.end()) {
    entry.DevNames = SplitString(it->get<std::string>(), ",");
  }
  entry.UITextName = TextOf(element, "UITextName");
  entry.NormalImage = TextOf(element, "NormalImage");
  entry.HotImage = TextOf(element, "HotImage");
  entry.PushedImage = TextOf(element, "PushedImage");
  entry.DevFolder = TextOf(element, "DevFolder");
  entry.DevTypeString = TextOf(element, "DevTypeString");
  entry.Width = IntOf(element, "Width", 100);
  entry.Height = IntOf(element, "Height", 100);
  if (const auto it = element.find("Padding"); it != element.end()) {
    // at() throws when the list is shorter than the entry's Padding or is no list; further values
    // are ignored.
    for (size_t i = 0; i < entry.Padding.size(); ++i) entry.Padding[i] = IntValue(it->at(i), "Padding");
  }
  entry.DevCmpStr = IntOf(element, "DevCmpStr", 1);
  entry.DevNO = IntOf(element, "DevNO", 0);
  return entry;
}

std::string DescribeZipResult(ZipResult code) {
  switch (code) {
    case kZipBadArgument:
      return "no archive or no such entry";
    case kZipCannotCreate:
      return "the target file cannot be created";
    case kZipWriteFailed:
      return "writing the target file failed";
    case kZipDamagedHeader:
      return "the entry's header is damaged";
    case kZipReadFailed:
      return "reading the archive failed";
    case kZipWrongPassword:
      return "wrong password";
    case kZipEntryTooLarge:
      return "the entry is too large";
    case kZipDecompressFailed:
      return "the entry's data is damaged";
    default:
      return "error";
  }
}

// res/file_error.txt: written only when it exists; this run's lines replace its content.
class CatalogueErrorLog {
 public:
  // Whether the log is kept is decided once, here: a file created later in the run is not picked
  // up.
  explicit CatalogueErrorLog(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    enabled_ = fs::is_regular_file(file_, ec);
  }
  void Line(const std::string& text) {
    if (enabled_) text_ += text + "\n";
  }
  // The collected lines reach the disk only here, in one write. Afterwards the log is off, so a
  // second call does nothing and later lines are dropped.
  void Close() {
    if (!enabled_) return;
    if (const WriteResult written = WriteFileAtomic(file_, text_); !written) {
      LogWarning("cannot write " + file_.string() + ": " + written.error);
    }
    enabled_ = false;
  }

 private:
  fs::path file_;
  bool enabled_ = false;
  std::string text_;
};

}  // namespace

// Reads leading hexadecimal digits and stops at the first other character: "0x1A2B" gives 6699,
// "12G4" gives 18, and text without a digit in front gives 0. There is no error result, so a
// caller cannot tell bad text from a real 0.
int HexTextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  long long value = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = text[i];
    // Setting bit 0x20 turns a capital into its small letter, so 'B' and 'b' both give 11.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + digit;
    // Leaving as soon as the limit is passed also keeps a long run of digits from overflowing the
    // long long; "FFFFFFFF" gives INT_MAX.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// Text that is not JSON leaves the entries as they were, which lets an earlier catalogue stand.
// Text that parses clears them first; if an element then fails, the ones before it stay in the
// list although the result is false.
bool ParseDeviceCatalogue(std::string_view text, std::vector<DeviceEntry>& entries, std::string& error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    error = e.what();
    return false;
  }
  // A readable file decides the catalogue, even when it lists no devices.
  entries.clear();
  const auto list = doc.is_object() ? doc.find("NDevice") : doc.end();
  if (!doc.is_object() || list == doc.end() || !list->is_array()) {
    error = "the catalogue has no \"NDevice\" list";
    return false;
  }
  try {
    for (const json& element : *list) {
      DeviceEntry entry = EntryFromElement(element);
      // The model's folder is a folder below res/KeyboardVesk or res/MouseVesk, never a path:
      // one that is a path names none (its device is found, its page never opens).
      if (!entry.DevFolder.empty() && !PlainModelFolder(entry.DevFolder)) {
        LogWarning("device catalogue: \"" + entry.DevFolder + "\" is no model folder name");
        entry.DevFolder.clear();
      }
      entries.push_back(std::move(entry));
    }
  } catch (const std::exception& e) {  // a value of the wrong type, or a number out of range
    error = e.what();
    return false;
  }
  return true;
}

namespace {

// What one extraction of the archive gave; kept beside the extracted files.
struct ExtractionRecord {
  std::string archiveKey;               // size and CRC-32 of the archive's bytes
  std::vector<std::string> files;       // written files, relative to the catalogue folder
  std::vector<std::string> catalogues;  // the Ndevice.json texts the entries gave, in order
  std::vector<std::string> logLines;    // the error-log lines of the extraction
};

// Gives "size:checksum", such as "0:0" for an empty file, or empty text when the archive cannot be
// read. An empty key matches no record and lets none be written.
std::string ArchiveKey(const fs::path& archive) {
  std::string bytes;
  if (!ReadWholeFile(archive, bytes, read_limit::kArchive)) return {};
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t at = 0; at < bytes.size();) {
    // crc32 takes its length as a uInt, which can be narrower than size_t, so the bytes go in
    // pieces of at most 1 GiB.
    const auto piece = static_cast<uInt>(std::min<size_t>(bytes.size() - at, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), piece);
    at += piece;
  }
  return std::to_string(bytes.size()) + ":" + std::to_string(crc);
}

// A record is taken whole or not at all: at() throws on a missing key, and a damaged record then
// counts like an absent one.
std::optional<ExtractionRecord> ReadRecord(const fs::path& file) {
  std::string text;
  if (!ReadWholeFile(file, text)) return std::nullopt;
  try {
    const json doc = json::parse(text);
    ExtractionRecord record;
    record.archiveKey = doc.at("archive").get<std::string>();
    record.files = doc.at("files").get<std::vector<std::string>>();
    record.catalogues = doc.at("catalogues").get<std::vector<std::string>>();
    record.logLines = doc.at("log").get<std::vector<std::string>>();
    return record;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string RecordText(const ExtractionRecord& record) {
  // The four keys must stay the ones ReadRecord asks for; if they differ, no record is accepted
  // and every start extracts again.
  const json doc = {{"archive", record.archiveKey},
                    {"files", record.files},
                    {"catalogues", record.catalogues},
                    {"log", record.logLines}};
  return doc.dump(1);
}

// Compares the paths as text, without following links on disk. For folder "a/b" the path
// "a/b/../c" becomes "../c" and is refused; the folder itself gives "." and counts as inside.
bool InsideFolder(const fs::path& folder, const fs::path& path) {
  const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

// Every file the record names is still there.
bool FilesPresent(const fs::path& folder, const ExtractionRecord& record) {
  std::error_code ec;
  // Only the presence of the files is tested, not their content; a name that leads out of the
  // folder makes the record fail.
  return std::all_of(record.files.begin(), record.files.end(), [&](const std::string& name) {
    return InsideFolder(folder, folder / name) && fs::is_regular_file(folder / name, ec);
  });
}

// Removes the files of an earlier extraction and the folders that they leave empty; never
// the archive itself, whatever a damaged record names.
void RemoveExtraction(const fs::path& folder, const ExtractionRecord& record, const fs::path& archive) {
  std::error_code ec;
  for (const std::string& name : record.files) {
    fs::path file = (folder / name).lexically_normal();
    if (!InsideFolder(folder, file) || !fs::is_regular_file(file, ec)) continue;
    // This compares the files themselves and not their names, so another spelling of the archive's
    // path is caught too.
    if (fs::equivalent(file, archive, ec)) continue;
    fs::remove(file, ec);
    // Climbs from the removed file towards the catalogue folder and stops at the first folder that
    // still holds something or cannot be removed.
    for (fs::path dir = file.parent_path(); InsideFolder(folder, dir); dir = dir.parent_path()) {
      if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
    }
  }
}

// Parses one Ndevice.json text in the loader's order: a readable one replaces the list.
void TakeCatalogue(const std::string& name, const std::string& text, std::vector<DeviceEntry>& entries) {
  std::string error;
  if (!ParseDeviceCatalogue(text, entries, error))
    LogWarning("device catalogue entry \"" + name + "\": " + error);
}

}  // namespace

// The record is written only when every folder was flushed, because it vouches for the files at
// the next start. One failure does not stop the other flushes. The fields are emptied at the end,
// so a second call has nothing to do.
void CatalogueFlush::Run() {
  bool flushed = true;
  for (const fs::path& folder : folders) {
    if (!SyncFolder(folder)) {
      LogWarning("cannot flush " + folder.string() + "; the catalogue is extracted again at the next start");
      flushed = false;
    }
  }
  folders.clear();
  // An empty recordFile marks an extraction that was not complete; its folders are flushed all the
  // same.
  if (flushed && !recordFile.empty()) {
    if (const WriteResult written = WriteFileAtomic(recordFile, record); !written)
      LogWarning("cannot write " + recordFile.string() + ": " + written.error);
  }
  recordFile.clear();
  record.clear();
}

// With `later` given, the flush and the record are left to the caller, and until Run() is called
// no new record is on disk. When the extracted files are current, `later` is not touched.
std::vector<DeviceEntry> ReadDeviceCatalogue(const CatalogueSettings& settings, CatalogueFlush* later) {
  const fs::path archivePath = settings.programFolder / kCatalogueArchivePath;
  const fs::path& cache = settings.cacheFolder.empty() ? settings.programFolder : settings.cacheFolder;
  const fs::path folder = cache / kCatalogueFolder;
  const fs::path catalogueFile = folder / kCatalogueFileName;
  const fs::path recordFile = folder / kCatalogueExtractionRecord;
  std::vector<DeviceEntry> entries;
  CatalogueErrorLog errorLog(cache / kCatalogueErrorLogPath);

  // An archive extracted before with the same content: its files are in place, and what
  // the extraction read is taken from its record.
  const std::string archiveKey = ArchiveKey(archivePath);
  const std::optional<ExtractionRecord> old = ReadRecord(recordFile);
  if (old && !archiveKey.empty() && old->archiveKey == archiveKey && FilesPresent(folder, *old)) {
    // The lines of the recorded extraction are repeated, so the error log reads as if the archive
    // had been unpacked in this run.
    for (const std::string& line : old->logLines) errorLog.Line(line);
    for (const std::string& text : old->catalogues)
      TakeCatalogue(std::string(kCatalogueFileName), text, entries);
    errorLog.Close();
    LogInfo("device catalogue: the extracted files are current; " + std::to_string(entries.size()) +
            " device models");
    return entries;
  }

  ZipArchivePtr archive = OpenZipArchive(archivePath, settings.password, settings.maxEntrySize);
  if (archive) SetZipRoot(*archive, folder);
  ZipEntryInfo countInfo;
  // Index -1 asks for the archive as a whole; the number of entries comes back in countInfo.index.
  const ZipResult countResult = GetZipEntry(archive.get(), -1, countInfo);

  ExtractionRecord record;
  record.archiveKey = archiveKey;
  // Stays true only if every entry that is read gets extracted; once false, no record is written
  // and the next start tries again.
  bool complete = countResult == kZipOk && !archiveKey.empty();
  // Lines that a later start must repeat go through here; the failure to open the archive is
  // logged directly, since it leaves no record.
  const auto logLine = [&](const std::string& line) {
    errorLog.Line(line);
    record.logLines.push_back(line);
  };
  if (countResult != kZipOk) {
    LogError("Unzip failed!err=" + std::to_string(countResult));
    LogError("device catalogue " + archivePath.string() + " cannot be opened: missing or damaged");
    errorLog.Line("[1] ERROR:" + std::to_string(countResult));
  } else {
    LogInfo("Start Unzip...");
    // The files of an earlier extraction go before this one writes its own.
    std::error_code ec;
    // The record goes after the files it lists, as it is the list of what to remove, and before
    // the first new file, so a run that breaks off leaves no record for a half-written folder.
    if (old) RemoveExtraction(folder, *old, archivePath);
    fs::remove(recordFile, ec);
    int count = countInfo.index;
    // With 300 entries and the default limit of 256, indices 0 to 255 are read; the cut alone does
    // not make the extraction incomplete.
    if (count > settings.maxEntries) {
      LogWarning("device catalogue " + archivePath.string() + " holds " + std::to_string(count) +
                 " entries; only the first " + std::to_string(settings.maxEntries) + " are read");
      count = settings.maxEntries;
    }
    for (int index = 0; index < count; ++index) {
      ZipEntryInfo info;
      GetZipEntry(archive.get(), index, info);
      // The archive and the record of its extraction are never written over by an entry.
      if (const fs::path target = (folder / info.name).lexically_normal();
          target == archivePath.lexically_normal() || target == recordFile.lexically_normal()) {
        LogWarning("device catalogue " + archivePath.string() + ": entry \"" + info.name +
                   "\" would replace the archive or its record; it is not extracted");
        complete = false;
        continue;
      }
      // Removed before each entry, so that finding the file afterwards means this entry wrote it.
      // Otherwise one catalogue would be parsed and recorded again for each picture that follows
      // it.
      fs::remove(catalogueFile, ec);
      const ZipResult result = ExtractZipEntry(archive.get(), index, info.name);
      // Written for every entry, also after a success, so this line alone does not mean a failure.
      logLine("[2.1]ERROR:GetLastError:" + std::to_string(ZipLastSystemError(archive.get())));
      if (result != kZipOk) {
        LogError("device catalogue " + archivePath.string() + ": entry \"" + info.name +
                 "\" not extracted: " + DescribeZipResult(result) + " (" + std::to_string(result) + ")");
        logLine("[2.2] ERROR:zrt:" + std::to_string(result));
        complete = false;
        continue;
      }
      if ((info.attributes & kZipAttrDirectory) == 0) {
        // Two entries can have the same name; the file is listed once. Folders are not listed, as
        // RemoveExtraction finds them from the files.
        if (std::find(record.files.begin(), record.files.end(), info.name) == record.files.end())
          record.files.push_back(info.name);
      }
      std::string text;
      // This is the usual course for a picture: it leaves no Ndevice.json, so the line is logged
      // and the loop goes on.
      if (!ReadWholeFile(catalogueFile, text)) {
        logLine("[3] ERROR");
        continue;
      }
      // Kept before it is parsed, and even if it is unreadable, so a start from the record passes
      // through the same texts in the same order.
      record.catalogues.push_back(text);
      TakeCatalogue(info.name, text, entries);
    }
  }
  CatalogueFlush flush;
  // The folders have to be taken out before the archive that holds them is freed.
  if (archive) flush.folders = TakeUnflushedFolders(*archive);
  FreeZipArchive(archive);
  errorLog.Close();
  std::error_code ec;
  // Must come before the list is filtered: a record that named Ndevice.json would fail
  // FilesPresent at each start and force a new extraction.
  fs::remove(catalogueFile, ec);
  // Only the files still there count (Ndevice.json goes, and an entry may replace another).
  std::erase_if(record.files,
                [&](const std::string& name) { return !fs::is_regular_file(folder / name, ec); });
  if (complete) {
    flush.recordFile = recordFile;
    flush.record = RecordText(record);
  }
  if (later != nullptr) {
    *later = std::move(flush);
  } else {
    flush.Run();
  }
  if (entries.empty()) {
    LogWarning("device catalogue is empty: no device will be found");
  } else {
    LogInfo("device catalogue: " + std::to_string(entries.size()) + " device models");
  }
  return entries;
}

}  // namespace zorv
