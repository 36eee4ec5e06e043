/*
 * Drives a device link against simulated keyboard and mouse firmware and checks the exact reports,
 * the pauses between them and the values that end up in the request block. A test fills the block
 * of one device kind, calls a write or read on the link, then compares the frames the simulated
 * device received with the expected command, sub-command, address, length and data. Blocks, batch,
 * clock and frame logs are shared state that outlives a single call, so a test resets or drains
 * them before it measures the next one. Reads are covered wired and wireless, with faulty replies
 * and with a device that vanishes. Macro bytes are tested as runs split into pieces of 32.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "DeviceTestSupport.h"

namespace zorv {
namespace {

using test::WireFrame;
using testing::ElementsAre;

constexpr DeviceKind kKb = DeviceKind::Keyboard;
constexpr DeviceKind kMouse = DeviceKind::Mouse;

// Four bytes because each key occupies four bytes in the device's key table: key 3 starts at 12,
// key 159 at 636.
const std::array<uint8_t, 4> kAction = {0x0A, 0x01, 0x05, 0x00};

// Consecutive values differ, so a piece sent from the wrong offset shows up in a comparison.
// Values wrap at 256: a run of 512 that starts at 1 reaches 255, then goes on with 0.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// The result and the frames are checked independently, because a write can send something and
// still answer 0: the lighting modes 0 and 9 send their header and return 0. An empty frame list
// means the device must receive nothing.
struct WriteCase {
  const char* name;
  DeviceKind kind;
  std::function<void(DeviceRequestBlock&, KeyActionBatch&)> fill;
  bool batch;
  int result;
  std::vector<WireFrame> frames;
};

// Adds a table-driven write check to the shared fixture, which supplies the link, the simulated
// devices and the recording clock.
class DeviceLinkTest : public test::LinkFixture {
 protected:
  // Runs one write and checks the exact reports the device received and the pauses.
  void CheckWrite(const WriteCase& c) {
    SCOPED_TRACE(c.name);
    DeviceRequestBlock& block = link_.Block(c.kind);
    // Starts from a blank block so that a field set by the previous case cannot leak into this
    // one. The batch is not reset here, so its actions carry over from case to case.
    block = DeviceRequestBlock{};
    c.fill(block, link_.Batch());
    clock_.Clear();
    // The expected sequence number has to be taken before the write, which advances it. The cast
    // makes 255 be followed by 0, as in a one-byte counter.
    const uint8_t seq = static_cast<uint8_t>(link_.transport().Sequence() + 1);
    EXPECT_EQ(link_.DeviceWrite(c.kind, c.batch), c.result);
    EXPECT_EQ(TakeFrames(c.kind), Expect(c.frames, seq));
    // One pause of 50 ms per frame sent; a refused write has no frames and must not pause at all.
    EXPECT_EQ(clock_.Pauses(), std::vector<int>(c.frames.size(), 50));
    // The other device must stay silent, which catches a write routed to the wrong handle.
    const DeviceKind other = c.kind == kKb ? kMouse : kKb;
    EXPECT_TRUE(TakeFrames(other).empty());
  }
};

TEST_F(DeviceLinkTest, EveryWriteSendsItsFrames) {
  // The lighting header is 25 bytes long: the mode, then the mask 0x01FF in little-endian order as
  // FF 01, then zeros. The parameters and colours travel in the separate record.
  std::vector<uint8_t> light(25, 0);
  light[0] = 0x43;
  light[1] = 0xFF;
  light[2] = 0x01;
  // The record fills 25 bytes exactly: four parameter bytes plus seven colours of three bytes
  // each.
  std::vector<uint8_t> record = {1, 2, 3, 4};
  for (int k = 0; k < 7; ++k) {
    // COLORREF 0x00BBGGRR with R = 0x10 + k, G = 0x20 + k, B = 0x30 + k goes as G, R, B.
    record.insert(record.end(), {static_cast<uint8_t>(0x20 + k), static_cast<uint8_t>(0x10 + k),
                                 static_cast<uint8_t>(0x30 + k)});
  }
  // Only the mode varies between the lighting cases, so the difference in frames comes from the
  // mode: 0x43 is followed by a record, 0 and 9 are not.
  const auto fillLighting = [](uint8_t mode) {
    return [mode](DeviceRequestBlock& b, KeyActionBatch&) {
      b.opcode = 9;
      b.lighting.mode = mode;
      b.lighting.modeMask = 0x01FF;
      b.lighting.p0 = 1;
      b.lighting.p1 = 2;
      b.lighting.p2 = 3;
      b.lighting.p3 = 4;
      // Adding 0x010101 per step raises red, green and blue by one each. With k up to 6 no channel
      // carries into the next, so every colour byte stays predictable.
      for (int k = 0; k < 7; ++k) b.lighting.colors[k] = 0x302010u + 0x010101u * k;
    };
  };
  // The address is the key's position in its layer times 4, and the sub-command is the layer. Key
  // 159 gives 159 × 4 = 636 on layer 0, key 160 restarts at 0 on layer 1, and key 319 gives 636
  // there. Scroll key 11 becomes key 1 of layer 1, address 4. The scroll flag with key 2 is
  // refused.
  const auto keyAction = [](uint8_t opcode, uint16_t index, uint32_t scroll) {
    return [=](DeviceRequestBlock& b, KeyActionBatch&) {
      b.opcode = opcode;
      b.keyIndex = index;
      b.scrollKey = scroll;
      b.keyAction = kAction;
    };
  };
  const std::vector<uint8_t> act(kAction.begin(), kAction.end());
  // Modes without a record still send the mask in bytes 1 and 2, so both header-only frames share
  // this base and differ in byte 0 alone.
  std::vector<uint8_t> header0(25, 0);
  header0[1] = 0xFF;
  header0[2] = 0x01;
  std::vector<uint8_t> header9 = header0;
  header9[0] = 9;

  // Each expected frame lists command, sub-command, address, length and data. The cases run in
  // this order, and the last one depends on the batch actions left by the one before it.
  const std::vector<WriteCase> cases = {
      {"stamp of slot 2, big-endian",
       kKb,
       [](auto& b, auto&) {
         // A stamp takes two bytes, so slot 2 is written at address 4. The other stamps hold
         // different values to show that just the selected slot's stamp is sent.
         b.opcode = 2, b.subCommand = 1, b.slot = 2;
         b.stamps = {0x1111, 0x2222, 0xA1B2, 0x4444};
       },
       false,
       1,
       {{0x02, 1, 4, 2, {0xA1, 0xB2}}}},
      {"stamp of a slot that does not exist",
       kKb,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 1, b.slot = 4; },
       false,
       0,
       {}},
      {"select slot",
       kMouse,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 2, b.slot = 1; },
       false,
       1,
       {{0x02, 2, 0, 1, {1}}}},
      {"sleep time, little-endian",
       kKb,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 3, b.sleepSeconds = 600; },
       false,
       1,
       {{0x02, 3, 0, 2, {0x58, 0x02}}}},
      {"power-down time",
       kMouse,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 4, b.powerDownSeconds = 1800; },
       false,
       1,
       {{0x02, 4, 0, 2, {0x08, 0x07}}}},
      {"line and ripple flags",
       kMouse,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 5, b.lineFlags = 3; },
       false,
       1,
       {{0x02, 5, 0, 1, {3}}}},
      {"lift-off code",
       kMouse,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 6, b.liftOffCode = 2; },
       false,
       1,
       {{0x02, 6, 0, 1, {2}}}},
      {"charge count is read only",
       kMouse,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 7; },
       false,
       0,
       {}},
      {"settings sub-command 8",
       kMouse,
       [](auto& b, auto&) { b.opcode = 2, b.subCommand = 8; },
       false,
       0,
       {}},
      {"polling rate",
       kMouse,
       [](auto& b, auto&) { b.opcode = 3, b.pollingRate = 4; },
       false,
       1,
       {{0x03, 0, 0, 1, {4}}}},
      {"keyboard key 159", kKb, keyAction(4, 159, 0), false, 1, {{0x04, 0, 636, 4, act}}},
      {"keyboard key 160 is the Fn layer", kKb, keyAction(4, 160, 0), false, 1, {{0x04, 1, 0, 4, act}}},
      {"keyboard key 319", kKb, keyAction(4, 319, 0), false, 1, {{0x04, 1, 636, 4, act}}},
      {"keyboard key 320 is refused", kKb, keyAction(4, 320, 0), false, 0, {}},
      {"mouse key 15", kMouse, keyAction(4, 15, 0), false, 1, {{0x04, 0, 60, 4, act}}},
      {"mouse key 16 is refused", kMouse, keyAction(4, 16, 0), false, 0, {}},
      {"scroll key 1", kKb, keyAction(5, 1, 1), false, 1, {{0x05, 0, 4, 4, act}}},
      {"Fn scroll key 11 on the mouse", kMouse, keyAction(5, 11, 1), false, 1, {{0x05, 1, 4, 4, act}}},
      {"scroll flag with key 2 is refused", kKb, keyAction(4, 2, 1), false, 0, {}},
      {"DPI table",
       kMouse,
       [](auto& b, auto&) {
         // The mask and count lead the 20-byte table, the eight two-byte stage values follow, and
         // the stage bits come after them in byte 18 with a zero behind.
         b.opcode = 6, b.stageMask = 0x05, b.stageCount = 3, b.stageBits = 0x31;
         // Stage values go out as little-endian 16-bit numbers: 400 is 0x0190 and becomes 90 01.
         // The value 0x12345 does not fit and loses its upper part, leaving 0x2345, sent as 45 23.
         b.stageValues = {400, 800, 1600, 3200, 0x12345, 0, 0, 0xFFFF};
       },
       false,
       1,
       {{0x06, 0, 0, 20, {0x05, 3,    0x90, 0x01, 0x20, 0x03, 0x40, 0x06, 0x80, 0x0C,
                          0x45, 0x23, 0,    0,    0,    0,    0xFF, 0xFF, 0x31, 0x00}}}},
      {"DPI colours as green, red, blue",
       kMouse,
       [](auto& b, auto&) {
         b.opcode = 7;
         // Eight colours of three bytes make 24. 0x00563412 has red 0x12, green 0x34 and blue
         // 0x56, so it is sent as 34 12 56; pure red in the last place puts FF in the middle byte
         // of its triple.
         b.stageColors = {0x00563412, 0x00FF0000, 0, 0, 0, 0, 0, 0x000000FF};
       },
       false,
       1,
       {{0x07, 0, 0, 24, {0x34, 0x12, 0x56, 0x00, 0x00, 0xFF, 0, 0, 0, 0, 0,    0,
                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0xFF, 0}}}},
      {"lighting mode 0x43: header and the record at 75",
       kKb,
       fillLighting(0x43),
       false,
       1,
       {{0x09, 0, 0, 25, light}, {0x09, 0, 75, 25, record}}},
      {"lighting mode 0: header only", kMouse, fillLighting(0), false, 0, {{0x09, 0, 0, 25, header0}}},
      {"lighting mode 9: header only", kKb, fillLighting(9), false, 0, {{0x09, 0, 0, 25, header9}}},
      {"value 1",
       kKb,
       [](auto& b, auto&) { b.opcode = 0x0A, b.subCommand = 1, b.value1 = 7, b.value5 = 9; },
       false,
       1,
       {{0x0A, 1, 0, 1, {7}}}},
      {"value 5",
       kKb,
       [](auto& b, auto&) { b.opcode = 0x0A, b.subCommand = 5, b.value1 = 7, b.value5 = 9; },
       false,
       1,
       {{0x0A, 5, 0, 1, {9}}}},
      {"value 3 is not sent", kKb, [](auto& b, auto&) { b.opcode = 0x0A, b.subCommand = 3; }, false, 0, {}},
      {"eight bytes",
       kKb,
       [](auto& b, auto&) {
         b.opcode = 0x70, b.subCommand = 1;
         for (int i = 0; i < 8; ++i) b.bytes8[i] = static_cast<uint8_t>(0x80 + i);
       },
       false,
       1,
       {{0x70, 1, 0, 8, Bytes(8, 0x80)}}},
      {"sixteen bytes",
       kKb,
       [](auto& b, auto&) {
         b.opcode = 0x70, b.subCommand = 2;
         for (int i = 0; i < 16; ++i) b.bytes16[i] = static_cast<uint8_t>(0x40 + i);
       },
       false,
       1,
       {{0x70, 2, 0, 16, Bytes(16, 0x40)}}},
      {"0x70 sub-command 3", kKb, [](auto& b, auto&) { b.opcode = 0x70, b.subCommand = 3; }, false, 0, {}},
      {"0x71 whatever the sub-command",
       kMouse,
       [](auto& b, auto&) {
         // The sub-command 9 is deliberately not the one expected in the frame: this opcode goes
         // out with sub-command 1 and the eight-byte field regardless.
         b.opcode = 0x71, b.subCommand = 9;
         for (int i = 0; i < 8; ++i) b.bytes8[i] = static_cast<uint8_t>(0x80 + i);
       },
       false,
       1,
       {{0x71, 1, 0, 8, Bytes(8, 0x80)}}},
      {"unknown opcode", kKb, [](auto& b, auto&) { b.opcode = 0x42; }, false, 0, {}},
      {"wireless connect without a component", kKb, [](auto& b, auto&) { b.opcode = 1; }, false, 0, {}},
      {"wireless reset without a component", kKb, [](auto& b, auto&) { b.opcode = 0x81; }, false, 0, {}},
      {"batch of eight actions ignores the opcode",
       kKb,
       [](auto& b, auto& batch) {
         // Sent as a plain write, this opcode is refused. The batch flag takes precedence and the
         // frame goes out as command 4.
         b.opcode = 0x42;
         // Key 152 starts at 152 × 4 = 608, and eight actions of four bytes end at 640, exactly
         // the end of the 160-key layer.
         batch.startIndex = 152;
         // The next case sets just the start index and expects these same 32 bytes again. Its
         // index 168 is key 8 of the second layer, so its address is 8 × 4 = 32.
         for (int i = 0; i < 32; ++i) batch.actions[i] = static_cast<uint8_t>(i + 1);
       },
       true,
       1,
       {{0x04, 0, 608, 32, Bytes(32, 1)}}},
      {"batch on the Fn layer",
       kKb,
       [](auto&, auto& batch) { batch.startIndex = 168; },
       true,
       1,
       {{0x04, 1, 32, 32, Bytes(32, 1)}}},
  };
  for (const auto& c : cases) CheckWrite(c);
  // The last data byte of a full batch is the report's last byte.
  link_.Batch().startIndex = 0;
  link_.DeviceWrite(kKb, true);
  // Nine bytes of the report precede the data, so the 32nd data byte sits at index 9 + 31 = 40.
  // The actions still hold 1 to 32, hence the value 32.
  EXPECT_EQ(keyboard_->Frames().back().report[40], 32);
}

// Expected requests use the block's opcode with the top bit set: opcode 1 is asked as 0x81 and
// 0x70 as 0xF0. The check runs on the block after the reply has been stored.
struct ReadCase {
  const char* name;
  DeviceKind kind;
  std::function<void(DeviceRequestBlock&)> fill;
  std::vector<WireFrame> requests;
  std::function<void(const DeviceRequestBlock&)> check;
};

TEST_F(DeviceLinkTest, EveryReadStoresTheReply) {
  // What the devices hold.
  keyboard_->EditState([](FirmwareState& s) {
    s.linkState = 1, s.battery = 0xE4, s.statusValue = 0x21;
    s.stamps = {0x0102, 0xA1B2, 0xFFFE, 0x0000};
    // Slot 1 is made active so that the per-slot settings below, placed in slots[1], are the ones
    // the device answers with.
    s.activeSlot = 1;
    s.sleepSeconds = 0x0258, s.powerDownSeconds = 0x0708, s.lineFlags = 3, s.liftOffCode = 2,
    s.chargeCount = 17;
    s.value1 = 0x11, s.value5 = 0x55;
    for (int i = 0; i < 8; ++i) s.bytes8[i] = static_cast<uint8_t>(0x80 + i);
    for (int i = 0; i < 16; ++i) s.bytes16[i] = static_cast<uint8_t>(0x40 + i);
    FirmwareSlot& slot = s.slots[1];
    slot.pollingRate = 2;
    slot.keys = {};
    // Offset 12 is key 3 times four bytes; the scroll action below lands at offset 4 for scroll
    // key 1. These match the addresses the two key cases expect.
    std::copy(kAction.begin(), kAction.end(), slot.keys.begin() + 12);
    std::copy(kAction.begin(), kAction.end(), slot.scrollKeys.begin() + 4);
    slot.dpiTable = {0x05, 3, 0x90, 0x01, 0x20, 0x03, 0x40, 0x06, 0x80, 0x0C};
    slot.dpiColors = {0x34, 0x12, 0x56};
    const uint8_t header[] = {0x43, 0xFF, 0x01};
    std::copy(std::begin(header), std::end(header), slot.lighting.begin());
    const uint8_t rec[] = {5, 1, 2, 0x7F, 0x34, 0x12, 0x56};
    // Offset 75 is record 3, at 25 bytes per record. It holds the four parameters first and then
    // one colour in green, red, blue order.
    std::copy(std::begin(rec), std::end(rec), slot.lighting.begin() + 75);
  });
  // Sub-command and address show where each value is read from. The key action case sets the
  // scroll flag with key 3 under opcode 4, and the read still asks for address 12; the flag does
  // not block it as it does a write.
  const std::vector<ReadCase> cases = {
      {"status",
       kKb,
       [](auto& b) { b.opcode = 1; },
       {{0x81, 0, 0, 3, {}}},
       [](const auto& b) {
         EXPECT_EQ(b.linkState, 1u);
         EXPECT_EQ(b.battery, 0xE4u);
         EXPECT_EQ(b.statusValue, 0x21u);
       }},
      {"four stamps, big-endian",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 1; },
       {{0x82, 1, 0, 8, {}}},
       [](const auto& b) { EXPECT_THAT(b.stamps, ElementsAre(0x0102, 0xA1B2, 0xFFFE, 0x0000)); }},
      {"slot",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 2; },
       {{0x82, 2, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.slot, 1); }},
      {"sleep time",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 3; },
       {{0x82, 3, 0, 2, {}}},
       [](const auto& b) { EXPECT_EQ(b.sleepSeconds, 600); }},
      {"power-down time",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 4; },
       {{0x82, 4, 0, 2, {}}},
       [](const auto& b) { EXPECT_EQ(b.powerDownSeconds, 1800); }},
      {"line flags",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 5; },
       {{0x82, 5, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.lineFlags, 3); }},
      {"lift-off",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 6; },
       {{0x82, 6, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.liftOffCode, 2); }},
      {"charge count",
       kKb,
       [](auto& b) { b.opcode = 2, b.subCommand = 7; },
       {{0x82, 7, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.chargeCount, 17); }},
      {"polling rate",
       kKb,
       [](auto& b) { b.opcode = 3; },
       {{0x83, 0, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.pollingRate, 2); }},
      {"key action 3",
       kKb,
       [](auto& b) { b.opcode = 4, b.keyIndex = 3, b.scrollKey = 1; },
       {{0x84, 0, 12, 4, {}}},
       [](const auto& b) { EXPECT_EQ(b.keyAction, kAction); }},
      {"scroll key 1",
       kKb,
       [](auto& b) { b.opcode = 5, b.keyIndex = 1, b.scrollKey = 1; },
       {{0x85, 0, 4, 4, {}}},
       [](const auto& b) { EXPECT_EQ(b.keyAction, kAction); }},
      {"DPI table, one byte per stage",
       kKb,
       [](auto& b) { b.opcode = 6; },
       {{0x86, 0, 0, 20, {}}},
       [](const auto& b) {
         EXPECT_EQ(b.stageMask, 0x05);
         EXPECT_EQ(b.stageCount, 3);
         // These are the low bytes of the little-endian pairs stored above: 90 01 is read as 0x90
         // and 20 03 as 0x20.
         EXPECT_THAT(b.stageValues, ElementsAre(0x90, 0x20, 0x40, 0x80, 0, 0, 0, 0));
       }},
      {"DPI colours",
       kKb,
       [](auto& b) { b.opcode = 7; },
       {{0x87, 0, 0, 24, {}}},
       [](const auto& b) { EXPECT_THAT(b.stageColors, ElementsAre(0x00563412u, 0, 0, 0, 0, 0, 0, 0)); }},
      {"lighting header then record",
       kKb,
       [](auto& b) { b.opcode = 9; },
       {{0x89, 0, 0, 25, {}}, {0x89, 0, 3 * 25, 25, {}}},  // the record of 0x43 without bit 6
       [](const auto& b) {
         EXPECT_EQ(b.lighting.mode, 0x43);
         EXPECT_EQ(b.lighting.modeMask, 0x01FF);
         EXPECT_EQ(b.lighting.p0, 5);
         EXPECT_EQ(b.lighting.p3, 0x7F);
       }},
      {"value 1",
       kKb,
       [](auto& b) { b.opcode = 0x0A, b.subCommand = 1; },
       {{0x8A, 1, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.value1, 0x11); }},
      {"value 5",
       kKb,
       [](auto& b) { b.opcode = 0x0A, b.subCommand = 5; },
       {{0x8A, 5, 0, 1, {}}},
       [](const auto& b) { EXPECT_EQ(b.value5, 0x55); }},
      {"eight bytes",
       kKb,
       [](auto& b) { b.opcode = 0x70, b.subCommand = 1; },
       {{0xF0, 1, 0, 8, {}}},
       [](const auto& b) { EXPECT_EQ(b.bytes8[7], 0x87); }},
      {"sixteen bytes",
       kKb,
       [](auto& b) { b.opcode = 0x70, b.subCommand = 2; },
       {{0xF0, 2, 0, 16, {}}},
       [](const auto& b) { EXPECT_EQ(b.bytes16[15], 0x4F); }},
      {"0x71",
       kKb,
       [](auto& b) { b.opcode = 0x71, b.subCommand = 4; },
       {{0xF1, 1, 0, 8, {}}},
       [](const auto& b) { EXPECT_EQ(b.bytes8[0], 0x80); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceRequestBlock& block = link_.Block(c.kind);
    // With the block blank, a non-zero value found by the check must have come from the reply.
    block = DeviceRequestBlock{};
    c.fill(block);
    const uint8_t seq = static_cast<uint8_t>(link_.transport().Sequence() + 1);
    EXPECT_EQ(link_.DeviceRead(c.kind), 1);
    EXPECT_EQ(TakeFrames(c.kind), Expect(c.requests, seq));
    c.check(block);
  }
  // The record of a mode the device has: p0 to p3 and the colours as green, red, blue.
  keyboard_->EditState([](FirmwareState& s) { s.slots[1].lighting[0] = 3; });
  link_.KeyboardBlock().opcode = 9;
  ASSERT_EQ(link_.DeviceRead(kKb), 1);
  const LightingRequest& l = link_.KeyboardBlock().lighting;
  EXPECT_EQ(l.mode, 3);
  EXPECT_THAT(std::vector<uint8_t>({l.p0, l.p1, l.p2, l.p3}), ElementsAre(5, 1, 2, 0x7F));
  // The stored bytes 34 12 56 are green, red, blue, which gives red 0x12 in the lowest byte, green
  // 0x34 above it and blue 0x56 on top.
  EXPECT_EQ(l.colors[0], 0x00563412u);
  // Drops the frames of the lighting read, so that the emptiness check after the loop sees the
  // unknown reads alone.
  TakeFrames(kKb);

  // Unknown reads send nothing.
  for (const auto& [op, sub] :
       std::vector<std::pair<uint8_t, uint8_t>>{{2, 0}, {2, 8}, {0x0A, 2}, {0x70, 3}, {0x42, 0}}) {
    link_.KeyboardBlock().opcode = op;
    link_.KeyboardBlock().subCommand = sub;
    EXPECT_EQ(link_.DeviceRead(kKb), 0);
  }
  EXPECT_TRUE(TakeFrames(kKb).empty());
  EXPECT_EQ(backend_.InterleavedReads(), 0);
}

TEST_F(DeviceLinkTest, WrittenValuesReadBackThroughTheDevice) {
  DeviceRequestBlock& b = link_.MouseBlock();
  // Slot 2 is selected before anything else so that the per-slot values that follow are written to
  // it and read back from it.
  b.opcode = 2, b.subCommand = 2, b.slot = 2;
  link_.DeviceWrite(kMouse);
  for (uint8_t slot = 0; slot < 4; ++slot) {
    b.opcode = 2, b.subCommand = 1, b.slot = slot;
    // The four stamps run from 0xF00D to 0xF010; the carry in the last one makes swapped bytes
    // visible. Changing the block's slot here does not select it on the device.
    b.stamps[slot] = static_cast<uint16_t>(0xF00D + slot);
    link_.DeviceWrite(kMouse);
  }
  b.opcode = 7;
  b.stageColors = {0x00563412, 0x00ABCDEF, 1, 2, 3, 4, 5, 6};
  link_.DeviceWrite(kMouse);
  b.opcode = 9;
  b.lighting = {0x02, 7, 6, 5, 0x7F, 0x0FF3, {0x00112233, 0, 0, 0, 0, 0, 0x00FFFFFF}};
  link_.DeviceWrite(kMouse);
  b.opcode = 4, b.keyIndex = 9, b.keyAction = kAction, b.scrollKey = 0;
  link_.DeviceWrite(kMouse);

  // The copy keeps the expected values, because the block is wiped next and then refilled by the
  // reads.
  const DeviceRequestBlock written = b;
  b = DeviceRequestBlock{};
  // The sub-command matters for the stamps and the key index for the key action, so setting both
  // on every pass is harmless to the other reads.
  for (uint8_t op : {2, 7, 9, 4}) {
    b.opcode = op;
    b.subCommand = 1;
    b.keyIndex = 9;
    EXPECT_EQ(link_.DeviceRead(kMouse), 1);
  }
  EXPECT_THAT(b.stamps, ElementsAre(0xF00D, 0xF00E, 0xF00F, 0xF010));
  EXPECT_EQ(b.stageColors, written.stageColors);
  EXPECT_EQ(b.lighting.mode, 0x02);
  EXPECT_EQ(b.lighting.modeMask, 0x0FF3);
  EXPECT_EQ(b.lighting.colors, written.lighting.colors);
  EXPECT_EQ(b.lighting.p3, 0x7F);
  EXPECT_EQ(b.keyAction, kAction);
  // The stamp writes left the block's slot at 3, yet the device stays on slot 2: writing a stamp
  // must not switch slots.
  EXPECT_EQ(mouse_->State().activeSlot, 2);
  EXPECT_TRUE(keyboard_->Frames().empty());
}

TEST_F(DeviceLinkTest, FailedReadReturnsZeroAndKeepsTheBlock) {
  mouse_->SetReplyFault(ReplyFault::LengthZero);
  DeviceRequestBlock& b = link_.MouseBlock();
  // Non-zero values are planted in the fields the three reads would fill, so an overwrite by a
  // failed read is noticed.
  b.pollingRate = 4;
  b.linkState = 9;
  b.stamps = {1, 2, 3, 4};
  for (uint8_t op : {3, 1, 2}) {
    b.opcode = op;
    b.subCommand = 1;
    clock_.Clear();
    EXPECT_EQ(link_.DeviceRead(kMouse), 0) << int(op);
    // A wired read tries five times before it gives up, and the waiting adds up to 350 ms in
    // total. The clock is cleared on each pass so that the sum covers one read.
    EXPECT_EQ(TakeFrames(kMouse).size(), 5u);
    EXPECT_EQ(clock_.TotalMs(), 350);
  }
  // The polling rate is not turned into 0 (and reported as read) when the read fails.
  EXPECT_EQ(b.pollingRate, 4);
  EXPECT_EQ(b.linkState, 9u);
  EXPECT_THAT(b.stamps, ElementsAre(1, 2, 3, 4));
}

TEST_F(DeviceLinkTest, LightingReadAfterAFailedHeaderReadsTheRecordOfTheBlocksMode) {
  keyboard_->EditState([](FirmwareState& s) { s.slots[0].lighting[5 * 25] = 6; });
  // Five faulty replies use up exactly the header's attempts, so the first request for the record
  // succeeds. That makes six frames, with the last header request at index 4 and the record at
  // index 5.
  keyboard_->SetReplyFault(ReplyFault::Fail, 5);
  DeviceRequestBlock& b = link_.KeyboardBlock();
  b.opcode = 9;
  b.lighting.mode = 0x45;
  b.lighting.modeMask = 0x1234;
  // The overall result follows the record here: it is 1 even though the header was never received.
  EXPECT_EQ(link_.DeviceRead(kKb), 1);
  const auto frames = keyboard_->Frames();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[4].address(), 0);
  EXPECT_EQ(frames[5].address(), 5 * 25);  // the record of 0x45 without bit 6
  EXPECT_EQ(b.lighting.mode, 0x45);
  EXPECT_EQ(b.lighting.modeMask, 0x1234);
  EXPECT_EQ(b.lighting.p0, 6);

  // Ten faults cover five attempts for the header and five for the record, so neither arrives.
  keyboard_->SetReplyFault(ReplyFault::Fail, 10);  // the record fails too
  b.lighting.p0 = 0;
  EXPECT_EQ(link_.DeviceRead(kKb), 0);
  EXPECT_EQ(b.lighting.p0, 0);

  // A mode the device keeps no record for: the header alone, or nothing when it failed.
  keyboard_->ClearFrames();
  keyboard_->EditState([](FirmwareState& s) { s.slots[0].lighting[0] = 0x8B; });
  EXPECT_EQ(link_.DeviceRead(kKb), 1);
  EXPECT_EQ(b.lighting.mode, 0x8B);
  EXPECT_EQ(keyboard_->Frames().size(), 1u);
  // The block still holds mode 0x8B from the previous read. With no record to ask for, the failed
  // header alone decides the result.
  keyboard_->SetReplyFault(ReplyFault::Fail, 5);
  EXPECT_EQ(link_.DeviceRead(kKb), 0);
}

TEST_F(DeviceLinkTest, GarbageRepliesAreTakenWithinTheFieldsBounds) {
  keyboard_->SetReplyFault(ReplyFault::Garbage);
  DeviceRequestBlock& b = link_.KeyboardBlock();
  // The length byte 0xEE claims far more than the eight bytes this field holds. The filler in the
  // neighbouring array would change if the copy ran past the field's end.
  b.bytes16.fill(0xAB);
  b.opcode = 0x70;
  b.subCommand = 1;
  EXPECT_EQ(link_.DeviceRead(kKb), 1);  // a reply with a length byte of 0xEE
  EXPECT_EQ(TakeFrames(kKb).size(), 1u);
  EXPECT_THAT(b.bytes16, testing::Each(0xAB));
  EXPECT_NE(b.bytes8, (std::array<uint8_t, 8>{}));
}

TEST_F(DeviceLinkTest, WirelessReadsSendOnceExceptTheWiredOnes) {
  auto component = std::make_shared<test::FakeWirelessComponent>();
  link_.transport().SetWirelessComponent(component);
  link_.transport().SetWirelessMode(kKb, true);
  DeviceRequestBlock& b = link_.KeyboardBlock();
  // A marker that must survive: the read answers 1 once the request is sent and does not wait for
  // a reply to store.
  b.linkState = 5;
  for (uint8_t op : {1, 2, 6, 7, 0x70}) {
    b.opcode = op;
    b.subCommand = 1;
    clock_.Clear();
    EXPECT_EQ(link_.DeviceRead(kKb), 1);
    EXPECT_EQ(clock_.Pauses(), std::vector<int>{50});
  }
  EXPECT_EQ(component->texts.size(), 5u);
  EXPECT_EQ(b.linkState, 5u);  // the reply comes later, as a wireless event

  // Lighting: the header, the record of the block's mode, or nothing, each followed by 20 ms.
  component->texts.clear();
  b.opcode = 9;
  b.lighting.mode = 0x43;
  // The selector 1 asks for the header and 2 for the record. With 0 nothing is sent and there is
  // no pause, yet the read still answers 1.
  for (uint8_t which : {1, 2, 0}) {
    b.which = which;
    clock_.Clear();
    EXPECT_EQ(link_.DeviceRead(kKb), 1);
    EXPECT_EQ(clock_.Pauses(), which == 0 ? std::vector<int>{} : std::vector<int>({50, 20}));
  }
  ASSERT_EQ(component->texts.size(), 2u);
  EXPECT_EQ(component->texts[0].substr(0, 12), "06 00 01 89 ");
  // The text has three characters per byte, so position 15 skips five bytes, the fifth being the
  // sequence number, which is left out of the comparison. The four bytes compared are sub-command,
  // two address bytes and length, 0x19 being 25.
  EXPECT_EQ(component->texts[0].substr(15, 12), "00 00 00 19 ");
  EXPECT_EQ(component->texts[1].substr(15, 12), "00 4b 00 19 ");  // record 3 (0x43 without bit 6) × 25 = 75

  // A key read out of range sends nothing and still answers 1.
  component->texts.clear();
  b.opcode = 4;
  b.keyIndex = 16;
  EXPECT_EQ(link_.DeviceRead(kKb), 1);
  EXPECT_TRUE(component->texts.empty());

  // The charge count, the polling rate and macros run the wired exchange: the requests go
  // through the component and the replies are read from the device (none come here).
  for (uint8_t op : {2, 3, 8}) {
    b.opcode = op;
    b.subCommand = 7;
    b.keyIndex = 0;
    // A non-zero marker, so the check after the loop can tell that the failed macro read cleared
    // the record.
    b.macro.num = 3;
    component->texts.clear();
    EXPECT_EQ(link_.DeviceRead(kKb), op == 8 ? 1 : 0);  // a macro read answers 1 with a zeroed record
    // Five requests per read show the retries of the wired exchange, against the single send of
    // the wireless reads above.
    EXPECT_EQ(component->texts.size(), 5u);
  }
  EXPECT_EQ(b.macro.num, 0);
  EXPECT_TRUE(keyboard_->Frames().empty());
}

TEST_F(DeviceLinkTest, WirelessConnectAndResetCallTheComponent) {
  auto component = std::make_shared<test::FakeWirelessComponent>();
  link_.transport().SetWirelessComponent(component);
  DeviceRequestBlock& b = link_.KeyboardBlock();
  b.opcode = 1;
  b.deviceNames = "Zorv KeyboardA,Zorv KeyboardB";
  b.window = 42;
  b.message = 0x811;
  // The connect write answers 0 although the component was called, so the recorded call is what
  // proves it happened. The message number 0x811 appears there in decimal as 2065.
  EXPECT_EQ(link_.DeviceWrite(kKb), 0);
  EXPECT_THAT(component->connects, ElementsAre("Zorv KeyboardA,Zorv KeyboardB|42|2065"));
  b.opcode = 0x81;
  // A reset hands back the component's own result; when the component has none, the write answers
  // 0.
  EXPECT_EQ(link_.DeviceWrite(kKb), 7);
  component->resetResult = std::nullopt;
  EXPECT_EQ(link_.DeviceWrite(kKb), 0);
  EXPECT_TRUE(keyboard_->Frames().empty());
}

TEST_F(DeviceLinkTest, EachKindReachesOnlyItsOwnDevice) {
  // Both blocks are prepared before either read, so a reply stored in the wrong block would show
  // in the status values.
  link_.KeyboardBlock().opcode = 1;
  link_.MouseBlock().opcode = 1;
  EXPECT_EQ(link_.DeviceRead(kMouse), 1);
  EXPECT_EQ(link_.MouseBlock().statusValue, kSampleMouseChipId);
  EXPECT_EQ(link_.DeviceRead(kKb), 1);
  EXPECT_EQ(link_.KeyboardBlock().statusValue, 0u);
  EXPECT_EQ(TakeFrames(kMouse).size(), 1u);
  EXPECT_EQ(TakeFrames(kKb).size(), 1u);

  // Without a mouse, mouse requests fail at once instead of reaching the keyboard.
  link_.transport().SetFeatureHandle(kMouse, nullptr);
  link_.MouseBlock().opcode = 3;
  clock_.Clear();
  EXPECT_EQ(link_.DeviceWrite(kMouse), 0);
  EXPECT_EQ(link_.DeviceRead(kMouse), 0);
  EXPECT_TRUE(keyboard_->Frames().empty());
  // A missing handle is noticed before any attempt, so no retry time is spent. This differs from a
  // device that vanishes while its handle is still set.
  EXPECT_EQ(clock_.TotalMs(), 0);
}

TEST_F(DeviceLinkTest, DeviceGoneInTheMiddleOfAnExchange) {
  keyboard_->DisappearAfterFrames(1);
  DeviceRequestBlock& b = link_.KeyboardBlock();
  b.opcode = 9;
  b.lighting.mode = 2;
  // The result is 0 as soon as one of the two frames fails, even though the device has already
  // taken the header.
  EXPECT_EQ(link_.DeviceWrite(kKb), 0);  // the header arrived, the record did not
  EXPECT_EQ(keyboard_->Frames().size(), 1u);
  clock_.Clear();
  b.opcode = 1;
  EXPECT_EQ(link_.DeviceRead(kKb), 0);
  // The handle still exists, so the read goes through its full set of retries before failing.
  EXPECT_EQ(clock_.TotalMs(), 350);
}

TEST_F(DeviceLinkTest, MacroBytesTravelInPiecesOf32) {
  struct Case {
    DeviceKind kind;
    uint16_t keyIndex;
    uint32_t scroll;
    size_t size;
    int result;
    std::vector<size_t> pieces;
  };
  // The limit is 16 pieces of 32, or 512 bytes: one byte more is answered with -1, while a key out
  // of range gives 0. Neither sends a frame. Short runs end in a shorter piece, as 40 does with 32
  // and 8.
  const std::vector<Case> cases = {
      {kKb, 5, 0, 4, 1, {4}},
      {kKb, 200, 0, 40, 1, {32, 8}},
      {kMouse, 15, 0, 512, 1, std::vector<size_t>(16, 32)},
      {kMouse, 11, 1, 64, 1, {32, 32}},  // scroll key 11 stands for 1
      {kMouse, 16, 0, 40, 0, {}},
      {kKb, 0, 0, 513, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> run = Bytes(c.size, 1);
    EXPECT_EQ(link_.WriteMacroBytes(c.kind, c.keyIndex, 9, run, c.scroll), c.result);
    const auto frames = Device(c.kind).Frames();
    Device(c.kind).ClearFrames();
    // Must stop the test on a mismatch, because the loop below indexes the expected pieces by
    // frame number.
    ASSERT_EQ(frames.size(), c.pieces.size());
    size_t offset = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(frames[k].command(), 0x08);
      EXPECT_EQ(frames[k].subCommand(), 9);  // the memory id
      EXPECT_EQ(frames[k].address(), offset);
      EXPECT_EQ(frames[k].length(), c.pieces[k]);
      EXPECT_EQ(frames[k].data(),
                std::vector<uint8_t>(run.begin() + offset, run.begin() + offset + c.pieces[k]));
      offset += c.pieces[k];
    }
    if (c.result == 1) {
      // The device files the run under memory id 9, the same number the frames carry as
      // sub-command; the key index is not used as the storage place.
      EXPECT_EQ(Device(c.kind).State().slots[0].macros.at(9), run);
    }
  }
}

TEST_F(DeviceLinkTest, MacroBytesDownloadFollowsTheKeyToItsMemory) {
  std::vector<uint8_t> run = Bytes(100, 0);
  // Bytes 2 and 3 form a little-endian length that excludes the header: 96 + 4 = 100 bytes, which
  // needs four pieces of 32.
  run[2] = 96;  // 96 action bytes follow the 4-byte header
  run[3] = 0;
  ASSERT_EQ(link_.WriteMacroBytes(kMouse, 2, 3, run, 0), 1);
  // Offset 8 is the action of key 2. Its third byte, at offset 10, names memory 3, which is how
  // the device gets from the key asked for to the run stored above.
  mouse_->EditState([](FirmwareState& s) { s.slots[0].keys[8] = 0x0A, s.slots[0].keys[10] = 3; });
  mouse_->ClearFrames();

  // Four pieces bring 128 bytes, and the result is cut back to the 100 that the length in the
  // header calls for.
  EXPECT_EQ(link_.ReadMacroBytes(kMouse, 2, 0), run);
  const auto frames = mouse_->Frames();
  ASSERT_EQ(frames.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(frames[k].command(), 0x88);
    EXPECT_EQ(frames[k].subCommand(), 2);  // the key index
    EXPECT_EQ(frames[k].address(), 32 * k);
    EXPECT_EQ(frames[k].length(), 32);
  }
  // Each request carries the first 32 bytes of the reply buffer: zeros at first, then the
  // start of the previous reply report.
  EXPECT_EQ(frames[0].data(), std::vector<uint8_t>(32, 0));
  const std::vector<uint8_t> second = frames[1].data();
  // The nine report bytes before the data are followed by the run's first byte, 0. The fifth value
  // is the sequence number of the first request, which the reply repeats.
  EXPECT_THAT(std::vector<uint8_t>(second.begin(), second.begin() + 10),
              ElementsAre(6, 0x00, 0x01, 0x88, frames[0].sequence(), 2, 0, 0, 32, 0));

  EXPECT_TRUE(link_.ReadMacroBytes(kMouse, 16, 0).empty());
  EXPECT_TRUE(link_.ReadMacroBytes(kMouse, 2, 1).empty());  // scroll keys are 0 and 1 only
  // Ten faulty replies outlast the five attempts of a single request. The reset to no fault below
  // removes whatever is left before the last check.
  mouse_->SetReplyFault(ReplyFault::LengthZero, 5 + 5);
  EXPECT_TRUE(link_.ReadMacroBytes(kMouse, 2, 0).empty());
  mouse_->SetReplyFault(ReplyFault::None);
  // The bytes FF 01 make a length of 511, and the 4-byte header brings it to 515, just above the
  // 512 that fit. The download then yields nothing instead of a shortened run.
  mouse_->EditState([](FirmwareState& s) { s.slots[0].macros[3][2] = 0xFF, s.slots[0].macros[3][3] = 0x01; });
  EXPECT_TRUE(link_.ReadMacroBytes(kMouse, 2, 0).empty());  // 515 bytes: more than 16 pieces
}

TEST(DeviceRequestBlockTest, ClearKeepsOnlyTheCommand) {
  DeviceRequestBlock b;
  b.opcode = 9;
  b.subCommand = 3;
  b.which = 2;
  b.slot = 1;
  b.lighting.mode = 4;
  b.macro.num = 3;
  // The selector for partial lighting reads is cleared along with the data, so a caller that needs
  // it has to set it again after this call.
  b.ClearKeepingCommand();
  EXPECT_EQ(b.opcode, 9);
  EXPECT_EQ(b.subCommand, 3);
  EXPECT_EQ(b.which, 0);
  EXPECT_EQ(b.slot, 0);
  EXPECT_EQ(b.lighting.mode, 0);
  EXPECT_EQ(b.macro.num, 0);
}

}  // namespace
}  // namespace zorv
