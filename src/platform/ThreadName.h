#pragma once

// Names the calling thread, so that a profiler, `top -H` or a debugger shows which job it
// does ("reader mouse 1", "dispatcher", "apply keyboard"). The system keeps 15 bytes of it.
// Any thread, for itself.

#include <string>
#include <thread>

namespace zorv {

void NameThisThread(const std::string& name);
// Names another thread of the process (one that is still running).
void NameThread(std::thread& thread, const std::string& name);
// The name the calling thread has now (empty when it cannot be read).
std::string ThisThreadName();

}  // namespace zorv
