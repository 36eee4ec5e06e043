#pragma once

// The catalogue owner: the list of DeviceEntry records in catalogue order, probing of the
// HID bus for each entry, and the matching of arrival and removal notices.
//
// Everything here runs on the UI thread, which is the only one that changes the live
// fields of the entries. Other threads (the input readers) read them only through
// IsPresent() and the handle getters, which take the entries' lock.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/catalogue/CatalogueSettings.h"
#include "device/catalogue/DeviceCatalogue.h"
#include "device/catalogue/DeviceEntry.h"
#include "device/hid/HidBackend.h"

namespace zorv {

inline constexpr uint16_t kReadUsagePage = 0xFF00;   // input reports
inline constexpr uint16_t kWriteUsagePage = 0xFF01;  // feature reports
inline constexpr uint16_t kVendorUsage = 1;

class FindDev {
 public:
  enum Change { kArrival = 0, kRemoval = 1 };

  FindDev(HidBackend& backend, CatalogueSettings settings);
  virtual ~FindDev();
  FindDev(const FindDev&) = delete;
  FindDev& operator=(const FindDev&) = delete;

  // Reads the catalogue archive and probes every entry. Called once, at start. A first
  // extraction leaves its flush for FlushCatalogue.
  void LoadDeviceCatalogue();
  // Flushes what the catalogue's extraction wrote and records it (after the first paint).
  void FlushCatalogue() { catalogueFlush_.Run(); }
  // Takes a catalogue that is already read (tests, tools) and probes every entry.
  void UseCatalogue(std::vector<DeviceEntry> entries);

  // Searches the present HID collections for the entry's device and opens its read and
  // write collections. Only a complete find changes the entry: then it is present with
  // the path and both handles. A failed probe leaves the entry as it was.
  bool ProbeHidDevice(DeviceEntry& entry);

  // 1 when an entry changed (LastChange() tells how, LastEntry() which), else 0. An arrival
  // that matches nothing also goes through the removal check. A removal is matched by the
  // node's path, so that of two identical devices the one that left is the one marked
  // absent; when the entry's device left and an identical one is still there, the entry
  // takes that one.
  // Whatever the notice, a present entry of its ids whose handles died (its device went out,
  // and may be back at the same path, before the notices were handled) is opened anew: an
  // arrival when its device (the same nodes first) or a twin is there, else a removal.
  int OnDeviceChange(const HidNotice& notice);
  bool MatchArrivedDevice(const HidNotice& notice);
  bool CheckRemovedDevice(const HidNotice& notice);
  bool RenewDeadEntry(const HidNotice& notice);
  Change LastChange() const { return lastChange_; }
  // The index of the entry the last change was about.
  size_t LastEntry() const { return lastEntry_; }

  // The list, for the UI thread.
  const std::vector<DeviceEntry>& entries() const { return entries_; }

  // For any thread. A handle stays usable while someone holds it; the device is closed
  // when its entry and every holder have let go.
  bool IsPresent(size_t index) const;
  std::shared_ptr<HidDevice> ReadHandle(size_t index) const;
  std::shared_ptr<HidDevice> WriteHandle(size_t index) const;
  // What the input readers and the event dispatcher need of an entry; nothing when the
  // catalogue has no entry of that index.
  struct EntryFacts {
    DeviceKind kind = DeviceKind::None;
    int isUSB = 0;
    std::string devFolder;
    int inputReportLength = 0;
    std::vector<uint8_t> inputReportIds;  // of the read collection; empty: every report counts
  };
  std::optional<EntryFacts> Facts(size_t index) const;
  size_t EntryCount() const;

 private:
  struct Found {
    std::string path;
    std::vector<std::string> nodePaths;
    std::shared_ptr<HidDevice> read;
    std::shared_ptr<HidDevice> write;
    HidCapabilities readCaps;
  };
  // Collections at one of `preferred` (paths) are tried first.
  std::optional<Found> Probe(const DeviceEntry& entry, const std::vector<std::string>& preferred = {});
  void Commit(DeviceEntry& entry, Found found);
  void MarkRemoved(DeviceEntry& entry);
  static bool Matches(const DeviceEntry& entry, const HidNotice& notice);
  // The collection is one of the entry's device (ids, usage and, when asked, the name).
  static bool Accepts(const DeviceEntry& entry, const HidDeviceInfo& collection);

  HidBackend& backend_;
  const CatalogueSettings settings_;
  CatalogueFlush catalogueFlush_;
  std::vector<DeviceEntry> entries_;
  Change lastChange_ = kArrival;
  size_t lastEntry_ = 0;
  mutable std::mutex liveMutex_;  // guards the live fields of entries_ against readers
};

}  // namespace zorv
