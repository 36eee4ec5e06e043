/*
 * Finds, checks and loads a shared library that carries wireless reports and events, and wraps its
 * C function table in a C++ object. Registering and loading meet in the INI file: one step writes
 * the library's path there, the other reads it back, compares it with the library in the program
 * folder, checks owner and permissions, opens it, validates the table and starts the component. A
 * missing registration ends the load silently; the later checks log a reason before returning
 * null.
 */
#include "device/WirelessComponentPlugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // destroy is the library's own code, so it must return before dlclose unmaps it. sink_ is
    // still alive here, so events reported during destroy find their context. After a failed
    // create there is nothing to destroy.
    if (component_ != nullptr) api_->destroy(component_);
    dlclose(library_);
  }
  PluginComponent(const PluginComponent&) = delete;
  PluginComponent& operator=(const PluginComponent&) = delete;

  // Must succeed before the other calls, which pass component_ on unchecked.
  bool Start() {
    component_ = api_->create(&PluginComponent::Report, sink_.get());
    return component_ != nullptr;
  }

  bool Connect(const std::string& deviceNames, uint64_t window, uint32_t message) override {
    return api_->connect(component_, deviceNames.c_str(), window, message) != 0;
  }
  std::optional<int16_t> Reset() override {
    int16_t result = 0;
    // The return value tells whether the call worked and result holds the answer, so an answer of
    // 0 stays distinct from a failed call.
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
    // The text is copied into a string, so the plug-in's buffer need not outlive this call; a null
    // text becomes an empty one.
    if (*sink) (*sink)(window, message, code, text != nullptr ? std::string(text) : std::string());
  }

  void* library_;
  const ZorvWirelessComponentApi* api_;
  std::unique_ptr<WirelessEventSink> sink_;  // the plug-in's context: its address never moves
  void* component_ = nullptr;
};

// Why a file may not be trusted to run as this user: owned by another user than root or this
// one, or writable by others than its owner. Empty when it may.
std::string Untrusted(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return path.string() + " cannot be examined";
  if (st.st_uid != 0 && st.st_uid != geteuid()) return path.string() + " belongs to another user";
  // Mode 0775 is refused for its group write bit, while 0755 passes.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path.string() + " may be changed by other users";
  return {};
}

bool Complete(const ZorvWirelessComponentApi* api) {
  // The version is compared first, and a mismatch stops the test before function pointers are read
  // from a table that may be laid out differently.
  return api != nullptr && api->version == ZORV_WIRELESS_COMPONENT_VERSION && api->create != nullptr &&
         api->destroy != nullptr && api->connect != nullptr && api->reset != nullptr &&
         api->send_report != nullptr;
}

}  // namespace

fs::path WirelessRegistrationFile(const fs::path& configRoot) { return configRoot / "WirelessLinkComponent.ini"; }

int RegisterWirelessComponent(const fs::path& registrationFile, const fs::path& programFolder) {
  std::error_code error;
  if (fs::exists(registrationFile, error)) {
    std::string bytes;
    // Being readable is enough here; which library the file names is examined when it is loaded.
    if (ReadWholeFile(registrationFile, bytes)) return 1;
    LogWarning("wireless link: the registration " + registrationFile.string() + " cannot be read");
    return 0;
  }
  // exists also returns false when the lookup itself fails. That must not pass for a missing file,
  // or a new registration would be written.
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
  // The path is made absolute because LoadWirelessComponent rejects a relative one.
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
                                                             const fs::path& programFolder, WirelessEventSink sink) {
  std::error_code error;
  if (!fs::exists(registrationFile, error)) return nullptr;
  const fs::path registered =
      PrivateProfile::GetString(registrationFile, kWirelessRegistrationSection, kWirelessRegistrationKey);
  // Only a full path: a bare name would be looked up along the library search path.
  if (registered.empty() || !registered.is_absolute()) {
    LogWarning("wireless link: the registration names no library by its full path");
    return nullptr;
  }
  // Only the program's own component, whatever the registration names: a registration is a
  // file another program or user may have written.
  const fs::path library = fs::absolute(programFolder / kWirelessLibraryName, error).lexically_normal();
  // equivalent compares the files themselves, not the spelling of their paths, so a link to the
  // program's own library is accepted. On an error it returns false and the load is refused.
  if (!fs::exists(registered, error) || !fs::equivalent(registered, library, error)) {
    LogWarning("wireless link: the registration names " + registered.string() + ", not the program's own component " +
               library.string() + "; nothing is loaded");
    return nullptr;
  }
  // The folder is checked too, since whoever can write to it can replace the library inside.
  for (const fs::path& path : {library, library.parent_path()}) {
    if (const std::string why = Untrusted(path); !why.empty()) {
      LogWarning("wireless link: " + why + "; the component is not loaded");
      return nullptr;
    }
  }
  // RTLD_NOW makes a missing symbol fail here instead of at a later call, and RTLD_LOCAL keeps the
  // library's symbols from being used by libraries loaded afterwards.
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
    // No object owns the handle yet, so it is closed by hand.
    dlclose(handle);
    return nullptr;
  }
  // From here the object owns the handle. If Start fails, dropping the last pointer closes the
  // library, so that path has no dlclose.
  auto component = std::make_shared<PluginComponent>(handle, api, std::move(sink));
  if (!component->Start()) {
    LogWarning("wireless link: the component in " + library.string() + " did not start");
    return nullptr;
  }
  return component;
}

}  // namespace zorv
