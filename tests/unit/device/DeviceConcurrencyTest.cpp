// Requests from several threads at once: the keyboard apply worker, the mouse apply worker
// and the UI thread share one transport. Built and run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "DeviceTestSupport.h"

namespace zorv {
namespace {

// Lets other threads run where the real clock would sleep.
class YieldingClock : public PauseClock {
 public:
  void Pause(std::chrono::milliseconds) override { std::this_thread::yield(); }
};

class DeviceConcurrencyTest : public test::LinkFixture {};

TEST_F(DeviceConcurrencyTest, KeyboardAndMouseRequestsNeverInterleave) {
  YieldingClock clock;
  DeviceLink link(clock);
  link.transport().SetFeatureHandle(DeviceKind::Keyboard, OpenFeature(*keyboard_));
  link.transport().SetFeatureHandle(DeviceKind::Mouse, OpenFeature(*mouse_));
  keyboard_->EditState([](FirmwareState& s) { s.statusValue = 0x21; });
  mouse_->EditState([](FirmwareState& s) { s.slots[0].lighting[0] = 2; });  // its record is at 50
  constexpr int kRounds = 150;

  int keyboardFailures = 0;
  std::thread keyboard([&] {
    DeviceRequestBlock& b = link.KeyboardBlock();
    for (int i = 0; i < kRounds; ++i) {
      b.opcode = 1;
      b.statusValue = 0;
      if (link.DeviceRead(DeviceKind::Keyboard) != 1 || b.statusValue != 0x21) ++keyboardFailures;
      b.opcode = 9;
      b.lighting.mode = 3;
      if (link.DeviceWrite(DeviceKind::Keyboard) != 1) ++keyboardFailures;  // header and record
      link.Batch().startIndex = static_cast<uint16_t>(8 * (i % 40));
      if (link.DeviceWrite(DeviceKind::Keyboard, true) != 1) ++keyboardFailures;
    }
  });
  int mouseFailures = 0;
  std::thread mouse([&] {
    DeviceRequestBlock& b = link.MouseBlock();
    for (int i = 0; i < kRounds; ++i) {
      b.opcode = 2;
      b.subCommand = 1;
      if (link.DeviceRead(DeviceKind::Mouse) != 1) ++mouseFailures;
      b.opcode = 9;
      b.lighting.mode = 0;
      if (link.DeviceRead(DeviceKind::Mouse) != 1) ++mouseFailures;  // header and record
      b.opcode = 6;
      if (link.DeviceWrite(DeviceKind::Mouse) != 1) ++mouseFailures;
    }
  });
  // The UI thread looks at the link state meanwhile.
  int seen = 0;
  for (int i = 0; i < kRounds; ++i) {
    seen += link.transport().FeatureHandle(DeviceKind::Mouse) != nullptr;
    seen += link.transport().WirelessMode(DeviceKind::Keyboard);
    link.transport().SetWirelessMode(DeviceKind::Mouse, false);
    std::this_thread::yield();
  }
  keyboard.join();
  mouse.join();

  EXPECT_EQ(keyboardFailures, 0);
  EXPECT_EQ(mouseFailures, 0);
  EXPECT_EQ(seen, kRounds);
  EXPECT_EQ(backend_.InterleavedReads(), 0);

  const auto kbFrames = keyboard_->Frames();
  const auto mouseFrames = mouse_->Frames();
  ASSERT_EQ(kbFrames.size(), 4u * kRounds);
  ASSERT_EQ(mouseFrames.size(), 4u * kRounds);
  // Every frame got its own sequence number: none was lost to a race.
  std::vector<int> counts(256, 0);
  for (const auto* frames : {&kbFrames, &mouseFrames})
    for (const auto& f : *frames) ++counts[f.sequence()];
  const int total = 8 * kRounds;
  for (int s = 0; s < 256; ++s) {
    const int expected = total / 256 + (((s + 255) % 256) < total % 256 ? 1 : 0);
    EXPECT_EQ(counts[s], expected) << s;
  }
  // The two frames of a lighting write and of a lighting read follow each other with
  // nothing from the other thread in between.
  for (const auto* frames : {&kbFrames, &mouseFrames}) {
    for (size_t i = 0; i + 1 < frames->size(); ++i) {
      const auto& f = (*frames)[i];
      if ((f.command() & 0x7F) == 0x09 && f.address() == 0) {
        EXPECT_NE((*frames)[i + 1].address(), 0);
        EXPECT_EQ((*frames)[i + 1].sequence(), static_cast<uint8_t>(f.sequence() + 1));
      }
    }
  }
}

}  // namespace
}  // namespace zorv
