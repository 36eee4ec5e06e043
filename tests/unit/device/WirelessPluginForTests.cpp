// A wireless link component plug-in for the loader's tests. It reports "connected" at once on
// Connect, answers Reset with 7 and a send with the length of its text; a text starting with
// "FAIL" makes the call fail. With ZORV_TEST_PLUGIN_NO_START set it does not start. Loading it
// at all leaves a mark: with ZORV_TEST_PLUGIN_MARK set, its constructor makes that file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "device/WirelessComponentPlugin.h"

namespace {

__attribute__((constructor)) void LeaveMark() {
  if (const char* mark = std::getenv("ZORV_TEST_PLUGIN_MARK")) {
    if (std::FILE* f = std::fopen(mark, "w")) std::fclose(f);
  }
}

struct Component {
  ZorvWirelessReportFn report;
  void* context;
};

void* Create(ZorvWirelessReportFn report, void* context) {
  if (std::getenv("ZORV_TEST_PLUGIN_NO_START") != nullptr) return nullptr;
  return new (std::nothrow) Component{report, context};
}
void Destroy(void* component) { delete static_cast<Component*>(component); }
int Connect(void* component, const char* names, uint64_t window, uint32_t message) {
  auto* c = static_cast<Component*>(component);
  if (std::strncmp(names, "FAIL", 4) == 0) return 0;
  c->report(c->context, window, message, 1, names);
  return 1;
}
int Reset(void*, int16_t* result) {
  *result = 7;
  return 1;
}
int SendReport(void*, const char* hex, int16_t* result) {
  if (std::strncmp(hex, "FAIL", 4) == 0) return 0;
  *result = static_cast<int16_t>(std::strlen(hex));
  return 1;
}

const ZorvWirelessComponentApi kApi = {
    ZORV_WIRELESS_COMPONENT_VERSION, Create, Destroy, Connect, Reset, SendReport};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZorvWirelessComponentApi* zorv_wireless_component() {
  return &kApi;
}
