// The catalogue's extraction record (res/Home/Icons/Ndevice.extracted) beside the shipped
// archive, read at start as the catalogue reads it. In the input, "$KEY" stands for the
// archive's own key, so that a record can claim to describe this archive.
//
// Whatever the record names, no file outside the catalogue folder goes (nor the archive),
// nothing appears outside the program folder, and a second start, which finds what the
// first left, gives the same catalogue.
#include "FuzzSupport.h"
#include "device/catalogue/DeviceCatalogue.h"

using namespace zorv;

namespace {

std::string ArchiveBytes() {
  std::string bytes;
  std::ifstream in(std::filesystem::path(ZORV_SOURCE_DIR) / "fuzz/corpus/catalogue_archive/ndevice.zip",
                   std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) fuzz::Fail("the sample archive is missing");
  return bytes;
}

// The key the catalogue gives an archive: its size and CRC-32, as the record keeps them.
std::string ArchiveKey(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return std::to_string(bytes.size()) + ":" + std::to_string(crc ^ 0xFFFFFFFFu);
}

// Files the record must never remove: beside the catalogue folder, in a folder whose name
// starts like it, and the program folder's own.
constexpr const char* kKeep[] = {"res/Home/keep.png", "res/Home/Icons2/keep.png", "keep.txt", "res/Set.ini"};

std::string Describe(const std::vector<DeviceEntry>& entries) {
  std::string text;
  for (const DeviceEntry& e : entries) {
    text += std::to_string(CatalogueCode(e.kind)) + "/" + std::to_string(e.Pid) + "/" + e.UITextName + "/" + e.DevFolder + "/" +
            std::to_string(e.Width) + "x" + std::to_string(e.Height) + ";";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string archive = ArchiveBytes();
  static const std::string key = ArchiveKey(archive);
  std::string record(fuzz::Text(data, size));
  for (size_t at = record.find("$KEY"); at != std::string::npos; at = record.find("$KEY", at + key.size()))
    record.replace(at, 4, key);

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  scratch.Write(kCatalogueArchivePath, archive);
  for (const char* keep : kKeep) scratch.Write(keep, "keep");
  scratch.Write(std::filesystem::path(kCatalogueFolder) / kCatalogueExtractionRecord, record);

  CatalogueSettings settings;
  settings.programFolder = scratch.root();
  const std::vector<DeviceEntry> first = ReadDeviceCatalogue(settings);
  std::error_code ec;
  for (const char* keep : kKeep)
    if (!std::filesystem::exists(scratch.root() / keep, ec)) fuzz::Fail(std::string("the record removed ") + keep);
  if (!std::filesystem::exists(scratch.root() / kCatalogueArchivePath, ec)) fuzz::Fail("the record removed the archive");
  const std::vector<DeviceEntry> second = ReadDeviceCatalogue(settings);
  if (Describe(second) != Describe(first))
    fuzz::Fail("a second start gives another catalogue: " + Describe(first) + " / " + Describe(second));
  scratch.CheckNothingOutside();
  return 0;
}
