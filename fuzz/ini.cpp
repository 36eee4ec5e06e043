// The INI layer: every read of a fuzzed file, then one write into it. The write must change
// only the key it concerns: every other value reads as before, the written one as written.
#include <map>

#include "FuzzSupport.h"
#include "platform/PrivateProfile.h"

using namespace zorv;

namespace {

// section (first of its name, lower case) -> key (first of its name, lower case) -> value
std::map<std::string, std::map<std::string, std::string>> ReadAll(const std::filesystem::path& file) {
  std::map<std::string, std::map<std::string, std::string>> all;
  for (const std::string& section : PrivateProfile::GetSectionNames(file)) {
    std::string lower = section;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (all.count(lower)) continue;
    auto& keys = all[lower];
    for (const auto& [key, value] : PrivateProfile::GetSection(file, section)) {
      std::string k = key;
      for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!keys.count(k)) keys[k] = value;
    }
  }
  return all;
}

bool Plain(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E || c == '[' || c == ']' || c == '=' || c == ';' || c == '"' || c == '\'') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  // The last line of the input names the write: "section key value".
  const std::string_view all = fuzz::Text(data, size);
  const size_t cut = all.rfind('\n');
  const std::string_view body = cut == std::string_view::npos ? all : all.substr(0, cut);
  const std::string_view command = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);
  const std::filesystem::path file = scratch.Write("Set.ini", body);

  const auto before = ReadAll(file);
  for (const auto& [section, keys] : before) {
    PrivateProfile::HasSection(file, section);
    for (const auto& [key, value] : keys) {
      PrivateProfile::GetInt(file, section, key);
      PrivateProfile::GetString(file, section, key, {}, 8);
    }
  }

  const size_t s1 = command.find(' ');
  const size_t s2 = s1 == std::string_view::npos ? s1 : command.find(' ', s1 + 1);
  if (s2 != std::string_view::npos) {
    const std::string section(command.substr(0, s1));
    const std::string key(command.substr(s1 + 1, s2 - s1 - 1));
    const std::string value(command.substr(s2 + 1));
    if (Plain(section) && Plain(key) && (value.empty() || Plain(value))) {
      if (!PrivateProfile::WriteString(file, section, key, value)) fuzz::Fail("a write into the file failed");
      if (PrivateProfile::GetString(file, section, key, "<missing>") != value)
        fuzz::Fail("the written value does not read back");
      auto after = ReadAll(file);
      auto expected = before;
      std::string ls = section, lk = key;
      for (char& c : ls) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : lk) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      expected[ls][lk] = value;
      after[ls][lk] = value;
      if (after != expected) fuzz::Fail("a write changed another value");
    }
  }
  scratch.CheckNothingOutside();
  return 0;
}
