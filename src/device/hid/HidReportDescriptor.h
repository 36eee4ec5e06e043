#pragma once

// What a HID report descriptor says about one top-level collection: the ids of the input
// reports declared inside it. On Linux one hidraw node delivers the input reports of every
// collection of its interface (keyboard, consumer keys, the vendor collection); the report
// id tells them apart.

#include <cstdint>
#include <span>
#include <vector>

namespace zorv {

// The ids (ascending, each once) of the input reports that the top-level collections with
// this usage page and usage declare. Empty when there is no such collection or its reports
// carry no id. A descriptor that ends in the middle of an item is read up to that item.
std::vector<uint8_t> InputReportIds(std::span<const uint8_t> descriptor, uint16_t usagePage, uint16_t usage);

}  // namespace zorv
