/*
 * Sets and reads the names of threads through pthread calls, cutting each name to the length the
 * system accepts.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

namespace zorv {

namespace {
constexpr size_t kMaxNameBytes = 15;  // the system's limit, without the closing zero
}

void NameThisThread(const std::string& name) {
  // Linux refuses a longer name outright instead of shortening it, so the cut comes first.
  const std::string kept = name.substr(0, kMaxNameBytes);
  pthread_setname_np(pthread_self(), kept.c_str());
}

void NameThread(std::thread& thread, const std::string& name) {
  const std::string kept = name.substr(0, kMaxNameBytes);
  pthread_setname_np(thread.native_handle(), kept.c_str());
}

std::string ThisThreadName() {
  char name[kMaxNameBytes + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

}  // namespace zorv
