#include "device/catalogue/DeviceCatalogue.h"

#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>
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

int IntOf(const json& element, const char* key, int fallback) {
  const auto it = element.find(key);
  if (it == element.end()) return fallback;
  // A number an int cannot hold is a value of the wrong type, as a text would be.
  const bool fits = it->is_number_unsigned()  ? it->get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)
                    : it->is_number_integer() ? it->get<int64_t>() >= INT_MIN && it->get<int64_t>() <= INT_MAX
                    : it->is_number_float()   ? it->get<double>() >= INT_MIN && it->get<double>() <= INT_MAX
                                              : true;
  if (!fits) throw std::out_of_range(std::string("the value of \"") + key + "\" is out of range");
  return it->get<int>();
}

std::string TextOf(const json& element, const char* key) {
  const auto it = element.find(key);
  return it == element.end() ? std::string() : Utf8ToAnsi(it->get<std::string>());
}

DeviceEntry EntryFromElement(const json& element) {
  if (!element.is_object()) {
    throw json::type_error::create(302, "catalogue element is not an object", &element);
  }
  DeviceEntry entry;
  entry.DevType = IntOf(element, "DevType", 0);
  if (const auto it = element.find("Pid"); it != element.end()) {
    entry.Pid = HexTextToInt(it->get<std::string>());
  }
  if (const auto it = element.find("Vid"); it != element.end()) {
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
    for (size_t i = 0; i < entry.Padding.size(); ++i) entry.Padding[i] = it->at(i).get<int>();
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
  explicit CatalogueErrorLog(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    enabled_ = fs::is_regular_file(file_, ec);
  }
  void Line(const std::string& text) {
    if (enabled_) text_ += text + "\n";
  }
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
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + digit;
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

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
    for (const json& element : *list) entries.push_back(EntryFromElement(element));
  } catch (const std::exception& e) {  // a value of the wrong type, or a number out of range
    error = e.what();
    return false;
  }
  return true;
}

std::vector<DeviceEntry> ReadDeviceCatalogue(const CatalogueSettings& settings) {
  const fs::path archivePath = settings.programFolder / kCatalogueArchivePath;
  const fs::path folder = settings.programFolder / kCatalogueFolder;
  const fs::path catalogueFile = folder / kCatalogueFileName;
  std::vector<DeviceEntry> entries;

  ZipArchivePtr archive = OpenZipArchive(archivePath, settings.password, settings.maxEntrySize);
  if (archive) SetZipRoot(*archive, folder);
  ZipEntryInfo countInfo;
  const ZipResult countResult = GetZipEntry(archive.get(), -1, countInfo);

  CatalogueErrorLog errorLog(settings.programFolder / kCatalogueErrorLogPath);
  if (countResult != kZipOk) {
    LogError("Unzip failed!err=" + std::to_string(countResult));
    LogError("device catalogue " + archivePath.string() + " cannot be opened: missing or damaged");
    errorLog.Line("[1] ERROR:" + std::to_string(countResult));
  } else {
    LogInfo("Start Unzip...");
    for (int index = 0; index < countInfo.index; ++index) {
      ZipEntryInfo info;
      GetZipEntry(archive.get(), index, info);
      std::error_code ec;
      fs::remove(catalogueFile, ec);
      const ZipResult result = ExtractZipEntry(archive.get(), index, info.name);
      errorLog.Line("[2.1]ERROR:GetLastError:" + std::to_string(ZipLastSystemError(archive.get())));
      if (result != kZipOk) {
        LogError("device catalogue " + archivePath.string() + ": entry \"" + info.name +
                 "\" not extracted: " + DescribeZipResult(result) + " (" + std::to_string(result) + ")");
        errorLog.Line("[2.2] ERROR:zrt:" + std::to_string(result));
        continue;
      }
      std::string text;
      if (!ReadWholeFile(catalogueFile, text)) {
        errorLog.Line("[3] ERROR");
        continue;
      }
      std::string error;
      if (!ParseDeviceCatalogue(text, entries, error)) {
        LogWarning("device catalogue entry \"" + info.name + "\": " + error);
      }
    }
  }
  FreeZipArchive(archive);
  errorLog.Close();
  std::error_code ec;
  fs::remove(catalogueFile, ec);
  if (entries.empty()) {
    LogWarning("device catalogue is empty: no device will be found");
  } else {
    LogInfo("device catalogue: " + std::to_string(entries.size()) + " device models");
  }
  return entries;
}

}  // namespace zorv
