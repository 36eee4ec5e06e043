#pragma once

// A mouse device folder for the tests: a copy of the shipped sample MouseA in a temporary
// folder, with helpers to change its files.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "TempDir.h"
#include "mouse/MouseConfigModel.h"
#include "platform/PrivateProfile.h"

namespace zorv::test {

inline std::filesystem::path SampleMouseFolder() {
  return std::filesystem::path(ZORV_SOURCE_DIR) / "res" / "MouseVesk" / "MouseA";
}

class MouseFolder {
 public:
  MouseFolder() {
    std::filesystem::copy(SampleMouseFolder(), path(), std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path Config(const std::string& name) const { return dir_ / "Config" / name; }
  std::filesystem::path Feature() const { return Config("DeviceFeature.ini"); }

  std::string Read(const std::string& name) const { return ReadFileBytes(Config(name)); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFileBytes(Config(name), bytes); }
  nlohmann::json ReadJson(const std::string& name) const { return nlohmann::json::parse(Read(name)); }
  void WriteJson(const std::string& name, const nlohmann::json& document) const {
    Write(name, DumpConfigJson(document));
  }
  void SetIni(const std::string& section, const std::string& key, const std::string& value) const {
    PrivateProfile::WriteString(Feature(), section, key, value);
  }

 private:
  TempDir dir_;
};

// A model read from a folder as the mouse load reads it (sensor chip 6).
inline MouseConfigModel LoadedModel(const std::filesystem::path& folder, int chipId = 6) {
  MouseConfigModel model;
  model.chipId = chipId;
  model.ReadMouseDeviceFeature(folder);
  model.LoadMouseConfigJson(folder);
  model.RefreshMouseKeyDefaults();
  return model;
}

}  // namespace zorv::test
