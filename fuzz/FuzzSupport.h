#pragma once

// Shared pieces of the fuzz targets. Every target works in a scratch folder of its own
// process (under $TMPDIR): the input is written there as the file the loader reads, and
// after each run the target checks that nothing appeared beside that folder, so a loader
// that follows a hostile name outside the folder it was given is a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/Log.h"

namespace zorv::fuzz {

// The program's log lines are dropped: millions of runs would write gigabytes to standard
// error, and a write that stalls on a busy disk reads as a hang of the target.
inline const bool kQuietLog = (SetLogSink([](LogLevel, std::string_view) {}), true);

// Stops the run with a message: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Bytes as hexadecimal text, for the message of a failed check.
inline std::string Hex(std::span<const uint8_t> bytes) {
  std::string hex;
  for (uint8_t b : bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

// Whether UTF-16 text is whole: every surrogate is half of a pair.
inline bool WholeUtf16(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
    } else if (s[i] >= 0xD800 && s[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// <tmp>/zorv-fuzz-<pid>/ holds `root` (the folder the loaders get) and nothing else.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    outer_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("zorv-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(outer_);
    root_ = outer_ / "root";
    std::filesystem::create_directories(root_);
    std::atexit([] { std::filesystem::remove_all(Get().outer_); });
  }
  static Scratch& Get() {
    static Scratch scratch;
    return scratch;
  }
  const std::filesystem::path& root() const { return root_; }

  // Empties the folder the loaders get.
  void Reset() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root_, ec)) std::filesystem::remove_all(e.path(), ec);
  }
  // Writes bytes to a file below the root, creating its folders.
  std::filesystem::path Write(const std::filesystem::path& relative, std::string_view bytes) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  // A copy of a folder of the shipped res/ (for instance "KeyboardVesk/KeyboardA") below the
  // root, under its last name; returns the copy's path.
  std::filesystem::path CopySample(const std::filesystem::path& resFolder) const {
    const std::filesystem::path copy = root_ / resFolder.filename();
    std::filesystem::copy(std::filesystem::path(ZORV_SOURCE_DIR) / "res" / resFolder, copy,
                          std::filesystem::copy_options::recursive);
    return copy;
  }
  // Fails when anything but the root sits in the outer folder.
  void CheckNothingOutside() const {
    for (const auto& e : std::filesystem::directory_iterator(outer_)) {
      if (e.path() != root_) Fail("written outside the folder given: " + e.path().string());
    }
  }

 private:
  std::filesystem::path outer_;
  std::filesystem::path root_;
};

// Splits the input at the first occurrence of a separator line, so that one input can
// carry two files (for instance a file and its factory copy).
inline std::pair<std::string_view, std::string_view> SplitInput(std::string_view all,
                                                                std::string_view separator = "\n====\n") {
  const size_t at = all.find(separator);
  if (at == std::string_view::npos) return {all, {}};
  return {all.substr(0, at), all.substr(at + separator.size())};
}

}  // namespace zorv::fuzz
