#include "device/catalogue/FindDev.h"

#include <algorithm>

#include "device/catalogue/DeviceCatalogue.h"
#include "platform/Log.h"

namespace zorv {

FindDev::FindDev(HidBackend& backend, CatalogueSettings settings)
    : backend_(backend), settings_(std::move(settings)) {}

FindDev::~FindDev() = default;

void FindDev::LoadDeviceCatalogue() { UseCatalogue(ReadDeviceCatalogue(settings_, &catalogueFlush_)); }

void FindDev::UseCatalogue(std::vector<DeviceEntry> entries) {
  {
    std::lock_guard lock(liveMutex_);
    entries_ = std::move(entries);
  }
  for (DeviceEntry& entry : entries_) ProbeHidDevice(entry);
}

std::optional<FindDev::Found> FindDev::Probe(const DeviceEntry& entry, const std::vector<std::string>& preferred) {
  Found found;
  std::vector<HidDeviceInfo> collections = backend_.Enumerate();
  std::stable_partition(collections.begin(), collections.end(), [&](const HidDeviceInfo& c) {
    return std::find(preferred.begin(), preferred.end(), c.path) != preferred.end();
  });
  for (const HidDeviceInfo& collection : collections) {
    if (!Accepts(entry, collection)) continue;
    if (collection.usagePage == kReadUsagePage && !found.read) {
      found.read = backend_.Open(collection);
      if (!found.read) continue;
      found.readCaps = HidCapabilities{collection.usagePage, collection.usage, 0, collection.inputReportIds};
    } else if (collection.usagePage == kWriteUsagePage && !found.write) {
      found.write = backend_.Open(collection);
      if (!found.write) continue;
    } else {
      continue;
    }
    if (std::find(found.nodePaths.begin(), found.nodePaths.end(), collection.path) == found.nodePaths.end())
      found.nodePaths.push_back(collection.path);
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
  entry.nodePaths = std::move(found.nodePaths);
  entry.readHandle = std::move(found.read);
  entry.writeHandle = std::move(found.write);
  entry.readCaps = found.readCaps;
  ++entry.openings;
}

void FindDev::MarkRemoved(DeviceEntry& entry) {
  std::shared_ptr<HidDevice> read;
  std::shared_ptr<HidDevice> write;
  {
    std::lock_guard lock(liveMutex_);
    entry.present = 0;
    entry.devicePath.clear();
    entry.nodePaths.clear();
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
  for (size_t i = 0; i < entries_.size(); ++i) {
    DeviceEntry& entry = entries_[i];
    if (Matches(entry, notice) && !entry.present && ProbeHidDevice(entry)) {
      lastEntry_ = i;
      return true;
    }
  }
  return false;
}

bool FindDev::RenewDeadEntry(const HidNotice& notice) {
  const auto dead = [](const std::shared_ptr<HidDevice>& handle) { return !handle || !handle->Attached(); };
  for (size_t i = 0; i < entries_.size(); ++i) {
    DeviceEntry& entry = entries_[i];
    if (!entry.present || !Matches(entry, notice) || (!dead(entry.readHandle) && !dead(entry.writeHandle))) continue;
    // Its own nodes first: of two identical devices, the one that came back keeps the entry.
    std::optional<Found> found = Probe(entry, entry.nodePaths);
    // An entry without device names is never marked absent.
    if (!found && entry.DevNames.empty()) continue;
    LogInfo("device " + entry.UITextName + " went out at " + entry.devicePath);
    const bool sameNodes = found && std::find(entry.nodePaths.begin(), entry.nodePaths.end(), found->path) !=
                                        entry.nodePaths.end();
    MarkRemoved(entry);
    lastEntry_ = i;
    if (!found) {
      lastChange_ = kRemoval;
      return true;
    }
    LogInfo("device " + entry.UITextName + " opened anew at " + found->path);
    Commit(entry, std::move(*found));
    // Back at its own nodes it arrived again; at a twin's, a twin takes the place of a device
    // that left.
    lastChange_ = sameNodes ? kArrival : kRemoval;
    return true;
  }
  return false;
}

bool FindDev::Accepts(const DeviceEntry& entry, const HidDeviceInfo& collection) {
  if (entry.DevCmpStr == 1 && std::find(entry.DevNames.begin(), entry.DevNames.end(), collection.productString) ==
                                  entry.DevNames.end()) {
    return false;
  }
  return std::find(entry.Vids.begin(), entry.Vids.end(), collection.vendorId) != entry.Vids.end() &&
         entry.Pid == collection.productId && collection.usage == kVendorUsage;
}

bool FindDev::CheckRemovedDevice(const HidNotice& notice) {
  std::optional<std::vector<HidDeviceInfo>> present;  // enumerated once, when needed
  const auto enumerated = [&]() -> const std::vector<HidDeviceInfo>& {
    if (!present) present = backend_.Enumerate();
    return *present;
  };
  const auto nodeThere = [&](const std::string& node) {
    return std::any_of(enumerated().begin(), enumerated().end(),
                       [&](const HidDeviceInfo& c) { return c.path == node; });
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    DeviceEntry& entry = entries_[i];
    if (entry.DevNames.empty() || !Matches(entry, notice) || !entry.present) continue;
    bool gone = false;
    if (entry.nodePaths.empty()) {
      // Nothing tells its nodes apart: gone when no device of its kind is found any more (a
      // probe into temporaries leaves the entry's own handles alone).
      gone = !Probe(entry);
    } else if (notice.kind == HidNotice::Kind::Removal && !notice.path.empty()) {
      // The node that left must be one of the entry's own: an identical device leaving
      // leaves this one alone.
      gone = std::find(entry.nodePaths.begin(), entry.nodePaths.end(), notice.path) != entry.nodePaths.end() &&
             !nodeThere(notice.path);
    } else {
      gone = !std::all_of(entry.nodePaths.begin(), entry.nodePaths.end(), nodeThere);
    }
    if (!gone) continue;
    LogInfo("device " + entry.UITextName + " removed from " + entry.devicePath);
    MarkRemoved(entry);
    lastEntry_ = i;
    // An identical device that is still plugged in takes the entry's place.
    const bool twin = std::any_of(enumerated().begin(), enumerated().end(),
                                  [&](const HidDeviceInfo& c) { return Accepts(entry, c); });
    if (twin && ProbeHidDevice(entry)) LogInfo("device " + entry.UITextName + " now used at " + entry.devicePath);
    return true;
  }
  return false;
}

int FindDev::OnDeviceChange(const HidNotice& notice) {
  if (RenewDeadEntry(notice)) return 1;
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
  return EntryFacts{e.kind, e.isUSB, e.DevFolder, e.readCaps.inputReportLength, e.readCaps.inputReportIds};
}

size_t FindDev::EntryCount() const {
  std::lock_guard lock(liveMutex_);
  return entries_.size();
}

}  // namespace zorv
