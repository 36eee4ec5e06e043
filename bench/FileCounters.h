#pragma once

// What a benchmark's code hands the disk: the bytes it writes (wchar of /proc/self/io: every
// byte given to write(), to whatever file) and the flushes it asks for (fsync, fdatasync and
// syncfs, which this header defines for the benchmark's executable: each call is counted,
// then made). Include it in one source of an executable only.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

namespace zorv::bench {

inline std::atomic<int64_t> flushCalls{0};

inline int64_t BytesWrittenSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// The bytes written and the flushes made between its start and Take.
class FileCounts {
 public:
  FileCounts() : bytes_(BytesWrittenSoFar()), flushes_(flushCalls.load()) {}
  struct Taken {
    int64_t bytes = 0;
    int64_t flushes = 0;
  };
  Taken Take() const { return {BytesWrittenSoFar() - bytes_, flushCalls.load() - flushes_}; }

 private:
  int64_t bytes_;
  int64_t flushes_;
};

}  // namespace zorv::bench

extern "C" int fsync(int fd) {
  ++zorv::bench::flushCalls;
  return static_cast<int>(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  ++zorv::bench::flushCalls;
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
extern "C" int syncfs(int fd) noexcept {
  ++zorv::bench::flushCalls;
  return static_cast<int>(syscall(SYS_syncfs, fd));
}
