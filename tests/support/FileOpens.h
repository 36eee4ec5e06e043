#pragma once

// The files of one folder that were opened, as the kernel tells of them (inotify's IN_OPEN):
// every open counts, made by whichever thread, for reading or writing; a write through a
// temporary file opens the temporary name, not the file it replaces.
//
//   test::FileOpens opens(folder);
//   ...                                  // the code under test
//   std::map<std::string, int> n = opens.Take();  // name -> opens since the start or last Take

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace zorv::test {

class FileOpens {
 public:
  explicit FileOpens(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    if (fd_ >= 0) {
      EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder << ": " << std::strerror(errno);
    }
  }
  ~FileOpens() {
    if (fd_ >= 0) close(fd_);
  }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // The files opened since the start or the last Take, by name, with how many times.
  std::map<std::string, int> Take() {
    std::map<std::string, int> opened;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && (event->mask & IN_ISDIR) == 0) ++opened[event->name];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opened;
  }

 private:
  int fd_;
};

}  // namespace zorv::test
