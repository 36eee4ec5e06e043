// zorv_catalogue_archive: writes an archive whose entries are encrypted with the
// traditional PKWARE scheme, one entry per input file, named by the file's name.
//
//   zorv_catalogue_archive --output <archive> [--password-file <file>] [--stored] <file>...
//
// Without --password-file the catalogue's default password is used; with it, the first
// line of that file. The password is never printed.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ZipWriter.h"
#include "device/catalogue/CatalogueSettings.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zorv_catalogue_archive --output <archive> [--password-file <file>] [--stored] "
               "<file>...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path output;
  std::string password(zorv::kDefaultCataloguePassword);
  bool stored = false;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--password-file" && i + 1 < argc) {
      std::string text;
      if (!zorv::ReadWholeFile(argv[++i], text)) {
        std::fprintf(stderr, "zorv_catalogue_archive: cannot read the password file\n");
        return 1;
      }
      password = text.substr(0, text.find_first_of("\r\n"));
    } else if (arg == "--stored") {
      stored = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (output.empty() || inputs.empty()) return Usage();

  std::vector<zorv::ZipWriterEntry> entries;
  for (const fs::path& input : inputs) {
    zorv::ZipWriterEntry entry;
    entry.name = input.filename().string();
    entry.deflate = !stored;
    if (!zorv::ReadWholeFile(input, entry.data)) {
      std::fprintf(stderr, "zorv_catalogue_archive: cannot read %s\n", input.c_str());
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  std::error_code ec;
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), ec);
  const zorv::WriteResult written = zorv::WriteFileAtomic(output, zorv::WriteZipArchive(entries, password));
  if (!written) {
    std::fprintf(stderr, "zorv_catalogue_archive: cannot write %s: %s\n", output.c_str(),
                 written.error.c_str());
    return 1;
  }
  return 0;
}
