#pragma once

// The kind of a device: one type for the catalogue's entries, the requests the transport
// sends and the pages the window shows. A number for a kind exists only where it crosses a
// file (the catalogue's "DevType") or a frame.

#include <cstdint>

namespace zorv {

// None: a catalogue entry of no kind this program serves (or no entry at all).
enum class DeviceKind : uint8_t { None = 0, Mouse = 1, Keyboard = 2 };

// The catalogue's "DevType" number: 1 mouse, 2 keyboard; anything else is of no kind served.
constexpr DeviceKind DeviceKindFromCatalogue(int code) {
  return code == 1 ? DeviceKind::Mouse : code == 2 ? DeviceKind::Keyboard : DeviceKind::None;
}
constexpr int CatalogueCode(DeviceKind kind) { return static_cast<int>(kind); }

}  // namespace zorv
