/*
 * Runs a stored callback whenever Qt's read notifier fires for a descriptor; a negative descriptor
 * creates no notifier, and Active then returns false.
 */
#include "platform/DescriptorWatch.h"

#include <QObject>
#include <QSocketNotifier>

namespace zorv {

struct DescriptorWatch::Impl {
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> onReadable;
};

DescriptorWatch::DescriptorWatch(int fd, std::function<void()> onReadable) : impl_(std::make_unique<Impl>()) {
  if (fd < 0) return;
  impl_->onReadable = std::move(onReadable);
  impl_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  // The lambda keeps the Impl's heap address, and the notifier as context object ends the
  // connection with it.
  Impl* impl = impl_.get();
  QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, impl->notifier.get(), [impl] {
    if (impl->onReadable) impl->onReadable();
  });
}

DescriptorWatch::~DescriptorWatch() = default;

bool DescriptorWatch::Active() const { return impl_->notifier != nullptr; }

}  // namespace zorv
