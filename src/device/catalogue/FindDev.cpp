#include "device/catalogue/FindDev.h"

#include <algorithm>

#include "device/catalogue/DeviceCatalogue.h"
#include "platform/Log.h"

namespace zorv {

FindDev::FindDev(HidBackend& backend, CatalogueSettings settings)
    : backend_(backend), settings_(std::move(settings)) {}

FindDev::~FindDev() = default;

void FindDev::LoadDeviceCatalogue() { UseCatalogue(ReadDeviceCatalogue(settings_)); }

void FindDev::UseCatalogue(std::vector<DeviceEntry> entries) {
  {
    std::lock_guard lock(liveMutex_);
    entries_ = std::move(entries);
  }
  for (DeviceEntry& entry : entries_) ProbeHidDevice(entry);
}

std::optional<FindDev::Found> FindDev::Probe(const DeviceEntry& entry) {
  Found found;
  for (const HidDeviceInfo& collection : backend_.Enumerate()) {
    if (entry.DevCmpStr == 1 && std::find(entry.DevNames.begin(), entry.DevNames.end(),
                                          collection.productString) == entry.DevNames.end()) {
      continue;
    }
    if (std::find(entry.Vids.begin(), entry.Vids.end(), collection.vendorId) == entry.Vids.end() ||
        entry.Pid != collection.productId || collection.usage != kVendorUsage) {
      continue;
    }
    if (collection.usagePage == kReadUsagePage && !found.read) {
      found.read = backend_.Open(collection);
      if (found.read) found.readCaps = HidCapabilities{collection.usagePage, collection.usage, 0};
    } else if (collection.usagePage == kWriteUsagePage && !found.write) {
      found.write = backend_.Open(collection);
    } else {
      continue;
    }
    if (found.read && found.write) {
      found.path = collection.path;
      return found;
    }
  }
  return std::nullopt;  // what was opened is closed again as `found` goes
}

void FindDev::Commit(DeviceEntry& entry, Found found) {
  std::lock_guard lock(liveMutex_);
  entry.present = 1;
  entry.devicePath = std::move(found.path);
  entry.readHandle = std::move(found.read);
  entry.writeHandle = std::move(found.write);
  entry.readCaps = found.readCaps;
}

void FindDev::MarkRemoved(DeviceEntry& entry) {
  std::shared_ptr<HidDevice> read;
  std::shared_ptr<HidDevice> write;
  {
    std::lock_guard lock(liveMutex_);
    entry.present = 0;
    entry.devicePath.clear();
    read = std::move(entry.readHandle);
    write = std::move(entry.writeHandle);
  }
  // The entry's reader waits on its handle without a time limit: it looks at the entry
  // again and ends. Let go outside the lock: when no reader holds them any more, this
  // closes them.
  if (read) read->WakeRead();
}

bool FindDev::ProbeHidDevice(DeviceEntry& entry) {
  std::optional<Found> found = Probe(entry);
  if (!found) return false;
  LogInfo("device " + entry.UITextName + " found at " + found->path);
  Commit(entry, std::move(*found));
  return true;
}

bool FindDev::Matches(const DeviceEntry& entry, const HidNotice& notice) {
  return std::find(entry.Vids.begin(), entry.Vids.end(), notice.vendorId) != entry.Vids.end() &&
         entry.Pid == notice.productId;
}

bool FindDev::MatchArrivedDevice(const HidNotice& notice) {
  for (DeviceEntry& entry : entries_) {
    if (Matches(entry, notice) && !entry.present && ProbeHidDevice(entry)) return true;
  }
  return false;
}

bool FindDev::CheckRemovedDevice(const HidNotice& notice) {
  for (DeviceEntry& entry : entries_) {
    if (entry.DevNames.empty() || !Matches(entry, notice) || !entry.present) continue;
    // A probe into temporaries: the entry's own handles are left alone.
    if (Probe(entry)) continue;
    LogInfo("device " + entry.UITextName + " removed from " + entry.devicePath);
    MarkRemoved(entry);
    return true;
  }
  return false;
}

int FindDev::OnDeviceChange(const HidNotice& notice) {
  if (notice.kind == HidNotice::Kind::Arrival && MatchArrivedDevice(notice)) {
    lastChange_ = kArrival;
    return 1;
  }
  if (CheckRemovedDevice(notice)) {
    lastChange_ = kRemoval;
    return 1;
  }
  return 0;
}

bool FindDev::IsPresent(size_t index) const {
  std::lock_guard lock(liveMutex_);
  return index < entries_.size() && entries_[index].present != 0;
}

std::shared_ptr<HidDevice> FindDev::ReadHandle(size_t index) const {
  std::lock_guard lock(liveMutex_);
  return index < entries_.size() ? entries_[index].readHandle : nullptr;
}

std::shared_ptr<HidDevice> FindDev::WriteHandle(size_t index) const {
  std::lock_guard lock(liveMutex_);
  return index < entries_.size() ? entries_[index].writeHandle : nullptr;
}

std::optional<FindDev::EntryFacts> FindDev::Facts(size_t index) const {
  std::lock_guard lock(liveMutex_);
  if (index >= entries_.size()) return std::nullopt;
  const DeviceEntry& e = entries_[index];
  return EntryFacts{e.DevType, e.isUSB, e.DevFolder, e.readCaps.inputReportLength};
}

size_t FindDev::EntryCount() const {
  std::lock_guard lock(liveMutex_);
  return entries_.size();
}

}  // namespace zorv
