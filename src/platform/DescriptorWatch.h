#pragma once

// Calls a function on the UI thread whenever a file descriptor has something to read (the
// HID backend's arrival and removal notices). Needs the Qt application; works inside modal
// runs as well.

#include <functional>
#include <memory>

namespace zorv {

class DescriptorWatch {
 public:
  // A negative descriptor watches nothing.
  DescriptorWatch(int fd, std::function<void()> onReadable);
  ~DescriptorWatch();
  DescriptorWatch(const DescriptorWatch&) = delete;
  DescriptorWatch& operator=(const DescriptorWatch&) = delete;

  bool Active() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorv
