#include "device/WirelessComponentPlugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PrivateProfile.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

// The component behind the plug-in's C interface. It keeps the library loaded while it lives.
class PluginComponent : public WirelessLinkComponent {
 public:
  PluginComponent(void* library, const ZorvWirelessComponentApi* api, WirelessEventSink sink)
      : library_(library), api_(api), sink_(std::make_unique<WirelessEventSink>(std::move(sink))) {}
  ~PluginComponent() override {
    if (component_ != nullptr) api_->destroy(component_);
    dlclose(library_);
  }
  PluginComponent(const PluginComponent&) = delete;
  PluginComponent& operator=(const PluginComponent&) = delete;

  bool Start() {
    component_ = api_->create(&PluginComponent::Report, sink_.get());
    return component_ != nullptr;
  }

  bool Connect(const std::string& deviceNames, uint64_t window, uint32_t message) override {
    return api_->connect(component_, deviceNames.c_str(), window, message) != 0;
  }
  std::optional<int16_t> Reset() override {
    int16_t result = 0;
    if (api_->reset(component_, &result) == 0) return std::nullopt;
    return result;
  }
  std::optional<int16_t> SendReport(const std::string& hexText) override {
    int16_t result = 0;
    if (api_->send_report(component_, hexText.c_str(), &result) == 0) return std::nullopt;
    return result;
  }

 private:
  static void Report(void* context, uint64_t window, uint32_t message, int32_t code, const char* text) {
    const auto* sink = static_cast<const WirelessEventSink*>(context);
    if (*sink) (*sink)(window, message, code, text != nullptr ? std::string(text) : std::string());
  }

  void* library_;
  const ZorvWirelessComponentApi* api_;
  std::unique_ptr<WirelessEventSink> sink_;  // the plug-in's context: its address never moves
  void* component_ = nullptr;
};

bool Complete(const ZorvWirelessComponentApi* api) {
  return api != nullptr && api->version == ZORV_WIRELESS_COMPONENT_VERSION && api->create != nullptr &&
         api->destroy != nullptr && api->connect != nullptr && api->reset != nullptr &&
         api->send_report != nullptr;
}

}  // namespace

fs::path DefaultWirelessRegistrationFile() {
  fs::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = fs::path(home) / ".config";
  }
  return base / "zorv" / "WirelessLinkComponent.ini";
}

int RegisterWirelessComponent(const fs::path& registrationFile, const fs::path& programFolder) {
  std::error_code error;
  if (fs::exists(registrationFile, error)) {
    std::string bytes;
    if (ReadWholeFile(registrationFile, bytes)) return 1;
    LogWarning("wireless link: the registration " + registrationFile.string() + " cannot be read");
    return 0;
  }
  if (error) {
    LogWarning("wireless link: cannot look for the registration " + registrationFile.string() + ": " +
               error.message());
    return 0;
  }
  const fs::path library = programFolder / kWirelessLibraryName;
  if (!fs::is_regular_file(library, error)) {
    LogInfo("wireless link: no component to register");
    return 0;
  }
  // Registered for the next start; this run goes on without the component.
  fs::create_directories(registrationFile.parent_path(), error);
  const std::string text = std::string("[") + kWirelessRegistrationSection + "]\n" +
                           kWirelessRegistrationKey + "=" + fs::absolute(library, error).string() + "\n";
  if (const WriteResult written = WriteFileAtomic(registrationFile, text); !written) {
    LogWarning("wireless link: cannot register the component: " + written.error);
    return 0;
  }
  LogInfo("wireless link: component registered in " + registrationFile.string() + " for the next start");
  return 1;
}

std::shared_ptr<WirelessLinkComponent> LoadWirelessComponent(const fs::path& registrationFile,
                                                             WirelessEventSink sink) {
  std::error_code error;
  if (!fs::exists(registrationFile, error)) return nullptr;
  const fs::path library =
      PrivateProfile::GetString(registrationFile, kWirelessRegistrationSection, kWirelessRegistrationKey);
  // Only a full path: a bare name would be looked up along the library search path.
  if (library.empty() || !library.is_absolute()) {
    LogWarning("wireless link: the registration names no library by its full path");
    return nullptr;
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    LogWarning("wireless link: cannot load " + library.string() + ": " + (why != nullptr ? why : "?"));
    return nullptr;
  }
  const auto entry = reinterpret_cast<ZorvWirelessComponentEntry>(dlsym(handle, kWirelessEntrySymbol));
  const ZorvWirelessComponentApi* api = entry != nullptr ? entry() : nullptr;
  if (!Complete(api)) {
    LogWarning("wireless link: " + library.string() + " is not a wireless link component of this version");
    dlclose(handle);
    return nullptr;
  }
  auto component = std::make_shared<PluginComponent>(handle, api, std::move(sink));
  if (!component->Start()) {
    LogWarning("wireless link: the component in " + library.string() + " did not start");
    return nullptr;
  }
  return component;
}

}  // namespace zorv
