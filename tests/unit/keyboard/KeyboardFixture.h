#pragma once

// A keyboard device folder for the tests: a copy of the shipped sample KeyboardA in a
// temporary folder, with helpers to change its files.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "TempDir.h"
#include "keyboard/KeyboardConfigModel.h"

namespace zorv::test {

inline std::filesystem::path SampleKeyboardFolder() {
  return std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "KeyboardVesk" / "KeyboardA";
}

class KeyboardFolder {
 public:
  KeyboardFolder() {
    std::filesystem::copy(SampleKeyboardFolder(), path(), std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return dir_ / rel; }
  std::filesystem::path Config(const std::string& name) const { return dir_ / "Config" / name; }

  std::string Read(const std::string& name) const { return ReadFileBytes(Config(name)); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFileBytes(Config(name), bytes); }
  nlohmann::json ReadJson(const std::string& name) const { return nlohmann::json::parse(Read(name)); }
  void WriteJson(const std::string& name, const nlohmann::json& document) const {
    Write(name, DumpConfigJson(document));
  }
  void Remove(const std::string& name) const { std::filesystem::remove(Config(name)); }

 private:
  TempDir dir_;
};

}  // namespace zorv::test
