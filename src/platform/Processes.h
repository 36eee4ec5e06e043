#pragma once

// The running processes, read from /proc: the stand-in for a snapshot of the system's
// process list.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zorv {

struct ProcessEntry {
  int pid = 0;
  // The file name of the process's program: the last part of /proc/<pid>/exe, or, when
  // that link cannot be read (another user's process), the kernel's name of the process.
  std::string exeName;
  uid_t user = 0;  // the user the process runs as (its effective user)
};

// Every process in ascending id order; nothing when /proc cannot be read.
std::optional<std::vector<ProcessEntry>> ListProcesses();

}  // namespace zorv
