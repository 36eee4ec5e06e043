#pragma once

// The wireless link component as a plug-in: a shared library that exports
// zorv_wireless_component(), registered by a registration file that names it. The program
// looks the registration up at start-up; when the file is missing or the library does not
// load and start, the component is absent for the whole run and every wireless call is
// skipped. No component ships with the program.
//
// Registration file (an INI file, WirelessLinkComponent.ini in the user's config root, in a
// portable tree its own folder):
//   [WirelessLinkComponent]
//   Library=/absolute/path/of/the/library.so
// The registration only says that the component is wanted: the library loaded is always the
// one in the running program's own folder, found at each start, and only when the registration
// names that very file and nobody but root or this user may change it.
//
// The plug-in reports events (codes and texts, with the window and message it was given at
// connect) through the callback it is given at creation, from any thread; the program hands
// them to the wireless link on its UI thread. It must
// make no call of the callback after destroy() has returned, and its calls must never wait
// for the program's UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "device/WirelessLinkComponent.h"

extern "C" {

#define ZORV_WIRELESS_COMPONENT_VERSION 1u

typedef void (*ZorvWirelessReportFn)(void* context, uint64_t window, uint32_t message, int32_t code,
                                     const char* text);

struct ZorvWirelessComponentApi {
  uint32_t version;  // ZORV_WIRELESS_COMPONENT_VERSION
  // Starts the component; NULL when it cannot start.
  void* (*create)(ZorvWirelessReportFn report, void* context);
  void (*destroy)(void* component);
  // Non-zero when the call succeeded.
  int (*connect)(void* component, const char* deviceNames, uint64_t window, uint32_t message);
  int (*reset)(void* component, int16_t* result);
  int (*send_report)(void* component, const char* hexText, int16_t* result);
};

// The one symbol a plug-in exports.
typedef const ZorvWirelessComponentApi* (*ZorvWirelessComponentEntry)(void);
}

namespace zorv {

inline constexpr const char* kWirelessEntrySymbol = "zorv_wireless_component";
inline constexpr const char* kWirelessRegistrationSection = "WirelessLinkComponent";
inline constexpr const char* kWirelessRegistrationKey = "Library";
// The component's library in the program folder, which the registration check registers.
inline constexpr const char* kWirelessLibraryName = "BLE_Lib.so";

// Where the component's event goes: the window and message it was given at Connect, the
// event code and its text.
using WirelessEventSink =
    std::function<void(uint64_t window, uint32_t message, int32_t code, const std::string& text)>;

// The registration file in a config root: "<configRoot>/WirelessLinkComponent.ini".
std::filesystem::path WirelessRegistrationFile(const std::filesystem::path& configRoot);

// RegisterWirelessComponent: 1 when the component is registered. When the registration file
// does not exist and the program folder holds the component's library, it is registered for
// the next start (the component stays absent in this run) and 1 is returned; 0 when there is
// nothing to register or the registration cannot be written or read.
int RegisterWirelessComponent(const std::filesystem::path& registrationFile,
                              const std::filesystem::path& programFolder);

// The registered component, started; null (absent) when it is not registered, the
// registration names another library than `programFolder`'s own, that library (or its folder)
// is owned by another user than root or this one or may be written by others, it does not
// load or lacks the entry point, or it does not start.
std::shared_ptr<WirelessLinkComponent> LoadWirelessComponent(const std::filesystem::path& registrationFile,
                                                             const std::filesystem::path& programFolder,
                                                             WirelessEventSink sink);

}  // namespace zorv
